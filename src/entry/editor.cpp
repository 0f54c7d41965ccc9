#include "entry/editor.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "analysis/grade.h"
#include "entry/grade_keys.h"
#include "fileset/tables.h"
#include "platform/store/store.h"
#include "platform/term/term.h"
#include "platform/text/text.h"
#include "platform/widgets/widgets.h"
#include "ui/messages.h"
#include "ui/window.h"

namespace {

const char WINDOW_COLOUR[] = "gr+/n,w+/b";
const char COLOUR_LIST[] = "N/W,N/BG,B/W,B/BG,B/W,B/BG,R/W,B/R";
constexpr int NEW_RECORD_COLOUR = 2;

// Insert mode of the cell input, toggled by Ins; each editor starts in
// the mode the input fields are in.
bool inserting = false;

bool data_changed = false;

CursorShape typing_cursor() { return inserting ? CursorShape::Insert : CursorShape::Normal; }

bool on_ghost(TableRef t) { return t.eof(); }

// ------------------------------------------------------------ cell input

bool numeric_char(int key, int decimals) {
    return (key >= '0' && key <= '9') || key == ' ' || key == '-' || key == '+' ||
           (key == '.' && decimals > 0);
}

// A number as a numeric field stores it: an optional sign, digits, and a
// point with at most the field's decimals; blank is zero.
bool numeric_value(const std::string& value, int decimals) {
    const std::string t = trim(value);
    std::size_t i = 0;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) ++i;
    int digits = 0, after = -1;
    for (; i < t.size(); ++i) {
        if (t[i] >= '0' && t[i] <= '9') {
            ++digits;
            if (after >= 0) ++after;
        } else if (t[i] == '.' && after < 0) {
            after = 0;
        } else {
            return false;
        }
    }
    return t.empty() || (digits > 0 && after <= decimals);
}

// The one-field input over a cell. Character fields take any character;
// numeric fields only what a number is written with, their first typed
// key clearing the old number, and a value that is not a number is not
// let out of the field. Ends on Enter, Esc, Up, Down, PgUp, PgDn or on
// typing past the end; returns that key.
int cell_input(int row, int col, std::string& value, char type, int decimals, Attr attr) {
    const bool numeric = type == 'N' || type == 'F';
    const int width = static_cast<int>(value.size());
    int pos = 0;
    bool first = true;
    auto may_leave = [&] { return !numeric || numeric_value(value, decimals); };
    for (;;) {
        say_attr(row, col, value, attr);
        set_pos(row, col + std::min(pos, std::max(width - 1, 0)));
        set_cursor(typing_cursor());
        const int key = inkey_wait();
        switch (key) {
        case K_ESC: return key;
        case K_ENTER: case K_UP: case K_DOWN: case K_PGUP: case K_PGDN:
            if (may_leave()) return key;
            break;
        case K_LEFT: pos = std::max(pos - 1, 0); break;
        case K_RIGHT: pos = std::min(pos + 1, std::max(width - 1, 0)); break;
        case K_HOME: pos = 0; break;
        case K_END: {
            const auto last = value.find_last_not_of(' ');
            pos = last == std::string::npos ? 0 : std::min(static_cast<int>(last) + 1, width - 1);
            break;
        }
        case K_INS: inserting = !inserting; break;
        case K_DEL:
            if (pos < width) value.erase(static_cast<std::size_t>(pos), 1), value += ' ';
            break;
        case K_BS:
            if (pos > 0) value.erase(static_cast<std::size_t>(--pos), 1), value += ' ';
            break;
        default:
            if (key < 32 || key > 255 || width == 0) break;
            if (numeric && !numeric_char(key, decimals)) continue;  // refused, silently
            if (numeric && first) value.assign(value.size(), ' ');
            if (inserting) {
                value.insert(value.begin() + pos, static_cast<char>(key));
                value.resize(static_cast<std::size_t>(width));
            } else {
                value[static_cast<std::size_t>(pos)] = static_cast<char>(key);
            }
            if (pos + 1 < width) {
                ++pos;
            } else if (may_leave()) {
                say_attr(row, col, value, attr);
                return key;
            }
        }
        first = false;
    }
}

