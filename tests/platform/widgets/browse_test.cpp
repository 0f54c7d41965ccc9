/*
 * Builds DBF tables, sends moves to a browser over them, and compares the text and colours left on
 * the screen with the record the table stands on. A move changes the browser's state and stabilize
 * or force_stable then draws it, so the screen is looked at after those calls. The browser, its
 * column readers and the test share one table position, which is why the tests put the table in
 * place before a first drawing and can read the current record after a move. The later tests run
 * browse_view, which has its own key loop, with scripted keys.
 */
#include "platform/text/text.h"
#include "platform/widgets/browse.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "support/dbf_tools.h"
#include "platform/term/keys.h"
#include "platform/store/table.h"
#include "support/headless.h"

using namespace dbftest;

namespace {

// Two characters with separate uses: the first stands in the gap between columns, the second is
// repeated across the width of each column.
const std::string SEP = std::string(" ") + cp(205);
const std::string LINE(1, cp(205));

// "T": n records, NO = 1..n, NAMA = "N" + NO, GRP = NO % 2, opened into
// "held" (the table held there before closed first).
void make_numbers(OpenTable& held, int n) {
    // The old table has to be let go before a file of the same name is made again; a test may call
    // this more than once.
    held.close();
    std::vector<RecordValues> rows;
    rows.reserve(static_cast<std::size_t>(n));
    for (int i = 1; i <= n; ++i)
        rows.push_back({std::to_string(i), "N" + std::to_string(i), std::to_string(i % 2)});
    // A failed ASSERT leaves only this helper, not the calling test. In a browser starting at
    // column 0 these widths put NO in screen columns 0 to 4, a blank at 5 and NAMA in 6 to 13, the
    // positions the tests look at.
    ASSERT_TRUE(db_create_filled("T", {{"NO", 'N', 5}, {"NAMA", 'C', 8}, {"GRP", 'N', 1}}, rows));
    ASSERT_TRUE(db_open("T", "T", &held));
}

// Record i holds NO = i, so this field names the record the table stands on.
long current_no(TableRef t) { return t.getn("NO"); }

// Counts every value read of the table, so a test can see what drawing
// costs.
struct Reads {
    TableRef table;
    int count = 0;
    // The reader keeps a pointer to this Reads, so the Reads must outlive the browser and stay
    // where it is. The name is copied, so a temporary string may be passed. The value comes from
    // whichever record the table stands on when the browser asks.
    std::function<void(std::string&)> field(const std::string& name) {
        return [this, name](std::string& text) {
            ++count;
            text = table.get(name);
        };
    }
};

// Browse of rows 3 to 12 (headings, separator, 8 data rows), columns 0 to 39.
Browser number_browser(Reads& reads, std::function<bool()> filter = {}) {
    // The source and the column readers must use the same table: the source moves it, and the
    // readers then pick up the values. The empty filter given by default hides no record.
    Browser b(3, 0, 12, 39, table_source(reads.table, std::move(filter)));
    b.columns = {{"NO", reads.field("NO"), 0, true}, {"NAMA", reads.field("NAMA")}};
    b.head_sep = SEP;
    // The first pair colours ordinary cells and the second the highlighted one: make_attr(7, 1)
    // and make_attr(14, 4) in the checks.
    b.colours = "W/B,GR+/R";
    return b;
}

void press(Browser& b, int key) {
    // A key missing from this map makes at() throw, so a case with an unknown key fails instead of
    // passing as no move.
    static const std::map<int, void (Browser::*)()> moves = {
        {K_UP, &Browser::up},          {K_DOWN, &Browser::down},
        {K_PGUP, &Browser::page_up},   {K_PGDN, &Browser::page_down},
        {K_CTRL_PGUP, &Browser::go_top}, {K_CTRL_PGDN, &Browser::go_bottom},
        {K_LEFT, &Browser::left},      {K_RIGHT, &Browser::right},
        {K_HOME, &Browser::home},      {K_END, &Browser::end},
        {K_CTRL_LEFT, &Browser::pan_left}, {K_CTRL_RIGHT, &Browser::pan_right},
        {K_CTRL_HOME, &Browser::pan_home}, {K_CTRL_END, &Browser::pan_end},
    };
    (b.*moves.at(key))();
    // Drawing is finished after each key, so a list of keys tests each move from a settled screen
    // and not several moves drawn together.
    b.force_stable();
}

// The NO shown on a data row (1-based), 0 for a blank row.
long shown_no(int row) { return std::atol(text_at(4 + row, 0, 5).c_str()); }

class Browse : public InTempDir {
protected:
    // The temporary directory comes first, because the tests create their tables by bare name.
    void SetUp() override {
        InTempDir::SetUp();
        reset_screen();
    }
    // The table is closed while the directory holding its file is still there.
    void TearDown() override {
        held.close();
        InTempDir::TearDown();
    }
    // Asked of the holder on each call, so it follows make_numbers when another table is opened
    // there.
    TableRef table() const { return held.get(); }
    OpenTable held;  // the table the test browses
};

}  // namespace

