// The printed reports of an A+-G set: a small set whose tables are made
// with the A+-G layouts and filled with rows worked out by hand.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>

#include "report_tools.h"
#include "platform/widgets/menu.h"
#include "reports/printmenu.h"
#include "reports/reports.h"
#include "support/print_tools.h"

using namespace reporttest;

namespace {

constexpr GradeScheme APLUS = GradeScheme::APLUS_G;

// The grade columns of an A+-G subject grade table, in print order.
const char* const COLUMNS[] = {"APLUS", "A",     "AMINUS", "Jum_A", "BPLUS", "B", "Jum_B", "CPLUS",
                               "C",     "Jum_C", "D",      "E",     "Jum_DE", "G", "TH"};
// Runs parallel to COLUMNS. A column is five characters wide, so "Jum A" just fits and the D and E
// sum has to do without its blank.
const char* const HEADINGS[] = {"A+", "A",     "A-", "Jum A", "B+",    "B", "Jum B", "C+",
                                "C",  "Jum C", "D",  "E",     "JumDE", "G", "TH"};
// Column c starts at BASE + 6c: the fifteenth takes 108 to 112, and the double bar follows at BASE
// + 89 = 113.
constexpr int BASE = 24;  // first grade column in all three reports

// Bahasa Melayu, 10 who sat and 1 absent: 3 A+, 2 A, 1 A-, 1 B+, 1 C, 1 E,
// 1 G; 9 passed. Mean (0x3 + 1x2 + 2x1 + 3x1 + 6x1 + 8x1 + 9x1) / 10 = 3.0.
const char* const BM_COUNTS[] = {"3", "2", "1", "6", "1", "0", "1", "0",
                                 "1", "1", "0", "1", "1", "1", "1"};
// Shares of the 10 who sat, so 3 A+ give 30.00. The absent one is not among those 10, and the TH
// entry stays empty.
const char* const BM_PERCENTS[] = {"30.00", "20.00", "10.00", "60.00", "10.00", "0.00", "10.00", "0.00",
                                   "10.00", "10.00", "0.00",  "10.00", "10.00", "10.00", ""};
// A subject whose name needs the percentage row too: 4 A+ and 1 G of 5.
// Mean 9 / 5 = 1.8.
const char* const PSI_COUNTS[] = {"4", "0", "0", "4", "0", "0", "0", "0",
                                  "0", "0", "0", "0", "0", "1", "0"};
// The name has 16 columns on a row. "PENDIDIKAN SYARIAH" would need 18, so the break comes after
// the first word, and "SYARIAH ISLAMIAH" fills the second row's 16 exactly.
const std::string PSI_NAME = "PENDIDIKAN SYARIAH ISLAMIAH";

Values grade_values(const std::string& code, const std::string& name, int section,
                    const std::string& label, const char* const* values) {
    // DAFTAR, AMBIL and LULUS are left to the caller, because a percentage row stores only LULUS.
    // The section goes into NoKelas: 1 for the race, total and percentage rows, 2 for the class
    // row.
    Values v{{"NoKelas", std::to_string(section)}, {"Kod_MP", code}, {"MATAPELAJA", name},
             {"Keturunan", label}};
    for (int c = 0; c < 15; ++c) v.push_back({COLUMNS[c], values[c]});
    return v;
}

// Race rows of Bahasa Melayu: row r has r+1 A+ and one G, r+2 sat.
Values race_row(int r) {
    const std::string aplus = std::to_string(r + 1), sat = std::to_string(r + 2);
    Values v = grade_values("1103", "BAHASA MELAYU", 1, RACE_ROWS[r], BM_COUNTS);
    // Clears the band sums too, so Jum_A is "0" even though A+ is r + 1. The expected race lines
    // hold 0 there as well; a report that added up the sums itself would not match them.
    for (auto& [field, value] : v) {
        if (field == "APLUS") value = aplus;
        else if (field == "G") value = "1";
        else if (field != "NoKelas" && field != "Kod_MP" && field != "MATAPELAJA" && field != "Keturunan")
            value = "0";
    }
    v.insert(v.end(), {{"DAFTAR", sat}, {"AMBIL", sat}, {"LULUS", aplus}});
    return v;
}

void aplus_grade_table(OpenSet& set) {
    // One table serves several reports: Bahasa Melayu has ten race rows, a total, a percentage row
    // and one class row, while the second subject has only the total and the percentages.
    std::vector<Values> rows;
    for (int r = 0; r < 10; ++r) rows.push_back(race_row(r));
    Values bm = grade_values("1103", "BAHASA MELAYU", 1, "Jumlah", BM_COUNTS);
    bm.insert(bm.end(), {{"DAFTAR", "11"}, {"AMBIL", "10"}, {"LULUS", "9"}});
    rows.push_back(bm);
    Values bm_pc = grade_values("1103", "BAHASA MELAYU", 1, "Peratus", BM_PERCENTS);
    bm_pc.push_back({"LULUS", "90.00"});
    rows.push_back(bm_pc);
    Values bm_class = grade_values("1103", "BAHASA MELAYU", 2, "5A", BM_COUNTS);
    bm_class.insert(bm_class.end(), {{"DAFTAR", "11"}, {"AMBIL", "10"}, {"LULUS", "9"}});
    rows.push_back(bm_class);
    Values psi = grade_values("5228", PSI_NAME, 1, "Jumlah", PSI_COUNTS);
    psi.insert(psi.end(), {{"DAFTAR", "5"}, {"AMBIL", "5"}, {"LULUS", "4"}});
    rows.push_back(psi);
    // Uses BM_PERCENTS as well, because percent_line expects those fifteen figures in whichever
    // percentage row it builds; only LULUS differs between the subjects.
    Values psi_pc = grade_values("5228", PSI_NAME, 1, "Peratus", BM_PERCENTS);
    psi_pc.push_back({"LULUS", "100.0"});
    rows.push_back(psi_pc);
    grade_table(set, rows, APLUS);
}

// A grade row: the label, 15 values centred in 5 a blank apart, the
// double bar, Daftar (6), Ambil (5), Lulus (5) and Min (3).
std::string totals_line(int label_col, const std::string& label, const char* const* counts,
                        const std::string& daftar, const std::string& ambil,
                        const std::string& lulus, const std::string& mean) {
    std::vector<std::pair<int, std::string>> pieces{{label_col, label}, {BASE + 89, "\xba"}};
    for (int c = 0; c < 15; ++c) {
        const int len = static_cast<int>(std::string(counts[c]).size());
        // The division rounds down, so an even length leans left: "3" starts two columns in, and
        // "10" one column in with two blanks after it.
        pieces.push_back({BASE + 6 * c + (5 - len) / 2, counts[c]});
    }
    auto centred_at = [](int col, int width, const std::string& v) {
        return std::pair<int, std::string>{col + (width - static_cast<int>(v.size())) / 2, v};
    };
    // With Daftar 11, Ambil 10 and Lulus 9 the values start at columns 116, 121 and 128. The mean
    // is not centred: it fills its three columns from 132.
    pieces.insert(pieces.end(), {centred_at(BASE + 90, 6, daftar), centred_at(BASE + 96, 5, ambil),
                                 centred_at(BASE + 102, 5, lulus), {BASE + 108, mean}});
    return grid(pieces);
}
std::string percent_line(int label_col, const std::string& label, const std::string& lulus) {
    std::vector<std::pair<int, std::string>> pieces{{label_col, label}, {BASE + 89, "\xba"}};
    // No centring is needed: at four or five characters, (5 - length) / 2 is 0. Daftar, Ambil and
    // Min have no percentage and stay blank.
    for (int c = 0; c < 15; ++c) pieces.push_back({BASE + 6 * c, BM_PERCENTS[c]});
    pieces.push_back({BASE + 102, lulus});
    return grid(pieces);
}
std::string heading_line(int label_col, const std::string& label) {
    std::vector<std::pair<int, std::string>> pieces{{label_col, label}};
    for (int c = 0; c < 15; ++c) {
        const int len = static_cast<int>(std::string(HEADINGS[c]).size());
        pieces.push_back({BASE + 6 * c + (5 - len) / 2, HEADINGS[c]});
    }
    // From Ambil on, the headings stand one column to the right of the value fields: Min takes 133
    // to 135, the mean below it 132 to 134. This makes the heading one character longer than the
    // totals rows.
    pieces.insert(pieces.end(), {{BASE + 90, "Daftar"}, {BASE + 97, "Ambil"}, {BASE + 103, "Lulus"},
                                 {BASE + 109, "Min"}});
    return grid(pieces);
}

// Every line of the sheet within the 136 columns of condensed pitch (80
// of pica), and so within the printable width of the paper.
::testing::AssertionResult within_sheet(const escp::Page& p) {
    for (int line = 0; line < escp::LINES_PER_PAGE; ++line) {
        const Pitch pitch = pitch_of(p, line);
        const std::size_t limit = pitch == Pitch::Condensed ? 136 : 80;
        if (escp::line_text(p, line).size() > limit)
            return ::testing::AssertionFailure() << "line " << line << " is "
                                                 << escp::line_text(p, line).size() << " long";
        // Counting characters does not show where a glyph ends on paper, so the right edge is
        // checked in points too. Blanks leave no ink and are passed over; the small allowance lets
        // a glyph that ends on the edge survive rounding.
        for (const escp::Glyph& g : p.lines[line])
            if (g.ch != ' ' && g.x + g.width > escp::PRINT_WIDTH_PT + 1e-6)
                return ::testing::AssertionFailure() << "ink past the edge on line " << line;
    }
    return ::testing::AssertionSuccess();
}

std::string padded(std::string s, std::size_t n) {
    // This also cuts: a string longer than n loses its end.
    s.resize(n, ' ');
    return s;
}

// A result table of three subjects; per candidate its name, counts of A+,
// A, A- and the stored grades. Stored out of ranking order.
struct Candidate {
    const char* name;
    int aplus, a, aminus, passes;
    const char* grades;  // one code per subject
};
// The order matters: character s of a candidate's grades belongs to CODES[s], and the same list
// gives the result table its layout.
const std::vector<std::string> CODES = {"1103", "1249", "5228"};
// The counts make each ranking step decide something. CALON DUA leads with 2 A+ despite a single
// pass; of the three with 1 A+, EMPAT's 6 A beat 5; SATU and TIGA tie on A, and TIGA's 2 A- settle
// it; LIMA comes last without an A+, for all its 9 A and 9 A-.
const Candidate CANDIDATES[] = {
    {"CALON SATU", 1, 5, 0, 3, "01T"},   {"CALON DUA", 2, 0, 0, 1, "29 "},
    {"CALON TIGA", 1, 5, 2, 3, "345"},   {"CALON EMPAT", 1, 6, 0, 3, "678"},
    {"CALON LIMA", 0, 9, 9, 2, "X01"},
};

void aplus_result_table(OpenSet& set) {
    std::vector<Values> rows;
    int number = 0;
    for (const Candidate& c : CANDIDATES) {
        // The candidate number is the place in CANDIDATES counted from 1, which block_of relies on
        // to find the same candidate again. The fixed "000" gives four digits only up to nine
        // candidates.
        Values v{{"No_Pusat", "A1234"}, {"No_Calon", "000" + std::to_string(++number)},
                 {"NAMA_CAL", c.name},  {"BIL_APLUS", std::to_string(c.aplus)},
                 {"BIL_A", std::to_string(c.a)}, {"BIL_AMINUS", std::to_string(c.aminus)},
                 {"Jum_Lulus", std::to_string(c.passes)}};
        for (std::size_t s = 0; s < CODES.size(); ++s)
            v.push_back({"MP_" + CODES[s], std::string(1, c.grades[s])});
        rows.push_back(v);
    }
    result_table(set, result_layout(CODES, APLUS), rows);
    subject_table(set, {{"1103", "BAHASA MELAYU"}, {"1249", "SEJARAH"}, {"5228", PSI_NAME}});
}

class AplusReport : public ReportTest {};

}  // namespace

