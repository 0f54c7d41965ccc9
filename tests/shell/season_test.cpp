// Whole seasons through the start menu, keyed by the scripted secretary.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>

#include "analysis/grade.h"
#include "fileset/tables.h"
#include "platform/print/escp.h"
#include "platform/print/printer.h"
#include "platform/store/table.h"
#include "platform/term/keys.h"
#include "platform/text/text.h"
#include "reports/reports.h"
#include "support/autopilot.h"
#include "support/sample_board.h"
#include "shell/shell.h"
#include "support/headless.h"

namespace {

// Candidates in each sample centre. With two centres a full set has 2 * 15 = 30, and the expected
// counts of the first two tests are worked out from it; the last test writes its own tables
// instead.
constexpr int PER_CENTRE = 15;

// The centre directories are relative, so the caller must already stand in a directory holding
// PUSAT1 and PUSAT2. A stop_after of 4 makes the secretary break off after four candidates; the
// default -1 lets the entry run to its end.
AutopilotPlan plan(AutopilotPlan::Start start, int stop_after = -1) {
    AutopilotPlan p;
    p.start = start;
    p.set_name = "SPM01";
    p.centre_dirs = {"PUSAT1/", "PUSAT2/"};
    p.seed = 7;
    p.stop_after = stop_after;
    p.max_keys = 20000;
    return p;
}

// The set lives in files of the current directory, so a second call there picks up what the first
// one left. The secretary is returned for the alerts and counts it gathered.
Autopilot run_season(const AutopilotPlan& p) {
    reset_screen();
    Autopilot secretary(p);
    run_headless(secretary, APPSTART);
    return secretary;
}

// Values come back at the field's full width with their trailing blanks, which is why the tests
// compare with padded text. Two calls on one table give lists that match index for index, both
// following the record order.
std::vector<std::string> column(const std::string& file, const std::string& field) {
    std::vector<std::string> out;
    OpenTable t;
    EXPECT_TRUE(db_open(file, "READBACK", &t));
    for (t->go_top(); !t->eof(); t->skip()) out.push_back(t->get(field));
    return out;
}

// An attendance still blank marks a candidate not yet keyed; the field is one character wide, so
// blank is a single space.
int keyed(const std::string& candidate_table) {
    auto att = column(candidate_table, "Kehadiran");
    return static_cast<int>(std::count_if(att.begin(), att.end(), [](const std::string& a) { return a != " "; }));
}

bool saw_alert(const Autopilot& a, const std::string& text) {
    return std::any_of(a.alerts().begin(), a.alerts().end(),
                       [&](const std::string& s) { return s.find(text) != std::string::npos; });
}

}  // namespace

TEST(Season, NewSetKeyedToTheEndReachesTheMainMenuWithEverythingFilled) {
    InFreshDir dir;
    ASSERT_TRUE(write_sample_board(".", 2, PER_CENTRE, 11));
    const Autopilot a = run_season(plan(AutopilotPlan::Start::NewSet));
    EXPECT_TRUE(a.reached_main_menu());
    EXPECT_EQ(a.saved(), 2 * PER_CENTRE);

    // The result table holds every candidate once, in candidate-key order.
    const auto centres = column("SPM01", "No_Pusat");
    const auto numbers = column("SPM01", "No_Calon");
    ASSERT_EQ(centres.size(), 2u * PER_CENTRE);
    std::vector<std::string> keys;
    // Both fields are of fixed width, so the joined text sorts by centre first and candidate
    // number second.
    for (std::size_t i = 0; i < centres.size(); ++i) keys.push_back(centres[i] + numbers[i]);
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    // Sorting has put equal keys side by side, so no equal neighbours means no candidate was
    // transferred twice.
    EXPECT_EQ(std::adjacent_find(keys.begin(), keys.end()), keys.end());

    // The analysis tables are filled: "Jumlah" of the pass-count table
    // counts every candidate.
    const auto labels = column("P_SPM01", "Keturunan");
    const auto daftar = column("P_SPM01", "DAFTAR");
    const auto at = std::find(labels.begin(), labels.end(), "Jumlah   ");
    // The position found here indexes daftar below, so a missing row must end the test.
    ASSERT_NE(at, labels.end());
    EXPECT_EQ(daftar[at - labels.begin()], pad_right(std::to_string(2 * PER_CENTRE), 5));
    EXPECT_FALSE(column("A_SPM01", "Bil_A").empty());
    EXPECT_FALSE(column("G_SPM01", "Kod_MP").empty());
}

TEST(Season, StoppedEntryResumesAtTheFirstUnkeyedCandidateThenCompletes) {
    // The three sessions run in this one directory; what passes from one to the next is in the
    // set's files alone.
    InFreshDir dir;
    ASSERT_TRUE(write_sample_board(".", 2, PER_CENTRE, 12));
    const Autopilot first = run_season(plan(AutopilotPlan::Start::NewSet, 4));
    EXPECT_FALSE(first.reached_main_menu());
    EXPECT_TRUE(saw_alert(first, "Hendak berhenti input data ?"));
    EXPECT_EQ(keyed("TMSPM01"), 4);
    EXPECT_TRUE(column("SPM01", "No_Pusat").empty());  // no transfer for an incomplete set

    const Autopilot second = run_season(plan(AutopilotPlan::Start::OpenSet));
    EXPECT_TRUE(saw_alert(second, "Fail data belum lengkap."));
    EXPECT_EQ(second.saved(), 2 * PER_CENTRE - 4);  // from candidate 5 on, every later one
    EXPECT_TRUE(second.reached_main_menu());
    EXPECT_EQ(column("SPM01", "No_Pusat").size(), 2u * PER_CENTRE);

    // Complete now: opening goes straight to the main menu, keying nothing.
    const Autopilot third = run_season(plan(AutopilotPlan::Start::OpenSet));
    EXPECT_TRUE(third.reached_main_menu());
    EXPECT_EQ(third.saved(), 0);
    EXPECT_FALSE(saw_alert(third, "Fail data belum lengkap."));
    EXPECT_EQ(column("SPM01", "No_Pusat").size(), 2u * PER_CENTRE);
}

