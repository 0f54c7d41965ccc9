// The program's text screen: 80 x 25 cells of a code page 437 character
// and a colour attribute. Every routine writes into these cells; the
// terminal only ever shows them (see terminal.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

constexpr int SCREEN_ROWS = 25;
constexpr int SCREEN_COLS = 80;

// Attribute: bits 0-3 foreground, bits 4-7 background, bit 8 blink.
using Attr = std::uint16_t;
constexpr Attr ATTR_BLINK = 0x100;
constexpr Attr make_attr(int fg, int bg, bool blink = false) {
    return Attr((fg & 15) | ((bg & 15) << 4) | (blink ? ATTR_BLINK : 0));
}
constexpr int attr_fg(Attr a) { return a & 15; }
constexpr int attr_bg(Attr a) { return (a >> 4) & 15; }
constexpr bool attr_blink(Attr a) { return (a & ATTR_BLINK) != 0; }

struct Cell {
    unsigned char ch = ' ';
    Attr attr = make_attr(7, 0);
    bool operator==(const Cell&) const = default;
};

enum class CursorShape { Hidden, Normal, Insert };

struct Screen {
    Cell cells[SCREEN_ROWS][SCREEN_COLS];
    int row = 0, col = 0;
    CursorShape cursor = CursorShape::Normal;
    std::string colour = "W/N";
    Attr standard = make_attr(7, 0);  // colour's standard pair, kept by set_colour
};

// The one screen the program owns.
Screen& screen();

// Colour strings: up to five comma-separated "fg/bg" pairs (standard,
// enhanced, border, background, unselected).
enum ColourPart { COLOUR_STANDARD = 0, COLOUR_ENHANCED = 1, COLOUR_BORDER = 2,
                  COLOUR_BACKGROUND = 3, COLOUR_UNSELECTED = 4 };
Attr parse_colour_pair(std::string_view pair, Attr fallback);
// The attribute of one part of a colour string. An empty standard part is
// white on black, an empty enhanced part black on white, an empty
// unselected part the standard colour.
Attr colour_attr(std::string_view colour, ColourPart part = COLOUR_STANDARD);

std::string get_colour();
// Sets the current colour string and returns the one it replaces.
std::string set_colour(std::string_view colour);

// Text in the standard colour of the current colour string, or of the
// given one. Text beyond column 79 is cut; row beyond 24 is ignored.
// The cursor ends after the text, as a screen write leaves it.
void say(int row, int col, std::string_view text);
void say(int row, int col, std::string_view text, std::string_view colour);
void say_attr(int row, int col, std::string_view text, Attr attr);
// A character `count` times, laid down as say_attr lays a text of them.
void say_repeat(int row, int col, char ch, int count, Attr attr);

// Blanks the rectangle in the current standard colour.
void clear_rect(int top, int left, int bottom, int right);
void clear_screen();
// Draws an eight-character frame (top-left, top, top-right, right,
// bottom-right, bottom, bottom-left, left) in the current standard colour.
// A frame string shorter than eight characters draws nothing.
void draw_frame(int top, int left, int bottom, int right, std::string_view frame);
extern const std::string FRAME_SINGLE;
extern const std::string FRAME_DOUBLE;

// Copies of the cells of a rectangle, row by row.
std::vector<Cell> save_cells(int top, int left, int bottom, int right);
void restore_cells(int top, int left, int bottom, int right, const std::vector<Cell>& cells);

void set_pos(int row, int col);
CursorShape cursor_shape();
void set_cursor(CursorShape shape);

// The code page 437 character of the given code as one char of a string.
inline char cp(int code) { return static_cast<char>(code); }

// Dumps the cells as text, one line a row, for tests and diagnostics
// (code page 437 bytes translated to UTF-8).
std::string screen_text();
std::string row_text(int row);
