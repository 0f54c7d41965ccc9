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
#include "platform/print/printer.h"
#include "support/print_tools.h"

using namespace std::literals;
using namespace streams;

namespace {

std::string rule(unsigned char ch, int n) {
    return std::string(n, static_cast<char>(ch));
}

// A sheet laid out like a report: double rule, heading, single rule, rows
// with single and double verticals, all at 10 characters an inch.
std::string table_sheet(const std::string& label) {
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
    const std::string text =
        command_output("pdftotext -layout -fixed 7.2 -f " + std::to_string(page) + " -l " +
                       std::to_string(page) + " '" + pdf + "' - 2>/dev/null");
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) {
        while (!l.empty() && (l.back() == ' ' || l.back() == '\f')) l.pop_back();
        if (!l.empty()) lines.push_back(l);
    }
    return lines;
}

// Without the indentation they all share (the sheet's margin).
std::vector<std::string> without_shared_indent(std::vector<std::string> lines) {
    std::size_t indent = std::string::npos;
    for (const auto& l : lines) indent = std::min(indent, l.find_first_not_of(' '));
    for (auto& l : lines) l = l.substr(indent);
    return lines;
}

// A grey-level picture of a PDF page from pdftoppm, 2 pixels a point.
struct Picture {
    int width = 0, height = 0;
    std::string pixels;
    bool dark(double x_pt, double y_pt) const {
        const int x = static_cast<int>(x_pt * 2), y = static_cast<int>(y_pt * 2);
        return x >= 0 && y >= 0 && x < width && y < height &&
               static_cast<unsigned char>(pixels[static_cast<std::size_t>(y) * width + x]) < 128;
    }
};

Picture picture(const std::string& pdf, const std::string& stem) {
    command_output("pdftoppm -gray -r 144 -singlefile '" + pdf + "' '" + stem + "'");
    const std::string pgm = read_file(stem + ".pgm");
    Picture p;
    std::istringstream in(pgm);
    std::string magic;
    int maxval = 0;
    in >> magic >> p.width >> p.height >> maxval;
    in.get();
    p.pixels = pgm.substr(static_cast<std::size_t>(in.tellg()));
    EXPECT_EQ(magic, "P5");
    EXPECT_EQ(p.pixels.size(), static_cast<std::size_t>(p.width) * p.height);
    return p;
}

// The stream printed as one job to a FAIL: printer in dir/sub, as the
// program prints: the path of the job's PDF, empty (with why) when the
// job failed or left no PDF.
std::string printed_pdf(const std::string& stream, const TempDir& dir, std::string* err,
                        const std::string& sub = "cetak") {
    auto p = make_printer("FAIL:" + (dir / sub));
    if (!p->begin_job("UJIAN") || !p->write(stream) || !p->end_job()) {
        *err = p->why();
        return {};
    }
    for (const auto& f : std::filesystem::directory_iterator(dir / sub))
        if (f.path().extension() == ".pdf") return f.path().string();
    *err = "tiada PDF";
    return {};
}

}  // namespace

TEST(PdfRender, FontIsDejaVuSansMono) {
    std::string err;
    EXPECT_TRUE(pdf::font_available(&err)) << err;
}

TEST(PdfRender, OnePagePerSheetAndTheGridReadsBack) {
    TempDir dir;
    const std::string stream =
        SETUP + table_sheet("HALAMAN SATU") + "\f\r" + table_sheet("HALAMAN DUA") + "\f\r";
    std::string err;
    const std::string pdf = printed_pdf(stream, dir, &err);
    ASSERT_FALSE(pdf.empty()) << err;
    EXPECT_EQ(pdf_pages(pdf), 2);  // the final form feed adds no page
    EXPECT_NE(command_output("pdfinfo '" + pdf + "'").find("612 x 792 pts"), std::string::npos);

    const auto doc = escp::interpret(stream);
    ASSERT_EQ(doc.pages.size(), 2u);
    for (int page = 0; page < 2; ++page) {
        SCOPED_TRACE(page);
        std::vector<std::string> want;
        for (int l = 0; l < escp::LINES_PER_PAGE; ++l) {
            const std::string t = escp::line_text(doc.pages[page], l);
            if (!t.empty()) want.push_back(cp437_to_utf8(t));
        }
        EXPECT_EQ(without_shared_indent(layout_lines(pdf, page + 1)), without_shared_indent(want));
    }
}

