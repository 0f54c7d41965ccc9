/*
 * Checks the pass count pages, on which the same rows are printed twice: first with the counts L12
 * to L0, then with the attendance figures. full_table stores a different mark in each cell, and
 * table_a_line and table_b_line build the expected lines from the same marks, so a value from the
 * wrong row or field shows up as a mismatch. The by-race report takes the rows of section 1, the
 * by-class report those of section 2. The second half starts below the first, so its lines move
 * down with the number of rows, and long class lists run on to further sheets.
 */
#include <gtest/gtest.h>

#include "report_tools.h"
#include "reports/reports.h"

using namespace reporttest;

namespace {

// Matched by position with PASS_COLS. The first three columns are 5 wide; from L9 on they start 4
// apart.
const char* const PASS_FIELDS[] = {"L12", "L11", "L10", "L9", "L8", "L7", "L6",
                                   "L5",  "L4",  "L3",  "L2", "L1", "L0"};
// Columns of table A's values and table B's, as the page lays them out.
const int PASS_COLS[] = {14, 19, 24, 29, 33, 37, 41, 45, 49, 53, 57, 61, 65};
const char* const ATTEND_FIELDS[] = {"DAFTAR", "AMBIL", "TIDAK_HADI", "LULUS_SEMU", "Lulus_BM"};
// The steps of 7, 6, 12 and 12 are each heading's length plus one blank: Tidak Hadir has 11
// characters and takes 12.
const int ATTEND_COLS[] = {14, 21, 27, 39, 51};

// A value that tells row and column apart: row r, field f.
std::string mark(int r, int f) { return static_cast<char>('a' + f) + std::to_string(r); }

// f runs from 0 to 12 for the counts and from 20 to 24 for attendance, so row 10 holds a10 to m10
// and u10 to y10. Marks of at most three characters fit the narrowest column.
Values pass_row(int section, const std::string& label, int r) {
    Values v{{"NoKelas", std::to_string(section)}, {"Keturunan", label}};
    for (int f = 0; f < 13; ++f) v.push_back({PASS_FIELDS[f], mark(r, f)});
    for (int f = 0; f < 5; ++f) v.push_back({ATTEND_FIELDS[f], mark(r, 20 + f)});
    return v;
}

// The table as the processing run leaves it: race rows, Jumlah, Peratus,
// then the class rows.
std::vector<Values> full_table(int classes) {
    std::vector<Values> rows;
    // Row numbers are 0 to 9 here, 10 and 11 for Jumlah and Peratus, and 20 upwards for the
    // classes. No two rows share a mark, and an a11 on a page would give away the Peratus row.
    for (int r = 0; r < 10; ++r) rows.push_back(pass_row(1, RACE_ROWS[r], r));
    rows.push_back(pass_row(1, "Jumlah", 10));
    rows.push_back(pass_row(1, "Peratus", 11));
    for (int k = 0; k < classes; ++k) rows.push_back(pass_row(2, std::to_string(50 + k), 20 + k));
    return rows;
}

std::string table_a_line(const std::string& label, int r) {
    std::vector<std::pair<int, std::string>> pieces{{4, label}};
    for (int f = 0; f < 13; ++f) pieces.push_back({PASS_COLS[f], mark(r, f)});
    return grid(pieces);
}
std::string table_b_line(const std::string& label, int r) {
    std::vector<std::pair<int, std::string>> pieces{{4, label}};
    // The same 20 that pass_row adds; the two must change together.
    for (int f = 0; f < 5; ++f) pieces.push_back({ATTEND_COLS[f], mark(r, 20 + f)});
    return grid(pieces);
}

// One blank between the names puts each on its column: after ten characters of label from column
// 4, 12MP stands at 14 and 11MP at 19.
const std::string HEADING_A_TAIL =
    "12MP 11MP 10MP 9MP 8MP 7MP 6MP 5MP 4MP 3MP 2MP 1MP 0MP";
const std::string HEADING_B_TAIL = "Daftar Ambil Tidak Hadir Lulus Semua Lulus BM";

class PassCountReport : public ReportTest {};

}  // namespace

