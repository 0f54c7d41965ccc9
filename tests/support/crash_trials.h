// Crash trials: the whole program, headless under the scripted secretary,
// in a forked child that is killed with SIGKILL at a chosen moment of a
// season (the import, a save, the transfer, the analysis pass, the
// editor's pack, or the replacing of an old set); then the set left on
// disk is checked and opened again from the start menu. In power-cut mode
// the kill comes with a cut of the power (see fileio::power_cut): what
// had not reached the disk goes too.
//
// The child tells the parent what it does, one line each:
//   op N KIND PATH PHASE    before the N-th file operation that changes a file
//   saved KEY ATT GRADES    a candidate's save has reached the disk
//   end MENU SAVED          the program ended by itself
// PHASE is what the screen showed at the last key wait: start (start menu
// and set dialogs), entry (the form), menu (main menu), editor.
//
// Shared by the crash test (tests/shell/crash_test.cpp) and the tool
// tools/crash_trials.cpp; no test framework in here.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/autopilot.h"

namespace crashtrial {

namespace fs = std::filesystem;

std::string base_name(const std::string& path);

// A rule for the kill: given the operation's number, path and the phase,
// true kills the child before that operation.
using KillRule = std::function<bool(long n, const std::string& path, const std::string& phase)>;

struct Line {
    double at_ms;  // since the child started
    std::string text;
};

struct ChildRun {
    std::vector<Line> lines;
    bool killed = false;  // by SIGKILL
    bool ended = false;   // the program ended by itself
    double ms = 0;
};

// Runs the program in a child in the current directory; kills it after
// delay_ms when given (from the parent: at any moment, mid-write too; in
// power-cut mode the child itself, before its first operation after then).
ChildRun run_child(const AutopilotPlan& plan, const KillRule& rule,
                   std::optional<double> delay_ms = std::nullopt, bool power_cut = false);

// The saves reported: candidate key to attendance and grades.
std::map<std::string, std::string> saves_of(const ChildRun& run);
bool reached_menu(const ChildRun& run);
// The first alert that says the text, with some of what follows it; empty when none did.
std::string alert_seen(const ChildRun& run, const std::string& text);

// The stages a kill is aimed at.
enum class Stage { Import, Save, Transfer, Analysis, Pack, Replace };
constexpr int STAGES = 6;
const char* stage_name(Stage s);
// The stage of an operation of a season run, from its file and phase.
std::optional<Stage> stage_of(const std::string& path, const std::string& phase,
                              const std::string& set_name);

struct Op {
    long n;
    double at_ms;
    char kind;  // W, S, T, R, D (remove), C (create) or Y (directory sync)
    std::string path, phase;
};
std::vector<Op> ops_of(const ChildRun& run);

// A table as the store reads it: field name (upper) to value, row by row.
struct Table {
    bool opened = false;
    std::string err;
    std::vector<std::map<std::string, std::string>> rows;
};
Table read_table(const std::string& file);
std::string key_of(const std::map<std::string, std::string>& r);

// The set's own tables, result table first, then the subject master.
std::vector<std::string> set_files(const std::string& name);
// Problems found with the set left on disk, given the saves reported.
std::vector<std::string> check_saves(const std::string& name,
                                     const std::map<std::string, std::string>& saves);
// Every table of the set that is on disk opens in the store; the files
// are listed (with their record counts) for the independent reader, as
// copies in `copy_dir` when given (the set goes on changing). With
// `whole`, every one of them must be on disk.
std::vector<std::string> check_tables(const std::string& name, bool whole, const fs::path& copy_dir,
                                      std::vector<std::pair<std::string, long>>* for_dbfread);
// After the set was opened again and keyed to the end: the result table
// has every candidate (less at most the one the editor deleted) with the
// grades of the candidate table, and the analysis counted them.
std::vector<std::string> check_complete(const std::string& name, bool maybe_packed);

struct Config {
    std::uint64_t seed = 1;
    int trials = 100;
    int centres = 2;
    int per_centre = 8;
    std::string set_name = "SPM01";
    bool power_cut = false;  // each kill a cut of the power too
    bool keep = false;       // keep the trial directories
    std::function<void(const std::string&)> log;  // a line per trial, when given
};

struct Summary {
    int trials = 0;
    int killed = 0;
    int saves_checked = 0;
    int tables_read = 0;
    int by_stage[STAGES] = {};
    std::vector<std::string> failures;  // "trial N (stage): problem"
};

AutopilotPlan season_plan(const Config& c, std::uint64_t seed);
AutopilotPlan reopen_plan(const Config& c, std::uint64_t seed);
// The bytes of the set's own files, by name.
std::map<std::string, std::string> snapshot(const std::string& name);

Summary run_trials(const Config& c);

}  // namespace crashtrial