TEST_F(Browse, DrawsHeadingsSeparatorRowsAndTheHighlightedCell) {
    make_numbers(held, 3);
    Reads reads{table()};
    Browser b = number_browser(reads);
    b.force_stable();
    const Attr normal = make_attr(7, 1), high = make_attr(14, 4);
    EXPECT_TRUE(shows(screen(), 3, 0, pad_right("NO    NAMA", 40), normal));
    // Five rule characters under NO, the blank of SEP in the gap, then eight under NAMA.
    EXPECT_TRUE(shows(screen(), 4, 0, repeat(' ', 0) + LINE + LINE + LINE + LINE + LINE + " " +
                                          LINE + LINE + LINE + LINE + LINE + LINE + LINE + LINE,
                      normal));
    EXPECT_TRUE(shows(screen(), 5, 0, "    1", high));
    EXPECT_TRUE(shows(screen(), 5, 5, " N1      ", normal));
    EXPECT_TRUE(shows(screen(), 7, 0, "    3 N3      ", normal));
    EXPECT_TRUE(shows(screen(), 8, 0, repeat(' ', 40), normal));  // past the last record
    EXPECT_TRUE(shows(screen(), 12, 0, repeat(' ', 40), normal));
    // The cursor sits on the first character of the highlighted cell: the first data row is screen
    // row 5, below the headings on 3 and the separator on 4.
    EXPECT_EQ(screen().row, 5);
    EXPECT_EQ(screen().col, 0);
    EXPECT_EQ(current_no(table()), 1);  // the table stands on the highlighted row
}