TEST_F(PassCountReport, ByRaceLaysOutBothTablesOnOneSheet) {
    // Class rows are stored so that their absence from the page can be checked.
    pass_table(set, full_table(3));
    ASSERT_TRUE(run(PRINT_NOW, [this] { C_PANGKAT(set.pass_counts.get(), settings); }));
    const auto pages = only_job_pages();
    ASSERT_EQ(pages.size(), 1u);
    const escp::Page& p = pages[0];

    const std::vector<escp::Run> date = runs_on(p, 1);
    ASSERT_EQ(date.size(), 1u);
    EXPECT_EQ(date[0].column, 122);
    EXPECT_TRUE(date[0].condensed);
    EXPECT_EQ(date[0].text, GETTARIKH());
    const std::vector<escp::Run> title = runs_on(p, 5);
    ASSERT_EQ(title.size(), 1u);
    EXPECT_EQ(title[0].column, 4);
    EXPECT_TRUE(title[0].wide);
    EXPECT_FALSE(title[0].condensed);
    EXPECT_EQ(title[0].text, "ANALISIS BIL. MATA PELAJARAN LULUS");
    EXPECT_EQ(escp::line_text(p, 6), "    " + SCHOOL);

    // Two blocks of the same shape 16 lines apart, 8 to 22 and 24 to 38, with 23 left empty. The
    // map keeps its keys sorted, which the comparison with inked_lines below relies on.
    std::map<int, std::string> want{
        {8, "    " + rule('\xcd', 67)},
        {9, "    Keturunan " + HEADING_A_TAIL},
        {10, "    " + rule('\xc4', 67)},
        {21, "    " + rule('\xc4', 67)},
        {22, table_a_line("Jumlah", 10)},
        {24, "    " + rule('\xcd', 67)},
        {25, "    Keturunan " + HEADING_B_TAIL},
        {26, "    " + rule('\xc4', 67)},
        {37, "    " + rule('\xc4', 67)},
        {38, table_b_line("Jumlah", 10)},
        {63, "        " + std::string(OWNERSHIP_FOOTER)},
    };
    for (int r = 0; r < 10; ++r) {
        want[11 + r] = table_a_line(RACE_ROWS[r], r);
        want[27 + r] = table_b_line(RACE_ROWS[r], r);
    }
    std::vector<int> lines_with_ink;
    for (const auto& [line, text] : want) {
        EXPECT_EQ(escp::line_text(p, line), text) << "line " << line;
        // The footer is in Condensed and has a check of its own.
        if (line < 63) {
            EXPECT_EQ(pitch_of(p, line), Pitch::Pica) << "line " << line;
        }
        lines_with_ink.push_back(line);
    }
    EXPECT_EQ(pitch_of(p, 63), Pitch::Condensed);
    // Nothing else: no Peratus row, no class rows.
    lines_with_ink.insert(lines_with_ink.begin(), {1, 5, 6});
    EXPECT_EQ(inked_lines(p), lines_with_ink);
    // The job begins with the set-up codes and ends with the eject.
    const std::string& bytes = printer->jobs[0].bytes;
    EXPECT_EQ(bytes.substr(0, 7), std::string("\x1b@\x1bP\x1bt\x01", 7));
    EXPECT_EQ(bytes.substr(bytes.size() - 3), "\x12\f\r");
    EXPECT_EQ(printer->jobs[0].name, "C_PANGKAT");
}

TEST_F(PassCountReport, ValuesArePaddedOrCutToTheirColumns) {
    std::vector<Values> rows = full_table(0);
    // A first row with few fields: those left unset must print as blanks, as the expected lines
    // have no ink in their columns.
    rows[0] = {{"NoKelas", "1"}, {"Keturunan", "Melayu(L)"}, {"L12", "12345"}, {"L9", "12345"},
               {"DAFTAR", "12345"}, {"Lulus_BM", "12345"}};
    pass_table(set, rows);
    ASSERT_TRUE(run(PRINT_NOW, [this] { C_PANGKAT(set.pass_counts.get(), settings); }));
    const auto pages = only_job_pages();
    ASSERT_EQ(pages.size(), 1u);
    // Five digits fill the L12 column, but L9 loses the last one because its neighbour starts four
    // columns on, at 33.
    EXPECT_EQ(escp::line_text(pages[0], 11), grid({{4, "Melayu(L)"}, {14, "12345"}, {29, "1234"}}));
    EXPECT_EQ(escp::line_text(pages[0], 27), grid({{4, "Melayu(L)"}, {14, "12345"}, {51, "12345"}}));
}

