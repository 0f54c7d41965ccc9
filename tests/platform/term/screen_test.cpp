/*
 * Writes text and clears rectangles that lie partly or wholly outside the 80 by 25 screen, then
 * reads the rows back to see what changed. The screen is shared by all the calls, so the fixture
 * sets a colour and clears it before each test. Text is compared through row_text and screen_text,
 * colours through attr_map.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/term/screen.h"

namespace {

// The attributes of a row, one character per cell: 'S' where the cell has
// "attr", '.' elsewhere.
std::string attr_map(int row, Attr attr) {
    std::string map;
    for (int c = 0; c < SCREEN_COLS; ++c) map += screen().cells[row][c].attr == attr ? 'S' : '.';
    return map;
}

class Screen80x25 : public ::testing::Test {
protected:
    void SetUp() override {
        set_colour("W/N");
        clear_screen();
    }
};

}  // namespace

TEST_F(Screen80x25, TextIsCutAtBothEdgesOfTheRow) {
    struct Case { int col; std::string text; std::string row_start, row_end; };
    // Column -3 puts "abc" left of the edge, so the row starts with "def"; from column 76 "abcd"
    // fills the last four cells.
    const Case cases[] = {
        {-3, "abcdef", "def ", "    "},
        {76, "abcdef", "    ", "abcd"},
        {-2, "ab", "    ", "    "},
        {80, "abc", "    ", "    "},
        {0, std::string(90, 'x'), "xxxx", "xxxx"},
    };
    for (const Case& c : cases) {
        clear_screen();
        say(5, c.col, c.text);
        const std::string row = row_text(5);
        EXPECT_EQ(row.substr(0, 4), c.row_start) << c.col;
        EXPECT_EQ(row.substr(76), c.row_end) << c.col;
        // Blank neighbours show that the cut text does not run on into another row.
        EXPECT_EQ(row_text(4), std::string(80, ' '));
        EXPECT_EQ(row_text(6), std::string(80, ' '));
    }
    say(-1, 0, "gone");
    say(25, 0, "gone");
    EXPECT_EQ(screen_text().find("gone"), std::string::npos);
}

TEST_F(Screen80x25, ClearingBlanksOnlyThePartOfTheRectangleOnTheScreen) {
    set_colour("W+/R");
    say(0, 0, std::string(80, 'x'));
    say(24, 0, std::string(80, 'x'));
    // A second colour lets attr_map tell cleared cells from untouched ones.
    set_colour("N/W");
    const Attr grey = colour_attr("N/W");
    clear_rect(-5, 70, 2, 200);  // cut to rows 0-2, columns 70-79
    EXPECT_EQ(row_text(0), std::string(70, 'x') + std::string(10, ' '));
    EXPECT_EQ(attr_map(0, grey), std::string(70, '.') + std::string(10, 'S'));
    EXPECT_EQ(attr_map(2, grey), std::string(70, '.') + std::string(10, 'S'));
    EXPECT_EQ(attr_map(3, grey), std::string(80, '.'));
    clear_rect(24, 3, 30, 1);  // left beyond right: nothing
    clear_rect(26, 0, 30, 79);  // below the screen: nothing
    EXPECT_EQ(row_text(24), std::string(80, 'x'));
    clear_rect(24, 10, 24, 12);
    EXPECT_EQ(row_text(24), std::string(10, 'x') + "   " + std::string(67, 'x'));
}
