// The record editor of "3. Edit Data" and the view menu of "1. Analisis
// Data", driven headless over a small working file set made with the
// table store in a directory of its own.
#include "entry/editor.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/text/text.h"
#include "support/dbf_tools.h"
#include "support/headless.h"
#include "support/set_tables.h"
#include "entry/browse.h"
#include "entry/open_set_tools.h"
#include "platform/term/keys.h"

using namespace settest;

namespace {

// The editor of EDIT_DATA: status line row 4, headings row 5, separator
// row 6, data rows 7 to 22 from column 2; the first four columns on
// screen are No_Pusat (2-9), No_Calon (11-18), No_Kelas (20-27) and
// NAMA_CAL (29-68).
constexpr int STATUS = 4, FIRST_ROW = 7;
constexpr int COL_CALON = 11, COL_NAMA = 29;
// Field positions: NAMA_CAL 4, Bil_A1 12, MP_1103 28.
constexpr int F_NAMA = 4, F_BIL_A1 = 12, F_MP_1103 = 28;

// make_attr takes the foreground, then the background. NEW_ROW is also the colour pair of a cell
// with its input open, so on screen the ghost row and an open input differ by their text and
// place, not by colour.
const Attr CELL = make_attr(1, 7), HIGH = make_attr(1, 3), NEW_ROW = make_attr(0, 3);

// Field positions count from 1 and the editor opens on the first field, so field 4 takes three
// presses of Right. A field below 1 would turn into a huge count through the cast. The keys in
// `then` are read with the highlight already on the wanted cell.
std::vector<int> keys_to_field(int field, std::vector<int> then = {}) {
    std::vector<int> keys(static_cast<std::size_t>(field - 1), K_RIGHT);
    keys.insert(keys.end(), then.begin(), then.end());
    return keys;
}

// One row of the A1-G9 result table. `a1` goes into Bil_A1 as given and need not agree with the
// grade in `bm`: the ranking test uses it as a sort value and the recount test as a count that
// must be corrected.
struct Cand {
    std::string calon;
    int a1 = 0;
    std::string bm = "9";
};

// The incomplete type is enough to declare make_aplus_set inside the class. The unnamed namespace
// reopened further down is the same one, so the struct defined there is this type.
struct AplusCand;  // a candidate of an A+-G set, with its tests below

// Fixture that holds an OpenSet the way the main menu does. No table is open after SetUp: a test
// calls make_set, make_three or make_aplus_set first, then drives the editor, then reads either
// the open tables or the files on the disk. Calling a maker again inside a test starts over with
// fresh tables.
class Editor : public dbftest::InTempDir {
protected:
    void SetUp() override {
        InTempDir::SetUp();
        reset_screen();
        set_.files = file_set_of("SPM01");
    }
    // The tables are closed before the base class clears up, so none is still open on the files of
    // the test's directory.
    void TearDown() override {
        set_.close();
        InTempDir::TearDown();
    }

    // The set as the main menu has it open; the analysis tables empty.
    // What the set held before is closed first.
    void make_set(const std::vector<Cand>& cands,
                  const std::vector<std::string>& codes = {"1103", "1449"}) {
        set_.close();
        set_.files.open = true;
        const WorkingFileSet& f = set_.files;
        std::vector<Values> rows;
        // Only MP_1103 gets a grade, so Jum_MP is 1. A "9" is written as a fail (Jum_Lulus 0,
        // LULUS_SEMU 2, Lulus_BM 2) and every other value as a pass (1, 1, 1). Bil_A2, Jum_A and
        // Bil_G9 are left blank on purpose for the tests: a blank there later means no recount
        // took place, while a recount writes "0".
        for (const Cand& c : cands)
            rows.push_back({{"No_Pusat", "AB123"}, {"No_Calon", c.calon}, {"No_Kelas", "5A"},
                            {"NAMA_CAL", "CALON " + c.calon}, {"Jantina", "1"},
                            {"Keturunan", "1"}, {"Kehadiran", "H"},
                            {"Bil_A1", std::to_string(c.a1)}, {"MP_1103", c.bm},
                            {"Jum_MP", "1"}, {"Jum_Lulus", c.bm == "9" ? "0" : "1"},
                            {"LULUS_SEMU", c.bm == "9" ? "2" : "1"},
                            {"Lulus_BM", c.bm == "9" ? "2" : "1"}});
        // `codes` sets the order of the MP_ fields. With {"1449", "1103"} position 28 holds
        // MP_1449, although F_MP_1103 still names that position.
        create_into(set_.results, "SPM01.DBF", WORKFAIL, result_layout(codes), rows);
        create_into(set_.classes, f.class_file, KELAS_NO, class_layout(), {{{"No_Kelas", "5A"}}});
        // The subject table lists 1103 before 1449 whatever order `codes` has, so field order and
        // code order can be made to differ.
        create_into(set_.subjects, f.subject_file, MP_WORKFAIL, subject_layout(),
                    {{{"KOD_MP", "1103"}, {"NAMA_MP", "BAHASA MELAYU"}},
                     {{"KOD_MP", "1449"}, {"NAMA_MP", "MATEMATIK"}}});
        // The analysis tables have no rows until a processing run fills them; registered() giving
        // "" therefore means that no run has taken place.
        opentest::create_open_analysis_tables(set_);
    }

    // An A+-G result table of the subjects 1103 and 1249, the only table
    // open.
    void make_aplus_set(const std::vector<AplusCand>& cands);

    void make_three() { make_set({{"0001", 1}, {"0002", 2}, {"0003", 3}}); }

    // The editor of EDIT_DATA over the result table; false when the keys
    // ran out while it still waited.
    bool edit(HeadlessTerminal& term, const std::vector<int>& keys) {
        // The result tells only whether EDIT_DATA returned. With false, final_screen() is what the
        // user would be looking at when the keys ended, which may be the editor, an open input or
        // an alert.
        return run_keys(term, keys, [&] { EDIT_DATA(set_); }).has_value();
    }

    // Moves the record pointer of the open table, although the method is const, so a check on the
    // current record has to come before it. The text comes back padded to the field's width: a
    // five-wide No_Pusat holding AB reads "AB   ".
    std::string value(long recno, const std::string& name) const {
        set_.results->go_to(recno);
        return set_.results->get(name);
    }