TEST_F(PassCountReport, ByClassWithKClasses) {
    struct Case {
        int k;
        std::size_t sheets;
    };
    // Up to 23 classes fit above the footer; with more it goes to line 63
    // of the sheet after the one the body ends on.
    for (const Case c : {Case{0, 1}, Case{2, 1}, Case{23, 1}, Case{24, 2}, Case{26, 3}}) {
        SCOPED_TRACE(c.k);
        set.close();
        printer->jobs.clear();
        pass_table(set, full_table(c.k));
        ASSERT_TRUE(run(PRINT_NOW, [this] { C_KPANGKAT(set.pass_counts.get(), settings); }));
        const auto pages = only_job_pages();
        ASSERT_EQ(pages.size(), c.sheets);
        const escp::Page& p = pages[0];
        const int k = c.k;
        EXPECT_EQ(escp::line_text(p, 9), "    Kelas     " + HEADING_A_TAIL);
        EXPECT_EQ(escp::line_text(p, 11 + k), "    " + rule('\xc4', 67));
        EXPECT_EQ(escp::line_text(p, 13 + k), "    " + rule('\xcd', 67));
        EXPECT_EQ(escp::line_text(p, 14 + k), "    Kelas     " + HEADING_B_TAIL);
        // Lines counted on from the first sheet through the following ones.
        auto text_at_line = [&pages](int line) {
            const std::size_t sheet = static_cast<std::size_t>(line / 66);
            return sheet < pages.size() ? escp::line_text(pages[sheet], line % 66) : "?";
        };
        for (int i = 0; i < k; ++i) {
            // A class code of two characters, then eight blanks.
            EXPECT_EQ(text_at_line(11 + i), table_a_line(std::to_string(50 + i), 20 + i));
            EXPECT_EQ(text_at_line(16 + k + i), table_b_line(std::to_string(50 + i), 20 + i));
        }
        // Two halves of k rows each: 23 classes put this rule on 62, just above the footer, 24 on
        // 64 and 26 on 68, which is already the second sheet.
        const int last_rule = 16 + 2 * k;
        EXPECT_EQ(text_at_line(last_rule), "    " + rule('\xc4', 67));
        const escp::Page& foot = pages.back();
        EXPECT_EQ(inked_lines(foot).back(), 63);
        EXPECT_EQ(escp::line_text(foot, 63), "        " + std::string(OWNERSHIP_FOOTER));
        // The rule's line number is even, so it never falls on 63 itself. For 24 classes 64 / 66 +
        // 1 gives sheet 1, for 26 classes 68 / 66 + 1 gives sheet 2.
        if (last_rule < 63) EXPECT_EQ(pages.size(), 1u);
        else EXPECT_EQ(foot.sheet, last_rule / 66 + 1);
    }
}

TEST_F(PassCountReport, ShortTablePrintsTheRowsThatExist) {
    std::vector<Values> rows = full_table(0);
    // Keeps the first four race rows and drops Jumlah and Peratus, so the table ends inside the
    // first half.
    rows.resize(4);
    pass_table(set, rows);
    ASSERT_TRUE(run(PRINT_NOW, [this] { C_PANGKAT(set.pass_counts.get(), settings); }));
    const auto pages = only_job_pages();
    ASSERT_EQ(pages.size(), 1u);
    const escp::Page& p = pages[0];
    for (int r = 0; r < 4; ++r) EXPECT_EQ(escp::line_text(p, 11 + r), table_a_line(RACE_ROWS[r], r));
    EXPECT_EQ(escp::line_text(p, 15), "    " + rule('\xc4', 67));
    // The place directly below the rule where Jumlah would stand.
    EXPECT_EQ(escp::line_text(p, 16), "");
    // In a full table this rule comes three lines after the one above it, 24 after 21; without
    // Jumlah it comes two lines after.
    EXPECT_EQ(escp::line_text(p, 17), "    " + rule('\xcd', 67));
}
