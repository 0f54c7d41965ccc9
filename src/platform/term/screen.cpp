/*
 * Keeps the one in-memory screen and turns colour strings into the attributes its cells carry.
 * Text goes through say to say_attr, which cuts it to the row and then moves the cursor through
 * set_pos. The current colour string and its parsed standard attribute are shared state:
 * set_colour changes both together, and say without a colour, clear_rect and draw_frame read only
 * the parsed one. Nothing here outputs to a terminal; the cells just hold the result.
 */
#include "platform/term/screen.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <functional>
#include <unordered_map>

#include "platform/term/cp437.h"
#include "platform/text/text.h"

Screen& screen() {
    static Screen s;
    return s;
}

const std::string FRAME_SINGLE = "\xDA\xC4\xBF\xB3\xD9\xC4\xC0\xB3";
const std::string FRAME_DOUBLE = "\xC9\xCD\xBB\xBA\xBC\xCD\xC8\xBA";

namespace {

// One side of a pair: colour letters combine as bits (B 1, G 2, R 4,
// W all three, N none), so "BG", "GB", "RB" and "BR" need no table.
struct Side { int colour = 0; bool bright = false; bool blink = false; bool any = false; };

Side parse_side(std::string_view text) {
    Side s;
    for (char c : text) {
        // The cast matters because code page 437 bytes above 127 can be negative as char, which
        // toupper does not accept.
        switch (std::toupper(static_cast<unsigned char>(c))) {
        case 'B': s.colour |= 1; s.any = true; break;
        case 'G': s.colour |= 2; s.any = true; break;
        case 'R': s.colour |= 4; s.any = true; break;
        case 'W': s.colour |= 7; s.any = true; break;
        case 'N': s.any = true; break;
        case '+': s.bright = true; break;
        case '*': s.blink = true; break;
        default: break;  // blanks and letters we do not know
        }
    }
    return s;
}

}  // namespace

// A blank pair gives the fallback, and a pair without a slash gets a black background. "W+/B" has
// foreground 7 + 8 = 15 and background 1, so the attribute is 0x1F. Blink belongs to the whole
// cell, so a star on either side sets it.
Attr parse_colour_pair(std::string_view pair, Attr fallback) {
    if (trim(pair).empty()) return fallback;
    auto slash = pair.find('/');
    Side fg = parse_side(pair.substr(0, slash));
    Side bg = slash == std::string_view::npos ? Side{} : parse_side(pair.substr(slash + 1));
    return make_attr(fg.colour + (fg.bright ? 8 : 0), bg.colour + (bg.bright ? 8 : 0),
                     fg.blink || bg.blink);
}

namespace {

// Parts missing from the string stay empty and take their fallback, and anything after a fifth
// comma is ignored. The standard pair is parsed first because the unselected part falls back to
// it: "W/N,N/W" gives 7 for both.
Attr parse_colour(std::string_view colour, ColourPart part) {
    std::string_view parts[5];
    std::string_view rest = colour;
    for (int i = 0; i < 5; ++i) {
        auto comma = rest.find(',');
        parts[i] = rest.substr(0, comma);
        if (comma == std::string_view::npos) break;
        rest = rest.substr(comma + 1);
    }
    Attr standard = parse_colour_pair(parts[0], make_attr(7, 0));
    switch (part) {
    case COLOUR_STANDARD: return standard;
    case COLOUR_ENHANCED: return parse_colour_pair(parts[1], make_attr(0, 7));
    case COLOUR_UNSELECTED: return parse_colour_pair(parts[4], standard);
    default: return parse_colour_pair(parts[part], make_attr(0, 0));
    }
}

}  // namespace