TEST_F(Browse, VerticalMovesAndHitMarks) {
    struct Case {
        const char* name;
        std::vector<int> keys;
        long record;
        int row;
        long top_shown;
        bool hit_top, hit_bottom;
    };
    // Thirty records in a window of eight rows. Three page downs go from 1 to 9, 17 and 25; a
    // window starting at 25 would run past the end, so it shows 23 to 30 and record 25 lands on
    // row 3. A fourth would reach 33 and stops at 30 with no mark, because the record still
    // changed. A mark is expected where a move could not change the record at all.
    const Case cases[] = {
        {"opening", {}, 1, 1, 1, false, false},
        {"up on the first record", {K_UP}, 1, 1, 1, true, false},
        {"down", {K_DOWN}, 2, 2, 1, false, false},
        {"down past the last row scrolls", {K_DOWN, K_DOWN, K_DOWN, K_DOWN, K_DOWN, K_DOWN, K_DOWN, K_DOWN}, 9, 8, 2, false, false},
        {"up past the first row scrolls", {K_PGDN, K_UP}, 8, 1, 8, false, false},
        {"page down", {K_PGDN}, 9, 1, 9, false, false},
        {"page down near the end fills the window", {K_PGDN, K_PGDN, K_PGDN}, 25, 3, 23, false, false},
        {"page down onto the last record", {K_PGDN, K_PGDN, K_PGDN, K_PGDN}, 30, 8, 23, false, false},
        {"page down on the last record", {K_CTRL_PGDN, K_PGDN}, 30, 8, 23, false, true},
        {"down on the last record", {K_CTRL_PGDN, K_DOWN}, 30, 8, 23, false, true},
        {"last record", {K_CTRL_PGDN}, 30, 8, 23, false, false},
        {"page up keeps the row", {K_CTRL_PGDN, K_PGUP}, 22, 8, 15, false, false},
        {"page up from the second page", {K_PGDN, K_DOWN, K_DOWN, K_PGUP}, 3, 3, 1, false, false},
        {"page up with less than a page above", {K_DOWN, K_DOWN, K_DOWN, K_DOWN, K_PGUP}, 1, 1, 1, false, false},
        {"page up on the first record", {K_PGUP}, 1, 1, 1, true, false},
        {"first record", {K_CTRL_PGDN, K_CTRL_PGUP}, 1, 1, 1, false, false},
        {"a move clears the mark", {K_UP, K_DOWN}, 2, 2, 1, false, false},
    };
    make_numbers(held, 30);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_screen();
        // The previous case left the table on its last record; each case has to open on record 1.
        table().go_top();
        Reads reads{table()};
        Browser b = number_browser(reads);
        b.force_stable();
        for (int k : c.keys) press(b, k);
        EXPECT_EQ(current_no(table()), c.record);
        EXPECT_EQ(b.row_pos(), c.row);
        EXPECT_EQ(shown_no(1), c.top_shown);
        EXPECT_EQ(shown_no(c.row), c.record);
        EXPECT_EQ(attr_at(screen(), 4 + c.row, 4), make_attr(14, 4));
        EXPECT_EQ(b.hit_top, c.hit_top);
        EXPECT_EQ(b.hit_bottom, c.hit_bottom);
        // Scrolling reuses rows already drawn, so each row is checked, not just the highlighted
        // one: with 23 at the top, row 3 must show 25.
        for (int r = 1; r <= 8; ++r)  // rows consecutive on screen
            if (shown_no(r) != 0) {
                EXPECT_EQ(shown_no(r), c.top_shown + r - 1) << "row " << r;
            }
    }
}

TEST_F(Browse, DrawingReadsOnlyTheRowsOnScreen) {
    // The same moves over 10 and 100 000 records read the same values.
    auto cost = [this](int records) {
        make_numbers(held, records);
        Reads reads{table()};
        Browser b = number_browser(reads);
        b.force_stable();
        // Reads spent on the first full drawing; later costs are differences from such a mark.
        const int open = reads.count;
        b.down();
        b.force_stable();
        const int one_row = reads.count - open;
        // The cursor is on row 2 here, so six moves reach row 8. They are drawn together, outside
        // the measured part.
        for (int i = 0; i < 6; ++i) b.down();  // onto the last row of the window
        b.force_stable();
        const int before_scroll = reads.count;
        // This reaches record 9, so the smaller table needs at least nine records for the two
        // costs to be comparable.
        b.down();  // scrolls the drawn rows up
        b.force_stable();
        const int scrolled = reads.count - before_scroll;
        held.close();
        return std::vector<int>{open, one_row, scrolled};
    };
    const std::vector<int> small = cost(10);
    const std::vector<int> big = cost(100000);
    // Equal counts show that the cost does not grow with the table.
    EXPECT_EQ(small, big);
    EXPECT_EQ(big[0], 2 + 8 * 2);  // widths, then 8 rows of 2 columns
    EXPECT_EQ(big[1], 2 * 2);      // the row left and the row reached
    EXPECT_EQ(big[2], 2 * 2);      // the rows scroll: the new one and the row left
}

