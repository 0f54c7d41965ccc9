/*
 * Scripts keys for two kinds of menu, prompts placed freely on the screen and a pick list that
 * scrolls in a window, and checks the choice and the drawing. Both give the entry's number from 1,
 * or 0 when abandoned with K_ESC; no value means that the script ended with the menu still open.
 * That last case is used to look at the open menu through final_screen. Wrap-around is a setting
 * shared by the whole process, so tests that change it hold a WrapGuard.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/headless.h"
#include "platform/term/keys.h"
#include "platform/widgets/menu.h"

namespace {

constexpr Attr NORMAL = make_attr(0, 7);     // n/w
constexpr Attr HIGH = make_attr(15, 4);      // w+/r

// Two prompts begin with B, one with a lower-case letter, one with a
// digit; the blanks in front of them do not count.
std::vector<MenuItem> items() {
    return {{5, 10, " Baru", nullptr},
            {6, 10, "  Buka", nullptr},
            {7, 10, "cetak", nullptr},
            {8, 10, " 4. Tamat", nullptr}};
}

// Resets the screen and colours but not the wrap setting, which the calling test has to choose
// first.
std::optional<int> menu_with(const std::vector<int>& keys, int start = 1) {
    reset_screen();
    set_colour("n/w,w+/r");
    HeadlessTerminal term;
    return run_keys(term, keys, [&] { return prompt_menu(items(), start); });
}

// Restores the program-wide wrap setting a test changed.
struct WrapGuard {
    // Reads the setting when the guard is made, so the guard must be declared before set_menu_wrap
    // is called.
    bool was = menu_wrap();
    ~WrapGuard() { set_menu_wrap(was); }
};

}  // namespace

TEST(PromptMenu, KeysChooseMoveOrAbandon) {
    WrapGuard guard;
    set_menu_wrap(false);
    // K_PGUP and K_PGDN choose the highlighted prompt just as K_ENTER does. A character chooses at
    // once, whatever its case, by the first non-blank of a prompt; the search begins at the first
    // prompt, so 'B' from the last one gives 1. A start outside 1 to 4 is brought to the nearer
    // end: -5 gives 1 and 99 gives 4.
    struct Case { std::vector<int> keys; int result; int start = 1; } cases[] = {
        {{K_ENTER}, 1},
        {{K_DOWN, K_ENTER}, 2},
        {{K_RIGHT, K_RIGHT, K_LEFT, K_ENTER}, 2},
        {{K_DOWN, K_DOWN, K_DOWN, K_DOWN, K_DOWN, K_ENTER}, 4},  // stays on the last
        {{K_UP, K_LEFT, K_ENTER}, 1},                            // stays on the first
        {{K_END, K_ENTER}, 4},
        {{K_END, K_HOME, K_ENTER}, 1},
        {{K_DOWN, K_PGUP}, 2},
        {{K_DOWN, K_DOWN, K_PGDN}, 3},
        {{K_ESC}, 0},
        {{K_END, K_ESC}, 0},
        {{'4'}, 4},
        {{'c'}, 3},
        {{'C'}, 3},
        {{'b'}, 1},                       // the first of the two B prompts
        {{K_END, 'B'}, 1},
        {{'9', K_ENTER}, 1},              // no prompt begins with 9
        {{K_DOWN, 'x', '9', ' ', K_ENTER}, 2},
        {{K_ENTER}, 3, 3},
        {{K_ENTER}, 1, 0},
        {{K_ENTER}, 1, -5},
        {{K_ENTER}, 4, 99},
        {{K_UP, K_ENTER}, 2, 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(menu_with(c.keys, c.start), c.result)
            << ::testing::PrintToString(c.keys) << " from " << c.start;
}

TEST(PromptMenu, WrapAroundGoesToTheOtherEndOnceSet) {
    WrapGuard guard;
    set_menu_wrap(false);
    EXPECT_EQ(menu_with({K_UP, K_ENTER}), 1);
    EXPECT_EQ(menu_with({K_END, K_DOWN, K_ENTER}), 4);
    set_menu_wrap(true);
    EXPECT_EQ(menu_with({K_UP, K_ENTER}), 4);
    // Wrapping goes from 1 to 4 and then to 3.
    EXPECT_EQ(menu_with({K_LEFT, K_LEFT, K_ENTER}), 3);
    EXPECT_EQ(menu_with({K_END, K_DOWN, K_ENTER}), 1);
    EXPECT_EQ(menu_with({K_END, K_RIGHT, K_RIGHT, K_ENTER}), 2);
}

// The setting belongs to the whole run, so whether it starts off can only
// be seen in a fresh process: the threadsafe style runs the test again in
// a new one.
TEST(PromptMenuDeathTest, WrapAroundIsOffWhenTheProgramStarts) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The exit code carries the choice out of the new process: 1 if the highlight stayed, 4 if it
    // wrapped, 9 if nothing was chosen.
    EXPECT_EXIT(std::exit(menu_with({K_UP, K_ENTER}).value_or(9)), ::testing::ExitedWithCode(1), "");
}

TEST(PromptMenu, PromptsInStandardColourHighlightInEnhancedCursorAtRow23After) {
    reset_screen();
    set_colour("n/w,w+/r");
    HeadlessTerminal open;
    // Two down and one up leave the highlight on the second prompt; without a choosing key there
    // is no result.
    EXPECT_FALSE(run_keys(open, {K_DOWN, K_DOWN, K_UP}, [] { return prompt_menu(items()); }));
    const Screen& s = open.final_screen();
    EXPECT_TRUE(shows(s, 5, 10, " Baru", NORMAL));
    EXPECT_TRUE(shows(s, 6, 10, "  Buka", HIGH));
    EXPECT_TRUE(shows(s, 7, 10, "cetak", NORMAL));
    EXPECT_TRUE(shows(s, 8, 10, " 4. Tamat", NORMAL));
    // " Baru" covers columns 10 to 14, so column 15 must still look as reset_screen left it.
    EXPECT_EQ(char_at(s, 5, 15), ' ');  // the menu writes its prompts only
    EXPECT_EQ(attr_at(s, 5, 15), make_attr(7, 0));

    // The cursor is first put elsewhere, so that row 23, column 0 can only come from the menu's
    // end.
    set_pos(2, 2);
    HeadlessTerminal chosen;
    EXPECT_EQ(run_keys(chosen, {K_ENTER}, [] { return prompt_menu(items()); }), 1);
    EXPECT_EQ(screen().row, 23);
    EXPECT_EQ(screen().col, 0);
}

TEST(PromptMenu, DescriptionActionRunsEachTimeTheHighlightLands) {
    WrapGuard guard;
    set_menu_wrap(false);
    std::vector<int> landed;
    std::vector<MenuItem> menu = items();
    // Items count from 0 but the record keeps entry numbers from 1. The third entry gets no
    // action, to show that landing there is harmless.
    for (int i : {0, 1, 3}) menu[i].on_highlight = [&landed, i] { landed.push_back(i + 1); };
    // Opening the menu counts as a landing, so each list begins with 1.
    struct Case { std::vector<int> keys; std::vector<int> landed; } cases[] = {
        {{K_ENTER}, {1}},
        {{K_DOWN, K_DOWN, K_DOWN, K_UP, K_UP, K_UP, K_ENTER}, {1, 2, 4, 2, 1}},  // entry 3 has none
        {{K_END, K_HOME, K_ESC}, {1, 4, 1}},
    };
    for (const auto& c : cases) {
        landed.clear();
        reset_screen();
        HeadlessTerminal term;
        run_keys(term, c.keys, [&] { return prompt_menu(menu); });
        EXPECT_EQ(landed, c.landed) << ::testing::PrintToString(c.keys);
    }
}

// ---- pick list -------------------------------------------------------------

namespace {
// Entries 2 and 6 both begin with B, for stepping through matches by letter.
const std::vector<std::string> FRUIT = {"Apel", "Betik", "Ceri", "Durian", "Epal", "Belimbing"};

// Rows 5 to 7, columns 10 to 20: three entries at a time, 11 wide.
std::optional<int> pick_with(const std::vector<int>& keys, HeadlessTerminal& term, int start = 1) {
    reset_screen();
    set_colour("w/b,n/g");
    return run_keys(term, keys, [&] { return pick_list(5, 10, 7, 20, FRUIT, start); });
}
}  // namespace

TEST(PickList, KeysMoveChooseOrAbandon) {
    // The window shows three entries, so a page moves by three and stops at the ends: 1, 4, 6 down
    // and 6, 3, 1 up. Here a letter moves the highlight without choosing. The search goes on after
    // the current entry, so 'b' gives 2, then 6, then 2 again.
    struct Case { std::vector<int> keys; int result; int start = 1; } cases[] = {
        {{K_ENTER}, 1},
        {{K_DOWN, K_DOWN, K_ENTER}, 3},
        {{K_UP, K_ENTER}, 1},
        {{K_END, K_DOWN, K_ENTER}, 6},
        {{K_END, K_HOME, K_ENTER}, 1},
        {{K_PGDN, K_ENTER}, 4},
        {{K_PGDN, K_PGDN, K_ENTER}, 6},
        {{K_END, K_PGUP, K_ENTER}, 3},
        {{K_END, K_PGUP, K_PGUP, K_ENTER}, 1},
        {{'d', K_ENTER}, 4},
        {{'D', K_ENTER}, 4},
        {{'b', K_ENTER}, 2},
        {{'b', 'b', K_ENTER}, 6},
        {{'b', 'b', 'b', K_ENTER}, 2},   // round again to the first B
        {{'z', K_ENTER}, 1},
        {{K_ESC}, 0},
        {{K_END, K_ESC}, 0},
        {{K_ENTER}, 5, 5},
    };
    for (const auto& c : cases) {
        HeadlessTerminal term;
        EXPECT_EQ(pick_with(c.keys, term, c.start), c.result) << ::testing::PrintToString(c.keys);
    }
}

TEST(PickList, ShowsAWindowOfEntriesThatScrollsWithTheHighlight) {
    const Attr normal = make_attr(7, 1), high = make_attr(0, 2);
    // The window scrolls no further than the highlight needs. From the last entry, with 4 to 6
    // shown, three steps up reach entry 3: the window becomes 3 to 5 and the highlight sits on its
    // top row, 5.
    struct Case { std::vector<int> keys; const char* rows[3]; int high_row; } cases[] = {
        {{}, {"Apel       ", "Betik      ", "Ceri       "}, 5},
        {{K_DOWN, K_DOWN}, {"Apel       ", "Betik      ", "Ceri       "}, 7},
        {{K_DOWN, K_DOWN, K_DOWN}, {"Betik      ", "Ceri       ", "Durian     "}, 7},
        {{K_END}, {"Durian     ", "Epal       ", "Belimbing  "}, 7},
        {{K_END, K_UP, K_UP, K_UP}, {"Ceri       ", "Durian     ", "Epal       "}, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.keys));
        HeadlessTerminal term;
        EXPECT_FALSE(pick_with(c.keys, term));
        // The expected texts are padded to 11 cells, so the highlight is checked over the full
        // width.
        for (int r = 0; r < 3; ++r)
            EXPECT_TRUE(shows(term.final_screen(), 5 + r, 10, c.rows[r], 5 + r == c.high_row ? high : normal));
    }
}

TEST(PickList, FewerEntriesThanRowsLeavesTheRestBlank) {
    reset_screen();
    set_colour("w/b,n/g");
    HeadlessTerminal term;
    // Four rows and six columns for two entries; the unused rows are cleared in the ordinary
    // colour.
    EXPECT_FALSE(run_keys(term, {}, [] { return pick_list(5, 10, 8, 15, {"Satu", "Dua"}); }));
    const Screen& s = term.final_screen();
    EXPECT_TRUE(shows(s, 5, 10, "Satu  ", make_attr(0, 2)));
    EXPECT_TRUE(shows(s, 6, 10, "Dua   ", make_attr(7, 1)));
    EXPECT_TRUE(shows(s, 7, 10, "      ", make_attr(7, 1)));
    EXPECT_TRUE(shows(s, 8, 10, "      ", make_attr(7, 1)));
}
