// The one way the tests and trials run something in a child process: the
// child runs a function and ends with its value; it tells the parent what
// it does one line at a time, and may wait until the parent releases it.
// The parent reads the lines (with the moment each came), can kill the
// child and learns how it ended.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

// The child's side.
class ChildSide {
public:
    // One write a line: a line is never torn by a kill.
    void report(const std::string& line) const;
    // Waits until the parent calls release() (or ends).
    void wait_release() const;
    int report_fd = -1, hold_fd = -1;
};

class Child {
public:
    // Forks; the child runs body and _exits with its value.
    explicit Child(const std::function<int(const ChildSide&)>& body);
    // A child still running is killed; the child is waited for.
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool started() const { return pid_ > 0; }
    // The next line the child reported; nothing at its end, or when
    // timeout_ms (if not negative) ran out first.
    std::optional<std::string> line(int timeout_ms = -1);
    // Every line until the child ends, each with the milliseconds since
    // the fork; with kill_after_ms, SIGKILL at that moment.
    struct Line {
        double at_ms;
        std::string text;
    };
    std::vector<Line> lines(std::optional<double> kill_after_ms = std::nullopt);
    void release();
    void kill();
    // Waits for the end; its wait status.
    int wait();
    bool killed();  // ended by SIGKILL
    double ms() const;  // since the fork

private:
    pid_t pid_ = -1;
    int report_ = -1, hold_ = -1;
    std::string partial_;
    bool waited_ = false;
    int status_ = 0;
    double start_ms_ = 0;
};
