/*
 * Drives the whole program with seeded random keys and checks its screen at the waits between
 * them. A terminal of its own kind stands where the keyboard would: when the program waits for a
 * key, it first checks the screen, then makes new keys if none are queued, then hands one over.
 * Feeding starts the program again after it ends, until the key limit or the first failure. The
 * same can be done in a child process, which turns a crash or a hang into a failure text. The
 * typed answers name the set and directories that the demo set-up makes, so that has to come first
 * in the same directory.
 */
#include "support/random_keys.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string_view>
#include <vector>

#include "platform/term/term.h"
#include "platform/term/term_headless.h"
#include "shell/shell.h"
#include "support/autopilot.h"
#include "support/child.h"
#include "support/landmarks.h"
#include "support/sample_board.h"
#include "ui/messages.h"

namespace randomkeys {

// Builds the ground the random keys work on: settings, a sample board of two centres, and the set
// DEMO01, made by the scripted secretary through the program's own dialogs. Success means that the
// secretary reached the main menu; otherwise *why gets the reason.
bool make_demo_here(int per_centre, std::uint64_t seed, std::string* why) {
    // The temporary stream is closed at the end of this statement, so the settings are on disk
    // before the program runs.
    std::ofstream("RAPORIX.CFG") << "# Tetapan RAPORIX. Satu tetapan sebaris: NAMA = nilai\n"
                                    "SEKOLAH = SMK Seri Contoh, 43000 Kajang, Selangor\n"
                                    "PENCETAK = FAIL:CETAKAN\n";
    if (!write_sample_board(".", 2, per_centre, seed, why)) return false;
    AutopilotPlan plan;
    plan.set_name = "DEMO01";
    plan.centre_dirs = {"PUSAT1/", "PUSAT2/"};
    plan.seed = seed;
    plan.max_keys = 100000;
    Autopilot secretary(plan);
    // The screen is shared by every run in the process; blanking it keeps the secretary from
    // recognising what an earlier run left there.
    screen() = Screen{};
    run_headless(secretary, APPSTART);
    if (!secretary.reached_main_menu()) *why = "set DEMO01 tidak lengkap";
    return secretary.reached_main_menu();
}

long printed_files() {
    long n = 0;
    // directory_iterator throws on a directory that does not exist, so a missing CETAKAN counts as
    // 0 files.
    if (std::filesystem::is_directory("CETAKAN"))
        for (const auto& f : std::filesystem::directory_iterator("CETAKAN")) n += f.is_regular_file();
    return n;
}

namespace {

// Like shows(), but for text put together at run time. Text that would run past the right edge
// does not match; the row is not checked, so the caller must give a valid one.
bool shows_at(const Screen& s, int row, int col, const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i)
        if (col + int(i) >= SCREEN_COLS || s.cells[row][col + int(i)].ch != static_cast<unsigned char>(text[i]))
            return false;
    return true;
}

// SKRIN's screen, drawn on a blank one.
Screen skrin_background() {
    // SKRIN draws on the shared screen, so its contents are put aside and restored afterwards.
    const Screen kept = screen();
    screen() = Screen{};
    SKRIN();
    Screen drawn = screen();
    screen() = kept;
    return drawn;
}

// A box of screen cells; all four edges belong to it.
struct Rect {
    int top, left, bottom, right;
    bool holds(int r, int c) const { return r >= top && r <= bottom && c >= left && c <= right; }
};

class RandomKeys : public HeadlessTerminal {
public:
    RandomKeys(std::uint64_t seed, long keys) : rng_(seed), limit_(keys), background_(skrin_background()) {}

