#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <tuple>

#include "platform/term/cp437.h"
#include "platform/print/escp.h"
#include "platform/store/file_io.h"
#include "platform/print/pdf_render.h"
#include "support/print_tools.h"

using namespace std::literals;
using namespace streams;

namespace {

// Takes an unsigned char so that line-drawing codes above 127, such as 205, can be given as plain
// numbers; the cast keeps the byte as it is.
std::string rule(unsigned char ch, int n) {
    return std::string(n, static_cast<char>(ch));
}

// A sheet laid out like a report: double rule, heading, single rule, rows
// with single and double verticals, all at 10 characters an inch.
std::string table_sheet(const std::string& label) {
    // Begins with two line feeds and ends on its last rule without one, so the caller decides what
    // follows, which here is the form feed that ejects the sheet.
    std::string s = down(2) + "    " + label + down(2) + "    " + rule(205, 40);
    s += down(1) + "    Keturunan " + rule(179, 1) + "1A   2A  " + rule(186, 1) + "Jum";
    s += down(1) + "    " + rule(196, 40);
    for (int i = 0; i < 6; ++i)
        s += down(1) + "    Baris " + std::to_string(i) + "   \xb3" + std::to_string(i * 7) +
             "    " + std::to_string(i) + "   \xba" + std::to_string(i * 8);
    return s + down(1) + "    " + rule(196, 40);
}

// The lines of pdftotext -layout for one page that carry text, read at
// 10 characters an inch (its own guess of the pitch goes astray on a
// line of numbers).
std::vector<std::string> layout_lines(const std::string& pdf, int page) {
    // The first and last page are the same, which limits the output to one page, counted from 1.
    // The 7.2 is 72 points divided by 10 characters, and the lone dash sends the text to standard
    // output.
    const std::string text =
        command_output("pdftotext -layout -fixed 7.2 -f " + std::to_string(page) + " -l " +
                       std::to_string(page) + " '" + pdf + "' - 2>/dev/null");
    std::vector<std::string> lines;
    std::istringstream in(text);
    // pdftotext ends a page with a form feed, which is stripped along with trailing blanks. Lines
    // left empty are dropped, so the result shows the order of the lines but not the gaps between
    // them.
    for (std::string l; std::getline(in, l);) {
        while (!l.empty() && (l.back() == ' ' || l.back() == '\f')) l.pop_back();
        if (!l.empty()) lines.push_back(l);
    }
    return lines;
}

// Without the indentation they all share (the sheet's margin).
std::vector<std::string> without_shared_indent(std::vector<std::string> lines) {
    // Starts at the largest value so that the first line sets it. Lines indented by 4 and 6 come
    // out indented by 0 and 2, which keeps their columns relative to each other. Each line must be
    // at least as long as the shared indent, or substr throws; the callers drop empty lines
    // beforehand.
    std::size_t indent = std::string::npos;
    for (const auto& l : lines) indent = std::min(indent, l.find_first_not_of(' '));
    for (auto& l : lines) l = l.substr(indent);
    return lines;
}

}  // namespace

// The renders below need this font. When this test fails, look at the installed fonts before
// looking at the failures that follow.
TEST(PdfRender, FontIsDejaVuSansMono) {
    std::string err;
    EXPECT_TRUE(pdf::font_available(&err)) << err;
}

