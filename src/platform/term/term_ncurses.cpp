#include "platform/term/term_ncurses.h"

#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <thread>

#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <term.h>
#undef tone  // a terminfo capability of term.h, and our speaker

#include "platform/term/cp437.h"
#include "platform/term/keys.h"

namespace {

volatile std::sig_atomic_t hang_up = 0;
void on_hangup(int) { hang_up = 1; }

// ------------------------------------------------------------ the fatal path
//
// A fault that ends the program at once (a crash, an abort, an exception
// nobody caught) must still give the user a usable terminal: the
// terminal's modes as they were and the sequences that leave the full
// screen, made ready at start-up so that giving it back only writes them
// (nothing on this path may allocate: it runs in a signal handler).
struct Restore {
    termios modes{};
    bool have_modes = false;
    char sequence[256] = {};
    std::size_t length = 0;
};
Restore restore;

void add_sequence(const char* s) {
    if (!s) return;
    const std::size_t n = std::strlen(s);
    if (restore.length + n >= sizeof restore.sequence) return;
    std::memcpy(restore.sequence + restore.length, s, n);
    restore.length += n;
}

// Writes all of n bytes (or what the descriptor takes); async-signal-safe.
void write_all(int fd, const char* s, std::size_t n) {
    while (n > 0) {
        const ssize_t done = ::write(fd, s, n);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return;
        s += done;
        n -= static_cast<std::size_t>(done);
    }
}

void say(const char* s) {
    std::size_t n = 0;
    while (s[n]) ++n;  // strlen is not async-signal-safe before POSIX 2016
    write_all(STDERR_FILENO, s, n);
}

// Gives the terminal back, once: the sequences, then the modes. Nothing
// when the screen was never started or has been given back.
void give_terminal_back() {
    const int saved = errno;
    const std::size_t n = restore.length;
    restore.length = 0;
    if (n > 0) write_all(STDOUT_FILENO, restore.sequence, n);
    if (restore.have_modes) tcsetattr(STDIN_FILENO, TCSANOW, &restore.modes);
    restore.have_modes = false;
    errno = saved;
}

constexpr int FATAL_SIGNALS[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

const char* signal_name(int sig) {
    switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    default: return "?";
    }
}

void on_fatal(int sig) {
    give_terminal_back();
    say("raporix: dihentikan oleh isyarat ");
    say(signal_name(sig));
    say("\n");
    // The handler was reset on entry: the signal now does what it would have.
    raise(sig);
}

[[noreturn]] void on_terminate() {
    const char* what = "std::terminate";
    try {
        if (std::exception_ptr e = std::current_exception()) std::rethrow_exception(e);
    } catch (const std::exception& e) {
        what = e.what();
    } catch (...) {
        what = "pengecualian yang tidak dikenali";
    }
    end_after_exception(what);
    std::signal(SIGABRT, SIG_DFL);  // told already: the abort ends it quietly
    std::abort();
}

// The handler's own stack, so that a stack that has overflowed still
// gives the terminal back.
alignas(16) char fatal_stack[64 * 1024];

// Colour numbers are DOS order (blue 1, red 4); curses puts red at 1.
constexpr short DOS_TO_CURSES[8] = {COLOR_BLACK, COLOR_BLUE, COLOR_GREEN, COLOR_CYAN,
                                    COLOR_RED, COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

void write_raw(const std::string& s) {
    if (s.empty()) return;
    ssize_t n = ::write(STDOUT_FILENO, s.data(), s.size());
    (void)n;
}

// A terminfo string capability, or nothing when the entry lacks it.
const char* string_cap(const char* name) {
    char* s = tigetstr(const_cast<char*>(name));
    if (s == nullptr || s == reinterpret_cast<char*>(-1)) return nullptr;
    return s;
}

bool knows_cursor_style() {
    if (string_cap("Ss")) return true;
    const char* term = std::getenv("TERM");
    if (!term) return false;
    std::string t = term;
    return t.find("xterm") != std::string::npos || t.find("tmux") != std::string::npos ||
           t.find("screen") != std::string::npos;
}

constexpr const char* NOTICE = "Besarkan terminal ke sekurang-kurangnya 80 x 25";

// Whether the terminal's input has ended: hung up, in error, or
// readable with nothing to read.
bool input_gone() {
    pollfd p{STDIN_FILENO, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) return false;
    if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) return true;
    int waiting = 0;
    return (p.revents & POLLIN) && ioctl(STDIN_FILENO, FIONREAD, &waiting) == 0 && waiting == 0;
}

// Frames and rules are Unicode characters on the terminal, which needs a
// UTF-8 codeset. C.UTF-8 is there on every Debian system whatever the
// user's locale; false when even it cannot be had.
bool utf8_ctype() {
    if (std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0) return true;
    return std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr &&
           std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
}

// Why the terminal named by TERM cannot show the program; empty when it
// can. Looked up before ncurses takes the terminal, which would end the
// program with a message of its own.
std::string terminal_problem() {
    const char* term = std::getenv("TERM");
    if (!term || !*term) return "TERM tidak ditetapkan";
    const std::string name = std::string("terminal \"") + term + "\"";
    int err = 0;
    if (setupterm(nullptr, STDOUT_FILENO, &err) != OK)
        return "keterangan " + name + " tiada dalam terminfo";
    std::string why;
    const int colours = tigetnum(const_cast<char*>("colors"));
    if (!string_cap("cup")) why = name + " tidak dapat meletakkan kursor (tiada cup)";
    else if (colours < 8)
        why = name + (colours <= 0 ? " tidak berwarna" : " hanya ada " + std::to_string(colours) + " warna");
    del_curterm(cur_term);
    return why;
}

}  // namespace

