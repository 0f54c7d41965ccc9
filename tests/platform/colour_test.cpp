/*
 * Turns colour strings into screen attributes and compares foreground, background and blink with
 * palette numbers 0 to 15. A plus adds 8 to its colour, so W is 7 and W+ is 15.
 */
#include <gtest/gtest.h>

#include "platform/screen.h"

TEST(ColourString, PairsParseInAnyCaseAndLetterOrder) {
    struct Case { const char* pair; int fg, bg; bool blink; } cases[] = {
        {"W+/R", 15, 4, false}, {"n/w", 0, 7, false},   {"bR+/B", 13, 1, false},
        {"RB/BG", 5, 3, false}, {"gr+/g", 14, 2, false}, {"RG/N", 6, 0, false},
        {"w+/n", 15, 0, false}, {"g+/w+", 10, 15, false}, {"W*/B", 7, 1, true},
        {"N+/W", 8, 7, false},  {"GB/rb", 3, 5, false},  {"W", 7, 0, false},
    };
    for (const auto& c : cases) {
        Attr a = parse_colour_pair(c.pair, 0);
        EXPECT_EQ(attr_fg(a), c.fg) << c.pair;
        EXPECT_EQ(attr_bg(a), c.bg) << c.pair;
        EXPECT_EQ(attr_blink(a), c.blink) << c.pair;
    }
}

TEST(ColourString, PartsOfAColourStringAndTheirDefaults) {
    // Commas hold places: the first pair is the standard part, the second the enhanced and the
    // fifth the unselected one, so the two empty parts still count.
    const char* alert = "W+/R,N/G,,,N+/W";
    EXPECT_EQ(colour_attr(alert, COLOUR_STANDARD), make_attr(15, 4));
    EXPECT_EQ(colour_attr(alert, COLOUR_ENHANCED), make_attr(0, 2));
    EXPECT_EQ(colour_attr(alert, COLOUR_UNSELECTED), make_attr(8, 7));
    // A missing unselected part falls back to the standard one.
    EXPECT_EQ(colour_attr("n/w,w+/r", COLOUR_UNSELECTED), make_attr(0, 7));
    EXPECT_EQ(colour_attr("", COLOUR_ENHANCED), make_attr(0, 7));
}