    // A call with timeout 0 is a poll and gets no new keys made for it; other calls are the waits
    // where the screen is checked. The program is stopped by throwing ProgramEnd, both at the key
    // limit and once a failure is recorded.
    std::optional<int> read_key(int timeout_ms) override {
        if (!failure_.empty()) throw ProgramEnd("random keys: failure");
        if (timeout_ms == 0) {
            // A poll; a program that only polls would never take a key.
            if (++polls_ > 100000) fail("program hanya menunggu tanpa membaca kekunci (hang)");
            return HeadlessTerminal::read_key(0);
        }
        polls_ = 0;
        if (fed_ >= limit_) throw ProgramEnd("random keys: every key fed");
        // A new alarm replaces the pending one, so the time allowed runs from one key wait to the
        // next and covers the program's work on the key between them.
        if (watchdog_s_ > 0) alarm(watchdog_s_);
        check();
        if (!failure_.empty()) throw ProgramEnd("random keys: failure");
        // New keys are chosen when the queue is empty, so a typed answer goes out whole before the
        // screen is looked at for the next choice.
        if (script_empty()) make_keys();
        auto key = HeadlessTerminal::read_key(timeout_ms);
        // Keys really handed over are counted, and the last 40 kept for the failure text.
        if (key) {
            ++fed_;
            last_.push_back(*key);
            if (last_.size() > 40) last_.pop_front();
        }
        return key;
    }

    long fed() const { return fed_; }
    bool done() const { return fed_ >= limit_ || !failure_.empty(); }
    const std::string& failure() const { return failure_; }
    long checks() const { return checks_; }
    const std::array<long, SEEN_KINDS>& seen() const { return seen_; }
    // An alarm of this many seconds armed anew at every key wait: a key
    // that the program does not finish with in time kills the process.
    void watchdog(unsigned seconds) { watchdog_s_ = seconds; }

private:
    // Keeps the first failure and ignores later ones, which may just follow from it. The text
    // holds the key count, the latest keys and the screen, so it runs over several lines.
    void fail(const std::string& why) {
        if (!failure_.empty()) return;
        std::string keys;
        for (int k : last_) keys += std::to_string(k) + " ";
        failure_ = why + " (selepas kekunci ke-" + std::to_string(fed_) + "; kekunci terakhir: " + keys +
                   ")\n" + screen_text();
    }

    // ------------------------------------------------------------ checks

    void check() {
        ++checks_;
        const Screen& s = screen();
        // This test comes first because the menu tests below use the cursor's row as an index into
        // the cells.
        if (s.row < 0 || s.row >= SCREEN_ROWS || s.col < 0 || s.col >= SCREEN_COLS)
            return fail("kursor di luar skrin: " + std::to_string(s.row) + "," + std::to_string(s.col));
        for (int r = 0; r < SCREEN_ROWS; ++r)
            for (int c = 0; c < SCREEN_COLS; ++c) {
                const Cell& cell = s.cells[r][c];
                if (cell.ch == 0 || cell.attr > (ATTR_BLINK | 0xFF))
                    return fail("sel tidak sah di " + std::to_string(r) + "," + std::to_string(c));
            }
        // A menu waiting for its key (its items shown, the cursor where
        // the highlight or its description line leaves it): everything
        // outside its box is SKRIN's.
        if (shows(s, landmark::NEW_SET) && shows(s, landmark::END) &&
            s.col == 46 && (s.row == 9 || s.row == 11 || s.row == 13) &&
            s.cells[s.row][32].attr == make_attr(15, 4))
            outside_is_background(s, {{7, 30, 15, 50}}, "menu mula"), ++seen_[START_MENU];
        // The cursor position and the description line together tell a menu at rest from one whose
        // text merely shows behind something else. Description lines are 36 cells wide here: from
        // column 24 they end at 59, and the cursor waits at 60.
        if (shows(s, landmark::MAIN_MENU) && shows(s, landmark::CLOSE_SET) &&
            s.row == 15 && s.col == 60 && describes(s, 15, 24, MAIN_MENU_LINES))
            outside_is_background(s, {{5, 15, 16, 64}, {24, 0, 24, 79}}, "menu utama"), ++seen_[MAIN_MENU];
        if (shows(s, landmark::VIEW_FIRST) && shows(s, landmark::VIEW_LAST) && s.row == 12 &&
            s.col == 67 && describes(s, 12, 14, VIEW_MENU_LINES))
            outside_is_background(s, {{23, 1, 24, 78}, {12, 14, 12, 66}}, "menu analisis"), ++seen_[VIEW_MENU];
        // These count key waits with the screen showing, not separate visits: ten keys typed in
        // one form add ten.
        if (shows(s, landmark::ATTENDANCE)) ++seen_[FORM];
        if (shows(s, landmark::EDITOR)) ++seen_[EDITOR];
        // F2: the help comes and goes, or nothing happens at all.
        if (f2_state_ == 1) {
            f2_state_ = shows_at(s, 5, 9, std::string(1, cp(16)) + " Bantuan ") ? 2 : 3;
            if (f2_state_ == 2) ++seen_[HELP];
        } else if (f2_state_ == 2) {
            f2_state_ = 3;
        }
        // Not an else branch: a state that has just become 3 must be compared at this same wait,
        // before another key changes the screen. Cells are compared, not the cursor position.
        if (f2_state_ == 3) {
            f2_state_ = 0;
            ++seen_[F2_BACK];
            for (int r = 0; r < SCREEN_ROWS; ++r)
                for (int c = 0; c < SCREEN_COLS; ++c)
                    if (!(s.cells[r][c] == before_f2_.cells[r][c]))
                        return fail("skrin berubah selepas F2 di " + std::to_string(r) + "," + std::to_string(c));
        }
    }

