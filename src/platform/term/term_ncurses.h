// The real terminal, drawn through ncursesw.
#pragma once

#include <string>
#include <unordered_map>

#include "platform/term/terminal.h"

// The letter of the terminal's line-drawing set (the VT100 alternate
// characters: 'q' horizontal, 'x' vertical, 'l' top left ...) that stands
// for a code page 437 frame, rule or block character; 0 for any other.
// Used only where no UTF-8 codeset can be had.
char line_drawing_letter(unsigned char cp437);

// The program's one fatal path. Installed first thing in main: a fatal
// signal (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) gives the terminal
// back when the screen was started, writes "raporix: dihentikan oleh
// isyarat SIGSEGV" on standard error and ends the program by that signal;
// an exception that reaches std::terminate (out of a thread, a noexcept
// function) does as end_after_exception does and ends by SIGABRT.
void install_fatal_path();
// For an exception that escaped the program: the terminal given back when
// the screen was started, then "raporix: ralat dalaman: <what>" on
// standard error. Allocates nothing (the exception may be bad_alloc).
// Returns the exit status for it.
int end_after_exception(const char* what);
inline constexpr int EXIT_INTERNAL = 70;  // sysexits' EX_SOFTWARE

class NcursesTerminal : public Terminal {
public:
    // Takes over the terminal (raw mode, keypad, colours); false when
    // there is no terminal to take or it cannot show the program (no
    // description, no cursor addressing, fewer than 8 colours), with the
    // reason in problem().
    bool start();
    const std::string& problem() const { return problem_; }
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
    bool line_drawing_ = false;  // no UTF-8: frames from the line-drawing set
    int lines_ = 0, cols_ = 0;   // the size last drawn at
    std::string problem_;
    bool colours16_ = false;
    bool has_colour_ = false;
    int shape_sent_ = -1;
    Screen shown_;
    std::unordered_map<int, int> keymap_;  // curses key code -> our key
};
