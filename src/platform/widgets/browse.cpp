/*
 * Shows a scrolling window of rows and columns over a source that can only go to its top, go to
 * its bottom and step relative to where it stands. Between calls the source rests on the record of
 * the highlighted row, row_pos_; drawing another row steps there and back. Movement methods move
 * the source and mark rows as not valid, and stabilize then draws one such row per call, so that a
 * key loop can break in between. While reposition_ is set, row_pos_ is only the wished row,
 * settled by the next stabilize. table_source supplies a filtered table as source, and browse_view
 * runs the key loop.
 */
#include "platform/widgets/browse.h"

#include <algorithm>
#include <cstdlib>

#include "platform/store/store.h"
#include "platform/term/term.h"
#include "platform/text/text.h"

// ------------------------------------------------------------ data source

BrowseSource table_source(TableRef table, std::function<bool()> filter) {
    // The filter is asked only when the table is on a record. step moves its own copy of table and
    // then asks ok, which holds another, so the copies must share one position.
    auto ok = [table, filter] { return !table.eof() && (!filter || filter()); };
    // One row in the direction; 0, and the table back where it was, when
    // there is none.
    auto step = [table, ok](long dir) -> long {
        const long from = table.recno();
        for (;;) {
            table.skip(dir);
            // Only the end that lies in the direction of travel stops the search.
            if (dir > 0 ? table.eof() : table.bof()) {
                table.go_to(from);
                return 0;
            }
            if (ok()) return 1;
        }
    };
    BrowseSource s;
    s.go_top = [table, ok, step] {
        table.go_top();
        // The first record may fail the filter; step then looks for the next that passes. With
        // none at all the table goes to record 0 instead of staying on a rejected row.
        if (!table.eof() && !ok() && step(1) == 0) table.go_to(0);
    };
    s.go_bottom = [table, ok, step] {
        table.go_bottom();
        if (!table.eof() && !ok() && step(-1) == 0) table.go_to(0);
    };
    s.skip = [ok, step](long n) -> long {
        // Returns the signed number of rows really moved. With three matching rows below, skip(5)
        // returns 3 and rests on the third, because the failing step goes back to where it began.
        if (!ok()) return 0;  // no row to start from
        const long dir = n < 0 ? -1 : 1;
        long moved = 0;
        while (moved != n && step(dir) != 0) moved += dir;
        return moved;
    };
    return s;
}

std::vector<BrowseColumn> field_columns(TableRef table) {
    std::vector<BrowseColumn> cols;
    // Fields count from 1. Each column's function keeps its own pos and reads whatever record the
    // table is on when called.
    for (int pos = 1; pos <= table.field_count(); ++pos) {
        BrowseColumn c;
        c.heading = table.field_name(pos);
        c.value = [table, pos](std::string& text) { text.assign(table.get_view(pos)); };
        c.right_align = table.field_type(pos) == 'N';
        cols.push_back(std::move(c));
    }
    return cols;
}

// ------------------------------------------------------------ the browser

Browser::Browser(int top, int left, int bottom, int right, BrowseSource source)
    : top_(top), left_(left), bottom_(bottom), right_(right), source_(std::move(source)) {}

// Entries count from 1. A number outside the list gets entry 1, and before configure has filled
// the list, the attribute of an empty colour text.
Attr Browser::colour_entry(int entry) const {
    if (entry >= 1 && entry <= static_cast<int>(attrs_.size())) return attrs_[entry - 1];
    return attrs_.empty() ? colour_attr("") : attrs_[0];
}