TEST(AplusMeanGrade, EachGradeByItsGradeValueBandSumsAndAbsentLeftOut) {
    struct Case {
        std::vector<std::pair<int, const char*>> counts;  // column and count
        const char* ambil;
        const char* mean;
    };
    // The ten real grades weigh 0 to 9 in print order, and the divisor is Ambil, not the sum of
    // the counts. For B+ 2 and B 1 that is (2x3 + 1x4) / 3 = 3.3; for one each of C+, C, D and E
    // it is 26 / 4 = 6.5. The last case has counts but an Ambil of 0 and must give 0.0 rather than
    // divide by zero.
    const Case cases[] = {
        {{{0, "10"}, {13, "10"}}, "20", "4.5"},          // A+ 0, G 9
        {{{0, "5"}, {3, "5"}, {14, "7"}}, "5", "0.0"},  // Jum A and TH count nothing
        {{{1, "1"}, {2, "1"}}, "2", "1.5"},              // A 1, A- 2
        {{{4, "2"}, {5, "1"}, {6, "3"}}, "3", "3.3"},    // B+ 3, B 4 (Jum B not counted)
        {{{7, "1"}, {8, "1"}, {10, "1"}, {11, "1"}}, "4", "6.5"},  // C+ 5, C 6, D 7, E 8
        {{{0, "3"}}, "0", "0.0"},
    };
    for (const Case& c : cases) {
        GradeLine row;
        // Columns that a case does not name stay empty text, which has to count as zero.
        row.grades.assign(15, "");
        for (const auto& [col, count] : c.counts) row.grades[static_cast<std::size_t>(col)] = count;
        row.AMBIL = c.ambil;
        EXPECT_EQ(mean_grade(row, APLUS), c.mean) << c.mean;
    }
}

