/*
 * Checks the grade analysis pages line by line: a report prints from a small made-up table to a
 * headless printer, and what landed on each line is compared with text built here. grade_rows
 * fills the table through grade_row; totals_line, percent_line and heading_line rebuild the
 * expected lines from the same constants, given a label column and the first value column.
 * all_label and race_label supply the left part, and their padded width has to end just before
 * that first value column. Tests that loop over cases close the table set and clear the printer's
 * jobs first, so that a round starts with nothing left from the last.
 */
#include <gtest/gtest.h>

#include "report_tools.h"
#include "reports/reports.h"

using namespace reporttest;

namespace {

// Column order on the page. The position g in this list also picks the entry of TOTALS and
// PERCENTS, so the three lists must keep the same order and length.
const char* const GRADE_FIELDS[] = {"A1", "A2", "B3", "B4", "C5", "C6", "D7", "E8", "G9", "TH"};

// A totals row whose values show where they stand: each is centred in
// its column, so its offset there depends on its length.
const char* const TOTALS[] = {"1", "22", "3", "4", "5", "6", "7", "8", "9", "1010"};
// 1 + 44 + 9 + 16 + 25 + 36 + 49 + 64 + 81 = 325 over 133 who sat: 2.44.
const std::string DAFTAR = "1000", AMBIL = "133", LULUS = "4444", MEAN = "2.4";
// Unlike the totals, percentages are expected at the left edge of their column: "5" in the fifth
// column stands at offset 24, where centring would put it at 26. The last entry is blank.
const char* const PERCENTS[] = {"12.50", "0.00", "3.1", "100.0", "5", "6", "7", "8", "9", ""};
// Stored in LULUS of the Peratus row and expected at offset 72, the place where the totals row has
// its LULUS count.
const std::string PASS_PERCENT = "97.50";

// Subject 1 gets 1101 and subject 2 gets 1102, so the code 9999 used further down matches none of
// them.
std::string subject_code(int s) {
    return std::to_string(1100 + s);
}
std::string subject_name(int s) { return "SUBJEK NOMBOR " + std::to_string(s); }

// NoKelas holds the section: 1 for the race, Jumlah and Peratus rows, 2 for the class rows. The
// label decides which values go in; any label other than Peratus gets the counts.
Values grade_row(int s, int section, const std::string& label) {
    Values v{{"NoKelas", std::to_string(section)}, {"Kod_MP", subject_code(s)},
             {"MATAPELAJA", subject_name(s)}, {"Keturunan", label}};
    if (label == "Peratus") {
        for (int g = 0; g < 10; ++g) v.push_back({GRADE_FIELDS[g], PERCENTS[g]});
        // A percentage row leaves DAFTAR and AMBIL unset, and percent_line accordingly expects
        // nothing in those two columns or under Min.
        v.push_back({"LULUS", PASS_PERCENT});
    } else {
        for (int g = 0; g < 10; ++g) v.push_back({GRADE_FIELDS[g], TOTALS[g]});
        v.insert(v.end(), {{"DAFTAR", DAFTAR}, {"AMBIL", AMBIL}, {"LULUS", LULUS}});
    }
    return v;
}

// Subjects 1..n as the processing run stores them: per subject the race
// rows, Jumlah, Peratus, then one row per class.
std::vector<Values> grade_rows(int subjects, int classes) {
    std::vector<Values> rows;
    for (int s = 1; s <= subjects; ++s) {
        for (const auto& r : RACE_ROWS) rows.push_back(grade_row(s, 1, r));
        rows.push_back(grade_row(s, 1, "Jumlah"));
        rows.push_back(grade_row(s, 1, "Peratus"));
        // Class codes run from 50 up, so they stay two characters wide for up to 50 classes.
        for (int k = 0; k < classes; ++k) rows.push_back(grade_row(s, 2, std::to_string(50 + k)));
    }
    return rows;
}

// The columns of a grade row whose first value column is `base`: ten
// grade columns of 5 a blank apart, the double bar, then Daftar (6),
// Ambil (5), Lulus (5) and Min (3).
std::string totals_line(int label_col, const std::string& label, int base) {
    // The tenth grade column starts at base + 54 and ends at base + 58, which puts the double bar
    // at base + 59.
    std::vector<std::pair<int, std::string>> pieces{{label_col, label}, {base + 59, "\xba"}};
    for (int g = 0; g < 10; ++g) {
        const int len = static_cast<int>(std::string(TOTALS[g]).size());
        // Integer division leaves an odd spare blank on the right: length 1 gives offset 2, length
        // 2 gives 1, length 4 gives 0.
        pieces.push_back({base + 6 * g + (5 - len) / 2, TOTALS[g]});
    }
    // The four characters of DAFTAR in a width of six leave one blank in front; LULUS, four in
    // five, leaves none.
    pieces.insert(pieces.end(), {{base + 60 + 1, DAFTAR}, {base + 66 + 1, AMBIL},
                                 {base + 72, LULUS}, {base + 78, MEAN}});
    return grid(pieces);
}
std::string percent_line(int label_col, const std::string& label, int base) {
    std::vector<std::pair<int, std::string>> pieces{{label_col, label}, {base + 59, "\xba"}};
    for (int g = 0; g < 10; ++g) pieces.push_back({base + 6 * g, PERCENTS[g]});
    pieces.push_back({base + 72, PASS_PERCENT});
    return grid(pieces);
}

std::string heading_line(int label_col, const std::string& label, int base) {
    std::vector<std::pair<int, std::string>> pieces{{label_col, label}};
    const char* names[] = {"1A", "2A", "3B", "4B", "5C", "6C", "7D", "8E", "9G", "TH"};
    // Two-character names sit one column in, as centring in five gives. Lulus and Min start one
    // column to the right of the values totals_line expects under them: 73 against 72 and 79
    // against 78.
    for (int g = 0; g < 10; ++g) pieces.push_back({base + 6 * g + 1, names[g]});
    pieces.insert(pieces.end(), {{base + 60, "Daftar"}, {base + 67, "Ambil"},
                                 {base + 73, "Lulus"}, {base + 79, "Min"}});
    return grid(pieces);
}

// Thirty-seven characters and a bar. With the label at column 8 the bar falls on 45 and the values
// begin at 46, the base passed along with it. resize also cuts, so a number of three digits would
// lose its last one.
std::string all_label(int s) {
    std::string number = std::to_string(s);
    number.resize(2, ' ');
    std::string name = subject_name(s);
    name.resize(34, ' ');
    return number + "." + name + "\xb3";
}

// Twenty characters and a bar: from column 10 the bar lands on 30, which makes 31 the base for the
// one-subject pages.
std::string race_label(const std::string& label) {
    std::string l = label;
    l.resize(20, ' ');
    return l + "\xb3";
}

// Keeps the screen as it stood when each job began: the status box.
struct WatchingPrinter : HeadlessPrinter {
    Screen at_begin;
    bool begin_job(const std::string& name) override {
        // Taken before the base class handles the job; a second job would overwrite it.
        at_begin = screen();
        return HeadlessPrinter::begin_job(name);
    }
};

// Gives the tests below the table set, settings, printer and run of ReportTest. MeanGrade needs
// none of them and uses plain TEST.
class GradeReport : public ReportTest {};

}  // namespace

