/*
 * Feeds scripted keys to read_fields on a headless terminal and checks the edited values, the key
 * that ended the reading and the screen. A field is given as row, column, starting value, picture
 * and an optional check, and its value is edited in place. The script may run out while a field is
 * still waiting; the tests use that to look at a field in the middle of editing or to show that a
 * value was refused.
 */
#include <gtest/gtest.h>

#include "platform/widgets/fields.h"
#include "platform/term/keys.h"
#include "support/headless.h"

namespace {

bool is_hx(const std::string& v) { return v == "H" || v == "X"; }

int read_with(HeadlessTerminal& term, std::vector<InputField>& fields) {
    // Stays as it is when the script ends before read_fields has returned.
    int key = -99;
    run_headless(term, [&] { key = read_fields(fields); });
    return key;
}

}  // namespace

TEST(InputFields, OneCharacterCodeFieldIsOneKeystroke) {
    reset_screen();
    set_colour("r/w,r/g+");
    std::vector<InputField> f{{8, 26, " ", "@!", is_hx}, {10, 53, " ", "@!", nullptr}};
    HeadlessTerminal term;
    // "a" is refused silently and stays until overwritten; "h" upper-cased
    // and accepted moves on; "5" fills the last field and ends the reading.
    term.add_text("ah5");
    int key = read_with(term, f);
    EXPECT_EQ(f[0].value, "H");
    EXPECT_EQ(f[1].value, "5");
    EXPECT_NE(key, K_ESC);
    EXPECT_TRUE(term.script_empty());
    EXPECT_EQ(screen().cells[8][26].ch, 'H');
}

TEST(InputFields, ActiveFieldInEnhancedColourOthersUnselected) {
    reset_screen();
    // The active field takes the second pair, 14 on 6, and the waiting one the fifth, 0 on 7; the
    // third and fourth are left empty.
    set_colour("w+/br,rg+/gr,,,n/w");
    std::vector<InputField> f{{12, 28, "    ", "", nullptr}, {14, 28, " ", "", nullptr}};
    HeadlessTerminal term;
    term.add_text("AB");  // the script ends while the first field is active
    read_with(term, f);
    const Screen& s = term.final_screen();
    EXPECT_EQ(s.cells[12][28].attr, make_attr(14, 6));
    EXPECT_EQ(s.cells[14][28].attr, make_attr(0, 7));
    EXPECT_EQ(text_at(s, 12, 28, 4), "AB  ");
}

TEST(InputFields, EditingKeys) {
    struct Case { const char* name; std::vector<int> keys; const char* want; };
    // Values keep the field's six cells, padded with blanks. In "left and right" the cursor goes
    // 2, 1, 0, 1, so X replaces B. In the last case the sixth character ends the reading without
    // K_ENTER.
    const Case cases[] = {
        {"overwrite then backspace", {'A', 'B', 'C', K_BS, K_ENTER}, "AB    "},
        {"home and overwrite", {'A', 'B', K_HOME, 'X', K_ENTER}, "XB    "},
        {"insert mode pushes right", {'A', 'B', K_HOME, K_INS, 'X', K_INS, K_ENTER}, "XAB   "},
        {"del at cursor", {'A', 'B', 'C', K_HOME, K_DEL, K_ENTER}, "BC    "},
        {"end goes after the text", {'A', 'B', K_HOME, K_END, 'C', K_ENTER}, "ABC   "},
        {"left and right", {'A', 'B', K_LEFT, K_LEFT, K_RIGHT, 'X', K_ENTER}, "AX    "},
        {"type out of the field", {'1', '2', '3', '4', '5', '6'}, "123456"},
    };
    for (const auto& c : cases) {
        reset_screen();
        std::vector<InputField> f{{0, 0, "      ", "", nullptr}};
        HeadlessTerminal term;
        term.add_keys(c.keys);
        read_with(term, f);
        EXPECT_EQ(f[0].value, c.want) << c.name;
        // Leftover keys would mean that the field ended too early.
        EXPECT_TRUE(term.script_empty()) << c.name;
    }
}

TEST(InputFields, EscEndsAtOnceAndUpDownMoveBetweenFields) {
    reset_screen();
    std::vector<InputField> f{{0, 0, "  ", "", nullptr}, {1, 0, "  ", "", nullptr}};
    HeadlessTerminal term;
    term.add_keys({K_DOWN, 'x', K_UP, 'y', K_ESC});
    EXPECT_EQ(read_with(term, f), K_ESC);
    // Text typed before K_ESC stays in the fields; leaving this way does not restore the old
    // values.
    EXPECT_EQ(f[0].value, "y ");
    EXPECT_EQ(f[1].value, "x ");
}

TEST(InputFields, RefusedValueKeepsTheCursorInTheField) {
    reset_screen();
    // The check receives the padded value, so an untouched field arrives as four blanks, not as an
    // empty string.
    auto not_blank = [](const std::string& v) { return v.find_first_not_of(' ') != std::string::npos; };
    std::vector<InputField> f{{18, 10, "    ", "", not_blank}};
    HeadlessTerminal term;
    term.add_keys({K_ENTER, K_ENTER, K_PGDN});  // all refused: the reading goes on
    read_with(term, f);
    EXPECT_TRUE(term.script_empty());
    // Row 18 is the field's own row.
    EXPECT_EQ(term.final_screen().row, 18);  // still waiting in the field when the script ran out
}