    // The description line of the highlighted menu entry.
    static constexpr const char* MAIN_MENU_LINES[] = {
        "Menganalisis Keputusan Peperiksaan  ", "Mencetak Keputusan Peperiksaan      ",
        "Mengedit Data Peperiksaan           ", "Menganalisis Semula Data Peperiksaan",
        "Tutup Fail Yang Di Buka             "};
    // The padding counts, as the match is cell by cell. At 53 cells from column 14 a line ends at
    // column 66, the right edge of the box left out in check(), and the cursor waits at 67.
    static constexpr const char* VIEW_MENU_LINES[] = {
        "     Menganalisis Bilangan Mata Pelajaran Lulus      ",
        "         Menganalisis Bilangan 1A dan 2A             ",
        " Menganalisis pencapaian setiap subjek mengikut gred ",
        "           Menganalisis keputusan pelajar            "};
    template <std::size_t N>
    static bool describes(const Screen& s, int row, int col, const char* const (&lines)[N]) {
        for (const char* line : lines)
            if (shows_at(s, row, col, line)) return true;
        return false;
    }

    // Compares the cells outside all boxes with the background drawn at construction and stops at
    // the first difference. For the start menu's box {7, 30, 15, 50}, cell 7,30 is skipped and
    // 7,29 compared.
    void outside_is_background(const Screen& s, const std::vector<Rect>& boxes, const char* what) {
        for (int r = 0; r < SCREEN_ROWS; ++r)
            for (int c = 0; c < SCREEN_COLS; ++c) {
                bool inside = false;
                for (const Rect& b : boxes) inside = inside || b.holds(r, c);
                if (!inside && !(s.cells[r][c] == background_.cells[r][c]))
                    return fail(std::string(what) + ": sel " + std::to_string(r) + "," + std::to_string(c) +
                                " bukan latar SKRIN");
            }
    }

    // ------------------------------------------------------------ keys

    int pick(const std::vector<int>& keys) {
        // keys must not be empty: size() - 1 would wrap round to a huge index.
        return keys[std::uniform_int_distribution<std::size_t>(0, keys.size() - 1)(rng_)];
    }
    // Draws 0 to 99, so 0 per cent is never true and 100 always.
    bool chance(int per_cent) { return std::uniform_int_distribution<int>(0, 99)(rng_) < per_cent; }

    // Names and directories the dialogs take, now and then, so that the
    // keys get into sets rather than stay at the name field.
    // Text typed at the start of a 40-wide field, what was left after it
    // deleted, then Enter.
    void answer(const std::string& text) {
        add_text(text);
        // For "DEMO01", 6 characters long, that makes 34 deletes, enough to clear the rest of a
        // full field.
        for (std::size_t i = text.size(); i < 40; ++i) add_key(K_DEL);
        add_key(K_ENTER);
    }