// A1 to G9 weigh 1 to 9: 10 at A1 and 10 at G9 make 100, and 100 over 20 gives 5.0. With AMBIL
// zero or blank there is nothing to divide by, and the expected answer is 0.0.
TEST(MeanGrade, WeightedByGradeOverThoseWhoSat) {
    struct Case {
        std::vector<std::pair<const char*, const char*>> values;
        const char* mean;
    };
    const Case cases[] = {
        {{{"A1", "10"}, {"G9", "10"}, {"AMBIL", "20"}}, "5.0"},
        {{{"A1", "10"}, {"AMBIL", "0"}}, "0.0"},
        {{{"A1", "10"}}, "0.0"},  // AMBIL blank
        {{{"B4", "11"}, {"C5", "9"}, {"AMBIL", "20"}}, "4.5"},  // 4.45 to the nearest tenth
        {{{"A1", "2"}, {"A2", "1"}, {"AMBIL", "3"}}, "1.3"},
        {{{"G9", "7"}, {"AMBIL", "7"}}, "9.0"},
    };
    for (const Case& c : cases) {
        // A new row for each case, so fields a case does not name keep their initial state instead
        // of the last case's values.
        GredRow row;
        for (const auto& [field, value] : c.values) row.texts[field_index(GRED_FIELDS, field)] = value;
        EXPECT_EQ(mean_grade(row), c.mean) << c.values.size() << " " << c.mean;
    }
}