    OpenSet set_;
};

// "Record " takes columns 50 to 56, so the numbers begin at 57. The 21 columns hold the record
// number and count at the left and a marker such as <new> or <bof> at the right end; comparing the
// whole string also proves that no marker is shown.
std::string status_numbers(const Screen& s) { return text_at(s, STATUS, 57, 21); }

// Looks through a band of rows, so the test does not depend on the exact row the message takes in
// its box. The sentence has to stand whole on one row to be found.
bool shows_processed(const Screen& s) {
    for (int r = 10; r <= 18; ++r)
        if (text_at(s, r, 19, 51).find("Data sudah diproses semula !") != std::string::npos) return true;
    return false;
}

// "Daftar" of the "Jumlah" row of the pass-count table as python3-dbfread
// reads it; "" when there is none.
std::string registered(const std::string& file) {
    // Reads the file and not the open table, so the answer is what a run has really written. The
    // reader's keys are field names in upper case, while get() is called with names such as
    // "Keturunan".
    for (const auto& r : dbftest::dbfread_rows(file))
        if (trim(r.at("KETURUNAN")) == "Jumlah") return trim(r.at("DAFTAR"));
    return "";
}

}  // namespace

TEST_F(Editor, OpensOverTheResultTable) {
    make_three();
    HeadlessTerminal term;
    EXPECT_FALSE(edit(term, {}));
    const Screen& s = term.final_screen();
    EXPECT_TRUE(shows(s, 2, 65, "F2 : Bantuan ", make_attr(10, 1)));
    EXPECT_TRUE(shows(s, 2, 31, std::string(1, cp(16)) + "   Edit  Data   " + cp(17), make_attr(14, 4)));
    EXPECT_TRUE(shows(s, STATUS, 50, "Record ", make_attr(14, 0)));
    // The blanks up to 21 columns are part of the check: neither <new> nor <bof> may stand beside
    // the numbers.
    EXPECT_EQ(status_numbers(s), "1/3                  ");
    EXPECT_EQ(text_at(s, STATUS, 37, 9), "         ");
    // A column is as wide as the longer of its heading and its field. No_Pusat is five wide but
    // its column is eight, which is why "AB123" is expected with three blanks and the highlight
    // covers them too.
    EXPECT_EQ(text_at(s, 5, 2, 36), "NO_PUSAT NO_CALON NO_KELAS NAMA_CAL ");
    EXPECT_EQ(text_at(s, 6, 2, 10), repeat(cp(205), 8) + " " + cp(205));
    EXPECT_TRUE(shows(s, FIRST_ROW, 2, "AB123   ", HIGH));
    EXPECT_TRUE(shows(s, FIRST_ROW, COL_CALON, "0001    ", CELL));
    EXPECT_TRUE(shows(s, FIRST_ROW + 2, COL_NAMA, "CALON 0003", CELL));
    EXPECT_EQ(s.cursor, CursorShape::Hidden);
}

TEST_F(Editor, FrozenColumnsStayWhileTheOthersPan) {
    make_three();
    HeadlessTerminal term;
    EXPECT_FALSE(edit(term, keys_to_field(F_BIL_A1)));
    const Screen& s = term.final_screen();
    EXPECT_EQ(text_at(s, 5, 2, 18), "NO_PUSAT NO_CALON ");
    EXPECT_EQ(text_at(s, FIRST_ROW, COL_CALON, 4), "0001");
    const std::string headings = text_at(s, 5, 2, 76);
    // How far the columns have panned is not fixed by the test, so the cell is found through its
    // heading. The text starts at screen column 2, hence the 2 added to the position. The value is
    // six wide like the heading, so the single digit ends up in the sixth place.
    const auto at = headings.find("BIL_A1");
    ASSERT_NE(at, std::string::npos);
    EXPECT_TRUE(shows(s, FIRST_ROW, 2 + static_cast<int>(at), "     1", HIGH));  // numbers right-aligned
}

TEST_F(Editor, AChangeInTheLastRecordKeepsTheHighlightOnIt) {
    make_three();
    HeadlessTerminal term;
    EXPECT_FALSE(edit(term, {K_CTRL_PGDN, K_RIGHT, K_RIGHT, K_RIGHT, 'Z', K_ENTER}));
    const Screen& s = term.final_screen();
    // 'Z' replaces the first letter only, since typing over a text cell keeps the rest: CALON 0003
    // becomes ZALON 0003.
    EXPECT_EQ(value(3, "NAMA_CAL"), pad_right("ZALON 0003", 40));
    EXPECT_EQ(status_numbers(s), "3/3                  ");
    // The highlight one column on, under NO_KP, in the third row.
    int col = -1;
    // Takes the leftmost highlighted column of the third data row, which is the left edge of the
    // current cell; its heading must start in the same column.
    for (int x = 2; x < 78 && col < 0; ++x)
        if (attr_at(s, FIRST_ROW + 2, x) == HIGH) col = x;
    ASSERT_GE(col, 0);
    EXPECT_EQ(text_at(s, 5, col, 5), "NO_KP");
    EXPECT_EQ(text_at(s, FIRST_ROW, COL_CALON, 4), "0001");
    // Without an argument the call only reads the flag. It is already set while the editor is
    // still open, so it follows the stored change and not the leaving of the editor.
    EXPECT_TRUE(DATABARU());
}