void install_fatal_path() {
    stack_t stack{};
    stack.ss_sp = fatal_stack;
    stack.ss_size = sizeof fatal_stack;
    const bool own_stack = sigaltstack(&stack, nullptr) == 0;
    struct sigaction sa{};
    sa.sa_handler = on_fatal;
    sa.sa_flags = SA_RESETHAND | SA_NODEFER | (own_stack ? SA_ONSTACK : 0);
    sigemptyset(&sa.sa_mask);
    for (int sig : FATAL_SIGNALS) sigaction(sig, &sa, nullptr);
    std::set_terminate(on_terminate);
}

int end_after_exception(const char* what) {
    give_terminal_back();
    say("raporix: ralat dalaman: ");
    say(what ? what : "");
    say("\n");
    return EXIT_INTERNAL;
}

char line_drawing_letter(unsigned char ch) {
    switch (ch) {
    case 179: case 186: return 'x';
    case 196: case 205: return 'q';
    case 218: case 201: case 213: case 214: return 'l';
    case 191: case 187: case 183: case 184: return 'k';
    case 192: case 200: case 211: case 212: return 'm';
    case 217: case 188: case 189: case 190: return 'j';
    case 195: case 204: case 198: case 199: return 't';
    case 180: case 185: case 181: case 182: return 'u';
    case 194: case 203: case 209: case 210: return 'w';
    case 193: case 202: case 207: case 208: return 'v';
    case 197: case 206: case 215: case 216: return 'n';
    case 176: case 177: case 178: return 'a';
    case 219: case 220: case 221: case 222: case 223: return '0';
    default: return 0;
    }
}

bool NcursesTerminal::start() {
    problem_.clear();
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        problem_ = "input dan output bukan terminal";
        return false;
    }
    problem_ = terminal_problem();
    if (!problem_.empty()) return false;
    line_drawing_ = !utf8_ctype();
    restore.have_modes = tcgetattr(STDIN_FILENO, &restore.modes) == 0;
    set_escdelay(25);  // Esc must arrive at once
    if (newterm(nullptr, stdout, stdin) == nullptr) {
        problem_ = "terminal tidak dapat dimulakan";
        return false;
    }
    typeahead(-1);  // a refresh is drawn whole, never cut short by waiting keys
    // Until the screen has once been left and taken back, ncurses (6.4)
    // writes out its buffer at every cursor jump, a write for each run of
    // text; after it each refresh is a single write.
    endwin();
    refresh();
    raw();
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    meta(stdscr, TRUE);
    intrflush(stdscr, FALSE);
    leaveok(stdscr, FALSE);
    has_colour_ = has_colors();
    if (has_colour_) {
        start_color();
        colours16_ = COLORS >= 16 && COLOR_PAIRS >= 257;
        for (int bg = 0; bg < 16; ++bg)
            for (int fg = 0; fg < 16; ++fg) {
                if (!colours16_ && (fg > 7 || bg > 7)) continue;
                short cf = DOS_TO_CURSES[fg & 7] + (colours16_ && fg > 7 ? 8 : 0);
                short cb = DOS_TO_CURSES[bg & 7] + (colours16_ && bg > 7 ? 8 : 0);
                init_pair(static_cast<short>(1 + fg + 16 * bg), cf, cb);
            }
    }
    define_keys();
    // Asked to end, or the terminal gone: the program ends as at its own
    // end, at the next key wait (nothing typed is half saved there).
    for (int sig : {SIGHUP, SIGTERM, SIGINT, SIGQUIT}) std::signal(sig, on_hangup);
    restore.length = 0;
    add_sequence(string_cap("sgr0"));
    add_sequence(string_cap("cnorm"));
    add_sequence(string_cap("rmcup"));
    if (knows_cursor_style()) {
        const char* se = string_cap("Se");
        add_sequence(se ? se : "\033[0 q");
    }
    add_sequence("\r\n");
    started_ = true;
    full_redraw_ = true;
    return true;
}

