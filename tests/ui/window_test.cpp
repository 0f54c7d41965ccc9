/*
 * Drives the window functions against a headless terminal and compares the screen, cell by cell,
 * with what each call should leave. The drawing tests reset the shared screen and run the call
 * with scripted keys, then look at the frames recorded while it waited, at the final screen, or at
 * both. Screen, cursor and current colour are global state, so tests that check restoration paint
 * a pattern and set an unusual colour first. The remaining tests check the helpers for frame
 * characters, colour splitting, line wrapping and button spacing by their return values alone.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "platform/text/text.h"
#include "support/headless.h"
#include "platform/term/keys.h"
#include "platform/term/terminal.h"
#include "ui/window.h"

namespace {

constexpr Attr ALERT = make_attr(15, 4);     // W+/R: frame and message
// The colours passed to make_attr are foreground first, then background, so N/G is 0 on 2.
constexpr Attr SELECTED = make_attr(0, 2);   // N/G
constexpr Attr OTHER = make_attr(8, 7);      // N+/W
constexpr Attr SHADOW = 7;

}  // namespace

// ---- AL_BOX ---------------------------------------------------------------

TEST(AlertBox, DefaultBoxBeepsShowsOkAtRow16Col37AndReturns1OnEnter) {
    reset_screen();
    set_colour("W/N");
    HeadlessTerminal term;
    term.record_frames();
    auto result = run_keys(term, {K_ENTER}, [] { return AL_BOX("HELLO"); });

    ASSERT_EQ(result, 1);
    EXPECT_EQ(term.tones(), (std::vector<std::pair<int, int>>{{1000, 2}, {500, 3}}));
    // The box waits once for a key, so one frame is kept. It shows the box as it stood before
    // Enter closed it.
    ASSERT_EQ(term.frames().size(), 1u);
    const Screen& s = term.frames()[0];
    EXPECT_TRUE(shows(s, 16, 37, " OK  ", SELECTED));
    EXPECT_TRUE(shows(s, 16, 36, " ", ALERT));
    // One line, centred in the 37 columns between the frame's margins.
    EXPECT_TRUE(shows(s, 12, 38, "HELLO", ALERT));
    EXPECT_TRUE(shows(s, 10, 20, "\xC9\xCD", ALERT));
    EXPECT_TRUE(shows(s, 18, 59, "\xCD\xBC", ALERT));
    // Row 16 is left out of both rectangles because the button there has its own attribute.
    EXPECT_TRUE(rect_attr(s, 11, 21, 15, 59, ALERT));
    EXPECT_TRUE(rect_attr(s, 17, 21, 17, 59, ALERT));
    // Shadow below and to the right; the outer top-right and bottom-left
    // corners stay as they were.
    EXPECT_TRUE(rect_attr(s, 19, 21, 19, 61, SHADOW));
    // The right strip starts one row below the top of the box and ends at its bottom row. The
    // corner cell 19,61 belongs to the strip below.
    EXPECT_TRUE(rect_attr(s, 11, 61, 18, 61, SHADOW));
    EXPECT_EQ(attr_at(s, 10, 61), make_attr(7, 0));
    EXPECT_EQ(attr_at(s, 19, 20), make_attr(7, 0));
}

TEST(AlertBox, StylesGiveTheirButtonsSpacedAcrossTheBox) {
    // With an empty button list the style picks the buttons, and selected counts from 1. The
    // columns are the box's left edge, 20, plus the SPA_SPACIN offsets: 9 and 22 give 29 and 42
    // for two buttons.
    struct Case { int style, selected; std::vector<std::string> texts; std::vector<int> cols; } cases[] = {
        {1, 1, {" OK  "}, {37}},
        {2, 1, {" YA  ", " TIDAK "}, {29, 42}},
        {2, 2, {" YA  ", " TIDAK "}, {29, 42}},
        {3, 2, {" YA  ", " TIDAK ", " BATAL "}, {25, 34, 45}},
        {3, 3, {" YA  ", " TIDAK ", " BATAL "}, {25, 34, 45}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("style " + std::to_string(c.style) + " selected " + std::to_string(c.selected));
        reset_screen();
        HeadlessTerminal term;
        term.record_frames();
        // Enter is the only key, so the result must be the button that was selected at the start.
        auto result = run_keys(term, {K_ENTER}, [&] { return AL_BOX("PILIH", c.style, {}, c.selected); });
        EXPECT_EQ(result, c.selected);
        ASSERT_EQ(term.frames().size(), 1u);
        for (std::size_t i = 0; i < c.texts.size(); ++i)
            EXPECT_TRUE(shows(term.frames()[0], 16, c.cols[i], c.texts[i],
                              int(i) + 1 == c.selected ? SELECTED : OTHER));
    }
}

namespace {
// The button list overrides style 1, which would otherwise give a single OK button. The last four
// numbers are top, left, bottom and right, and the buttons stand two rows above the bottom, at row
// 16.
int file_exists_alert() {
    return AL_BOX("FAIL INI SUDAH WUJUD !", 1, {"1. MASUK NAMA FAIL LAIN", "2. HAPUS FAIL LAMA"}, 1,
                  10, 19, 18, 69);
}
}  // namespace

TEST(AlertBox, TwoButtonsMoveWithinTheirLimitsAndOnlyEnterCloses) {
    // The selection stops at either end and does not wrap: three times right stays on 2, and left
    // from 1 stays on 1. Esc does not close the box, and neither a button's digit nor its first
    // letter selects it.
    struct Case { std::vector<int> keys; int selected; } cases[] = {
        {{}, 1},
        {{K_RIGHT}, 2},
        {{K_RIGHT, K_RIGHT}, 2},
        {{K_RIGHT, K_RIGHT, K_RIGHT}, 2},
        {{K_LEFT}, 1},
        {{K_RIGHT, K_LEFT, K_LEFT}, 1},
        {{K_ESC, K_ESC, K_ESC}, 1},
        {{K_RIGHT, K_ESC, K_ESC}, 2},
        {{K_DOWN, K_UP, K_HOME, K_END, '2', 'H', K_TAB}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.keys));
        reset_screen();
        paint_pattern();
        set_colour("GR+/B,W/N");
        // A copy, taken before the box is drawn, serves both as the expected result and as the
        // starting point of the second run.
        const Screen before = screen();

        // Still open after the keys: the box is on the screen.
        HeadlessTerminal open;
        // The script runs out while the box still waits, so run_keys has no result to give and
        // final_screen() shows the open box.
        EXPECT_FALSE(run_keys(open, c.keys, file_exists_alert));
        const Screen& s = open.final_screen();
        EXPECT_TRUE(shows(s, 12, 33, "FAIL INI SUDAH WUJUD !", ALERT));
        EXPECT_TRUE(shows(s, 16, 22, "1. MASUK NAMA FAIL LAIN", c.selected == 1 ? SELECTED : OTHER));
        EXPECT_TRUE(shows(s, 16, 47, "2. HAPUS FAIL LAMA", c.selected == 2 ? SELECTED : OTHER));

        // Enter closes it with that button and puts everything back.
        screen() = before;
        HeadlessTerminal closed;
        std::vector<int> keys = c.keys;
        keys.push_back(K_ENTER);
        EXPECT_EQ(run_keys(closed, keys, file_exists_alert), c.selected);
        EXPECT_TRUE(same_cells(screen(), before));
        EXPECT_EQ(get_colour(), "GR+/B,W/N");
    }
}

TEST(AlertBox, LongMessageWrapsIntoPaddedLinesAndIsCutAtTheLastLineThatFits) {
    reset_screen();
    std::string message;
    // The zeros pad the number to four digits, so every word is 8 characters long and the line
    // breaks can be worked out by hand.
    for (int i = 1; i <= 20; ++i) message += (i > 1 ? " KATA" : "KATA") + std::string(i < 10 ? "000" : "00") + std::to_string(i);
    HeadlessTerminal term;
    EXPECT_FALSE(run_keys(term, {}, [&] { return AL_BOX(message); }));
    const Screen& s = term.final_screen();
    // Four words of 8 fit in the 37 columns; 9 rows of box leave 3 lines.
    EXPECT_TRUE(shows(s, 12, 22, "KATA0001 KATA0002 KATA0003 KATA0004  ", ALERT));
    EXPECT_TRUE(shows(s, 13, 22, "KATA0005 KATA0006 KATA0007 KATA0008  ", ALERT));
    EXPECT_TRUE(shows(s, 14, 22, "KATA0009 KATA0010 KATA0011 KATA0012  ", ALERT));
    // Row 15 stays blank between message and buttons. The 39 columns are the whole width inside
    // the frame, 21 to 59.
    EXPECT_TRUE(shows(s, 15, 21, std::string(39, ' '), ALERT));
}

TEST(AlertBox, ScreenAndColourExactlyRestoredAndNoShadowAtRow24OrColumn79) {
    // AL_BOX leaves out the whole shadow when either strip would fall off the screen. A bottom row
    // of 23 still has row 24 for it, but a bottom row of 24 or a right column of 79 loses both
    // strips.
    struct Case { const char* name; CellRect box; bool shadow_arg; bool shadowed; } cases[] = {
        {"default box", {10, 20, 18, 60}, true, true},
        {"shadow not wanted", {10, 20, 18, 60}, false, false},
        {"bottom row 24", {16, 20, 24, 60}, true, false},
        {"right column 79", {10, 40, 18, 79}, true, false},
        {"bottom-right corner", {16, 40, 24, 79}, true, false},
        {"bottom row 23 still shaded", {15, 20, 23, 60}, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset_screen();
        paint_pattern();
        set_colour("GR+/B,W/N");
        const Screen before = screen();
        HeadlessTerminal term;
        term.record_frames();
        auto result = run_keys(term, {K_ENTER}, [&] {
            return AL_BOX("PESANAN", 2, {}, 1, c.box.top, c.box.left, c.box.bottom, c.box.right, c.shadow_arg);
        });
        EXPECT_EQ(result, 1);
        ASSERT_EQ(term.frames().size(), 1u);
        const CellRect& b = c.box;
        std::vector<CellRect> shaded;
        // For the box 15,20 to 23,60 these are row 24, columns 21 to 61, and column 61, rows 16 to
        // 23. The two strips do not overlap.
        if (c.shadowed) shaded = {{b.bottom + 1, b.left + 1, b.bottom + 1, b.right + 1},
                                  {b.top + 1, b.right + 1, b.bottom, b.right + 1}};
        // The box's own cells have changed too, so its rectangle is passed along with the strips.
        EXPECT_TRUE(only_shaded(term.frames()[0], before, shaded, &b));
        EXPECT_TRUE(same_cells(screen(), before));
        EXPECT_EQ(get_colour(), "GR+/B,W/N");
    }
}

// ---- WIN_SAVE, WIN_REST, BOXSHADOW -----------------------------------------

TEST(SavedWindow, RestoresItsOwnRectangleAnyNumberOfTimesLeavingCursorAndColour) {
    reset_screen();
    paint_pattern();
    const Screen painted = screen();
    // The saved part carries its own coordinates, so WIN_REST needs no position. WIN_SAVE without
    // arguments takes the whole screen.
    const SavedWindow part = WIN_SAVE(3, 4, 6, 10);
    const SavedWindow whole = WIN_SAVE();
    EXPECT_EQ((std::array<int, 4>{part.top, part.left, part.bottom, part.right}),
              (std::array<int, 4>{3, 4, 6, 10}));
    set_colour("B/W");
    // The second round shows that restoring does not use up or alter the saved cells.
    for (int round = 0; round < 2; ++round) {
        clear_screen();
        set_pos(20, 30);
        WIN_REST(part);
        // clear_screen() fills with the current colour, and B/W is 1 on 7. Cells outside the saved
        // rectangle must still look like this after WIN_REST.
        const Cell blank{' ', make_attr(1, 7)};
        for (int r = 0; r < SCREEN_ROWS; ++r)
            for (int c = 0; c < SCREEN_COLS; ++c)
                ASSERT_EQ(screen().cells[r][c], (inside({3, 4, 6, 10}, r, c) ? painted.cells[r][c] : blank))
                    << r << "," << c;
        EXPECT_EQ(screen().row, 20);
        EXPECT_EQ(screen().col, 30);
        EXPECT_EQ(get_colour(), "B/W");
    }
    WIN_REST(whole);
    EXPECT_TRUE(same_cells(screen(), painted));
}

TEST(BoxShadow, ShadesTheStripsBelowAndRightKeepingCharactersAndCorners) {
    // Unlike AL_BOX, BOXSHADOW moves a strip that would leave the screen back to the last row or
    // column. Bottom row 24 shades row 24 itself, not 25, and right column 79 shades column 79.
    // For one cell at 0,0 the right strip would run from row 1 to row 0 and is empty, which leaves
    // only 1,1.
    struct Case { const char* name; CellRect box; std::vector<CellRect> shaded; } cases[] = {
        {"inside the screen", {5, 10, 8, 20}, {{9, 11, 9, 21}, {6, 21, 8, 21}}},
        {"bottom row 24: its own bottom row", {20, 10, 24, 20}, {{24, 11, 24, 21}, {21, 21, 24, 21}}},
        {"right column 79: its own right column", {5, 60, 8, 79}, {{9, 61, 9, 79}, {6, 79, 8, 79}}},
        {"bottom-right corner of the screen", {20, 60, 24, 79}, {{24, 61, 24, 79}, {21, 79, 24, 79}}},
        {"one cell", {0, 0, 0, 0}, {{1, 1, 1, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset_screen();
        paint_pattern();
        const Screen before = screen();
        BOXSHADOW(c.box.top, c.box.left, c.box.bottom, c.box.right);
        // No box is drawn here, so cells inside the rectangle must also be unchanged wherever no
        // strip covers them.
        EXPECT_TRUE(only_shaded(screen(), before, c.shaded));
    }
}

// ---- C_EXPLODE, C_BOXCHAR --------------------------------------------------

TEST(BoxChars, FrameStringsOfEachStyle) {
    // The eight characters run clockwise from the top-left corner: corner, top, corner, right,
    // corner, bottom, corner, left. A style outside 1 to 5 gives an empty string.
    struct Case { int style; const char* frame; } cases[] = {
        {1, "\xDA\xC4\xBF\xB3\xD9\xC4\xC0\xB3"}, {2, "\xC9\xCD\xBB\xBA\xBC\xCD\xC8\xBA"},
        {3, "\xD5\xCD\xB8\xB3\xBE\xCD\xD4\xB3"}, {4, "\xD6\xC4\xB7\xBA\xBD\xC4\xD3\xBA"},
        {5, "\xDB\xDF\xDB\xDB\xDB\xDC\xDB\xDB"}, {0, ""}, {6, ""}, {-1, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(C_BOXCHAR(c.style), c.frame) << c.style;
}

namespace {
// The screen holds exactly one box in attr on a blank screen: the cells
// of the rectangle carry attr, the edges the frame's characters, the
// inside blanks; every other cell is as reset_screen() left it.
::testing::AssertionResult only_box(const Screen& s, const CellRect& b, Attr attr, const std::string& frame) {
    // Returns the index into the clockwise frame string, or a negative value where no frame
    // character applies: -1 for a rectangle one row or one column thick, -2 for the inside.
    auto edge = [&](int r, int c) -> int {
        if (b.top == b.bottom || b.left == b.right) return -1;  // too small for edges
        if (r == b.top) return c == b.left ? 0 : c == b.right ? 2 : 1;
        if (r == b.bottom) return c == b.left ? 6 : c == b.right ? 4 : 5;
        if (c == b.left) return 7;
        if (c == b.right) return 3;
        return -2;  // inside
    };
    for (int r = 0; r < SCREEN_ROWS; ++r)
        for (int c = 0; c < SCREEN_COLS; ++c) {
            Cell want{};
            if (inside(b, r, c)) {
                const int e = edge(r, c);
                // For -1 the character is taken from the screen itself, so it always matches and
                // only the attribute is really compared.
                want = Cell{static_cast<unsigned char>(e >= 0 ? frame[e] : e == -2 ? ' ' : s.cells[r][c].ch), attr};
            }
            if (!(s.cells[r][c] == want))
                return ::testing::AssertionFailure() << "row " << r << " col " << c;
        }
    return ::testing::AssertionSuccess();
}
}  // namespace

TEST(ExplodingBox, GrowsOneRowAndTwoColumnsAFrameThenDrawsTheFinalBox) {
    const std::string blocks = C_BOXCHAR(5);
    const Attr box = make_attr(15, 1);  // W+/b
    struct Frame { std::size_t index; CellRect r; };
    // Each frame adds one row and two columns on every side that has not reached its limit. From
    // the middle, 12,39, frame index 7 reaches rows 5 to 19, after which only the columns grow.
    // Index 10 spans 19 to 59, and the next step would be the full box, which is drawn without a
    // pause, hence 11 frames. From the corner the 44 columns take 22 steps.
    struct Case { const char* name; std::optional<int> row, col; std::size_t count; std::vector<Frame> frames; } cases[] = {
        {"from the middle", std::nullopt, std::nullopt, 11,
         {{0, {12, 39, 12, 39}}, {1, {11, 37, 13, 41}}, {6, {6, 27, 18, 51}},
          {7, {5, 25, 19, 53}}, {10, {5, 19, 19, 59}}}},
        {"from the top-left corner", 5, 17, 22,
         {{0, {5, 17, 5, 17}}, {1, {5, 17, 6, 19}}, {14, {5, 17, 19, 45}}, {21, {5, 17, 19, 59}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset_screen();
        set_colour("W/N");
        HeadlessTerminal term;
        term.record_frames();
        // No keys are scripted: the pauses between frames run out by themselves and the call
        // returns 0.
        auto result = run_keys(term, {}, [&] { return C_EXPLODE(5, 17, 19, 61, c.row, c.col, 10, 5, "W+/b"); });
        EXPECT_EQ(result, 0);
        ASSERT_EQ(term.frames().size(), c.count);
        for (const Frame& f : c.frames) {
            SCOPED_TRACE("frame " + std::to_string(f.index + 1));
            EXPECT_TRUE(only_box(term.frames()[f.index], f.r, box, blocks));
        }
        // The first frame is a single cell, for which only_box accepts any character, so the block
        // is checked here.
        EXPECT_EQ(char_at(term.frames()[0], c.row.value_or(12), c.col.value_or(39)), 0xDB);
        EXPECT_TRUE(only_box(screen(), {5, 17, 19, 61}, box, blocks));
        EXPECT_EQ(get_colour(), "W/N");
    }
}

TEST(ExplodingBox, DefaultsToNoPauseDoubleFrameAndTheCurrentColour) {
    reset_screen();
    set_colour("G/N,W/B");
    HeadlessTerminal term;
    term.record_frames();
    EXPECT_EQ(run_keys(term, {}, [] { return C_EXPLODE(2, 2, 6, 10); }), 0);
    // Frames are kept only at waits, so none means that the box was drawn without pausing.
    EXPECT_TRUE(term.frames().empty());
    EXPECT_TRUE(only_box(screen(), {2, 2, 6, 10}, make_attr(2, 0), C_BOXCHAR(2)));
    EXPECT_EQ(get_colour(), "G/N,W/B");
}

// ---- MOVELEFT --------------------------------------------------------------

TEST(Marquee, ShowsFortyCharactersAtATimeAndComesRoundAfter42Steps) {
    // The text has 42 characters, two more than the window shows, so a full turn takes 42 steps.
    const std::string text = "Tekan sebarang kekunci untuk seterusnya...";
    const Attr white = make_attr(15, 0);  // w+/n
    reset_screen();
    paint_pattern();
    set_colour("w+/n");
    // A shape other than hidden, so that the check at the end can tell that the cursor was brought
    // back.
    set_cursor(CursorShape::Insert);
    set_pos(2, 3);
    const Screen before = screen();

    HeadlessTerminal term;
    term.record_frames();
    // Waits begin at 0, 100, up to 4300 ms, which makes 44 frames. The key falls in the middle of
    // the last wait.
    term.add_key('x', 4350);  // 43 waits of 0.1 s run out before it comes
    int key = 0;
    run_keys(term, {}, [&] { MOVELEFT(23, 18, text); key = last_key(); });

    // A frame is kept before each wait: the first before any text, then
    // one after each step.
    ASSERT_EQ(term.frames().size(), 44u);
    const Screen& first = term.frames()[0];
    EXPECT_EQ(first.cursor, CursorShape::Hidden);
    // The arguments 23,18 give the place of the text, and the frame lies one cell outside it. The
    // inside is 43 columns wide, one more than the text.
    EXPECT_TRUE(shows(first, 22, 17, "\xDA" + repeat(cp(196), 43) + "\xBF", white));
    EXPECT_TRUE(shows(first, 23, 17, "\xB3", white));
    EXPECT_TRUE(shows(first, 23, 61, "\xB3", white));
    EXPECT_TRUE(shows(first, 24, 17, "\xC0" + repeat(cp(196), 43) + "\xD9", white));
    EXPECT_EQ(text_at(first, 23, 18, 43), text_at(before, 23, 18, 43));  // inside not cleared

    // Frame n starts at character n, counted from 1, and the text follows itself without a gap.
    // Frame 42 therefore starts with the last full stop, and frame 43 looks like frame 1 again.
    struct Step { std::size_t frame; const char* window; } steps[] = {
        {1, "Tekan sebarang kekunci untuk seterusnya."},
        {2, "ekan sebarang kekunci untuk seterusnya.."},
        {3, "kan sebarang kekunci untuk seterusnya..."},
        {4, "an sebarang kekunci untuk seterusnya...T"},
        {42, ".Tekan sebarang kekunci untuk seterusnya"},
        {43, "Tekan sebarang kekunci untuk seterusnya."},
    };
    for (const auto& st : steps) {
        const Screen& f = term.frames()[st.frame];
        EXPECT_TRUE(shows(f, 23, 18, st.window, white)) << "frame " << st.frame;
        // The window is 40 wide: the rest of the inside is never written.
        EXPECT_EQ(text_at(f, 23, 58, 3), text_at(before, 23, 58, 3)) << "frame " << st.frame;
    }

    EXPECT_EQ(key, 'x');
    EXPECT_TRUE(term.script_empty());
    // The key ends the wait at once; the clock does not run on to 4400.
    EXPECT_EQ(term.clock_ms(), 4350);
    EXPECT_TRUE(same_cells(screen(), before));
    EXPECT_EQ(screen().cursor, CursorShape::Insert);
    EXPECT_EQ(get_colour(), "w+/n");
}

TEST(Marquee, DefaultsAndAShortTextThatTurnsRound) {
    reset_screen();
    set_colour("W/N");
    HeadlessTerminal term;
    term.record_frames();
    // Frames are kept at 0 and 100 ms and the key comes at 150, so frame 1 is the only one with
    // text.
    term.add_key(K_ESC, 150);
    run_keys(term, {}, [] { MOVELEFT(); });
    ASSERT_EQ(term.frames().size(), 2u);
    const Screen& f = term.frames()[1];
    EXPECT_TRUE(shows(f, 21, 19, "\xDA" + repeat(cp(196), 29) + "\xBF", make_attr(7, 0)));
    EXPECT_TRUE(shows(f, 22, 19, "\xB3PRESS ANY KEY TO CONTINUE... \xB3", make_attr(7, 0)));

    reset_screen();
    HeadlessTerminal round;
    round.record_frames();
    round.add_key(K_ENTER, 350);
    // The window is no wider than the text, so three characters turn within three columns. The key
    // at 350 ms leaves the empty first frame and three steps.
    run_keys(round, {}, [] { MOVELEFT(10, 5, "ABC"); });
    ASSERT_EQ(round.frames().size(), 4u);
    const char* windows[] = {"ABC", "BCA", "CAB"};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(text_at(round.frames()[i + 1], 10, 5, 3), windows[i]);
}

// ---- COL_SPLIT, SPL_INTO_L, SPA_SPACIN --------------------------------------

TEST(ColourSplit, FourCommaSeparatedPartsAndTheRest) {
    using Parts = std::array<std::string, 5>;
    // The first four parts are what stands before the first four commas, and whatever is left goes
    // into the fifth, further commas included. A colour without a comma therefore lands in the
    // fifth part, not the first.
    struct Case { const char* colour; Parts parts; } cases[] = {
        {"W+/R,N/G,,,N+/W", {"W+/R", "N/G", "", "", "N+/W"}},
        {"W/N", {"", "", "", "", "W/N"}},
        {"", {"", "", "", "", ""}},
        {"n/w,w+/r", {"n/w", "", "", "", "w+/r"}},
        {"a,b,c,d,e,f,g", {"a", "b", "c", "d", "e,f,g"}},
        {"a,b,c,d,", {"a", "b", "c", "d", ""}},
        {",,,,", {"", "", "", "", ""}},
    };
    for (const auto& c : cases) EXPECT_EQ(COL_SPLIT(c.colour), c.parts) << c.colour;

    // AL_COLORS changes the current colour, which COL_SPLIT reads when called without an argument.
    // The first, second and fifth parts are the colours of ALERT, SELECTED and OTHER.
    AL_COLORS();
    EXPECT_EQ(get_colour(), "W+/R,N/G,,,N+/W");
    EXPECT_EQ(COL_SPLIT(), (Parts{"W+/R", "N/G", "", "", "N+/W"}));
}

TEST(TextToLines, WrapsAtBlanksPadsAndCutsLongWords) {
    using Lines = std::vector<std::string>;
    // A most of -1 sets no limit, and 0 gives no lines at all. A word longer than the width starts
    // on a new line and is cut there, so AB stays alone before CDEF. Empty text gives no lines,
    // not one blank line.
    struct Case { const char* text; int width, most; Lines lines; } cases[] = {
        {"SATU DUA TIGA", 8, -1, {"SATU DUA", "TIGA    "}},
        {"ABCD EFGH", 9, -1, {"ABCD EFGH"}},
        {"ABCD EFGH", 8, -1, {"ABCD    ", "EFGH    "}},
        {"ABCD", 4, -1, {"ABCD"}},
        {"ABCDEFGHIJ", 4, -1, {"ABCD", "EFGH", "IJ  "}},
        {"AB CDEFGHIJ", 4, -1, {"AB  ", "CDEF", "GHIJ"}},
        {"A B C D", 1, 2, {"A", "B"}},
        {"A B C D", 3, 0, {}},
        {"", 5, -1, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SPL_INTO_L(c.text, c.width, c.most), c.lines) << '"' << c.text << "\" width " << c.width;
}

TEST(ButtonSpacing, EqualGapsBeforeBetweenAndAfterTheButtons) {
    // The room is right - left + 1, less the button widths, divided by one more than the number of
    // buttons and rounded down. For 22 to 58 with widths 5 and 7 that is 25 / 3 = 8, so the
    // offsets, counted from 1, are 9 and 9 + 5 + 8 = 22. AL_BOX passes its left edge plus 2 and
    // its right edge less 2.
    struct Case { std::vector<std::string> buttons; int left, right; std::vector<int> offsets; } cases[] = {
        {{" OK  "}, 22, 58, {17}},
        {{" YA  ", " TIDAK "}, 22, 58, {9, 22}},
        {{" YA  ", " TIDAK ", " BATAL "}, 22, 58, {5, 14, 25}},
        {{"1. MASUK NAMA FAIL LAIN", "2. HAPUS FAIL LAMA"}, 21, 67, {3, 28}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SPA_SPACIN(c.buttons, c.left, c.right), c.offsets) << c.buttons.size() << " buttons";
}