void Browser::configure() {
    if (colours.empty()) colours = get_colour();
    attrs_ = {colour_attr(colours, COLOUR_STANDARD), colour_attr(colours, COLOUR_ENHANCED)};
    // Entries 1 and 2 are set above, so only the third item onward is parsed here. In "a,b,c" the
    // items start at 0, 2 and 4; "c" becomes entry 3, and from = 6 then passes the size 5 and ends
    // the loop.
    std::size_t from = 0;
    for (int n = 0; from <= colours.size(); ++n) {
        std::size_t comma = colours.find(',', from);
        if (comma == std::string::npos) comma = colours.size();
        if (n >= 2) attrs_.push_back(parse_colour_pair(colours.substr(from, comma - from), attrs_[0]));
        from = comma + 1;
    }

    for (BrowseColumn& c : columns) {
        // A width already set is kept. Otherwise it is measured from the heading and the current
        // record alone, so a longer value in a later record is cut.
        if (c.width > 0) continue;
        cell_.clear();
        if (c.value) c.value(cell_);
        c.width = static_cast<int>(std::max(c.heading.size(), cell_.size()));
        if (c.width == 0) c.width = 1;
    }
    const int n = col_count();
    freeze = std::clamp(freeze, 0, n);
    const int head_rows = head_sep.empty() ? 1 : 2;
    data_top_ = top_ + head_rows;
    rows_ = std::max(bottom_ - top_ + 1 - head_rows, 1);
    row_pos_ = std::clamp(row_pos_, 1, rows_);
    col_pos_ = std::clamp(col_pos_, 1, std::max(n, 1));
    // Columns count from 1 here, and the first panned one may not lie among the frozen. The upper
    // limit is raised to freeze + 1 because clamp needs low <= high even when all columns are
    // frozen.
    left_visible_ = std::clamp(left_visible_, freeze + 1, std::max(n, freeze + 1));
    // Rows are numbered from 1, so element 0 stays unused.
    valid_.assign(static_cast<std::size_t>(rows_) + 1, false);
    row_colour_.assign(static_cast<std::size_t>(rows_) + 1, 0);
    // Placed here first, since show_column returns at once for a frozen column.
    place_columns();
    show_column(col_pos_);
    configured_ = true;
    headings_drawn_ = false;
    reposition_ = true;
}

// The layout is put off until first use, so that the caller can set columns, separators and freeze
// after construction.
void Browser::ensure_layout() {
    if (!configured_) configure();
}

// Frozen columns first, then from left_visible_ as many as fit whole; the
// first unfrozen one is shown cut rather than not at all.
void Browser::place_columns() {
    placed_.clear();
    const int n = col_count();
    // One past the last usable screen column. With left 0, right 19, a one-wide gap, three columns
    // of width 8 and one frozen, the first two go to 0 and 9; the third would have 2 cells left
    // and is dropped, so right_visible_ is 2.
    const int limit = right_ + 1;
    const int gap = static_cast<int>(col_sep.size());
    int x = left_;
    bool unfrozen_shown = false;
    right_visible_ = freeze;
    for (int c = 0; c < n; ++c) {
        // c counts from 0 and left_visible_ from 1: this skips the unfrozen columns panned off to
        // the left.
        if (c >= freeze && c < left_visible_ - 1) continue;
        const int sep = placed_.empty() ? 0 : gap;
        const int avail = limit - x - sep;
        const int w = columns[static_cast<std::size_t>(c)].width;
        if (avail <= 0) break;
        const bool may_cut = c < freeze || !unfrozen_shown;
        if (w > avail && !may_cut) break;
        placed_.push_back({c, x + sep, std::min(w, avail)});
        x += sep + std::min(w, avail);
        if (c >= freeze) {
            unfrozen_shown = true;
            right_visible_ = c + 1;
        }
    }
}

// Brings a column on screen, panning as needed; the rows are drawn afresh
// when the columns moved.
void Browser::show_column(int col) {
    if (col <= freeze) return;
    const int before = left_visible_;
    if (col < left_visible_) left_visible_ = col;
    place_columns();
    // Pans one column at a time until col fits. It ends at the latest when col is itself the first
    // unfrozen column, which may be cut.
    while (col > right_visible_ && left_visible_ < col) {
        ++left_visible_;
        place_columns();
    }
    if (left_visible_ != before) {
        headings_drawn_ = false;
        std::fill(valid_.begin(), valid_.end(), false);
    }
}

