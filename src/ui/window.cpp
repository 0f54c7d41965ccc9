/*
 * Provides the modal windows of the program and the layout routines under them. A window saves the
 * cells it will cover with WIN_SAVE, draws over them, waits for a key and gives them back with
 * WIN_REST. AL_BOX runs the longest path: AL_COLORS sets the box colours, COL_SPLIT reads the
 * button colours back out of them, write_message wraps the text with SPL_INTO_L and SPA_SPACIN
 * places the buttons. The current colour, cursor position and cells belong to the whole screen, so
 * the window routines put back what they change; C_EXPLODE leaves its box standing.
 */
#include "ui/window.h"

#include <algorithm>

#include "platform/term/term.h"
#include "platform/text/text.h"

SavedWindow WIN_SAVE(int top, int left, int bottom, int right) {
    return SavedWindow{top, left, bottom, right, save_cells(top, left, bottom, right)};
}

void WIN_REST(const SavedWindow& w) {
    // The cursor stays where it is at this call, not where it was when the window was saved. A
    // caller that wants the old position sets it afterwards, as AL_BOX does.
    int row = screen().row, col = screen().col;
    restore_cells(w.top, w.left, w.bottom, w.right, w.cells);
    set_pos(row, col);
}

void BOXSHADOW(int top, int left, int bottom, int right) {
    auto shade = [](int r, int c) {
        if (r >= 0 && r < SCREEN_ROWS && c >= 0 && c < SCREEN_COLS)
            screen().cells[r][c].attr = SHADOW_ATTR;
    };
    // Cells keep their characters and change their attribute alone, so text under the shadow stays
    // readable. A box at 10,20 to 18,60 darkens row 19 from column 21 to 61 and column 61 from row
    // 11 to 18.
    const int below = std::min(bottom + 1, 24);
    const int beside = std::min(right + 1, 79);
    for (int c = left + 1; c <= beside; ++c) shade(below, c);
    for (int r = top + 1; r <= bottom; ++r) shade(r, beside);
}

// Five parts between commas: AL_BOX draws its box in the first, the selected button in the second
// and the other buttons in the fifth.
void AL_COLORS() { set_colour("W+/R,N/G,,,N+/W"); }

std::array<std::string, 5> COL_SPLIT(const std::string& colour) {
    std::array<std::string, 5> parts;
    std::string rest = colour;
    // Four commas part five colours; whatever follows the fourth is the last part. The string of
    // AL_COLORS gives "W+/R", "N/G", two empty parts and "N+/W".
    for (int i = 0; i < 4; ++i) {
        auto comma = rest.find(',');
        if (comma == std::string::npos) {
            parts[i].clear();
        } else {
            parts[i] = rest.substr(0, comma);
            rest = rest.substr(comma + 1);
        }
    }
    parts[4] = rest;
    return parts;
}

std::array<std::string, 5> COL_SPLIT() { return COL_SPLIT(get_colour()); }

std::vector<std::string> SPL_INTO_L(const std::string& text, int width, int most_lines) {
    std::vector<std::string> lines;
    // A width of zero or less has to end here: the loop that cuts long words would take nothing
    // off a word and run on for good.
    if (width <= 0) return lines;
    const std::size_t w = static_cast<std::size_t>(width);
    std::string line;
    auto flush = [&] {
        lines.push_back(pad_right(line, w));
        line.clear();
    };
    std::size_t i = 0;
    // Greedy wrapping: a word joins the line if it fits with one blank before it, otherwise the
    // line is flushed. Runs of blanks count as one. With width 5, "ab abcdefgh i" gives "ab",
    // "abcde" and "fgh i", the rest of a cut word being open to the next words.
    while (i < text.size()) {
        if (text[i] == ' ') { ++i; continue; }
        std::size_t end = text.find(' ', i);
        if (end == std::string::npos) end = text.size();
        std::string word = text.substr(i, end - i);
        i = end;
        while (word.size() > w) {  // a word longer than a line is cut
            if (!line.empty()) flush();
            line = word.substr(0, w);
            flush();
            word = word.substr(w);
        }
        if (word.empty()) continue;
        if (line.empty()) line = word;
        else if (line.size() + 1 + word.size() <= w) line += " " + word;
        else { flush(); line = word; }
    }
    if (!line.empty()) flush();
    if (most_lines >= 0 && static_cast<int>(lines.size()) > most_lines) lines.resize(most_lines);
    return lines;
}

