// The new-set dialog with centres read from a candidate sheet, the sheet
// reader replaced by one that says what it was given.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <variant>

#include "analysis/processing.h"
#include "board_tables.h"
#include "fileset/datamp.h"
#include "fileset/dialogs.h"
#include "fileset/tables.h"
#include "platform/term/keys.h"
#include "platform/text/text.h"
#include "support/headless.h"

using namespace boardtest;

namespace {

// Flattens texts and key codes into one key list: {"SPM01", K_ENTER} gives six entries, the five
// characters and then the key. Digits to be typed are given as text, since an int goes in as a key
// code.
std::vector<int> typed(std::initializer_list<std::variant<const char*, int>> parts) {
    std::vector<int> out;
    for (const auto& p : parts) {
        if (const int* key = std::get_if<int>(&p)) out.push_back(*key);
        else
            for (const char* c = std::get<const char*>(p); *c; ++c) out.push_back(*c);
    }
    return out;
}

// The text inside a box, its rows' blanks around them removed, one row a line.
std::string box_lines(const Screen& s, int top, int left, int bottom, int right) {
    // The four bounds are the frame itself and are left out: for 10, 19, 18, 69 it reads rows 11
    // to 17, 49 columns from column 20. Blank rows vanish, so a result doesn't show the spacing
    // between lines.
    std::string out;
    for (int r = top + 1; r < bottom; ++r) {
        const std::string line = trim(text_at(s, r, left + 1, right - left - 1));
        if (!line.empty()) out += line + "\n";
    }
    return out;
}

// The path needs a directory part, which is made if absent. The content is no real sheet; that is
// enough because the replaced reader never opens the file.
void touch(const std::string& file) {
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    std::ofstream(file) << "x";
}

class SheetDialog : public dbftest::InTempDir {
protected:
    void SetUp() override {
        InTempDir::SetUp();
        reset_screen();
        std::string err;
        ASSERT_TRUE(write_subject_master(&err)) << err;
        make_board("p1/", {{"10101", "0001", "11", "ALI"}}, {{"11", "1103"}});
    }

    // The sheet reader the dialog is handed: it records the paths and
    // gives `faults` faults (the first five texts), or, with none, one
    // candidate of centre 90909 keyed "H".
    SetListBuilders lists() {
        // Only the sheet reader is replaced; the board's tables are still read by the builders of
        // NEW_SET_LISTS.
        SetListBuilders l = NEW_SET_LISTS;
        l.sheet = [this](const std::string& path, GradeScheme s) {
            asked.push_back(path);
            scheme = s;
            SheetCheck c;
            // The count is the full number while the texts stop at five: 7 faults give a count of
            // 7 and texts for "baris 2" to "baris 6".
            c.fault_count = faults;
            for (std::size_t i = 0; i < std::min<std::size_t>(faults, 5); ++i)
                c.faults.push_back("CALON.csv baris " + std::to_string(i + 2) +
                                   ", lajur Jantina: 'M' tidak dikenali (L atau P).");
            // Captures nothing, so it can still be called after the reader has returned. A failed
            // append or commit is handed back as false.
            c.append = [](TableRef t, std::string* err) {
                if (!t.append_blank(err)) return false;
                t.put("No_Pusat", "90909");
                t.put("No_Calon", "0001");
                t.put("NAMA_CAL", "DARI HELAIAN");
                t.put("Kehadiran", "H");
                return t.commit(err);
            };
            return c;
        };
        return l;
    }
    // Gives nothing when the keys run out inside the dialog, which leaves the box then showing in
    // last(). When the dialog returns, the optional holds its OpenSet, which is false after a
    // cancel.
    std::optional<OpenSet> new_set(const std::vector<int>& k) {
        term_ = HeadlessTerminal{};
        const SetListBuilders l = lists();
        return run_keys(term_, k, [&] { return BUKAFAIL(l); });
    }
    const Screen& last() const { return term_.final_screen(); }

