// Seasons whose candidates come from candidate sheets: a set's results
// written by eksport and read back as a new set's only centre, and a
// sheet of pupils without grades keyed through the entry pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "export/eksport.h"
#include "platform/store/table.h"
#include "platform/text/text.h"
#include "shell/shell.h"
#include "support/autopilot.h"
#include "support/dbf_tools.h"
#include "support/headless.h"
#include "support/sample_board.h"

namespace fs = std::filesystem;

namespace {

Autopilot run_season(const std::string& name, GradeScheme s, std::vector<std::string> dirs,
                     std::uint64_t seed = 5) {
    AutopilotPlan p;
    p.set_name = name;
    p.scheme = s;
    p.centre_dirs = std::move(dirs);
    p.seed = seed;
    p.absent_per_mille = 100;
    p.max_keys = 40000;
    reset_screen();
    Autopilot secretary(p);
    run_headless(secretary, APPSTART);
    return secretary;
}

struct SchemeCase {
    const char* what;
    GradeScheme scheme;
    bool csv;
};

class SheetRoundTrip : public ::testing::TestWithParam<SchemeCase> {};

// Keyed from the board's tables, exported, then read back from the
// results sheet alone: no entry pass, and the new result table equals
// the old one field for field, record for record.
TEST_P(SheetRoundTrip, TheResultsSheetReadBackMakesTheSameResultTable) {
    const SchemeCase& c = GetParam();
    InFreshDir dir;
    const bool aplus = c.scheme == GradeScheme::APLUS_G;
    ASSERT_TRUE(aplus ? write_todays_sample_board(".", 3, 2, 12, 21) : write_sample_board(".", 2, 12, 21));
    const std::vector<std::string> board =
        aplus ? std::vector<std::string>{"PUSAT3/", "PUSAT4/"} : std::vector<std::string>{"PUSAT1/", "PUSAT2/"};
    const Autopilot keyed = run_season("SPM01", c.scheme, board);
    ASSERT_TRUE(keyed.reached_main_menu());
    ASSERT_EQ(keyed.saved(), 24);

    ASSERT_EQ(eksport_main(c.csv ? std::vector<std::string>{"--csv", "SPM01"}
                                 : std::vector<std::string>{"SPM01"}),
              0);
    fs::create_directories("BALIK");
    if (c.csv) fs::copy_file("SPM01-csv/KEPUTUSAN.csv", "BALIK/CALON.csv");
    else fs::copy_file("SPM01.xlsx", "BALIK/calon.xlsx");

    const Autopilot back = run_season("SPM02", c.scheme, {"BALIK/"});
    EXPECT_TRUE(back.reached_main_menu());
    EXPECT_EQ(back.saved(), 0);  // every candidate keyed already

    const dbftest::ReadTable before = dbftest::dbfread("SPM01.DBF");
    const dbftest::ReadTable after = dbftest::dbfread("SPM02.DBF");
    auto names = [](const dbftest::ReadTable& t) {
        std::vector<std::string> n;
        for (const auto& f : t.fields) n.push_back(f.name + " " + f.type + std::to_string(f.width));
        return n;
    };
    EXPECT_EQ(names(after), names(before));
    // The season holds candidates absent from everything ("X") beside those present.
    const auto rows = dbftest::dbfread_rows("SPM01.DBF");
    EXPECT_GT(std::count_if(rows.begin(), rows.end(), [](const auto& r) { return r.at("KEHADIRAN") == "X"; }), 0);
    ASSERT_EQ(after.live.size(), 24u);
    for (std::size_t r = 0; r < after.live.size() && r < before.live.size(); ++r)
        for (std::size_t f = 0; f < before.fields.size(); ++f)
            EXPECT_EQ(dbftest::unhex(after.live[r][f]), dbftest::unhex(before.live[r][f]))
                << "record " << r + 1 << ", field " << before.fields[f].name;
}

INSTANTIATE_TEST_SUITE_P(BothSchemes, SheetRoundTrip,
                         ::testing::Values(SchemeCase{"OneToNine", GradeScheme::A1_G9, false},
                                           SchemeCase{"APlusToG", GradeScheme::APLUS_G, false},
                                           SchemeCase{"APlusToGCsv", GradeScheme::APLUS_G, true}),
                         [](const auto& info) { return std::string(info.param.what); });

// A sheet of pupils, some graded and some with their subjects only
// marked: the entry pass starts at the first not keyed and keys every
// candidate after it, as for a set left half keyed.
TEST(SheetSeason, TheEntryPassStartsAtTheFirstCandidateNotKeyed) {
    InFreshDir dir;
    fs::create_directories("P");
    std::ofstream("P/CALON.csv") << "No Pusat;Angka Giliran;Nama;No KP;Jantina;Kaum;Kelas;1103;1249;1449\r\n"
                                    "JEA01;1;ALI BIN ABU;080312-10-5567;L;Melayu;5A;A+;B;C+\r\n"
                                    "JEA01;2;TAN MEI LING;080401105568;P;Cina;5B;x;x;\r\n"
                                    "JEA01;3;SITI AMINAH;080501105569;P;Melayu;5B;A;A-;G\r\n"
                                    "JEA01;4;RAJU A/L MUTHU;080601105570;L;India;5A;TH;TH;TH\r\n";
    const Autopilot a = run_season("SPM01", GradeScheme::APLUS_G, {"P/"});
    EXPECT_TRUE(a.reached_main_menu());
    EXPECT_EQ(a.saved(), 3);  // candidates 2, 3 and 4
    const auto rows = dbftest::dbfread_rows("SPM01.DBF");
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].at("MP_1103") + rows[0].at("MP_1249") + rows[0].at("MP_1449"), "045");
    EXPECT_EQ(rows[0].at("NAMA_CAL"), pad_right("ALI BIN ABU", 40));
    EXPECT_EQ(rows[0].at("NO_KP"), "080312105567");
}

}  // namespace