// Takes a column counted from 0, while col_pos_ counts from 1. Null when the column is not on
// screen.
const Browser::Placed* Browser::placed(int column) const {
    for (const Placed& p : placed_)
        if (p.column == column) return &p;
    return nullptr;
}

int Browser::cell_row() const { return data_top_ + row_pos_ - 1; }
int Browser::cell_col() const {
    const Placed* p = placed(col_pos_ - 1);
    return p ? p->x : left_;
}
int Browser::cell_width() const {
    const Placed* p = placed(col_pos_ - 1);
    return p ? p->width : 0;
}

// The text in `width` cells: cut to them, or padded with blanks on the
// right (on the left when right-aligned).
void Browser::draw_cell(int y, int x, std::string_view text, int width, bool right_align, Attr attr) {
    // Text that is too long loses its end, also when right-aligned.
    const int shown = std::min(static_cast<int>(text.size()), width);
    const int pad = width - shown;
    if (right_align && pad > 0) say_repeat(y, x, ' ', pad, attr);
    say_attr(y, right_align ? x + pad : x, text.substr(0, static_cast<std::size_t>(shown)), attr);
    if (!right_align && pad > 0) say_repeat(y, x + shown, ' ', pad, attr);
}

void Browser::draw_headings() {
    const Attr base = colour_entry(1);
    const int width = right_ - left_ + 1;
    say_repeat(top_, left_, ' ', width, base);
    for (const Placed& p : placed_)
        draw_cell(top_, p.x, columns[static_cast<std::size_t>(p.column)].heading, p.width, false, base);
    if (head_sep.empty()) return;
    // The last character of head_sep draws the line; those before it fill the start of each gap.
    // "-+-" over a gap of 3 writes "-+" and then one "-".
    const char line = head_sep.back();
    const std::string_view gap_text = std::string_view(head_sep).substr(0, head_sep.size() - 1);
    say_repeat(top_ + 1, left_, ' ', width, base);
    int prev_end = -1;
    for (const Placed& p : placed_) {
        if (prev_end >= 0 && p.x > prev_end) {
            // The gap's own characters, then the line's character to its end.
            const std::string_view g = gap_text.substr(0, static_cast<std::size_t>(p.x - prev_end));
            say_attr(top_ + 1, prev_end, g, base);
            say_repeat(top_ + 1, prev_end + static_cast<int>(g.size()), line,
                       p.x - prev_end - static_cast<int>(g.size()), base);
        }
        say_repeat(top_ + 1, p.x, line, p.width, base);
        prev_end = p.x + p.width;
    }
}

// Reads the row's record (stepping there from the highlighted row and
// back) and writes its cells.
void Browser::draw_row(int row) {
    const long d = row - row_pos_;
    // A skip that falls short means the row lies beyond the data, and its cells are drawn blank.
    // From row 3 to row 5 with one record below, moved is 1, not 2.
    const long moved = d == 0 ? 0 : source_.skip(d);
    const bool has_record = moved == d;
    const int override_entry = row_colour_[static_cast<std::size_t>(row)];
    const int y = data_top_ + row - 1;
    const Attr base = colour_entry(1);
    say_repeat(y, left_, ' ', right_ - left_ + 1, base);
    int prev_end = -1;
    for (const Placed& p : placed_) {
        const BrowseColumn& c = columns[static_cast<std::size_t>(p.column)];
        if (prev_end >= 0 && p.x > prev_end) draw_cell(y, prev_end, col_sep, p.x - prev_end, false, base);
        // Later choices win: the column's own colour, then the highlight, then a colour set for
        // the whole row, where 0 means none.
        int entry = c.colour;
        if (row == row_pos_ && p.column == col_pos_ - 1) entry = c.hilite;
        if (override_entry) entry = override_entry;
        cell_.clear();
        if (has_record && c.value) c.value(cell_);
        draw_cell(y, p.x, cell_, p.width, c.right_align, colour_entry(entry));
        prev_end = p.x + p.width;
    }
    // Goes back by the steps really made, not by d, or the source would no longer rest on the
    // highlighted row's record.
    if (moved != 0) source_.skip(-moved);
    valid_[static_cast<std::size_t>(row)] = true;
}