TEST(PdfRender, OnePagePerSheetAndTheGridReadsBack) {
    TempDir dir;
    const std::string stream =
        SETUP + table_sheet("HALAMAN SATU") + "\f\r" + table_sheet("HALAMAN DUA") + "\f\r";
    const std::string pdf = dir / "dua.pdf";
    std::string err;
    ASSERT_TRUE(render_pdf(stream, pdf, pdf::Paper::Fanfold, &err)) << err;
    EXPECT_EQ(pdf_pages(pdf), 2);  // the final form feed adds no page
    // Fanfold is 8.5 by 11 inches, which at 72 points an inch makes 612 by 792.
    EXPECT_NE(command_output("pdfinfo '" + pdf + "'").find("612 x 792 pts"), std::string::npos);

    const auto doc = escp::interpret(stream);
    ASSERT_EQ(doc.pages.size(), 2u);
    for (int page = 0; page < 2; ++page) {
        SCOPED_TRACE(page);
        std::vector<std::string> want;
        // Empty lines are left out here because layout_lines leaves them out too; otherwise the
        // two lists could not match.
        for (int l = 0; l < escp::LINES_PER_PAGE; ++l) {
            const std::string t = escp::line_text(doc.pages[page], l);
            if (!t.empty()) want.push_back(cp437_to_utf8(t));
        }
        // The interpreter's pages count from 0 and pdftotext's from 1. Both sides lose their
        // shared indent, since the PDF text also carries the sheet's margin as blanks.
        EXPECT_EQ(without_shared_indent(layout_lines(pdf, page + 1)), without_shared_indent(want));
    }
}

TEST(PdfRender, EveryWordStandsAtItsCellInEveryPitchOnEveryPaper) {
    TempDir dir;
    const std::string stream =
        SETUP + COND + down(1) + std::string(122, ' ') + "05/03/01" + PICA + down(2) + "    " +
        WIDE_ON + "ANALISIS BILANGAN 1A" + WIDE_OFF + down(1) + "    SMK Contoh" + COND + down(2) +
        "        Petunjuk : (L) = Lelaki  M = Melayu" + PICA + down(1) + "    " + rule(205, 76) +
        COND + down(1) + "         1.Bahasa Melayu\xb3  12   \xb3  3  \xba" + PICA + down(55) +
        COND + "        Dicetak oleh RAPORIX" + PICA + "\f\r";
    const auto doc = escp::interpret(stream);
    ASSERT_EQ(doc.pages.size(), 1u);
    // Worked out once, in the sheet's own measure. The same list serves every paper because
    // words_in_pdf is handed the geometry of the page it reads.
    const auto want = reader_words(doc.pages[0]);
    for (pdf::Paper paper : {pdf::Paper::A4, pdf::Paper::Letter, pdf::Paper::Fanfold}) {
        SCOPED_TRACE(static_cast<int>(paper));
        const std::string pdf = dir / ("campur" + std::to_string(static_cast<int>(paper)) + ".pdf");
        std::string err;
        ASSERT_TRUE(render_pdf(stream, pdf, paper, &err)) << err;
        EXPECT_EQ(words_in_pdf(pdf, 1, pdf::page_geometry(paper)), want);
    }
    // The date in condensed pitch at column 122 of line 1; the second title
    // word after 9 double-width cells.
    EXPECT_NE(std::find(want.begin(), want.end(), Word{1, 5304, "05/03/01"}), want.end());
    // The middle number is tenths of a point from the left of the sheet. An 18 point margin, 4
    // cells of 7.2 and 9 double-width cells of 14.4 add up to 176.4, hence 1764.
    EXPECT_NE(std::find(want.begin(), want.end(), Word{3, 1764, "BILANGAN"}), want.end());
    EXPECT_NE(std::find(want.begin(), want.end(), Word{63, 516, "Dicetak"}), want.end());
}

