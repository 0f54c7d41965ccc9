/*
 * Checks how colour strings such as W+/R turn into screen attributes. The tests go from a single
 * foreground/background pair, to picking one part out of a comma-separated string, to asking for
 * many strings repeatedly. The last test expects the same answers however the calls are
 * interleaved.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/term/screen.h"

TEST(ColourString, PairsParseInAnyCaseAndLetterOrder) {
    // Letters combine as bits, B 1, G 2 and R 4, with N 0 and W 7, so their order cannot matter. A
    // plus adds 8: bR+ is 1 + 4 + 8 = 13. An asterisk sets blink and leaves the number alone.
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
    const char* alert = "W+/R,N/G,,,N+/W";
    // Standard is the first part, enhanced the second and unselected the fifth, so the empty third
    // and fourth still count as positions.
    EXPECT_EQ(colour_attr(alert, COLOUR_STANDARD), make_attr(15, 4));
    EXPECT_EQ(colour_attr(alert, COLOUR_ENHANCED), make_attr(0, 2));
    EXPECT_EQ(colour_attr(alert, COLOUR_UNSELECTED), make_attr(8, 7));
    // A missing unselected part falls back to the standard one.
    EXPECT_EQ(colour_attr("n/w,w+/r", COLOUR_UNSELECTED), make_attr(0, 7));
    EXPECT_EQ(colour_attr("", COLOUR_ENHANCED), make_attr(0, 7));
}

TEST(ColourString, AnswersStayTheSameWhenAskedAgainInAnyOrder) {
    // More strings than are remembered, each asked for by part in turns,
    // so that answers come both freshly parsed and remembered.
    struct Case { std::string colour; ColourPart part; Attr attr; };
    const std::vector<Case> cases = {
        {"W+/R,N/G,,,N+/W", COLOUR_STANDARD, make_attr(15, 4)},
        {"W+/R,N/G,,,N+/W", COLOUR_ENHANCED, make_attr(0, 2)},
        {"W+/R,N/G,,,N+/W", COLOUR_UNSELECTED, make_attr(8, 7)},
        {"r/w,r/g+", COLOUR_STANDARD, make_attr(4, 7)},
        {"r/w,r/g+", COLOUR_ENHANCED, make_attr(4, 10)},
        {"w+/b", COLOUR_STANDARD, make_attr(15, 1)},
        {"w+/b", COLOUR_ENHANCED, make_attr(0, 7)},
        {"", COLOUR_STANDARD, make_attr(7, 0)},
        {"rg+/b", COLOUR_STANDARD, make_attr(14, 1)},
        {"r+/b", COLOUR_STANDARD, make_attr(12, 1)},
        {"w+/rg", COLOUR_STANDARD, make_attr(15, 6)},
        {"w+/br", COLOUR_STANDARD, make_attr(15, 5)},
        {"n/w", COLOUR_STANDARD, make_attr(0, 7)},
        {"gr+/r", COLOUR_STANDARD, make_attr(14, 4)},
    };
    for (int round = 0; round < 3; ++round)
        for (std::size_t i = 0; i < cases.size(); ++i) {
            // The step of 5 shares no factor with the 14 cases, so each round visits every case
            // once, in the order 0, 5, 10, 1. A case count divisible by 5 would leave some
            // unvisited.
            const Case& c = cases[(i * 5 + round) % cases.size()];
            EXPECT_EQ(colour_attr(std::string(c.colour), c.part), c.attr) << c.colour << " " << c.part;
        }
}