bool Browser::stable() const {
    // configured_ is tested first: before the layout exists valid_ may be empty, and begin() + 1
    // would be out of range.
    return configured_ && !reposition_ && headings_drawn_ &&
           std::all_of(valid_.begin() + 1, valid_.end(), [](bool v) { return v; });
}

bool Browser::stabilize() {
    ensure_layout();
    // Must come before any row is drawn, since draw_row counts its steps from row_pos_.
    if (reposition_) {
        reposition(row_pos_, fill_bottom_);
        reposition_ = fill_bottom_ = false;
    }
    if (!headings_drawn_) {
        draw_headings();
        headings_drawn_ = true;
    }
    // Draws the first row not yet valid and returns false if another remains. With 17 rows to
    // draw, 16 calls return false and the 17th returns true with the cursor on the highlighted
    // cell.
    for (int r = 1; r <= rows_; ++r) {
        if (valid_[static_cast<std::size_t>(r)]) continue;
        draw_row(r);
        for (int rest = r + 1; rest <= rows_; ++rest)
            if (!valid_[static_cast<std::size_t>(rest)]) return false;
        break;
    }
    set_pos(cell_row(), cell_col());
    return true;
}

// Draws everything without looking for a waiting key.
void Browser::force_stable() {
    while (!stabilize()) {
    }
}

// Puts the current record on the desired row, or higher when fewer rows
// lie above it; with fill_bottom, lower too, so that the rows below are
// used when the end of the table is near.
void Browser::reposition(int desired, bool fill_bottom) {
    if (fill_bottom) {
        const long below = source_.skip(rows_ - 1);
        source_.skip(-below);
        // With 10 rows and 3 records below, the current record goes at least as low as row 7,
        // leaving rows 8 to 10 for those three.
        desired = std::max<long>(desired, rows_ - below);
    }
    desired = std::clamp(desired, 1, rows_);
    // Counts the records above by stepping up to them and back. A wish for row 7 with only 4
    // records above gives row 5, and the source is again on its record.
    const long above = -source_.skip(-(desired - 1));
    const long back = above > 0 ? source_.skip(above) : 0;
    row_pos_ = static_cast<int>(back) + 1;
}

void Browser::invalidate(int row) {
    if (row >= 1 && row <= rows_) valid_[static_cast<std::size_t>(row)] = false;
}

void Browser::invalidate_all() {
    std::fill(valid_.begin(), valid_.end(), false);
    // Row colours belong to the records shown, which may now be others.
    std::fill(row_colour_.begin(), row_colour_.end(), 0);
}

// Moves the drawn rows up (by > 0) or down on screen, as a one-row step
// beyond the window's edge does, so that only the new row must be read.
void Browser::scroll(int by) {
    // No drawn row would stay in the window, so nothing is copied.
    if (std::abs(by) >= rows_) {
        std::fill(valid_.begin(), valid_.end(), false);
        std::fill(row_colour_.begin(), row_colour_.end(), 0);
        return;
    }
    Screen& s = screen();
    auto move_row = [&](int to, int from) {
        // The window may reach past the screen; rows and columns outside it are not copied.
        const int yt = data_top_ + to - 1, yf = data_top_ + from - 1;
        for (int c = std::max(left_, 0); c <= std::min(right_, SCREEN_COLS - 1); ++c)
            if (yt >= 0 && yt < SCREEN_ROWS && yf >= 0 && yf < SCREEN_ROWS) s.cells[yt][c] = s.cells[yf][c];
        // The flag and the colour travel with the row, so a row that was waiting to be drawn still
        // is at its new place.
        valid_[static_cast<std::size_t>(to)] = valid_[static_cast<std::size_t>(from)];
        row_colour_[static_cast<std::size_t>(to)] = row_colour_[static_cast<std::size_t>(from)];
    };
    auto clear_row = [&](int r) {
        valid_[static_cast<std::size_t>(r)] = false;
        row_colour_[static_cast<std::size_t>(r)] = 0;
    };
    // The copying order keeps a row from being overwritten before it is read: from the top when
    // moving up, from the bottom when moving down. With 10 rows and by = 2, rows 3 to 10 go to 1
    // to 8, and 9 and 10 are left to be drawn.
    if (by > 0) {
        for (int r = 1; r + by <= rows_; ++r) move_row(r, r + by);
        for (int r = rows_ - by + 1; r <= rows_; ++r) clear_row(r);
    } else {
        for (int r = rows_; r + by >= 1; --r) move_row(r, r + by);
        for (int r = 1; r <= -by; ++r) clear_row(r);
    }
}

