// A season at state scale, step by step, on the sample tool's board
// tables of 9 centres of 9 999 candidates each, the most the import takes
// (89 991 candidates):
//   1 the new-set dialog with its import (BINASPM, SALINDATA) and the
//     set's other tables
//   2 the entry pass keying every candidate (result rule, slot mapping,
//     commit), keys typed by a headless keyboard
//   3 the transfer (PINDAHDATA)
//   4 the analysis pass (ANAL_SPM) and a processing run (PROSESSEMU)
//   5 the candidate result list of every candidate in ranking order
//     (C_CALON) to a FAIL: printer: the stream and its PDF
//   6 the record editor over the result table: open, page to the end and
//     back; headless, then drawn by ncurses on a pseudo-terminal; and
//     "3. Edit Data" left at once, which writes nothing
//   7 the full-screen program's own costs, drawn by ncurses on the
//     pseudo-terminal: start-up to the first key wait (DATAMP.DBF and
//     RAPORIX.CFG present; the banner's pauses are a headless clock's),
//     opening the demo set DEMO01 and the set of the steps above up to
//     the main menu, and every navigation key of the editor and of the
//     candidate viewer over the result table
// Each step is set against an I/O floor measured in the same run: reading
// the tables it reads and writing as many bytes as it leaves changed on
// disk, with plain buffered copies (best of three, no syncs), and again
// with one sync per file written, the least a durable run needs. Peak memory
// is the kernel's high-water mark (VmHWM), reset before each step. The
// board tables are made first, not timed. Runs in a temporary directory.
// Usage: [BENCH_NO_SYNC=1] bench_pipeline [candidates] [centres] [skip]
// ("skip" names steps to leave out, e.g. "26"; without step 2 the
// candidates reach the transfer unkeyed)
#include <malloc.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "analysis/processing.h"
#include "entry/browse.h"
#include "entry/editor.h"
#include "entry/entry.h"
#include "fileset/datamp.h"
#include "fileset/dialogs.h"
#include "platform/text/text.h"
#include "support/sample_board.h"
#include "fileset/tables.h"
#include "fileset/transfer.h"
#include "platform/store/file_io.h"
#include "platform/term/keys.h"
#include "platform/print/printer.h"
#include "platform/store/table.h"
#include "platform/term/term_headless.h"
#include "platform/term/term_ncurses.h"
#include "reports/reports.h"
#include "support/autopilot.h"
#include "support/demo_set.h"
#include "shell/shell.h"
#include "memory.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double seconds_since(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// ------------------------------------------------ syncs

// Every sync the program asks of the disk, seen at the system call (the
// file layer's hook sees the same ones, less the directory syncs of a
// file put in place whole).
struct SyncLog {
    long calls = 0;
    double seconds = 0;
    Clock::time_point last_end;
    long hook_syncs = 0;  // Sync operations through fileio
};
SyncLog sync_log;

// BENCH_NO_SYNC=1 in the environment turns the syncs into no-ops, to show
// what the steps cost the machine apart from the disk's flushes (never a
// way to run the program: a crash could then lose committed records).
const bool no_sync = std::getenv("BENCH_NO_SYNC") && std::string(std::getenv("BENCH_NO_SYNC")) == "1";

int timed_sync(long call, int fd) {
    const auto t0 = Clock::now();
    const int rc = no_sync ? 0 : static_cast<int>(syscall(call, fd));
    sync_log.last_end = Clock::now();
    sync_log.seconds += std::chrono::duration<double>(sync_log.last_end - t0).count();
    ++sync_log.calls;
    return rc;
}

}  // namespace

// Calls of the allocator (operator new) so far: a step that makes none
// per record makes far fewer than it has records.
std::atomic<long> allocations{0};

