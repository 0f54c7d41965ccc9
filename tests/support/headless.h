// Helpers for driving screens headless.
#pragma once

#include <string>
#include <vector>

#include "platform/screen.h"
#include "platform/term_headless.h"

// Starts every test on a blank screen in the start-up colour.
inline void reset_screen() {
    screen() = Screen{};
}

// The text of a row, columns from..from+len-1, as UTF-8.
inline std::string text_at(const Screen& s, int row, int col, int len) {
    std::string bytes;
    for (int c = col; c < col + len && c < SCREEN_COLS; ++c) bytes += static_cast<char>(s.cells[row][c].ch);
    return bytes;
}
inline std::string text_at(int row, int col, int len) { return text_at(screen(), row, col, len); }

inline bool same_cells(const Screen& a, const Screen& b) {
    for (int r = 0; r < SCREEN_ROWS; ++r)
        for (int c = 0; c < SCREEN_COLS; ++c)
            if (!(a.cells[r][c] == b.cells[r][c])) return false;
    return true;
}