namespace {

// The rules of BoxDrawingRulesJoin, looked for where the page has them.
void rules_join(const Picture& page, const pdf::PageGeometry& g) {
    // Ink at a point of the sheet.
    struct {
        // Callers give points of the unscaled sheet and the conversion to the paper happens in
        // dark(), so one set of numbers serves both A4 and fanfold.
        const Picture& page;
        const pdf::PageGeometry& g;
        bool dark(double x, double y) const { return page.dark(page_x(g, x), page_y(g, y)); }
    } pic{page, g};
    const double left = escp::LEFT_MARGIN_PT;

    for (int column : {10, 30}) {
        SCOPED_TRACE(column);
        // The stroke within the cell, found on the middle of line 15.
        double stroke = -1;
        // Walks the 7.2 point cell in half-point steps and stops at the first ink. The stroke
        // stays -1 when the cell is empty, which the assertion below turns into a failure.
        for (double x = left + column * 7.2; x < left + (column + 1) * 7.2 && stroke < 0; x += 0.5)
            if (pic.dark(x, 15 * 12 + 6)) stroke = x;
        ASSERT_GE(stroke, 0);
        for (double y = 10 * 12 + 0.5; y < 21 * 12 - 0.5; y += 0.5)
            ASSERT_TRUE(pic.dark(stroke, y) || pic.dark(stroke + 0.5, y)) << "gap at y " << y;
        EXPECT_FALSE(pic.dark(stroke, 9 * 12 + 2));  // nothing above the rule
    }
    double stroke = -1;
    for (double y = 25 * 12; y < 26 * 12 && stroke < 0; y += 0.5)
        if (pic.dark(left + 20 * 7.2 + 3, y)) stroke = y;
    ASSERT_GE(stroke, 0);
    EXPECT_NEAR(stroke, 25 * 12 + 6, 1.5);  // mid-line
    // Forty cells starting at column 4 end at the left edge of column 44. Half a point is left off
    // at both ends, where the ink stops.
    for (double x = left + 4 * 7.2 + 0.5; x < left + 44 * 7.2 - 0.5; x += 0.5)
        ASSERT_TRUE(pic.dark(x, stroke) || pic.dark(x, stroke + 0.5)) << "gap at x " << x;
}

}  // namespace

TEST(PdfRender, BoxDrawingRulesJoin) {
    TempDir dir;
    // A vertical rule down lines 10 to 20 at column 10 and a double one at
    // column 30; a horizontal rule along line 25 from column 4 to 43.
    std::string stream = SETUP + down(10);
    for (int l = 10; l <= 20; ++l)
        stream += std::string(10, ' ') + "\xb3" + std::string(19, ' ') + "\xba" + down(1);
    stream += down(4) + "    " + rule(196, 40) + "\f\r";
    for (pdf::Paper paper : {pdf::Paper::A4, pdf::Paper::Fanfold}) {
        SCOPED_TRACE(static_cast<int>(paper));
        const std::string stem = dir / ("garis" + std::to_string(static_cast<int>(paper)));
        std::string err;
        ASSERT_TRUE(render_pdf(stream, stem + ".pdf", paper, &err)) << err;
        rules_join(picture(stem + ".pdf", stem), pdf::page_geometry(paper));
    }
}

TEST(PdfRender, PagesCountTheSheetsWithInk) {
    struct Case {
        const char* name;
        std::string stream;
        int pages;
    };
    const Case cases[] = {
        {"final form feed", SETUP + "A\f\r", 1},
        {"over 66 lines", SETUP + "A" + down(66) + "B\f\r", 2},
        {"blank sheet inside", SETUP + "A\f\f\rB\f\r", 3},
        // Nothing printed: still a file that opens, one empty sheet.
        {"no ink", SETUP, 1},
    };
    TempDir dir;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string pdf = dir / (std::to_string(++n) + ".pdf");
        std::string err;
        ASSERT_TRUE(render_pdf(c.stream, pdf, pdf::Paper::A4, &err)) << err;
        EXPECT_EQ(pdf_pages(pdf), c.pages);
    }
}

TEST(PdfRender, NeverOverwritesAFile) {
    TempDir dir;
    const std::string pdf = dir / "ada.pdf";
    write_file(pdf, "lama");
    std::string err;
    EXPECT_FALSE(render_pdf(SETUP + "A", pdf, pdf::Paper::A4, &err));
    // The message has to name the file, and the old contents must survive, so the refusal has to
    // come before anything is truncated.
    EXPECT_NE(err.find(pdf), std::string::npos) << err;
    EXPECT_EQ(read_file(pdf), "lama");
}

