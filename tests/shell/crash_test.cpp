// Crash trials: the program killed with SIGKILL at chosen moments of a
// small season; every completed save kept, every table readable by the
// store and by python3-dbfread, the set opened again.
#include <gtest/gtest.h>

#include "platform/text/text.h"
#include "platform/store/store.h"
#include "support/crash_trials.h"
#include "support/sample_board.h"
#include "support/temp_dir.h"

using namespace crashtrial;

namespace {

Config small_season() {
    Config c;
    c.seed = 20010;
    c.centres = 2;
    c.per_centre = 8;
    return c;
}

// A season in a fresh directory, its board tables in the parent
// directory's PUSAT1 and PUSAT2 as the trial plans expect.
struct SeasonDir {
    TempDir root{"raporix-crash", true};
    std::filesystem::path previous = std::filesystem::current_path();
    explicit SeasonDir(const Config& c) {
        EXPECT_TRUE(write_sample_board(root.path, c.centres, c.per_centre, c.seed));
        std::filesystem::create_directories(root / "kerja");
        std::filesystem::current_path(root / "kerja");
    }
    ~SeasonDir() {
        std::error_code ignored;
        std::filesystem::current_path(previous, ignored);
    }
};

KillRule before_first(const std::string& file, const std::string& phase) {
    auto seen = std::make_shared<bool>(false);
    return [=](long, const std::string& path, const std::string& now) {
        if (*seen || now != phase || upper(base_name(path)) != file) return false;
        return *seen = true;
    };
}

}  // namespace

TEST(CrashTrials, HundredKillsAcrossTheSeasonLoseNothing) {
    Config c = small_season();
    c.trials = 100;
    const Summary s = run_trials(c);
    for (const std::string& f : s.failures) ADD_FAILURE() << f;
    EXPECT_EQ(s.trials, 100);
    // Every kill after a number of operations lands; one after a delay may
    // come after the end of a run.
    EXPECT_GE(s.killed, 66);
    for (int stage = 0; stage < STAGES; ++stage)
        EXPECT_GE(s.by_stage[stage], 16) << stage_name(Stage(stage));
    EXPECT_GT(s.saves_checked, 100);
    EXPECT_GT(s.tables_read, 500);
    std::printf("%d percubaan, %d dibunuh, %d simpanan disemak, %d jadual dibaca dbfread\n", s.trials,
                s.killed, s.saves_checked, s.tables_read);
}

// The same with each kill a cut of the power: whatever was not synced is
// lost too, and still every save that was reported stays, every table
// reads in the store and in python3-dbfread, and the set opens again.
TEST(CrashTrials, SixtyPowerCutsAcrossTheSeasonLoseNothingSynced) {
    Config c = small_season();
    c.trials = 60;
    c.power_cut = true;
    const Summary s = run_trials(c);
    for (const std::string& f : s.failures) ADD_FAILURE() << f;
    EXPECT_EQ(s.trials, 60);
    // As above: the 40 cuts after a number of operations land; one after a
    // delay may come after the end of a run, more often on a busy machine.
    EXPECT_GE(s.killed, 40);
    for (int stage = 0; stage < STAGES; ++stage)
        EXPECT_GE(s.by_stage[stage], 10) << stage_name(Stage(stage));
    EXPECT_GT(s.saves_checked, 50);
    EXPECT_GT(s.tables_read, 300);
    std::printf("%d pemadaman kuasa, %d dibunuh, %d simpanan disemak, %d jadual dibaca dbfread\n",
                s.trials, s.killed, s.saves_checked, s.tables_read);
}

// Every candidate keyed, then the program dies in the transfer or in the
// first analysis pass: opening the set finishes both, so the main menu
// shows every candidate and the analysis counts them.
TEST(CrashTrials, AKeyedSetWhoseTransferOrAnalysisDiedIsFinishedWhenOpened) {
    const Config c = small_season();
    for (const char* file : {"SPM01.DBF", "A_SPM01.DBF", "G_SPM01.DBF"}) {
        SCOPED_TRACE(file);
        SeasonDir dir(c);
        AutopilotPlan plan = season_plan(c, 3);
        plan.edit_and_reprocess = false;
        const ChildRun killed = run_child(plan, before_first(file, "entry"));
        ASSERT_TRUE(killed.killed);
        EXPECT_EQ(saves_of(killed).size(), 16u);

        const ChildRun again = run_child(reopen_plan(c, 4), {});
        EXPECT_TRUE(reached_menu(again));
        EXPECT_TRUE(saves_of(again).empty());  // nothing is keyed twice
        EXPECT_FALSE(alert_seen(again, "Data sudah diproses semula !").empty());
        for (const std::string& p : check_complete(c.set_name, false)) ADD_FAILURE() << p;

        // Complete now: the next opening changes nothing.
        const auto before = snapshot(c.set_name);
        const ChildRun third = run_child(reopen_plan(c, 5), {});
        EXPECT_TRUE(reached_menu(third));
        EXPECT_TRUE(alert_seen(third, "Data sudah diproses semula !").empty());
        EXPECT_EQ(snapshot(c.set_name), before);
    }
}

