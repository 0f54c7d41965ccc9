// Helpers for driving screens headless and reading them back through
// their cells.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/term/screen.h"
#include "platform/term/term_headless.h"
#include "support/temp_dir.h"

// Starts every test on a blank screen in the start-up colour.
inline void reset_screen() {
    screen() = Screen{};
}

// Fills every cell with a character and an attribute that differ from
// their neighbours', so that any cell a routine fails to put back shows.
inline void paint_pattern() {
    for (int r = 0; r < SCREEN_ROWS; ++r)
        for (int c = 0; c < SCREEN_COLS; ++c)
            screen().cells[r][c] = Cell{static_cast<unsigned char>('!' + (r * 7 + c) % 90),
                                        static_cast<Attr>((r * 31 + c * 3) % 256)};
}

// The bytes (code page 437) of a row, columns from..from+len-1.
inline std::string text_at(const Screen& s, int row, int col, int len) {
    std::string bytes;
    for (int c = col; c < col + len && c < SCREEN_COLS; ++c) bytes += static_cast<char>(s.cells[row][c].ch);
    return bytes;
}
inline std::string text_at(int row, int col, int len) { return text_at(screen(), row, col, len); }

inline Attr attr_at(const Screen& s, int row, int col) { return s.cells[row][col].attr; }
inline unsigned char char_at(const Screen& s, int row, int col) { return s.cells[row][col].ch; }

// Text and attribute of a run of cells together: the text must start at
// (row, col) and every one of its cells carry the attribute.
inline ::testing::AssertionResult shows(const Screen& s, int row, int col,
                                        const std::string& text, Attr attr) {
    const std::string got = text_at(s, row, col, static_cast<int>(text.size()));
    if (got != text)
        return ::testing::AssertionFailure()
               << "row " << row << " col " << col << ": \"" << got << "\" instead of \"" << text << "\"";
    for (int i = 0; i < static_cast<int>(text.size()); ++i)
        if (attr_at(s, row, col + i) != attr)
            return ::testing::AssertionFailure()
                   << "row " << row << " col " << col + i << ": attribute 0x" << std::hex
                   << attr_at(s, row, col + i) << " instead of 0x" << attr;
    return ::testing::AssertionSuccess();
}

// Every cell of the rectangle carries the attribute.
inline ::testing::AssertionResult rect_attr(const Screen& s, int top, int left, int bottom,
                                            int right, Attr attr) {
    for (int r = top; r <= bottom; ++r)
        for (int c = left; c <= right; ++c)
            if (attr_at(s, r, c) != attr)
                return ::testing::AssertionFailure()
                       << "row " << r << " col " << c << ": attribute 0x" << std::hex
                       << attr_at(s, r, c) << " instead of 0x" << attr;
    return ::testing::AssertionSuccess();
}

// The first cell in which two screens differ, if any.
inline ::testing::AssertionResult same_cells(const Screen& a, const Screen& b) {
    for (int r = 0; r < SCREEN_ROWS; ++r)
        for (int c = 0; c < SCREEN_COLS; ++c)
            if (!(a.cells[r][c] == b.cells[r][c]))
                return ::testing::AssertionFailure() << "cells differ first at row " << r << " col " << c;
    return ::testing::AssertionSuccess();
}

struct CellRect { int top, left, bottom, right; };

inline bool inside(const CellRect& r, int row, int col) {
    return row >= r.top && row <= r.bottom && col >= r.left && col <= r.right;
}

// Every cell is as in `before`, except the cells of the shaded
// rectangles, which keep their character and carry the shadow colour;
// the cells of `skip` are not looked at.
inline ::testing::AssertionResult only_shaded(const Screen& s, const Screen& before,
                                              const std::vector<CellRect>& shaded, const CellRect* skip = nullptr) {
    for (int r = 0; r < SCREEN_ROWS; ++r)
        for (int c = 0; c < SCREEN_COLS; ++c) {
            if (skip && inside(*skip, r, c)) continue;
            bool shade = false;
            for (const CellRect& x : shaded) shade = shade || inside(x, r, c);
            const Cell want = shade ? Cell{before.cells[r][c].ch, Attr{7}} : before.cells[r][c];
            if (!(s.cells[r][c] == want))
                return ::testing::AssertionFailure()
                       << "row " << r << " col " << c << (shade ? " should be shaded" : " should be untouched");
        }
    return ::testing::AssertionSuccess();
}

// A fresh, empty current directory for the life of the value: the
// program reads and writes its files in the current directory, so a run
// must neither see nor leave files of another.
using InFreshDir = WorkDir;

// Feeds the keys to a headless terminal and runs fn on it. The result is
// fn's value (for a procedure: true) when fn returned, nothing when the
// script ran out while fn was still waiting for a key; the screen at that
// moment is term.final_screen().
template <class Fn>
auto run_keys(HeadlessTerminal& term, const std::vector<int>& keys, Fn&& fn) {
    term.add_keys(keys);
    using R = decltype(fn());
    if constexpr (std::is_void_v<R>) {
        std::optional<bool> done;
        run_headless(term, [&] { fn(); done = true; });
        return done;
    } else {
        std::optional<R> result;
        run_headless(term, [&] { result = fn(); });
        return result;
    }
}