    HeadlessTerminal term_;
    std::vector<std::string> asked;
    std::size_t faults = 0;
    GradeScheme scheme = GradeScheme::A1_G9;
};

TEST_F(SheetDialog, ADirectoryWithOneSheetIsReadFromItInAnyLetterCase) {
    for (const char* name : {"CALON.csv", "calon.XLSX", "Calon.Csv"}) {
        SCOPED_TRACE(name);
        // Without this the sheet of the round before would remain, and two sheets in one directory
        // are refused.
        std::filesystem::remove_all("s");
        touch(std::string("s/") + name);
        touch("s/CALON.txt");  // not a sheet
        asked.clear();
        // The Enter after the name's takes the first grade scheme, APLUS_G. The "2" is the number
        // of centres and needs no Enter; the board's tables in p1/ give the first centre and the
        // sheet in s/ the second.
        auto set = new_set(typed({"SPM01", K_ENTER, K_ENTER, "2", "p1/", K_ENTER, "s/", K_ENTER}));
        ASSERT_TRUE(set && *set);
        EXPECT_EQ(asked, std::vector<std::string>{std::string("s/") + name});
        EXPECT_EQ(scheme, GradeScheme::APLUS_G);
        EXPECT_EQ(column(set->candidates.get(), "No_Pusat"), (std::vector<std::string>{"10101", "90909"}));
        // The set is closed before its files are removed. They must go because the next round
        // types the same name, and an existing set would bring up another question and shift the
        // keys. DATAMP.DBF stays, as SetUp does not run again between rounds.
        set.reset();
        for (const auto& e : std::filesystem::directory_iterator("."))
            if (e.path().extension() == ".DBF" && e.path().filename() != "DATAMP.DBF")
                std::filesystem::remove(e.path());
    }
}

TEST_F(SheetDialog, AFirstCentreFromASheetMakesTheCandidateTable) {
    touch("s/CALON.xlsx");
    // K_RIGHT moves to the second grade scheme, A1_G9. No board table is read here, so the sheet's
    // row is the only candidate.
    auto set = new_set(typed({"SPM01", K_ENTER, K_RIGHT, K_ENTER, "1", "s/", K_ENTER}));
    ASSERT_TRUE(set && *set);
    EXPECT_EQ(scheme, GradeScheme::A1_G9);
    EXPECT_EQ(column(set->candidates.get(), "NAMA_CAL"), std::vector<std::string>{pad_right("DARI HELAIAN", 40)});
    EXPECT_EQ(column(set->results.get(), "No_Pusat"), std::vector<std::string>{});  // filled by the transfer
}

// With both kinds in p1/ the sheet reader must not be called at all. A directory with neither
// gives the alert about the missing table, in its own narrower box.
TEST_F(SheetDialog, TheBoardsTablesComeFirstAndNeitherIsTheOldAlert) {
    touch("p1/CALON.csv");
    auto set = new_set(typed({"SPM01", K_ENTER, K_ENTER, "1", "p1/", K_ENTER}));
    ASSERT_TRUE(set && *set);
    EXPECT_TRUE(asked.empty());
    set.reset();

    std::filesystem::create_directories("kosong");
    EXPECT_FALSE(new_set(typed({"SPM02", K_ENTER, K_ENTER, "1", "kosong/", K_ENTER})));
    EXPECT_NE(box_lines(last(), 10, 19, 18, 69).find("FAIL SPM2K_C.DBF TIDAK WUJUD DALAM"),
              std::string::npos)
        << box_lines(last(), 10, 19, 18, 69);
}

TEST_F(SheetDialog, TwoSheetsInOneDirectoryAreRefused) {
    touch("s/CALON.xlsx");
    touch("s/calon.csv");
    // The keys end at the alert, so it is still on the screen; the empty asked list shows the
    // refusal comes before either sheet is read.
    EXPECT_FALSE(new_set(typed({"SPM01", K_ENTER, K_ENTER, "1", "s/", K_ENTER})));
    EXPECT_TRUE(asked.empty());
    EXPECT_NE(box_lines(last(), 10, 5, 18, 74).find("lebih daripada satu helaian calon"),
              std::string::npos);
}

TEST_F(SheetDialog, FaultsAreListedOneALineAndTheCentreAskedAgainWithNothingMade) {
    touch("s/CALON.csv");
    faults = 7;
    const auto start = typed({"SPM01", K_ENTER, K_ENTER, "1", "s/", K_ENTER});
    EXPECT_FALSE(new_set(start));
    // The tall box, rows 4 to 20.
    EXPECT_EQ(char_at(last(), 4, 5), 0xC9);
    EXPECT_EQ(char_at(last(), 20, 74), 0xBC);
    // The heading gives the full count, 7, beside the number of texts listed, 5.
    EXPECT_EQ(box_lines(last(), 4, 5, 20, 74),
              "CALON.csv tidak diterima: 7 kesalahan, 5 yang pertama di bawah.\n"
              "CALON.csv baris 2, lajur Jantina: 'M' tidak dikenali (L atau P).\n"
              "CALON.csv baris 3, lajur Jantina: 'M' tidak dikenali (L atau P).\n"
              "CALON.csv baris 4, lajur Jantina: 'M' tidak dikenali (L atau P).\n"
              "CALON.csv baris 5, lajur Jantina: 'M' tidak dikenali (L atau P).\n"
              "CALON.csv baris 6, lajur Jantina: 'M' tidak dikenali (L atau P).\n"
              "OK\n");
    auto again = start;
    // One more Enter answers the alert's OK, and the keys then run out at the question for the
    // same centre, number 1.
    again.push_back(K_ENTER);
    EXPECT_FALSE(new_set(again));
    EXPECT_NE(text_at(last(), 16, 10, 42).find("Pusat ke- 1"), std::string::npos);
    EXPECT_EQ(db_tables_open(), 0u);
    EXPECT_FALSE(std::filesystem::exists("TMSPM01.DBF"));
    EXPECT_FALSE(std::filesystem::exists("SPM01.DBF"));
}

// A sheet with faults for an old set's replacement, or for a later
// centre: the old set and the centres read before stay as they were.
TEST_F(SheetDialog, ASheetWithFaultsChangesNothingOfTheSet) {
    // The returned set is a temporary that ends with this statement, so its tables are closed
    // before their bytes are read below.
    ASSERT_TRUE(new_set(typed({"SPM01", K_ENTER, K_ENTER, "1", "p1/", K_ENTER})));
    const auto files = [] {
        std::map<std::string, std::string> out;
        // Not recursive: only tables in the working directory are compared, not those in p1/.
        for (const auto& e : std::filesystem::directory_iterator("."))
            if (e.is_regular_file() && e.path().extension() == ".DBF")
                out[e.path().filename().string()] = dbftest::read_file(e.path().string());
        return out;
    };
    const auto before = files();
    touch("s/CALON.csv");
    faults = 1;
    // "2. HAPUS FAIL LAMA", then the faulty sheet, OK and Esc.
    EXPECT_TRUE(new_set(typed({"SPM01", K_ENTER, K_RIGHT, K_ENTER, K_ENTER, "1", "s/", K_ENTER,
                               K_ENTER, K_ESC})));
    // Shows that the keys did reach the sheet; otherwise unchanged files would prove nothing.
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_EQ(files(), before);

    // The second centre's sheet refused: the first centre's candidates alone.
    EXPECT_FALSE(new_set(typed({"SPM02", K_ENTER, K_ENTER, "2", "p1/", K_ENTER, "s/", K_ENTER, K_ENTER})));
    // The set went as the keys ran out; its candidate table, built aside, holds:
    OpenTable candidates;
    ASSERT_TRUE(db_open("TMSPM02.DBF.BARU", TM_SPM, &candidates, nullptr, true));
    EXPECT_EQ(column(candidates.get(), "No_Pusat"), std::vector<std::string>{"10101"});
}

}  // namespace
