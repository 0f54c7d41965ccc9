/*
 * Kills the program or one of its subcommands at a random moment and checks that the next start
 * leaves the set whole. A runner builds one complete set, then gives each trial a fresh copy of it
 * as the current directory, so one trial's damage can't reach another. An editor trial first
 * counts the file operations of an undisturbed session, repeats the session with a kill at one of
 * them, reopens the set and compares its analyses with ones rebuilt from the result table. A
 * subcommand trial kills by time instead and checks the set's tables and the output. Problems are
 * gathered as text in one summary, and most don't stop the trial. The work depends on the current
 * directory, so the order of directory changes matters.
 */
#include "support/kill_trials.h"

#include <signal.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "analysis/grade.h"
#include "analysis/processing.h"
#include "export/eksport.h"
#include "fileset/datamp.h"
#include "fileset/tables.h"
#include "platform/store/store.h"
#include "platform/term/keys.h"
#include "platform/text/text.h"
#include "shell/shell.h"
#include "summary/ringkasan.h"
#include "support/autopilot.h"
#include "support/child.h"
#include "support/crash_trials.h"
#include "support/table_reader.h"
#include "support/temp_dir.h"

namespace killtrial {

namespace fs = std::filesystem;

namespace {

const char* const SET = "SPM01";
// The set's subjects, in code order; a grade field each after the 27
// fixed fields of the result table.
constexpr std::array<const char*, 4> CODES = {"1103", "1249", "1449", "3472"};
// Counted from 1, so the first grade field is reached by 27 steps right from the first field.
// editor_keys subtracts 1 for this reason.
constexpr int FIRST_GRADE_FIELD = 28;

// A record's values by field name, in the layout's order.
RecordValues values_of(const std::vector<FieldDef>& layout,
                       const std::vector<std::pair<std::string, std::string>>& named) {
    // A field that is not named keeps its default value, and a name the layout lacks is dropped
    // without a sign. If a name comes twice, the later value stands.
    RecordValues r(layout.size());
    for (const auto& [name, value] : named)
        for (std::size_t i = 0; i < layout.size(); ++i)
            if (upper(layout[i].name) == upper(name)) r[i] = value;
    return r;
}

// A file that cannot be opened reads as an empty string; whole_output counts on this to reject a
// missing output.
std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The bytes of a table without the date of its last change.
std::string undated(std::string bytes) {
    // Bytes 1 to 3 of the header hold the date, so tables with the same content written on
    // different days compare equal. The size test keeps a truncated or empty file from being
    // written past its end.
    for (std::size_t i = 1; i <= 3 && i < bytes.size(); ++i) bytes[i] = 0;
    return bytes;
}

// ------------------------------------------------------------ the editor

// Keys for the editor: a few changes of grades, names, Del marks and a
// new record, with moves between them; then the autopilot's Esc.
std::vector<int> editor_keys(std::mt19937_64& rng, int candidates) {
    std::vector<int> keys;
    // Gives 0 to n - 1, so n must be at least 1; a set with no candidates would give the
    // distribution an empty range.
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    const int changes = 1 + pick(6);
    for (int c = 0; c < changes; ++c) {
        // The steps down and right that follow are counted from the first record and field, so
        // each change sends these two keys first, wherever the last change left the cursor.
        keys.push_back(K_CTRL_PGUP);
        keys.push_back(K_CTRL_HOME);
        for (int d = pick(candidates); d > 0; --d) keys.push_back(K_DOWN);
        switch (pick(5)) {
        case 0:
        case 1: {  // a grade
            // With four subjects this is 27 to 30 steps right, which from field 1 lands on fields
            // 28 to 31, the grade fields. Two of the five cases lead here, so grades are changed
            // more often than the rest.
            for (int r = FIRST_GRADE_FIELD - 1 + pick(int(CODES.size())); r > 0; --r) keys.push_back(K_RIGHT);
            keys.push_back("123456789T"[pick(10)]);
            break;
        }
        case 2:  // a name
            for (int r = 3; r > 0; --r) keys.push_back(K_RIGHT);
            keys.push_back(K_ENTER);
            keys.push_back(K_END);
            for (char ch : std::string(" BARU")) keys.push_back(ch);
            keys.push_back(K_ENTER);
            break;
        case 3:  // a Del mark
            keys.push_back(K_DEL);
            break;
        default:  // a new record
            keys.push_back(K_CTRL_PGDN);
            keys.push_back(K_DOWN);
            // The same text is keyed each time, so a session that draws this case twice enters the
            // same new record twice.
            for (char ch : std::string("ZZ9990077")) keys.push_back(ch);
            break;
        }
    }
    return keys;
}

// SIGKILL cannot be caught, so no destructor runs and no buffer is flushed, as in a real sudden
// death. The power cut has to be played out before it, while the process can still act. The _exit
// keeps the noreturn promise should kill come back.
[[noreturn]] void die(bool power_cut) {
    if (power_cut) fileio::power_cut();
    kill(getpid(), SIGKILL);
    _exit(9);
}

// The program from its start in the current directory, under the plan,
// in a child; killed before its `kill_at`-th file operation (0: never).
// Returns the operations it made and the alerts it answered.
struct ProgramRun {
    // Stays 0 for a killed child, because the count is reported only after the session has ended.
    // Only the run without a kill gives a usable number.
    long ops = 0;
    bool killed = false;
    std::vector<std::string> alerts;
};

ProgramRun run_program(const AutopilotPlan& plan, long kill_at, bool power_cut) {
    ProgramRun run;
    Child child([&](const ChildSide& side) {
        screen() = Screen{};
        fileio::set_power_cut_mode(power_cut);
        long ops = 0;
        // The count goes up before it is compared, so the first operation is number 1 and a
        // kill_at of 0 never matches. The kill comes inside the hook, before the operation it
        // stands for; with kill_at 5, four operations have gone through. Returning 0 injects no
        // fault.
        fileio::set_fault_hook([&](fileio::Op, const std::string&) {
            if (++ops == kill_at) die(power_cut);
            return 0;
        });
        Autopilot pilot(plan);
        run_headless(pilot, APPSTART);
        side.report("ops " + std::to_string(ops));
        for (std::string a : pilot.alerts()) {
            // The parent reads the report line by line, so an alert of several lines must be
            // folded into one or its tail would lose the "alert " prefix and be skipped.
            std::replace(a.begin(), a.end(), '\n', ' ');
            side.report("alert " + a);
        }
        return 0;
    });
    for (const auto& l : child.lines()) {
        if (l.text.rfind("ops ", 0) == 0) run.ops = std::atol(l.text.c_str() + 4);
        if (l.text.rfind("alert ", 0) == 0) run.alerts.push_back(l.text.substr(6));
    }
    run.killed = child.killed();
    return run;
}

// Plain opening of the set. An editor trial adds its edits to this plan for the runs with changes,
// and uses it as it is for the run after the kill. The key limit ends a session that never gets
// where it is going.
AutopilotPlan open_plan(std::uint64_t seed) {
    AutopilotPlan p;
    p.start = AutopilotPlan::Start::OpenSet;
    p.set_name = SET;
    p.seed = seed;
    p.max_keys = 400;
    return p;
}

// ------------------------------------------------------------ the checks

// Names that only a writer at work may leave: what it writes aside, and
// the mark of analyses left stale.
std::vector<std::string> leftovers(const fs::path& dir) {
    std::vector<std::string> found;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        const std::string name = e.path().filename();
        for (const char* suffix : {".PROSES", ".TUKAR", ".BARU", ".BASI"})
            if (name.ends_with(suffix)) found.push_back(name);
        if (name.starts_with(".~")) found.push_back(name);
    }
    return found;
}

// The set's tables that the processing run reads and replaces, opened
// into `open` (not the candidate table, nor the subject master).
bool open_for_processing(const WorkingFileSet& set, OpenSet& open, std::string* err) {
    // The places point into `open` itself, which is why the two tables to leave out are recognised
    // by address. The first failure stops the loop with earlier tables still open, so the caller
    // must close `open` whatever the result.
    open.files = set;
    for (const SetTablePlace& t : set_table_places(open, set))
        if (t.into != &open.candidates && t.into != &open.master && !db_open(t.file, t.alias, t.into, err))
            return false;
    return true;
}

// The set's four analysis tables, as the processing run would make them
// of the result table as it stands: made afresh in a copy of the set.
std::vector<std::string> check_analyses(const fs::path& dir, const fs::path& scratch) {
    // The directory under test must be current on entry, since resolve looks a name up there. The
    // scratch directory is reused from trial to trial, hence the overwriting copy. Only the copy
    // is rebuilt, so the set under test stays as the program left it.
    std::vector<std::string> problems;
    fs::create_directories(scratch);
    for (const std::string& f : crashtrial::set_files(SET))
        fs::copy_file(dir / fileio::resolve(f), scratch / f, fs::copy_options::overwrite_existing);
    const fs::path was = fs::current_path();
    fs::current_path(scratch);
    const WorkingFileSet set = file_set_of(SET);
    std::string err;
    bool ok = true;
    OpenSet open;
    ok = open_for_processing(set, open, &err);
    // Looked at before the rebuild, while the result table is still as the reopened program left
    // it.
    if (ok && open.results->any_deleted()) problems.push_back("rekod bertanda hapus tertinggal");
    ok = ok && rebuild_analysis(open, &err);
    // Closed before the files are compared, so that the comparison reads finished tables, and
    // before the directory changes back. This also covers a failed open or rebuild.
    open.close();
    fs::current_path(was);
    if (!ok) return {"analisis tidak dapat dibina semula: " + err};
    for (const std::string& f : {set.class_file, set.passcount_file, set.a1count_file, set.grade_file})
        if (undated(read_bytes(dir / f)) != undated(read_bytes(scratch / f)))
            problems.push_back(f + " tidak sama dengan jadual keputusan");
    return problems;
}

// ------------------------------------------------------------ subcommands

struct Subcommand {
    const char* name;
    std::vector<std::string> args;
    // Must be the name that the arguments lead the program to write, because the checks look for
    // the output there and nowhere else.
    std::string output;  // a file, or a directory ending in "/"
};

const Subcommand SUBCOMMANDS[] = {
    {"eksport", {"eksport", SET}, "SPM01.xlsx"},
    {"eksport --csv", {"eksport", "--csv", SET}, "SPM01-csv/"},
    {"ringkasan", {"ringkasan", SET}, "RINGKASAN-SPM01.pdf"},
    {"ringkasan --pdf", {"ringkasan", "--pdf", "daerah.pdf", SET}, "daerah.pdf"},
};

int run_subcommand(const std::vector<std::string>& args) {
    // The subcommand's name only chooses the entry point and is not passed on. Any name but
    // "eksport" goes to ringkasan_main, so args must not be empty.
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    return args[0] == "eksport" ? eksport_main(rest) : ringkasan_main(rest);
}

// A subcommand in a child, its output and messages dropped; killed after
// kill_ms when given. Its exit status, or -1 when killed.
int subcommand_child(const Subcommand& s, std::optional<double> kill_ms, double* took_ms = nullptr) {
    Child child([&](const ChildSide&) {
        if (!std::freopen("/dev/null", "w", stdout) || !std::freopen("/dev/null", "w", stderr)) return 125;
        return run_subcommand(s.args);
    });
    // Reading the child's lines is where the time limit applies, so this comes before the wait
    // even though the lines themselves are dropped.
    child.lines(kill_ms);
    const int status = child.wait();
    if (took_ms) *took_ms = child.ms();
    if (child.killed()) return -1;
    // A child that ended neither by an exit nor by the kill gives 128, so callers that test for 0
    // see a failure.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

// Whether the output reads as whole: a workbook (a zip with its end
// record), a PDF with its end, or each table's CSV file with a line a
// record and the header.
bool whole_output(const Subcommand& s) {
    if (s.output.ends_with("/")) {
        for (const std::string& f : crashtrial::set_files(SET)) {
            if (f == "DATAMP.DBF") continue;
            const crashtrial::Table t = crashtrial::read_table(f);
            const std::string stem = fs::path(fileio::resolve(f)).stem();
            const std::string text = read_bytes(s.output + stem + ".csv");
            if (!t.opened || text.empty() || !text.ends_with("\r\n")) return false;
            std::size_t lines = 0;
            // Counts line ends, stepping over both bytes of each. A table of 3 records needs at
            // least 4, one of them for the header; more are accepted, since a quoted value may
            // hold a line break of its own.
            for (std::size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos; at += 2) ++lines;
            if (lines < t.rows.size() + 1) return false;
        }
        return true;
    }
    const std::string b = read_bytes(s.output);
    // A zip's end record takes 22 bytes when it has no comment, so its signature is looked for
    // only from there on. The size test comes first because the subtraction would wrap round on a
    // shorter file.
    if (s.output.ends_with(".xlsx"))
        return b.rfind("PK\x03\x04", 0) == 0 && b.size() > 22 && b.find("PK\x05\x06", b.size() - 22) != std::string::npos;
    // The end mark must begin within the last 32 bytes; a file no longer than that is searched
    // from its start.
    return b.rfind("%PDF-", 0) == 0 && b.find("%%EOF", b.size() > 32 ? b.size() - 32 : 0) != std::string::npos;
}

bool output_there(const Subcommand& s) { return fs::exists(s.output.ends_with("/") ? s.output.substr(0, s.output.size() - 1) : s.output); }

// Whole bytes, with the date in the header left in: a subcommand only reads the set, so even a
// changed date counts as a change.
std::map<std::string, std::string> set_bytes() {
    std::map<std::string, std::string> out;
    for (const std::string& f : crashtrial::set_files(SET)) out[f] = read_bytes(fileio::resolve(f));
    return out;
}

// ------------------------------------------------------------ the runner

class Runner {
public:
    explicit Runner(Config c) : c_(std::move(c)), rng_(c_.seed) {}

    Summary run() {
        TempDir root(c_.power_cut ? "raporix-kill-cut" : "raporix-kill", true);
        root.keep = c_.keep;
        root_ = root.path;
        // The trials move the current directory about, so the caller's is kept and restored on
        // both ways out.
        const fs::path was = fs::current_path();
        fs::create_directories(root_ / "asal");
        fs::current_path(root_ / "asal");
        std::string err;
        if (!make_complete_set(SET, c_.candidates, c_.seed, &err)) {
            fs::current_path(was);
            summary_.failures.push_back("set asal tidak dapat dibuat: " + err);
            return summary_;
        }
        for (int i = 0; i < c_.editor_trials; ++i) editor_trial(i + 1);
        // Numbers run on from the editor trials: after 3 of those, the first subcommand trial is
        // number 4. The number also chooses the subcommand and whether there is an earlier output.
        for (int i = 0; i < c_.subcommand_trials; ++i) subcommand_trial(c_.editor_trials + i + 1);
        fs::current_path(was);
        // The tables of all editor trials are handed to the independent reader in one go, after
        // the last trial.
        for (const auto& p : tablereader::check_counts(dbf_files_, root_.string()))
            summary_.failures.push_back("dbfread: " + p);
        summary_.tables_read = int(dbf_files_.size());
        return summary_;
    }

private:
    // A fresh copy of the complete set, made current.
    fs::path fresh(const std::string& name) {
        const fs::path dir = root_ / name;
        fs::remove_all(dir);
        fs::copy(root_ / "asal", dir, fs::copy_options::recursive);
        fs::current_path(dir);
        return dir;
    }
    void failed(int n, const std::string& kind, const std::string& problem) {
        summary_.failures.push_back("percubaan " + std::to_string(n) + " (" + kind + "): " + problem);
    }
    void log(const std::string& line) {
        if (c_.log) c_.log(line);
    }

    void editor_trial(int n) {
        ++summary_.editor_trials;
        // One draw seeds both the keys and the autopilot, so the clean run, the killed run and the
        // reopening share a seed whatever else is drawn.
        const std::uint64_t seed = rng_();
        std::mt19937_64 keys_rng(seed);
        AutopilotPlan plan = open_plan(seed);
        plan.edit_and_reprocess = true;
        plan.editor_keys = editor_keys(keys_rng, c_.candidates);
        // The same session without a kill first: how many operations it makes.
        fresh("bersih");
        const ProgramRun clean = run_program(plan, 0, false);
        // Besides reporting a session that did nothing, this guards the draw below, whose range
        // from 1 to the number of operations would be empty.
        if (clean.ops == 0) return failed(n, "editor", "sesi tanpa bunuh tidak menulis apa-apa");
        const long kill_at = std::uniform_int_distribution<long>(1, clean.ops)(rng_);
        const fs::path dir = fresh("e" + std::to_string(n));
        const ProgramRun cut = run_program(plan, kill_at, c_.power_cut);
        summary_.killed += cut.killed;
        // Opening the set once more without a kill gives the program its chance to recover. The
        // checks below judge the set after this run, not straight after the kill.
        const ProgramRun again = run_program(open_plan(seed), 0, false);
        for (const std::string& a : again.alerts)
            if (a.find("Data sudah diproses semula !") != std::string::npos) ++summary_.reprocessed;
        for (const std::string& a : again.alerts)
            if (a.find("tidak dapat") != std::string::npos) failed(n, "editor", "amaran: " + a.substr(0, 160));
        std::vector<std::pair<std::string, long>> for_dbfread;
        for (const std::string& p : crashtrial::check_tables(SET, true, root_ / "dbf" / ("e" + std::to_string(n)), &for_dbfread))
            failed(n, "editor", p);
        // Kept until all trials are over, when run() has them read together.
        dbf_files_.insert(dbf_files_.end(), for_dbfread.begin(), for_dbfread.end());
        for (const std::string& p : check_analyses(dir, root_ / "rujukan")) failed(n, "editor", p);
        ++summary_.analyses_checked;
        for (const std::string& f : leftovers(dir)) failed(n, "editor", "tertinggal: " + f);
        log("percubaan " + std::to_string(n) + " editor: operasi " + std::to_string(kill_at) + "/" +
            std::to_string(clean.ops) + (cut.killed ? ", dibunuh" : ", tamat sendiri"));
    }

    void subcommand_trial(int n) {
        ++summary_.subcommand_trials;
        // The remainder picks one of the four entries in turn: trial 4 takes the first, trial 5
        // the second.
        const Subcommand& s = SUBCOMMANDS[std::size_t(n) % std::size(SUBCOMMANDS)];
        fresh("bersih");
        double took = 0;
        // The undisturbed run shows that the subcommand works at all and gives the time from which
        // the moment of the kill is drawn.
        if (subcommand_child(s, std::nullopt, &took) != 0) return failed(n, s.name, "tidak berjaya tanpa bunuh");
        fs::path dir = fresh("s" + std::to_string(n));
        // Every other trial has an earlier output to replace.
        const bool earlier = n % 2 == 0;
        if (earlier && subcommand_child(s, std::nullopt) != 0) return failed(n, s.name, "keluaran awal gagal");
        const std::string before = s.output.ends_with("/") ? std::string() : read_bytes(s.output);
        const auto tables = set_bytes();
        // Reaches a fifth beyond the measured time: for a run of 500 ms the kill falls between 0
        // and 600 ms. Late kills may find the child already finished, which then counts as an
        // ordinary end.
        const double kill_ms = std::uniform_real_distribution<double>(0, took * 1.2)(rng_);
        const int status = subcommand_child(s, kill_ms);
        summary_.killed += status == -1;
        if (set_bytes() != tables) failed(n, s.name, "jadual set berubah");
        // A single file may be missing, unchanged or completely new after the kill; anything else
        // is a half-written output. A directory of CSV files is not held to this and is judged
        // only after the next run.
        if (!s.output.ends_with("/") && output_there(s) && read_bytes(s.output) != before && !whole_output(s))
            failed(n, s.name, "keluaran separuh ditulis");
        // The next run in the same directory: nothing of the killed one is left.
        if (subcommand_child(s, std::nullopt) != 0) failed(n, s.name, "larian berikutnya gagal");
        if (!whole_output(s)) failed(n, s.name, "keluaran larian berikutnya tidak lengkap");
        ++summary_.outputs_checked;
        for (const std::string& f : leftovers(dir)) failed(n, s.name, "tertinggal: " + f);
        log("percubaan " + std::to_string(n) + " " + s.name + ": " + std::to_string(int(kill_ms)) + "/" +
            std::to_string(int(took)) + " ms" + (status == -1 ? ", dibunuh" : ", tamat sendiri"));
    }

    // Must stay declared before rng_: members are initialised in this order, and the generator
    // takes its seed from c_ after the parameter has been moved away.
    Config c_;
    std::mt19937_64 rng_;
    fs::path root_;
    Summary summary_;
    std::vector<std::pair<std::string, long>> dbf_files_;
};

}  // namespace

// Writes everything into the current directory. The same name, count and seed give the same grades
// and details, as all the draws come from one generator in a fixed order.
bool make_complete_set(const std::string& name, int candidates, std::uint64_t seed, std::string* err) {
    if (!write_subject_master(err)) return false;
    std::ofstream("RAPORIX.CFG") << "SEKOLAH = SMK Percubaan\n";
    const WorkingFileSet set = file_set_of(name);
    std::mt19937_64 rng(seed);
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    const std::vector<std::string> codes(CODES.begin(), CODES.end());
    const std::vector<FieldDef> result = result_layout(codes), candidate = candidate_layout();
    std::vector<RecordValues> results, cands;
    for (int i = 1; i <= candidates; ++i) {
        char calon[16];
        std::snprintf(calon, sizeof calon, "%04d", i);
        std::string grades;
        // Of the 18 characters, 1 to 8 stand twice and 9 and T once, so each of the first eight
        // comes up with a chance of 1 in 9 and the last two with 1 in 18.
        for (std::size_t s = 0; s < codes.size(); ++s) grades += "11223344556677889T"[pick(18)];
        const CandidateResult r = candidate_result(grades, int(grades.size()));
        std::vector<std::pair<std::string, std::string>> common = {
            {"No_Pusat", "AB123"}, {"No_Calon", calon}, {"No_Kelas", std::string("5") + "ABC"[pick(3)]},
            {"NAMA_CAL", std::string("CALON ") + calon}, {"Jantina", std::to_string(1 + pick(2))},
            {"Keturunan", std::to_string(1 + pick(5))}, {"Kehadiran", "H"},
            {"Jum_MP", std::to_string(codes.size())}};
        // Each entry pairs a field name with a pointer to a member of the computed result, so the
        // stored totals agree with the grades just drawn.
        for (const auto& [field, member] : RESULT_FIELDS) common.emplace_back(std::string(field), std::to_string(r.*member));
        auto in_result = common, in_candidates = common;
        // The two tables name the same grade differently: by subject code in the result table, by
        // position in the candidate table. The first subject gives MP_1103 in one, and M_Pel_1
        // holding 1103 with its grade in G_PEL_1 in the other.
        for (std::size_t s = 0; s < codes.size(); ++s) {
            in_result.emplace_back("MP_" + codes[s], std::string(1, grades[s]));
            in_candidates.emplace_back("M_Pel_" + std::to_string(s + 1), codes[s]);
            in_candidates.emplace_back("G_PEL_" + std::to_string(s + 1), std::string(1, grades[s]));
        }
        results.push_back(values_of(result, in_result));
        cands.push_back(values_of(candidate, in_candidates));
    }
    std::vector<RecordValues> subjects;
    for (const std::string& c : codes) {
        // A placeholder name that stands only when the subject master has no entry for the code.
        std::string subject_name = "MATA PELAJARAN " + c;
        for (const SubjectRecord& m : subject_master())
            if (trim(m.code) == c) subject_name = m.name;
        subjects.push_back({c, subject_name, ""});
    }
    // The chain stops at the first failure, so err tells of that one. The class table starts
    // without records, and the analyses get their content from the rebuild below.
    const bool ok =
        db_create_filled(trim(set.name) + ".DBF", result, results, err) &&
        db_create_filled(set.candidate_file, candidate, cands, err) &&
        db_create_filled(set.subject_file, subject_layout(), subjects, err) &&
        db_create_filled(set.class_file, class_layout(), {}, err) && BINA_PANGK(set.passcount_file, err) &&
        BINA_GRED(set.grade_file, err) && BINA_AGREG(set.a1count_file, err);
    OpenSet open;
    const bool built = ok && open_for_processing(set, open, err) && rebuild_analysis(open, err);
    // close() stands first so that it runs even when the build failed; the other way round, a
    // failed build would skip it. A failed close also makes the set count as not made.
    return open.close() && built;
}

Summary run_trials(const Config& c) { return Runner(c).run(); }

}  // namespace killtrial
