/*
 * Lets the user choose one of several texts by arrows, paging keys or first letter, and returns
 * its number counted from 1, or 0 when nothing was chosen or there was nothing to choose from.
 * prompt_menu() repaints just the entries it leaves and enters, and a matching letter chooses at
 * once. pick_list() redraws its whole window before each key, and a letter only moves the
 * highlight. The wrap setting affects prompt_menu() alone.
 */
#include "platform/widgets/menu.h"

#include <algorithm>
#include <cctype>

#include "platform/term/term.h"
#include "platform/text/text.h"

namespace {
bool wrap = false;

char first_char(const std::string& prompt) {
    auto p = prompt.find_first_not_of(' ');
    return p == std::string::npos ? '\0' : prompt[p];
}

// The range check keeps special keys above 255 out and toupper() within its defined arguments;
// '\0' is what first_char() gives for a blank prompt, which so matches no key.
bool same_letter(int key, char c) {
    if (key < 1 || key > 255 || c == '\0') return false;
    return std::toupper(key) == std::toupper(static_cast<unsigned char>(c));
}
}  // namespace

bool menu_wrap() { return wrap; }
void set_menu_wrap(bool on) { wrap = on; }

int prompt_menu(const std::vector<MenuItem>& items, int start) {
    const int n = static_cast<int>(items.size());
    if (n == 0) return 0;
    const std::string colour = get_colour();
    const Attr normal = colour_attr(colour, COLOUR_STANDARD);
    const Attr high = colour_attr(colour, COLOUR_ENHANCED);
    for (const auto& it : items) say_attr(it.row, it.col, it.prompt, normal);

    int cur = std::clamp(start, 1, n);
    // The old entry is painted first, so landing on the current one still ends highlighted and
    // runs on_highlight again. The first call, with to equal to cur, relies on this.
    auto land = [&](int to) {
        const MenuItem& old = items[cur - 1];
        say_attr(old.row, old.col, old.prompt, normal);
        cur = to;
        const MenuItem& it = items[cur - 1];
        say_attr(it.row, it.col, it.prompt, high);
        if (it.on_highlight) it.on_highlight();
    };
    land(cur);

    int chosen = -1;
    while (chosen < 0) {
        int key = inkey_wait();
        switch (key) {
        case K_UP: case K_LEFT:
            if (cur > 1) land(cur - 1);
            else if (wrap) land(n);
            break;
        case K_DOWN: case K_RIGHT:
            if (cur < n) land(cur + 1);
            else if (wrap) land(1);
            break;
        case K_HOME: land(1); break;
        case K_END: land(n); break;
        case K_ENTER: case K_PGUP: case K_PGDN: chosen = cur; break;
        case K_ESC: chosen = 0; break;
        default:
            for (int i = 0; i < n; ++i) {
                if (same_letter(key, first_char(items[i].prompt))) {
                    // The first entry with the letter wins. Its on_highlight has run by the time
                    // the menu returns, but is not repeated if the highlight was already there.
                    if (i + 1 != cur) land(i + 1);
                    chosen = i + 1;
                    break;
                }
            }
        }
    }
    set_pos(23, 0);
    return chosen;
}

int pick_list(int top, int left, int bottom, int right,
              const std::vector<std::string>& items, int start) {
    const int n = static_cast<int>(items.size());
    const int height = bottom - top + 1;
    const std::size_t width = static_cast<std::size_t>(std::max(right - left + 1, 0));
    if (n == 0 || height <= 0) return 0;
    const std::string colour = get_colour();
    const Attr normal = colour_attr(colour, COLOUR_STANDARD);
    const Attr high = colour_attr(colour, COLOUR_ENHANCED);

    int cur = std::clamp(start, 1, n);
    int first = 1;  // entry shown on the top row
    auto draw = [&] {
        // Scrolls no further than needed to keep cur in the window: with height 5, first 1 and cur
        // 8, first becomes 4 and entries 4 to 8 show.
        first = std::clamp(first, std::max(1, cur - height + 1), cur);
        for (int r = 0; r < height; ++r) {
            int i = first + r;
            std::string text = i <= n ? pad_right(items[i - 1], width) : std::string(width, ' ');
            say_attr(top + r, left, text, i == cur ? high : normal);
        }
    };

    for (;;) {
        draw();
        set_pos(top + cur - first, left);
        int key = inkey_wait();
        switch (key) {
        case K_UP: cur = std::max(cur - 1, 1); break;
        case K_DOWN: cur = std::min(cur + 1, n); break;
        // Moving first along with cur keeps the highlight on its screen row, until the clamp after
        // the switch stops the window at an end of the list.
        case K_PGUP: cur = std::max(cur - height, 1); first -= height; break;
        case K_PGDN: cur = std::min(cur + height, n); first += height; break;
        case K_HOME: case K_CTRL_PGUP: cur = 1; break;
        case K_END: case K_CTRL_PGDN: cur = n; break;
        case K_ENTER: return cur;
        case K_ESC: return 0;
        default:
            if (key >= 32 && key <= 255) {
                // Searches from the entry after cur, round the end and back to cur itself: with n
                // 5 and cur 3 the order is 4, 5, 1, 2, 3. Repeating a letter thus steps through
                // its entries.
                for (int step = 1; step <= n; ++step) {
                    int i = (cur - 1 + step) % n;
                    std::string t = trim(items[i]);
                    if (!t.empty() && same_letter(key, t[0])) { cur = i + 1; break; }
                }
            }
        }
        first = std::clamp(first, 1, std::max(1, n - height + 1));
    }
}