TEST(PdfRender, FullDiskFailsAndLeavesNoFile) {
    TempDir dir;
    const std::string pdf = dir / "penuh.pdf";
    // The hook is asked about file operations and answers with an error number, or 0 to let them
    // through. Only the PDF's own path is made to fail.
    fileio::set_fault_hook(
        [&](fileio::Op, const std::string& path) { return path == pdf ? ENOSPC : 0; });
    std::string err;
    const bool ok = render_pdf(SETUP + table_sheet("X") + "\f\r", pdf, pdf::Paper::A4, &err);
    // Taken away before the expectations, because the hook is shared by the whole process and
    // captures this test's local path.
    fileio::set_fault_hook(nullptr);
    EXPECT_FALSE(ok);
    EXPECT_NE(err.find("cakera penuh"), std::string::npos) << err;
    EXPECT_FALSE(std::filesystem::exists(pdf));
}

TEST(PdfRender, AnotherFamilyInPlaceOfDejaVuSansMonoIsRefused) {
    // fontconfig answers with its nearest font when the one asked for is
    // missing; here only DejaVu Sans (proportional) is installed.
    TempDir dir;
    ASSERT_TRUE(offer_only_dejavu_sans(dir));
    // The statement runs in a child process, so the changed environment and the reloaded
    // fontconfig end with it. Code 3 means that both calls refused and no file was made; any
    // success gives 1.
    EXPECT_EXIT(
        {
            setenv("FONTCONFIG_FILE", (dir / "fonts.conf").c_str(), 1);
            FcInitReinitialize();
            std::string err;
            const bool ok = pdf::font_available(&err) ||
                            render_pdf(SETUP + "A", dir / "x.pdf", pdf::Paper::A4, &err);
            std::fprintf(stderr, "%s\n", err.c_str());
            std::exit(ok || std::filesystem::exists(dir / "x.pdf") ? 1 : 3);
        },
        ::testing::ExitedWithCode(3), "DejaVu Sans Mono tiada \\(yang ada: DejaVu Sans\\)");
}

TEST(PdfRender, PageGeometryFitsThePrintAreaInsideTheMarginsCentred) {
    struct Case {
        pdf::Paper paper;
        double width, height, scale;
    };
    const Case cases[] = {
        {pdf::Paper::A4, 595.276, 841.890, 0.93504},      // (210 - 20) mm / 8 in
        {pdf::Paper::Letter, 612, 792, 0.92842},          // (11 in - 20 mm) / 11 in
        {pdf::Paper::Fanfold, 612, 792, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.paper));
        const pdf::PageGeometry g = pdf::page_geometry(c.paper);
        EXPECT_NEAR(g.width, c.width, 0.001);
        EXPECT_NEAR(g.height, c.height, 0.001);
        EXPECT_NEAR(g.scale, c.scale, 0.00001);
        // The print area is 80 cells of 7.2 points, or 576, by 66 lines of 12, or 792. What is
        // left of the page after scaling is the right and bottom margin.
        const double right = g.width - g.left - 576 * g.scale;
        const double bottom = g.height - g.top - 792 * g.scale;
        // Fanfold is printed at full size from the top edge of the sheet, so the margin checks
        // below do not apply to it.
        if (c.paper == pdf::Paper::Fanfold) {
            EXPECT_EQ(g.left, escp::LEFT_MARGIN_PT);  // the sheet as the printer has it
            EXPECT_EQ(g.top, 0);
            continue;
        }
        EXPECT_NEAR(g.left, right, 1e-9);  // centred
        EXPECT_NEAR(g.top, bottom, 1e-9);
        EXPECT_GE(std::min(g.left, g.top), pdf::MARGIN_PT - 1e-9);
        // The tighter direction sets the scale. On A4 the width is tight: 595.276 less 576 times
        // 0.93504 leaves about 28.35 points, or 10 mm, on each side, while top and bottom get
        // about 50.7. On Letter the height is the tight one.
        EXPECT_NEAR(std::min(g.left, g.top), pdf::MARGIN_PT, 1e-9);  // as large as fits
    }
}

