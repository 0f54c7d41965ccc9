/*
 * Checks the analysis views by feeding scripted keys to a headless terminal and reading back the
 * screen text, colours and table state. The fixture builds small tables in a temporary directory
 * and marks their cells, so a cell's text tells which row and column it came from. A test passes
 * the keys and a call of the view to run_keys, whose result tells whether the view returned (true)
 * or was still waiting when the keys ran out (false). Screen, colour and table positions are
 * shared between runs, so tests that loop over cases put back what they depend on before each run.
 */
#include "analysis/viewers.h"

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

// The order matters: views are compared with this list row by row. The last two entries, the total
// and the percentage, are the rows the all-subjects view picks out. No label is longer than nine
// characters, which is why most label cells are read with width 9.
const std::vector<std::string> RACE_ROWS = {"Melayu(L)", "Melayu(P)", "Cina(L)", "Cina(P)",
                                            "India(L)",  "India(P)",  "Lain(L)", "Lain(P)",
                                            "Asing(L)",  "Asing(P)",  "Jumlah",  "Peratus"};
const std::vector<std::string> CLASSES = {"5A", "5B", "5C"};
// Sorted by code, the order in which the subject menu and the all-subjects view are expected to
// list them.
const std::vector<std::pair<std::string, std::string>> SUBJECTS = {{"1103", "BAHASA MELAYU"},
                                                                   {"1449", "MATEMATIK"}};

// Frames a title with characters 16 and 17, as the views draw it. Tests centre the result, so the
// two marks and their spaces count towards the width.
std::string tri(const std::string& text) { return std::string(1, cp(16)) + " " + text + " " + cp(17); }

// Trimmed text of a screen cell range.
std::string cell(const Screen& s, int row, int col, int len) { return trim(text_at(s, row, col, len)); }

// The analysis tables as the analysis pass leaves them: per section the
// race rows, then the class rows; in the grade table per subject. L12 and
// A1 hold a mark that tells the rows apart. The set holds them as the main
// menu holds an open set's tables.
class Viewers : public dbftest::InTempDir {
protected:
    // The base set-up runs first because the tables are then created under bare file names.
    void SetUp() override {
        InTempDir::SetUp();
        reset_screen();
        std::vector<Values> pass;
        // The label is the same text a class or race row shows, so L12 carries the section: "r"
        // for race rows, "k" for class rows. A view that mixed sections would show the wrong
        // letter.
        for (const auto& r : RACE_ROWS) pass.push_back({{"NoKelas", "1"}, {"Keturunan", r}, {"L12", "r"}});
        for (const auto& c : CLASSES) pass.push_back({{"NoKelas", "2"}, {"Keturunan", c}, {"L12", "k"}});
        create_into(set_.pass_counts, "P_SET.DBF", PangkatFAIL, pass_count_layout(), pass);

        std::vector<Values> grades, subjects;
        for (const auto& [code, name] : SUBJECTS) {
            subjects.push_back({{"KOD_MP", code}, {"NAMA_MP", name}});
            // A1 names the subject and A2 the row, cut to five characters: "Jumlah" is stored as
            // "Jumla" and "Peratus" as "Perat". Race labels repeat under both subjects, so only A1
            // can show that a row belongs to the chosen one. With twelve race and three class rows
            // for each of two subjects, the table holds 30 records.
            for (const auto& r : RACE_ROWS)
                grades.push_back({{"NoKelas", "1"}, {"Kod_MP", code}, {"MATAPELAJA", name},
                                  {"Keturunan", r}, {"A1", code}, {"A2", r.substr(0, 5)}});
            for (const auto& c : CLASSES)
                grades.push_back({{"NoKelas", "2"}, {"Kod_MP", code}, {"MATAPELAJA", name},
                                  {"Keturunan", c}, {"A1", code}, {"A2", c}});
        }
        create_into(set_.grades, "G_SET.DBF", GredFAIL, grade_layout(), grades);
        create_into(set_.subjects, "MPSET.DBF", MP_WORKFAIL, subject_layout(), subjects);
        set_.files.open = true;
    }
    // The tables are closed before the base tears down the directory their files were made in.
    void TearDown() override {
        set_.close();
        InTempDir::TearDown();
    }