void NcursesTerminal::stop() {
    if (!started_) return;
    started_ = false;
    attrset(A_NORMAL);
    erase();
    refresh();
    curs_set(1);
    endwin();
    if (knows_cursor_style()) {
        const char* se = string_cap("Se");
        write_raw(se ? se : "\033[0 q");
    }
    write_raw("\033[0m\033[H\033[2J");
    restore.length = 0;  // given back: a later fault has nothing to undo
    restore.have_modes = false;
}

void NcursesTerminal::define_keys() {
    keymap_ = {
        {KEY_UP, K_UP}, {KEY_DOWN, K_DOWN}, {KEY_LEFT, K_LEFT}, {KEY_RIGHT, K_RIGHT},
        {KEY_HOME, K_HOME}, {KEY_END, K_END}, {KEY_A1, K_HOME}, {KEY_C1, K_END},
        {KEY_FIND, K_HOME}, {KEY_SELECT, K_END}, {KEY_PPAGE, K_PGUP}, {KEY_NPAGE, K_PGDN},
        {KEY_A3, K_PGUP}, {KEY_C3, K_PGDN}, {KEY_IC, K_INS}, {KEY_DC, K_DEL},
        {KEY_BACKSPACE, K_BS}, {KEY_ENTER, K_ENTER}, {KEY_F(2), K_F2},
    };
    // Modified keys differ between terminal types and are missing from
    // some entries: take the entry's own first, then the usual
    // xterm-style sequences for whatever is still unknown.
    struct Named { const char* cap; int key; };
    for (Named n : {Named{"kLFT5", K_CTRL_LEFT}, Named{"kRIT5", K_CTRL_RIGHT},
                    Named{"kHOM5", K_CTRL_HOME}, Named{"kEND5", K_CTRL_END},
                    Named{"kPRV5", K_CTRL_PGUP}, Named{"kNXT5", K_CTRL_PGDN}}) {
        if (const char* s = string_cap(n.cap)) {
            int code = key_defined(s);
            if (code > 0) keymap_[code] = n.key;
        }
    }
    struct Seq { const char* seq; int key; };
    static const Seq SEQS[] = {
        {"\033[1;5D", K_CTRL_LEFT}, {"\033[1;5C", K_CTRL_RIGHT}, {"\033[1;5H", K_CTRL_HOME},
        {"\033[1;5F", K_CTRL_END}, {"\033[5;5~", K_CTRL_PGUP}, {"\033[6;5~", K_CTRL_PGDN},
        {"\033O5D", K_CTRL_LEFT}, {"\033O5C", K_CTRL_RIGHT},
        {"\033[1~", K_HOME}, {"\033[7~", K_HOME}, {"\033[H", K_HOME}, {"\033OH", K_HOME},
        {"\033[4~", K_END}, {"\033[8~", K_END}, {"\033[F", K_END}, {"\033OF", K_END},
        {"\033[A", K_UP}, {"\033[B", K_DOWN}, {"\033[C", K_RIGHT}, {"\033[D", K_LEFT},
        {"\033OA", K_UP}, {"\033OB", K_DOWN}, {"\033OC", K_RIGHT}, {"\033OD", K_LEFT},
        {"\033[2~", K_INS}, {"\033[3~", K_DEL}, {"\033[5~", K_PGUP}, {"\033[6~", K_PGDN},
        {"\033OQ", K_F2}, {"\033[12~", K_F2}, {"\033[[B", K_F2},
    };
    int next_code = KEY_MAX + 1;
    for (const Seq& s : SEQS) {
        int code = key_defined(s.seq);
        if (code == 0) {
            code = next_code++;
            if (define_key(s.seq, code) != OK) continue;
        }
        if (code > 0 && !keymap_.count(code)) keymap_[code] = s.key;
    }
}

bool NcursesTerminal::big_enough() const { return LINES >= SCREEN_ROWS && COLS >= SCREEN_COLS; }