void* operator new(std::size_t n) {
    ++allocations;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
// operator new above takes its memory from malloc, so free is its match.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

// The program's syncs go through these, which time them on their way to
// the kernel.
extern "C" int fsync(int fd) { return timed_sync(SYS_fsync, fd); }
extern "C" int fdatasync(int fd) { return timed_sync(SYS_fdatasync, fd); }

namespace {

// ------------------------------------------------ the I/O floor

using Snapshot = std::map<std::string, std::pair<std::uintmax_t, fs::file_time_type>>;

Snapshot snapshot() {
    Snapshot s;
    for (const auto& e : fs::recursive_directory_iterator("."))
        if (e.is_regular_file()) s[e.path().string()] = {e.file_size(), e.last_write_time()};
    return s;
}

// Files the step created or changed, and their sizes.
std::vector<std::uintmax_t> written(const Snapshot& before, const Snapshot& after) {
    std::vector<std::uintmax_t> sizes;
    for (const auto& [path, now] : after) {
        auto was = before.find(path);
        if (was == before.end() || was->second != now) sizes.push_back(now.first);
    }
    return sizes;
}

// Reads the inputs and writes files of the given sizes with stdio, best
// of three. "durable" syncs each file once before closing it (straight
// to the system call, so that the program's sync count does not see it):
// the least a run that must keep what it wrote can do.
double io_floor(const std::vector<std::string>& inputs, const std::vector<std::uintmax_t>& outputs,
                bool durable) {
    static std::vector<char> buf(1 << 20, 'x');
    double best = 1e100;
    for (int run = 0; run < 3; ++run) {
        const auto t0 = Clock::now();
        for (const auto& in : inputs) {
            std::FILE* f = std::fopen(fileio::resolve(in).c_str(), "rb");
            if (!f) continue;
            while (std::fread(buf.data(), 1, buf.size(), f) == buf.size()) {
            }
            std::fclose(f);
        }
        for (std::size_t i = 0; i < outputs.size(); ++i) {
            std::FILE* f = std::fopen((".floor" + std::to_string(i)).c_str(), "wb");
            if (!f) continue;
            for (std::uintmax_t left = outputs[i]; left > 0;) {
                const std::size_t n = static_cast<std::size_t>(std::min<std::uintmax_t>(left, buf.size()));
                std::fwrite(buf.data(), 1, n, f);
                left -= n;
            }
            if (durable && std::fflush(f) == 0) syscall(SYS_fdatasync, fileno(f));
            std::fclose(f);
        }
        best = std::min(best, seconds_since(t0));
        for (std::size_t i = 0; i < outputs.size(); ++i) std::remove((".floor" + std::to_string(i)).c_str());
    }
    return best;
}

// ------------------------------------------------ steps and their report

struct Step {
    std::string name;
    double seconds = 0;
    double units = 0;
    const char* unit = "cand.";
    double floor = 0;
    double durable_floor = 0;  // the same with one sync per file written
    std::uintmax_t bytes = 0;  // read and written by the floor
    long peak_kb = 0, start_kb = 0;
    long syncs = 0;
    double sync_seconds = 0;
    long faults = 0;  // minor page faults: memory the step touched afresh
    long news = 0;    // allocator calls
    bool ok = true;
};

long minor_faults() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_minflt;
}
std::vector<Step> steps;

// Runs a step under the clock and the memory mark, then its floor.
Step& run_step(const std::string& name, double units, const char* unit,
               const std::vector<std::string>& inputs, const std::function<bool()>& body) {
    Step s{name};
    s.units = units;
    s.unit = unit;
    const Snapshot before = snapshot();
    const SyncLog syncs = sync_log;
    // What earlier steps freed goes back to the system first, so that the
    // peak is this step's own on top of the tables it finds open.
    malloc_trim(0);
    s.start_kb = status_kb("VmRSS");
    reset_peak();
    const long faults = minor_faults(), news = allocations;
    const auto t0 = Clock::now();
    s.ok = body();
    s.seconds = seconds_since(t0);
    s.faults = minor_faults() - faults;
    s.news = allocations - news;
    s.peak_kb = status_kb("VmHWM");
    s.syncs = sync_log.calls - syncs.calls;
    s.sync_seconds = sync_log.seconds - syncs.seconds;
    const auto out = written(before, snapshot());
    for (const auto& in : inputs) {
        std::error_code ec;
        s.bytes += fs::file_size(fileio::resolve(in), ec);
    }
    for (auto n : out) s.bytes += n;
    s.floor = io_floor(inputs, out, false);
    s.durable_floor = io_floor(inputs, out, true);
    steps.push_back(s);
    std::fprintf(stderr, "  %s: %.3f s%s\n", name.c_str(), s.seconds, s.ok ? "" : " (FAILED)");
    return steps.back();
}

void print_table() {
    std::printf("\n%-31s %7s %-7s %8s %9s %8s %7s %8s %7s %7s %8s %7s %7s %7s %7s %8s\n", "step", "count",
                "unit", "time s", "per s", "floor s", "x floor", "synced s", "x synced", "MB I/O",
                "start MB", "peak MB", "syncs", "sync s", "faults", "allocs");
    for (const Step& s : steps) {
        std::printf("%-31s %7.0f %-7s %8.3f %9.0f %8.4f %7.1f %8.4f %8.1f %7.1f %8.1f %7.1f %7ld %7.3f %7ld %8ld%s\n",
                    s.name.c_str(), s.units, s.unit, s.seconds, s.units / s.seconds, s.floor,
                    s.seconds / s.floor, s.durable_floor, s.seconds / s.durable_floor, s.bytes / 1e6,
                    s.start_kb / 1024.0, s.peak_kb / 1024.0, s.syncs, s.sync_seconds, s.faults, s.news,
                    s.ok ? "" : "  FAILED");
    }
}

// A headless run of fn; false when the keys ran out first.
template <class Fn>
bool headless(HeadlessTerminal& term, Fn&& fn) {
    set_terminal(&term);
    bool ok = true;
    try {
        ok = fn();
    } catch (const ProgramEnd&) {
        ok = false;
    }
    set_terminal(nullptr);
    return ok;
}

// ------------------------------------------------ step 2: the entry pass

// Keys one candidate after another in the order the pass shows them,
// each candidate's keys typed ahead as its form comes up, and times each
// save: from the answer to the edit question to the end of the commit's
// last sync.
class EntryKeyboard : public HeadlessTerminal {
public:
    EntryKeyboard(std::vector<int> subjects, std::uint64_t seed)
        : subjects_(std::move(subjects)), rng_(seed) {}

    std::optional<int> read_key(int timeout_ms) override {
        finish();
        if (script_empty() && next_ < subjects_.size()) type_candidate(subjects_[next_++]);
        auto key = HeadlessTerminal::read_key(timeout_ms);
        if (key && script_empty()) start_save();  // "T" to the edit question: the save
        return key;
    }
    // Ends the save under way, if any (the last one ends the pass).
    void finish() {
        if (saving_) end_save();
    }

    long saves = 0;
    double save_seconds = 0, sync_seconds = 0;
    long hook_syncs = 0, most_syncs = 0;
    std::vector<float> rest_ms;  // each save less its syncs

private:
    void type_candidate(int subjects) {
        static const char GRADES[] = "11222333444455556666777888999T";
        const bool absent = rng_() % 50 == 0;
        add_key(absent ? 'X' : 'H');
        // X stores "T" for every subject itself and asks no grade.
        for (int i = 0; i < subjects && !absent; ++i) add_key(GRADES[rng_() % (sizeof GRADES - 1)]);
        add_key('T');
    }
    void start_save() {
        saving_ = true;
        start_ = Clock::now();
        at_start_ = sync_log;
    }
    void end_save() {
        saving_ = false;
        const bool synced = sync_log.calls > at_start_.calls;
        const auto end = synced ? sync_log.last_end : Clock::now();
        const double took = std::chrono::duration<double>(end - start_).count();
        const double in_sync = sync_log.seconds - at_start_.seconds;
        const long hooked = sync_log.hook_syncs - at_start_.hook_syncs;
        ++saves;
        save_seconds += took;
        sync_seconds += in_sync;
        rest_ms.push_back(static_cast<float>((took - in_sync) * 1e3));
        hook_syncs += hooked;
        most_syncs = std::max(most_syncs, hooked);
    }

    std::vector<int> subjects_;
    std::size_t next_ = 0;
    std::mt19937_64 rng_;
    bool saving_ = false;
    Clock::time_point start_;
    SyncLog at_start_;
};

// The subject counts of the candidates in the order the entry pass keys
// them.
std::vector<int> subjects_in_key_order(TableRef candidates) {
    std::vector<int> counts;
    if (!index_by_candidate(candidates, KEY_TM_SPM, INDEX_CANDIDATES)) return counts;
    for (candidates.go_top(); !candidates.eof(); candidates.skip())
        counts.push_back(std::clamp<int>(candidates.getn("Jum_MP"), 0, 12));
    candidates.clear_order();
    return counts;
}

// ------------------------------------------------ step 6: the editor

// Pages down to the last record, then up to the first, then Esc; each
// key only after the window was drawn, as a user types. The screen is
// copied at each present, the stand-in of a terminal's flush.
class PagingKeyboard : public HeadlessTerminal {
public:
    // With a real terminal, every screen is also drawn there.
    explicit PagingKeyboard(Terminal* real = nullptr) : real_(real) {}
    void present(const Screen& s) override {
        frame_ = s;
        if (real_) real_->present(s);
    }
    std::optional<int> read_key(int timeout_ms) override {
        if (timeout_ms == 0) return std::nullopt;  // nothing typed ahead
        const auto now = Clock::now();
        if (keys == 0) open_seconds = std::chrono::duration<double>(now - start).count();
        else worst_key = std::max(worst_key, std::chrono::duration<double>(now - last_).count());
        int key = K_ESC;
        if (down_ && table.recno() < table.reccount()) key = K_PGDN;
        else if (down_ = false; table.recno() > 1) key = K_PGUP;
        if (key != K_ESC) ++keys;
        last_ = Clock::now();
        return key;
    }

    TableRef table;  // the table the editor shows
    Clock::time_point start = Clock::now();
    double open_seconds = 0, worst_key = 0;
    long keys = 0;

private:
    Terminal* real_;
    Screen frame_;
    bool down_ = true;
    Clock::time_point last_;
};

// The real terminal's side on a pseudo-terminal of 80 x 25 whose other
// end is read and thrown away by a thread of its own: the time of a key
// then holds ncurses working out the screen's changes and writing them.
class PtyTerminal {
public:
    bool open() {
        int slave = -1;
        winsize size{};
        size.ws_row = 25;
        size.ws_col = 80;
        if (openpty(&master_, &slave, nullptr, nullptr, &size) != 0) return false;
        std::fflush(stdout);
        saved_in_ = dup(STDIN_FILENO);
        saved_out_ = dup(STDOUT_FILENO);
        dup2(slave, STDIN_FILENO);
        dup2(slave, STDOUT_FILENO);
        ::close(slave);
        drain_ = std::thread([this] {
            char buf[1 << 16];
            for (ssize_t n; (n = read(master_, buf, sizeof buf)) > 0;) bytes += n;
        });
        const char* term = std::getenv("TERM");
        saved_term_ = term ? term : "";
        setenv("TERM", "xterm-256color", 1);
        // As the program runs: in a UTF-8 terminal.
        saved_locale_ = std::setlocale(LC_ALL, nullptr);
        std::setlocale(LC_ALL, "C.UTF-8");
        return started_ = ncurses.start();
    }
    void close() {
        if (saved_in_ < 0) return;  // the pseudo-terminal never opened
        if (started_) ncurses.stop();
        std::fflush(stdout);
        dup2(saved_in_, STDIN_FILENO);  // the slave's last descriptors go:
        dup2(saved_out_, STDOUT_FILENO);  // the drain reads its end
        ::close(saved_in_);
        ::close(saved_out_);
        if (drain_.joinable()) drain_.join();
        ::close(master_);
        if (saved_term_.empty()) unsetenv("TERM");
        else setenv("TERM", saved_term_.c_str(), 1);
        std::setlocale(LC_ALL, saved_locale_.c_str());
    }

    NcursesTerminal ncurses;
    std::atomic<long> bytes{0};

private:
    int master_ = -1, saved_in_ = -1, saved_out_ = -1;
    bool started_ = false;
    std::string saved_term_, saved_locale_;
    std::thread drain_;
};

// ------------------------------------------------ step 7: own costs

// Types a script of keys, each once the program waits for it, and times
// what each key costs: from its return to the program's next wait, the
// screen drawn (by the real terminal too, when given). Also the time to
// the first wait.
class KeyTimer : public HeadlessTerminal {
public:
    KeyTimer(std::vector<int> keys, Terminal* real) : keys_(std::move(keys)), real_(real) {}
    void present(const Screen& s) override {
        if (real_) real_->present(s);
    }
    std::optional<int> read_key(int timeout_ms) override {
        if (timeout_ms == 0) return std::nullopt;  // nothing typed ahead
        const auto now = Clock::now();
        if (waits_++ == 0) first_wait = std::chrono::duration<double>(now - start).count();
        if (pending_) {
            Cost& c = costs[*pending_];
            const double took = std::chrono::duration<double>(now - taken_).count();
            c.worst = std::max(c.worst, took);
            c.total += took;
            ++c.count;
        }
        if (next_ == keys_.size()) return HeadlessTerminal::read_key(timeout_ms);  // the end
        pending_ = keys_[next_++];
        taken_ = Clock::now();
        return pending_;
    }

    struct Cost {
        double worst = 0, total = 0;
        long count = 0;
    };
    std::map<int, Cost> costs;  // by key code
    Clock::time_point start = Clock::now();
    double first_wait = 0;

private:
    std::vector<int> keys_;
    Terminal* real_;
    std::size_t next_ = 0;
    long waits_ = 0;
    std::optional<int> pending_;
    Clock::time_point taken_;
};

// The navigation keys of the browsers, each pressed some times, then Esc.
std::vector<int> navigation_keys() {
    std::vector<int> keys;
    auto press = [&](int key, int times) { keys.insert(keys.end(), std::size_t(times), key); };
    press(K_PGDN, 20);
    press(K_DOWN, 40);
    press(K_RIGHT, 15);
    press(K_CTRL_RIGHT, 3);
    press(K_END, 2);
    press(K_LEFT, 15);
    press(K_CTRL_LEFT, 3);
    press(K_HOME, 2);
    press(K_UP, 40);
    press(K_CTRL_PGDN, 2);
    press(K_PGUP, 20);
    press(K_CTRL_END, 2);
    press(K_CTRL_HOME, 2);
    press(K_CTRL_PGUP, 2);
    keys.push_back(K_ESC);
    return keys;
}

const char* key_name(int key) {
    switch (key) {
    case K_PGDN: return "PgDn";
    case K_PGUP: return "PgUp";
    case K_DOWN: return "Down";
    case K_UP: return "Up";
    case K_RIGHT: return "Right";
    case K_LEFT: return "Left";
    case K_HOME: return "Home";
    case K_END: return "End";
    case K_CTRL_RIGHT: return "Ctrl+Right";
    case K_CTRL_LEFT: return "Ctrl+Left";
    case K_CTRL_PGDN: return "Ctrl+PgDn";
    case K_CTRL_PGUP: return "Ctrl+PgUp";
    case K_CTRL_HOME: return "Ctrl+Home";
    case K_CTRL_END: return "Ctrl+End";
    case K_ENTER: return "Enter";
    case K_ESC: return "Esc";
    default: return "?";
    }
}

// The worst navigation key of a browser, and each key's worst and mean.
void print_navigation(const char* what, const KeyTimer& t) {
    double worst = 0;
    std::string each;
    for (const auto& [key, c] : t.costs) {
        if (key == K_ESC || key == K_ENTER || c.count == 0) continue;
        worst = std::max(worst, c.worst);
        char line[96];
        std::snprintf(line, sizeof line, " %s %.3f/%.3f", key_name(key), c.worst * 1e3,
                      c.total / double(c.count) * 1e3);
        each += line;
    }
    std::printf("step 7 %s: worst navigation key %.3f ms (worst/mean ms per key:%s)\n", what,
                worst * 1e3, each.c_str());
}

// The demo set DEMO01 of the demo directory, made in "dir" as make_demo
// makes it (not timed).
bool make_demo_set(const std::string& dir) {
    fs::create_directories(dir);
    const fs::path back = fs::current_path();
    fs::current_path(dir);
    std::string err;
    bool ok = write_subject_master(&err);
    if (!ok) std::fprintf(stderr, "%s\n", err.c_str());
    ok = ok && make_demo_set_here("SEKOLAH = SMK Seri Contoh, 43000 Kajang, Selangor\n"
                                  "PENCETAK = FAIL:CETAKAN\n") >= 0;
    fs::current_path(back);
    return ok;
}

// Opening a set from the start menu: Enter on its name to the main
// menu's first wait, in the current directory; seconds.
double time_open(const std::string& name, Terminal* real) {
    std::vector<int> keys = {' ', '2'};
    for (char c : name) keys.push_back(c);
    keys.insert(keys.end(), {K_ENTER, K_ESC, K_ESC});
    KeyTimer open(keys, real);
    run_headless(open, APPSTART);
    return open.costs[K_ENTER].worst;
}

// Start-up to the first key wait, and opening DEMO01 from the start menu,
// in "dir"; seconds.
std::pair<double, double> time_start_and_open(const std::string& dir, Terminal* real) {
    const fs::path back = fs::current_path();
    fs::current_path(dir);
    KeyTimer boot({}, real);
    run_headless(boot, APPSTART);
    const double open = time_open("DEMO01", real);
    fs::current_path(back);
    return {boot.first_wait, open};
}

}  // namespace