TEST_F(AplusReport, AllSubjectsHaveAColumnForEveryGradeAndBandSum) {
    // The table also holds race and class rows of Bahasa Melayu. This report must leave them out,
    // and the exact list of inked lines below would show one that slipped in.
    aplus_grade_table(set);
    ASSERT_TRUE(run(PRINT_NOW, [this] { C_SUBJEK(set.grades.get(), settings); }));
    const auto pages = only_job_pages();
    ASSERT_EQ(pages.size(), 1u);
    const escp::Page& p = pages[0];
    EXPECT_EQ(runs_on(p, 3).at(0).text, "ANALISIS SEMUA MATA PELAJARAN");
    EXPECT_EQ(escp::line_text(p, 6), "    " + rule('\xcd', 76));
    EXPECT_EQ(escp::line_text(p, 7), heading_line(4, "   Mata Pelajaran"));
    EXPECT_EQ(escp::line_text(p, 8), "    " + rule('\xc4', 76));
    EXPECT_EQ(escp::line_text(p, 9),
              totals_line(4, "1 .BAHASA MELAYU   \xb3", BM_COUNTS, "11", "10", "9", "3.0"));
    EXPECT_EQ(escp::line_text(p, 10), percent_line(4, rule(' ', 19) + "\xb3", "90.00"));
    // The name too long for its totals row goes on in the percentage row.
    EXPECT_EQ(escp::line_text(p, 11),
              totals_line(4, "2 .PENDIDIKAN      \xb3", PSI_COUNTS, "5", "5", "4", "1.8"));
    EXPECT_EQ(escp::line_text(p, 12), percent_line(4, "   SYARIAH ISLAMIAH\xb3", "100.0"));
    EXPECT_EQ(escp::line_text(p, 13), "    " + rule('\xc4', 76));
    EXPECT_EQ(inked_lines(p), (std::vector<int>{1, 3, 4, 6, 7, 8, 9, 10, 11, 12, 13, 63}));
    for (int line : {7, 9, 10, 11, 12}) EXPECT_EQ(pitch_of(p, line), Pitch::Condensed) << line;
    // The heading's last column is the sheet's last.
    EXPECT_EQ(escp::line_text(p, 7).size(), 136u);
    EXPECT_TRUE(within_sheet(p));
}

