/*
 * Plays scripted keys against a virtual clock that read_key and pause_ms move forward without
 * really waiting, and records what was presented and sounded.
 */
#include "platform/term/term_headless.h"

void HeadlessTerminal::add_key(int key, int delay_ms) {
    // Delays add up from the previous key's arrival, not from the current clock.
    last_at_ += delay_ms;
    if (next_ > 4096 && 2 * next_ > keys_.size()) {  // most of it read already
        keys_.erase(keys_.begin(), keys_.begin() + static_cast<long>(next_));
        next_ = 0;
    }
    keys_.push_back({key, last_at_});
}

void HeadlessTerminal::add_keys(const std::vector<int>& keys) {
    for (int k : keys) add_key(k);
}

void HeadlessTerminal::add_text(const std::string& text) {
    for (unsigned char c : text) add_key(c);
}

void HeadlessTerminal::present(const Screen& s) {
    ++presents_;
    if (recording_) frames_.push_back(s);
}

std::optional<int> HeadlessTerminal::read_key(int timeout_ms) {
    if (script_empty()) {
        if (timeout_ms == 0) return std::nullopt;  // a poll: nothing waiting
        final_ = screen();
        throw ProgramEnd("key script ended");
    }
    const Key k = keys_[next_];
    // With the clock at 0, a key due at 500 and a timeout of 200, the clock moves to 200 and the
    // key stays for a later read.
    if (timeout_ms >= 0 && k.at > clock_ + timeout_ms) {
        clock_ += timeout_ms;
        return std::nullopt;
    }
    if (k.at > clock_) clock_ = k.at;
    if (++next_ == keys_.size()) {
        keys_.clear();
        next_ = 0;
    }
    return k.key;
}

void HeadlessTerminal::tone(int hz, int ticks) { tones_.emplace_back(hz, ticks); }

void HeadlessTerminal::pause_ms(int ms) {
    clock_ += ms;
}
