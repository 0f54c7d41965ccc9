// The real program on terminals it cannot use, in locales without UTF-8,
// and on a terminal that changes size.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "support/tmux.h"
#include "platform/term/screen.h"
#include "platform/term/term_ncurses.h"

using tmuxtest::Tmux;

namespace {

// What run_on_pty hands back. A status of -1 also covers a pipe that could not be made and a
// program ended by a signal, so a test that expects 1 fails in those cases too.
struct Ended {
    int status = -1;     // exit status; -1 when it had to be stopped
    std::string stderr_text;
};

// Runs the program on a pseudo-terminal of 80 x 25 (standard input and
// output), standard error to a pipe, TERM as given (unset when nothing),
// in `dir`; stopped after 10 s.
Ended run_on_pty(const std::optional<std::string>& term, const std::string& dir) {
    // Standard error needs a pipe of its own: on the pseudo-terminal it would be mixed with the
    // screen output, and the message could not be compared exactly.
    int err_pipe[2];
    if (pipe(err_pipe) != 0) return {};
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid == 0) {
        // forkpty has just put descriptors 0, 1 and 2 on the terminal, so the redirection must
        // come after it; input and output stay there.
        dup2(err_pipe[1], 2);
        close(err_pipe[0]);
        if (term) setenv("TERM", term->c_str(), 1);
        else unsetenv("TERM");
        // 126 and 127 differ from the 1 the tests expect, so a failed chdir or execl cannot pass
        // for the program's own refusal. _exit skips the exit handlers and buffers copied from the
        // test process.
        if (chdir(dir.c_str()) != 0) _exit(126);
        execl(RAPORIX_BINARY, "raporix", static_cast<char*>(nullptr));
        _exit(127);
    }
    // While the parent holds this end open, read never reports the end of the pipe, and each run
    // would last the full 10 s.
    close(err_pipe[1]);
    Ended e;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    char buf[4096];
    for (bool open = true; open && std::chrono::steady_clock::now() < deadline;) {
        pollfd fds[2] = {{err_pipe[0], POLLIN, 0}, {master, POLLIN, 0}};
        // The 100 ms limit brings the loop back to its deadline even when the program is silent.
        if (poll(fds, 2, 100) <= 0) continue;
        // Read only to be thrown away: a full terminal buffer would block the program in its write
        // before it could end.
        if (fds[1].revents & POLLIN) (void)!read(master, buf, sizeof buf);  // the terminal's output
        // A closed pipe with nothing left in it may report POLLHUP alone; read then gives 0 and
        // ends the loop. Text still waiting is read first.
        if (fds[0].revents & (POLLIN | POLLHUP)) {
            const ssize_t n = read(err_pipe[0], buf, sizeof buf);
            if (n > 0) e.stderr_text.append(buf, static_cast<std::size_t>(n));
            else open = false;
        }
    }
    int status = 0;
    // Standard error can close a moment before the process can be reaped, hence 200 ms of grace.
    // After that it is killed and reaped, and the text gathered so far is returned with status -1.
    if (waitpid(pid, &status, WNOHANG) == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        if (waitpid(pid, &status, WNOHANG) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            close(master);
            close(err_pipe[0]);
            return e;
        }
    }
    close(master);
    close(err_pipe[0]);
    e.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return e;
}

}  // namespace

