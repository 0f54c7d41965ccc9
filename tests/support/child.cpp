/*
 * Runs a function in a forked process joined to the parent by two pipes. Report lines flow from
 * child to parent, where they are buffered and split at newlines; the other pipe carries no data,
 * and closing its write end is what releases the child. End of file on either pipe is a signal, so
 * each side must close the ends it does not use.
 */
#include "support/child.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace {
double now_ms() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

void ChildSide::report(const std::string& text) const {
    const std::string line = text + "\n";
    for (std::size_t done = 0; done < line.size();) {
        const ssize_t n = ::write(report_fd, line.data() + done, line.size() - done);
        // On a write error the rest of the line is dropped and the child carries on.
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

void ChildSide::wait_release() const {
    char c;
    while (::read(hold_fd, &c, 1) > 0) {
    }
}

Child::Child(const std::function<int(const ChildSide&)>& body) {
    int report[2], hold[2];
    // On failure pid_ stays -1, so started() is false and wait() returns 0 without blocking.
    if (pipe(report) != 0) return;
    if (pipe(hold) != 0) {
        close(report[0]);
        close(report[1]);
        return;
    }
    start_ms_ = now_ms();
    pid_ = fork();
    if (pid_ == 0) {
        close(report[0]);
        // If the child kept this copy open, its own read in wait_release would never see end of
        // file.
        close(hold[1]);
        ChildSide side;
        side.report_fd = report[1];
        side.hold_fd = hold[0];
        // _exit skips exit handlers and the flushing of stdio buffers inherited from the parent.
        _exit(body(side));
    }
    close(report[1]);
    close(hold[0]);
    report_ = report[0];
    hold_ = hold[1];
}

Child::~Child() {
    if (!waited_ && pid_ > 0) {
        ::kill(pid_, SIGKILL);
        wait();
    }
    release();
    if (report_ >= 0) close(report_);
}

std::optional<std::string> Child::line(int timeout_ms) {
    for (;;) {
        if (auto nl = partial_.find('\n'); nl != std::string::npos) {
            std::string l = partial_.substr(0, nl);
            partial_.erase(0, nl + 1);
            return l;
        }
        if (report_ < 0) return std::nullopt;
        pollfd p{report_, POLLIN, 0};
        const int ready = poll(&p, 1, timeout_ms);
        if (ready == 0) return std::nullopt;
        if (ready < 0) continue;
        char buf[8192];
        const ssize_t n = ::read(report_, buf, sizeof buf);
        // Text without a final newline is not returned. Setting report_ to -1 lets lines() tell
        // the end from a timeout.
        if (n <= 0) {
            close(report_);
            report_ = -1;
            return std::nullopt;
        }
        partial_.append(buf, static_cast<std::size_t>(n));
    }
}

std::vector<Child::Line> Child::lines(std::optional<double> kill_after_ms) {
    std::vector<Line> out;
    bool sent = false;
    for (;;) {
        int timeout = -1;
        // With a kill due at 500 and 380.4 ms gone, this waits 119 ms. A moment already past gives
        // 0, since a negative timeout would make poll wait without limit.
        if (kill_after_ms && !sent) timeout = std::max(0, int(*kill_after_ms - ms()));
        auto l = line(timeout);
        if (kill_after_ms && !sent && ms() >= *kill_after_ms) {
            kill();
            sent = true;
        }
        // After the kill the loop reads on, so lines already in the pipe are still collected.
        if (l) out.push_back({ms(), *l});
        else if (report_ < 0) break;
    }
    wait();
    return out;
}

void Child::release() {
    if (hold_ >= 0) close(hold_);
    hold_ = -1;
}

void Child::kill() {
    // Once reaped, the pid may belong to another process, so it must not be signalled.
    if (pid_ > 0 && !waited_) ::kill(pid_, SIGKILL);
}

int Child::wait() {
    if (!waited_ && pid_ > 0) {
        // A signal can interrupt waitpid, which is then retried. The status is kept, so later
        // calls return it at once.
        while (waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
        }
        waited_ = true;
    }
    return status_;
}

bool Child::killed() {
    const int s = wait();
    return WIFSIGNALED(s) && WTERMSIG(s) == SIGKILL;
}

double Child::ms() const { return now_ms() - start_ms_; }
