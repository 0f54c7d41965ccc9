/*
 * Feeds scripted keys to the program's screens on a headless terminal and compares the cells
 * drawn, from the banner and start menu through the main menu and the framed pick list to the
 * description lines and the help box. A run whose script is used up while a screen still waits
 * comes back empty, and final_screen() holds what was showing; a run that ends hands back the
 * result of the function called. Screen, colour and menu wrap are shared by the whole process, so
 * tests set those they depend on before a run and look at them again after it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/text/text.h"
#include "support/headless.h"
#include "platform/print/printer.h"
#include "platform/term/keys.h"
#include "platform/widgets/menu.h"
#include "ui/messages.h"
#include "shell/shell.h"
#include "ui/window.h"

namespace {

// make_attr takes the foreground first, then the background. A + in a colour string adds 8 to the
// foreground: gr is 6 and gr+ is 14, w is 7 and w+ is 15.
constexpr Attr START = make_attr(6, 1);       // GR/B, the colour the tests start the program in
constexpr Attr ENTRY = make_attr(0, 7);       // n/w
constexpr Attr HIGHLIGHT = make_attr(15, 4);  // w+/r
constexpr Attr BACKGROUND = make_attr(15, 1); // w+/b

// Menu wrap is a process-wide switch. The guard notes it when constructed and puts it back on
// leaving the test, also when a failed assertion returns early, so later tests meet the setting
// they would have had.
struct WrapGuard {
    bool was = menu_wrap();
    ~WrapGuard() { set_menu_wrap(was); }
};

// Runs the program from its start with the keys, in a directory of its
// own; true when it ended.
std::optional<bool> start_program(HeadlessTerminal& term, const std::vector<int>& keys) {
    // Must outlive the run: the program starts in this empty directory and so meets no set left by
    // another test.
    const InFreshDir dir;
    reset_screen();
    set_colour("GR/B");
    return run_keys(term, keys, APPSTART);
}

::testing::AssertionResult cleared_at_top_left(const Screen& s, Attr attr) {
    // Reports the first cell that is not a blank in the given attribute; a blank in another colour
    // counts as not cleared. The cursor is looked at only when the whole screen has passed.
    for (int r = 0; r < SCREEN_ROWS; ++r)
        for (int c = 0; c < SCREEN_COLS; ++c)
            if (!(s.cells[r][c] == Cell{' ', attr}))
                return ::testing::AssertionFailure() << "row " << r << " col " << c << " not cleared";
    if (s.row != 0 || s.col != 0)
        return ::testing::AssertionFailure() << "cursor at " << s.row << "," << s.col;
    return ::testing::AssertionSuccess();
}

const char* const START_PROMPTS[] = {" 1. Fail Baru ", " 2. Buka Fail ", " 3. Tamat     "};

::testing::AssertionResult start_menu_on(const Screen& s, int entry) {
    // Entries count from 1 and stand on every second row: 9, 11 and 13. Checking all three prompts
    // also catches a highlight left behind on an entry it has moved away from.
    for (int i = 0; i < 3; ++i)
        if (auto r = shows(s, 9 + 2 * i, 32, START_PROMPTS[i], i + 1 == entry ? HIGHLIGHT : ENTRY); !r) return r;
    return ::testing::AssertionSuccess();
}

}  // namespace

// ---- banner and start menu ---------------------------------------------------

TEST(Banner, ExplodesTheBoxThenShowsTheTitleAndWaitsInTheMarquee) {
    HeadlessTerminal term;
    term.record_frames();
    EXPECT_FALSE(start_program(term, {}));

    // Eleven frames of the growing box, then the marquee's first wait.
    ASSERT_EQ(term.frames().size(), 12u);
    const Attr box = make_attr(15, 1);  // W+/b
    // The box grows from one block in the middle of the screen. Column 38 beside it still has the
    // start colour, so nothing more has been painted yet.
    EXPECT_TRUE(shows(term.frames()[0], 12, 39, "\xDB", box));
    EXPECT_EQ(attr_at(term.frames()[0], 12, 38), START);
    // The last growing frame spans columns 19 to 59 (1 + 39 + 1 = 41 wide). The finished box
    // checked below is two columns wider on either side, 17 to 61.
    EXPECT_TRUE(shows(term.frames()[10], 5, 19, "\xDB" + repeat(cp(223), 39) + "\xDB", box));
    EXPECT_EQ(attr_at(term.frames()[10], 5, 18), START);

    const Screen& s = term.final_screen();
    struct Row { int row; std::string text; Attr attr; } rows[] = {
        {7, "        RAPORIX VERSI 2001        ", make_attr(13, 1)},
        {8, "\xC9" + repeat(cp(205), 32) + "\xBB", make_attr(11, 1)},
        {9, "\xBA     Penganalisa Keputusan      \xBA", make_attr(11, 1)},
        {10, "\xBA        Peperiksaan SPM         \xBA", make_attr(11, 1)},
        {11, "\xC8" + repeat(cp(205), 32) + "\xBC", make_attr(11, 1)},
    };
    for (const auto& r : rows) EXPECT_TRUE(shows(s, r.row, 22, r.text, r.attr));
    EXPECT_TRUE(shows(s, 5, 17, "\xDB" + repeat(cp(223), 43) + "\xDB", box));
    EXPECT_TRUE(shows(s, 19, 17, "\xDB" + repeat(cp(220), 43) + "\xDB", box));
    for (int r = 12; r <= 18; ++r) EXPECT_TRUE(shows(s, r, 18, std::string(43, ' '), box)) << r;
    // The shadow lies one row below and one column right of the box, which covers rows 5 to 19 and
    // columns 17 to 61. It therefore starts at row 6, and the cell at row 5, column 62 keeps the
    // start colour.
    EXPECT_TRUE(rect_attr(s, 20, 18, 20, 62, 7));
    EXPECT_TRUE(rect_attr(s, 6, 62, 19, 62, 7));
    EXPECT_EQ(attr_at(s, 5, 62), START);
    // The marquee's frame around row 23, in w+/n.
    EXPECT_TRUE(shows(s, 22, 17, "\xDA" + repeat(cp(196), 43) + "\xBF", make_attr(15, 0)));
}

TEST(StartMenu, AKeyAfterTheMarqueeBringsTheBackgroundAndTheStartMenu) {
    HeadlessTerminal term;
    term.record_frames();
    // The clock starts with the program, so the key comes some steps of
    // the marquee after the banner's box has grown (11 frames).
    term.add_key('x', 1000);
    EXPECT_FALSE(start_program(term, {}));
    ASSERT_GT(term.frames().size(), 13u);
    // Frames 0 to 10 are the growing box and 11 is the marquee's first wait, so index 12 is its
    // second.
    EXPECT_TRUE(shows(term.frames()[12], 23, 18, "Tekan sebarang kekunci untuk seterusnya.", make_attr(15, 0)));

    const Screen& s = term.final_screen();
    EXPECT_TRUE(shows(s, 0, 14, "      Penganalisa Keputusaan Peperiksaan SPM      ", make_attr(14, 1)));
    EXPECT_TRUE(shows(s, 1, 14, "                RAPORIX Versi 2001                ", make_attr(12, 1)));
    EXPECT_TRUE(shows(s, 2, 0, "\xC9" + repeat(cp(205), 78) + "\xBB", BACKGROUND));
    EXPECT_TRUE(shows(s, 23, 0, "\xC8" + repeat(cp(205), 78) + "\xBC", BACKGROUND));
    // Row 12 crossed the banner's box. Column 0 is the frame, and the 29 blanks fill columns 1 to
    // 29, up to the menu's box at column 30.
    EXPECT_TRUE(shows(s, 12, 0, "\xBA" + std::string(29, ' '), BACKGROUND));
    EXPECT_TRUE(shows(s, 7, 30, "\xC9" + repeat(cp(205), 19) + "\xBB", make_attr(10, 15)));
    EXPECT_TRUE(shows(s, 15, 30, "\xC8" + repeat(cp(205), 19) + "\xBC", make_attr(10, 15)));
    EXPECT_TRUE(shows(s, 8, 31, std::string(19, ' '), make_attr(10, 15)));
    EXPECT_TRUE(start_menu_on(s, 1));
    // The banner's title stood on this row from column 22, so blanks through column 29 show that
    // it was painted over.
    EXPECT_TRUE(shows(s, 7, 1, std::string(29, ' '), BACKGROUND));  // the banner is gone
}

TEST(StartMenu, EscOrTamatEndsTheProgramOnACleanedScreen) {
    // The first key only leaves the banner. After it a digit picks its entry at once, without
    // Enter; PgDn takes the highlighted entry as Enter does; and the 9, which no prompt begins
    // with, is passed over.
    struct Case { std::vector<int> keys; } cases[] = {
        {{'x', K_ESC}},
        {{K_ESC, K_ESC}},   // Esc on the banner only continues
        {{'x', '3'}},
        {{'x', K_DOWN, K_DOWN, K_ENTER}},
        {{'x', K_END, K_PGDN}},
        {{'x', '9', '3'}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.keys));
        HeadlessTerminal term;
        EXPECT_EQ(start_program(term, c.keys), true);
        // With no key left over, the program ended on the last key of the script and not on an
        // earlier one.
        EXPECT_TRUE(term.script_empty());
        EXPECT_TRUE(cleared_at_top_left(screen(), START));
        EXPECT_EQ(get_colour(), "GR/B");
    }
}

TEST(StartMenu, ADigitNoPromptBeginsWithDoesNothing) {
    WrapGuard guard;
    // With wrap on, Up from entry 1 would go to entry 3, and the last case would not hold.
    set_menu_wrap(false);
    struct Case { std::vector<int> keys; int highlighted; } cases[] = {
        {{'x'}, 1},
        {{'x', K_DOWN, K_DOWN, '9'}, 3},
        {{'x', K_DOWN, '9', '0', 'q', ' '}, 2},
        {{'x', K_UP}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.keys));
        HeadlessTerminal term;
        // No value means the program was still waiting for a key, so none of the keys chose an
        // entry.
        EXPECT_FALSE(start_program(term, c.keys));
        EXPECT_TRUE(start_menu_on(term.final_screen(), c.highlighted));
    }
}

// Esc in either set dialog cancels it; the start menu comes back, its
// highlight on entry 1 again, and the program goes on.
TEST(StartMenu, ACancelledSetDialogBringsTheMenuBackOnEntry1) {
    // The two Downs of the first cases put the highlight on entry 3 before the digit, so finding
    // it on entry 1 afterwards shows that it was set anew. In the fourth, End and Up reach entry 2
    // and PgUp takes it. Where `ends` is true, a first Esc closes the dialog only, and a later key
    // leaves the start menu.
    struct Case { std::vector<int> keys; bool ends; } cases[] = {
        {{'x', K_DOWN, K_DOWN, '2', K_ESC}, false},       // the open-set dialog
        {{'x', K_DOWN, K_DOWN, '1', K_ESC}, false},       // the new-set dialog
        {{'x', K_DOWN, K_ENTER, K_ESC}, false},
        {{K_ESC, K_END, K_UP, K_PGUP, K_ESC}, false},
        {{'x', '2', K_ESC, K_ESC}, true},
        {{'x', K_DOWN, K_ENTER, K_ESC, '1', K_ESC, '3'}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.keys));
        HeadlessTerminal term;
        const auto ended = start_program(term, c.keys);
        EXPECT_EQ(ended.has_value(), c.ends);
        if (c.ends) EXPECT_TRUE(cleared_at_top_left(screen(), START));
        else EXPECT_TRUE(start_menu_on(term.final_screen(), 1));
    }
}

// ---- main menu ---------------------------------------------------------------

namespace {

WorkingFileSet named_set() {
    WorkingFileSet set;
    set.open = true;
    // The name is held padded to 40 characters; the menu has to show it without the trailing
    // blanks.
    set.name = pad_right("C:\\SPM\\SPM98", 40);
    return set;
}

// The main menu over that set, open without a table of its own, with
// the settings of no file.
void menu_of_named_set() {
    OpenSet set;
    set.files = named_set();
    Settings settings;
    MENU(set, settings);
}

const char* const MAIN_PROMPTS[] = {"  1. Analisis Data  ", "  2. Cetak Keputusan", "  3. Edit Data      ",
                                    "  4. Proses Semula  ", "  5. Tutup          "};
// Padded to the 36 columns of the longest, that of entry 4. A match over the full width thus also
// shows that nothing remains of a longer text drawn before it.
const char* const DESCRIPTIONS[] = {"Menganalisis Keputusan Peperiksaan  ", "Mencetak Keputusan Peperiksaan      ",
                                    "Mengedit Data Peperiksaan           ", "Menganalisis Semula Data Peperiksaan",
                                    "Tutup Fail Yang Di Buka             "};

::testing::AssertionResult main_menu_on(const Screen& s, int entry) {
    // Entries count from 1 and stand on rows 9 to 13. The description on row 15 must belong to the
    // same entry, so highlight and text cannot drift apart unnoticed.
    for (int i = 0; i < 5; ++i)
        if (auto r = shows(s, 9 + i, 31, MAIN_PROMPTS[i], i + 1 == entry ? HIGHLIGHT : ENTRY); !r) return r;
    return shows(s, 15, 24, DESCRIPTIONS[entry - 1], make_attr(1, 7));
}

// No value means the menu was still waiting when the keys ran out; otherwise it holds the choice,
// with 0 for Esc. The colour set here is the one the menu must put back.
std::optional<int> submenu_with(HeadlessTerminal& term, const std::vector<int>& keys) {
    reset_screen();
    set_colour("GR/N");
    return run_keys(term, keys, [] { return SUBMENU(named_set()); });
}

}  // namespace

TEST(MainMenu, PaintsTheBackgroundTheBoxTheSetNameAndTheFirstDescription) {
    HeadlessTerminal term;
    EXPECT_FALSE(submenu_with(term, {}));
    const Screen& s = term.final_screen();
    const Attr box = make_attr(10, 15);  // g+/w+
    EXPECT_TRUE(shows(s, 0, 14, "      Penganalisa Keputusaan Peperiksaan SPM      ", make_attr(14, 1)));
    EXPECT_TRUE(shows(s, 2, 0, "\xC9" + repeat(cp(205), 78) + "\xBB", BACKGROUND));
    EXPECT_TRUE(shows(s, 24, 16, "Tekan <ESc> untuk balik ke menu utama", make_attr(15, 1)));
    EXPECT_TRUE(shows(s, 5, 15, "\xC9" + repeat(cp(205), 48) + "\xBB", box));
    EXPECT_TRUE(shows(s, 16, 15, "\xC8" + repeat(cp(205), 48) + "\xBC", box));
    EXPECT_TRUE(shows(s, 6, 15, "\xBA" + std::string(48, ' ') + "\xBA", box));
    // The box is 48 columns wide inside and the text 19, so it is centred with (48 - 19) / 2 = 14
    // blanks before it and the odd one after: 14 + 19 + 15 = 48.
    EXPECT_TRUE(shows(s, 7, 16, std::string(14, ' ') + "Fail : C:\\SPM\\SPM98" + std::string(15, ' '), ENTRY));
    EXPECT_TRUE(shows(s, 8, 16, " " + repeat(cp(205), 46) + " ", ENTRY));
    EXPECT_TRUE(shows(s, 14, 16, std::string(48, ' '), box));
    EXPECT_TRUE(main_menu_on(s, 1));
}

TEST(MainMenu, TheDescriptionFollowsTheHighlight) {
    WrapGuard guard;
    set_menu_wrap(false);
    // Home and End go straight to the first and last entry, so End then Up is 4. A digit without
    // an entry leaves both highlight and description alone.
    struct Case { std::vector<int> keys; int entry; } cases[] = {
        {{K_DOWN}, 2}, {{K_DOWN, K_DOWN}, 3}, {{K_END, K_UP}, 4}, {{K_END}, 5},
        {{K_END, K_HOME}, 1}, {{K_DOWN, '9'}, 2}, {{K_UP}, 1},
    };
    for (const auto& c : cases) {
        HeadlessTerminal term;
        EXPECT_FALSE(submenu_with(term, c.keys));
        EXPECT_TRUE(main_menu_on(term.final_screen(), c.entry)) << ::testing::PrintToString(c.keys);
    }
}

TEST(MainMenu, ReturnsTheChoiceAndRestoresTheColour) {
    WrapGuard guard;
    set_menu_wrap(false);
    // Esc gives 0 wherever the highlight stands, and PgUp takes the highlighted entry, as Enter
    // does. The last two cases press the same keys: Up from entry 1 stays there without wrap and
    // gives 1, but goes round to entry 5 with it.
    struct Case { std::vector<int> keys; int choice; bool wrap = false; } cases[] = {
        {{K_ESC}, 0}, {{K_DOWN, K_ESC}, 0}, {{'5'}, 5}, {{'1'}, 1}, {{'4'}, 4},
        {{K_DOWN, K_DOWN, K_ENTER}, 3}, {{K_END, K_PGUP}, 5}, {{'9', K_ENTER}, 1},
        {{K_UP, K_ENTER}, 1}, {{K_UP, K_ENTER}, 5, true},
    };
    for (const auto& c : cases) {
        // Set anew for each case, as the last one needs wrap on; the guard above restores the
        // setting from before the test.
        set_menu_wrap(c.wrap);
        HeadlessTerminal term;
        // A menu still waiting has no value and equals no choice, so this also checks that the
        // keys were enough to end it.
        EXPECT_EQ(submenu_with(term, c.keys), c.choice) << ::testing::PrintToString(c.keys);
        EXPECT_EQ(get_colour(), "GR/N");
    }
}

// The actions of entries 1 to 3 are screens of their own with their own
// keys; "4. Proses Semula" ends in an alert box that Enter closes.
TEST(MainMenuLoop, LeavesOnEscOrTutupWithAClearedScreen) {
    // In the last case the Enter closes the alert box and the Esc then leaves the menu that came
    // back.
    const std::vector<int> cases[] = {{K_ESC}, {'5'}, {K_END, K_ENTER}, {'4', K_ENTER, K_ESC}};
    for (const auto& keys : cases) {
        SCOPED_TRACE(::testing::PrintToString(keys));
        reset_screen();
        set_colour("GR/N");
        HeadlessTerminal term;
        EXPECT_EQ(run_keys(term, keys, menu_of_named_set), true);
        EXPECT_TRUE(cleared_at_top_left(screen(), make_attr(6, 0)));
    }
}

TEST(MainMenuLoop, AfterAnActionTheMenuComesBackOnEntry1) {
    // Three ways to pick entry 4: its digit, three Downs with Enter, and End, Up with PgDn. The
    // last Enter of each closes the alert, after which the highlight must be on entry 1 and not on
    // the 4 just used.
    const std::vector<int> cases[] = {{'4', K_ENTER}, {K_DOWN, K_DOWN, K_DOWN, K_ENTER, K_ENTER},
                                      {K_END, K_UP, K_PGDN, K_ENTER}};
    for (const auto& keys : cases) {
        SCOPED_TRACE(::testing::PrintToString(keys));
        reset_screen();
        HeadlessTerminal term;
        EXPECT_FALSE(run_keys(term, keys, menu_of_named_set));
        EXPECT_TRUE(main_menu_on(term.final_screen(), 1));
        // Column 30 is the box's first inner column 16 plus the 14 blanks that centre the name.
        EXPECT_TRUE(shows(term.final_screen(), 7, 30, "Fail : C:\\SPM\\SPM98", ENTRY));
    }
}

// ---- framed pick list ----------------------------------------------------------

namespace {
// Counting from 1 makes the number in an entry's text the value BOXMENU gives for choosing it.
std::vector<std::string> numbered(int n) {
    std::vector<std::string> list;
    for (int i = 1; i <= n; ++i) list.push_back("Entri " + std::to_string(i));
    return list;
}
}  // namespace

TEST(FramedPickList, FiveEntriesInTheDefaultBoxAndEscRestoresEverything) {
    reset_screen();
    paint_pattern();
    set_colour("gr+/b,w+/r");
    // The pattern under the box makes a cell that is not put back show up, which a blank screen
    // could hide.
    const Screen before = screen();
    // No colour is passed to BOXMENU here, so it takes the current one: the part before the comma
    // for the box, the part after it for the highlight.
    const Attr standard = make_attr(14, 1), high = make_attr(15, 4);
    const std::vector<std::string> list = {"Satu", "Dua", "Tiga", "Empat", "Lima"};

    HeadlessTerminal open;
    EXPECT_FALSE(run_keys(open, {}, [&] { return BOXMENU("PILIH SUBJEK", list); }));
    const Screen& s = open.final_screen();
    EXPECT_TRUE(shows(s, 5, 20, "\xDA" + repeat(cp(196), 40) + "\xBF", standard));
    // Entries start at row 10, so five of them fill rows 10 to 14 and the lower edge comes on row
    // 15.
    EXPECT_TRUE(shows(s, 15, 20, "\xC0" + repeat(cp(196), 40) + "\xD9", standard));
    for (int r = 6; r <= 14; ++r) {
        EXPECT_TRUE(shows(s, r, 20, "\xB3", standard)) << r;
        EXPECT_TRUE(shows(s, r, 61, "\xB3", standard)) << r;
    }
    EXPECT_TRUE(shows(s, 6, 21, std::string(40, ' '), standard));
    EXPECT_TRUE(shows(s, 7, 21, std::string(13, ' ') + "PILIH SUBJEK" + std::string(15, ' '), standard));
    EXPECT_TRUE(shows(s, 10, 25, pad_right("Satu", 36), high));
    for (int i = 1; i < 5; ++i) EXPECT_TRUE(shows(s, 10 + i, 25, pad_right(list[i], 36), standard));
    const CellRect box{5, 20, 15, 61};
    // Outside the box itself only the shadow may differ from the pattern: row 16 below, and column
    // 62 on the right from row 6 down.
    EXPECT_TRUE(only_shaded(s, before, {{16, 21, 16, 62}, {6, 62, 15, 62}}, &box));

    // A letter moves to the entry that begins with it in either case and does not choose it: e
    // goes to "Empat", and Enter then gives 4. Esc gives 0 from any entry.
    struct Case { std::vector<int> keys; int result; } cases[] = {
        {{K_ESC}, 0}, {{K_DOWN, K_ESC}, 0}, {{K_ENTER}, 1}, {{K_DOWN, K_DOWN, K_ENTER}, 3}, {{'e', K_ENTER}, 4},
    };
    for (const auto& c : cases) {
        // Starting from the saved screen keeps a case that failed to restore it from spoiling the
        // next.
        screen() = before;
        HeadlessTerminal term;
        // Two optionals are nested here: the outer one has a value once BOXMENU has returned, the
        // inner one is what it returned.
        EXPECT_EQ(run_keys(term, c.keys, [&] { return BOXMENU("PILIH SUBJEK", list); }), std::optional<int>(c.result))
            << ::testing::PrintToString(c.keys);
        EXPECT_TRUE(same_cells(screen(), before));
        EXPECT_EQ(get_colour(), "gr+/b,w+/r");
    }
}

TEST(FramedPickList, FifteenEntriesShowElevenAtATimeAndScroll) {
    reset_screen();
    set_colour("W/N");
    const Attr standard = make_attr(15, 1), high = make_attr(0, 7);  // the colour given: w+/b,n/w
    // Eleven entries fit on rows 10 to 20. End shows the last eleven, so the first shown is 15 -
    // 11 + 1 = 5. Eleven Downs reach entry 12, one past the window, which scrolls by a single line
    // and keeps the highlight on row 20.
    struct Case { std::vector<int> keys; int first_shown; int high_row; } cases[] = {
        {{}, 1, 10},
        {{K_END}, 5, 20},
        {{K_DOWN, K_DOWN, K_DOWN, K_DOWN, K_DOWN, K_DOWN, K_DOWN, K_DOWN, K_DOWN, K_DOWN, K_DOWN}, 2, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.keys));
        reset_screen();
        HeadlessTerminal term;
        EXPECT_FALSE(run_keys(term, c.keys, [] { return BOXMENU("SENARAI", numbered(15), 5, 20, "w+/b,n/w"); }));
        const Screen& s = term.final_screen();
        EXPECT_TRUE(shows(s, 21, 20, "\xC0" + repeat(cp(196), 40) + "\xD9", standard));
        EXPECT_TRUE(rect_attr(s, 22, 21, 22, 62, 7));
        for (int r = 10; r <= 20; ++r)
            EXPECT_TRUE(shows(s, r, 25, pad_right("Entri " + std::to_string(c.first_shown + r - 10), 36),
                              r == c.high_row ? high : standard));
    }
    set_colour("W/N");
    HeadlessTerminal chosen;
    EXPECT_EQ(run_keys(chosen, {K_END, K_UP, K_ENTER},
                       [] { return BOXMENU("SENARAI", numbered(15), 5, 20, "w+/b,n/w"); }),
              std::optional<int>(14));
    // The colour passed as an argument holds for the box only; the caller's own must be back.
    EXPECT_EQ(get_colour(), "W/N");
}

TEST(FramedPickList, ALongTitleTakesLeftAlignedLinesFromRow7) {
    reset_screen();
    set_colour("w+/b,n/w");
    HeadlessTerminal term;
    EXPECT_FALSE(run_keys(term, {}, [] {
        return BOXMENU("ANALISIS KEPUTUSAN PEPERIKSAAN SPM MENGIKUT SUBJEK DAN KELAS TAHUN INI", numbered(3));
    }));
    const Screen& s = term.final_screen();
    EXPECT_TRUE(shows(s, 6, 21, std::string(40, ' '), make_attr(15, 1)));
    // The title is broken between words to fit 37 columns. The first line has 34 characters, and "
    // MENGIKUT" would make it 43, so that word opens the second line. Row 9 stays blank between
    // title and entries.
    EXPECT_TRUE(shows(s, 7, 22, pad_right("ANALISIS KEPUTUSAN PEPERIKSAAN SPM", 37), make_attr(15, 1)));
    EXPECT_TRUE(shows(s, 8, 22, pad_right("MENGIKUT SUBJEK DAN KELAS TAHUN INI", 37), make_attr(15, 1)));
    EXPECT_TRUE(shows(s, 9, 21, std::string(40, ' '), make_attr(15, 1)));
}

// Lists longer than 21 entries scroll like any other (a set has 25 to 35
// subjects commonly); only a missing list gives nothing.
TEST(FramedPickList, AMissingListGivesNothingAndDrawsNothing) {
    struct Case { const char* name; std::optional<std::vector<std::string>> list; bool refused; } cases[] = {
        {"no list", std::nullopt, true},
        {"22 entries", numbered(22), false},
        {"40 entries", numbered(40), false},
        {"21 entries", numbered(21), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset_screen();
        paint_pattern();
        const Screen before = screen();
        HeadlessTerminal term;
        term.record_frames();
        // The Esc is there for the lists that do open; with no list it must stay unread, which
        // tells a refusal from a box that was cancelled.
        auto result = run_keys(term, {K_ESC}, [&] { return BOXMENU("SENARAI", c.list); });
        ASSERT_TRUE(result.has_value());
        if (c.refused) {
            EXPECT_FALSE(result->has_value());
            EXPECT_TRUE(term.frames().empty());
            EXPECT_FALSE(term.script_empty());  // no key was read
        } else {
            EXPECT_EQ(*result, std::optional<int>(0));
            ASSERT_EQ(term.frames().size(), 1u);
            // The lower edge is on row 21 for 21, 22 and 40 entries alike, since no more than
            // eleven are shown: 10 + 11 = 21.
            EXPECT_TRUE(shows(term.frames()[0], 21, 20, "\xC0", colour_attr("W/N")));
        }
        EXPECT_TRUE(same_cells(screen(), before));
    }
}

TEST(FramedPickList, ThirtyFiveEntriesScrollToTheLast) {
    reset_screen();
    const Attr standard = colour_attr("w+/b,n/w", COLOUR_STANDARD);
    const Attr high = colour_attr("w+/b,n/w", COLOUR_ENHANCED);
    HeadlessTerminal term;
    // After End the first entry shown is 35 - 11 + 1 = 25 on row 10, hence the r + 15 below, and
    // the highlight is on row 20 with entry 35.
    EXPECT_FALSE(run_keys(term, {K_END}, [] { return BOXMENU("SENARAI", numbered(35), 5, 20, "w+/b,n/w"); }));
    const Screen& s = term.final_screen();
    for (int r = 10; r <= 20; ++r)
        EXPECT_TRUE(shows(s, r, 25, pad_right("Entri " + std::to_string(r + 15), 36), r == 20 ? high : standard));
    HeadlessTerminal chosen;
    EXPECT_EQ(run_keys(chosen, {K_END, K_ENTER},
                       [] { return BOXMENU("SENARAI", numbered(35), 5, 20, "w+/b,n/w"); }),
              std::optional<int>(35));
    // Line by line, too.
    std::vector<int> downs(34, K_DOWN);
    downs.push_back(K_ENTER);
    HeadlessTerminal walked;
    EXPECT_EQ(run_keys(walked, downs, [] { return BOXMENU("SENARAI", numbered(35)); }), std::optional<int>(35));
}

// ---- description lines, edge arrows, help ------------------------------------

TEST(Messages, DescriptionLinesAtTheirPlacesInTheirColours) {
    reset_screen();
    set_colour("GR/N");
    MESEJ_FUNG("Menganalisis Semula Data Peperiksaan");
    EXPECT_TRUE(shows(screen(), 15, 24, "Menganalisis Semula Data Peperiksaan", make_attr(1, 7)));
    EXPECT_EQ(get_colour(), "GR/N");

    // The four texts are padded to the same 53 columns, so whichever is drawn covers the one
    // before it completely.
    const char* const texts[] = {
        "     Menganalisis Bilangan Mata Pelajaran Lulus      ",
        "         Menganalisis Bilangan 1A dan 2A             ",
        " Menganalisis pencapaian setiap subjek mengikut gred ",
        "           Menganalisis keputusan pelajar            ",
    };
    for (int n = 1; n <= 4; ++n) {
        reset_screen();
        ANAL_MESEJ(n);
        EXPECT_TRUE(shows(screen(), 12, 14, texts[n - 1], make_attr(14, 1))) << n;
    }
    // Numbers on both sides of the range 1 to 4 must leave the screen untouched.
    for (int n : {0, 5, -1}) {
        reset_screen();
        paint_pattern();
        const Screen before = screen();
        ANAL_MESEJ(n);
        EXPECT_TRUE(same_cells(screen(), before)) << n;
    }
}

TEST(Messages, EdgeArrowsOnTheFrameOfTheBrowseArea) {
    reset_screen();
    paint_pattern();
    // The expected screen is the pattern with four cells changed, so an arrow out of place or any
    // further cell written fails the comparison.
    Screen want = screen();
    const Attr red = make_attr(12, 1);  // r+/b
    want.cells[3][79] = Cell{24, red};
    want.cells[22][79] = Cell{25, red};
    want.cells[23][1] = Cell{17, red};
    want.cells[23][78] = Cell{16, red};
    LABEL_ARRO();
    EXPECT_TRUE(same_cells(screen(), want));
}

TEST(Help, ShowsTheHelpTextAndAnyKeyRestoresTheScreenAndColour) {
    reset_screen();
    paint_pattern();
    set_colour("GR/N");
    const Screen before = screen();
    const Attr help = make_attr(15, 4);  // w+/r

    HeadlessTerminal open;
    EXPECT_FALSE(run_keys(open, {}, [] { BANTUAN(); }));
    const Screen& s = open.final_screen();
    EXPECT_TRUE(shows(s, 4, 7, "\xC9" + repeat(cp(205), 62) + "\xBB", help));
    // The lower border is 64 columns like the upper one, with the button set into it: corner and
    // 23 bars to column 30, "< OK >" on 31 to 36, then 33 bars and the corner at column 70.
    EXPECT_TRUE(shows(s, 21, 7, "\xC8" + repeat(cp(205), 23), help));
    EXPECT_TRUE(shows(s, 21, 31, "< OK >", make_attr(14, 2)));
    EXPECT_TRUE(shows(s, 21, 37, repeat(cp(205), 33) + "\xBC", help));
    const std::string lines[16] = {
        " \x10 Bantuan \x11",
        "",
        " Tekan <Enter> untuk mengedit data.",
        " Perhatian :",
        " Jika anda mengubah gred sesuatu mata pelajaran, jumlah",
        " 1A, 2A,...,9G calon itu dikira semula dengan sendirinya.",
        " Sistem RAPORIX 2001 tidak akan menyemak sama ada data yang",
        " anda masuk melalui EditData betul atau tidak. Anda dinasihat",
        " berhati-hati semasa mengedit data peperiksaan.",
        "",
        " Ingat !",
        " Kehadiran = H / X",
        "",
        " Gred Mata Pelajaran",
        " 1A = 1   2A = 2   3B = 3   4B = 4   5C = 5   6C = 6",
        " 7D = 7   8E = 8   9G = 9   Tidak Hadir = T (huruf besar)",
    };
    for (int i = 0; i < 16; ++i)
        EXPECT_TRUE(shows(s, 5 + i, 7, "\xBA" + pad_right(lines[i], 61) + " \xBA", help)) << "row " << 5 + i;
    // The row just above the box must still have its old text.
    EXPECT_EQ(text_at(s, 3, 7, 64), text_at(before, 3, 7, 64));

    // Keys that move or choose in the menus must do no more here than close the box; the empty
    // script afterwards shows that the one key was read.
    for (int key : {K_ESC, K_ENTER, int('a'), K_F2, K_DOWN}) {
        screen() = before;
        HeadlessTerminal term;
        EXPECT_EQ(run_keys(term, {key}, [] { BANTUAN(); }), true) << key;
        EXPECT_TRUE(term.script_empty());
        EXPECT_TRUE(same_cells(screen(), before)) << key;
        EXPECT_EQ(get_colour(), "GR/N");
    }
}

// In a set graded A+ to G the help names its grades and their values.
TEST(HelpScreen, NamesTheGradesOfASetGradedAPlusToG) {
    HeadlessTerminal open;
    EXPECT_FALSE(run_keys(open, {}, [] { BANTUAN(true); }));
    const Screen& s = open.final_screen();
    // Only rows that depend on the grading are checked. Row 10 is the sixth line of the text, as
    // line i stands on row 5 + i, and rows 18 to 20 are the grade table. Column 8 is the first
    // inside the frame.
    const std::pair<int, const char*> rows[] = {
        {10, " A+, A, A-,...,G calon itu dikira semula dengan sendirinya."},
        {18, " Gred Mata Pelajaran (gred seperti ditulis atau nilainya)"},
        {19, " A+ = 0  A = 1  A- = 2  B+ = 3  B = 4  C+ = 5  C = 6"},
        {20, " D = 7   E = 8   G = 9   Tidak Hadir = T"},
    };
    for (const auto& [row, text] : rows)
        EXPECT_TRUE(shows(s, row, 8, pad_right(text, 61), make_attr(15, 4))) << row;
}