TEST_F(AplusReport, OneSubjectByRaceAndSexAndByClass) {
    aplus_grade_table(set);
    struct Case {
        const char* name;
        std::function<void()> report;
        std::string heading;
        std::vector<std::pair<int, std::string>> lines;
    };
    // The label starts at column 6, so 17 characters put the bar at 23, just before the first
    // grade column, the same place as in the report of all subjects.
    auto label = [](const std::string& text) { return padded(text, 17) + "\xb3"; };
    std::vector<std::pair<int, std::string>> race_lines;
    for (int r = 0; r < 10; ++r) {
        const char* counts[15];
        for (int c = 0; c < 15; ++c) counts[c] = "0";
        const std::string aplus = std::to_string(r + 1), sat = std::to_string(r + 2);
        // The pointer is good only while aplus lives, so totals_line has to copy the text into its
        // line before this turn of the loop ends.
        counts[0] = aplus.c_str();
        counts[13] = "1";
        char mean[8];
        // Only the single G adds to the sum, hence 9 over those who sat. The tiny addition makes
        // halves round up: for r = 2, 9 / 4 is exactly 2.25, which would otherwise print as 2.2
        // and not 2.3.
        std::snprintf(mean, sizeof mean, "%.1f", 9.0 / (r + 2) + 1e-9);
        race_lines.push_back({9 + r, totals_line(6, label(RACE_ROWS[r]), counts, sat, sat, aplus, mean)});
    }
    race_lines.push_back({19, "    " + rule('\xc4', 76)});
    race_lines.push_back({20, totals_line(6, label("Jumlah"), BM_COUNTS, "11", "10", "9", "3.0")});
    race_lines.push_back({21, percent_line(6, label("Peratus"), "90.00")});
    const Case cases[] = {
        {"by race", [this] { C_SATUMP(set.grades.get(), "BAHASA MELAYU", "1103", settings); }, heading_line(6, "Keturunan/Jantina"),
         race_lines},
        {"by class", [this] { C_KSATUMP(set.grades.get(), "BAHASA MELAYU", "1103", settings); }, heading_line(6, "Kelas"),
         {{9, totals_line(6, label("5A"), BM_COUNTS, "11", "10", "9", "3.0")},
          {10, "    " + rule('\xc4', 76)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the job of the case before, as only_job_pages is meant for a single job.
        printer->jobs.clear();
        ASSERT_TRUE(run(PRINT_NOW, c.report));
        const auto pages = only_job_pages();
        ASSERT_EQ(pages.size(), 1u);
        const escp::Page& p = pages[0];
        EXPECT_EQ(runs_on(p, 3).at(0).text, "BAHASA MELAYU");
        EXPECT_EQ(escp::line_text(p, 7), c.heading);
        for (const auto& [line, text] : c.lines) EXPECT_EQ(escp::line_text(p, line), text) << line;
        // Together with the line checks this rules out extra output: by race 7 + 13 = 20 lines, by
        // class 7 + 2 = 9. Rows of the other section or subject would raise the count.
        EXPECT_EQ(inked_lines(p).size(), 7 + c.lines.size());  // head, heading, rule, foot
        EXPECT_TRUE(within_sheet(p));
    }
}

TEST_F(AplusReport, A1CountReportNamesTheBestGradeOfTheSet) {
    struct Case {
        GradeScheme scheme;
        const char* title;
        std::string heading;
        const char* pattern;
    };
    const Case cases[] = {
        {GradeScheme::A1_G9, "ANALISIS BILANGAN 1A", "     Bil_A", "03(A1)/9MP"},
        {APLUS, "ANALISIS BILANGAN A+", "    Bil_A+", "03(A+)/9MP"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        set.close();
        printer->jobs.clear();
        // The result table needs no rows here: what changes in it from case to case is the layout,
        // made for the scheme under test.
        result_table(set, result_layout(CODES, c.scheme), {});
        a1_table(set, {{{"Bil_A", c.pattern}, {"Jumlah", "7"}, {"Melayu_L", "4"}, {"Jum_L", "4"}},
                       {{"Bil_A", "10(A+)/10MP"}, {"Jumlah", "1"}}});
        ASSERT_TRUE(run(PRINT_NOW, [this] { C_AGREGAT(set.a1_counts.get(), set.results.get(), settings); }));
        const auto pages = only_job_pages();
        ASSERT_EQ(pages.size(), 1u);
        const escp::Page& p = pages[0];
        EXPECT_EQ(runs_on(p, 3).at(0).text, c.title);
        // Both headings are ten characters wide and end at column 13, so the longer "Bil_A+"
        // starts one column earlier, at 8 instead of 9.
        EXPECT_EQ(escp::line_text(p, 8).substr(0, 14), "    " + c.heading);
        // Fields that the row leaves unset must print as blanks, not as zeros.
        EXPECT_EQ(escp::line_text(p, 10), grid({{4, c.pattern}, {14, "\xb3"}, {15, "7"}, {20, "4"},
                                                {69, "\xba"}, {70, "4"}}));
        // The literal is split because a hex escape takes in all the hex digits that follow:
        // "\xb31" would be read as one character. The label is 11 characters long and loses its
        // last one at the bar.
        EXPECT_EQ(escp::line_text(p, 11).substr(0, 16), "    10(A+)/10M\xb3" "1");
        EXPECT_TRUE(within_sheet(p));
    }
}

TEST_F(AplusReport, PrintMenuNamesTheBestGradeOfTheSet) {
    for (GradeScheme s : {GradeScheme::A1_G9, APLUS}) {
        set.close();
        result_table(set, result_layout(CODES, s), {});
        // There are no keys to read, so the run is expected to return false, with the menu still
        // on the final screen for the check below.
        EXPECT_FALSE(run({}, [this] { MENU_CETAK(set, settings); }));
        EXPECT_EQ(text_at(term.final_screen(), 8, 21, 33),
                  s == APLUS ? "2. BILANGAN (A+)                 " : "2. BILANGAN (1A)                 ");
    }
    set_menu_wrap(false);  // as the program starts; other tests expect it
}

TEST(AplusGradeBox, GradesAsWrittenNeverTheDigit) {
    struct Case {
        const char* stored;
        GradeScheme scheme;
        const char* label;
    };
    // The same digit stands for different grades in the two schemes: "1" is A in one and 1A in the
    // other. Each label is padded to four characters, which keeps the candidate list's grades in
    // line, and a code unknown to the scheme, such as "0" under A1_G9, is padded as it is.
    const Case cases[] = {
        {"0", APLUS, "(A+)"}, {"1", APLUS, "(A) "}, {"2", APLUS, "(A-)"}, {"3", APLUS, "(B+)"},
        {"4", APLUS, "(B) "}, {"5", APLUS, "(C+)"}, {"6", APLUS, "(C) "}, {"7", APLUS, "(D) "},
        {"8", APLUS, "(E) "}, {"9", APLUS, "(G) "}, {"T", APLUS, "(TH)"}, {" ", APLUS, "    "},
        {"X", APLUS, "X   "},  // a code of no scheme: as stored
        {"0", GradeScheme::A1_G9, "0   "}, {"1", GradeScheme::A1_G9, "(1A)"},
    };
    for (const Case& c : cases) EXPECT_EQ(grade_box(c.stored, c.scheme), c.label) << c.stored;
}

namespace {

// The block of a candidate as an A+-G list prints it.
std::vector<std::string> block_of(int seq, int number) {
    // The number is the record's, counted from 1; seq is the place on the printed list, and the
    // two differ as soon as the ranking reorders the candidates.
    const Candidate& c = CANDIDATES[number - 1];
    auto two = [](int v) { return padded(std::to_string(v), 2); };
    const std::vector<std::string> first{grid({{6, std::to_string(seq) + "."}, {10, c.name},
                                               {52, "Bil. Lulus : " + two(c.passes)},
                                               {69, two(c.aplus) + "(A+)"}, {78, two(c.a) + "(A)"},
                                               {87, two(c.aminus) + "(A-)"},
                                               {95, "A1234000" + std::to_string(number)}})};
    std::vector<std::pair<int, std::string>> labels;
    // Steps of five leave one blank between the four-character labels, at columns 14, 19 and 24. A
    // blank grade gives a blank label, so later subjects do not shift.
    for (int s = 0; s < 3; ++s)
        labels.push_back({14 + 5 * s, grade_box(std::string(1, c.grades[s]), APLUS)});
    return {first[0], grid(labels)};
}

}  // namespace

TEST_F(AplusReport, CandidateListInRankingOrderMostAPlusThenAThenAMinus) {
    struct Case {
        CandidateOrder order;
        const char* start;
        const char* end;
        std::vector<int> candidates;  // record numbers, in the order printed
    };
    // For a ranking the range means places, not candidate numbers: 2 to 3 picks records 4 and 3,
    // the second and third best. For the number order it means the candidate numbers themselves.
    const Case cases[] = {
        {CandidateOrder::Ranking, "1", "5", {2, 4, 3, 1, 5}},
        {CandidateOrder::Ranking, "2", "3", {4, 3}},
        {CandidateOrder::Number, "0001", "0005", {1, 2, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.order == CandidateOrder::Ranking ? "ranking " : "number ") + c.start);
        set.close();
        printer->jobs.clear();
        aplus_result_table(set);
        ASSERT_TRUE(run({K_RIGHT, K_ENTER, K_ENTER}, [&] { C_CALON(set.results.get(), set.subjects.get(), c.order, Range{c.start, c.end}, settings); }));
        const auto pages = only_job_pages();
        ASSERT_EQ(pages.size(), 1u);
        const escp::Page& p = pages[0];
        // "Kod " takes four columns from 10, which puts the codes at 14, 19 and 24, right above
        // the grade labels.
        EXPECT_EQ(escp::line_text(p, 7), grid({{10, "Kod 1103 1249 5228"}}));
        int line = 9, seq = 0;
        for (int number : c.candidates)
            for (const std::string& text : block_of(++seq, number))
                EXPECT_EQ(escp::line_text(p, line++), text) << "line " << line - 1;
        EXPECT_EQ(escp::line_text(p, line), "    " + rule('\xc4', 76));
        EXPECT_TRUE(within_sheet(p));
    }
    // The labels as written, never the digit.
    EXPECT_EQ(block_of(1, 1)[1], grid({{14, "(A+) (A)  (TH)"}}));
    EXPECT_EQ(block_of(1, 5)[1], grid({{14, "X    (A+) (A)"}}));
}

TEST_F(AplusReport, PdfsOfTheWiderReportsStayA4WithNoInkInTheMargins) {
    struct Case {
        const char* job;
        std::vector<int> keys;
        std::function<void()> report;
    };
    // The lambdas look up the tables in set when they run, not when this list is built, so they
    // find the ones made afresh in each turn of the loop.
    const Case cases[] = {
        {"C_SUBJEK", PRINT_NOW, [this] { C_SUBJEK(set.grades.get(), settings); }},
        {"C_SATUMP", PRINT_NOW, [this] { C_SATUMP(set.grades.get(), "BAHASA MELAYU", "1103", settings); }},
        {"C_CALON", {K_RIGHT, K_ENTER, K_ENTER}, [this] { C_CALON(set.results.get(), set.subjects.get(), CandidateOrder::Ranking, Range{"1", "5"}, settings); }},
    };
    const pdf::PageGeometry a4 = pdf::page_geometry(pdf::Paper::A4);
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.job);
        set.close();
        aplus_grade_table(set);
        aplus_result_table(set);
        printer->jobs.clear();
        // The first run goes to the headless printer and gives the reference sheet; the second
        // sends the same report to a PDF, whose words must agree with that sheet.
        ASSERT_TRUE(run(c.keys, c.report));
        const std::vector<escp::Page> sheets = only_job_pages();
        ASSERT_EQ(sheets.size(), 1u);

        // A folder for each case, CETAK1 to CETAK3, so that the search by file name cannot pick up
        // another case's output.
        const std::string out = dir / ("CETAK" + std::to_string(++n));
        install_printer(make_printer("FAIL:" + out));
        ASSERT_TRUE(run(and_a_key(c.keys), c.report));
        // The headless printer has to be back before the next turn, which clears printer->jobs
        // through this pointer. The cast holds because the printer just installed is of that type.
        printer = static_cast<HeadlessPrinter*>(install_printer(std::make_unique<HeadlessPrinter>()));
        std::string pdf;
        // Only the end of the file name is matched, "-C_SUBJEK.pdf" for the first case. If nothing
        // matches, pdf stays empty and the assertion stops the test before the PDF tools run.
        for (const std::string& f : file_names(out))
            if (f.ends_with("-" + std::string(c.job) + ".pdf")) pdf = out + "/" + f;
        ASSERT_FALSE(pdf.empty());
        EXPECT_EQ(pdf_info(pdf, "Page size"), "595.276 x 841.89 pts (A4)");
        EXPECT_EQ(words_in_pdf(pdf, 1, a4), reader_words(sheets[0]));
        const Picture pic = picture(pdf, out + "/halaman", 1);
        EXPECT_EQ(pic.ink_near_edge(a4.width, a4.height, pdf::MARGIN_PT).first, -1);
    }
}