    // Returns false both when no known field is waiting and when the draw goes against answering;
    // make_keys() then picks a random key. The chance is tested last, so a number is drawn only at
    // a matching field, and the sequence of keys depends on the screens as well as the seed.
    bool typed_answer(const Screen& s) {
        // Column 28 is the start of the name field; with the cursor further in, an answer would be
        // mixed with what is already typed.
        const bool at_field = s.row == 12 && s.col == 28;
        if (at_field && shows(s, landmark::OLD_NAME) && chance(80)) {
            answer("DEMO01");
            return true;
        }
        if (at_field && shows(s, landmark::NEW_NAME) && chance(70)) {
            // With just five names, RK1 to RK5, a name can come up again after its set was made.
            answer("RK" + std::to_string(std::uniform_int_distribution<int>(1, 5)(rng_)));
            return true;
        }
        if (s.row == 14 && s.col == 28 && shows(s, landmark::CENTRES) && chance(80)) {
            add_key(chance(50) ? '1' : '2');
            return true;
        }
        // The candidate-number range form takes nothing but a range of candidates that are there.
        if (s.row == 9 && s.col == 34 && shows(s, landmark::NUMBER_RANGE) &&
            chance(60)) {
            // Pads to four digits, 7 becoming "0007", so that comparing the numbers as text below
            // gives their order as numbers.
            auto number = [&] {
                const std::string n = std::to_string(std::uniform_int_distribution<int>(1, 30)(rng_));
                return std::string(4 - n.size(), '0') + n;
            };
            const std::string first = number(), last = number();
            // The smaller number goes first: drawing "0012" and then "0007" types "JA10100070012"
            // for the first centre code.
            add_text(std::string(chance(50) ? "JA101" : "JA102") + std::min(first, last) + std::max(first, last));
            return true;
        }
        if (s.row == 18 && s.col == 10 && shows(s, landmark::CENTRE_DIR) &&
            chance(70)) {
            answer(chance(50) ? "PUSAT1/" : "PUSAT2/");
            return true;
        }
        return false;
    }

    void make_keys() {
        const Screen& s = screen();
        if (typed_answer(s)) return;
        static const std::vector<int> MOVES = {K_UP,   K_DOWN, K_LEFT,      K_RIGHT,     K_PGUP, K_PGDN,
                                               K_HOME, K_END,  K_CTRL_PGUP, K_CTRL_PGDN, K_TAB};
        static const std::vector<int> EDITS = {K_DEL, K_INS, K_BS, ' '};
        static const std::vector<int> CODES = {'H', 'X', 'T', 'Y', 'h', 'x', 't', 'y', '1', '2', '3',
                                               '4', '5', '6', '7', '8', '9'};
        // Shares are in thousandths, each limit being the first roll of the next group: 8 Esc, 4
        // F2, 138 Enter, 250 moves, 80 edits, 320 codes, 100 digits, 90 letters and 10 others. A
        // roll of 399 gives a move, 400 an edit.
        const int roll = std::uniform_int_distribution<int>(0, 999)(rng_);
        int key;
        if (roll < 8) key = K_ESC;
        else if (roll < 12) key = K_F2;
        else if (roll < 150) key = K_ENTER;
        else if (roll < 400) key = pick(MOVES);
        else if (roll < 480) key = pick(EDITS);
        else if (roll < 800) key = pick(CODES);
        else if (roll < 900) key = '0' + std::uniform_int_distribution<int>(0, 9)(rng_);
        else if (roll < 990) key = std::uniform_int_distribution<int>(0, 1)(rng_) ? 'A' + std::uniform_int_distribution<int>(0, 25)(rng_)
                                                                                 : 'a' + std::uniform_int_distribution<int>(0, 25)(rng_);
        else key = pick({'/', '\\', ':', '.', '-', '+', '*', 200, 255});
        // One F2 at a time, and none at the banner, which any key ends.
        if (key == K_F2 && (f2_state_ != 0 || shows(s, landmark::BANNER)))
            key = K_ENTER;
        // The screen is copied before the key is queued, as check() compares with it later. A
        // second F2 in between would replace the copy with a screen that has the help on it, which
        // is why it was turned into Enter above.
        if (key == K_F2) {
            before_f2_ = s;
            f2_state_ = 1;
        }
        add_key(key);
    }