TEST_F(GradeReport, AllSubjectsNumberedWithTotalsAndPercentages) {
    // The class row of each subject is there to be skipped, as are the race rows: the page holds
    // just the Jumlah and Peratus rows of the two subjects.
    grade_table(set, grade_rows(2, 1));
    ASSERT_TRUE(run(PRINT_NOW, [this] { C_SUBJEK(set.grades.get(), settings); }));
    const auto pages = only_job_pages();
    ASSERT_EQ(pages.size(), 1u);
    const escp::Page& p = pages[0];
    ASSERT_EQ(runs_on(p, 3).size(), 1u);
    EXPECT_TRUE(runs_on(p, 3)[0].wide);
    EXPECT_EQ(runs_on(p, 3)[0].text, "ANALISIS SEMUA MATA PELAJARAN");
    // The rules are in Pica and the text lines in the narrower Condensed, which is why so short a
    // rule goes with a heading that reaches column 127.
    EXPECT_EQ(escp::line_text(p, 6), "    " + rule('\xcd', 67));
    EXPECT_EQ(escp::line_text(p, 7), heading_line(8, "   Mata Pelajaran", 46));
    EXPECT_EQ(escp::line_text(p, 8), "    " + rule('\xc4', 67));
    EXPECT_EQ(escp::line_text(p, 9), totals_line(8, all_label(1), 46));
    // Spelt out by hand, since the line before takes its number format from all_label itself.
    EXPECT_EQ(escp::line_text(p, 9).substr(8, 4), "1 .S");
    EXPECT_EQ(escp::line_text(p, 10), percent_line(8, std::string(37, ' ') + "\xb3", 46));
    EXPECT_EQ(escp::line_text(p, 11), totals_line(8, all_label(2), 46));
    EXPECT_EQ(escp::line_text(p, 12), percent_line(8, std::string(37, ' ') + "\xb3", 46));
    EXPECT_EQ(escp::line_text(p, 13), "    " + rule('\xc4', 67));
    // The full list of inked lines proves absence as well: a race or class row on the page would
    // add a line or move the closing rule.
    EXPECT_EQ(inked_lines(p), (std::vector<int>{1, 3, 4, 6, 7, 8, 9, 10, 11, 12, 13, 63}));
    for (int line : {7, 9, 10, 11, 12, 63}) EXPECT_EQ(pitch_of(p, line), Pitch::Condensed) << line;
    for (int line : {6, 8, 13}) EXPECT_EQ(pitch_of(p, line), Pitch::Pica) << line;
}