TEST(TerminalStart, TerminalThatCannotShowTheProgramEndsWithAMalayMessage) {
    struct Case {
        std::optional<std::string> term;
        std::string reason;
    };
    const Case cases[] = {
        {std::nullopt, "TERM tidak ditetapkan"},
        {"", "TERM tidak ditetapkan"},
        {"tiada-terminal-begini", "keterangan terminal \"tiada-terminal-begini\" tiada dalam terminfo"},
        {"dumb", "terminal \"dumb\" tidak dapat meletakkan kursor (tiada cup)"},
        {"xterm-mono", "terminal \"xterm-mono\" tidak berwarna"},
        {"vt100", "terminal \"vt100\" tidak berwarna"},
    };
    // Each case gets a new empty directory, so anything the program created before refusing would
    // be found there.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.term.value_or("(unset)"));
        std::string name = (std::filesystem::temp_directory_path() / "raporix-term-XXXXXX").string();
        // mkdtemp replaces the X's in the string's own buffer, so from here on `name` is the real
        // path.
        ASSERT_NE(mkdtemp(name.data()), nullptr);
        const Ended e = run_on_pty(c.term, name);
        EXPECT_EQ(e.status, 1);
        EXPECT_EQ(e.stderr_text,
                  "raporix: perlu terminal 80 x 25 yang berwarna: " + c.reason + ".\n");
        // Nothing written: the program never got as far as its files.
        EXPECT_TRUE(std::filesystem::is_empty(name));
        std::filesystem::remove_all(name);
    }
}

TEST(TerminalStart, EveryFrameCharacterHasALineDrawingStandIn) {
    for (const std::string& frame : {FRAME_SINGLE, FRAME_DOUBLE})
        for (unsigned char ch : frame) EXPECT_NE(line_drawing_letter(ch), 0) << int(ch);
    // The letters terminfo uses for line drawing. The last one is the digit '0', not a zero byte:
    // a result of 0, meaning no letter, is not found here and fails the check.
    const std::string letters = "xqlkmjtuwvna0";
    for (int ch = 176; ch <= 223; ++ch) {
        SCOPED_TRACE(ch);
        EXPECT_NE(letters.find(line_drawing_letter(static_cast<unsigned char>(ch))), std::string::npos);
    }
    for (int ch : {int{'A'}, int{' '}, 0x90 /* É */, 0xA5 /* Ñ */, 224, 255})
        EXPECT_EQ(line_drawing_letter(static_cast<unsigned char>(ch)), 0) << ch;
    // In code page 437 these are the double horizontal, the double vertical, the upper left corner
    // and the lower right corner.
    EXPECT_EQ(line_drawing_letter(205), 'q');
    EXPECT_EQ(line_drawing_letter(186), 'x');
    EXPECT_EQ(line_drawing_letter(201), 'l');
    EXPECT_EQ(line_drawing_letter(188), 'j');
}

// Without a UTF-8 locale the frames, rules and blocks are drawn as in any
// other: the program takes C.UTF-8 for its characters.
TEST(RealTerminal, FramesAreDrawnInALocaleWithoutUtf8) {
    if (!tmuxtest::available()) GTEST_SKIP() << "tmux missing";
    // An empty LC_ALL or LANG counts as unset, so the second case tests missing settings and the
    // others a named C or POSIX locale.
    for (const char* locale : {"LC_ALL=C LANG=", "LANG= LC_ALL=", "LC_ALL=POSIX"}) {
        SCOPED_TRACE(locale);
        Tmux t;
        t.start(std::string("tmux-256color ") + locale);
        ASSERT_TRUE(t.wait_for(7, 22, U"        RAPORIX VERSI 2001        "));
        EXPECT_EQ(t.at(5, 17, 1), U"\u2588");
        EXPECT_EQ(t.at(8, 22, 3), U"\u2554\u2550\u2550");
        EXPECT_EQ(t.at(9, 22, 34), U"\u2551     Penganalisa Keputusan      \u2551");
        t.keys("x");
        ASSERT_TRUE(t.wait_for(9, 32, U" 1. Fail Baru "));
        // The frame's upper left and lower right corners, at columns 0 and 79: the lines span the
        // full width.
        EXPECT_EQ(t.at(2, 0, 2), U"\u2554\u2550");
        EXPECT_EQ(t.at(23, 78, 2), U"\u2550\u255d");
        t.keys("Escape");
        EXPECT_EQ(t.exit_status(), "0");
    }
}

