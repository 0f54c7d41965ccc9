// The table browser: rows of records in a rectangle of the screen, one
// column per value, a highlighted cell, headings over the columns.
//
// Data source. The rows are the records of the table the browser is given
// in its controlling order, moved through three functions (go to the
// first row, go to the last, skip n rows returning how many were really
// skipped). table_source() gives the usual ones, optionally restricted by
// a row filter; the record editor brings its own skipper. Between calls
// the table stands on the record of the highlighted row.
//
// Drawing. Moving only marks rows to be drawn; stabilize() draws one row
// a call, so that a caller can stop drawing as soon as a key waits, and
// force_stable() draws them all. Only the rows on screen are ever read:
// opening or moving costs the same over a table of any size.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/store/store.h"
#include "platform/term/term.h"

struct BrowseColumn {
    std::string heading;
    // Puts the cell's text for the record the table stands on into
    // `text`, the browser's buffer, which keeps its room from cell to cell.
    std::function<void(std::string& text)> value;
    // Width on screen; 0: the wider of the heading and the first value.
    int width = 0;
    // Numbers stand right-aligned in a column wider than they are.
    bool right_align = false;
    // Entries (1-based) of the browser's colour list for an ordinary cell
    // and for the highlighted one.
    int colour = 1;
    int hilite = 2;
};

struct BrowseSource {
    std::function<void()> go_top;
    std::function<void()> go_bottom;
    // Moves n rows (negative: back) and returns how many were moved; never
    // leaves the table off a row unless it has none.
    std::function<long(long)> skip;
};

// The table in its controlling order; with a filter only the records it
// accepts (called with the table on the record) are rows. Filters and
// columns read the table through its handle.
BrowseSource table_source(TableRef table, std::function<bool()> filter = {});

// One column per field of the table, headed by the field name.
std::vector<BrowseColumn> field_columns(TableRef table);

class Browser {
public:
    Browser(int top, int left, int bottom, int right, BrowseSource source);

    // Set up before the first drawing (or call configure() after changing).
    std::vector<BrowseColumn> columns;
    int freeze = 0;               // columns kept at the left while panning
    std::string col_sep = " ";    // between two columns
    std::string head_sep;         // under the headings: gaps, then the columns' character
    std::string colours;          // colour list; default: the current colour string

    // Set by a row move that found no row beyond the first or last;
    // cleared by the next row move (column moves leave them). The editor
    // sets and clears them too.
    bool hit_top = false;
    bool hit_bottom = false;

    // Takes in changes of columns, freeze, separators or colours.
    void configure();

    void up();
    void down();
    void page_up();
    void page_down();
    void go_top();
    void go_bottom();
    void left();
    void right();
    void home();      // leftmost column on screen
    void end();       // rightmost column on screen
    void pan_left();
    void pan_right();
    void pan_home();  // first column
    void pan_end();   // last column
    // The column keys every browse shares (Left, Right, Home, End and the
    // Ctrl pans); false for any other key.
    bool column_key(int key);

    // Every row drawn afresh, the table's current record kept on the
    // highlighted row as far as the rows above it allow.
    void refresh_all();
    void refresh_current();
    // Paints the highlighted row, every cell of it, in an entry of the
    // colour list until the row is drawn afresh.
    void colour_row(int entry);

    // Draws one row still to be drawn; true when nothing is left to draw
    // (the cursor then stands on the highlighted cell).
    bool stabilize();
    void force_stable();
    bool stable() const;

    // The rectangle of the browse.
    int top() const { return top_; }
    int left_col() const { return left_; }
    int bottom() const { return bottom_; }
    int right_col() const { return right_; }
    int row_pos() const { return row_pos_; }
    int col_pos() const { return col_pos_; }
    int row_count() const { return rows_; }
    int col_count() const { return static_cast<int>(columns.size()); }
    // Screen place and width of the highlighted cell.
    int cell_row() const;
    int cell_col() const;
    int cell_width() const;
    // Attribute of an entry of the colour list.
    Attr colour_entry(int entry) const;

private:
    struct Placed {
        int column;  // 0-based
        int x;
        int width;   // shown, perhaps cut at the right edge
    };

    void ensure_layout();
    void place_columns();
    void show_column(int col);
    void draw_headings();
    void draw_row(int row);
    void draw_cell(int y, int x, std::string_view text, int width, bool right_align, Attr attr);
    void move_rows(long n);
    void scroll(int by);
    void reposition(int desired_row, bool fill_bottom);
    void invalidate_all();
    void invalidate(int row);
    const Placed* placed(int column) const;

    int top_, left_, bottom_, right_;
    BrowseSource source_;
    int rows_ = 0;         // data rows
    int data_top_ = 0;     // screen row of data row 1
    int row_pos_ = 1;      // highlighted row, 1-based
    int col_pos_ = 1;      // highlighted column, 1-based
    int left_visible_ = 1; // first unfrozen column on screen, 1-based
    int right_visible_ = 0;
    bool configured_ = false;
    bool headings_drawn_ = false;
    bool reposition_ = false;
    bool fill_bottom_ = false;
    std::vector<Placed> placed_;
    std::vector<Attr> attrs_;
    std::vector<bool> valid_;        // per data row: drawn as it should be
    std::vector<int> row_colour_;    // per data row: colour_row entry, 0 none
    std::string cell_;               // the text of the cell being drawn
};

// The read-only table view: a browser over the table in the rectangle,
// in the current colour, moved by the arrow keys, PgUp, PgDn, Ctrl+PgUp,
// Ctrl+PgDn, Home, End and the Ctrl+arrow keys, ended by Enter or Esc;
// other keys are ignored. It starts on the table's record, or the first
// row when that is not one. Headings are underlined with CP437 205.
// Returns the key that ended it.
int browse_view(TableRef table, int top, int left, int bottom, int right,
                std::vector<BrowseColumn> columns, std::function<bool()> filter = {});