TEST_F(GradeReport, AllSubjectsTwentyFourToAPage) {
    struct Case {
        int subjects, classes;
        std::size_t sheets;
        int last_page_subjects;
    };
    const Case cases[] = {
        {25, 0, 2, 1},  // subject 25 on the second page
        {24, 2, 2, 0},  // class rows after the 24th: one more page, no body
        {24, 0, 1, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.subjects) + " subjects, " + std::to_string(c.classes) + " classes");
        set.close();
        printer->jobs.clear();
        grade_table(set, grade_rows(c.subjects, c.classes));
        ASSERT_TRUE(run(PRINT_NOW, [this] { C_SUBJEK(set.grades.get(), settings); }));
        const auto pages = only_job_pages();
        ASSERT_EQ(pages.size(), c.sheets);
        // Sheets count from 0 without a gap, so no blank sheet may come between two pages.
        for (std::size_t i = 0; i < pages.size(); ++i) EXPECT_EQ(pages[i].sheet, static_cast<int>(i));
        const escp::Page& first = pages[0];
        for (int s = 1; s <= 24 && s <= c.subjects; ++s)
            EXPECT_EQ(escp::line_text(first, 7 + 2 * s), totals_line(8, all_label(s), 46)) << s;
        EXPECT_EQ(escp::line_text(first, 57), "    " + rule('\xc4', 67));
        EXPECT_EQ(escp::line_text(first, 63), "        " + std::string(OWNERSHIP_FOOTER));

        const escp::Page& last = pages.back();
        const int n = c.last_page_subjects;
        std::vector<int> want{1, 3, 4, 6, 7, 8};
        // Two lines for each subject on the last page: one subject fills 9 and 10 with the rule on
        // 11, none leaves the rule on 9, directly under the heading's own rule.
        for (int l = 9; l < 9 + 2 * n; ++l) want.push_back(l);
        want.insert(want.end(), {9 + 2 * n, 63});
        EXPECT_EQ(inked_lines(last), want);
        EXPECT_EQ(escp::line_text(last, 7), heading_line(8, "   Mata Pelajaran", 46));
        EXPECT_EQ(escp::line_text(last, 9 + 2 * n), "    " + rule('\xc4', 67));
        // Numbering carries on across the page break: the second page opens with 25, not with 1.
        if (c.subjects == 25) {
            EXPECT_EQ(escp::line_text(last, 9), totals_line(8, all_label(25), 46));
        }
    }
}

TEST_F(GradeReport, AllSubjectsOnAnEmptyTableBeginsNoPage) {
    grade_table(set, {});
    ASSERT_TRUE(run(PRINT_NOW, [this] { C_SUBJEK(set.grades.get(), settings); }));
    ASSERT_EQ(printer->jobs.size(), 1u);
    // Just the seven bytes of set-up codes, with no title, footer or form feed.
    EXPECT_EQ(printer->jobs[0].bytes, std::string("\x1b@\x1bP\x1bt\x01", 7));
}

TEST_F(GradeReport, OneSubjectByRaceAndSex) {
    auto watching = std::make_unique<WatchingPrinter>();
    // The raw pointer is taken before std::move empties the unique_ptr; at_begin is read through
    // it at the end of the test.
    WatchingPrinter* w = watching.get();
    // The fixture's printer must point at the replacement, or later checks would look at the one
    // it replaced.
    printer = static_cast<HeadlessPrinter*>(install_printer(std::move(watching)));
    grade_table(set, grade_rows(2, 2));
    // A known colour to start from, compared again after the report has run.
    set_colour("W/N");
    ASSERT_TRUE(run(PRINT_NOW, [this] { C_SATUMP(set.grades.get(), subject_name(2), subject_code(2), settings); }));
    const auto pages = only_job_pages();
    ASSERT_EQ(pages.size(), 1u);
    const escp::Page& p = pages[0];
    // The subject's name is the title.
    EXPECT_EQ(runs_on(p, 3).at(0).text, subject_name(2));
    EXPECT_EQ(escp::line_text(p, 6), "    " + rule('\xcd', 76));
    EXPECT_EQ(escp::line_text(p, 7), heading_line(10, "Keturunan/Jantina", 31));
    EXPECT_EQ(escp::line_text(p, 8), "    " + rule('\xc4', 76));
    // Race rows on 9 to 18 and a rule on 19, then Jumlah on 20 and Peratus on 21 with no rule
    // after them.
    for (int r = 0; r < 10; ++r)
        EXPECT_EQ(escp::line_text(p, 9 + r), totals_line(10, race_label(RACE_ROWS[r]), 31)) << r;
    EXPECT_EQ(escp::line_text(p, 19), "    " + rule('\xc4', 76));
    EXPECT_EQ(escp::line_text(p, 20), totals_line(10, race_label("Jumlah"), 31));
    EXPECT_EQ(escp::line_text(p, 21), percent_line(10, race_label("Peratus"), 31));
    EXPECT_EQ(inked_lines(p).back(), 63);
    EXPECT_EQ(inked_lines(p).size(), 4u + 15u + 1u);
    EXPECT_EQ(pitch_of(p, 21), Pitch::Condensed);
    EXPECT_EQ(pitch_of(p, 19), Pitch::Pica);

    // Printed in its own colour: the status box is cleared in it; the
    // colour is put back at the end.
    EXPECT_TRUE(shows(w->at_begin, 16, 27, "SEDANG MENCETAK.....", make_attr(15, 3)));
    EXPECT_EQ(attr_at(w->at_begin, 15, 23), make_attr(15, 3));
    // The box's corner character in the PC character set stands at 14, 22, so the cell at 15, 23
    // checked before it lies just inside the frame.
    EXPECT_EQ(char_at(w->at_begin, 14, 22), 0xda);
    EXPECT_EQ(get_colour(), "W/N");
}

