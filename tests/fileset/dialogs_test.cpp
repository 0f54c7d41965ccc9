/*
 * Runs the new-set dialog BUKAFAIL and the open-set dialog BUKAOLDFAI on scripted keys, then
 * checks the screen, the tables left open and the files on disk. An empty optional from new_set or
 * old_set means that the keys ran out while the dialog was still waiting, so last() shows what it
 * was asking. A value whose files.open is false means that the dialog returned without a set. Many
 * checks therefore run one script twice, the second time with the keys that answer the box found
 * by the first. The screen and the open tables outlive a run, so a set is reset before the next
 * one starts.
 */
#include "analysis/processing.h"
#include "fileset/dialogs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>

#include "platform/text/text.h"
#include "support/headless.h"
#include "board_tables.h"
#include "fileset/datamp.h"
#include "fileset/import.h"
#include "fileset/tables.h"
#include "platform/term/keys.h"

using namespace boardtest;

namespace {

// White on magenta, the colour of the frame and the labels. A value drawn in it rather than in
// FIELD belongs to a field already left.
constexpr Attr DIALOG = make_attr(15, 5);  // w+/br
constexpr Attr FIELD = make_attr(14, 6);   // rg+/gr, the field being edited

// A key script: texts typed character by character and single keys.
struct Part {
    // The codes in typing order: one for a single key, one per byte for a text.
    std::vector<int> codes;
    Part(const char* text) {
        // Read as unsigned bytes, so a character above 127 gives a positive code and not a
        // negative one.
        for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
            codes.push_back(*p);
    }
    Part(int key) : codes{key} {}
};
// Joins the parts into one flat script. For example keys({"p1", K_ENTER}) gives the codes of 'p'
// and '1', then K_ENTER.
std::vector<int> keys(std::initializer_list<Part> parts) {
    std::vector<int> out;
    for (const Part& p : parts) out.insert(out.end(), p.codes.begin(), p.codes.end());
    return out;
}

// The text inside a box, row by row with blanks around each row removed,
// joined by single blanks: a wrapped message reads as one line.
std::string box_text(const Screen& s, int top, int left, int bottom, int right) {
    // The four bounds are those of the frame itself. With top 10, left 19, bottom 18 and right 60
    // it reads rows 11 to 17, 40 columns from column 20.
    std::string out;
    for (int r = top + 1; r < bottom; ++r) {
        const std::string line = trim(text_at(s, r, left + 1, right - left - 1));
        // A blank row adds nothing, so the message and the buttons below it are parted by one
        // blank. Blanks inside a row stay, which is why some expected texts have two between the
        // buttons.
        if (line.empty()) continue;
        if (!out.empty()) out += ' ';
        out += line;
    }
    return out;
}

// A complete set counts 8: its seven own tables and the subject master DATAMP.DBF. After a
// cancelled dialog the count must be back at 0.
int open_aliases() { return static_cast<int>(db_tables_open()); }

// Every file of the directory (not below it) with its bytes, but for the
// index files, which every import writes afresh.
std::map<std::string, std::string> files_here() {
    // Keyed by file name, so two snapshots compare names and contents at once, and a walk over the
    // map gives the names in sorted order.
    std::map<std::string, std::string> out;
    for (const auto& e : std::filesystem::directory_iterator("."))
        if (e.is_regular_file() && e.path().extension() != ".TMP")
            out[e.path().filename().string()] = dbftest::read_file(e.path().string());
    return out;
}

// The fixture of both dialogs: a subject master and three centres to import, with the terminal of
// the latest run kept for last().
class Dialog : public dbftest::InTempDir {
protected:
    void SetUp() override {
        InTempDir::SetUp();
        reset_screen();
        std::string err;
        ASSERT_TRUE(write_subject_master(&err)) << err;
        // Number 0002 is written before 0001, so a list that comes out as 0001, 0002 shows the
        // order of the set and not that of the records. Subject 1103 is registered twice here,
        // which shows whether the subject list drops repeats.
        make_board("p1/", {{"10101", "0002", "11", "SITI"}, {"10101", "0001", "12", "ALI"}},
                   {{"11", "1103"}, {"12", "1103"}, {"12", "1449"}});
        make_board("p2/", {{"20202", "0001", "21", "CHONG"}}, {{"21", "1119"}});
        // 3472 is registered at this centre alone, so its column in a result table proves that the
        // third import took part.
        make_board("p3/", {{"30303", "0001", "31", "RAMA"}}, {{"31", "3472"}});
    }

    // Runs the new-set dialog on the keys; the set when it returned. A run
    // that the script stopped inside the dialog lets its tables go as it
    // unwinds; the caller lets a set go before the next run.
    std::optional<OpenSet> new_set(const std::vector<int>& k) {
        // A fresh terminal for the run, so last() and the frames cannot come from an earlier one.
        // It also drops a record_frames() call, so tests that need frames call run_keys
        // themselves.
        term_ = HeadlessTerminal{};
        return run_keys(term_, k, [] { return BUKAFAIL(NEW_SET_LISTS); });
    }
    std::optional<OpenSet> old_set(const std::vector<int>& k) {
        term_ = HeadlessTerminal{};
        return run_keys(term_, k, [] { return BUKAOLDFAI(); });
    }
    // A complete set built through the dialog, then closed.
    void create(const char* name, std::initializer_list<const char*> dirs) {
        // The name, then K_RIGHT and K_ENTER in the scheme box, which choose its second button, 1A
        // to 9G. The name must be new: an existing one brings up another box first, and that box
        // would take these keys.
        std::vector<int> k = keys({name, K_ENTER, K_RIGHT, K_ENTER});
        // The count is a single digit and needs no K_ENTER, since the field goes on by itself.
        // This holds for one to nine directories.
        k.push_back('0' + static_cast<int>(dirs.size()));
        for (const char* d : dirs) {
            auto more = keys({d, K_ENTER});
            k.insert(k.end(), more.begin(), more.end());
        }
        auto set = new_set(k);
        ASSERT_TRUE(set && set->files.open) << name;
        // Closes the tables, so the caller can read, rename or replace the files.
        set.reset();
    }
    // The screen as the latest run left it: the waiting dialog when the keys ran out.
    const Screen& last() const { return term_.final_screen(); }

