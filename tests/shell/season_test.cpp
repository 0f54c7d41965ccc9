// Whole seasons through the start menu, keyed by the scripted secretary.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "platform/text/text.h"
#include "support/sample_board.h"
#include "platform/store/table.h"
#include "support/autopilot.h"
#include "shell/shell.h"
#include "support/headless.h"

namespace {

constexpr int PER_CENTRE = 15;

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

Autopilot run_season(const AutopilotPlan& p) {
    reset_screen();
    Autopilot secretary(p);
    run_headless(secretary, APPSTART);
    db_close_all();
    return secretary;
}

std::vector<std::string> column(const std::string& file, const std::string& field) {
    std::vector<std::string> out;
    EXPECT_TRUE(db_use(file, "READBACK"));
    for (db_go_top(); !db_eof(); db_skip()) out.push_back(db_get(field));
    db_close("READBACK");
    return out;
}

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
    for (std::size_t i = 0; i < centres.size(); ++i) keys.push_back(centres[i] + numbers[i]);
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    EXPECT_EQ(std::adjacent_find(keys.begin(), keys.end()), keys.end());

    // The analysis tables are filled: "Jumlah" of the pass-count table
    // counts every candidate.
    const auto labels = column("P_SPM01", "Keturunan");
    const auto daftar = column("P_SPM01", "DAFTAR");
    const auto at = std::find(labels.begin(), labels.end(), "Jumlah   ");
    ASSERT_NE(at, labels.end());
    EXPECT_EQ(daftar[at - labels.begin()], pad_right(std::to_string(2 * PER_CENTRE), 5));
    EXPECT_FALSE(column("A_SPM01", "Bil_A").empty());
    EXPECT_FALSE(column("G_SPM01", "Kod_MP").empty());
}

TEST(Season, StoppedEntryResumesAtTheFirstUnkeyedCandidateThenCompletes) {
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