// A grade cell of an A+-G set: two cells showing the grade as written,
// taking the keys of the entry form's grade field, or a blank (typed, or
// left by Backspace or Del). The value is the stored code; an untouched cell
// is left with its value by Enter and the moves. Returns the key that
// ended the input, as cell_input does.
int grade_cell_input(int row, int col, std::string& value, Attr attr) {
    GradeTyping t;
    t.shown = pad_right(shown_grade(value, GradeScheme::APLUS_G), 2);
    bool typed = false;
    for (;;) {
        say_attr(row, col, t.shown, attr);
        set_pos(row, col + (t.second ? 1 : 0));
        set_cursor(typing_cursor());
        const int key = inkey_wait();
        std::optional<char> code;
        switch (key) {
        case K_ESC: return key;
        case K_ENTER: case K_UP: case K_DOWN: case K_PGUP: case K_PGDN:
            if (!typed) return key;
            if (t.shown == "  ") return value = " ", key;
            if (end_grade(t) == GradeStep::Complete) code = typed_code(t);
            break;
        case K_INS: inserting = !inserting; break;
        case K_BS: case K_DEL:
            if (!typed) t = GradeTyping{};
            erase_grade(t);
            typed = true;
            break;
        default:
            if (key < 32 || key > 255) break;
            if (!typed) t = GradeTyping{};  // the first key starts the grade afresh
            typed = true;
            if (key == ' ' && !t.second) {
                say_attr(row, col, "  ", attr);
                return value = " ", key;
            }
            if (type_grade(t, key) == GradeStep::Complete) code = typed_code(t);
        }
        if (code) {
            value.assign(1, *code);
            say_attr(row, col, pad_right(shown_grade(value, GradeScheme::APLUS_G), 2), attr);
            return key;
        }
    }
}

// The key of the order in force for the table's record; empty when the
// key is not one of the set's (a change then always redraws).
std::string order_key_value(TableRef t) {
    const std::string key = t.index_key();
    if (key == KEY_WORKFAIL_RANKING || key == KEY_WORKFAIL_RANKING_APLUS) return rank_key_of(t);
    if (key == KEY_WORKFAIL_CANDIDATE || key == KEY_TM_SPM) return candidate_key_of(t);
    return {};
}

// A grade field of the result table: "MP_" followed by the subject code.
bool subject_field(TableRef t, int pos) {
    return t.field_name(pos).starts_with("MP_") && t.field_pos("Jum_MP") != 0;
}

// The candidate result rule over the record's non-blank grade fields in
// ascending subject code order, as the entry form applies it with the
// table's scheme: Jum_MP becomes their number and the counts follow the
// grades.
void recount_candidate(TableRef t) {
    std::vector<std::pair<std::string, char>> graded;  // code, grade
    for (int pos = 1; pos <= t.field_count(); ++pos) {
        const std::string grade = t.get(pos);
        if (subject_field(t, pos) && !trim(grade).empty())
            graded.emplace_back(t.field_name(pos).substr(3), grade[0]);
    }
    std::sort(graded.begin(), graded.end());
    std::vector<std::string> codes;
    std::string grades;
    for (const auto& g : graded) codes.push_back(g.first), grades += g.second;
    const GradeScheme s = table_scheme(t);
    const CandidateResult r = candidate_result(grades, codes, static_cast<int>(graded.size()), s);
    for (const auto& [name, member] : result_fields(s)) t.putn(std::string(name), r.*member);
    t.putn("Jum_MP", static_cast<long>(graded.size()));
}

// The session's hook before its first change, and whether it has run.
const BeforeChange* before_change = nullptr;
bool change_made = false;

void refuse_change(const std::string& why) { AL_BOX("Perubahan ini tidak dapat disimpan. " + why); }

// Whether a change may be made at all: the table takes changes and the
// session's first change has been announced. Told when not.
bool may_change(TableRef t) {
    std::string err;
    if (!t.writable(&err)) return refuse_change(err), false;
    if (change_made || !before_change || !*before_change) return true;
    if (!(*before_change)(&err)) return refuse_change(err), false;
    return change_made = true;
}

// Every change is on disk before the next key is read: the record is
// written in place with one sync (an appended one, then the table's
// count). A change the disk refuses is told and forgotten, so that the
// table reads as its file has it; false then, with the record current
// again while it is still there.
bool store(TableRef t) {
    std::string err;
    if (may_change(t) && t.commit(&err)) return true;
    const long record = t.recno();
    if (!err.empty()) refuse_change(err);
    if (!t.discard(&err)) AL_BOX(err);
    t.go_to(record);
    return false;
}

// ------------------------------------------------------------ the editor

struct Editor {
    TableRef table;
    bool append = false;
    bool leave_append = false;
    Browser browser;

    Editor(TableRef t, int top, int left, int bottom, int right)
        : table(t), browser(top, left, bottom, right,
                            {[t] { t.go_top(); }, [t] { t.go_bottom(); },
                             [this](long n) { return SKIPPED(table, n, append); }}) {}
    Editor(const Editor&) = delete;
    Editor& operator=(const Editor&) = delete;
};