    std::mt19937_64 rng_;
    long limit_;
    long fed_ = 0;
    long polls_ = 0;
    long checks_ = 0;
    unsigned watchdog_s_ = 0;
    Screen background_;
    Screen before_f2_;
    int f2_state_ = 0;  // 1: F2 given; 2: its help on screen; 3: compare now
    std::deque<int> last_;
    std::array<long, SEEN_KINDS> seen_{};
    std::string failure_;
};

}  // namespace

// The names stand in the order of the kinds that seen_ is indexed by, so a new kind needs its name
// at the same place. k is not checked against the range.
const char* seen_name(int k) {
    static const char* const names[] = {"menu mula", "menu utama", "menu analisis", "borang calon",
                                        "editor", "bantuan F2", "F2 disemak"};
    return names[k];
}

// One RandomKeys serves all the program runs, so the key count, the random sequence and the counts
// of screens seen carry on from run to run.
Outcome feed(std::uint64_t seed, long keys, unsigned watchdog_s) {
    RandomKeys term(seed, keys);
    term.watchdog(watchdog_s);
    Outcome o;
    std::string left_open;
    while (!term.done()) {
        ++o.program_runs;
        // A blank screen keeps the first check of this run from judging what the last run left.
        screen() = Screen{};
        run_headless(term, APPSTART);
        // Every table goes with the set that holds it, also when the keys
        // end the program inside a dialog or a menu.
        if (db_tables_open() != 0 && left_open.empty())
            left_open = std::to_string(db_tables_open()) + " jadual masih terbuka selepas program tamat (larian " +
                        std::to_string(o.program_runs) + ")";
        // Closing what was left open lets the next run start from none, so one run's tables are
        // not counted against another. The first such case is remembered, but does not stop the
        // feeding.
        close_all_tables();
    }
    // Cancels the alarm armed at the last key wait, which would otherwise kill the process after
    // feed() is done.
    alarm(0);
    o.keys = term.fed();
    o.checks = term.checks();
    o.seen = term.seen();
    // A failure found while feeding goes before tables left open.
    o.failure = term.failure().empty() ? left_open : term.failure();
    return o;
}

// The child reports its counts on the first line and the failure text after it; the parent puts
// the Outcome together again from those lines, or from the wait status when the child did not end
// normally.
Outcome feed_in_child(std::uint64_t seed, long keys, unsigned watchdog_s) {
    Child child([&](const ChildSide& side) {
        const Outcome o = feed(seed, keys, watchdog_s);
        std::string counts = std::to_string(o.keys) + " " + std::to_string(o.checks) + " " +
                             std::to_string(o.program_runs);
        for (long n : o.seen) counts += " " + std::to_string(n);
        side.report(counts);
        side.report(o.failure);
        return 0;
    });
    std::vector<std::string> lines;
    while (auto l = child.line()) lines.push_back(*l);
    const int status = child.wait();
    Outcome o;
    // The watchdog's SIGALRM is reported as a hang, other signals as a crash. The counts stay at
    // their initial values, since none were taken from the child.
    if (WIFSIGNALED(status)) {
        o.failure = WTERMSIG(status) == SIGALRM
                        ? "program tergantung: satu kekunci tidak selesai dalam " + std::to_string(watchdog_s) + " saat"
                        : "program mati dengan isyarat " + std::to_string(WTERMSIG(status));
        return o;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || lines.empty()) {
        o.failure = "program berakhir dengan status " + std::to_string(WEXITSTATUS(status)) +
                    " (laporan sanitizer, jika ada, di stderr)";
        return o;
    }
    // The order must match the one the child wrote: keys, checks, program runs, then one number
    // for each kind in `seen`.
    std::istringstream numbers(lines[0]);
    numbers >> o.keys >> o.checks >> o.program_runs;
    for (long& n : o.seen) numbers >> n;
    // A failure text holds a picture of the screen and so spans lines; they are joined again with
    // the line breaks between them. An empty second line leaves the failure empty, which means
    // success.
    for (std::size_t i = 1; i < lines.size(); ++i) o.failure += (i > 1 ? "\n" : "") + lines[i];
    return o;
}

}  // namespace randomkeys