    void pass_counts() const { PILIH_PANG(set_.pass_counts.get()); }
    void subjects() const { PILIHSB(set_.subjects.get(), set_.grades.get()); }

    OpenSet set_;
};

}  // namespace

TEST_F(Viewers, PassCountViewsByRaceAndByClass) {
    struct Case {
        const char* name;
        std::vector<int> keys;
        std::string title, heading;
        std::vector<std::string> rows;
    };
    // Enter alone takes the first choice offered, the race rows; Right and then Enter takes the
    // class rows.
    const Case cases[] = {
        {"race", {K_ENTER}, tri("Analisis Bilangan Mata Pelajaran Lulus (Keturunan)"), "Keturunan", RACE_ROWS},
        {"class: no total or percentage row", {K_RIGHT, K_ENTER}, tri("Analisis Bilangan Mata Pelajaran Lulus (Kelas)"), "Kelas", CLASSES},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The screen outlives a run, so without this the class case could find rows left over from
        // the longer race case.
        reset_screen();
        set_colour("W/N");
        HeadlessTerminal term;
        // False means the script ran out while the view was waiting for a key, so final_screen()
        // holds the open browse rather than what follows it.
        EXPECT_FALSE(run_keys(term, c.keys, [&] { pass_counts(); }));  // still in the browse
        const Screen& s = term.final_screen();
        EXPECT_TRUE(shows(s, 3, 13, centre(c.title, 60), make_attr(14, 1)));
        // Sixteen columns: the label column is 9 wide plus a gap, padded to 10, then "12MP" with
        // two blanks. That places the L12 values at column 11.
        EXPECT_EQ(text_at(s, 4, 1, 16), pad_right(c.heading, 10) + "12MP  ");
        const std::size_t n = c.rows.size();
        for (std::size_t i = 0; i < n; ++i) {
            EXPECT_EQ(cell(s, 6 + static_cast<int>(i), 1, 9), c.rows[i]);
            // Only the race case has a single key, so the script length tells which mark to
            // expect.
            EXPECT_EQ(cell(s, 6 + static_cast<int>(i), 11, 5), c.keys.size() == 1 ? "r" : "k");
        }
        // The line below the last expected row must be blank: row 18 for the twelve race rows, row
        // 9 for the three classes. This is what catches an extra total or percentage row in the
        // class view.
        EXPECT_EQ(cell(s, 6 + static_cast<int>(n), 1, 78), "");
        EXPECT_EQ(attr_at(s, 6, 1), make_attr(15, 5));  // highlight in "w+/br"
        EXPECT_EQ(attr_at(s, 7, 1), make_attr(15, 1));
    }
    // Leaving the browse returns with the colour put back.
    set_colour("W/N");
    HeadlessTerminal term;
    // Here the script ends with Esc, so the view itself must return, and only then can the
    // restored colour be checked.
    EXPECT_TRUE(run_keys(term, {K_ENTER, K_ESC}, [&] { pass_counts(); }));
    EXPECT_EQ(get_colour(), "W/N");
}

TEST_F(Viewers, PassCountHeadingsPanIntoView) {
    HeadlessTerminal term;
    // Ctrl-End moves to the far end of the columns. The result of run_keys is not checked, as only
    // the heading line matters here.
    run_keys(term, {K_ENTER, K_CTRL_END}, [&] { pass_counts(); });
    const std::string row = text_at(term.final_screen(), 4, 1, 78);
    for (const char* h : {"Daftar", "Ambil", "Tidak Hadir", "Lulus Semua", "Lulus BM"})
        EXPECT_NE(row.find(h), std::string::npos) << h;
}