// Handles one key of the editor loop; returns the key to handle next.
int handle_key(Editor& e, int key) {
    Browser& b = e.browser;
    const TableRef t = e.table;
    switch (key) {
    case K_F2: BANTUAN(table_scheme(t) == GradeScheme::APLUS_G); break;
    case K_DOWN: if (e.append) b.hit_bottom = true; else b.down(); break;
    case K_PGDN: if (e.append) b.hit_bottom = true; else b.page_down(); break;
    case K_UP: if (e.append) e.leave_append = true; else b.up(); break;
    case K_PGUP: if (e.append) e.leave_append = true; else b.page_up(); break;
    case K_CTRL_PGUP: if (e.append) e.leave_append = true; else b.go_top(); break;
    case K_CTRL_PGDN: if (e.append) e.leave_append = true; else b.go_bottom(); break;
    case K_INS:
        if (e.append) {
            inserting = !inserting;
            set_cursor(typing_cursor());
        }
        break;
    case K_DEL:
        if (!on_ghost(t) && may_change(t)) {
            t.deleted() ? t.recall() : t.mark_deleted();
            if (!store(t)) FRESHORDER(t, b);
        }
        break;
    case K_ENTER: {
        if (!e.append && on_ghost(t)) return K_DOWN;
        const int next = DOGET(t, b, e.append);
        if (e.append && !on_ghost(t)) {  // the new record was stored
            e.append = false;
            set_cursor(CursorShape::Hidden);
        }
        return next;
    }
    default:
        if (b.column_key(key)) break;
        if (key >= 32 && key <= 255) {
            push_key(key);  // the Enter is read first, then the key as typed
            push_key(K_ENTER);
        }
    }
    return 0;
}

// A column per field; an A+-G set's grade cells show the grade as written.
std::vector<BrowseColumn> editor_columns(TableRef t) {
    std::vector<BrowseColumn> columns = field_columns(t);
    if (table_scheme(t) != GradeScheme::APLUS_G) return columns;
    for (int pos = 1; pos <= t.field_count(); ++pos)
        if (subject_field(t, pos))
            columns[std::size_t(pos - 1)].value = [t, pos](std::string& text) {
                text = shown_grade(t.get_view(pos), GradeScheme::APLUS_G);
            };
    return columns;
}

// Past the last record: into append mode onto the ghost row, or, when a
// new record has been made, onto a fresh ghost row after it.
void onto_new_row(Editor& e) {
    Browser& b = e.browser;
    if (e.append) {
        b.refresh_current();
        b.force_stable();
        e.table.go_bottom();
    } else {
        e.append = true;
        set_cursor(typing_cursor());
    }
    b.down();
    b.force_stable();
    b.colour_row(NEW_RECORD_COLOUR);
}

}  // namespace

long SKIPPED(TableRef t, long n, bool append) {
    if (t.reccount() == 0) return 0;
    if (n == 0) {
        t.skip(0);
        return 0;
    }
    long moved = 0;
    if (n > 0) {
        if (on_ghost(t)) return 0;
        while (moved < n) {
            t.skip(1);
            if (t.eof()) {
                if (append) ++moved;
                else t.skip(-1);
                break;
            }
            ++moved;
        }
    } else {
        while (moved > n) {
            t.skip(-1);
            if (t.bof()) break;
            --moved;
        }
    }
    return moved;
}

int EXITKEY(bool append) {
    const int key = last_key();
    switch (key) {
    case K_PGDN: return append ? 0 : K_DOWN;
    case K_PGUP: return append ? 0 : K_UP;
    case K_ENTER: return K_RIGHT;
    case K_UP: case K_DOWN: return key;
    default: return key >= 32 && key <= 255 ? K_RIGHT : 0;
    }
}

void FORMATCOLU(Browser& b) {
    b.colours = COLOUR_LIST;
    for (BrowseColumn& c : b.columns) {
        c.colour = 3;
        c.hilite = 4;
    }
    b.configure();
}

void FRESHORDER(TableRef t, Browser& b) {
    const long record = t.recno();
    const bool ghost = on_ghost(t);
    b.refresh_all();
    b.force_stable();
    if (ghost) return;
    while (t.recno() != record) {
        b.up();
        b.force_stable();
        if (b.hit_top) break;
    }
}

void STATLINE(TableRef t, const Browser& b, bool append) {
    const int row = b.top() - 1;
    const int w = b.right_col();
    const std::string old = set_colour(WINDOW_COLOUR);
    say(row, w - 27, "Record ");
    if (t.reccount() == 0 && !append) {
        say(row, w - 20, "<none>               ");
    } else if (on_ghost(t)) {
        say(row, w - 40, std::string(9, ' '));
        say(row, w - 20, "                <new>");
    } else {
        say(row, w - 40, t.deleted() ? "<Deleted>" : "         ");
        // The numbers padded (or cut) to 16, then the top mark.
        char numbers[32];
        const int n = std::snprintf(numbers, sizeof numbers, "%ld/%ld", t.recno(), t.reccount());
        const int shown = std::clamp(n, 0, 16);
        say(row, w - 20, std::string_view(numbers, static_cast<std::size_t>(shown)));
        say_repeat(row, w - 20 + shown, ' ', 16 - shown, screen().standard);
        say(row, w - 4, b.hit_top ? "<bof>" : "     ");
    }
    set_colour(old);
}

