// The real program ended from outside: by a signal, by a fault, or by its
// terminal going away. Each time it ends as at its own end, or at least
// gives the terminal back as it found it (out of the alternate screen,
// its modes as before) before it says why.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "support/landmarks.h"
#include "support/pty_child.h"
#include "support/temp_dir.h"
#include "support/tmux.h"

namespace {

// The program in tmux at its start menu, its pane kept when it ends;
// its process id.
pid_t at_start_menu(tmuxtest::Tmux& t) {
    t.keep_dead_pane();
    t.start("tmux-256color");
    if (!t.wait_for(landmark::BANNER)) return 0;
    t.keys("x");
    if (!t.wait_for(landmark::NEW_SET)) return 0;
    EXPECT_EQ(t.pane("#{alternate_on}"), "1");
    // The pane's shell waits for the program, its only child.
    const std::string shell = std::to_string(t.pid());
    std::ifstream children("/proc/" + shell + "/task/" + shell + "/children");
    pid_t pid = 0;
    children >> pid;
    return pid;
}

// What the fatal path says for a signal: "... isyarat SIGSEGV".
std::string fatal_message(int sig) {
    return std::string("raporix: dihentikan oleh isyarat SIG") + sigabbrev_np(sig) + "\n";
}

}  // namespace

TEST(RealEnding, SignalsThatAskTheEndEndItAsTheProgramDoes) {
    if (!tmuxtest::available()) GTEST_SKIP() << "tmux missing";
    for (int sig : {SIGHUP, SIGTERM, SIGINT, SIGQUIT}) {
        SCOPED_TRACE(strsignal(sig));
        tmuxtest::Tmux t;
        const pid_t pid = at_start_menu(t);
        ASSERT_GT(pid, 1);
        ASSERT_EQ(kill(pid, sig), 0);
        EXPECT_EQ(t.exit_status(), "0");
        ASSERT_TRUE(t.wait_dead());
        EXPECT_EQ(t.pane("#{alternate_on}"), "0");
    }
}

TEST(RealEnding, AFaultStillGivesTheTerminalBack) {
    if (!tmuxtest::available()) GTEST_SKIP() << "tmux missing";
    for (int sig : {SIGSEGV, SIGABRT, SIGBUS}) {
        SCOPED_TRACE(strsignal(sig));
        tmuxtest::Tmux t;
        const pid_t pid = at_start_menu(t);
        ASSERT_GT(pid, 1);
        ASSERT_EQ(kill(pid, sig), 0);
        // The fault still ends the program as it would have.
        EXPECT_EQ(t.exit_status(), std::to_string(128 + sig));
        ASSERT_TRUE(t.wait_dead());
        EXPECT_EQ(t.pane("#{alternate_on}"), "0");
        // Its message is on the screen the user is back on: it came
        // after the full screen was left.
        std::string message = fatal_message(sig);
        message.pop_back();
        EXPECT_TRUE(t.wait_for_in(0, 1, message));
    }
}

// On a terminal of its own: the terminal's modes are as before the
// program, the full screen is left once, and the message is on standard
// error alone.
TEST(RealEnding, AFaultPutsTheModesBackAndSaysSoOnStandardError) {
    for (int sig : {SIGSEGV, SIGABRT, SIGFPE}) {
        SCOPED_TRACE(sigabbrev_np(sig));
        TempDir dir("raporix-fatal");
        const PtyRun r = run_on_pty(
            [&] {
                if (chdir(dir.path.c_str()) == 0) execl(RAPORIX_BINARY, "raporix", static_cast<char*>(nullptr));
            },
            "RAPORIX VERSI 2001", [&](pid_t pid, int) { kill(pid, sig); });
        ASSERT_TRUE(r.ready) << r.said;
        ASSERT_TRUE(WIFSIGNALED(r.status)) << r.status;
        EXPECT_EQ(WTERMSIG(r.status), sig);
        EXPECT_EQ(r.said, fatal_message(sig));
        EXPECT_EQ(r.at_ready.c_lflag & (ICANON | ECHO), 0u);  // the screen had the terminal
        EXPECT_EQ(r.at_end.c_lflag, r.at_start.c_lflag);
        EXPECT_EQ(r.at_end.c_iflag, r.at_start.c_iflag);
        EXPECT_EQ(r.at_end.c_oflag, r.at_start.c_oflag);
        const std::string after = r.shown.substr(r.shown.find("RAPORIX VERSI 2001"));
        const std::size_t left = after.find("\033[?1049l");
        ASSERT_NE(left, std::string::npos);
        EXPECT_EQ(after.find("\033[?1049l", left + 1), std::string::npos);
        const std::size_t cursor_shown = after.rfind("\033[?25h"), hidden = after.rfind("\033[?25l");
        EXPECT_TRUE(cursor_shown != std::string::npos && (hidden == std::string::npos || hidden < cursor_shown));
        EXPECT_TRUE(after.ends_with("\r\n"));
    }
}

// A terminal that goes away without a hang-up signal (here one that is
// not the program's controlling terminal: its input simply ends) ends the
// program, where it once waited for keys for ever at full speed.
TEST(RealEnding, ATerminalWhoseInputEndsEndsTheProgram) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string slave = ptsname(master);
    WorkDir dir("raporix-eof");
    const pid_t pid = fork();
    if (pid == 0) {
        close(master);
        setsid();  // a session of its own, without a controlling terminal
        const int fd = open(slave.c_str(), O_RDWR | O_NOCTTY);
        winsize size{};
        size.ws_row = 25;
        size.ws_col = 80;
        ioctl(fd, TIOCSWINSZ, &size);
        dup2(fd, 0);
        dup2(fd, 1);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        setenv("TERM", "xterm-256color", 1);
        execl(RAPORIX_BINARY, "raporix", static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(pid, 0);
    // The banner drawn: the program waits for its key.
    std::string shown;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (shown.find("RAPORIX VERSI 2001") == std::string::npos && std::chrono::steady_clock::now() < until) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char buf[4096];
        const ssize_t n = read(master, buf, sizeof buf);
        if (n > 0) shown.append(buf, std::size_t(n));
    }
    ASSERT_NE(shown.find("RAPORIX VERSI 2001"), std::string::npos);
    close(master);
    int status = 0;
    pid_t done = 0;
    for (int i = 0; i < 100 && (done = waitpid(pid, &status, WNOHANG)) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (done == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        FAIL() << "the program went on after its terminal's input ended";
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