void NcursesTerminal::draw_all(const Screen& s) {
    for (int r = 0; r < SCREEN_ROWS; ++r)
        for (int c = 0; c < SCREEN_COLS; ++c) {
            const Cell& cell = s.cells[r][c];
            if (!full_redraw_ && cell == shown_.cells[r][c]) continue;
            wchar_t wc[2] = {static_cast<wchar_t>(cp437_to_unicode(cell.ch)), 0};
            const char letter = line_drawing_ ? line_drawing_letter(cell.ch) : 0;
            if (line_drawing_ && !letter && cell.ch >= 128) wc[0] = L'?';
            attr_t a = A_NORMAL;
            short pair = 0;
            int fg = attr_fg(cell.attr), bg = attr_bg(cell.attr);
            if (has_colour_) {
                if (!colours16_) {
                    if (fg > 7) a |= A_BOLD;
                    fg &= 7;
                    bg &= 7;
                }
                pair = static_cast<short>(1 + fg + 16 * bg);
            } else if (bg > 0) {
                a |= A_REVERSE;
            }
            if (attr_blink(cell.attr)) a |= A_BLINK;
            cchar_t cc;
            if (letter) {  // the character of the line-drawing set, in the cell's colour
                wchar_t acs[CCHARW_MAX + 1] = {};
                attr_t acs_attr = 0;
                short ignored = 0;
                getcchar(NCURSES_WACS(letter), acs, &acs_attr, &ignored, nullptr);
                setcchar(&cc, acs, (acs_attr & A_ALTCHARSET) | a, pair, nullptr);
            } else {
                setcchar(&cc, wc, a, pair, nullptr);
            }
            mvadd_wch(r, c, &cc);
            shown_.cells[r][c] = cell;
        }
    full_redraw_ = false;
}

void NcursesTerminal::show_cursor(const Screen& s) {
    const int shape = static_cast<int>(s.cursor);
    curs_set(s.cursor == CursorShape::Hidden ? 0 : 1);
    move(s.row, s.col);
    refresh();
    if (shape != shape_sent_ && s.cursor != CursorShape::Hidden && knows_cursor_style()) {
        // DECSCUSR: 3 blinking underline (the normal cursor), 1 blinking block.
        const int style = s.cursor == CursorShape::Insert ? 1 : 3;
        const char* ss = string_cap("Ss");
        write_raw(ss ? tparm(ss, style) : "\033[" + std::to_string(style) + " q");
        shape_sent_ = shape;
    }
}

void NcursesTerminal::present(const Screen& s) {
    if (!started_) return;
    // Any change of size, however it was noticed, repaints the whole
    // screen: what the terminal shows after a resize is not known.
    if (LINES != lines_ || COLS != cols_) {
        lines_ = LINES;
        cols_ = COLS;
        full_redraw_ = true;
    }
    if (!big_enough()) {
        erase();
        attrset(A_NORMAL);
        mvaddnstr(0, 0, NOTICE, COLS);
        refresh();
        full_redraw_ = true;
        return;
    }
    if (full_redraw_) {
        erase();
        clearok(curscr, TRUE);
    }
    draw_all(s);
    show_cursor(s);
}

std::optional<int> NcursesTerminal::translate(int status, unsigned code) const {
    if (status == KEY_CODE_YES) {
        auto it = keymap_.find(static_cast<int>(code));
        if (it == keymap_.end()) return std::nullopt;
        return it->second;
    }
    if (code == '\r' || code == '\n') return K_ENTER;
    if (code == 127 || code == 8) return K_BS;
    if (code < 128) return static_cast<int>(code);
    if (auto b = unicode_to_cp437(code)) return *b;
    return std::nullopt;
}

std::optional<int> NcursesTerminal::read_key(int timeout_ms) {
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
    for (;;) {
        if (hang_up) throw ProgramEnd("terminal closed");
        int slice = 100;
        if (timeout_ms >= 0) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
            if (left <= 0 && timeout_ms > 0) return std::nullopt;
            slice = static_cast<int>(std::min<long long>(left, 100));
            if (slice < 0) slice = 0;
        }
        timeout(slice);
        wint_t wch = 0;
        const auto asked = clock::now();
        int status = get_wch(&wch);
        if (status == ERR) {
            if (timeout_ms == 0) return std::nullopt;
            // Nothing came long before the wait was up: the terminal may
            // be gone without a hang-up signal (its input at its end).
            if (clock::now() - asked < std::chrono::milliseconds(slice / 2) && input_gone())
                hang_up = 1;
            continue;
        }
        if (status == KEY_CODE_YES && wch == KEY_RESIZE) {
            full_redraw_ = true;
            present(screen());
            continue;
        }
        if (!big_enough()) continue;  // keys wait until the program can be seen
        if (auto key = translate(status, static_cast<unsigned>(wch))) return key;
    }
}

void NcursesTerminal::tone(int, int) {
    // One bell is enough for the two tones of an alert.
    static auto last = std::chrono::steady_clock::time_point{};
    auto now = std::chrono::steady_clock::now();
    if (now - last > std::chrono::milliseconds(300)) beep();
    last = now;
}

void NcursesTerminal::pause_ms(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}