// Each case edits a cell of record 1 and ends the input with another key. `record` and `field` say
// where the highlight must be afterwards, `stored` what record 1 must hold. The grade field is one
// character wide, so '5' alone fills it and ends the input without a further key.
TEST_F(Editor, KeyThatEndsTheInputGivesTheNextMove) {
    struct Case {
        const char* name;
        std::vector<int> keys;
        long record;  // where the highlight ends
        int field;
        std::string stored;
    };
    const Case cases[] = {
        {"Enter: one column right", keys_to_field(F_NAMA, {'Q', K_ENTER}), 1, F_NAMA + 1, "QALON 0001"},
        {"Down: one row down", keys_to_field(F_NAMA, {'Q', K_DOWN}), 2, F_NAMA, "QALON 0001"},
        {"Up on the first record stays", keys_to_field(F_NAMA, {'Q', K_UP}), 1, F_NAMA, "QALON 0001"},
        {"PgDn: one row down", keys_to_field(F_NAMA, {'Q', K_PGDN}), 2, F_NAMA, "QALON 0001"},
        {"typing past the end: right", keys_to_field(F_MP_1103, {'5'}), 1, F_MP_1103 + 1, "5"},
        {"Esc: no change, no move", keys_to_field(F_NAMA, {'Q', K_ESC}), 1, F_NAMA, "CALON 0001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set_.close();
        make_three();
        HeadlessTerminal term;
        EXPECT_FALSE(edit(term, c.keys));
        const Screen& s = term.final_screen();
        // Only the first three characters are compared, which leaves a marker at the right end out
        // of the question when Up is pressed on the first record.
        EXPECT_EQ(status_numbers(s).substr(0, 3), std::to_string(c.record) + "/3");
        // Knows just the three positions used in the cases, and takes every other one for
        // NAMA_CAL. A case that ends on another field needs its heading added here.
        const std::string field = c.field == F_MP_1103 + 1 ? "MP_1449" : c.field == F_NAMA + 1 ? "NO_KP" : "NAMA_CAL";
        // The highlighted cell sits under the heading of the field.
        int col = -1;
        for (int x = 2; x < 78; ++x)
            if (attr_at(s, FIRST_ROW + static_cast<int>(c.record) - 1, x) == HIGH) { col = x; break; }
        ASSERT_GE(col, 0);
        EXPECT_EQ(text_at(s, 5, col, static_cast<int>(field.size())), field);
        // The value is read from record 1 even where the highlight has moved to record 2, because
        // that is where the typing went.
        const std::string stored = trim(value(1, c.field == F_MP_1103 + 1 ? "MP_1103" : "NAMA_CAL"));
        EXPECT_EQ(stored, c.stored);
    }
}

TEST_F(Editor, TypingStartsTheInputWithTheCharacter) {
    make_three();
    HeadlessTerminal term;
    EXPECT_FALSE(edit(term, keys_to_field(F_NAMA, {'5'})));  // the input still open
    const Screen& s = term.final_screen();
    // The first character typed both opens the input and replaces the C, and the whole 40
    // characters of the field take the input colours. The cursor then stands on the second
    // character.
    EXPECT_TRUE(shows(s, FIRST_ROW, COL_NAMA, pad_right("5ALON 0001", 40), make_attr(0, 3)));
    EXPECT_EQ(s.row, FIRST_ROW);
    EXPECT_EQ(s.col, COL_NAMA + 1);
    EXPECT_NE(s.cursor, CursorShape::Hidden);
}

TEST_F(Editor, NumericCellsTakeNumbersOnly) {
    struct Case {
        const char* name;
        std::vector<int> typed;
        std::string stored;
        bool changed;
    };
    // Bil_A1 is two wide and holds 1 at the start. '1','2' and '-','3' fill it and end the input
    // by themselves; a single digit needs Enter and is stored right-aligned. A lone '-' is held
    // back at Enter, so that case needs its own Esc to give up the input before the one added
    // below leaves the table.
    const Case cases[] = {
        {"first digit replaces the number", {'7', K_ENTER}, " 7", true},
        {"letters are refused", {'x', '4', 'y', K_ENTER}, " 4", true},
        {"only letters: nothing changes", {'x', K_ENTER}, " 1", false},
        {"two digits fill the field", {'1', '2'}, "12", true},
        {"a sign alone is not let out", {'-', K_ENTER, K_ESC}, " 1", false},
        {"a negative number", {'-', '3'}, "-3", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set_.close();
        make_three();
        HeadlessTerminal term;
        std::vector<int> keys = keys_to_field(F_BIL_A1, c.typed);
        keys.push_back(K_ESC);
        // BROWSE is called directly and not through EDIT_DATA, so no processing run and no alert
        // follow a change, and the last Esc is enough for run_keys to return a value.
        EXPECT_TRUE(run_keys(term, keys, [&] { BROWSE(set_.results.get(), 3, 1, 23, 78); }));
        EXPECT_EQ(value(1, "Bil_A1"), c.stored);
        // The flag is shared by the whole process, and the cases that expect false come after
        // cases that set it. The check therefore also fails if an old flag is carried into a new
        // editing session.
        EXPECT_EQ(DATABARU(), c.changed);
    }
}

TEST_F(Editor, EditsTheTableGivenAndNoOther) {
    make_three();
    const std::string classes = dbftest::read_file(set_.files.class_file);
    HeadlessTerminal term;
    std::vector<int> keys = keys_to_field(F_BIL_A1, {'7', K_ENTER, K_ESC});
    EXPECT_TRUE(run_keys(term, keys, [&] { BROWSE(set_.results.get(), 3, 1, 23, 78); }));
    const TableRef kelas = set_.classes.get();
    // The class table is open beside the one being edited. Its record pointer must not have moved,
    // and the commit below writes out whatever change it might hold, so that a stray edit would
    // show when the file is compared byte for byte.
    EXPECT_EQ(kelas.recno(), 1);
    EXPECT_EQ(kelas.get("No_Kelas"), pad_right("5A", std::size_t(kelas.field_width(1))));
    ASSERT_TRUE(kelas.commit());
    EXPECT_EQ(dbftest::read_file(set_.files.class_file), classes);
    EXPECT_EQ(value(1, "Bil_A1"), " 7");
}

TEST_F(Editor, EmptyTableOpensOnTheGhostRow) {
    make_set({});
    HeadlessTerminal term;
    EXPECT_FALSE(edit(term, {}));
    const Screen& s = term.final_screen();
    EXPECT_TRUE(shows(s, STATUS, 50, "Record ", make_attr(14, 0)));
    // With no record to stand on, the editor starts in append mode: no number is shown, just <new>
    // at the right end, and the empty row is already in the append colours.
    EXPECT_EQ(status_numbers(s), "                <new>");
    EXPECT_TRUE(rect_attr(s, FIRST_ROW, 2, FIRST_ROW, 9, NEW_ROW));
    EXPECT_TRUE(rect_attr(s, FIRST_ROW, COL_NAMA, FIRST_ROW, COL_NAMA + 39, NEW_ROW));
    EXPECT_NE(s.cursor, CursorShape::Hidden);  // appending shows the cursor
}

TEST_F(Editor, FirstValueOnTheGhostRowAppendsTheRecord) {
    make_three();
    HeadlessTerminal term;
    // Down from the last record opens the ghost row, and the value typed there makes record 4. Esc
    // leaves the editor, which starts the processing run, and the last Enter answers its alert;
    // without that Enter the call would still be waiting.
    EXPECT_TRUE(edit(term, {K_CTRL_PGDN, K_DOWN, 'A', 'B', K_ENTER, K_ESC, K_ENTER}));
    ASSERT_EQ(set_.results->reccount(), 4);
    EXPECT_EQ(value(4, "No_Pusat"), "AB   ");
    EXPECT_EQ(trim(value(4, "NAMA_CAL")), "");
    // The flag is still set after the run has finished and its alert was answered.
    EXPECT_TRUE(DATABARU());
}

TEST_F(Editor, AppendedFieldByFieldTheNewCandidateHoldsEveryValueAndTheOthersStay) {
    make_three();
    set_.close();
    // The rows are read from a first copy of the set, which is then built again with the same
    // content, so they are the state before any key was pressed.
    const dbftest::ReadRows before = dbftest::dbfread_rows("SPM01.DBF");
    make_three();
    // No_Pusat and No_Calon fill their fields and move on by themselves;
    // No_Kelas and the name end with Enter.
    const std::vector<int> first = {K_CTRL_PGDN, K_DOWN, 'J', 'A', '1', '0', '3'};
    HeadlessTerminal after_first;
    // JA103 is five characters and fills No_Pusat, so the input ends without Enter. The status 4/4
    // shows that the record already exists, and the highlight has moved on to No_Calon in the same
    // row.
    EXPECT_FALSE(edit(after_first, first));
    EXPECT_EQ(status_numbers(after_first.final_screen()), "4/4                  ");
    EXPECT_TRUE(rect_attr(after_first.final_screen(), FIRST_ROW + 3, COL_CALON, FIRST_ROW + 3, 18, HIGH));

    set_.close();
    make_three();
    std::vector<int> keys = first;
    // The braces of a range-for must deduce a single element type, so the characters are turned
    // into int to stand beside the key constants.
    for (int k : {int('0'), int('0'), int('0'), int('9'), int('5'), int('B'), K_ENTER, int('S'), int('I'), int('T'), int('I'), K_ENTER})
        keys.push_back(k);
    HeadlessTerminal term;
    EXPECT_FALSE(edit(term, keys));
    // Still four records: the later fields went into the record made by the first one, and did not
    // append a record each.
    EXPECT_EQ(status_numbers(term.final_screen()), "4/4                  ");
    const dbftest::ReadRows rows = dbftest::dbfread_rows("SPM01.DBF");  // on disk already
    ASSERT_EQ(rows.size(), 4u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(rows[i], before[i]) << "candidate " << i + 1;
    EXPECT_EQ(rows[3].at("NO_PUSAT"), "JA103");
    EXPECT_EQ(rows[3].at("NO_CALON"), "0009");
    EXPECT_EQ(rows[3].at("NO_KELAS"), "5B");
    EXPECT_EQ(trim(rows[3].at("NAMA_CAL")), "SITI");
    EXPECT_EQ(trim(rows[3].at("NO_KP")), "");
}

TEST_F(Editor, EveryStoredChangeIsOnDiskBeforeTheNextKey) {
    struct Case {
        const char* name;
        std::vector<int> keys;
        std::size_t live, deleted;
        std::string calon2;  // the second live record's No_Calon
        std::string name1;   // the first record's name
    };
    const Case cases[] = {
        {"a cell", keys_to_field(F_NAMA, {'Q', K_DOWN}), 3, 0, "0002", "QALON 0001"},
        {"a new record", {K_CTRL_PGDN, K_DOWN, 'X', K_ENTER}, 4, 0, "0002", "CALON 0001"},
        {"a Del mark", {K_DOWN, K_DEL}, 2, 1, "0003", "CALON 0001"},
        {"its removal", {K_DOWN, K_DEL, K_DEL}, 3, 0, "0002", "CALON 0001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set_.close();
        make_three();
        HeadlessTerminal term;
        EXPECT_FALSE(edit(term, c.keys));  // the editor still open
        // The table is still open in the store while a separate reader reads the file, so only
        // changes that have really been written can be seen.
        const dbftest::ReadTable t = dbftest::dbfread("SPM01.DBF");
        ASSERT_EQ(t.live.size(), c.live);
        EXPECT_EQ(t.deleted.size(), c.deleted);
        // A Del mark keeps the record in the file, so the header still counts it: 2 live and 1
        // deleted make 3. The rows read next leave marked records out, which is why the second one
        // is 0003 in that case.
        EXPECT_EQ(dbftest::header_count("SPM01.DBF"), c.live + c.deleted);
        const dbftest::ReadRows rows = dbftest::dbfread_rows("SPM01.DBF");
        EXPECT_EQ(rows[1].at("NO_CALON"), c.calon2);
        EXPECT_EQ(trim(rows[0].at("NAMA_CAL")), c.name1);
    }
}

// Storing a grade recounts the candidate's totals from all the grades in the record, while storing
// another field leaves the totals alone. The starting record has a wrong Bil_A1 of 5, grade 9 in
// MP_1103 and nothing in MP_1449, so a recount cannot be mistaken for the old values.
TEST_F(Editor, AGradeStoredRecountsTheCandidateAndOtherCellsStayAsTyped) {
    struct Case {
        const char* name;
        std::vector<std::string> codes;  // the result table's subject fields in field order
        int field;                       // the cell typed into
        std::vector<int> typed;
        // Bil_A1, Bil_A2, Jum_A, Bil_G9, Jum_Lulus, LULUS_SEMU, Lulus_BM, Jum_MP as stored
        std::vector<std::string> counts;
    };
    // The candidate: Bil_A1 5 (a count that does not match), MP_1103 "9".
    const std::vector<std::string> bm_first = {"1103", "1449"}, bm_second = {"1449", "1103"};
    // In the first case the grades become 9 and 2: no A1, one A2, so one A, one G9, one pass out
    // of two subjects, and Lulus_BM stays 2 because 1103 is still 9. An absence (T) still counts
    // in Jum_MP and gives Lulus_BM 3; a blank leaves no subject, so Jum_MP is 0. In the last two
    // cases the blanks from make_set remain, and Bil_A1 is 5 or the 7 typed.
    const Case cases[] = {
        {"a second grade", bm_first, F_MP_1103 + 1, {'2'}, {"0", "1", "1", "1", "1", "2", "2", "2"}},
        {"Bahasa Melayu passed", bm_first, F_MP_1103, {'1'}, {"1", "0", "1", "0", "1", "1", "1", "1"}},
        {"absent from it", bm_first, F_MP_1103, {'T'}, {"0", "0", "0", "0", "0", "2", "3", "1"}},
        {"blanked: no subject left", bm_first, F_MP_1103, {' '}, {"0", "0", "0", "0", "0", "1", "3", "0"}},
        // MP_1449 is the first subject field: Bahasa Melayu still decides.
        {"code order, not field order", bm_second, F_MP_1103, {'1'}, {"1", "0", "1", "1", "1", "2", "2", "2"}},
        {"attendance recounts nothing", bm_first, 10, {'X'}, {"5", "", "", "", "0", "2", "2", "1"}},
        {"a count as typed", bm_first, F_BIL_A1, {'7', K_ENTER}, {"7", "", "", "", "0", "2", "2", "1"}},
    };
    const char* const fields[] = {"BIL_A1", "BIL_A2", "JUM_A", "BIL_G9", "JUM_LULUS", "LULUS_SEMU", "LULUS_BM", "JUM_MP"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set_.close();
        make_set({{"0001", 5}}, c.codes);
        std::vector<int> keys = keys_to_field(c.field, c.typed);
        keys.push_back(K_ESC);
        HeadlessTerminal term;
        EXPECT_FALSE(edit(term, keys));  // the processing run's alert waits

        // Read once the run has reported itself, so the last two cases also show that the run
        // leaves the candidate's own counts as they are stored.
        const dbftest::ReadRows rows = dbftest::dbfread_rows("SPM01.DBF");
        ASSERT_EQ(rows.size(), 1u);
        for (std::size_t i = 0; i < c.counts.size(); ++i)
            EXPECT_EQ(trim(rows[0].at(fields[i])), c.counts[i]) << fields[i];
    }
}

TEST_F(Editor, DownOnTheLastRecordEntersAppendModeAndUpLeavesIt) {
    make_three();
    HeadlessTerminal on;
    EXPECT_FALSE(edit(on, {K_CTRL_PGDN, K_DOWN}));
    EXPECT_EQ(status_numbers(on.final_screen()), "                <new>");
    EXPECT_TRUE(rect_attr(on.final_screen(), FIRST_ROW + 3, 2, FIRST_ROW + 3, 9, NEW_ROW));

    set_.close();
    make_three();
    HeadlessTerminal off;
    EXPECT_FALSE(edit(off, {K_CTRL_PGDN, K_DOWN, K_UP}));
    const Screen& s = off.final_screen();
    EXPECT_EQ(status_numbers(s), "3/3                  ");
    EXPECT_TRUE(shows(s, FIRST_ROW + 2, 2, "AB123   ", HIGH));
    // Leaving append mode has to repaint the fourth row as an empty cell; otherwise a row with no
    // record behind it would stay on the screen.
    EXPECT_TRUE(shows(s, FIRST_ROW + 3, 2, repeat(' ', 8), CELL));  // the ghost row is gone
    EXPECT_EQ(s.cursor, CursorShape::Hidden);
}

TEST_F(Editor, UpOnTheFirstRecordShowsBof) {
    make_three();
    HeadlessTerminal term;
    EXPECT_FALSE(edit(term, {K_UP}));
    // The record number stays at 1 and the marker alone tells that the key could not move further.
    EXPECT_EQ(status_numbers(term.final_screen()), "1/3             <bof>");
}

TEST_F(Editor, DelMarksAndUnmarksAndTheEditorPacks) {
    make_three();
    HeadlessTerminal marked;
    EXPECT_FALSE(edit(marked, {K_DOWN, K_DEL}));
    EXPECT_EQ(text_at(marked.final_screen(), STATUS, 37, 9), "<Deleted>");

    set_.close();
    make_three();
    HeadlessTerminal unmarked;
    EXPECT_FALSE(edit(unmarked, {K_DOWN, K_DEL, K_DEL}));
    EXPECT_EQ(text_at(unmarked.final_screen(), STATUS, 37, 9), "         ");

    // A candidate removed: the set is processed again, so that the
    // analyses no longer count it.
    set_.close();
    make_three();
    HeadlessTerminal packed;
    EXPECT_FALSE(edit(packed, {K_DOWN, K_DEL, K_ESC}));  // the processing run's alert waits
    EXPECT_TRUE(shows_processed(packed.final_screen()));
    // Esc packs the table, so the marked record is gone from the open table as well as from the
    // file, where it is no longer even listed as deleted.
    EXPECT_EQ(opentest::column_of(set_.results.get(), "No_Calon"),
              (std::vector<std::string>{"0001", "0003"}));
    const auto read = dbftest::dbfread("SPM01.DBF");
    EXPECT_EQ(read.live.size(), 2u);
    EXPECT_TRUE(read.deleted.empty());
    // The set was processed although the flag is false: taking a record out starts the run by
    // itself, apart from changed values, which set the flag.
    EXPECT_FALSE(DATABARU());
    EXPECT_EQ(registered(set_.files.passcount_file), "2");

    // A mark taken back removes nothing and processes nothing.
    set_.close();
    make_three();
    HeadlessTerminal kept;
    EXPECT_TRUE(edit(kept, {K_DOWN, K_DEL, K_DEL, K_ESC}));
    // Since the editor returned and no key is left over, the Esc was the key that ended it and no
    // alert asked for another one.
    EXPECT_TRUE(kept.script_empty());
    EXPECT_EQ(dbftest::dbfread("SPM01.DBF").live.size(), 3u);
    EXPECT_EQ(registered(set_.files.passcount_file), "");
}

TEST_F(Editor, RankingOrderRedrawsWithTheHighlightFollowingTheRecord) {
    make_set({{"0001", 3}, {"0002", 2}, {"0003", 1}, {"0004", 0}});
    const TableRef results = set_.results.get();
    // The A1 counts fall from 3 to 0, so at first the ranking shows the records in their file
    // order and two presses of Down reach 0003. The index must be built before the editor opens,
    // as the editor follows the order the table has.
    ASSERT_TRUE(results.index_on([&](std::string& key) { rank_key_into(results, key); },
                                 KEY_WORKFAIL_RANKING, INDEX_RESULTS));
    HeadlessTerminal term;
    // The third row (0003, one A1) gets nine: it moves to the top.
    EXPECT_FALSE(edit(term, keys_to_field(F_BIL_A1, {K_DOWN, K_DOWN, '9', K_ENTER})));
    const Screen& s = term.final_screen();
    // With nine A1, 0003 goes ahead of 0001 (3), 0002 (2) and 0004 (0).
    const std::vector<std::string> shown = {"0003", "0001", "0002", "0004"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(text_at(s, FIRST_ROW + i, COL_CALON, 4), shown[static_cast<std::size_t>(i)]);
    // The number is that of the record in the file and not its place in the ranking: 0003 is
    // record 3 although it is now in the top row.
    EXPECT_EQ(status_numbers(s), "3/4                  ");
    const std::string headings = text_at(s, 5, 2, 76);
    const int col = 2 + static_cast<int>(headings.find("BIL_A1"));
    // The highlight went with the record and stayed in the column that was edited. Enter does not
    // go on to the next column when the change has moved the record.
    EXPECT_TRUE(shows(s, FIRST_ROW, col, "     9", HIGH));
}

TEST_F(Editor, HelpScreenAndBack) {
    make_three();
    HeadlessTerminal term;
    EXPECT_FALSE(edit(term, {K_F2}));
    EXPECT_EQ(text_at(term.final_screen(), 5, 8, 12), std::string(" ") + cp(16) + " Bantuan " + cp(17));
    HeadlessTerminal back;
    EXPECT_FALSE(edit(back, {K_F2, K_ESC}));
    EXPECT_EQ(status_numbers(back.final_screen()), "1/3                  ");
    EXPECT_EQ(text_at(back.final_screen(), 5, 2, 8), "NO_PUSAT");
}

TEST_F(Editor, AChangedValueIsProcessedAgain) {
    make_set({{"0001", 0, "9"}, {"0002", 0, "9"}});
    HeadlessTerminal term;
    // The first candidate's BM grade 9 becomes 1; Esc leaves the editor
    // and the run reports itself.
    EXPECT_FALSE(edit(term, keys_to_field(F_MP_1103, {'1', K_ESC})));
    EXPECT_TRUE(shows_processed(term.final_screen()));
    const TableRef grades = set_.grades.get();
    // locate leaves the table on the row it found, and the values below are read from that row, so
    // a failed search must stop the test here. One candidate now has grade 1 in 1103 and the other
    // still 9, hence one A1 and one G9 in the total row.
    ASSERT_TRUE(grades.locate([&] {
        return trim(grades.get("Kod_MP")) == "1103" && trim(grades.get("Keturunan")) == "Jumlah";
    }));
    EXPECT_EQ(trim(grades.get("A1")), "1");
    EXPECT_EQ(trim(grades.get("G9")), "1");
    // The candidate's counts followed the grade, so the pass-count and
    // 1A-count tables agree with the grades.
    const TableRef pass = set_.pass_counts.get();
    // The first candidate has one pass and the second none, so L1 and L0 are one each. This needs
    // the candidate's own counts to have been redone when the grade was stored: with the old
    // Jum_Lulus of 0 for both, L0 would be 2.
    ASSERT_TRUE(pass.locate([&] { return trim(pass.get("Keturunan")) == "Jumlah"; }));
    EXPECT_EQ(trim(pass.get("L1")), "1");
    EXPECT_EQ(trim(pass.get("L0")), "1");
    EXPECT_EQ(trim(pass.get("Lulus_BM")), "1");
    const TableRef a1 = set_.a1_counts.get();
    ASSERT_TRUE(a1.locate([&] { return trim(a1.get("Bil_A")) == "01(A1)/1MP"; }));
    EXPECT_EQ(trim(a1.get("Jumlah")), "1");
}

TEST_F(Editor, NoTableOpenIsRefused) {
    HeadlessTerminal term;
    // A default TableRef stands for no table. Two results are told apart here: the optional must
    // hold a value, as BROWSE may not wait for a key, and that value must be false.
    auto result = run_keys(term, {}, [] { return BROWSE(TableRef()); });
    ASSERT_TRUE(result);
    EXPECT_FALSE(*result);
}

// The alert box's text on a screen: the rows inside its frame joined.
std::string alert_text(const Screen& s) {
    // Character 201 in the frame's colours marks the top left corner, 187 ends the top edge and
    // 200 ends the left edge. Rows are trimmed and joined with one blank, so a message broken over
    // several rows can be searched as a single sentence. The result is empty when no box is on the
    // screen.
    std::string out;
    for (int r = 0; r < SCREEN_ROWS; ++r)
        for (int c = 0; c + 1 < SCREEN_COLS; ++c)
            if (char_at(s, r, c) == 201 && attr_at(s, r, c) == make_attr(15, 4)) {
                for (int row = r + 1; row < SCREEN_ROWS && char_at(s, row, c) != 200; ++row) {
                    int right = c + 1;
                    while (right < SCREEN_COLS && char_at(s, r, right) != 187) ++right;
                    const std::string line = trim(text_at(s, row, c + 1, right - c - 1));
                    if (!line.empty()) out += (out.empty() ? "" : " ") + line;
                }
                return out;
            }
    return out;
}

// A table that cannot be written (its file or directory read-only, so
// the store opened it only for reading), or a stale mark that cannot be
// made: the first change typed is refused with the reason, not dropped
// in silence, and nothing is written.
TEST_F(Editor, AChangeThatCannotBeSavedIsToldWithTheReason) {
    // Two ways to be refused: the table itself is open for reading only, or the table can be
    // written but the .BASI file that goes with a change cannot be made. Both must end in the same
    // alert, with the reason that belongs to each.
    struct Case {
        const char* name;
        bool read_only_table;
        std::vector<int> keys;
        std::string reason;
    };
    const Case cases[] = {
        {"a grade, table read-only", true, keys_to_field(F_MP_1103, {'1'}),
         "Fail SPM01.DBF hanya boleh dibaca"},
        {"a Del mark, table read-only", true, {K_DEL}, "Fail SPM01.DBF hanya boleh dibaca"},
        {"a grade, directory read-only", false, keys_to_field(F_MP_1103, {'1'}),
         "SPM01.DBF.BASI tidak dapat dicipta: cakera hanya boleh dibaca"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set_.close();
        make_three();
        const std::string before = dbftest::read_file("SPM01.DBF");
        if (c.read_only_table) {
            // make_three opened the table for writing, so it is closed first and opened again with
            // the last argument asking for reading only.
            set_.results.close();
            ASSERT_TRUE(db_open("SPM01.DBF", WORKFAIL, &set_.results, nullptr, true));
        } else {
            // The hook returns an error number to make an operation fail and 0 to let it through.
            // Only the creation of the .BASI file is refused, so the table stays writable and the
            // refusal can come from the mark alone.
            fileio::set_fault_hook([](fileio::Op op, const std::string& path) {
                return op == fileio::Op::Create && path.ends_with(".BASI") ? EROFS : 0;
            });
        }
        HeadlessTerminal term;
        EXPECT_FALSE(edit(term, c.keys));  // waits in the alert
        // The hook acts on the whole process, so it is taken away at once; left in place, it would
        // also refuse the mark in work that follows.
        fileio::set_fault_hook({});
        const std::string shown = alert_text(term.final_screen());
        // rfind with position 0 can only match at the very start, so this tests how the alert
        // begins.
        EXPECT_EQ(shown.rfind("Perubahan ini tidak dapat disimpan. ", 0), 0u) << shown;
        EXPECT_NE(shown.find(c.reason), std::string::npos) << shown;
        EXPECT_EQ(dbftest::read_file("SPM01.DBF"), before);
        // A change that was refused must not leave a mark behind either.
        EXPECT_FALSE(std::filesystem::exists("SPM01.DBF.BASI"));
    }
}

// ------------------------------------------------------ an A+-G set

namespace {

constexpr GradeScheme APLUS = GradeScheme::APLUS_G;

// An A+-G result table of the subjects 1103 and 1249: twenty-nine fixed
// fields, so MP_1103 is field 30.
constexpr int F_APLUS_MP_1103 = 30, F_APLUS_BIL_APLUS = 12;

// Grades are given as stored codes: "0" is shown as A+, "8" as E, "9" as G and "T" as TH. The
// default of five A+ does not fit the grades the tests use, so a recount can be seen.
struct AplusCand {
    std::string calon;
    std::string bm, sejarah;  // MP_1103, MP_1249 as stored
    int aplus = 5, a = 0, aminus = 0;
};

}  // namespace

// Only the result table is made. Tests that edit it stop while the editor is still open, before
// the processing run that follows a change. The pass fields are left blank and Jum_MP is 2 for
// each row, even one with a blank grade, so these values too show whether a recount took place.
void Editor::make_aplus_set(const std::vector<AplusCand>& cands) {
    set_.close();
    set_.files.open = true;
    std::vector<Values> rows;
    for (const AplusCand& c : cands)
        rows.push_back({{"No_Pusat", "AB123"}, {"No_Calon", c.calon}, {"No_Kelas", "5A"},
                        {"NAMA_CAL", "CALON " + c.calon}, {"Kehadiran", "H"},
                        {"BIL_APLUS", std::to_string(c.aplus)}, {"BIL_A", std::to_string(c.a)},
                        {"BIL_AMINUS", std::to_string(c.aminus)}, {"MP_1103", c.bm},
                        {"MP_1249", c.sejarah}, {"Jum_MP", "2"}});
    create_into(set_.results, "SPM01.DBF", WORKFAIL, result_layout({"1103", "1249"}, APLUS), rows);
}

namespace {

// Column of a heading on the editor's heading row; -1 when not on screen.
int heading_col(const Screen& s, const std::string& heading) {
    // The blank added after the name keeps BIL_A from being found inside BIL_APLUS, and the one
    // added to the row lets a heading match at its right edge. The row is read from screen column
    // 2, which is added back to the position found.
    const auto at = (text_at(s, 5, 2, 76) + " ").find(heading + " ");
    return at == std::string::npos ? -1 : 2 + static_cast<int>(at);
}

// ---- the data-changed flag ------------------------------------------------

TEST(DataChanged, OneClearsTwoSetsAnythingElseReads) {
    // The flag outlives a test, so the first step clears whatever was left. Each call returns the
    // flag as it is after the action: 2 sets it, 0 and 7 read it unchanged, and 1 clears it again.
    struct Step {
        int action;
        bool after;
    } steps[] = {{1, false}, {0, false}, {2, true}, {0, true}, {7, true}, {2, true}, {1, false}};
    for (const auto& s : steps) EXPECT_EQ(DATABARU(s.action), s.after) << s.action;
    EXPECT_FALSE(DATABARU());
}

}  // namespace

TEST_F(Editor, AplusGradeCellTakesTheEntryKeysShowsTheGradeAndRecounts) {
    struct Case {
        const char* name;
        std::vector<int> typed;  // into the first candidate's MP_1103 ("9")
        std::string stored, shown;
        // BIL_APLUS, BIL_B, JUM_A, BIL_G, JUM_LULUS, LULUS_SEMU, LULUS_BM, LAYAKSIJIL, JUM_MP
        std::vector<std::string> counts;
    };
    // The other subject holds 8 (E), which is a pass. With A+ in MP_1103 there are two passes, one
    // A+ and LULUS_BM 1; with T only E is a pass, LULUS_BM is 3 and JUM_MP stays 2; with a blank
    // JUM_MP falls to 1 and LULUS_BM is 2, where the A1-G9 recount above gives 3. Refused keys
    // leave the five A+ and the blank totals as they were.
    const Case cases[] = {
        {"A+", {'a', '+'}, "0", "A+", {"1", "0", "1", "0", "2", "1", "1", "1", "2"}},
        {"plain B", {'B', K_ENTER}, "4", "B", {"0", "1", "0", "0", "2", "1", "1", "1", "2"}},
        {"a grade value", {'3'}, "3", "B+", {"0", "0", "0", "0", "2", "1", "1", "1", "2"}},
        {"absent", {'t'}, "T", "TH", {"0", "0", "0", "0", "1", "2", "3", "2", "2"}},
        {"blank typed", {' '}, " ", "", {"0", "0", "0", "0", "1", "1", "2", "2", "1"}},
        {"letter taken back", {'a', K_BS, K_ENTER}, " ", "", {"0", "0", "0", "0", "1", "1", "2", "2", "1"}},
        // Refused keys stay in the cell until Esc: nothing is stored.
        {"F refused", {'F', K_ENTER, K_ESC}, "9", "G", {"5", "", "", "", "", "", "", "", "2"}},
        {"B- refused", {'B', '-', K_ENTER, K_ESC}, "9", "G", {"5", "", "", "", "", "", "", "", "2"}},
    };
    const char* const fields[] = {"BIL_APLUS", "BIL_B",      "JUM_A",      "BIL_G", "JUM_LULUS",
                                  "LULUS_SEMU", "LULUS_BM", "LAYAKSIJIL", "JUM_MP"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set_.close();
        make_aplus_set({{"0001", "9", "8"}, {"0002", "Q", "0"}});
        HeadlessTerminal term;
        EXPECT_FALSE(edit(term, keys_to_field(F_APLUS_MP_1103, c.typed)));  // the editor waits
        const Screen& s = term.final_screen();
        const int bm = heading_col(s, "MP_1103");
        ASSERT_GE(bm, 0);
        // The screen shows the grade as it is written, while the file keeps its one-character
        // code, so both are checked: typing 'a' and '+' must show A+ and store "0".
        EXPECT_EQ(trim(text_at(s, FIRST_ROW, bm, 7)), c.shown);

        const dbftest::ReadRows rows = dbftest::dbfread_rows("SPM01.DBF");
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[0].at("MP_1103"), c.stored);
        for (std::size_t i = 0; i < c.counts.size(); ++i)
            EXPECT_EQ(trim(rows[0].at(fields[i])), c.counts[i]) << fields[i];
        // Only the refused cases leave the stored "9", and they must not count as a change even
        // though earlier cases have set the flag.
        EXPECT_EQ(DATABARU(), c.stored != "9");
    }
}

TEST_F(Editor, AplusGradesShownAsWrittenAndOtherCodesAsStored) {
    make_aplus_set({{"0001", "9", "8"}, {"0002", "Q", "0"}, {"0003", " ", "T"}});
    HeadlessTerminal term;
    // Going one field past MP_1103 brings both subject columns into view, which the two heading
    // checks below rely on.
    EXPECT_FALSE(edit(term, keys_to_field(F_APLUS_MP_1103 + 1)));
    const Screen& s = term.final_screen();
    const int bm = heading_col(s, "MP_1103"), sejarah = heading_col(s, "MP_1249");
    ASSERT_GE(bm, 0);
    ASSERT_GE(sejarah, 0);
    // One pair for each candidate, MP_1103 first: 9 and 8 give G and E, 0 gives A+ and T gives TH.
    // Q is not a grade code and appears unchanged, and a blank stays blank.
    const std::vector<std::pair<std::string, std::string>> shown = {{"G", "E"}, {"Q", "A+"}, {"", "TH"}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(trim(text_at(s, FIRST_ROW + i, bm, 7)), shown[std::size_t(i)].first);
        EXPECT_EQ(trim(text_at(s, FIRST_ROW + i, sejarah, 7)), shown[std::size_t(i)].second);
    }
}

TEST_F(Editor, AplusGradeCellWhileTyping) {
    make_aplus_set({{"0001", "9", "8"}});
    HeadlessTerminal term;
    EXPECT_FALSE(edit(term, keys_to_field(F_APLUS_MP_1103, {'a'})));
    const Screen& s = term.final_screen();
    const int bm = heading_col(s, "MP_1103");
    ASSERT_GE(bm, 0);
    // The small letter is shown as a capital at once, and the input is two wide to leave room for
    // a sign.
    EXPECT_TRUE(shows(s, FIRST_ROW, bm, "A ", make_attr(0, 3)));
    EXPECT_EQ(s.row, FIRST_ROW);
    EXPECT_EQ(s.col, bm + 1);  // waiting for the sign or Enter
    // A letter alone is not final, as a sign may follow, so the file must keep the old code until
    // the input ends.
    EXPECT_EQ(dbftest::dbfread_rows("SPM01.DBF")[0].at("MP_1103"), "9");
}

TEST_F(Editor, AplusRankingOrderKeepsTheHighlightOnTheRecord) {
    make_aplus_set({{"0001", "1", "1", 3}, {"0002", "1", "1", 2}, {"0003", "1", "1", 1}});
    ASSERT_TRUE(index_results(set_.results.get(), CandidateOrder::Ranking));
    // index_results has to choose the ranking key that belongs to the table's grade scheme; the
    // check makes sure the rest of the test runs in the A+-G order.
    ASSERT_EQ(set_.results->index_key(), KEY_WORKFAIL_RANKING_APLUS);
    // A name changed: the record keeps its place, and Enter moves on to
    // the next column as in any order.
    HeadlessTerminal named;
    EXPECT_FALSE(edit(named, keys_to_field(F_NAMA, {'Q', K_ENTER})));
    const Screen& s = named.final_screen();
    EXPECT_EQ(value(1, "NAMA_CAL").substr(0, 10), "QALON 0001");
    const int no_kp = heading_col(s, "NO_KP");
    ASSERT_GE(no_kp, 0);
    EXPECT_EQ(attr_at(s, FIRST_ROW, no_kp), HIGH);

    // The third row gets nine A+: it moves to the top, the highlight with it.
    set_.close();
    make_aplus_set({{"0001", "1", "1", 3}, {"0002", "1", "1", 2}, {"0003", "1", "1", 1}});
    // The table was made anew and has no order yet, so it is indexed again before the editor
    // opens.
    ASSERT_TRUE(index_results(set_.results.get(), CandidateOrder::Ranking));
    HeadlessTerminal moved;
    EXPECT_FALSE(edit(moved, keys_to_field(F_APLUS_BIL_APLUS, {K_DOWN, K_DOWN, '9', K_ENTER})));
    const Screen& m = moved.final_screen();
    // The A+ counts go from 3, 2, 1 to 3, 2, 9, which puts 0003 first. The status below still
    // gives 3/3, the number of the record in the file.
    const std::vector<std::string> shown = {"0003", "0001", "0002"};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(text_at(m, FIRST_ROW + i, COL_CALON, 4), shown[static_cast<std::size_t>(i)]);
    EXPECT_EQ(status_numbers(m), "3/3                  ");
}

TEST_F(Editor, AplusCandidateListCountsAPlusAAndAMinus) {
    // Ranking: most A+, then most A, then most A-.
    make_aplus_set({{"0001", "0", "1", 1, 5, 0}, {"0002", "T", "1", 2, 0, 0}, {"0003", "5", "1", 1, 5, 2}});
    // 0002 comes first with two A+. The other two are level on one A+ and five A, so the A- count
    // decides: 0003 has two and goes ahead of 0001, which has none.
    HeadlessTerminal term;
    // "   Pelajar  " by its first letter, then "2. Ranking Calon".
    EXPECT_FALSE(run_keys(term, {'P', K_RIGHT, K_ENTER}, [&] { PAMERDATA(set_); }));
    const Screen& s = term.final_screen();
    const std::string headings = text_at(s, 3, 1, 78);
    // "Jum A": every column within the 78 of the view, the names whole.
    EXPECT_EQ(headings.substr(headings.find("Bil Lulus")), "Bil Lulus BM A+ A  A- Jum A");
    // The row was read from screen column 1, so 1 is added to each position to get the screen
    // column of the values below the headings.
    const int bm = 1 + static_cast<int>(headings.find("BM")), aplus = 1 + static_cast<int>(headings.find("A+"));
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"AB1230002", "TH"}, {"AB1230003", "C+"}, {"AB1230001", "A+"}};
    for (int i = 0; i < 3; ++i) {
        // The centre and candidate numbers are shown as one, five characters and four, which makes
        // the nine compared here.
        EXPECT_EQ(text_at(s, 5 + i, 1, 9), rows[std::size_t(i)].first);
        EXPECT_EQ(text_at(s, 5 + i, bm, 2), rows[std::size_t(i)].second);
    }
    // The first row is 0002, and its count of 2 is right-aligned in a column two wide.
    EXPECT_EQ(text_at(s, 5, aplus, 2), " 2");
}
