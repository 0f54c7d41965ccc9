/*
 * Prints the A1 count table through C_AGREGAT and compares the resulting page, line by line, with
 * text laid out by hand. a1_row fills the table and a1_line builds the expected line from the same
 * letter-and-row pattern, so the two must change together. Both rely on COUNT_FIELDS and
 * COUNT_COLS being in the same order.
 */
#include <gtest/gtest.h>

#include "report_tools.h"
#include "reports/reports.h"

using namespace reporttest;

namespace {

const char* const COUNT_FIELDS[] = {"Jumlah", "Melayu_L", "Melayu_P", "Cina_L", "Cina_P",
                                    "India_L", "India_P", "Lain_L", "Lain_P", "Asing_L",
                                    "Asing_P", "Jum_L", "Jum_P"};
// Where each count stands on its line.
const int COUNT_COLS[] = {15, 20, 25, 30, 35, 40, 45, 50, 55, 60, 65, 70, 75};

Values a1_row(const std::string& label, int r) {
    Values v{{"Bil_A", label}};
    // The value names its own place, letter for field and digit for row: row 2 holds a2, b2 and so
    // on to m2, so a swapped column or row shows up in the comparison.
    for (int f = 0; f < 13; ++f) v.push_back({COUNT_FIELDS[f], static_cast<char>('a' + f) + std::to_string(r)});
    return v;
}

std::string a1_line(const std::string& shown, int r) {
    // The label starts at column 4 and the bar stands at 14, which leaves ten characters; the
    // caller passes the label as already cut.
    std::vector<std::pair<int, std::string>> pieces{{4, shown}, {14, "\xb3"}, {69, "\xba"}};
    for (int f = 0; f < 13; ++f) pieces.push_back({COUNT_COLS[f], static_cast<char>('a' + f) + std::to_string(r)});
    return grid(pieces);
}

class A1CountReport : public ReportTest {};

}  // namespace

TEST_F(A1CountReport, LegendHeadingAndOneLinePerRow) {
    a1_table(set, {a1_row("03(A1)/9MP", 1), a1_row("03(A1)/10MP", 2), a1_row("00(A1)/8MP", 3)});
    ASSERT_TRUE(run(PRINT_NOW, [this] { C_AGREGAT(set.a1_counts.get(), set.results.get(), settings); }));
    const auto pages = only_job_pages();
    ASSERT_EQ(pages.size(), 1u);
    const escp::Page& p = pages[0];

    EXPECT_EQ(runs_on(p, 1).at(0).column, 122);
    ASSERT_EQ(runs_on(p, 3).size(), 1u);
    EXPECT_TRUE(runs_on(p, 3)[0].wide);
    EXPECT_EQ(runs_on(p, 3)[0].text, "ANALISIS BILANGAN 1A");
    EXPECT_EQ(escp::line_text(p, 4), "    " + SCHOOL);
    // The legend: condensed, from column 8 of line 6.
    EXPECT_EQ(escp::line_text(p, 6),
              "        Petunjuk :  (L) = Lelaki  (P) = Perempuan  M = Melayu  C = Cina  "
              "I = India  L = Lain  A = Asing  J = Jumlah");
    EXPECT_EQ(pitch_of(p, 6), Pitch::Condensed);
    EXPECT_EQ(runs_on(p, 6).at(0).column, 8);

    EXPECT_EQ(escp::line_text(p, 7), "    " + rule('\xcd', 76));
    EXPECT_EQ(escp::line_text(p, 8),
              grid({{9, "Bil_A"}, {15, "Jum"}, {20, "M(L)"}, {25, "M(P)"}, {30, "C(L)"},
                    {35, "C(P)"}, {40, "I(L)"}, {45, "I(P)"}, {50, "L(L)"}, {55, "L(P)"},
                    {60, "A(L)"}, {65, "A(P)"}, {70, "J(L)"}, {75, "J(P)"}}));
    EXPECT_EQ(escp::line_text(p, 9), "    " + rule('\xc4', 76));
    EXPECT_EQ(escp::line_text(p, 10), a1_line("03(A1)/9MP", 1));
    // An 11-character label loses its last character.
    EXPECT_EQ(escp::line_text(p, 11), a1_line("03(A1)/10M", 2));
    EXPECT_EQ(escp::line_text(p, 12), a1_line("00(A1)/8MP", 3));
    EXPECT_EQ(escp::line_text(p, 13), "    " + rule('\xc4', 76));
    for (int line = 7; line <= 13; ++line) EXPECT_EQ(pitch_of(p, line), Pitch::Pica) << line;
    // The list is exact: a stray line fails as surely as a missing one.
    EXPECT_EQ(inked_lines(p), (std::vector<int>{1, 3, 4, 6, 7, 8, 9, 10, 11, 12, 13, 63}));
}

TEST_F(A1CountReport, EmptyTablePrintsTheRulesWithNothingBetween) {
    a1_table(set, {});
    ASSERT_TRUE(run(PRINT_NOW, [this] { C_AGREGAT(set.a1_counts.get(), set.results.get(), settings); }));
    const auto pages = only_job_pages();
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(inked_lines(pages[0]), (std::vector<int>{1, 3, 4, 6, 7, 8, 9, 10, 63}));
    EXPECT_EQ(escp::line_text(pages[0], 10), "    " + rule('\xc4', 76));
}
