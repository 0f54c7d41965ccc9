/*
 * Edits fixed-width fields in place, one at a time, until the user leaves the form. read_fields()
 * paints them all idle and hands the current one to edit(), whose answer tells it to step on, step
 * back or stop. A value keeps its length throughout, since each insertion or deletion is evened
 * out at its end. The insert setting outlives a call, while the cursor starts at the first
 * character on every visit to a field.
 */
#include "platform/widgets/fields.h"

#include <algorithm>
#include <cctype>

#include "platform/term/term.h"

namespace {

bool inserting = false;

void show(const InputField& f, Attr attr) { say_attr(f.row, f.col, f.value, attr); }

// A '!' anywhere in the picture turns upper-casing on. The cast matters because toupper() is
// undefined for a negative char.
char as_typed(const InputField& f, int key) {
    char c = static_cast<char>(key);
    if (f.picture.find('!') != std::string::npos)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return c;
}

bool accepted(const InputField& f) { return !f.valid || f.valid(f.value); }

enum class Leave { Stay, Next, Previous, End, Cancel };

// Keys that move or delete within a field: after one, typing edits the
// old value even in a field asked again.
bool edits_in_place(int key) {
    return key == K_LEFT || key == K_RIGHT || key == K_HOME || key == K_END || key == K_DEL ||
           key == K_BS;
}

// Edits one field until the user leaves it; returns where to go.
Leave edit(InputField& f, Attr active) {
    const int width = static_cast<int>(f.value.size());
    int pos = 0;
    for (;;) {
        show(f, active);
        set_pos(f.row, f.col + std::min(pos, std::max(width - 1, 0)));
        set_cursor(inserting ? CursorShape::Insert : CursorShape::Normal);
        const int key = inkey_wait();
        if (edits_in_place(key)) f.reasked = false;
        switch (key) {
        // Esc skips the valid check, and the value keeps whatever was typed so far; the old text
        // is not put back.
        case K_ESC: return Leave::Cancel;
        case K_ENTER: if (accepted(f)) return Leave::Next; break;
        case K_PGUP: case K_PGDN: if (accepted(f)) return Leave::End; break;
        case K_UP: if (accepted(f)) return Leave::Previous; break;
        case K_DOWN: if (accepted(f)) return Leave::Next; break;
        case K_LEFT: pos = std::max(pos - 1, 0); break;
        case K_RIGHT: pos = std::min(pos + 1, width - 1); break;
        case K_HOME: pos = 0; break;
        case K_END: {
            auto last = f.value.find_last_not_of(' ');
            // Just after the last non-blank, but held on the last cell: in a field of 4, "AB  "
            // gives 2 and "ABCD" gives 3.
            pos = last == std::string::npos ? 0 : std::min(static_cast<int>(last) + 1, width - 1);
            break;
        }
        case K_INS: inserting = !inserting; break;
        case K_DEL:
            if (pos < width) { f.value.erase(pos, 1); f.value += ' '; }
            break;
        case K_BS:
            if (pos > 0) { --pos; f.value.erase(pos, 1); f.value += ' '; }
            break;
        default:
            if (key < 32 || key > 255 || width == 0) break;
            if (f.reasked) {
                f.value.assign(static_cast<std::size_t>(width), ' ');
                pos = 0;
            }
            f.reasked = false;
            if (inserting) {
                // The last character falls off the end: X typed at position 1 of "ABCD" gives
                // "AXBC".
                f.value.insert(f.value.begin() + pos, as_typed(f, key));
                f.value.resize(width);
            } else {
                f.value[pos] = as_typed(f, key);
            }
            // On the last cell a refused value leaves pos alone, so the next character typed lands
            // on the same cell.
            if (pos + 1 < width) {
                ++pos;
            } else if (accepted(f)) {  // typing out of the field moves on, as Enter does
                show(f, active);
                return Leave::Next;
            }
        }
    }
}

}  // namespace

bool insert_mode() { return inserting; }

int read_fields(std::span<InputField> fields) {
    const std::string colour = get_colour();
    const Attr active = colour_attr(colour, COLOUR_ENHANCED);
    const Attr idle = colour_attr(colour, COLOUR_UNSELECTED);
    const CursorShape old_shape = cursor_shape();
    for (const auto& f : fields) show(f, idle);
    const int n = static_cast<int>(fields.size());
    int i = 0;
    while (i < n) {
        const Leave leave = edit(fields[i], active);
        show(fields[i], idle);
        if (leave == Leave::Cancel || leave == Leave::End) break;
        // Up on the first field edits that field again.
        if (leave == Leave::Previous) i = std::max(i - 1, 0);
        else if (leave == Leave::Next) ++i;
    }
    set_cursor(old_shape);
    return last_key();
}

int read_field(InputField& field) { return read_fields({&field, 1}); }