TEST_F(Browse, ColumnsFrozenPannedAndJumpedTo) {
    // A (3 wide) frozen, then B to H (10 wide each): four columns fit in 40.
    std::vector<FieldDef> fields = {{"A", 'C', 3}};
    // Each column's value is its own name in lower case, so one character on screen tells which
    // column is there.
    for (char c = 'B'; c <= 'H'; ++c) fields.push_back({std::string(1, c), 'C', 10});
    ASSERT_TRUE(db_create_filled("W", fields, {{"a", "b", "c", "d", "e", "f", "g", "h"}}));
    ASSERT_TRUE(db_open("W", "W", &held));
    struct Case {
        const char* name;
        std::vector<int> keys;
        int col;
        std::string headings;
    };
    // 36 characters: 3 for A, then three times a gap of 1 and a column of 10. A fifth column would
    // need 47, more than the 40 available.
    const std::string first = "A   B          C          D         ";
    const Case cases[] = {
        {"opening", {}, 1, first},
        {"right within the screen", {K_RIGHT, K_RIGHT, K_RIGHT}, 4, first},
        {"right off the screen pans", {K_RIGHT, K_RIGHT, K_RIGHT, K_RIGHT}, 5, "A   C          D          E         "},
        {"left back onto the screen pans", {K_CTRL_END, K_LEFT, K_LEFT, K_LEFT, K_LEFT}, 4, "A   D          E          F         "},
        {"end: rightmost on screen", {K_END}, 4, first},
        {"home: leftmost on screen", {K_END, K_HOME}, 1, first},
        {"last column", {K_CTRL_END}, 8, "A   F          G          H         "},
        {"first column", {K_CTRL_END, K_CTRL_HOME}, 1, first},
        {"pan right keeps a frozen cursor", {K_CTRL_RIGHT}, 1, "A   C          D          E         "},
        {"pan right moves a cursor that left", {K_RIGHT, K_CTRL_RIGHT}, 3, "A   C          D          E         "},
        {"pan right stops at the last column", {K_CTRL_RIGHT, K_CTRL_RIGHT, K_CTRL_RIGHT, K_CTRL_RIGHT, K_CTRL_RIGHT}, 1, "A   F          G          H         "},
        {"pan left moves a cursor that left", {K_CTRL_END, K_CTRL_LEFT}, 7, "A   E          F          G         "},
        {"pan left stops at the first column", {K_CTRL_LEFT}, 1, first},
        {"right on the last column", {K_CTRL_END, K_RIGHT}, 8, "A   F          G          H         "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_screen();
        // A new browser for each case, so neither the panning nor the current column carries over.
        Browser b(3, 0, 8, 39, table_source(table()));
        b.columns = field_columns(table());
        b.freeze = 1;
        b.head_sep = SEP;
        b.colours = "W/B,GR+/R";
        b.force_stable();
        for (int k : c.keys) press(b, k);
        EXPECT_EQ(b.col_pos(), c.col);
        EXPECT_EQ(text_at(3, 0, 36), c.headings);
        // The highlighted cell is on screen and shows its column's value.
        const char want = static_cast<char>('a' + c.col - 1);
        // Column 5 must show 'e', since 'a' + 5 - 1 is 'e'. Asking the browser for the screen
        // column also checks that cell_col follows the panning.
        EXPECT_EQ(char_at(screen(), 5, b.cell_col()), want);
        EXPECT_EQ(attr_at(screen(), 5, b.cell_col()), make_attr(14, 4));
        EXPECT_EQ(text_at(5, 0, 3), "a  ");  // the frozen column stays
    }
}

TEST_F(Browse, RowFilterShowsOnlyTheRowsItAccepts) {
    make_numbers(held, 20);
    Reads reads{table()};
    // The filter judges the record the table stands on, so the source has to move the table before
    // asking it. It reads GRP directly, outside the counted readers.
    auto odd = [this] { return table().getn("GRP") == 1; };
    table().go_top();
    Browser b = number_browser(reads, odd);
    b.force_stable();
    for (int r = 1; r <= 8; ++r) EXPECT_EQ(shown_no(r), 2 * r - 1);
    press(b, K_CTRL_PGDN);
    EXPECT_EQ(current_no(table()), 19);
    EXPECT_EQ(shown_no(8), 19);
    // Ten odd records are accepted, 1 to 19; the last eight of them run from 5 to 19.
    EXPECT_EQ(shown_no(1), 5);
    // Record 20 exists but is filtered out, so 19 counts as the last row and the move is a hit.
    press(b, K_DOWN);
    EXPECT_TRUE(b.hit_bottom);
    EXPECT_EQ(current_no(table()), 19);

    // A filter that accepts nothing: blank rows, every move a hit.
    reset_screen();
    Browser none = number_browser(reads, [] { return false; });
    // The table still stands on 19 from the browser above. Going to the top through a filter that
    // accepts nothing leaves it at the end of the file, where the drawing finds only blank rows.
    table_source(table(), [] { return false; }).go_top();
    none.force_stable();
    EXPECT_TRUE(table().eof());
    EXPECT_EQ(text_at(6, 0, 14), repeat(' ', 14));
    press(none, K_DOWN);
    EXPECT_TRUE(none.hit_bottom);
    press(none, K_UP);
    EXPECT_TRUE(none.hit_top);
}

TEST_F(Browse, AWaitingKeyStopsTheDrawingAfterOneRow) {
    make_numbers(held, 30);
    Reads reads{table()};
    Browser b = number_browser(reads);
    // Fills the screen with something recognisable, so that a row not yet drawn can be told from
    // one drawn blank.
    paint_pattern();
    const Screen before = screen();
    HeadlessTerminal term;
    term.add_key('x');
    run_headless(term, [&] {
        int rows_drawn = 0;
        // Each call does one step and returns true once nothing is left to draw. Looking for a key
        // between steps lets a user's key interrupt a slow drawing.
        while (!b.stabilize()) {
            ++rows_drawn;
            if (key_waiting()) break;
        }
        EXPECT_EQ(rows_drawn, 1);
        EXPECT_FALSE(b.stable());
        EXPECT_EQ(shown_no(1), 1);
        EXPECT_EQ(text_at(7, 0, 40), text_at(before, 7, 0, 40));  // not drawn yet
        // key_waiting only looked at the key, so it is still there to be taken; the drawing then
        // picks up where it stopped.
        EXPECT_EQ(inkey_wait(), 'x');
        b.force_stable();
        EXPECT_EQ(shown_no(8), 8);
    });
}

TEST_F(Browse, ColouredRowKeepsItsColourUntilDrawnAfresh) {
    make_numbers(held, 5);
    Reads reads{table()};
    Browser b = number_browser(reads);
    b.colours = "W/B,GR+/R,B/W";
    b.force_stable();
    // Takes the third pair, B/W, which is make_attr(1, 7). The checks skip screen column 5, the
    // gap between the two columns.
    b.colour_row(3);
    EXPECT_TRUE(rect_attr(screen(), 5, 0, 5, 4, make_attr(1, 7)));
    EXPECT_TRUE(rect_attr(screen(), 5, 6, 5, 13, make_attr(1, 7)));
    // Leaving a row normally puts it back in the ordinary colours; this one must keep the colour
    // it was given.
    press(b, K_DOWN);
    EXPECT_TRUE(rect_attr(screen(), 5, 0, 5, 4, make_attr(1, 7)));
    press(b, K_UP);
    // Coming back is not enough to drop the colour: the row has to be marked for a fresh drawing
    // first.
    b.refresh_current();
    b.force_stable();
    EXPECT_TRUE(shows(screen(), 5, 0, "    1", make_attr(14, 4)));
    EXPECT_TRUE(shows(screen(), 5, 5, " N1      ", make_attr(7, 1)));
}

TEST_F(Browse, ReadOnlyViewKeysAndStart) {
    make_numbers(held, 20);
    set_colour("W+/b,w+/br");
    table().go_to(2);  // filtered out: the view starts on the first row
    HeadlessTerminal term;
    std::vector<BrowseColumn> cols = field_columns(table());
    // The odd rows start at record 1, so K_DOWN reaches 3. 'x', K_F2 and K_DEL must not end the
    // view, K_RIGHT moves the highlight to NAMA, and K_ESC ends it and is returned.
    auto key = run_keys(term, {K_DOWN, 'x', K_F2, K_DEL, K_RIGHT, K_ESC}, [&] {
        return browse_view(table(), 4, 1, 22, 78, cols, [this] { return table().getn("GRP") == 1; });
    });
    ASSERT_TRUE(key);
    EXPECT_EQ(*key, K_ESC);
    EXPECT_EQ(current_no(table()), 3);
    // The GRP column is one character wide, so its heading is cut to "G".
    EXPECT_EQ(text_at(4, 1, 16), "NO    NAMA     G");
    EXPECT_EQ(text_at(5, 1, 5), repeat(LINE[0], 5));
    EXPECT_EQ(text_at(6, 1, 14), "    1 N1      ");
    EXPECT_TRUE(shows(screen(), 7, 7, "N3      ", make_attr(15, 5)));  // highlight: second pair
    EXPECT_TRUE(shows(screen(), 7, 1, "    3", make_attr(15, 1)));
    EXPECT_EQ(cursor_shape(), CursorShape::Normal);  // put back

    HeadlessTerminal term2;
    auto enter = run_keys(term2, {K_ENTER}, [&] { return browse_view(table(), 4, 1, 22, 78, field_columns(table())); });
    EXPECT_EQ(enter, K_ENTER);
    HeadlessTerminal term3;
    // With no keys the view is still waiting when the script runs out, so there is no result, and
    // the final screen shows the cursor hidden while the view is active.
    auto waiting = run_keys(term3, {}, [&] { return browse_view(table(), 4, 1, 22, 78, field_columns(table())); });
    EXPECT_FALSE(waiting);
    EXPECT_EQ(term3.final_screen().cursor, CursorShape::Hidden);
}

// The view moves and shows the table it is given: another open table
// keeps its place, and the browsed table stands on the highlighted row.
TEST_F(Browse, ViewShowsTheTableGivenAndLeavesAnotherTableAlone) {
    make_numbers(held, 20);
    // Keeps hold of the first table directly, so the view and its filter do not depend on which
    // table was opened last.
    const TableRef numbers = table();
    ASSERT_TRUE(db_create_filled("U", {{"KOD", 'C', 4}}, {{"U1"}, {"U2"}, {"U3"}}));
    OpenTable other;
    ASSERT_TRUE(db_open("U", "U", &other));
    ASSERT_TRUE(other->go_to(2));
    numbers.go_to(2);  // filtered out: the view starts on the first row
    HeadlessTerminal term;
    auto key = run_keys(term, {K_DOWN}, [&] {  // then waits, every row drawn
        return browse_view(numbers, 4, 1, 22, 78, field_columns(numbers),
                           [numbers] { return numbers.getn("GRP") == 1; });
    });
    EXPECT_FALSE(key);
    EXPECT_EQ(text_at(4, 1, 16), "NO    NAMA     G");
    EXPECT_EQ(text_at(6, 1, 14), "    1 N1      ");
    EXPECT_EQ(text_at(7, 1, 14), "    3 N3      ");
    EXPECT_EQ(text_at(8, 1, 14), "    5 N5      ");
    EXPECT_EQ(numbers.getn("NO"), 3);
    // The view went to its first row and then down in the other table; neither move may carry over
    // to this one.
    EXPECT_EQ(other->recno(), 2);
    EXPECT_EQ(other->get("KOD"), "U2  ");
}