TEST_F(Viewers, AllSubjectsShowTotalAndPercentageRowsInSubjectOrder) {
    HeadlessTerminal term;
    EXPECT_FALSE(run_keys(term, {K_ENTER}, [&] { subjects(); }));
    const Screen& s = term.final_screen();
    EXPECT_TRUE(shows(s, 3, 19, centre(tri("Analisis Semua Subjek"), 40), make_attr(14, 1)));
    EXPECT_EQ(cell(s, 4, 1, 38), "Mata Pelajaran");
    EXPECT_EQ(cell(s, 4, 40, 5), "1A");
    // Of the 30 grade records four should remain, the total and percentage of each subject. The
    // label column fills columns 1 to 38, so after one-column gaps A1 starts at 40 and A2 at 46,
    // where "Jumla" and "Perat" tell the two rows of a subject apart.
    const std::vector<std::pair<std::string, std::string>> want = {
        {"1103BAHASA MELAYU", "Jumla"}, {"1103BAHASA MELAYU", "Perat"},
        {"1449MATEMATIK", "Jumla"}, {"1449MATEMATIK", "Perat"}};
    for (std::size_t i = 0; i < want.size(); ++i) {
        const int row = 6 + static_cast<int>(i);
        EXPECT_EQ(cell(s, row, 1, 38), want[i].first);
        EXPECT_EQ(cell(s, row, 46, 5), want[i].second);
    }
    EXPECT_EQ(cell(s, 10, 1, 78), "");
}