TEST(PdfRender, A4AndLetterPagesKeepEveryMarkTenMillimetresFromTheEdges) {
    // A sheet inked to the edges of the print area: full blocks in the
    // corners of lines 1 and 64, a rule across all 80 columns and one of
    // 136 condensed columns.
    const std::string block = "\xdb", edge = block + std::string(78, ' ') + block;
    const std::string stream = SETUP + down(1) + edge + down(1) + rule(205, 80) + COND + down(1) +
                               rule(196, 136) + PICA + down(61) + edge + "\f\r";
    struct Case {
        pdf::Paper paper;
        const char* size;
    };
    const Case cases[] = {{pdf::Paper::A4, "595.276 x 841.89 pts (A4)"},
                          {pdf::Paper::Letter, "612 x 792 pts (letter)"}};
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const std::string stem = dir / ("tepi" + std::to_string(static_cast<int>(c.paper)));
        std::string err;
        ASSERT_TRUE(render_pdf(stream, stem + ".pdf", c.paper, &err)) << err;
        EXPECT_EQ(pdf_info(stem + ".pdf", "Page size"), c.size);
        const pdf::PageGeometry g = pdf::page_geometry(c.paper);
        const Picture pic = picture(stem + ".pdf", stem);
        // The pair is the pixel where ink was found inside the margin, and x is -1 when there is
        // none. Both values go into the failure message.
        const auto [x, y] = pic.ink_near_edge(g.width, g.height, pdf::MARGIN_PT);
        EXPECT_EQ(x, -1) << "ink at pixel " << x << ", " << y;
        // The marks do reach the print area's edges: its corners are inked.
        const double right = escp::LEFT_MARGIN_PT + 80 * 7.2;
        EXPECT_TRUE(pic.dark(page_x(g, escp::LEFT_MARGIN_PT + 1), page_y(g, 12 + 6)));
        EXPECT_TRUE(pic.dark(page_x(g, right - 1), page_y(g, 12 + 6)));
        EXPECT_TRUE(pic.dark(page_x(g, escp::LEFT_MARGIN_PT + 1), page_y(g, 64 * 12 + 6)));
        EXPECT_TRUE(pic.dark(page_x(g, right - 1), page_y(g, 64 * 12 + 6)));
    }
}

TEST(PdfRender, TitleIsTheFirstDoubleWidthTextAndCreatorTheProgram) {
    struct Case {
        const char* name;
        std::string stream;
        const char* title;
    };
    // A later double-width text, KEDUA, must not replace the first. Without any double width the
    // first printed line serves, minus its indent. Bytes above 127 have to arrive as UTF-8.
    const Case cases[] = {
        {"report", SETUP + COND + down(1) + std::string(122, ' ') + "05/03/01" + PICA + down(2) +
                       "    " + WIDE_ON + "ANALISIS BIL. MATA PELAJARAN LULUS" + WIDE_OFF +
                       down(1) + "    SMK Contoh\f\r" + down(2) + WIDE_ON + "KEDUA" + WIDE_OFF + "\f\r",
         "ANALISIS BIL. MATA PELAJARAN LULUS"},
        {"no double width", SETUP + down(6) + "          Senarai Kod Mata Pelajaran SPM" + down(1) +
                                "          1103 : BAHASA MELAYU\f\r",
         "Senarai Kod Mata Pelajaran SPM"},
        {"code page 437", SETUP + down(3) + WIDE_ON + "KELAS \x80\x82" + WIDE_OFF + "\f\r",
         "KELAS \xc3\x87\xc3\xa9"},
    };
    TempDir dir;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string pdf = dir / (std::to_string(++n) + ".pdf");
        std::string err;
        ASSERT_TRUE(render_pdf(c.stream, pdf, pdf::Paper::A4, &err)) << err;
        EXPECT_EQ(pdf_info(pdf, "Title"), c.title);
        // The two literals are joined by the compiler, so RAPORIX_VERSION has to be a macro that
        // expands to a string literal.
        EXPECT_EQ(pdf_info(pdf, "Creator"), "raporix " RAPORIX_VERSION);
    }
}