TEST(PdfRender, EveryWordStandsAtItsCellInEveryPitch) {
    TempDir dir;
    const std::string stream =
        SETUP + COND + down(1) + std::string(122, ' ') + "05/03/01" + PICA + down(2) + "    " +
        WIDE_ON + "ANALISIS BILANGAN 1A" + WIDE_OFF + down(1) + "    SMK Contoh" + COND + down(2) +
        "        Petunjuk : (L) = Lelaki  M = Melayu" + PICA + down(1) + "    " + rule(205, 76) +
        COND + down(1) + "         1.Bahasa Melayu\xb3  12   \xb3  3  \xba" + PICA + down(55) +
        COND + "        Dicetak oleh RAPORIX" + PICA + "\f\r";
    std::string err;
    const std::string pdf = printed_pdf(stream, dir, &err);
    ASSERT_FALSE(pdf.empty()) << err;
    const auto doc = escp::interpret(stream);
    ASSERT_EQ(doc.pages.size(), 1u);
    const auto want = reader_words(doc.pages[0]);
    EXPECT_EQ(words_in_pdf(pdf, 1), want);
    // The date in condensed pitch at column 122 of line 1; the second title
    // word after 9 double-width cells.
    EXPECT_NE(std::find(want.begin(), want.end(), Word{1, 5304, "05/03/01"}), want.end());
    EXPECT_NE(std::find(want.begin(), want.end(), Word{3, 1764, "BILANGAN"}), want.end());
    EXPECT_NE(std::find(want.begin(), want.end(), Word{63, 516, "Dicetak"}), want.end());
}

TEST(PdfRender, BoxDrawingRulesJoin) {
    TempDir dir;
    // A vertical rule down lines 10 to 20 at column 10 and a double one at
    // column 30; a horizontal rule along line 25 from column 4 to 43.
    std::string stream = SETUP + down(10);
    for (int l = 10; l <= 20; ++l)
        stream += std::string(10, ' ') + "\xb3" + std::string(19, ' ') + "\xba" + down(1);
    stream += down(4) + "    " + rule(196, 40) + "\f\r";
    std::string err;
    const std::string pdf = printed_pdf(stream, dir, &err);
    ASSERT_FALSE(pdf.empty()) << err;
    const Picture pic = picture(pdf, dir / "garis");
    const double left = escp::LEFT_MARGIN_PT;

    for (int column : {10, 30}) {
        SCOPED_TRACE(column);
        // The stroke within the cell, found on the middle of line 15.
        double stroke = -1;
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
    for (double x = left + 4 * 7.2 + 0.5; x < left + 44 * 7.2 - 0.5; x += 0.5)
        ASSERT_TRUE(pic.dark(x, stroke) || pic.dark(x, stroke + 0.5)) << "gap at x " << x;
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
        std::string err;
        const std::string pdf = printed_pdf(c.stream, dir, &err, std::to_string(++n));
        ASSERT_FALSE(pdf.empty()) << err;
        EXPECT_EQ(pdf_pages(pdf), c.pages);
    }
}

TEST(PdfRender, NeverOverwritesAFile) {
    TempDir dir;
    const std::string pdf = dir / "ada.pdf";
    write_file(pdf, "lama");
    std::string err;
    pdf::PdfWriter writer;
    EXPECT_FALSE(writer.open(pdf, &err));
    EXPECT_NE(err.find(pdf), std::string::npos) << err;
    EXPECT_EQ(read_file(pdf), "lama");
}

TEST(PdfRender, FullDiskFailsAndLeavesNoFile) {
    TempDir dir;
    fileio::set_fault_hook(
        [&](fileio::Op, const std::string& path) { return path.ends_with(".pdf") ? ENOSPC : 0; });
    std::string err;
    const std::string pdf = printed_pdf(SETUP + table_sheet("X") + "\f\r", dir, &err);
    fileio::set_fault_hook(nullptr);
    EXPECT_TRUE(pdf.empty());
    EXPECT_NE(err.find("cakera penuh"), std::string::npos) << err;
    EXPECT_TRUE(std::filesystem::is_empty(dir / "cetak"));
}

TEST(PdfRender, AnotherFamilyInPlaceOfDejaVuSansMonoIsRefused) {
    // fontconfig answers with its nearest font when the one asked for is
    // missing; here only DejaVu Sans (proportional) is installed.
    TempDir dir;
    const char* sans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    ASSERT_TRUE(std::filesystem::exists(sans));
    std::filesystem::copy_file(sans, dir / "DejaVuSans.ttf");
    write_file(dir / "fonts.conf", "<?xml version=\"1.0\"?><fontconfig><dir>" + dir.path +
                                       "</dir><cachedir>" + dir.path +
                                       "/cache</cachedir></fontconfig>");
    EXPECT_EXIT(
        {
            setenv("FONTCONFIG_FILE", (dir / "fonts.conf").c_str(), 1);
            FcInitReinitialize();
            std::string err;
            pdf::PdfWriter writer;
            const bool ok = pdf::font_available(&err) || writer.open(dir / "x.pdf", &err);
            std::fprintf(stderr, "%s\n", err.c_str());
            std::exit(ok || std::filesystem::exists(dir / "x.pdf") ? 1 : 3);
        },
        ::testing::ExitedWithCode(3), "DejaVu Sans Mono tiada \\(yang ada: DejaVu Sans\\)");
}
