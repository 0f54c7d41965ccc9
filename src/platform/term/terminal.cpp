/*
 * Serves the program's key waits, tones and pauses from one installed terminal. Keys pushed back
 * or read ahead sit in a queue that is emptied before the terminal is asked, and set_terminal
 * clears it.
 */
#include "platform/term/terminal.h"

#include <deque>

namespace {
Terminal* current = nullptr;
int last = 0;
std::deque<int> pending;  // keys read ahead or pushed back

std::optional<int> next(int timeout_ms) {
    // A queued key is returned without presenting the screen first.
    if (!pending.empty()) {
        int k = pending.front();
        pending.pop_front();
        return k;
    }
    terminal().present(screen());
    return terminal().read_key(timeout_ms);
}
}  // namespace

Terminal& terminal() {
    if (!current) throw std::logic_error("no terminal installed");
    return *current;
}

void set_terminal(Terminal* t) {
    current = t;
    pending.clear();
    last = 0;
}

int inkey_wait() {
    auto k = next(-1);
    last = k.value_or(0);
    return last;
}

int inkey_for(double seconds) {
    if (seconds <= 0) return inkey_wait();
    auto k = next(static_cast<int>(seconds * 1000 + 0.5));
    // A timed wait that ran out leaves last_key() as it was.
    if (!k) return 0;
    last = *k;
    return last;
}

int last_key() { return last; }

void push_key(int key) { pending.push_front(key); }

bool key_waiting() {
    if (!pending.empty()) return true;
    auto k = terminal().read_key(0);
    if (!k) return false;
    // The queue is empty here, so the key keeps its turn.
    pending.push_back(*k);
    return true;
}

void tone(int hz, int ticks) { terminal().tone(hz, ticks); }
void pause_ms(int ms) {
    terminal().present(screen());  // a pause exists to let the user see
    terminal().pause_ms(ms);
}