    HeadlessTerminal term_;
};

// ---- the new-set dialog ---------------------------------------------------

TEST_F(Dialog, NewSetWindowFieldsAndEscRestoreTheScreen) {
    paint_pattern();
    const Screen before = screen();
    set_colour("W/N");
    // With no keys the run stops at the first one the dialog asks for, so last() holds the freshly
    // drawn window.
    EXPECT_FALSE(new_set({}));  // stops at the name field
    EXPECT_TRUE(shows(last(), 10, 8, "\xC9\xCD", DIALOG));
    // The bottom right corner is at row 20, column 70, so row 21 checked below lies just outside
    // the frame.
    EXPECT_TRUE(shows(last(), 20, 69, "\xCD\xBC", DIALOG));
    EXPECT_TRUE(shows(last(), 12, 10, "Nama Fail Baru : ", DIALOG));
    EXPECT_TRUE(shows(last(), 12, 28, std::string(40, ' '), FIELD));
    EXPECT_TRUE(rect_attr(last(), 13, 9, 19, 69, DIALOG));
    // The rows and column beyond the frame, saved with it, are untouched.
    EXPECT_EQ(last().cells[21][30], before.cells[21][30]);

    // The first run stopped inside the dialog, so the pattern and the colour are set again. The
    // Esc run then starts from a known screen that it has to give back.
    screen() = before;
    set_colour("W/N");
    auto set = new_set(keys({K_ESC}));
    ASSERT_TRUE(set);
    EXPECT_FALSE(set->files.open);
    EXPECT_TRUE(same_cells(screen(), before));
    EXPECT_EQ(get_colour(), "W/N");
}

// The length limit counts only the part after the last separator: "sub\SPM2001" is refused for the
// seven letters of SPM2001, while "SPM\" leaves an empty name.
TEST_F(Dialog, RefusedNamesAreExplainedAndAskedAgain) {
    struct Case {
        const char* typed;
        const char* message;
    } cases[] = {
        {"SPM2001", "Nama Fail tidak boleh lebih daripada 6 huruf !"},
        {"sub\\SPM2001", "Nama Fail tidak boleh lebih daripada 6 huruf !"},
        {"", "Nama Fail tidak boleh kosong !"},
        {"   ", "Nama Fail tidak boleh kosong !"},
        {"SPM\\", "Nama Fail tidak boleh kosong !"},
        {"A:SPM98", "Huruf pemacu seperti A: tiada makna di sini ! Sila taip nama fail tanpa "
                    "huruf pemacu."},
        {"C:\\SPM\\SPM98", "Huruf pemacu seperti A: tiada makna di sini ! Sila taip nama "
                           "fail tanpa huruf pemacu."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // The keys end at the message box. The run below adds one K_ENTER, which presses OK, and
        // ends at the name field.
        EXPECT_FALSE(new_set(keys({c.typed, K_ENTER})));
        // The button's label is inside the box too, hence the " OK" after the message.
        EXPECT_EQ(box_text(last(), 10, 19, 18, 60), std::string(c.message) + " OK");
        // After OK the name is asked again, showing what was typed.
        EXPECT_FALSE(new_set(keys({c.typed, K_ENTER, K_ENTER})));
        EXPECT_TRUE(shows(last(), 12, 28, pad_right(c.typed, 40), FIELD));
        // The label of the next field must be absent, so the dialog has not gone on to the number
        // of centres.
        EXPECT_NE(text_at(last(), 14, 10, 16), "Bilangan Pusat :");
    }
    EXPECT_FALSE(std::filesystem::exists("TMSPM2001.DBF"));
}

TEST_F(Dialog, ExistingNameAsksWithTwoButtons) {
    // One table named after the set is enough for the name to count as taken. It is typed in small
    // letters below, so the match ignores case.
    ASSERT_TRUE(db_create("SPM98.DBF", {{"X", 'C', 1}}));
    EXPECT_FALSE(new_set(keys({"spm98", K_ENTER})));
    EXPECT_EQ(box_text(last(), 10, 19, 18, 69),
              "FAIL INI SUDAH WUJUD ! 1. MASUK NAMA FAIL LAIN  2. HAPUS FAIL LAMA");
    // The first button is the selected one (the alert box's N/G).
    const std::string row16 = text_at(last(), 16, 20, 49);
    // The position found counts from column 20, where the row was cut out, so 20 is added to get
    // the screen column.
    const int first = static_cast<int>(row16.find("1. MASUK")) + 20;
    EXPECT_EQ(attr_at(last(), 16, first), make_attr(0, 2));
    // Button 1: the name again.
    EXPECT_FALSE(new_set(keys({"spm98", K_ENTER, K_ENTER})));
    EXPECT_TRUE(shows(last(), 12, 28, pad_right("spm98", 40), FIELD));
    // Button 2: on to the number of centres.
    EXPECT_FALSE(new_set(keys({"spm98", K_ENTER, K_RIGHT, K_ENTER, K_RIGHT, K_ENTER})));
    EXPECT_TRUE(shows(last(), 14, 10, "Bilangan Pusat : ", DIALOG));
    EXPECT_TRUE(shows(last(), 14, 28, " ", FIELD));
}

// The scheme box comes once the name is accepted; its answer decides the
// count fields of every table of the set, and the opening reads it back.
TEST_F(Dialog, TheSchemeBoxDecidesTheFieldsOfTheSet) {
    // For a new name the scheme box comes straight after the name field, so the keys end there.
    EXPECT_FALSE(new_set(keys({"SPM25", K_ENTER})));
    EXPECT_EQ(box_text(last(), 10, 10, 18, 70),
              "Skema gred bagi set ini ? 1. A+ HINGGA G (2009-)    2. 1A HINGGA 9G (-2008)");
    const std::string row16 = text_at(last(), 16, 11, 58);
    const int first = static_cast<int>(row16.find("1. A+")) + 11;
    EXPECT_EQ(attr_at(last(), 16, first), make_attr(0, 2));  // button 1 selected
    // K_ENTER alone takes the first button, which is the one selected when the box opens.
    EXPECT_FALSE(new_set(keys({"SPM25", K_ENTER, K_ENTER})));
    EXPECT_TRUE(shows(last(), 14, 10, "Bilangan Pusat : ", DIALOG));

    struct Case {
        const char* name;
        std::vector<int> answer;
        GradeScheme scheme;
        // result_fields are five neighbouring fields from the first count field on; grade_fields
        // are the fourth to the eighth field of the G_ table.
        std::vector<std::string> result_fields, grade_fields;  // some, in file order
    } cases[] = {
        {"SPM25", keys({K_ENTER}), GradeScheme::APLUS_G,
         {"BIL_APLUS", "BIL_A", "BIL_AMINUS", "JUM_A", "BIL_BPLUS"},
         {"KETURUNAN", "APLUS", "A", "AMINUS", "JUM_A"}},
        {"SPM08", keys({K_RIGHT, K_ENTER}), GradeScheme::A1_G9,
         {"BIL_A1", "BIL_A2", "JUM_A", "BIL_B3", "BIL_B4"},
         {"KETURUNAN", "A1", "A2", "JUM_A", "B3"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> k = keys({c.name, K_ENTER});
        k.insert(k.end(), c.answer.begin(), c.answer.end());
        for (int key : keys({"1", "p1/", K_ENTER})) k.push_back(key);
        auto set = new_set(k);
        ASSERT_TRUE(set && set->files.open);
        EXPECT_EQ(set->files.scheme, c.scheme);
        // Closed first, because the tables are now read from disk by a reader outside the table
        // store.
        set.reset();
        // As an independent reader sees the tables (names are stored in capitals).
        for (const std::string& table :
             {std::string(c.name) + ".DBF", "TM" + std::string(c.name) + ".DBF"}) {
            std::vector<std::string> names;
            for (const auto& f : dbftest::dbfread(table).fields) names.push_back(f.name);
            const auto at = std::find(names.begin(), names.end(), c.result_fields[0]);
            // Stops here when the first count field is missing, as the next line reads five names
            // from that place.
            ASSERT_NE(at, names.end()) << table;
            EXPECT_EQ(std::vector<std::string>(at, at + 5), c.result_fields) << table;
            // The comparison is with a bool: LAYAKSIJIL must occur once in an A+ to G set and not
            // at all in a 1A to 9G set.
            EXPECT_EQ(std::count(names.begin(), names.end(), "LAYAKSIJIL"),
                      c.scheme == GradeScheme::APLUS_G) << table;
        }
        std::vector<std::string> grade;
        for (const auto& f : dbftest::dbfread("G_" + std::string(c.name) + ".DBF").fields)
            grade.push_back(f.name);
        // Guards the slice below, which reaches up to the eighth name.
        ASSERT_GE(grade.size(), 8u);
        EXPECT_EQ(std::vector<std::string>(grade.begin() + 3, grade.begin() + 8), c.grade_fields);
        // Opening takes only the name and shows no scheme box, so the scheme found here can come
        // only from the files.
        set = old_set(keys({c.name, K_ENTER}));
        ASSERT_TRUE(set && set->files.open);
        EXPECT_EQ(set->files.scheme, c.scheme);
    }
}

// A refused character stays visible in the field and the dialog goes no further; a digit from 1 to
// 9 moves on without K_ENTER.
TEST_F(Dialog, CentreCountTakesOnlyTheDigitsOneToNine) {
    struct Case {
        std::vector<int> typed;
        const char* shown;
    } cases[] = {
        {keys({"0"}), "0"}, {keys({"A"}), "A"}, {keys({"_"}), "_"}, {keys({K_ENTER}), " "},
        {keys({" "}), " "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        auto k = keys({"SPM01", K_ENTER, K_RIGHT, K_ENTER});
        k.insert(k.end(), c.typed.begin(), c.typed.end());
        EXPECT_FALSE(new_set(k));
        EXPECT_TRUE(shows(last(), 14, 28, c.shown, FIELD));  // still in the field
        // Row 16 is where the directory of a centre is asked. While it is blank the count has not
        // been accepted.
        EXPECT_EQ(trim(text_at(last(), 16, 10, 60)), "");
    }
    EXPECT_FALSE(new_set(keys({"SPM01", K_ENTER, K_RIGHT, K_ENTER, "9"})));
    EXPECT_TRUE(shows(last(), 16, 10, "Direktori Fail Pendaftaran SPM Pusat ke- 1", DIALOG));
}

TEST_F(Dialog, ThreeCentresAreAskedInTurnAndMakeOneSet) {
    term_ = HeadlessTerminal{};
    // Recording has to be on before the run starts, and new_set would replace this terminal, so
    // run_keys is called directly.
    term_.record_frames();
    auto set = run_keys(term_, keys({"SPM01", K_ENTER, K_RIGHT, K_ENTER, "3", "p1/", K_ENTER, "P2\\", K_ENTER,
                                     "p3\\", K_ENTER}),
                        [] { return BUKAFAIL(NEW_SET_LISTS); });
    ASSERT_TRUE(set);
    ASSERT_TRUE(set->files.open);
    std::vector<std::string> labels;
    for (const Screen& s : term_.frames()) {
        // The scheme box lies over row 16, and its buttons there would be taken for a directory
        // label.
        if (text_at(s, 12, 12, 56).find("Skema gred") != std::string::npos) continue;
        const std::string label = trim(text_at(s, 16, 10, 60));
        // The same label stays on the screen for many frames, so only a change is noted. Three
        // centres thus give three labels in the order asked.
        if (!label.empty() && (labels.empty() || labels.back() != label)) labels.push_back(label);
        if (!label.empty()) {
            const std::string example = "Contoh : a:\\, c:\\dafspm\\ , c:\\spm96\\ ";
            EXPECT_TRUE(shows(s, 17, 10, example, DIALOG));
        }
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"Direktori Fail Pendaftaran SPM Pusat ke- 1",
                                                "Direktori Fail Pendaftaran SPM Pusat ke- 2",
                                                "Direktori Fail Pendaftaran SPM Pusat ke- 3"}));

    // The name keeps the blanks of its 40-character field, while the file names below are built
    // from it without them.
    EXPECT_EQ(set->files.name, pad_right("SPM01", 40));
    EXPECT_EQ(set->files.subject_file, "MPSPM01.DBF");
    EXPECT_EQ(set->files.candidate_file, "TMSPM01.DBF");
    EXPECT_EQ(set->files.master_file, "DATAMP.DBF");
    EXPECT_EQ(set->files.passcount_file, "P_SPM01.DBF");
    EXPECT_EQ(set->files.grade_file, "G_SPM01.DBF");
    EXPECT_EQ(set->files.a1count_file, "A_SPM01.DBF");
    EXPECT_EQ(set->files.class_file, "K_SPM01.DBF");
    EXPECT_EQ(open_aliases(), 8);
    // Two candidates from p1, one from p2 and one from p3.
    EXPECT_EQ(column(set->candidates.get(), "NAMA_CAL").size(), 4u);
    EXPECT_EQ(column(set->candidates.get(), "No_Pusat"),
              (std::vector<std::string>{"10101", "10101", "20202", "30303"}));
    // Each code is listed once although p1 registers 1103 twice, and 1119 stands after 1449: the
    // codes follow the order of the centres, not their value. They are padded to seven characters.
    EXPECT_EQ(column(set->subjects.get(), "KOD_MP"),
              (std::vector<std::string>{"1103   ", "1449   ", "1119   ", "3472   "}));
    // A new set has the columns for its subjects, but no result records yet.
    EXPECT_EQ(set->results->reccount(), 0);
    EXPECT_GT(set->results->field_pos("MP_3472"), 0);
    EXPECT_TRUE(std::filesystem::exists("SPM01.DBF"));
}

// Each centre orders its board tables under the same two index file
// names; the set leaves on disk what the last centre's orders write, each
// file written once. A dialog given up at a centre leaves the files of
// the centre before.
TEST_F(Dialog, TheBoardIndexFilesAreWrittenOnceWithTheLastCentresOrders) {
    // The contents of both files, read together so that one comparison covers the pair.
    auto index_files = [] {
        return std::vector<std::string>{dbftest::read_file(INDEX_BOARD_SUBJECTS),
                                        dbftest::read_file(INDEX_BOARD_CANDIDATES)};
    };
    auto alone = [&](const char* dir) {  // the index files of a centre imported by itself
        const std::string d = dir;
        {
            // The inner block lets the set go, and with it the open tables, before X.DBF is
            // removed.
            OpenSet x;
            EXPECT_TRUE(BINASPM(d + "SPM2K_C.dbf", d + "SPM2K_M.dbf", "X", "DATAMP.DBF", "X.DBF", x));
        }
        std::filesystem::remove("X.DBF");
        return index_files();
    };
    const auto p2 = alone("p2/"), p3 = alone("p3/");
    // If the two centres gave equal index files, the comparisons below could not tell which centre
    // wrote last.
    ASSERT_NE(p2, p3);
    // Removed so that the files read after the dialog are its own and not those left by alone().
    for (const char* f : {INDEX_BOARD_SUBJECTS, INDEX_BOARD_CANDIDATES}) std::filesystem::remove(f);

    std::map<std::string, int> renames;
    // The hook only watches here: it returns 0, so no operation fails. It counts the renames per
    // file name, and one for an index file means that it was put in place once.
    fileio::set_fault_hook([&renames](fileio::Op op, const std::string& path) {
        if (op == fileio::Op::Rename) ++renames[std::filesystem::path(path).filename().string()];
        return 0;
    });
    auto set = new_set(keys({"SPM01", K_ENTER, K_RIGHT, K_ENTER, "3", "p1/", K_ENTER, "p2/", K_ENTER, "p3/", K_ENTER}));
    // The hook holds a reference to the local map, so it is taken out before an ASSERT can leave
    // the test.
    fileio::set_fault_hook({});
    ASSERT_TRUE(set && set->files.open);
    EXPECT_EQ(renames[INDEX_BOARD_SUBJECTS], 1);
    EXPECT_EQ(renames[INDEX_BOARD_CANDIDATES], 1);
    EXPECT_EQ(index_files(), p3);
    set.reset();

    // Three centres are announced and Esc comes at the third. The dialog returns, so the optional
    // has a value, and the index files are those of p2, the last centre imported.
    EXPECT_TRUE(new_set(keys({"SPM02", K_ENTER, K_RIGHT, K_ENTER, "3", "p1/", K_ENTER, "p2/", K_ENTER, K_ESC})));
    EXPECT_EQ(index_files(), p2);
}

TEST_F(Dialog, DirectoryWithoutItsFinalSeparatorIsRefused) {
    // p1 exists as a directory, yet without a separator at its end the board's table is not found.
    EXPECT_FALSE(new_set(keys({"SPM01", K_ENTER, K_RIGHT, K_ENTER, "1", "p1", K_ENTER})));
    EXPECT_EQ(box_text(last(), 10, 20, 18, 60),
              "FAIL SPM2K_C.DBF TIDAK WUJUD DALAM DIREKTORI INI ! OK");
    // The same centre again, the field as typed; with the "\" added it goes.
    EXPECT_FALSE(new_set(keys({"SPM01", K_ENTER, K_RIGHT, K_ENTER, "1", "p1", K_ENTER, K_ENTER})));
    EXPECT_TRUE(shows(last(), 16, 10, "Direktori Fail Pendaftaran SPM Pusat ke- 1", DIALOG));
    EXPECT_TRUE(shows(last(), 18, 10, pad_right("p1", 40), FIELD));
    // K_END comes first because a character typed at once would replace the whole value. After it
    // the "\" is added to the end, giving "p1\".
    auto set = new_set(keys({"SPM01", K_ENTER, K_RIGHT, K_ENTER, "1", "p1", K_ENTER, K_ENTER, K_END, "\\", K_ENTER}));
    ASSERT_TRUE(set);
    EXPECT_TRUE(set->files.open);
    // The order is by candidate number, though the board's table holds 0002 first.
    EXPECT_EQ(column(set->candidates.get(), "No_Calon"), (std::vector<std::string>{"0001", "0002"}));
}

// Each refused centre: its alert, whole even for the longest message
// with a directory as long as the field takes, then the same centre asked
// again, and another directory imported.
TEST_F(Dialog, UnusableBoardTablesAreNamedAndTheCentreAskedAgain) {
    struct Case {
        const char* what;
        std::string dir;
        // Writes the faulty tables into the directory it is given. It is called for each case
        // after the old directories have been removed.
        std::function<void(const std::string& dir)> make;
        std::string alert;  // a part of it
    };
    // Exactly as wide as the directory field, so the alert has to hold the longest path that can
    // be typed.
    const std::string long_dir = "papan-pendaftaran/pusat-bukit-indah-026/";  // 40 characters
    ASSERT_EQ(long_dir.size(), 40u);
    const std::vector<Case> cases = {
        {"no subject table", "bad/",
         [](const std::string& d) {
             make_board(d, {{"40404", "0001", "41"}}, {});
             std::filesystem::remove(d + "SPM2K_M.dbf");
         },
         "bad/SPM2K_M.dbf tidak wujud"},
        {"a FIFO for the candidate table", "bad/",
         [](const std::string& d) {
             std::filesystem::create_directories(d);
             // Opening a FIFO for reading normally waits until something opens it for writing, so
             // it has to be recognised by its file type and not by trying to read it.
             ASSERT_EQ(mkfifo((d + "SPM2K_C.dbf").c_str(), 0666), 0);
         },
         "Fail bad/SPM2K_C.dbf ialah FIFO, bukan fail biasa !"},
        {"a candidate number twice", "bad/",
         [](const std::string& d) {
             make_board(d, {{"40404", "0001", "41"}, {"40404", "0001", "42"}}, {{"41", "1103"}});
         },
         "Fail bad/SPM2K_C.dbf tidak diterima: calon 0001 pusat 40404 dua kali (rekod 1 dan 2). "
         "OK"},
        {"a NO_KP of another width, in a long directory", long_dir,
         [](const std::string& d) {
             // Only the subject table gets the wider NO_KP: 14 against 12 in the candidate table.
             // The two tables are joined on this field, so the whole centre is refused.
             make_board(d, {{"40404", "0001", "41"}}, {{"41", "1103"}},
                        {{"NO_KP", 'C', 14}, {"KERTAS", 'C', 2}, {"MP", 'C', 4}});
         },
         "Fail " + long_dir +
             "SPM2K_M.dbf tidak diterima: NO_KP selebar 14, dalam SPM2K_C.dbf 12, maka tiada "
             "calon (seperti calon 0001 pusat 40404) mendapat mata pelajaran. OK"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both directories go, so no table of the previous case is found in this one.
        std::filesystem::remove_all("bad");
        std::filesystem::remove_all("papan-pendaftaran");
        c.make(c.dir);
        // The faulty directory is given for the second of two centres, so p1 has already been
        // imported when the refusal comes.
        auto start = keys({"SPM01", K_ENTER, K_RIGHT, K_ENTER, "2", "p1/", K_ENTER, c.dir.c_str()});
        // With 40 characters the field is left without K_ENTER. One more K_ENTER here would press
        // OK and close the alert before it is checked.
        if (c.dir.size() < 40) start.push_back(K_ENTER);  // a full field goes on by itself
        EXPECT_FALSE(new_set(start));
        EXPECT_NE(box_text(last(), 10, 5, 18, 74).find(c.alert), std::string::npos)
            << box_text(last(), 10, 5, 18, 74);
        // After OK, the same centre asked again.
        EXPECT_FALSE(new_set([&] {
            auto k = start;
            k.push_back(K_ENTER);
            return k;
        }()));
        EXPECT_TRUE(shows(last(), 16, 10, "Direktori Fail Pendaftaran SPM Pusat ke- 2", DIALOG));
        auto k = start;
        // K_ENTER presses OK, and the first character typed then replaces the refused directory.
        // The doubled separator is accepted as well.
        for (int key : keys({K_ENTER, "p2//", K_ENTER})) k.push_back(key);  // typed over the dir
        auto set = new_set(k);
        ASSERT_TRUE(set && set->files.open);
        // Two candidates of p1 and one of p2. Nothing of centre 40404 was kept from the refused
        // import.
        EXPECT_EQ(column(set->candidates.get(), "No_Pusat"),
                  (std::vector<std::string>{"10101", "10101", "20202"}));
        set.reset();
        // The next case types SPM01 again. With these tables still there the box for an existing
        // name would come up and take the keys meant for the scheme box.
        for (const char* f : {"SPM01.DBF", "TMSPM01.DBF", "MPSPM01.DBF", "K_SPM01.DBF",
                              "P_SPM01.DBF", "G_SPM01.DBF", "A_SPM01.DBF"})
            std::filesystem::remove(f);
    }
}

TEST_F(Dialog, ReplacingAnOldSetKeepsItWholeUntilTheNewOneIsComplete) {
    create("SPM01", {"p1/"});
    const auto old_files = files_here();
    // "2. HAPUS FAIL LAMA", then Esc at the second centre.
    auto set = new_set(keys({"SPM01", K_ENTER, K_RIGHT, K_ENTER, K_RIGHT, K_ENTER, "2", "p2/", K_ENTER, K_ESC}));
    ASSERT_TRUE(set);
    EXPECT_FALSE(set->files.open);
    EXPECT_EQ(open_aliases(), 0);
    EXPECT_EQ(files_here(), old_files);

    // Typed in small letters this time; the list of names below shows that the tables keep the
    // capital names of the old set.
    set = new_set(keys({"spm01", K_ENTER, K_RIGHT, K_ENTER, K_RIGHT, K_ENTER, "1", "p2/", K_ENTER}));
    ASSERT_TRUE(set && set->files.open);
    EXPECT_EQ(open_aliases(), 8);
    // The board's name field is 50 wide and the set's is 40, hence the padding to 40.
    EXPECT_EQ(column(set->candidates.get(), "NAMA_CAL"), (std::vector<std::string>{pad_right("CHONG", 40)}));
    EXPECT_EQ(column(set->subjects.get(), "KOD_MP"), (std::vector<std::string>{"1119   "}));
    set.reset();
    // The new tables under the old names; nothing else left behind.
    std::vector<std::string> names;
    for (const auto& [name, bytes] : files_here()) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"A_SPM01.DBF", "DATAMP.DBF", "G_SPM01.DBF",
                                               "K_SPM01.DBF", "MPSPM01.DBF", "P_SPM01.DBF",
                                               "SPM01.DBF", "TMSPM01.DBF"}));
}

// A new set given up before it is complete leaves nothing under its
// names: its tables are built under temporary ones, removed again.
TEST_F(Dialog, ANewSetGivenUpLeavesNoTableOfItsName) {
    const auto before = files_here();
    // p1 is imported before Esc at the second centre, so tables had already been built when the
    // dialog was left.
    auto set = new_set(keys({"SPM02", K_ENTER, K_RIGHT, K_ENTER, "2", "p1/", K_ENTER, K_ESC}));
    ASSERT_TRUE(set);
    EXPECT_FALSE(set->files.open);
    EXPECT_EQ(open_aliases(), 0);
    EXPECT_EQ(files_here(), before);
}

// The tables of a set that replaces an old one take the old tables'
// permissions (a school keeps its candidates' identity card numbers
// private).
TEST_F(Dialog, AReplacedSetKeepsThePermissionsOfItsTables) {
    create("SPM01", {"p1/"});
    // Owner read and write only, which is 0600. DATAMP.DBF is left out because it is shared by the
    // sets and is not replaced with them.
    for (const auto& [name, bytes] : files_here())
        if (name != "DATAMP.DBF") std::filesystem::permissions(name, std::filesystem::perms::owner_read |
                                                                         std::filesystem::perms::owner_write);
    auto set = new_set(keys({"SPM01", K_ENTER, K_RIGHT, K_ENTER, K_RIGHT, K_ENTER, "1", "p2/", K_ENTER}));
    ASSERT_TRUE(set && set->files.open);
    set.reset();
    for (const auto& [name, bytes] : files_here()) {
        if (name == "DATAMP.DBF") continue;
        struct stat st {};
        ASSERT_EQ(stat(name.c_str(), &st), 0);
        // The mask keeps the permission bits and drops the file type, which st_mode holds as well.
        EXPECT_EQ(st.st_mode & 07777, 0600u) << name;
    }
}

TEST_F(Dialog, ARefusedValueAskedAgainIsReplacedByTheFirstKeyTyped) {
    // "SPM2001" refused, then "SPM26": the name is SPM26, not SPM2601.
    EXPECT_FALSE(new_set(keys({"SPM2001", K_ENTER, K_ENTER, "SPM26", K_ENTER, K_RIGHT, K_ENTER})));
    EXPECT_TRUE(shows(last(), 12, 28, pad_right("SPM26", 40), DIALOG));
    EXPECT_TRUE(shows(last(), 14, 10, "Bilangan Pusat : ", DIALOG));
    // Enter alone keeps the old value: refused again.
    term_ = HeadlessTerminal{};
    term_.record_frames();
    // The K_ENTER keys after "p1" submit it, press OK and submit the unchanged value again, which
    // brings the second refusal.
    EXPECT_FALSE(run_keys(term_, keys({"SPM01", K_ENTER, K_RIGHT, K_ENTER, "1", "p1", K_ENTER, K_ENTER, K_ENTER}),
                          [] { return BUKAFAIL(NEW_SET_LISTS); }));
    int refusals = 0;
    for (const Screen& s : term_.frames())
        refusals += box_text(s, 10, 20, 18, 60) == "FAIL SPM2K_C.DBF TIDAK WUJUD DALAM DIREKTORI INI ! OK";
    EXPECT_EQ(refusals, 2);
    // A key typed replaces "bad/" in the directory asked again.
    make_board("bad/", {{"40404", "0001", "41"}}, {});
    // Without its subject table the directory is refused, so "bad/" is the value shown when the
    // field is asked again.
    std::filesystem::remove("bad/SPM2K_M.dbf");
    auto set = new_set(keys({"SPM01", K_ENTER, K_RIGHT, K_ENTER, "1", "bad/", K_ENTER, K_ENTER, "p2/", K_ENTER}));
    ASSERT_TRUE(set && set->files.open);
    EXPECT_EQ(column(set->candidates.get(), "No_Pusat"), (std::vector<std::string>{"20202"}));
    // And the open-set name: "TIADA" refused, then "SPM01" opens.
    set.reset();
    set = old_set(keys({"TIADA", K_ENTER, K_ENTER, "SPM01", K_ENTER}));
    ASSERT_TRUE(set && set->files.open);
}

// The directory nodir does not exist, which shows only when the tables are made, after the centre
// has been given. The fault lies in the name, so the dialog goes back to the name field and not to
// the centre.
TEST_F(Dialog, ASetWhoseTableCannotBeMadeAsksTheNameAgain) {
    EXPECT_FALSE(new_set(keys({"nodir\\S40", K_ENTER, K_RIGHT, K_ENTER, "1", "p1/", K_ENTER})));
    EXPECT_NE(box_text(last(), 10, 5, 18, 74).find("TMS40.DBF tidak dapat dicipta"), std::string::npos)
        << box_text(last(), 10, 5, 18, 74);
    // After OK: the name field again, with what was typed, and nothing below it.
    EXPECT_FALSE(new_set(keys({"nodir\\S40", K_ENTER, K_RIGHT, K_ENTER, "1", "p1/", K_ENTER, K_ENTER})));
    EXPECT_TRUE(shows(last(), 12, 28, pad_right("nodir\\S40", 40), FIELD));
    // Rows 14 and 16 held the number of centres and the directory. They are cleared, since both
    // are asked again after the new name.
    EXPECT_EQ(trim(text_at(last(), 14, 10, 60)), "");
    EXPECT_EQ(trim(text_at(last(), 16, 10, 60)), "");
    // After OK the script goes through the whole dialog once more: a name without a directory, the
    // scheme, the count and the centre.
    auto set = new_set(keys({"nodir\\S40", K_ENTER, K_RIGHT, K_ENTER, "1", "p1/", K_ENTER, K_ENTER, "S40", K_ENTER,
                             K_RIGHT, K_ENTER, "1", "p1/", K_ENTER}));
    ASSERT_TRUE(set && set->files.open);
    EXPECT_EQ(set->files.candidate_file, "TMS40.DBF");
    EXPECT_EQ(column(set->candidates.get(), "No_Calon"), (std::vector<std::string>{"0001", "0002"}));
}

TEST_F(Dialog, RefusedBoardTablesLeaveTheSetToBeReplacedAsItWas) {
    create("SPM01", {"p1/"});
    const auto old_files = files_here();
    std::string err;
    std::filesystem::create_directories("empty");
    // Tables with the right fields but no records: they can be opened, and the refusal comes from
    // the missing candidates.
    ASSERT_TRUE(db_create_filled("empty/SPM2K_C.dbf", board_candidates(), {}, &err)) << err;
    ASSERT_TRUE(db_create_filled("empty/SPM2K_M.dbf", board_subjects(), {}, &err)) << err;
    const auto k = keys({"SPM01", K_ENTER, K_RIGHT, K_ENTER, K_RIGHT, K_ENTER, "1", "empty/", K_ENTER});
    EXPECT_FALSE(new_set(k));
    EXPECT_EQ(box_text(last(), 10, 5, 18, 74),
              "Fail empty/SPM2K_C.dbf tidak diterima: tiada calon. OK");
    auto more = k;
    // K_ENTER presses OK, then Esc leaves the directory field that is asked again.
    for (int key : keys({K_ENTER, K_ESC})) more.push_back(key);
    auto set = new_set(more);
    ASSERT_TRUE(set);
    EXPECT_FALSE(set->files.open);
    EXPECT_EQ(files_here(), old_files);
}

TEST_F(Dialog, LeftoversOfAnInterruptedReplacementGoWhenTheSetIsOpenedOrReplaced) {
    create("SPM01", {"p1/"});
    const auto set_files = files_here();
    // Plants three of the seven tables under their names with ".BARU" added, as a replacement that
    // stopped halfway would leave them. The copies are made directly, not through the file layer.
    auto leave_leftovers = [] {
        for (const char* f : {"TMSPM01.DBF", "G_SPM01.DBF", "SPM01.DBF"})
            std::filesystem::copy_file(f, std::string(f) + ".BARU");
    };
    std::vector<std::string> removed;
    // Set after create(), so only removals made by the dialogs under test are listed. It returns 0
    // and lets them go ahead.
    fileio::set_fault_hook([&](fileio::Op op, const std::string& path) {
        if (op == fileio::Op::Remove) removed.push_back(path);
        return 0;
    });
    const std::vector<std::string> leftovers = {"G_SPM01.DBF.BARU", "SPM01.DBF.BARU",
                                                "TMSPM01.DBF.BARU"};
    leave_leftovers();
    auto set = old_set(keys({"SPM01", K_ENTER}));
    ASSERT_TRUE(set && set->files.open);
    set.reset();
    EXPECT_EQ(files_here(), set_files);
    // Sorted because the order of removal is not part of the check. Equality also shows that
    // nothing but the leftovers was removed through the file layer.
    std::sort(removed.begin(), removed.end());
    EXPECT_EQ(removed, leftovers);  // through the file layer

    leave_leftovers();
    removed.clear();
    // "2. HAPUS FAIL LAMA", then Esc at the number of centres.
    set = new_set(keys({"SPM01", K_ENTER, K_RIGHT, K_ENTER, K_RIGHT, K_ENTER, K_ESC}));
    ASSERT_TRUE(set);
    EXPECT_FALSE(set->files.open);
    EXPECT_EQ(files_here(), set_files);
    std::sort(removed.begin(), removed.end());
    EXPECT_EQ(removed, leftovers);
}

// ---- the open-set dialog --------------------------------------------------

TEST_F(Dialog, OpenSetWindowAndAMissingSet) {
    // A missing set is explained, and after OK the name is asked again with the old text. Only Esc
    // ends the dialog.
    EXPECT_FALSE(old_set(keys({"TIADA", K_ENTER})));
    EXPECT_EQ(box_text(last(), 10, 19, 18, 69),
              "Fail ini TIDAK WUJUD ! Sila masuk nama fail termasuk direktori dengan betul. OK");
    EXPECT_FALSE(old_set(keys({"TIADA", K_ENTER, K_ENTER})));
    EXPECT_TRUE(shows(last(), 10, 8, "\xC9", DIALOG));
    EXPECT_TRUE(shows(last(), 15, 70, "\xBC", DIALOG));
    EXPECT_TRUE(shows(last(), 13, 10, "Contoh : SPM98, A:\\SPM98, C:\\SPM\\SPM98 ", DIALOG));
    EXPECT_TRUE(shows(last(), 12, 10, "Nama Fail      : ", DIALOG));
    EXPECT_TRUE(shows(last(), 12, 28, pad_right("TIADA", 40), FIELD));
    auto set = old_set(keys({"TIADA", K_ENTER, K_ENTER, K_ESC}));
    ASSERT_TRUE(set);
    EXPECT_FALSE(set->files.open);
}

TEST_F(Dialog, OpenSetOpensItsEightTablesWithTheCandidatesUntouched) {
    create("SPM01", {"p1/", "p2/"});
    // The bytes before opening, compared again after closing, so a write made by merely opening
    // the set would show.
    const std::string candidates = dbftest::read_file("TMSPM01.DBF");
    auto set = old_set(keys({"SPM01", K_ENTER}));
    ASSERT_TRUE(set && set->files.open);
    EXPECT_EQ(open_aliases(), 8);
    EXPECT_EQ(set->files.class_file, "K_SPM01.DBF");
    set.reset();
    EXPECT_EQ(dbftest::read_file("TMSPM01.DBF"), candidates);

    // A set named with seven letters can still be opened.
    for (const char* prefix : {"", "TM", "MP", "K_", "P_", "G_", "A_"})
        std::filesystem::rename(std::string(prefix) + "SPM01.DBF",
                                std::string(prefix) + "SPM2001.DBF");
    // The limit of six letters holds for making a set, not for opening one. The master DATAMP.DBF
    // keeps its name, as it does not carry that of the set.
    set = old_set(keys({"SPM2001", K_ENTER}));
    ASSERT_TRUE(set && set->files.open) << box_text(last(), 10, 5, 18, 74);
    EXPECT_EQ(set->files.candidate_file, "TMSPM2001.DBF");
}

// A result table whose fields mark no scheme, or both, is no set the
// program knows: refused, nothing left open, nothing written.
TEST_F(Dialog, OpenSetRefusesAResultTableOfNoScheme) {
    create("SPM01", {"p1/"});
    struct Case {
        const char* what;
        std::vector<FieldDef> extra;
        bool drop_marker;
    } cases[] = {
        {"neither marker", {}, true},
        {"both markers", {{"BIL_APLUS", 'N', 2}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A 1A to 9G layout with the marker Bil_A1 at index 11. One case takes it out, the other
        // adds BIL_APLUS beside it.
        std::vector<FieldDef> layout = result_layout({"1103"});
        if (c.drop_marker) layout.erase(layout.begin() + 11);  // Bil_A1
        // Checks that index 11 was the right field: with Bil_A1 erased, Bil_A2 moves up into its
        // place.
        ASSERT_EQ(layout[11].name, c.drop_marker ? "Bil_A2" : "Bil_A1");
        layout.insert(layout.end(), c.extra.begin(), c.extra.end());
        std::string err;
        // Puts an empty table with the altered fields in place of the set's result table. The
        // other six tables stay as they were.
        ASSERT_TRUE(db_create("SPM01.DBF", layout, &err)) << err;
        const auto before = files_here();
        EXPECT_FALSE(old_set(keys({"SPM01", K_ENTER})));
        EXPECT_EQ(box_text(last(), 10, 5, 18, 74),
                  "Set ini tidak dikenali: tiada medan BIL_A1 atau BIL_APLUS dalam SPM01.DBF. OK");
        // Here OK ends the dialog with no set open. A name that is not found is asked again
        // instead.
        auto set = old_set(keys({"SPM01", K_ENTER, K_ENTER}));
        ASSERT_TRUE(set);
        EXPECT_FALSE(set->files.open);
        EXPECT_EQ(open_aliases(), 0);
        set.reset();
        EXPECT_EQ(files_here(), before);
    }
}

TEST_F(Dialog, SetInADirectoryIsFoundWithEitherSeparatorInAnyCase) {
    std::filesystem::create_directories("data");
    // Made with a backslash, while the checks below find the tables under data/ with a slash, so
    // both act as separators.
    create("data\\SPM02", {"p3/"});
    EXPECT_TRUE(std::filesystem::exists("data/TMSPM02.DBF"));
    EXPECT_TRUE(std::filesystem::exists("data/SPM02.DBF"));
    auto set = old_set(keys({"DATA/spm02", K_ENTER}));
    ASSERT_TRUE(set && set->files.open) << box_text(last(), 10, 5, 18, 74);
    // The path keeps the spelling that was typed, with the prefix TM put between directory and
    // name, though the file on disk is data/TMSPM02.DBF.
    EXPECT_EQ(set->files.candidate_file, "DATA/TMspm02.DBF");
    // The master comes from the working directory, not from the directory of the set.
    EXPECT_EQ(set->files.master_file, "DATAMP.DBF");
    EXPECT_EQ(column(set->candidates.get(), "No_Pusat"), (std::vector<std::string>{"30303"}));
}

TEST_F(Dialog, OpenSetWithACompanionTableMissingIsCancelled) {
    create("SPM01", {"p1/"});
    // The result table is still there, so the set itself is found and the failure comes from one
    // of its companions.
    std::filesystem::remove("K_SPM01.DBF");
    EXPECT_FALSE(old_set(keys({"SPM01", K_ENTER})));
    EXPECT_NE(box_text(last(), 10, 5, 18, 74).find("K_SPM01.DBF tidak wujud"), std::string::npos)
        << box_text(last(), 10, 5, 18, 74);
    auto set = old_set(keys({"SPM01", K_ENTER, K_ENTER}));
    ASSERT_TRUE(set);
    EXPECT_FALSE(set->files.open);
    // Tables opened before the missing one was met must have been closed again.
    EXPECT_EQ(open_aliases(), 0);
}

}  // namespace