// A board subject code that the subject master lacks keeps its code all
// the way: named after the import, counted by the subject grade analysis
// and printed in the candidate result list under its own code.
TEST(Season, ASubjectOutsideTheMasterIsNamedCountedAndPrinted) {
    InFreshDir dir;
    std::filesystem::create_directories("PUSAT1");
    std::filesystem::create_directories("PUSAT2");
    const std::vector<FieldDef> candidates = {
        {"NAMA_CAL", 'C', 40}, {"NO_KP", 'C', 12},  {"T_LAHIR", 'C', 6},
        {"JANTINA", 'C', 1},   {"KETURUNAN", 'C', 1}, {"AGAMA", 'C', 1},
        {"NO_PUSAT", 'C', 5},  {"NO_CALON", 'C', 4},  {"NO_KELAS", 'C', 2}};
    for (const char* d : {"PUSAT1/", "PUSAT2/"}) {
        const std::string centre = std::string(d) == "PUSAT1/" ? "JA101" : "JA102";
        // The identity number made from the centre, JA1011 for ALI and JA1012 for SITI in the
        // first, ties a candidate to the subject rows written below and keeps the two centres'
        // pupils apart.
        ASSERT_TRUE(db_create_filled(std::string(d) + "SPM2K_C.dbf", candidates,
                                     {{"ALI", centre + "1", "830101", "1", "1", "1", centre, "0001", "5A"},
                                      {"SITI", centre + "2", "830101", "2", "1", "1", centre, "0002", "5A"}}));
        ASSERT_TRUE(db_create_filled(std::string(d) + "SPM2K_M.dbf", {{"NO_KP", 'C', 12}, {"MP", 'C', 4}},
                                     {{centre + "1", "1103"}, {centre + "1", "9901"},
                                      {centre + "2", "1103"}, {centre + "2", "9901"}, {centre + "2", "9902"}}));
    }
    const Autopilot a = run_season(plan(AutopilotPlan::Start::NewSet));
    ASSERT_TRUE(a.reached_main_menu());
    EXPECT_TRUE(saw_alert(a, "Kod mata pelajaran tiada dalam DATAMP.DBF: 9901, 9902"));
    // Codes are seven columns wide in this table but four in the grade table read below.
    EXPECT_EQ(column("MPSPM01", "KOD_MP"), (std::vector<std::string>{"1103   ", "9901   ", "9902   "}));
    EXPECT_EQ(column("MPSPM01", "NAMA_MP")[1], pad_right("TIADA DALAM DATAMP", 34));

    // Counted: its "Jumlah" row holds every candidate who took it.
    const auto codes = column("G_SPM01", "Kod_MP"), labels = column("G_SPM01", "Keturunan"),
               daftar = column("G_SPM01", "DAFTAR"), names = column("G_SPM01", "MATAPELAJA");
    std::map<std::string, std::string> entered;
    for (std::size_t i = 0; i < codes.size(); ++i)
        if (labels[i] == "Jumlah   ") entered[codes[i]] = daftar[i];
    // ALI and SITI take 1103 and 9901 in both centres, 2 * 2 = 4; only SITI takes 9902, 1 * 2 = 2.
    EXPECT_EQ(entered, (std::map<std::string, std::string>{
                           {"1103", "4    "}, {"9901", "4    "}, {"9902", "2    "}}));
    EXPECT_EQ(names[codes.size() - 1], pad_right("TIADA DALAM DATAMP", 34));

    // Printed with its code, each grade under it.
    OpenTable results, subjects;
    ASSERT_TRUE(db_open("SPM01", "WORKFAIL", &results));
    ASSERT_TRUE(db_open("MPSPM01", "MP_WORKFAIL", &subjects));
    // Ownership goes to the printer slot; the raw pointer is kept only to read the captured job
    // and is not used once the slot is emptied at the end.
    auto* printer = static_cast<HeadlessPrinter*>(install_printer(std::make_unique<HeadlessPrinter>()));
    HeadlessTerminal term;
    Settings settings = reload_settings().settings;  // as the print menu reads them
    // " TIDAK " to the code list, " YA  " to printing now.
    ASSERT_TRUE(run_keys(term, {K_RIGHT, K_ENTER, K_ENTER}, [&] { C_CALON(results.get(), subjects.get(), CandidateOrder::Number, Range{"0001", "0002"}, settings); }));
    ASSERT_EQ(printer->jobs.size(), 1u);
    const escp::Document doc = escp::interpret(printer->jobs[0].bytes);
    ASSERT_EQ(doc.pages.size(), 1u);
    const escp::Page& page = doc.pages[0];
    EXPECT_EQ(escp::line_text(page, 7), "          Kod 1103 9901 9902");
    results->go_top();  // candidate order: JA101 0001, whose grade of 9901 is on line 10
    const std::string grade = results->get("MP_9901");
    ASSERT_NE(grade, " ");
    // In the heading 10 blanks and "Kod " put 1103 at column 14 and 9901 at 19, so the four
    // characters from 19 are the grade of 9901, a two-character label in brackets.
    EXPECT_EQ(escp::line_text(page, 10).substr(19, 4), "(" + std::string(grade_label(grade[0])) + ")");
    install_printer(nullptr);
}
