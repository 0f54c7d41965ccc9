// Kill trials of the work that follows a completed season: editor
// sessions (each ended by SIGKILL at a chosen file operation, or by a
// cut of the power there), and runs of `eksport` and `ringkasan` (killed
// after a chosen delay). After each, the set is opened again (or the
// subcommand run again) as a user would, and what is on disk checked:
//   - every table of the set opens and python3-dbfread reads it whole;
//   - the analysis tables are what a processing run makes of the result
//     table as it stands, and no record is left marked deleted;
//   - no file written aside (".~NAME.PID...", ".PROSES", ".TUKAR",
//     ".BARU") and no stale mark (".BASI") outlives its writer;
//   - a subcommand's output is absent, as it was, or complete, and the
//     set's tables are as they were.
// Shared by the test (tests/shell/kill_trials_test.cpp) and the tool
// tools/kill_trials.cpp; no test framework in here.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace killtrial {

struct Config {
    std::uint64_t seed = 1;
    int editor_trials = 40;
    int subcommand_trials = 20;
    int candidates = 30;
    bool power_cut = false;  // editor kills come with a cut of the power
    bool keep = false;       // keep the trial directories
    std::function<void(const std::string&)> log;  // a line per trial, when given
};

struct Summary {
    int editor_trials = 0, subcommand_trials = 0;
    int killed = 0;            // ended by the kill (not by themselves)
    int reprocessed = 0;       // opened again with the set's processing run first
    int analyses_checked = 0;  // analysis tables compared with a fresh processing run
    int outputs_checked = 0;   // subcommand outputs read back
    int tables_read = 0;       // tables python3-dbfread read
    std::vector<std::string> failures;  // "percubaan N (kind): problem"
};

// A complete set `name` of `candidates` candidates in the current
// directory (subject master, settings, every table, its analyses built).
bool make_complete_set(const std::string& name, int candidates, std::uint64_t seed, std::string* err);

Summary run_trials(const Config& c);

}  // namespace killtrial