void Browser::move_rows(long n) {
    ensure_layout();
    hit_top = hit_bottom = false;
    const long moved = source_.skip(n);
    // The end is reported only when not one row could be moved; a shorter move than asked counts
    // as a move.
    if (moved == 0) {
        (n > 0 ? hit_bottom : hit_top) = true;
        return;
    }
    const long target = row_pos_ + moved;
    // Done before scroll, which carries the mark along, so that the old row is redrawn without its
    // highlight. From row 10 of 10, one step down gives target 11 and scroll(1): the old row moves
    // to 9, and only rows 9 and 10 are read again.
    invalidate(row_pos_);
    if (target < 1 || target > rows_) {
        const int row = static_cast<int>(std::clamp<long>(target, 1, rows_));
        scroll(static_cast<int>(target - row));
        row_pos_ = row;
    } else {
        row_pos_ = static_cast<int>(target);
    }
    invalidate(row_pos_);
}

void Browser::up() { move_rows(-1); }
void Browser::down() { move_rows(1); }

void Browser::page_down() {
    ensure_layout();
    hit_top = hit_bottom = false;
    // Near the end this moves by fewer rows and still succeeds. fill_bottom_ then keeps the last
    // page full where there are enough records.
    if (source_.skip(rows_) == 0) {
        hit_bottom = true;
        return;
    }
    refresh_all();
    fill_bottom_ = true;
}

void Browser::page_up() {
    ensure_layout();
    hit_top = hit_bottom = false;
    if (source_.skip(-rows_) == 0) {
        hit_top = true;
        return;
    }
    refresh_all();
}

void Browser::go_top() {
    ensure_layout();
    hit_top = hit_bottom = false;
    source_.go_top();
    row_pos_ = 1;
    refresh_all();
}

void Browser::go_bottom() {
    ensure_layout();
    hit_top = hit_bottom = false;
    source_.go_bottom();
    // Only a wish: with fewer records than rows, reposition settles on a higher row.
    row_pos_ = rows_;
    refresh_all();
    fill_bottom_ = true;
}

void Browser::left() {
    ensure_layout();
    if (col_pos_ <= 1) return;
    // The highlight moves within the row, so that row is redrawn even if no panning follows.
    invalidate(row_pos_);
    show_column(--col_pos_);
}

void Browser::right() {
    ensure_layout();
    if (col_pos_ >= col_count()) return;
    invalidate(row_pos_);
    show_column(++col_pos_);
}

void Browser::home() {
    ensure_layout();
    invalidate(row_pos_);
    // Stays within the columns on screen and does not pan: the first frozen column, or the
    // leftmost one shown.
    col_pos_ = freeze > 0 ? 1 : std::min(left_visible_, std::max(col_count(), 1));
}

void Browser::end() {
    ensure_layout();
    invalidate(row_pos_);
    col_pos_ = std::max(right_visible_, 1);
}

void Browser::pan_left() {
    ensure_layout();
    if (left_visible_ <= freeze + 1) return;
    --left_visible_;
    place_columns();
    // Panning left can push the highlighted column off the right edge; the highlight then moves to
    // the last column shown.
    if (col_pos_ > freeze && col_pos_ > right_visible_) col_pos_ = right_visible_;
    headings_drawn_ = false;
    std::fill(valid_.begin(), valid_.end(), false);
}

