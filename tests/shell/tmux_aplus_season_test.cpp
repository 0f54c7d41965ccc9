// A whole season graded A+ to G, as a secretary keys it: the real program
// in tmux at 80 x 25, from "1. Fail Baru" (the scheme box answered "A+
// HINGGA G") through the entry form, keyed with the grades as written
// and as grade values, to the printed subject grade report. The tables
// are read back with python3-dbfread.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/text/text.h"
#include "support/dbf_tools.h"
#include "support/landmarks.h"
#include "support/sample_board.h"
#include "support/tmux.h"

namespace {

namespace fs = std::filesystem;

// The keys of a grade and the code they store: as written (a letter and
// "+", "-" or Enter), in lower case too, or as the grade value.
struct GradeKeys {
    std::vector<std::string> keys;  // "Enter" is a key, anything else typed
    char code;
    const char32_t* shown;  // the field once keyed
};
const GradeKeys GRADES[] = {
    {{"A", "+"}, '0', U"A+"},     {{"a", "Enter"}, '1', U"A "}, {{"A", "-"}, '2', U"A-"},
    {{"b", "+"}, '3', U"B+"},     {{"B", "Enter"}, '4', U"B "}, {{"C", "+"}, '5', U"C+"},
    {{"c", "Enter"}, '6', U"C "}, {{"D"}, '7', U"D "},          {{"e"}, '8', U"E "},
    {{"G"}, '9', U"G "},          {{"T"}, 'T', U"TH"},          {{"0"}, '0', U"A+"},
    {{"5"}, '5', U"C+"},          {{"9"}, '9', U"G "},
};

// The form of a candidate other than `previous`, or "" when the main menu
// came instead (the season is keyed).
std::string next_form(tmuxtest::Tmux& t, const std::string& previous) {
    for (int i = 0; i < 400; ++i) {
        if (t.row(landmark::MAIN_MENU.row).find("1. Analisis Data") != std::string::npos) return {};
        const std::string c = t.form_candidate();
        if (!c.empty() && c != previous && t.row(8).find("Kehadiran:") != std::string::npos) return c;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ADD_FAILURE() << "neither a new candidate's form nor the main menu";
    return {};
}

std::vector<fs::path> reports_in(const fs::path& dir) {
    std::vector<fs::path> found;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec))
        if (e.path().extension() == ".prn") found.push_back(e.path());
    return found;
}

class AplusSeason : public dbftest::InTempDir {};

}  // namespace

TEST_F(AplusSeason, FromANewSetToThePrintedSubjectGradeReport) {
    if (!tmuxtest::available()) GTEST_SKIP() << "tmux missing";
    ASSERT_TRUE(write_todays_sample_board(".", 1, 2, 3, 2025));
    std::ofstream("RAPORIX.CFG") << "SEKOLAH = SMK Contoh\nPENCETAK = FAIL:CETAKAN\nKERTAS = A4\n";

    std::map<std::string, std::string> keyed;  // centre + number to the codes keyed
    std::map<std::string, char> attendance;
    tmuxtest::Tmux t(dir_);
    t.start();
    ASSERT_TRUE(t.new_set("SPM25", true, {"PUSAT1/", "PUSAT2/"}));
    std::size_t g = 0;
    std::string candidate;
    for (int i = 0; i < 10; ++i) {
        candidate = next_form(t, candidate);
        if (candidate.empty()) break;
        if (i == 1) {
            // Absent from the whole examination: every subject "T" at once.
            t.text("X");
            attendance[candidate] = 'X';
        } else {
            const int n = t.subjects_on_form();
            t.text("H");
            std::string codes;
            for (int s = 0; s < n; ++s, ++g) {
                const GradeKeys& grade = GRADES[g % std::size(GRADES)];
                for (const std::string& k : grade.keys) {
                    if (k == "Enter") t.keys("Enter");
                    else t.text(k);
                }
                // Shown as written, never as its digit.
                ASSERT_TRUE(t.wait_for(10 + s, 53, grade.shown)) << "subject " << s;
                codes += grade.code;
            }
            keyed[candidate] = codes;
            attendance[candidate] = 'H';
        }
        ASSERT_TRUE(t.wait_for(landmark::EDIT_QUESTION));
        t.text("T");
    }
    ASSERT_TRUE(candidate.empty()) << "the season did not end at the main menu";
    ASSERT_EQ(attendance.size(), 6u);

    // What was keyed is in the result table, read by an independent reader:
    // the codes in the subject fields, the counts of the A+-G fields.
    const dbftest::ReadRows rows = dbftest::dbfread_rows("SPM25.DBF");
    ASSERT_EQ(rows.size(), 6u);
    for (const auto& r : rows) {
        const std::string key = trim(r.at("NO_PUSAT")) + "|" + r.at("NO_CALON");
        ASSERT_TRUE(attendance.count(key)) << key;
        EXPECT_EQ(r.at("KEHADIRAN"), std::string(1, attendance[key])) << key;
        std::string codes;
        int aplus = 0;
        for (const auto& [field, value] : r)
            if (field.starts_with("MP_") && value != " ") codes += value;
        for (char c : codes) aplus += c == '0';
        if (attendance[key] == 'X') {
            EXPECT_EQ(codes.find_first_not_of('T'), std::string::npos) << key;
        } else {
            std::string want = keyed[key], got = codes;
            std::sort(want.begin(), want.end());
            std::sort(got.begin(), got.end());
            EXPECT_EQ(got, want) << key;
        }
        EXPECT_EQ(std::stoi(trim(r.at("BIL_APLUS"))), aplus) << key;
        EXPECT_TRUE(r.count("LAYAKSIJIL")) << key;
    }

    // The subject grade report of every subject, printed to CETAKAN/.
    ASSERT_TRUE(t.wait_for(landmark::MAIN_MENU));
    t.text("2");
    ASSERT_TRUE(t.wait_for_in(5, 12, "3. PENCAPAIAN SETIAP SUBJEK"));
    t.text("3");
    ASSERT_TRUE(t.wait_for_in(10, 18, "1. Semua Subjek"));
    t.keys("Enter");
    ASSERT_TRUE(t.wait_for_in(10, 18, "Pencetak sudah bersedia."));
    t.keys("Enter");
    // The job is done when the print menu is whole again (the question
    // covered its last entry).
    ASSERT_TRUE(t.wait_for(11, "5. TUTUP"));
    const auto prn = reports_in("CETAKAN");
    ASSERT_EQ(prn.size(), 1u);
    std::ifstream in(prn[0], std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    const std::string stream = bytes.str();
    for (const char* label : {"A+", "A-", "B+", "C+", "TH", "Sejarah", "Bahasa Melayu"})
        EXPECT_NE(stream.find(label), std::string::npos) << label;
    EXPECT_EQ(stream.find("1A "), std::string::npos);
}