// A kill before any one of the file operations that make a new set: the
// set name then stands for no set at all, or for a whole one that opens
// and resumes the entry at its first candidate.
TEST(CrashTrials, ANewSetKilledWhileMadeIsWholeOrAbsent) {
    const Config c = small_season();
    long ops = 0;
    {
        SeasonDir dir(c);
        AutopilotPlan plan = season_plan(c, 3);
        plan.stop_after = 0;
        for (const Op& op : ops_of(run_child(plan, {})))
            if (op.phase == "start") ops = op.n;
    }
    ASSERT_GT(ops, 20);
    for (long k = 1; k <= ops; ++k) {
        SCOPED_TRACE("killed before operation " + std::to_string(k));
        SeasonDir dir(c);
        AutopilotPlan plan = season_plan(c, 3);
        plan.stop_after = 0;
        ASSERT_TRUE(run_child(plan, [k](long n, const std::string&, const std::string&) { return n == k; })
                        .killed);
        if (!fileio::exists(c.set_name + ".DBF")) continue;
        std::vector<std::pair<std::string, long>> files;
        for (const std::string& p : check_tables(c.set_name, true, {}, &files)) ADD_FAILURE() << p;
        AutopilotPlan reopen = reopen_plan(c, 4);
        reopen.stop_after = 1;
        const ChildRun again = run_child(reopen, {});
        EXPECT_FALSE(alert_seen(again, "Fail data belum lengkap.").empty());
        EXPECT_EQ(saves_of(again).size(), 1u);
    }
}

// "2. HAPUS FAIL LAMA" killed before any one of the operations that put
// the new set in place: the old set is there byte for byte, or opening
// the set ends the work and the new set is whole, its entry at the start.
TEST(CrashTrials, AReplacedSetKilledWhileSwappedInIsOldOrNewWhole) {
    const Config c = small_season();
    AutopilotPlan old_plan = season_plan(c, 3);
    old_plan.edit_and_reprocess = false;
    AutopilotPlan replace = season_plan(c, 5);
    replace.replace_old = true;
    replace.stop_after = 0;
    std::vector<long> swap_ops;
    {
        SeasonDir dir(c);
        ASSERT_TRUE(reached_menu(run_child(old_plan, {})));
        for (const Op& op : ops_of(run_child(replace, {})))
            if (op.phase == "start" && (op.kind == 'D' || !swap_ops.empty())) swap_ops.push_back(op.n);
    }
    ASSERT_GE(swap_ops.size(), 7u);  // the old result table removed, seven tables renamed
    swap_ops.insert(swap_ops.begin(), swap_ops.front() - 1);
    for (long k : swap_ops) {
        SCOPED_TRACE("killed before operation " + std::to_string(k));
        SeasonDir dir(c);
        ASSERT_TRUE(reached_menu(run_child(old_plan, {})));
        const auto old_files = snapshot(c.set_name);
        ASSERT_TRUE(run_child(replace, [k](long n, const std::string&, const std::string&) { return n == k; })
                        .killed);
        if (snapshot(c.set_name) == old_files) continue;
        AutopilotPlan reopen = reopen_plan(c, 4);
        reopen.stop_after = 0;
        const ChildRun again = run_child(reopen, {});
        EXPECT_FALSE(alert_seen(again, "Fail data belum lengkap.").empty());
        EXPECT_TRUE(alert_seen(again, "tidak").empty()) << alert_seen(again, "tidak");
        std::vector<std::pair<std::string, long>> files;
        for (const std::string& p : check_tables(c.set_name, true, {}, &files)) ADD_FAILURE() << p;
        EXPECT_EQ(files.at(1).second, 2 * c.per_centre);  // the candidate table
        EXPECT_FALSE(fileio::exists(c.set_name + ".DBF.BARU"));
    }
}
