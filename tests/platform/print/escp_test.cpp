#include <gtest/gtest.h>

#include <string>

#include "platform/print/escp.h"
#include "support/print_tools.h"

using namespace std::literals;
using namespace streams;

namespace {

const escp::Glyph* first_ink(const escp::Page& p, int line) {
    for (const escp::Glyph& g : p.lines[line])
        if (g.ch != ' ') return &g;
    return nullptr;
}

}  // namespace

TEST(Escp, LinesAndColumnsCountFromTheTopLeftOfTheSheet) {
    const auto doc = escp::interpret(SETUP + down(3) + "   ABC" + down(2) + "X");
    ASSERT_EQ(doc.pages.size(), 1u);
    EXPECT_TRUE(doc.problems.empty());
    const auto rs = escp::runs(doc.pages[0]);
    ASSERT_EQ(rs.size(), 2u);
    EXPECT_EQ(rs[0].line, 3);
    EXPECT_EQ(rs[0].column, 3);
    EXPECT_EQ(rs[0].text, "ABC");
    EXPECT_FALSE(rs[0].condensed);
    EXPECT_EQ(rs[1].line, 5);
    EXPECT_EQ(rs[1].column, 0);
    EXPECT_DOUBLE_EQ(first_ink(doc.pages[0], 3)->x, 3 * 7.2);
    EXPECT_EQ(escp::line_text(doc.pages[0], 3), "   ABC");
}

TEST(Escp, CellWidthsFollowCondensedAndDoubleWidth) {
    // Columns count characters whatever the pitch; positions on the paper
    // follow the width of each character.
    const std::string s = SETUP + COND + "ab" + PICA + "cd" + WIDE_ON + "e" + COND + "f" +
                          WIDE_OFF + "g" + PICA + "h";
    const auto doc = escp::interpret(s);
    ASSERT_EQ(doc.pages.size(), 1u);
    struct Want { char ch; int column; double x, width; bool condensed, wide; };
    const Want want[] = {
        {'a', 0, 0.0, 4.2, true, false},   {'b', 1, 4.2, 4.2, true, false},
        {'c', 2, 8.4, 7.2, false, false},  {'d', 3, 15.6, 7.2, false, false},
        {'e', 4, 22.8, 14.4, false, true}, {'f', 5, 37.2, 8.4, true, true},
        {'g', 6, 45.6, 4.2, true, false},  {'h', 7, 49.8, 7.2, false, false},
    };
    const auto& line = doc.pages[0].lines[0];
    ASSERT_EQ(line.size(), std::size(want));
    for (std::size_t i = 0; i < line.size(); ++i) {
        SCOPED_TRACE(want[i].ch);
        EXPECT_EQ(line[i].ch, want[i].ch);
        EXPECT_EQ(line[i].column, want[i].column);
        EXPECT_NEAR(line[i].x, want[i].x, 1e-9);
        EXPECT_NEAR(line[i].width, want[i].width, 1e-9);
        EXPECT_EQ(line[i].condensed, want[i].condensed);
        EXPECT_EQ(line[i].wide, want[i].wide);
    }
    EXPECT_EQ(escp::line_text(doc.pages[0], 0), "abcdefgh");
}

TEST(Escp, ReportDateLineAndTitleReadBackAsRuns) {
    // The page head as the reports send it: the date in condensed pitch at
    // columns 122 to 129, the title in double width from column 4.
    const std::string s = SETUP + COND + down(1) + std::string(122, ' ') + "05/03/01" + PICA +
                          down(4) + "    " + WIDE_ON + "TAJUK LAPORAN" + WIDE_OFF;
    const auto doc = escp::interpret(s);
    ASSERT_EQ(doc.pages.size(), 1u);
    const auto rs = escp::runs(doc.pages[0]);
    ASSERT_EQ(rs.size(), 2u);
    EXPECT_EQ(rs[0].line, 1);
    EXPECT_EQ(rs[0].column, 122);
    EXPECT_TRUE(rs[0].condensed);
    EXPECT_EQ(rs[0].text, "05/03/01");
    EXPECT_NEAR(first_ink(doc.pages[0], 1)->x, 122 * 4.2, 1e-9);
    EXPECT_EQ(rs[1].line, 5);
    EXPECT_EQ(rs[1].column, 4);
    EXPECT_TRUE(rs[1].wide);
    EXPECT_FALSE(rs[1].condensed);
    EXPECT_EQ(rs[1].text, "TAJUK LAPORAN");
    EXPECT_TRUE(doc.problems.empty());
}

TEST(Escp, CarriageReturnOverprintsAndBlanksLeaveInk) {
    const auto doc = escp::interpret(SETUP + "ABCD\r  Z\r_");
    ASSERT_EQ(doc.pages.size(), 1u);
    const auto& line = doc.pages[0].lines[0];
    ASSERT_EQ(line.size(), 8u);  // every character is put on the paper
    EXPECT_EQ(line[6].ch, 'Z');
    EXPECT_DOUBLE_EQ(line[6].x, line[2].x);  // struck over C
    EXPECT_EQ(line[7].column, 0);
    EXPECT_DOUBLE_EQ(line[7].x, 0);
    // The later ink wins a column; the blanks hide nothing.
    EXPECT_EQ(escp::line_text(doc.pages[0], 0), "_BZD");
}

