// The outside facilities behind the screen: showing the cells, reading
// keys, the speaker and the clock. Two sides implement it: the real
// terminal (term_ncurses.cpp) and a headless one for tests
// (term_headless.cpp).
#pragma once

#include <optional>
#include <stdexcept>

#include "platform/term/screen.h"

class Terminal {
public:
    virtual ~Terminal() = default;
    // Shows the screen's cells and cursor; called before every key wait.
    virtual void present(const Screen& s) = 0;
    // The next key, waiting at most timeout_ms (negative: without limit);
    // nothing when the time ran out.
    virtual std::optional<int> read_key(int timeout_ms) = 0;
    // A tone of hz for ticks clock ticks (18.2 a second).
    virtual void tone(int hz, int ticks) = 0;
    virtual void pause_ms(int ms) = 0;
};

// The terminal in use; the program installs one before it starts.
Terminal& terminal();
void set_terminal(Terminal* t);

// Thrown out of a key wait when the program must end at once: the
// headless script ran out, or the terminal was closed. The program's
// entry catches it, closes every table and leaves.
struct ProgramEnd : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Keyboard. A wait of 0 seconds or less waits without limit; the result
// of a timed wait that ran out is 0.
int inkey_wait();
int inkey_for(double seconds);
// The code of the last key read.
int last_key();
// Puts a key in front of the keyboard buffer: the next wait returns it.
void push_key(int key);
// True when a key is waiting (a drawing loop may stop for it).
bool key_waiting();
// Speaker and clock.
void tone(int hz, int ticks);
void pause_ms(int ms);