std::vector<int> SPA_SPACIN(const std::vector<std::string>& buttons, int left, int right) {
    const int n = static_cast<int>(buttons.size());
    int total = 0;
    for (const auto& b : buttons) total += static_cast<int>(b.size());
    // One equal gap before, between and after the buttons. With " YA  " and " TIDAK " from 22 to
    // 58, 37 columns less 12 leave 25, so the gap is 8 and the offsets are 9 and 22. AL_BOX adds
    // them to the left edge of its box.
    const int gap = (right - left + 1 - total) / (n + 1);
    std::vector<int> offsets;
    int at = 1 + gap;
    for (int i = 0; i < n; ++i) {
        offsets.push_back(at);
        at += static_cast<int>(buttons[i].size()) + gap;
    }
    return offsets;
}

namespace {
std::vector<std::string> style_buttons(int style) {
    switch (style) {
    case 2: return {" YA  ", " TIDAK "};
    case 3: return {" YA  ", " TIDAK ", " BATAL "};
    default: return {" OK  "};
    }
}

void write_message(const std::string& message, int top, int left, int bottom, int right) {
    const int width = right - left - 3;
    // A line end starts a line of its own (a list of faults, one a line).
    const int most = std::max(bottom - top - 5, 0);
    std::vector<std::string> lines;
    // The parts between line ends are wrapped one by one. An empty part gives no line, so two line
    // ends in a row leave no blank row.
    for (std::size_t from = 0;;) {
        const std::size_t end = message.find('\n', from);
        for (std::string& l : SPL_INTO_L(message.substr(from, end - from), width, -1))
            lines.push_back(std::move(l));
        if (end == std::string::npos) break;
        from = end + 1;
    }
    // Lines that would reach the buttons are dropped. A box from row 10 to 18 has room for three,
    // on rows 12 to 14, with the buttons on row 16.
    if (static_cast<int>(lines.size()) > most) lines.resize(most);
    if (lines.size() == 1) {
        std::string one = lines[0];
        one.erase(one.find_last_not_of(' ') + 1);
        say(top + 2, left + 2 + (width - static_cast<int>(one.size())) / 2, one);
        return;
    }
    for (std::size_t i = 0; i < lines.size(); ++i)
        say(top + 2 + static_cast<int>(i), left + 2, lines[i]);
}
}  // namespace

int AL_BOX(const std::string& message, int style, const std::vector<std::string>& buttons,
           int selected, int top, int left, int bottom, int right, bool shadow) {
    const std::vector<std::string> list = buttons.empty() ? style_buttons(style) : buttons;
    const int n = static_cast<int>(list.size());
    // The shadow needs a row below and a column to the right of the box; without them BOXSHADOW
    // would darken the frame itself.
    if (bottom >= 24 || right >= 79) shadow = false;

    const std::string old_colour = get_colour();
    const int old_row = screen().row, old_col = screen().col;
    AL_COLORS();
    const auto parts = COL_SPLIT();
    const std::string& on = parts[1];
    const std::string& off = parts[4];
    const SavedWindow saved = shadow ? WIN_SAVE(top, left, bottom + 1, right + 1)
                                     : WIN_SAVE(top, left, bottom, right);
    tone(1000, 2);
    tone(500, 3);

    clear_rect(top, left, bottom, right);
    draw_frame(top, left, bottom, right, FRAME_DOUBLE);
    if (shadow) BOXSHADOW(top, left, bottom, right);
    write_message(message, top, left, bottom, right);

    const auto offsets = SPA_SPACIN(list, left + 2, right - 2);
    auto show = [&](int i, const std::string& colour) {
        say(bottom - 2, left + offsets[i - 1], list[i - 1], colour);
    };
    for (int i = 1; i <= n; ++i) show(i, off);
    // The list has at least one button here, since an empty one was replaced by the style's, so
    // the range 1 to n is valid. The arrow keys stop at the ends, and Enter alone leaves the loop.
    int cur = std::clamp(selected, 1, n);
    show(cur, on);
    for (int key = inkey_wait(); key != K_ENTER; key = inkey_wait()) {
        show(cur, off);
        if (key == K_LEFT) cur = std::max(cur - 1, 1);
        else if (key == K_RIGHT) cur = std::min(cur + 1, n);
        show(cur, on);
    }

    // The cells go back first, then colour and cursor, since WIN_REST leaves the cursor where the
    // box left it.
    WIN_REST(saved);
    set_colour(old_colour);
    set_pos(old_row, old_col);
    return cur;
}