void Browser::pan_right() {
    ensure_layout();
    if (right_visible_ >= col_count()) return;
    ++left_visible_;
    place_columns();
    // The reverse case: a highlighted column that has gone off on the left hands the highlight to
    // the first unfrozen one. A frozen column keeps it.
    if (col_pos_ > freeze && col_pos_ < left_visible_) col_pos_ = left_visible_;
    headings_drawn_ = false;
    std::fill(valid_.begin(), valid_.end(), false);
}

void Browser::pan_home() {
    ensure_layout();
    invalidate(row_pos_);
    col_pos_ = 1;
    // Asks for the first unfrozen column, not column 1, which may be frozen and would then cause
    // no panning.
    show_column(freeze + 1);
}

void Browser::pan_end() {
    ensure_layout();
    invalidate(row_pos_);
    col_pos_ = std::max(col_count(), 1);
    show_column(col_pos_);
}

// False tells the caller that the key was not a column movement and is still to be handled.
bool Browser::column_key(int key) {
    switch (key) {
    case K_LEFT: left(); return true;
    case K_RIGHT: right(); return true;
    case K_HOME: home(); return true;
    case K_END: end(); return true;
    case K_CTRL_LEFT: pan_left(); return true;
    case K_CTRL_RIGHT: pan_right(); return true;
    case K_CTRL_HOME: pan_home(); return true;
    case K_CTRL_END: pan_end(); return true;
    default: return false;
    }
}

// Keeps the source on its record but has every row read again; the record may end up on another
// row when the next stabilize settles it.
void Browser::refresh_all() {
    ensure_layout();
    reposition_ = true;
    invalidate_all();
}

void Browser::refresh_current() {
    ensure_layout();
    invalidate(row_pos_);
    row_colour_[static_cast<std::size_t>(row_pos_)] = 0;
}

void Browser::colour_row(int entry) {
    ensure_layout();
    row_colour_[static_cast<std::size_t>(row_pos_)] = entry;
    // While a reposition is pending, row_pos_ may not match the source, so drawing waits for
    // stabilize. Otherwise the colour shows at once.
    if (reposition_) invalidate(row_pos_);
    else draw_row(row_pos_);
}

// ------------------------------------------------------ read-only view

int browse_view(TableRef table, int top, int left, int bottom, int right,
                std::vector<BrowseColumn> columns, std::function<bool()> filter) {
    BrowseSource source = table_source(table, filter);
    // Starts on the table's current record if the filter accepts it, else on the first that
    // passes. The eof test comes first, so the filter is not asked without a record.
    if (table.eof() || (filter && !filter())) source.go_top();
    Browser b(top, left, bottom, right, std::move(source));
    b.columns = std::move(columns);
    // A single character leaves no gap text, so the line runs unbroken beneath the headings.
    b.head_sep = std::string(1, cp(205));
    const CursorShape old_cursor = cursor_shape();
    set_cursor(CursorShape::Hidden);
    int key = 0;
    for (bool done = false; !done;) {
        // A waiting key interrupts the drawing. Rows not yet drawn stay marked and are taken up
        // after the key has been handled, so held-down keys need not wait for full pages.
        while (!b.stabilize())
            if (key_waiting()) break;
        key = inkey_wait();
        switch (key) {
        case K_UP: b.up(); break;
        case K_DOWN: b.down(); break;
        case K_PGUP: b.page_up(); break;
        case K_PGDN: b.page_down(); break;
        case K_CTRL_PGUP: b.go_top(); break;
        case K_CTRL_PGDN: b.go_bottom(); break;
        case K_ENTER: case K_ESC: done = true; break;
        default: b.column_key(key); break;
        }
    }
    set_cursor(old_cursor);
    // Either K_ENTER or K_ESC, the two keys that end the loop; the table stays on the record last
    // highlighted.
    return key;
}