TEST_F(GradeReport, OneSubjectWithoutItsTotalsStillEndsWithThePageFoot) {
    struct Case {
        const char* name;
        int race_rows;
        bool totals;
        std::vector<int> body;  // the lines after the rule on line 8
    };
    const Case cases[] = {
        {"ten race rows, nothing after", 10, false, {9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}},
        {"three race rows", 3, false, {9, 10, 11, 12}},
        {"totals as the last record: no percentage row", 10, true,
         {9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set.close();
        printer->jobs.clear();
        std::vector<Values> rows;
        // The table stops at the chosen point, so the report meets its end where more rows of the
        // subject would otherwise follow.
        for (int r = 0; r < c.race_rows; ++r) rows.push_back(grade_row(1, 1, RACE_ROWS[r]));
        if (c.totals) rows.push_back(grade_row(1, 1, "Jumlah"));
        grade_table(set, rows);
        ASSERT_TRUE(run(PRINT_NOW, [this] { C_SATUMP(set.grades.get(), subject_name(1), subject_code(1), settings); }));
        const auto pages = only_job_pages();
        ASSERT_EQ(pages.size(), 1u);
        std::vector<int> want{1, 3, 4, 6, 7, 8};
        want.insert(want.end(), c.body.begin(), c.body.end());
        want.push_back(63);
        EXPECT_EQ(inked_lines(pages[0]), want);
        // The rule follows the last race row directly: on 19 after ten rows, on 12 after three.
        EXPECT_EQ(escp::line_text(pages[0], 9 + c.race_rows), "    " + rule('\xc4', 76));
    }
}

TEST_F(GradeReport, OneSubjectByClass) {
    grade_table(set, grade_rows(2, 3));
    // Subject 2's class rows are the last three records, so the listing also has to stop at the
    // end of the table.
    ASSERT_TRUE(run(PRINT_NOW, [this] { C_KSATUMP(set.grades.get(), subject_name(2), subject_code(2), settings); }));
    auto pages = only_job_pages();
    ASSERT_EQ(pages.size(), 1u);
    const escp::Page& p = pages[0];
    EXPECT_EQ(escp::line_text(p, 7), heading_line(10, "Kelas", 31));
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(escp::line_text(p, 9 + k), totals_line(10, race_label(std::to_string(50 + k)), 31));
    EXPECT_EQ(escp::line_text(p, 12), "    " + rule('\xc4', 76));
    EXPECT_EQ(inked_lines(p), (std::vector<int>{1, 3, 4, 6, 7, 8, 9, 10, 11, 12, 63}));

    // A subject without class rows: heading and rules only.
    printer->jobs.clear();
    // The table stays open from the first report, so this run starts from whatever record and
    // order that one left.
    ASSERT_TRUE(run(PRINT_NOW, [this] { C_KSATUMP(set.grades.get(), "TIADA", "9999", settings); }));
    pages = only_job_pages();
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(inked_lines(pages[0]), (std::vector<int>{1, 3, 4, 6, 7, 8, 9, 63}));
}
