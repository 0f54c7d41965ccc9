/*
 * Forks a child onto a fresh pseudo-terminal and gathers what it writes while it runs. The parent
 * polls the terminal and the standard error pipe in turns of at most 50 ms, calls then() from
 * inside that loop, and reaps the child itself, so then() must neither block for long nor wait for
 * the child.
 */
#include "support/pty_child.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

namespace {

// Appends what fd has now; false at its end.
bool take(int fd, std::string& into) {
    char buf[4096];
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) into.append(buf, static_cast<std::size_t>(n));
    return n > 0;
}

}  // namespace

PtyRun run_on_pty(const std::function<void()>& body, const std::string& ready,
                  const std::function<void(pid_t pid, int keys)>& then) {
    PtyRun r;
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    int master = -1, slave = -1, err[2];
    if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) return r;
    if (pipe(err) != 0) {
        close(master);
        close(slave);
        return r;
    }
    tcgetattr(slave, &r.at_start);
    const pid_t pid = fork();
    if (pid == 0) {
        // TIOCSCTTY needs a session leader that has no controlling terminal yet, hence setsid()
        // first.
        setsid();
        ioctl(slave, TIOCSCTTY, 0);
        dup2(slave, 0);
        dup2(slave, 1);
        dup2(err[1], 2);
        for (int fd : {master, slave, err[0], err[1]}) close(fd);
        setenv("TERM", "xterm-256color", 1);
        body();
        _exit(127);
    }
    // With a write end still open here, the last reads of err[0] would never meet the end of the
    // pipe.
    close(err[1]);
    // The slave stays open here: its modes can still be read at the end.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int status = 0;
    bool ended = false;
    while (!ended && std::chrono::steady_clock::now() < deadline) {
        pollfd fds[2] = {{master, POLLIN, 0}, {err[0], POLLIN, 0}};
        if (poll(fds, 2, 50) > 0) {
            if (fds[0].revents & POLLIN) take(master, r.shown);
            if (fds[1].revents & (POLLIN | POLLHUP)) take(err[0], r.said);
        }
        // The whole text is searched, so a `ready` split over two reads is still found.
        if (!r.ready && r.shown.find(ready) != std::string::npos) {
            r.ready = true;
            tcgetattr(slave, &r.at_ready);
            then(pid, master);
        }
        ended = waitpid(pid, &status, WNOHANG) == pid;
    }
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    } else {
        r.status = status;
        // The slave is open here, so a read of an empty master would block; the poll without
        // waiting ends the loop instead.
        for (pollfd p{master, POLLIN, 0}; poll(&p, 1, 0) > 0 && take(master, r.shown);) {
        }
        while (take(err[0], r.said)) {
        }
    }
    tcgetattr(slave, &r.at_end);
    for (int fd : {master, slave, err[0]}) close(fd);
    return r;
}