std::string C_BOXCHAR(int style) {
    switch (style) {
    case 1: return FRAME_SINGLE;
    case 2: return FRAME_DOUBLE;
    case 3: return "\xD5\xCD\xB8\xB3\xBE\xCD\xD4\xB3";
    case 4: return "\xD6\xC4\xB7\xBA\xBD\xC4\xD3\xBA";
    case 5: return "\xDB\xDF\xDB\xDB\xDB\xDC\xDB\xDB";
    default: return "";
    }
}

int C_EXPLODE(int top, int left, int bottom, int right, std::optional<int> start_row,
              std::optional<int> start_col, int pause, int frame_style,
              const std::string& colour) {
    // The growing box only converges on a box that lies on the screen.
    top = std::clamp(top, 0, 24);
    // The order matters: std::clamp needs its lower bound not above its upper one, so top and left
    // are brought onto the screen before they bound bottom and right.
    bottom = std::clamp(bottom, top, 24);
    left = std::clamp(left, 0, 79);
    right = std::clamp(right, left, 79);
    const std::string old_colour = get_colour();
    set_colour(colour.empty() ? old_colour : colour);
    const std::string frame = C_BOXCHAR(frame_style);
    int t = start_row.value_or((top + bottom) / 2);
    int b = t;
    int l = start_col.value_or((left + right) / 2);
    int r = l;
    // Rows grow by one and columns by two a step, each edge waiting once it has arrived. From the
    // middle of a box 5,20 to 15,60 the rows are done after five steps and the columns after ten;
    // the full box is drawn after the loop.
    while (t != top || b != bottom || l != left || r != right) {
        clear_rect(t, l, b, r);
        draw_frame(t, l, b, r, frame);
        t = std::max(std::max(t - 1, top), 0);
        b = std::min(std::min(b + 1, bottom), 24);
        l = std::max(std::max(l - 2, left), 0);
        r = std::min(std::min(r + 2, right), 79);
        if (pause > 0) pause_ms(pause * 3);
    }
    clear_rect(top, left, bottom, right);
    draw_frame(top, left, bottom, right, frame);
    set_colour(old_colour);
    return 0;
}

void MOVELEFT(int row, int col, const std::string& text) {
    const CursorShape old_shape = cursor_shape();
    set_cursor(CursorShape::Hidden);
    const int len = static_cast<int>(text.size());
    const SavedWindow saved = WIN_SAVE(row - 1, col - 1, row + 1, col + len + 1);
    draw_frame(row - 1, col - 1, row + 1, col + len + 1, FRAME_SINGLE);
    std::string turning = text;
    while (inkey_for(0.1) == 0) {
        // At most 40 characters are shown. Moving the first character to the end on each pass
        // turns the text; the test for an empty text keeps begin() + 1 inside the string.
        say(row, col, turning.substr(0, 40));
        if (!turning.empty()) std::rotate(turning.begin(), turning.begin() + 1, turning.end());
    }
    WIN_REST(saved);
    set_cursor(old_shape);
}