int main(int argc, char** argv) {
    const int candidates = argc > 1 ? std::atoi(argv[1]) : 9 * 9999;
    const int centres = argc > 2 ? std::atoi(argv[2]) : 9;
    const std::string skip = argc > 3 ? argv[3] : "";
    auto runs = [&](char step) { return skip.find(step) == std::string::npos; };
    if (candidates <= 0 || centres < 1 || centres > 9) {
        std::fprintf(stderr, "usage: bench_pipeline [candidates] [centres 1-9]\n");
        return 2;
    }
    const int per_centre = (candidates + centres - 1) / centres;
    char tmpl[] = "/tmp/raporix-pipeline-XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    const fs::path old_dir = fs::current_path();
    fs::current_path(tmpl);
    fileio::set_fault_hook([](fileio::Op op, const std::string&) {
        if (op == fileio::Op::Sync) ++sync_log.hook_syncs;
        return 0;
    });

    // Not timed: the board tables and the subject master.
    std::string err;
    std::fprintf(stderr, "sample board tables: %d centres x %d candidates in %s\n", centres,
                 per_centre, tmpl);
    if (!write_subject_master(&err) || !write_sample_board(".", centres, per_centre, 2001, &err)) {
        std::fprintf(stderr, "%s\n", err.c_str());
        return 1;
    }
    const double n = double(centres) * per_centre;
    std::vector<std::string> board{"DATAMP.DBF"};
    for (int k = 1; k <= centres; ++k)
        for (const char* f : {"SPM2K_C.dbf", "SPM2K_M.dbf"})
            board.push_back("PUSAT" + std::to_string(k) + "/" + f);
    long subject_records = 0;
    for (int k = 1; k <= centres; ++k) {
        OpenTable subjects;
        if (db_open("PUSAT" + std::to_string(k) + "/SPM2K_M.dbf", MP_99, &subjects))
            subject_records += subjects->reccount();
    }

    // The demo set of step 7, made first: the program's own runs use the
    // aliases of the set's tables.
    const bool demo = runs('7') && make_demo_set("demo");

    const WorkingFileSet set = file_set_of("SPM01");
    const std::string result = trim(set.name) + ".DBF";
    const std::vector<std::string> set_tables{result, set.subject_file, set.class_file};
    OpenSet open;  // the set step 1 makes, handed to every step after

    // 1. The new-set dialog: name, centre count, each centre's directory.
    run_step("1 import (BUKAFAIL)", n, "cand.", board, [&] {
        HeadlessTerminal keys;
        keys.add_text(trim(set.name));
        keys.add_key(K_ENTER);
        keys.add_key(K_RIGHT);  // the scheme box: 1A to 9G
        keys.add_key(K_ENTER);
        keys.add_text(std::to_string(centres));
        for (int k = 1; k <= centres; ++k) {
            keys.add_text("PUSAT" + std::to_string(k) + "/");
            keys.add_key(K_ENTER);
        }
        return headless(keys, [&] { return bool(open = BUKAFAIL(NEW_SET_LISTS)); }) &&
               open.candidates->reccount() == long(n);
    });

    // 2. The entry pass over every candidate.
    EntryKeyboard entry(subjects_in_key_order(open.candidates.get()), 2001);
    double entry_seconds = 0;
    if (runs('2'))
        entry_seconds = run_step("2 entry pass (PROSESDATA)", n, "cand.", {set.candidate_file}, [&] {
            const bool ok = headless(entry, [&] { return PROSESDATA(open, EntryStart::First); });
            entry.finish();
            return ok && entry.saves == long(n);
        }).seconds;

    // 3. The transfer into the result table.
    run_step("3 transfer (PINDAHDATA)", n, "cand.", {set.candidate_file}, [&] {
        HeadlessTerminal keys;
        return headless(keys, [&] { PINDAHDATA(open); return true; }) &&
               open.results->reccount() == long(n);
    });

    // 4. The analysis pass, then a processing run.
    run_step("4a analysis pass (ANAL_SPM)", n, "cand.", set_tables, [&] {
        HeadlessTerminal keys;
        return headless(keys, [&] { ANAL_SPM(open); return true; });
    });
    run_step("4b processing run (PROSESSEMU)", n, "cand.", set_tables, [&] {
        HeadlessTerminal keys;
        keys.add_key(K_ENTER);  // answers "Data sudah diproses semula !"
        return headless(keys, [&] { PROSESSEMU(open); return true; });
    });

    // 5. The candidate result list of every candidate in ranking order. The
    // range form takes 4 digits, so the whole list is asked of C_CALON
    // directly: an end beyond the last rank prints to the last candidate.
    long sheets = 0;
    if (runs('5')) {
        install_printer(make_printer("FAIL:CETAKAN"));
        Settings settings = reload_settings().settings;  // as the print menu reads them
        Step& list = run_step("5 result list (C_CALON) to PDF", 0, "sheets",
                              {result, set.subject_file}, [&] {
            HeadlessTerminal keys;
            keys.add_keys({K_RIGHT, K_ENTER});  // no subject code list
            keys.add_key(K_ENTER);              // print now
            keys.add_key(K_ESC);                // the row that tells where the job went
            return headless(keys, [&] {
                       C_CALON(open.results.get(), open.subjects.get(), CandidateOrder::Ranking, Range{"1", "999999"}, settings);
                       return true;
                   }) &&
                   keys.script_empty();
        });
        for (const auto& e : fs::directory_iterator("CETAKAN"))
            if (e.path().extension() == ".prn") {
                std::ifstream in(e.path(), std::ios::binary);
                sheets += std::count(std::istreambuf_iterator<char>(in), {}, '\f');
            }
        list.units = double(sheets);
        // 25 candidates a page; a page of 3-line blocks (more than 20
        // subjects) runs over onto a second sheet.
        list.ok = list.ok && sheets >= (long(n) + 24) / 25;
        install_printer(nullptr);
    }

    // 6. The editor: the result table opened, paged to the end and back;
    // 6b the same on a real terminal's side (ncurses on a pseudo-terminal).
    auto page_through = [&](const char* name, PagingKeyboard& keys) {
        open.results.close();
        Step& editor = run_step(name, 0, "pages", {result}, [&] {
            keys.start = Clock::now();
            if (!db_open(result, WORKFAIL, &open.results)) return false;
            keys.table = open.results.get();
            return headless(keys, [&] {
                keys.table.go_top();
                return BROWSE(keys.table, 3, 1, 23, 78);
            });
        });
        editor.units = double(keys.keys);
        return editor.seconds;
    };
    // 6c. The editor left at once: a session without a change writes nothing.
    if (runs('6') && open.results) {
        run_step("6c editor left unchanged (EDIT_DATA)", 1, "session", {result}, [&] {
            HeadlessTerminal keys;
            keys.add_key(K_ESC);
            return headless(keys, [&] { EDIT_DATA(open); return true; });
        });
    }
    PagingKeyboard pager;
    PtyTerminal pty;
    PagingKeyboard drawn(&pty.ncurses);
    double editor_seconds = 0, drawn_seconds = 0;
    std::optional<KeyTimer> editor_keys, viewer_keys;
    std::optional<std::pair<double, double>> start_open;
    double open_largest = 0, open_largest_floor = 0;  // the set of steps 1 to 6
    double terminal_start = 0;  // the pseudo-terminal and ncurses taken up
    if (runs('6') || runs('7')) {
        if (runs('6')) editor_seconds = page_through("6 editor (BROWSE), PgDn/PgUp", pager);
        const auto opening = Clock::now();
        const bool opened = pty.open();
        terminal_start = seconds_since(opening);
        if (opened) {
            if (runs('6')) drawn_seconds = page_through("6b editor on a terminal (ncurses)", drawn);
            if (runs('7') && open.results) {
                open.results->go_top();
                editor_keys.emplace(navigation_keys(), &pty.ncurses);
                run_headless(*editor_keys, [&] { BROWSE(open.results.get(), 3, 1, 23, 78); });
                // "Pelajar", the fourth entry; candidate order
                std::vector<int> keys = {K_RIGHT, K_RIGHT, K_RIGHT, K_ENTER, K_ENTER};
                for (int k : navigation_keys()) keys.push_back(k);
                keys.push_back(K_ESC);
                viewer_keys.emplace(keys, &pty.ncurses);
                run_headless(*viewer_keys, [&] { PAMERDATA(open); });
            }
            // The program's own start opens the set's tables itself.
            open.close();
            if (demo) start_open = time_start_and_open("demo", &pty.ncurses);
            if (runs('7')) {
                open_largest = time_open(trim(set.name), &pty.ncurses);
                std::vector<std::string> tables = {result, set.subject_file, set.candidate_file, set.class_file,
                                                   set.passcount_file, set.grade_file, set.a1count_file,
                                                   set.master_file};
                open_largest_floor = io_floor(tables, {}, false);
            }
        }
        pty.close();  // standard input and output back, whatever happened
    }

    print_table();

    double sum134 = 0, floor134 = 0, durable134 = 0, syncs134 = 0;
    for (const Step& s : steps)
        if (s.name[0] == '1' || s.name[0] == '3' || s.name[0] == '4') {
            sum134 += s.seconds;
            floor134 += s.floor;
            durable134 += s.durable_floor;
            syncs134 += s.sync_seconds;
        }
    std::printf("\n%.0f candidates, %ld subject records, %d centres\n", n, subject_records, centres);
    std::printf("steps 1, 3 and 4: %.3f s, %.1f x their floor of %.3f s; their syncs %.3f s; "
                "%.1f x the floor with one sync per file written (%.3f s)\n",
                sum134, sum134 / floor134, floor134, syncs134, sum134 / durable134, durable134);
    if (entry.saves > 0) {
        auto rest = entry.rest_ms;
        std::sort(rest.begin(), rest.end());
        const double mean_rest = (entry.save_seconds - entry.sync_seconds) / entry.saves * 1e3;
        std::printf("step 2: %ld saves; per save %.3f ms, of which sync %.3f ms (%.0f %%); the rest "
                    "%.4f ms mean, %.4f ms median, %.4f ms at 99 %%, %.3f ms worst; syncs per save "
                    "%.2f (most %ld); the pass less its syncs %.3f s\n",
                    entry.saves, entry.save_seconds / entry.saves * 1e3,
                    entry.sync_seconds / entry.saves * 1e3,
                    100 * entry.sync_seconds / entry.save_seconds, mean_rest,
                    rest[rest.size() / 2], rest[rest.size() * 99 / 100], rest.back(),
                    double(entry.hook_syncs) / entry.saves, entry.most_syncs,
                    entry_seconds - entry.sync_seconds);
    }
    std::printf("steps 1 to 4 without the entry pass's syncs: %.3f s\n",
                sum134 + entry_seconds - entry.sync_seconds);
    auto key_figures = [](const char* step, const PagingKeyboard& k, double seconds, const std::string& how) {
        if (k.keys > 0)
            std::printf("step %s: open %.2f ms, %ld page keys%s, worst key %.3f ms, mean %.3f ms\n", step,
                        k.open_seconds * 1e3, k.keys, how.c_str(), k.worst_key * 1e3,
                        (seconds - k.open_seconds) / double(k.keys) * 1e3);
    };
    key_figures("6", pager, editor_seconds, "");
    char output[64];
    std::snprintf(output, sizeof output, " drawn by ncurses (%.1f MB of output)", pty.bytes / 1e6);
    key_figures("6b", drawn, drawn_seconds, output);
    if (start_open)
        std::printf("step 7 start-up to the first key wait: %.2f ms (and %.2f ms before it to take "
                    "up the terminal with ncurses); opening DEMO01 to the main menu: %.2f ms\n",
                    start_open->first * 1e3, terminal_start * 1e3, start_open->second * 1e3);
    if (open_largest > 0)
        std::printf("step 7 opening %s (%.0f candidates) to the main menu: %.2f ms, %.1f x reading "
                    "its eight tables (%.2f ms)\n",
                    trim(set.name).c_str(), n, open_largest * 1e3, open_largest / open_largest_floor,
                    open_largest_floor * 1e3);
    if (editor_keys) print_navigation("editor (BROWSE)", *editor_keys);
    if (viewer_keys) print_navigation("candidate viewer (PAMERDATA, Pelajar)", *viewer_keys);

    open.close();
    fileio::set_fault_hook(nullptr);
    fs::current_path(old_dir);
    fs::remove_all(tmpl);
    bool ok = true;
    for (const Step& s : steps) ok = ok && s.ok;
    return ok ? 0 : 1;
}
