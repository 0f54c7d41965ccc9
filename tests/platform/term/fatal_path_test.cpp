// The program's one fatal path on a real terminal (a pseudo-terminal):
// an exception that escaped, one that reached std::terminate, a fault
// after the screen was given back. The terminal's modes come back, the
// full screen is left before the message, and the message is said once.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/term/term_ncurses.h"
#include "support/pty_child.h"

namespace {

constexpr const char* LEAVE_SCREEN = "\033[?1049l";  // xterm's rmcup
constexpr const char* READY = "<sedia>";

// What the child does with the terminal taken, once the parent's key came.
enum class Ending { Escaped, FromAThread, FaultAfterStop };

[[noreturn]] void child(Ending how) {
    install_fatal_path();
    NcursesTerminal term;
    if (!term.start()) _exit(120);
    if (how == Ending::FaultAfterStop) term.stop();
    if (write(STDOUT_FILENO, READY, 7) != 7) _exit(121);
    char key;
    if (read(STDIN_FILENO, &key, 1) != 1) _exit(122);
    switch (how) {
    case Ending::Escaped: _exit(end_after_exception("ujian: jadual pecah"));
    case Ending::FromAThread:
        std::thread([] { throw std::runtime_error("ujian: benang pecah"); }).join();
        break;
    case Ending::FaultAfterStop: raise(SIGSEGV); break;
    }
    _exit(123);
}

bool same_modes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag;
}

}  // namespace

TEST(FatalPath, GivesTheTerminalBackBeforeItsMessage) {
    struct Case {
        const char* name;
        Ending how;
        bool exited;  // else ended by the signal
        int code;     // exit status or signal
        std::string said;
        bool raw_at_ready;  // the screen still taken when the end came
    };
    const Case cases[] = {
        {"an exception that escaped", Ending::Escaped, true, EXIT_INTERNAL,
         "raporix: ralat dalaman: ujian: jadual pecah\n", true},
        {"an exception out of a thread", Ending::FromAThread, false, SIGABRT,
         "raporix: ralat dalaman: ujian: benang pecah\n", true},
        {"a fault after the screen was given back", Ending::FaultAfterStop, false, SIGSEGV,
         "raporix: dihentikan oleh isyarat SIGSEGV\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PtyRun r = run_on_pty([&] { child(c.how); }, READY, [](pid_t, int keys) {
            // The key that lets it go on (a line, for a terminal given back).
            EXPECT_EQ(write(keys, "x\r", 2), 2);
        });
        ASSERT_TRUE(r.ready) << r.said;
        ASSERT_NE(r.status, -1);
        if (c.exited) {
            ASSERT_TRUE(WIFEXITED(r.status));
            EXPECT_EQ(WEXITSTATUS(r.status), c.code);
        } else {
            ASSERT_TRUE(WIFSIGNALED(r.status));
            EXPECT_EQ(WTERMSIG(r.status), c.code);
        }
        EXPECT_EQ(r.said, c.said);
        EXPECT_EQ((r.at_ready.c_lflag & ICANON) == 0, c.raw_at_ready);
        EXPECT_TRUE(same_modes(r.at_end, r.at_start));
        // The full screen is left once by the fatal path; never again
        // once the stop has given it back.
        const std::string after = r.shown.substr(r.shown.find(READY));
        const std::size_t left = after.find(LEAVE_SCREEN);
        EXPECT_EQ(left != std::string::npos, c.raw_at_ready);
        if (left != std::string::npos) {
            EXPECT_EQ(after.find(LEAVE_SCREEN, left + 1), std::string::npos);
        }
    }
}
