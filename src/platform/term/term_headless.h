// The headless side of the terminal, for tests: keys come from a script,
// time is a virtual clock, tones are recorded. When the script runs out,
// the next wait ends the program (ProgramEnd) and the screen as it stood
// then is kept for the test to read.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/term/terminal.h"

class HeadlessTerminal : public Terminal {
public:
    // A key that arrives at once, or after a delay on the virtual clock.
    void add_key(int key, int delay_ms = 0);
    void add_keys(const std::vector<int>& keys);
    // Each character of the text as a key (code page 437 bytes).
    void add_text(const std::string& text);

    void present(const Screen& s) override;
    std::optional<int> read_key(int timeout_ms) override;
    void tone(int hz, int ticks) override;
    void pause_ms(int ms) override;

    std::int64_t clock_ms() const { return clock_; }
    const std::vector<std::pair<int, int>>& tones() const { return tones_; }
    // How many times the screen was presented (each key wait presents).
    int presents() const { return presents_; }
    // Opt-in: keep a copy of the screen at every present (before each key
    // wait and each pause), so a test can look at the frames of an
    // animation or at a dialog between two keys.
    void record_frames(bool on = true) { recording_ = on; }
    const std::vector<Screen>& frames() const { return frames_; }
    bool script_empty() const { return next_ == keys_.size(); }
    // The screen at the moment the script ran out.
    const Screen& final_screen() const { return final_; }

private:
    struct Key { int key; std::int64_t at; };
    // The script from keys_[next_] on. Emptied whenever it runs out, so
    // that a script fed as it is read keeps reusing the same room.
    std::vector<Key> keys_;
    std::size_t next_ = 0;
    std::int64_t clock_ = 0;
    std::int64_t last_at_ = 0;
    std::vector<std::pair<int, int>> tones_;
    int presents_ = 0;
    bool recording_ = false;
    std::vector<Screen> frames_;
    Screen final_;
};

// Runs fn with a headless terminal installed, until fn returns or the
// script ends the program; the previous terminal is put back after.
template <class Fn>
void run_headless(HeadlessTerminal& term, Fn&& fn) {
    set_terminal(&term);
    try {
        fn();
    } catch (const ProgramEnd&) {
    }
    set_terminal(nullptr);
}