TEST(Escp, LineFeedAloneAlsoReturnsToTheLeftMargin) {
    const auto doc = escp::interpret(SETUP + "   AB\nC");
    ASSERT_EQ(doc.pages.size(), 1u);
    EXPECT_EQ(escp::line_text(doc.pages[0], 1), "C");
}

TEST(Escp, SheetsOfSixtySixLines) {
    // Where the X lands on the last page: line and column (-1: no X).
    struct Case { std::string name, stream; std::vector<int> sheets; int line, column; };
    const Case cases[] = {
        // A form feed starts the next sheet at its top, at the left margin.
        {"form feed", SETUP + "A" + down(3) + "    \f  X", {0, 1}, 0, 2},
        // The last line of a sheet is line 65; one more line feed goes over
        // onto the next sheet.
        {"line 65", SETUP + "A" + down(65) + "X", {0}, 65, 0},
        {"overflow", SETUP + "A" + down(66) + "X", {0, 1}, 0, 0},
        {"overflow twice", SETUP + "A" + down(66 * 2 + 7) + " X", {0, 1, 2}, 7, 1},
        // The final form feed of every job adds no page...
        {"final form feed", SETUP + "A\f\r", {0}, -1, -1},
        // ...but a sheet passed over blank inside the job stays a sheet.
        {"blank sheet inside", SETUP + "A\f\fX\f\r", {0, 1, 2}, 0, 0},
        {"form feed first", SETUP + "\f\r" + down(2) + "X\f\r", {0, 1}, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto doc = escp::interpret(c.stream);
        std::vector<int> sheets;
        for (const auto& p : doc.pages) sheets.push_back(p.sheet);
        EXPECT_EQ(sheets, c.sheets);
        if (c.line >= 0) {
            ASSERT_FALSE(doc.pages.empty());
            EXPECT_EQ(escp::line_text(doc.pages.back(), c.line).find('X'),
                      static_cast<std::size_t>(c.column));
        }
    }
}

TEST(Escp, StreamWithoutInkHasNoPage) {
    EXPECT_TRUE(escp::interpret(SETUP).pages.empty());
    EXPECT_TRUE(escp::interpret(SETUP + down(10) + "     \f\r").pages.empty());
    EXPECT_TRUE(escp::interpret("").pages.empty());
}

TEST(Escp, InitialiseEndsCondensedAndDoubleWidth) {
    const auto doc = escp::interpret(COND + WIDE_ON + "a" + SETUP + "b" + "\x1bW1c\x1bW0d"s);
    const auto& line = doc.pages.at(0).lines[0];
    ASSERT_EQ(line.size(), 4u);
    EXPECT_TRUE(line[0].condensed && line[0].wide);
    EXPECT_FALSE(line[1].condensed || line[1].wide);
    EXPECT_TRUE(line[2].wide);  // ESC W also takes the digit characters
    EXPECT_FALSE(line[3].wide);
}

TEST(Escp, PiecesOfAnySizeReadAsTheWholeStream) {
    const std::string s = SETUP + COND + "ab" + WIDE_ON + "cd" + WIDE_OFF + PICA + down(70) +
                          "\xcd\xcd\xba" + "\f\r";
    const auto whole = escp::interpret(s);
    std::vector<escp::Page> pages;
    escp::Interpreter in([&](const escp::Page& p) { pages.push_back(p); });
    for (char c : s) in.feed(std::string_view(&c, 1));  // escapes cut in the middle
    in.finish();
    EXPECT_TRUE(in.problems().empty());
    ASSERT_EQ(pages.size(), whole.pages.size());
    for (std::size_t i = 0; i < pages.size(); ++i) {
        EXPECT_EQ(escp::runs(pages[i]).size(), escp::runs(whole.pages[i]).size());
        for (int l = 0; l < escp::LINES_PER_PAGE; ++l)
            EXPECT_EQ(escp::line_text(pages[i], l), escp::line_text(whole.pages[i], l));
    }
    EXPECT_EQ(escp::line_text(pages.at(1), 4), "\xcd\xcd\xba");
}

TEST(Escp, CodesTheReportsNeverSendAreNamedAndPassedOver) {
    struct Case { std::string name, stream, text; };
    const Case cases[] = {
        {"bell", "A\x07" "B", "AB"},
        {"unknown escape", "A\x1b" "E" "B", "AB"},
        {"other character table", "\x1bt\x00"s + "AB", "AB"},
        {"bad double width", "\x1bW\x05" "AB", "AB"},
        {"escape cut at the end", "AB\x1bW", "AB"},
        {"past the right margin", std::string(80, ' ') + "AB", std::string(80, ' ') + "AB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto doc = escp::interpret(c.stream);
        ASSERT_EQ(doc.pages.size(), 1u);
        EXPECT_EQ(escp::line_text(doc.pages[0], 0), c.text);
        ASSERT_FALSE(doc.problems.empty());
        EXPECT_NE(doc.problems[0].find("diabaikan"), std::string::npos);
    }
    // The last column of a pica line and of a condensed one are in bounds.
    EXPECT_TRUE(escp::interpret(std::string(79, ' ') + "A").problems.empty());
    EXPECT_TRUE(escp::interpret(COND + std::string(136, ' ') + "A").problems.empty());
}
