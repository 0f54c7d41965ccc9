#include "support/crash_trials.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#include "fileset/tables.h"
#include "platform/store/store.h"
#include "platform/term/term.h"
#include "platform/text/text.h"
#include "shell/shell.h"
#include "support/child.h"
#include "support/landmarks.h"
#include "support/sample_board.h"
#include "support/table_reader.h"
#include "support/temp_dir.h"

namespace crashtrial {

namespace {

// ------------------------------------------------------------ the child

// Text of a screen row from a column up to the first blank.
std::string word_at(int row, int col) {
    std::string s;
    for (int c = col; c < SCREEN_COLS && screen().cells[row][c].ch != ' '; ++c)
        s += static_cast<char>(screen().cells[row][c].ch);
    return s;
}

// The secretary, telling the parent each save that has reached the disk
// and the phase of the screen. A save is known to be on disk once the
// program, after the "T" that answers the edit question, waits for a key
// again or changes another file than the candidate table: the commit of
// the record is the candidate table's last operation before that.
class ReportingSecretary : public Autopilot {
public:
    ReportingSecretary(const AutopilotPlan& plan, const ChildSide& side)
        : Autopilot(plan), side_(side), candidate_file_(upper(base_name(DAPATTMFAI(plan.set_name)))) {}

    std::optional<int> read_key(int timeout_ms) override {
        if (timeout_ms != 0) {
            flush_save();
            phase_ = screen_phase();
        }
        const int before = saved();
        auto key = Autopilot::read_key(timeout_ms);
        if (saved() > before) pending_ = form_as_keyed();
        return key;
    }

    // Called before every file operation.
    void on_op(const std::string& path) {
        if (!pending_.empty() && upper(base_name(path)) != candidate_file_) flush_save();
    }
    void flush_save() {
        if (pending_.empty()) return;
        side_.report("saved " + pending_);
        pending_.clear();
    }
    const std::string& phase() const { return phase_; }

private:
    static std::string screen_phase() {
        if (shows(screen(), landmark::ATTENDANCE)) return "entry";
        if (shows(screen(), landmark::MAIN_MENU)) return "menu";
        if (shows(screen(), landmark::EDITOR)) return "editor";
        return "start";
    }
    // The candidate of the form and what was keyed: centre and number,
    // attendance, the grades in the form's (code) order.
    static std::string form_as_keyed() {
        using namespace landmark;
        std::string grades;
        for (int r = FIRST_GRADE_ROW; r <= LAST_GRADE_ROW && screen().cells[r][GRADE_COL].ch != ' '; ++r)
            grades += static_cast<char>(screen().cells[r][GRADE_COL].ch);
        return word_at(5, 27) + "|" + word_at(5, 56) + " " + word_at(ATTENDANCE.row, ATTENDANCE_COL) +
               " " + (grades.empty() ? "-" : grades);
    }