// A terminal that grows, shrinks below 80 x 25 and grows again shows the
// screen whole each time: every cell's character and colour as before.
TEST(RealTerminal, EveryResizeRepaintsTheWholeScreen) {
    if (!tmuxtest::available()) GTEST_SKIP() << "tmux missing";
    Tmux t;
    t.start("tmux-256color");
    ASSERT_TRUE(t.wait_for(7, 22, U"        RAPORIX VERSI 2001        "));
    t.keys("x");
    ASSERT_TRUE(t.wait_for(9, 32, U" 1. Fail Baru "));
    t.keys("Down");
    ASSERT_TRUE(t.wait_for(11, 32, U" 2. Buka Fail "));
    // Each cell of the program's 80 x 25 as tmux holds it: its character
    // and the colour codes in force (the SGR state runs on across rows).
    auto cells = [&] {
        std::vector<std::u32string> out;
        // -e keeps the colour codes and -N the trailing spaces, so the blank cells at the end of a
        // row are compared as well.
        std::istringstream in(tmuxtest::run(t.tmux + "capture-pane -e -p -N -t raporix"));
        std::u32string fg = U"-", bg = U"-";
        std::string line;
        for (int r = 0; r < 25 && std::getline(in, line); ++r) {
            const std::u32string text = tmuxtest::decode(line);
            std::u32string row;
            // A cell takes three places in `row`: character, foreground, background. A plain H on
            // blue is 'H', '-', 44. The limit of 80 * 3 drops the columns a wider window adds.
            for (std::size_t i = 0; i < text.size() && row.size() < 80 * 3;) {
                if (text[i] == U'\x1b' && i + 1 < text.size() && text[i + 1] == U'[') {
                    std::size_t end = text.find(U'm', i);
                    // The added semicolon closes the last parameter like the others: "37;44"
                    // becomes "37;44;", giving foreground 37 and background 44. A bare reset
                    // leaves one empty parameter, which reads as 0.
                    std::u32string params = text.substr(i + 2, end - i - 2) + U";";
                    for (std::size_t at = 0, semi; (semi = params.find(U';', at)) != std::u32string::npos; at = semi + 1) {
                        int p = 0;
                        for (std::size_t k = at; k < semi; ++k) p = p * 10 + static_cast<int>(params[k] - U'0');
                        // Codes such as bold or reverse match none of these branches, so they play
                        // no part in the comparison.
                        if (p == 0) fg = bg = U"-";
                        else if ((p >= 30 && p <= 37) || (p >= 90 && p <= 97) || p == 39) fg = std::u32string(1, char32_t(p));
                        else if ((p >= 40 && p <= 47) || (p >= 100 && p <= 107) || p == 49) bg = std::u32string(1, char32_t(p));
                    }
                    i = end + 1;
                    continue;
                }
                row += text[i++];
                row += fg;
                row += bg;
            }
            out.push_back(row);
        }
        return out;
    };
    // A fixed pause, because the text to look for may already be on the screen from before the
    // resize.
    auto settle = [] { std::this_thread::sleep_for(std::chrono::milliseconds(600)); };
    const auto before = cells();
    ASSERT_EQ(before.size(), 25u);
    ASSERT_NE(before[3].find(char32_t(44)), std::u32string::npos);  // blue background read
    for (const char* size : {"-x 120 -y 40", "-x 70 -y 20", "-x 120 -y 40", "-x 80 -y 25"}) {
        SCOPED_TRACE(size);
        tmuxtest::run(t.tmux + "resize-window -t raporix " + size);
        settle();
        // Too small for the program's screen, so only the message is checked; the next size must
        // bring every cell back from it.
        if (std::string(size) == "-x 70 -y 20") {
            EXPECT_TRUE(t.wait_for(0, "Besarkan terminal"));
            continue;
        }
        const auto now = cells();
        ASSERT_EQ(now.size(), 25u);
        for (int r = 0; r < 25; ++r) EXPECT_TRUE(now[r] == before[r]) << "row " << r;
    }
    // The choice has outlived the resizes: from entry 2 a single Down reaches entry 3, and Enter
    // ends the program.
    t.keys("Down");
    ASSERT_TRUE(t.wait_for(13, 32, U" 3. Tamat     "));
    t.keys("Enter");
    EXPECT_EQ(t.exit_status(), "0");
}
