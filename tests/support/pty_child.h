// A child process on a pseudo-terminal of 80 x 25, as a user's terminal
// would hold the program: what it showed, what it said on standard
// error, the terminal's modes along the way and how it ended.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <functional>
#include <string>

struct PtyRun {
    std::string shown;  // every byte written on the terminal
    std::string said;   // standard error (a pipe of its own)
    int status = -1;    // the wait status; -1 when it was still running at 10 s
    bool ready = false;  // `ready` was shown
    termios at_start{}, at_ready{}, at_end{};  // the terminal's modes
};

// Runs body in a child on the terminal (its standard input and output,
// TERM=xterm-256color); body must not return (it execs or _exits). Once
// the terminal shows `ready`, its modes are noted and then(pid, keys) is
// called, `keys` the terminal's side where a user types.
PtyRun run_on_pty(const std::function<void()>& body, const std::string& ready,
                  const std::function<void(pid_t pid, int keys)>& then);