    const ChildSide& side_;
    std::string candidate_file_;
    std::string pending_;
    std::string phase_ = "start";
};

char op_letter(fileio::Op op) {
    switch (op) {
    case fileio::Op::Write: return 'W';
    case fileio::Op::Sync: return 'S';
    case fileio::Op::Truncate: return 'T';
    case fileio::Op::Rename: return 'R';
    case fileio::Op::Remove: return 'D';
    case fileio::Op::Create: return 'C';
    case fileio::Op::SyncDir: return 'Y';
    case fileio::Op::MakeDir: return 'M';
    case fileio::Op::Open: return 'O';  // not asked: the trials stop at changes
    case fileio::Op::Read: return 'B';
    }
    return '?';
}

// A cut of the power, then the kill.
[[noreturn]] void die(bool power_cut) {
    if (power_cut) fileio::power_cut();
    kill(getpid(), SIGKILL);
    _exit(9);
}

// The program from APPSTART to its end, in the current directory, in the
// child. In power-cut mode a kill after a delay comes before the first
// operation after it.
int child_main(const AutopilotPlan& plan, const ChildSide& side, const KillRule& kill_rule,
               std::optional<double> delay_ms, bool power_cut) {
    screen() = Screen{};
    fileio::set_power_cut_mode(power_cut);
    ReportingSecretary secretary(plan, side);
    const auto start = std::chrono::steady_clock::now();
    long ops = 0;
    fileio::set_fault_hook([&](fileio::Op op, const std::string& path) {
        secretary.on_op(path);
        ++ops;
        side.report("op " + std::to_string(ops) + " " + op_letter(op) + " " + path + " " +
                    secretary.phase());
        if (kill_rule && kill_rule(ops, path, secretary.phase())) die(power_cut);
        const std::chrono::duration<double, std::milli> since = std::chrono::steady_clock::now() - start;
        if (power_cut && delay_ms && since.count() >= *delay_ms) die(true);
        return 0;
    });
    run_headless(secretary, APPSTART);
    secretary.flush_save();
    side.report("end " + std::to_string(secretary.reached_main_menu()) + " " +
                std::to_string(secretary.saved()));
    for (const std::string& a : secretary.alerts()) {
        std::string flat = a;
        std::replace(flat.begin(), flat.end(), '\n', ' ');
        side.report("alert " + flat);
    }
    return 0;
}

std::vector<std::string> fields_of(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

}  // namespace

std::string base_name(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

ChildRun run_child(const AutopilotPlan& plan, const KillRule& rule, std::optional<double> delay_ms,
                   bool power_cut) {
    ChildRun run;
    Child child([&](const ChildSide& side) { return child_main(plan, side, rule, delay_ms, power_cut); });
    for (auto& l : child.lines(power_cut ? std::nullopt : delay_ms)) run.lines.push_back({l.at_ms, l.text});
    run.ms = child.ms();
    run.killed = child.killed();
    for (const Line& l : run.lines) run.ended = run.ended || l.text.rfind("end ", 0) == 0;
    return run;
}

// The saves reported: candidate key to attendance and grades.
std::map<std::string, std::string> saves_of(const ChildRun& run) {
    std::map<std::string, std::string> saves;
    for (const Line& l : run.lines) {
        const auto f = fields_of(l.text);
        if (f.size() == 4 && f[0] == "saved") saves[f[1]] = f[2] + " " + f[3];
    }
    return saves;
}

bool reached_menu(const ChildRun& run) {
    for (const Line& l : run.lines)
        if (l.text.rfind("end 1", 0) == 0) return true;
    return false;
}

// The first alert that says the text, with some of what follows it; empty when none did.
std::string alert_seen(const ChildRun& run, const std::string& text) {
    for (const Line& l : run.lines) {
        const auto at = l.text.find(text);
        if (l.text.rfind("alert ", 0) == 0 && at != std::string::npos) {
            std::string s = l.text.substr(at >= 30 ? at - 30 : 0, 100);
            s.erase(std::unique(s.begin(), s.end(), [](char a, char b) { return a == ' ' && b == ' '; }),
                    s.end());
            return s;
        }
    }
    return {};
}

const char* stage_name(Stage s) {
    static const char* const names[] = {"impot", "simpan", "pindah", "analisis", "pek", "ganti"};
    return names[int(s)];
}

// The stage of an operation of a season run, from its file and phase.
std::optional<Stage> stage_of(const std::string& path, const std::string& phase,
                                     const std::string& set_name) {
    const std::string file = upper(base_name(path));
    const std::string base = upper(set_name);
    if (phase == "start") return Stage::Import;
    if (phase == "editor") return Stage::Pack;
    if (file == "TM" + base + ".DBF" || file == "TEMP.TMP") return Stage::Save;
    if (file == base + ".DBF" && phase == "entry") return Stage::Transfer;
    if (file.rfind("P_", 0) == 0 || file.rfind("A_", 0) == 0 || file.rfind("G_", 0) == 0 ||
        file.rfind("K_", 0) == 0 || file.rfind(".~", 0) == 0)
        return Stage::Analysis;
    return std::nullopt;
}

std::vector<Op> ops_of(const ChildRun& run) {
    std::vector<Op> ops;
    for (const Line& l : run.lines) {
        const auto f = fields_of(l.text);
        if (f.size() == 5 && f[0] == "op") ops.push_back({std::stol(f[1]), l.at_ms, f[2][0], f[3], f[4]});
    }
    return ops;
}

// ------------------------------------------------------------ the checks

Table read_table(const std::string& file) {
    Table t;
    OpenTable held;
    t.opened = db_open(file, "CRASHCHECK", &held, &t.err);
    if (!t.opened) return t;
    const TableRef table = held.get();
    for (table.go_top(); !table.eof(); table.skip()) {
        auto& r = t.rows.emplace_back();
        for (int i = 1; i <= table.field_count(); ++i) r[table.field_name(i)] = table.get(i);
    }
    return t;
}

std::string key_of(const std::map<std::string, std::string>& r) {
    return trim(r.at("NO_PUSAT")) + "|" + trim(r.at("NO_CALON"));
}

// A candidate record's attendance and grades in code order, as the
// secretary's report gives them.
static std::string keyed_of(const std::map<std::string, std::string>& r) {
    const int n = std::clamp(std::atoi(trim(r.at("JUM_MP")).c_str()), 0, 12);
    std::vector<std::pair<std::string, std::string>> slots;
    for (int i = 1; i <= n; ++i)
        slots.emplace_back(trim(r.at("M_PEL_" + std::to_string(i))).substr(0, 4),
                           r.at("G_PEL_" + std::to_string(i)));
    std::vector<std::string> codes;
    for (const auto& s : slots) codes.push_back(s.first);
    std::sort(codes.begin(), codes.end());
    std::string grades;
    for (const std::string& c : codes)
        for (const auto& s : slots)
            if (s.first == c) {
                grades += s.second;
                break;
            }
    return trim(r.at("KEHADIRAN")) + " " + (grades.empty() ? "-" : grades);
}

// The set's own tables, result table first, then the subject master.
std::vector<std::string> set_files(const std::string& name) {
    const WorkingFileSet s = file_set_of(name);
    return {trim(s.name) + ".DBF", s.candidate_file, s.subject_file, s.class_file,
            s.passcount_file,      s.grade_file,     s.a1count_file, s.master_file};
}

// Problems found with the set left on disk, given the saves reported.
std::vector<std::string> check_saves(const std::string& name,
                                            const std::map<std::string, std::string>& saves) {
    std::vector<std::string> problems;
    if (saves.empty()) return problems;
    const Table tm = read_table(DAPATTMFAI(name));
    if (!tm.opened) return {"jadual calon tidak dapat dibuka: " + tm.err};
    std::map<std::string, std::string> keyed;
    for (const auto& r : tm.rows) keyed[key_of(r)] = keyed_of(r);
    for (const auto& [key, value] : saves) {
        auto it = keyed.find(key);
        if (it == keyed.end()) problems.push_back("calon " + key + " hilang");
        else if (it->second != value)
            problems.push_back("calon " + key + ": " + it->second + " bukan " + value);
    }
    return problems;
}

// Every table of the set that is on disk opens in the store; the files
// are listed (with their record counts) for the dbfread pass, as copies
// in `copy_dir` when given (the set goes on changing). With `whole`,
// every one of them must be on disk.
std::vector<std::string> check_tables(const std::string& name, bool whole, const fs::path& copy_dir,
                                             std::vector<std::pair<std::string, long>>* for_dbfread) {
    std::vector<std::string> problems;
    for (const std::string& f : set_files(name)) {
        if (!fileio::exists(f)) {
            if (whole) problems.push_back("fail " + f + " tiada");
            continue;
        }
        std::string err;
        long count = 0;
        {
            OpenTable held;
            if (!db_open(f, "CRASHCHECK", &held, &err)) {
                problems.push_back("fail " + f + " tidak dapat dibuka: " + err);
                continue;
            }
            count = held->reccount();
        }
        fs::path file = fs::absolute(fileio::resolve(f));
        if (!copy_dir.empty()) {
            fs::create_directories(copy_dir);
            fs::copy_file(file, copy_dir / file.filename(), fs::copy_options::overwrite_existing);
            file = copy_dir / file.filename();
        }
        for_dbfread->emplace_back(file.string(), count);
    }
    return problems;
}

// After the set was opened again and keyed to the end: the result table
// has every candidate (less at most the one the editor deleted) with the
// grades of the candidate table, and the analysis counted them.
std::vector<std::string> check_complete(const std::string& name, bool maybe_packed) {
    std::vector<std::string> problems;
    const Table tm = read_table(DAPATTMFAI(name));
    const Table result = read_table(name);
    if (!tm.opened || !result.opened) return {"jadual tidak dapat dibuka"};
    std::map<std::string, std::string> keyed;
    for (const auto& r : tm.rows) {
        keyed[key_of(r)] = r.at("KEHADIRAN");
        if (trim(r.at("KEHADIRAN")).empty()) problems.push_back("calon " + key_of(r) + " belum diisi");
    }
    const std::size_t n = tm.rows.size(), got = result.rows.size();
    if (got != n && !(maybe_packed && got + 1 == n))
        problems.push_back("jadual keputusan " + std::to_string(got) + " rekod, calon " +
                           std::to_string(n));
    for (const auto& r : result.rows) {
        auto it = keyed.find(key_of(r));
        if (it == keyed.end() || it->second != r.at("KEHADIRAN"))
            problems.push_back("keputusan " + key_of(r) + " tidak sama dengan jadual calon");
    }
    const Table pass = read_table(file_set_of(name).passcount_file);
    std::string total;
    for (const auto& r : pass.rows)
        if (trim(r.at("KETURUNAN")) == "Jumlah") total = trim(r.at("DAFTAR"));
    if (total != std::to_string(n) && total != std::to_string(got))
        problems.push_back("jadual bilangan lulus: Jumlah " + (total.empty() ? "tiada" : total));
    return problems;
}

// ------------------------------------------------------------ the trials

AutopilotPlan season_plan(const Config& c, std::uint64_t seed) {
    AutopilotPlan p;
    p.set_name = c.set_name;
    p.scheme = GradeScheme::A1_G9;
    for (int k = 1; k <= c.centres; ++k) p.centre_dirs.push_back("../PUSAT" + std::to_string(k) + "/");
    p.seed = seed;
    p.absent_per_mille = 100;
    p.edit_and_reprocess = true;
    p.max_keys = 20000;
    return p;
}

AutopilotPlan reopen_plan(const Config& c, std::uint64_t seed) {
    AutopilotPlan p = season_plan(c, seed);
    p.start = AutopilotPlan::Start::OpenSet;
    p.edit_and_reprocess = false;
    p.max_keys = 400;  // a set that is not there is asked for again and again
    return p;
}

static std::string read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The bytes of the set's own files, by name.
std::map<std::string, std::string> snapshot(const std::string& name) {
    std::map<std::string, std::string> s;
    for (const std::string& f : set_files(name))
        if (f != "DATAMP.DBF") s[f] = read_bytes(fileio::resolve(f));
    return s;
}

namespace {

struct Trial {
    int number;
    Stage stage;
    bool by_delay;
};

class Runner {
public:
    explicit Runner(Config c) : c_(std::move(c)), rng_(c_.seed) {}

    Summary run() {
        TempDir dir(c_.power_cut ? "raporix-cut" : "raporix-crash", true);
        dir.keep = c_.keep;
        root_ = dir.path;
        const fs::path previous = fs::current_path();
        std::string err;
        if (!write_sample_board(root_, c_.centres, c_.per_centre, c_.seed, &err)) return fail_all(err);
        if (!references()) {
            fs::current_path(previous);
            return summary_;
        }
        // Every third round of the stages kills after a delay instead.
        for (int i = 0; i < c_.trials; ++i) trial({i + 1, Stage(i % STAGES), (i / STAGES) % 3 == 2});
        fs::current_path(previous);
        for (const auto& p : tablereader::check_counts(dbf_files_, root_))
            summary_.failures.push_back("dbfread: " + p);
        summary_.tables_read = int(dbf_files_.size());
        return summary_;
    }

private:
    Summary fail_all(const std::string& why) {
        summary_.failures.push_back(why);
        return summary_;
    }

    fs::path fresh_dir(const std::string& name) {
        const fs::path d = fs::path(root_) / name;
        fs::remove_all(d);
        fs::create_directories(d);
        fs::current_path(d);
        return d;
    }

    // A season keyed to the end, and the replacing of a complete set, run
    // whole: the operations of each stage and when they came.
    bool references() {
        fresh_dir("ref-season");
        const ChildRun season = run_child(season_plan(c_, c_.seed), {});
        fresh_dir("ref-replace");
        const ChildRun old_set = run_child(season_plan(c_, c_.seed), {});
        AutopilotPlan replace = season_plan(c_, c_.seed + 1);
        replace.replace_old = true;
        replace.stop_after = 2;
        const ChildRun replacing = run_child(replace, {});
        if (!reached_menu(season) || !reached_menu(old_set) || !replacing.ended) {
            summary_.failures.push_back("musim rujukan tidak sampai ke menu utama");
            return false;
        }
        // A directory sync belongs to the stage of the change it makes durable.
        std::optional<Stage> last;
        for (const Op& op : ops_of(season)) {
            const auto s = op.kind == 'Y' ? last : stage_of(op.path, op.phase, c_.set_name);
            if (s) stage_ops_[int(*s)].push_back(op);
            last = s;
        }
        for (const Op& op : ops_of(replacing))
            if (op.phase == "start") stage_ops_[int(Stage::Replace)].push_back(op);
        for (int s = 0; s < STAGES; ++s)
            if (stage_ops_[s].empty()) {
                summary_.failures.push_back(std::string("tiada operasi fail pada peringkat ") +
                                            stage_name(Stage(s)));
                return false;
            }
        return true;
    }

    void trial(const Trial& t) {
        const std::string label = "percubaan " + std::to_string(t.number) + " (" + stage_name(t.stage) +
                                  (t.by_delay ? ", masa" : ", operasi") + ")";
        const fs::path dir = fresh_dir("t" + std::to_string(t.number));
        std::map<std::string, std::string> old_files;
        AutopilotPlan plan = season_plan(c_, c_.seed + 10 + t.number);
        if (t.stage == Stage::Replace) {
            // The old set: complete, nothing deleted.
            AutopilotPlan old_plan = season_plan(c_, c_.seed);
            old_plan.edit_and_reprocess = false;
            if (!reached_menu(run_child(old_plan, {}))) {
                summary_.failures.push_back(label + ": set lama tidak dapat dibina");
                return;
            }
            old_files = snapshot(c_.set_name);
            plan.replace_old = true;
            plan.stop_after = 2;
        }
        // Aim at the stage: one of its operations, or a moment between its
        // first and last operation.
        const auto& ops = stage_ops_[int(t.stage)];
        std::uniform_int_distribution<std::size_t> pick(0, ops.size() - 1);
        const Op& target = ops[pick(rng_)];
        ChildRun run;
        std::string aim;
        if (t.by_delay) {
            std::uniform_real_distribution<double> when(ops.front().at_ms, ops.back().at_ms + 0.5);
            const double ms = when(rng_);
            run = run_child(plan, {}, ms, c_.power_cut);
            aim = "selepas " + std::to_string(ms) + " ms";
        } else {
            const long n = target.n;
            run = run_child(plan, [n](long k, const std::string&, const std::string&) { return k == n; },
                            std::nullopt, c_.power_cut);
            aim = "sebelum operasi " + std::to_string(n) + " " + target.path;
        }
        ++summary_.trials;
        ++summary_.by_stage[int(t.stage)];
        if (run.killed) ++summary_.killed;

        std::vector<std::string> problems;
        const auto saves = saves_of(run);
        summary_.saves_checked += int(saves.size());
        for (auto& p : check_saves(c_.set_name, saves)) problems.push_back(p);
        const bool had_set = fileio::exists(c_.set_name + ".DBF");
        if (!saves.empty() && !had_set) problems.push_back("jadual keputusan hilang selepas simpanan");
        bool whole = !saves.empty();
        // A replacing that died half-way through putting the new set in
        // place: the new result table waits under its temporary name, and
        // opening the set ends the work.
        const bool swap_pending = !had_set && fileio::exists(c_.set_name + ".DBF.BARU");
        if (t.stage == Stage::Replace && snapshot(c_.set_name) != old_files) {
            // Not the old set byte for byte: then the new one, complete.
            whole = had_set;
            if (!had_set && !swap_pending) problems.push_back("set lama hilang, set baru belum ada");
        }
        for (auto& p : check_tables(c_.set_name, whole, dir / "selepas-bunuh", &dbf_files_))
            problems.push_back(p);
        bool packed = false;
        for (const Op& op : ops_of(run)) packed = packed || op.phase == "editor";

        // Opened again from the start menu: the entry resumes, or the main
        // menu comes at once; then everything is there.
        const ChildRun again = run_child(reopen_plan(c_, c_.seed + 1000 + t.number), {});
        for (auto& p : check_saves(c_.set_name, saves_of(again))) problems.push_back(p);
        if (!again.ended) problems.push_back("program tidak berakhir semasa set dibuka semula");
        const bool set_there = had_set || swap_pending;
        if (set_there && !reached_menu(again)) problems.push_back("set dibuka semula tidak sampai ke menu utama");
        if (!set_there && !saves.empty()) problems.push_back("set tidak dapat dibuka semula");
        for (const char* text : {"tidak lengkap", "tidak dapat"})
            if (const std::string a = alert_seen(again, text); !a.empty())
                problems.push_back("amaran semasa set dibuka semula: " + a);
        if (reached_menu(again)) {
            for (auto& p : check_complete(c_.set_name, packed)) problems.push_back(p);
            for (auto& p : check_tables(c_.set_name, true, {}, &dbf_files_)) problems.push_back(p);
        }
        for (const std::string& p : problems) summary_.failures.push_back(label + " " + aim + ": " + p);
        if (c_.log)
            c_.log(label + " " + aim + ": " + (run.killed ? "dibunuh" : "tamat sendiri") + ", " +
                   std::to_string(saves.size()) + " simpanan, " +
                   (problems.empty() ? "baik" : std::to_string(problems.size()) + " masalah"));
    }

    Config c_;
    std::mt19937_64 rng_;
    std::string root_;
    std::vector<Op> stage_ops_[STAGES];
    std::vector<std::pair<std::string, long>> dbf_files_;
    Summary summary_;
};

}  // namespace

Summary run_trials(const Config& c) { return Runner(c).run(); }

}  // namespace crashtrial