int DOGET(TableRef t, Browser& b, bool append) {
    b.hit_top = false;
    STATLINE(t, b, append);
    b.force_stable();
    const CursorShape old_cursor = cursor_shape();
    const bool indexed = !t.index_key().empty();
    const std::string key_before = indexed ? order_key_value(t) : std::string();

    const int pos = b.col_pos();
    const char type = t.field_type(pos);
    const std::string original = t.get(pos);
    std::string value = original;
    int col = b.cell_col();
    if (type == 'N' || type == 'F') col += std::max(b.cell_width() - static_cast<int>(value.size()), 0);
    const bool aplus_grade = subject_field(t, pos) && table_scheme(t) == GradeScheme::APLUS_G;
    const int key = aplus_grade ? grade_cell_input(b.cell_row(), col, value, b.colour_entry(2))
                                : cell_input(b.cell_row(), col, value, type, t.field_decimals(pos),
                                             b.colour_entry(2));

    const bool numeric = type == 'N' || type == 'F';
    const bool changed = key != K_ESC && (numeric ? trim(value) != trim(original) : value != original);
    bool redraw_all = false;
    if (changed) {
        std::string err;
        const bool appending = append && on_ghost(t);
        if (!may_change(t)) {
            redraw_all = true;
        } else if (appending && !t.append_blank(&err)) {
            refuse_change(err);
        } else {
            t.put(pos, numeric ? (trim(value).empty() ? "0" : trim(value)) : value);
            if (subject_field(t, pos)) recount_candidate(t);
            if (store(t)) {
                DATABARU(2);
                // The new record, once stored, is edited like any other;
                // the highlight stays on the record, following it in the
                // order.
                append = false;
                const bool moved = key_before.empty() || order_key_value(t) != key_before;
                redraw_all = indexed && (appending || moved);
            } else {
                redraw_all = true;
            }
        }
    }
    int next = 0;
    if (redraw_all) {
        FRESHORDER(t, b);
    } else {
        b.refresh_current();
        b.force_stable();
        next = EXITKEY(append);
    }
    if (append) b.colour_row(NEW_RECORD_COLOUR);
    set_cursor(old_cursor);
    return next;
}

bool BROWSE(TableRef table, int top, int left, int bottom, int right,
            const BeforeChange& before) {
    if (!table) return false;
    // The hook of this session only, however the editor is left.
    struct Hook {
        explicit Hook(const BeforeChange& b) { before_change = &b, change_made = false; }
        ~Hook() { before_change = nullptr; }
    } hook(before);
    const std::string old_colour = set_colour(WINDOW_COLOUR);
    const CursorShape old_cursor = cursor_shape();
    const SavedWindow saved = WIN_SAVE(top, left, bottom, right);
    DATABARU(1);
    say(2, 65, "F2 : Bantuan ", "g+/b");
    say(2, 31, std::string(1, cp(16)) + "   Edit  Data   " + cp(17), "gr+/r");
    say(top + 1, left + 1, std::string(static_cast<std::size_t>(std::max(right - left - 1, 0)), ' '));

    Editor e(table, top + 2, left + 1, bottom - 1, right - 1);
    Browser& b = e.browser;
    if (table.eof()) table.go_top();
    inserting = insert_mode();
    set_cursor(CursorShape::Hidden);
    b.columns = editor_columns(table);
    b.freeze = 2;
    b.head_sep = std::string(" ") + cp(205);
    FORMATCOLU(b);
    b.force_stable();

    int next = table.reccount() == 0 ? K_DOWN : 0;
    for (;;) {
        if (next == 0 && !key_waiting()) {
            while (!b.stabilize())
                if (key_waiting()) break;
        }
        // Run before any key typed ahead, so that it goes into the new row.
        if (b.hit_bottom && (!e.append || !on_ghost(table))) onto_new_row(e);
        if (next == 0 && !key_waiting()) {
            STATLINE(table, b, e.append);
            b.force_stable();
        }
        const int key = next != 0 ? next : inkey_wait();
        next = 0;
        if (key == K_ESC) break;
        next = handle_key(e, key);
        if (e.leave_append) {
            e.leave_append = false;
            e.append = false;
            FRESHORDER(table, b);
            set_cursor(CursorShape::Hidden);
        }
    }
    set_colour(old_colour);
    set_cursor(old_cursor);
    WIN_REST(saved);
    return true;
}

bool DATABARU(int action) {
    if (action == 1) data_changed = false;
    if (action == 2) data_changed = true;
    return data_changed;
}
