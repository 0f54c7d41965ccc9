// The real terminal, drawn through ncursesw.
#pragma once

#include <unordered_map>

#include "platform/term/terminal.h"

class NcursesTerminal : public Terminal {
public:
    // Takes over the terminal (raw mode, keypad, colours); false when
    // there is no terminal to take.
    bool start();
    // Gives the terminal back as it was: cursor shown and of its own
    // shape, colours reset, screen cleared.
    void stop();

    void present(const Screen& s) override;
    std::optional<int> read_key(int timeout_ms) override;
    void tone(int hz, int ticks) override;
    void pause_ms(int ms) override;

private:
    void define_keys();
    void draw_all(const Screen& s);
    void show_cursor(const Screen& s);
    bool big_enough() const;
    std::optional<int> translate(int status, unsigned code) const;

    bool started_ = false;
    bool full_redraw_ = true;
    bool colours16_ = false;
    bool has_colour_ = false;
    int shape_sent_ = -1;
    Screen shown_;
    std::unordered_map<int, int> keymap_;  // curses key code -> our key
};