TEST_F(Viewers, OneSubjectByRaceOrByClass) {
    struct Case {
        const char* name;
        std::vector<int> keys;
        std::string title, heading;
        std::vector<std::string> rows;
        // Width of the label column, which also places the next one: after a gap it starts at
        // first_width + 2, so at 16 for width 14 and at 11 for width 9.
        int first_width;
    };
    // The menu lists all subjects first and then 1103 and 1449, so two Downs reach the second
    // subject. The next Enter opens the race or class question, answered as in the pass count
    // view.
    const Case cases[] = {
        {"race view headed as all subjects", {K_DOWN, K_DOWN, K_ENTER, K_ENTER},
         tri("1449   MATEMATIK (Keturunan)"), "Mata Pelajaran", RACE_ROWS, 14},
        {"class rows only, in class order", {K_DOWN, K_DOWN, K_ENTER, K_RIGHT, K_ENTER},
         tri("1449   MATEMATIK (Kelas)"), "Kelas", CLASSES, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_screen();
        HeadlessTerminal term;
        EXPECT_FALSE(run_keys(term, c.keys, [&] { subjects(); }));
        const Screen& s = term.final_screen();
        EXPECT_TRUE(shows(s, 3, 19, centre(c.title, 40), make_attr(14, 1)));
        EXPECT_EQ(cell(s, 4, 1, c.first_width), c.heading);
        for (std::size_t i = 0; i < c.rows.size(); ++i) {
            const int row = 6 + static_cast<int>(i);
            EXPECT_EQ(cell(s, row, 1, c.first_width), c.rows[i]);
            // The subject code in A1 proves that the rows are those of 1449; subject 1103 has rows
            // with the same labels.
            EXPECT_EQ(cell(s, row, c.first_width + 2, 5), "1449");
        }
        EXPECT_EQ(cell(s, 6 + static_cast<int>(c.rows.size()), 1, 78), "");
    }
}

TEST_F(Viewers, SubjectMenuComesBackOnItsFirstEntry) {
    // A patterned background makes the restore visible: on a blank screen, text that was wiped and
    // text that was put back would look alike.
    paint_pattern();
    set_colour("W/N");
    // Taken by value, so later drawing does not change what the final screen is compared with.
    const Screen before = screen();
    HeadlessTerminal term;
    // The second subject, its race view, Esc out of the browse: the menu
    // again, with the screen under the browse put back.
    EXPECT_FALSE(run_keys(term, {K_DOWN, K_DOWN, K_ENTER, K_ENTER, K_ESC}, [&] { subjects(); }));
    const Screen& s = term.final_screen();
    const Attr entry = make_attr(1, 7), high = make_attr(15, 4);
    // The highlight is back on the first entry although the third was chosen. The cases below that
    // reopen a view after Esc count their Downs from here.
    EXPECT_TRUE(shows(s, 5, 19, pad_right("Semua Subjek", 42), high));
    EXPECT_TRUE(shows(s, 6, 19, pad_right("1103   BAHASA MELAYU", 42), entry));
    EXPECT_TRUE(shows(s, 7, 19, pad_right("1449   MATEMATIK", 42), entry));
    EXPECT_TRUE(shows(s, 4, 25, "Pilih Subjek", entry));
    EXPECT_EQ(char_at(s, 4, 18), cp(201) & 0xFF);
    EXPECT_EQ(char_at(s, 6, 61), 24);
    EXPECT_EQ(char_at(s, 17, 61), 25);
    // Outside the frame the screen is as it was before the browse.
    EXPECT_EQ(text_at(s, 20, 1, 78), text_at(before, 20, 1, 78));
    // Row 3 carried the browse's title, so it matches the pattern again only if the browse's area
    // was restored.
    EXPECT_EQ(text_at(s, 3, 1, 78), text_at(before, 3, 1, 78));

    // Esc in the menu ends the view with the colour put back.
    set_colour("W/N");
    HeadlessTerminal esc;
    // Enter opens all subjects, the first Esc goes back to the menu and the second leaves it. The
    // empty script confirms that both were read, so the view did not return on the first one.
    EXPECT_TRUE(run_keys(esc, {K_ENTER, K_ESC, K_ESC}, [&] { subjects(); }));
    EXPECT_TRUE(esc.script_empty());
    EXPECT_EQ(get_colour(), "W/N");
}

TEST_F(Viewers, EachViewStartsAtItsFirstRowWhereverTheLastOneWasLeft) {
    struct Case {
        const char* name;
        std::vector<int> keys;
        bool pass_count;  // PILIH_PANG twice, else PILIHSB
        std::vector<std::string> first_rows;  // the first column of the first rows shown
        int width;
    };
    // In the subject cases one script covers both views: Esc falls back to the menu on its first
    // entry, and the remaining keys choose again from there. In the first case a single Enter
    // after Esc therefore opens all subjects.
    const Case cases[] = {
        {"one subject's last row, then all subjects",
         {K_DOWN, K_DOWN, K_ENTER, K_ENTER, K_CTRL_PGDN, K_ESC, K_ENTER}, false,
         {"1103BAHASA MELAYU", "1103BAHASA MELAYU", "1449MATEMATIK"}, 38},
        {"all subjects' last row, then that subject",
         {K_ENTER, K_CTRL_PGDN, K_ESC, K_DOWN, K_DOWN, K_ENTER, K_ENTER}, false,
         {"Melayu(L)", "Melayu(P)", "Cina(L)"}, 14},
        {"all subjects left on the first subject's total, then that subject",
         {K_ENTER, K_ESC, K_DOWN, K_ENTER, K_ENTER}, false,
         {"Melayu(L)", "Melayu(P)", "Cina(L)"}, 14},
        {"the race rows left in the middle, then again",
         {K_ENTER, K_DOWN, K_DOWN, K_DOWN, K_DOWN, K_ESC, K_ENTER}, true,
         {"Melayu(L)", "Melayu(P)", "Cina(L)"}, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_screen();
        // Tables keep their position between cases, so both are rewound to make the keys of the
        // case the only thing that moves them.
        for (const OpenTable* t : {&set_.grades, &set_.pass_counts}) (*t)->go_top();
        HeadlessTerminal term;
        EXPECT_FALSE(run_keys(term, c.keys, [&] {
            if (!c.pass_count) return subjects();
            // Esc ends the first call and the keys after it go to the second, which must not start
            // on the fifth row where the first was left.
            pass_counts();
            pass_counts();
        }));
        const Screen& s = term.final_screen();
        for (std::size_t i = 0; i < c.first_rows.size(); ++i)
            EXPECT_EQ(cell(s, 6 + static_cast<int>(i), 1, c.width), c.first_rows[i]) << "row " << i;
    }
}

TEST_F(Viewers, CandidateOrders) {
    // (No_Calon, Bil_A1, Bil_A2): ties in both keep result-table order.
    const std::vector<std::tuple<std::string, int, int>> cands = {
        {"0005", 2, 5}, {"0001", 3, 1}, {"0004", 3, 2}, {"0002", 3, 1}, {"0003", 0, 0}};
    std::vector<Values> rows;
    for (const auto& [calon, a1, a2] : cands)
        rows.push_back({{"No_Pusat", "AB123"}, {"No_Calon", calon},
                        {"Bil_A1", std::to_string(a1)}, {"Bil_A2", std::to_string(a2)}});
    create_into(set_.results, "SET.DBF", WORKFAIL, result_layout({"1103"}), rows);
    const TableRef results = set_.results.get();
    struct Case {
        const char* name;
        std::vector<int> keys;
        std::string key;
        std::vector<std::string> order;
    };
    const Case cases[] = {
        {"1. Nombor Calon", {K_ENTER}, KEY_WORKFAIL_CANDIDATE, {"0001", "0002", "0003", "0004", "0005"}},
        {"2. Ranking Calon", {K_RIGHT, K_ENTER}, KEY_WORKFAIL_RANKING, {"0004", "0001", "0002", "0005", "0003"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Record 2 serves as a marker: it must still be the current one after the results table
        // has been indexed.
        set_.subjects->go_to(2);
        HeadlessTerminal term;
        // True, unlike in the browse tests: choosing an order is all this call does, so it returns
        // by itself once Enter is read.
        EXPECT_TRUE(run_keys(term, c.keys, [&] { PILIH_INDE(results); }));
        EXPECT_EQ(set_.subjects->recno(), 2);  // no other table is moved
        EXPECT_EQ(set_.subjects->index_key(), "");
        EXPECT_EQ(results.index_key(), c.key);
        EXPECT_EQ(opentest::column_of(results, "No_Calon"), c.order);
        EXPECT_TRUE(std::filesystem::exists("index.tmp"));
    }
}

// ------------------------------------------------ the view menu's lists

namespace {

// Codes decide both the layout and the MP_ fields filled, so the two stay in step. By Bil_A1 and
// then Bil_A2 the ranking is 0003, 0002, 0001, the exact reverse of number order, which makes the
// chosen order plain on the screen.
void make_results(OpenTable& into, const std::vector<std::string>& codes) {
    std::vector<Values> rows;
    const std::vector<std::tuple<std::string, int, int>> cands = {{"0001", 1, 0}, {"0002", 4, 2}, {"0003", 4, 3}};
    for (const auto& [calon, a1, a2] : cands) {
        Values v{{"No_Pusat", "AB123"}, {"No_Calon", calon}, {"NAMA_CAL", "CALON " + calon},
                 {"Bil_A1", std::to_string(a1)}, {"Bil_A2", std::to_string(a2)}, {"Jum_Lulus", "7"}};
        for (const auto& c : codes) v.push_back({"MP_" + c, "2"});
        rows.push_back(v);
    }
    create_into(into, "SET.DBF", WORKFAIL, result_layout(codes), rows);
}

}  // namespace

TEST_F(Viewers, CandidateViewAsksTheOrderAndClosesTheIndex) {
    struct Case {
        const char* name;
        std::vector<std::string> codes;
        std::string bm;
    };
    const Case cases[] = {{"with subject 1103", {"1103", "1449"}, "2"},
                          {"without subject 1103: blank BM cells", {"1449"}, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case creates SET.DBF again with other columns, so the table from the case before is
        // closed first.
        set_.results.close();
        make_results(set_.results, c.codes);
        reset_screen();
        HeadlessTerminal term;
        // "   Pelajar  " by its first letter, then "2. Ranking Calon".
        EXPECT_FALSE(run_keys(term, {'P', K_RIGHT, K_ENTER}, [&] { PAMERDATA(set_); }));
        const Screen& s = term.final_screen();
        EXPECT_TRUE(shows(s, 2, 19, centre("Analisis Data Pelajar", 40), make_attr(14, 5)));
        EXPECT_EQ(text_at(s, 3, 1, 78), "No. Calon Nama                                     Bil Lulus BM 1A 2A Jumlah A");
        // The first column joins No_Pusat and No_Calon, so "AB123" and "0003" show as one
        // nine-character value.
        const std::vector<std::string> order = {"AB1230003", "AB1230002", "AB1230001"};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(text_at(s, 5 + i, 1, 9), order[static_cast<std::size_t>(i)]);
            EXPECT_EQ(cell(s, 5 + i, 52, 9), "7");
            // The BM cell is filled from the field of subject 1103. With only 1449 in the table it
            // must stay blank rather than show the 2 stored for the other subject.
            EXPECT_EQ(cell(s, 5 + i, 62, 2), c.bm);
        }
        EXPECT_EQ(char_at(s, 3, 79), 24);  // the edge arrows

        // Leaving the view closes the index; leaving the menu returns.
        HeadlessTerminal out;
        // Enter takes the number order, the first Esc leaves the view and the second the menu. The
        // index must then be closed on the table, while its file stays on disk.
        EXPECT_TRUE(run_keys(out, {'P', K_ENTER, K_ESC, K_ESC}, [&] { PAMERDATA(set_); }));
        EXPECT_EQ(set_.results->index_key(), "");
        EXPECT_TRUE(std::filesystem::exists("index.tmp"));
    }
}

TEST_F(Viewers, OneACountViewShowsEveryField) {
    create_into(set_.a1_counts, "A_SET.DBF", AgregatFAIL, a1_count_layout(),
                {{{"Bil_A", "03(A1)/9MP"}, {"Jumlah", "2"}}, {{"Bil_A", "00(A1)/9MP"}, {"Jumlah", "5"}}});
    set_.a1_counts->skip();  // the view starts on the first record whatever the table's position
    HeadlessTerminal term;
    // Right moves from the candidate entry to the next one, and Enter opens it directly with no
    // question about the order.
    EXPECT_FALSE(run_keys(term, {K_RIGHT, K_ENTER}, [&] { PAMERDATA(set_); }));
    const Screen& s = term.final_screen();
    EXPECT_TRUE(shows(s, 2, 19, centre("Analisis Bilangan A", 40), make_attr(14, 2)));
    EXPECT_EQ(text_at(s, 3, 1, 20), "BIL_A        JUMLAH ");
    EXPECT_EQ(text_at(s, 5, 1, 16), "03(A1)/9MP   2  ");
    // The highlight sits on the first record even though the table was standing on the second when
    // the view was called.
    EXPECT_TRUE(shows(s, 5, 1, "03(A1)/9MP  ", make_attr(15, 5)));
    EXPECT_EQ(text_at(s, 6, 1, 16), "00(A1)/9MP   5  ");
}

// ------------------------------------------------ an A+-G grade table

namespace {

// The grade table of an A+-G set in place of the 1A-9G one: APLUS holds
// the subject code, G the row's first letter and TH "th".
class APlusViewers : public Viewers {
protected:
    void SetUp() override {
        Viewers::SetUp();
        // The base set-up has already filled this slot with the 1A-9G table, so that one is closed
        // before the new one goes in under another file name.
        set_.grades.close();
        std::vector<Values> grades;
        for (const auto& [code, name] : SUBJECTS) {
            // Named in the capture: clang 14 cannot capture a structured binding.
            auto row = [&, &code = code, &name = name](const char* section,
                                                       const std::string& label) {
                grades.push_back({{"NoKelas", section}, {"Kod_MP", code}, {"MATAPELAJA", name},
                                  {"Keturunan", label}, {"APLUS", code},
                                  {"G", label.substr(0, 1)}, {"TH", "th"}});
            };
            for (const auto& r : RACE_ROWS) row("1", r);
            for (const auto& c : CLASSES) row("2", c);
        }
        create_into(set_.grades, "G_SETA.DBF", GredFAIL, grade_layout(GradeScheme::APLUS_G), grades);
    }
};

}  // namespace

TEST_F(APlusViewers, AllSubjectsAreHeadedWithTheSchemesGrades) {
    HeadlessTerminal term;
    EXPECT_FALSE(run_keys(term, {K_ENTER}, [&] { subjects(); }));
    const Screen& s = term.final_screen();
    // After the subject's 38 columns A+ to C+; a column that would not fit whole waits.
    EXPECT_EQ(text_at(s, 4, 1, 78),
              pad_right(pad_right("Mata Pelajaran", 38) + " A+    A     A-    B+    B     C+", 78));
    EXPECT_EQ(cell(s, 6, 1, 38), "1103BAHASA MELAYU");
    EXPECT_EQ(cell(s, 6, 40, 5), "1103");
    // Each subject has two rows, its total and its percentage, so the second subject's pair is
    // rows 8 and 9.
    EXPECT_EQ(cell(s, 9, 1, 38), "1449MATEMATIK");
    EXPECT_EQ(cell(s, 9, 40, 5), "1449");
    // The rest pan into view.
    HeadlessTerminal panned;
    run_keys(panned, {K_ENTER, K_CTRL_END}, [&] { subjects(); });
    const std::string row = text_at(panned.final_screen(), 4, 1, 78);
    // The blanks around the single letters keep " C " from matching "C+" and the others from
    // matching a letter inside a longer heading.
    for (const char* h : {" C ", " D ", " E ", " G ", "TH", "Daftar", "Ambil", "LULUS", "Peratus"})
        EXPECT_NE(row.find(h), std::string::npos) << h;
}

TEST_F(APlusViewers, OneSubjectShowsEveryGradeOnEightyColumns) {
    struct Case {
        const char* name;
        std::vector<int> keys;
        std::string title, headings;
        std::vector<std::string> rows;
    };
    // The nine-character label column and its gap take 10 columns and eleven grades of six take
    // 66, so TH starts at 71 and ends within column 78. With a 14-wide label column, as in the
    // 1A-9G race view, TH would run from 76 to 80 and not fit.
    const Case cases[] = {
        {"race view, headed by what it holds", {K_DOWN, K_DOWN, K_ENTER, K_ENTER},
         tri("1449   MATEMATIK (Keturunan)"),
         "Keturunan A+    A     A-    B+    B     C+    C     D     E     G     TH      ", RACE_ROWS},
        {"class view", {K_DOWN, K_DOWN, K_ENTER, K_RIGHT, K_ENTER}, tri("1449   MATEMATIK (Kelas)"),
         "Kelas     A+    A     A-    B+    B     C+    C     D     E     G     TH      ", CLASSES},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_screen();
        HeadlessTerminal term;
        EXPECT_FALSE(run_keys(term, c.keys, [&] { subjects(); }));
        const Screen& s = term.final_screen();
        EXPECT_TRUE(shows(s, 3, 19, centre(c.title, 40), make_attr(14, 1)));
        EXPECT_EQ(text_at(s, 4, 1, 78), c.headings);
        for (std::size_t i = 0; i < c.rows.size(); ++i) {
            const int row = 6 + static_cast<int>(i);
            EXPECT_EQ(cell(s, row, 1, 9), c.rows[i]);
            EXPECT_EQ(cell(s, row, 11, 5), "1449");                // A+
            // G holds the first letter of the row's own label, for example "M" for "Melayu(L)", so
            // a value taken from another column or a row of another group shows up.
            EXPECT_EQ(cell(s, row, 65, 5), c.rows[i].substr(0, 1));  // G
            EXPECT_EQ(cell(s, row, 71, 5), "th");                  // TH
        }
        EXPECT_EQ(cell(s, 6 + static_cast<int>(c.rows.size()), 1, 78), "");
    }
}