// Screens name a few dozen colour strings over and over, so each one's
// parts are parsed once and remembered.
Attr colour_attr(std::string_view colour, ColourPart part) {
    struct Hash {
        using is_transparent = void;
        // Together with equal_to<> this lets find take the view directly, so a remembered colour
        // is looked up without building a string.
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    using Parts = std::array<Attr, 5>;
    static std::unordered_map<std::string, Parts, Hash, std::equal_to<>> memo;
    auto it = memo.find(colour);
    if (it == memo.end()) {
        // Clearing happens before the insert, so no iterator in use is lost; callers receive
        // attributes by value and keep nothing from the table.
        if (memo.size() >= 512) memo.clear();  // a bound, whatever the settings hold
        Parts parts;
        for (int p = 0; p < 5; ++p) parts[p] = parse_colour(colour, static_cast<ColourPart>(p));
        it = memo.emplace(std::string(colour), parts).first;
    }
    return it->second[part];
}

std::string get_colour() { return screen().colour; }

std::string set_colour(std::string_view colour) {
    std::string old = screen().colour;
    screen().colour = std::string(colour);
    screen().standard = colour_attr(colour);
    return old;
}

// With col -3, "HELLO" starts at index 3, so "LO" lands in columns 0 and 1 and the cursor goes to
// column 2. A row off the screen writes no cells but still moves the cursor, clamped to the
// nearest row.
void say_attr(int row, int col, std::string_view text, Attr attr) {
    Screen& s = screen();
    if (row >= 0 && row < SCREEN_ROWS) {
        // Only the part of the text that falls on the row is laid down.
        const long first = std::max(0L, -static_cast<long>(col));
        const long last = std::min(static_cast<long>(text.size()), static_cast<long>(SCREEN_COLS) - col);
        Cell* cells = s.cells[row];
        for (long i = first; i < last; ++i) cells[col + i] = Cell{static_cast<unsigned char>(text[i]), attr};
    }
    set_pos(row, col + static_cast<int>(text.size()));
}

void say_repeat(int row, int col, char ch, int count, Attr attr) {
    // A negative count becomes zero; otherwise the cursor would be moved left of col.
    count = std::max(count, 0);
    if (row >= 0 && row < SCREEN_ROWS) {
        const int first = std::max(col, 0), last = std::min(col + count, SCREEN_COLS);
        Cell* cells = screen().cells[row];
        for (int c = first; c < last; ++c) cells[c] = Cell{static_cast<unsigned char>(ch), attr};
    }
    set_pos(row, col + count);
}

void say(int row, int col, std::string_view text) {
    say_attr(row, col, text, screen().standard);
}

void say(int row, int col, std::string_view text, std::string_view colour) {
    say_attr(row, col, text, colour_attr(colour));
}

namespace {
// Narrows the caller's own variables. A rectangle wholly off the screen comes out inverted, so the
// caller must test for that before using it.
void clip(int& top, int& left, int& bottom, int& right) {
    top = std::max(top, 0);
    left = std::max(left, 0);
    bottom = std::min(bottom, SCREEN_ROWS - 1);
    right = std::min(right, SCREEN_COLS - 1);
}
void put(Screen& s, int row, int col, unsigned char ch, Attr attr) {
    if (row >= 0 && row < SCREEN_ROWS && col >= 0 && col < SCREEN_COLS) s.cells[row][col] = Cell{ch, attr};
}
}  // namespace

void clear_rect(int top, int left, int bottom, int right) {
    clip(top, left, bottom, right);
    // A left of 90 meets a right clipped to 79 here; going on would give fill an end before its
    // start.
    if (left > right || top > bottom) return;
    Screen& s = screen();
    const Cell blank{' ', s.standard};
    // One row filled, the others copied from it (a plain block copy).
    std::fill(&s.cells[top][left], &s.cells[top][right] + 1, blank);
    for (int r = top + 1; r <= bottom; ++r)
        std::copy(&s.cells[top][left], &s.cells[top][right] + 1, &s.cells[r][left]);
}

void clear_screen() {
    clear_rect(0, 0, SCREEN_ROWS - 1, SCREEN_COLS - 1);
    set_pos(0, 0);
}

// Edges stop short of the corners, which are written last, and the inside is left as it was. When
// top equals bottom, the bottom characters replace the top ones. put drops single cells off the
// screen, so a frame partly outside still shows the rest.
void draw_frame(int top, int left, int bottom, int right, std::string_view frame) {
    if (frame.size() < 8) return;
    Screen& s = screen();
    const Attr a = s.standard;
    auto f = [&](int i) { return static_cast<unsigned char>(frame[i]); };
    for (int c = left + 1; c < right; ++c) {
        put(s, top, c, f(1), a);
        put(s, bottom, c, f(5), a);
    }
    for (int r = top + 1; r < bottom; ++r) {
        put(s, r, left, f(7), a);
        put(s, r, right, f(3), a);
    }
    put(s, top, left, f(0), a);
    put(s, top, right, f(2), a);
    put(s, bottom, right, f(4), a);
    put(s, bottom, left, f(6), a);
}

// Positions off the screen are stored as default cells, so the count always matches the rectangle
// and restore_cells can step through it in the same order.
std::vector<Cell> save_cells(int top, int left, int bottom, int right) {
    std::vector<Cell> out;
    for (int r = top; r <= bottom; ++r)
        for (int c = left; c <= right; ++c)
            out.push_back(r >= 0 && r < SCREEN_ROWS && c >= 0 && c < SCREEN_COLS
                              ? screen().cells[r][c] : Cell{});
    return out;
}

// Needs the same rectangle that was saved, since the vector holds no dimensions. Cells beyond the
// end of a short vector are left unchanged.
void restore_cells(int top, int left, int bottom, int right, const std::vector<Cell>& cells) {
    Screen& s = screen();
    std::size_t i = 0;
    for (int r = top; r <= bottom; ++r)
        for (int c = left; c <= right; ++c, ++i)
            if (i < cells.size()) put(s, r, c, cells[i].ch, cells[i].attr);
}

// Text ending exactly at the right edge asks for column 80 and leaves the cursor on 79, so the
// stored position is always a real cell.
void set_pos(int row, int col) {
    screen().row = std::clamp(row, 0, SCREEN_ROWS - 1);
    screen().col = std::clamp(col, 0, SCREEN_COLS - 1);
}

CursorShape cursor_shape() { return screen().cursor; }
void set_cursor(CursorShape shape) { screen().cursor = shape; }

// The row indexes the cells directly and must be 0 to 24.
std::string row_text(int row) {
    std::string line;
    for (int c = 0; c < SCREEN_COLS; ++c) line += static_cast<char>(screen().cells[row][c].ch);
    return cp437_to_utf8(line);
}

std::string screen_text() {
    std::string out;
    for (int r = 0; r < SCREEN_ROWS; ++r) out += row_text(r) + "\n";
    return out;
}
