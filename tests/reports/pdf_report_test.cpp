// Reports printed to a FAIL: destination and read back from the PDF with
// poppler's pdftotext: one page per sheet, every line where the sheet has it.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <sstream>
#include <tuple>

#include "support/print_tools.h"
#include "platform/term/cp437.h"
#include "report_tools.h"
#include "reports/reports.h"

using namespace reporttest;

namespace {

// Cuts blanks and form feeds from both ends. The form feed counts because pdftotext ends a page
// with one, which would otherwise stand as a line of its own. A string of nothing else returns
// early, since substr from npos would throw.
std::string trimmed(const std::string& s) {
    const auto b = s.find_first_not_of(" \f");
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of(" \f") - b + 1);
}

// pdftotext -layout of one page read at a fixed pitch: its lines with ink,
// outer blanks cut.
std::vector<std::string> layout_lines(const std::string& pdf, int page, double pitch) {
    // The same number after -f and -l keeps the output to one page, and -fixed lays the text out
    // on columns of the given width in points. The quotes keep a path with blanks in one argument.
    // Messages of the tool are thrown away, so trouble shows only as lines that are not read back.
    std::ostringstream cmd;
    cmd << "pdftotext -layout -fixed " << pitch << " -f " << page << " -l " << page << " '" << pdf
        << "' - 2>/dev/null";
    std::vector<std::string> lines;
    std::istringstream in(command_output(cmd.str()));
    for (std::string l; std::getline(in, l);)
        if (!trimmed(l).empty()) lines.push_back(trimmed(l));
    return lines;
}

// The sheet's lines of one pitch must come, in order, among the lines that
// pdftotext reads at that pitch.
::testing::AssertionResult lines_read_back(const escp::Page& sheet, const std::vector<std::string>& got,
                                           Pitch pitch) {
    // The place in got moves forward only, which is what checks the order. With got holding A, x,
    // B and the sheet holding A, B, the index goes to 1 after A, skips x and ends at 3. A line
    // that stands twice on the sheet must be read twice, because a match is stepped over once
    // used.
    std::size_t at = 0;
    int checked = 0;
    for (int line = 0; line < escp::LINES_PER_PAGE; ++line) {
        // A line is looked for only in the text read at its own pitch, as another pitch spreads
        // its words over other columns. The lines let through must have ink: layout_lines drops
        // blank lines, so an empty one would never be found.
        if (pitch_of(sheet, line) != pitch) continue;
        const std::string want = trimmed(cp437_to_utf8(escp::line_text(sheet, line)));
        while (at < got.size() && got[at] != want) ++at;
        // The search has used up the rest of the text, so the first line missing or out of order
        // ends the check and is the one named.
        if (at == got.size())
            return ::testing::AssertionFailure() << "line " << line << " \"" << want << "\" not read back";
        ++at;
        ++checked;
    }
    // A sheet with no line of this pitch succeeds with 0 lines, so a caller can ask for either
    // pitch without knowing what the sheet uses.
    return ::testing::AssertionSuccess() << checked << " lines";
}

// Fills the pass table with ten rows under NoKelas 1, labelled from RACE_ROWS, and k rows under
// NoKelas 2. The k rows differ in label, L12 and DAFTAR, so a row printed in the wrong place is
// noticed: for k = 26 the labels run from 50 to 75 and DAFTAR from 100 to 125.
void classes_table(OpenSet& set, int k) {
    std::vector<Values> rows;
    for (int r = 0; r < 10; ++r) rows.push_back({{"NoKelas", "1"}, {"Keturunan", RACE_ROWS[r]}});
    for (int c = 0; c < k; ++c)
        rows.push_back({{"NoKelas", "2"}, {"Keturunan", std::to_string(50 + c)}, {"L12", std::to_string(c)},
                        {"L5", "12345"}, {"L0", "9"}, {"DAFTAR", std::to_string(100 + c)}, {"Lulus_BM", "7"}});
    pass_table(set, rows);
}

// Gives each subject a row of counts and a row of percentages, with codes from 1101 up, so 25
// subjects end at 1125. The figures agree where they can: 40 entered less 1 absent is 39, 36 of 39
// is 92.31 and 3 of 39 is 7.69. The A1 percentage is a fixed 12.50, while the A1 count is the
// subject's number.
void subjects_table(OpenSet& set, int n) {
    std::vector<Values> rows;
    for (int s = 1; s <= n; ++s) {
        const std::string code = std::to_string(1100 + s), name = "MATA PELAJARAN " + std::to_string(s);
        rows.push_back({{"NoKelas", "1"}, {"Kod_MP", code}, {"MATAPELAJA", name}, {"Keturunan", "Jumlah"},
                        {"A1", std::to_string(s)}, {"G9", "3"}, {"TH", "1"}, {"DAFTAR", "40"}, {"AMBIL", "39"},
                        {"LULUS", "36"}});
        rows.push_back({{"NoKelas", "1"}, {"Kod_MP", code}, {"MATAPELAJA", name}, {"Keturunan", "Peratus"},
                        {"A1", "12.50"}, {"G9", "7.69"}, {"LULUS", "92.31"}});
    }
    grade_table(set, rows);
}

class PdfReport : public ReportTest {};

}  // namespace

// Prints each report twice. The headless run gives the sheets and the raw bytes to compare with;
// the run to files must then give the same bytes in the .prn and the same words and lines in the
// PDF.
TEST_F(PdfReport, ReportsReadBackFromThePdfSheetBySheet) {
    struct Case {
        const char* name;
        std::function<void()> tables;
        // Kept as a function so that set.pass_counts and set.grades are looked up when the report
        // runs, after the tables of the case have been made.
        std::function<void()> report;
        std::size_t sheets;
    };
    const Case cases[] = {
        // 26 classes: the body runs onto a second sheet, the footer onto a third.
        {"pass counts by class", [this] { classes_table(set, 26); }, [this] { C_KPANGKAT(set.pass_counts.get(), settings); }, 3},
        {"all subjects", [this] { subjects_table(set, 25); }, [this] { C_SUBJEK(set.grades.get(), settings); }, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set.close();
        c.tables();
        // The same report to the headless printer and to files.
        printer->jobs.clear();
        ASSERT_TRUE(run(PRINT_NOW, c.report));
        // The jobs of the case before were cleared, so the one job found here belongs to this
        // report.
        const std::vector<escp::Page> sheets = only_job_pages();
        ASSERT_EQ(sheets.size(), c.sheets);
        // A copy, taken before another printer is installed in place of the one that holds the
        // job.
        const std::string bytes = printer->jobs.at(0).bytes;

        const std::string out = dir / "CETAKAN";
        // Both cases print to the same directory. Files left by the first would be picked up by
        // the search for .prn and .pdf below.
        std::filesystem::remove_all(out);
        install_printer(make_printer("FAIL:" + out));
        // Printing to files takes one key more than the headless run above, which and_a_key adds
        // to the script.
        ASSERT_TRUE(run(and_a_key(PRINT_NOW), c.report));
        // The member has to point at the printer now installed, since the next case clears and
        // reads its jobs. The cast relies on install_printer handing back the printer it was just
        // given.
        printer = static_cast<HeadlessPrinter*>(install_printer(std::make_unique<HeadlessPrinter>()));
        std::string prn, pdf;
        for (const std::string& f : file_names(out)) {
            if (f.ends_with(".prn")) prn = out + "/" + f;
            if (f.ends_with(".pdf")) pdf = out + "/" + f;
        }
        ASSERT_FALSE(pdf.empty());
        // Equal bytes mean that the PDF came from the same stream as the sheets it is compared
        // with below.
        EXPECT_EQ(read_file(prn), bytes);
        ASSERT_EQ(pdf_pages(pdf), static_cast<int>(c.sheets));  // one page a sheet

        // A4 pages (the default paper): the sheet scaled down to fit.
        const pdf::PageGeometry a4 = pdf::page_geometry(pdf::Paper::A4);
        for (std::size_t i = 0; i < sheets.size(); ++i) {
            SCOPED_TRACE("sheet " + std::to_string(i));
            // pdftotext counts pages from 1 and the vector counts sheets from 0, so sheet 0 is
            // page 1.
            const int page = static_cast<int>(i) + 1;
            EXPECT_EQ(words_in_pdf(pdf, page, a4), reader_words(sheets[i]));
            // The pitch is scaled like the sheet. With the unscaled width the columns would drift
            // and the blanks between words would no longer match. The page is read once for each
            // pitch, as one reading can use only one column width.
            EXPECT_TRUE(lines_read_back(sheets[i], layout_lines(pdf, page, escp::PICA_PT * a4.scale),
                                        Pitch::Pica));
            EXPECT_TRUE(lines_read_back(
                sheets[i], layout_lines(pdf, page, escp::CONDENSED_PT * a4.scale), Pitch::Condensed));
        }
    }
}

namespace {

// Three candidates in a result table of two subjects.
void candidates_table(OpenSet& set) {
    // The MP_ fields of the rows must match the codes given to result_layout, and the subject
    // table names those same two codes. The candidates are numbered 0001 to 0003, so the range 1
    // to 3 used below takes in all of them.
    std::vector<Values> rows;
    for (int c = 1; c <= 3; ++c)
        rows.push_back({{"No_Pusat", "A1234"}, {"No_Calon", "000" + std::to_string(c)},
                        {"NAMA_CAL", "CALON " + std::to_string(c)}, {"MP_1101", "1"},
                        {"MP_1102", "9"}, {"Jum_Lulus", "1"}});
    result_table(set, result_layout({"1101", "1102"}), rows);
    subject_table(set, {{"1101", "MATA PELAJARAN 1"}, {"1102", "MATA PELAJARAN 2"}});
}

// The .pdf files the printer left in a directory, in the order made.
std::vector<std::string> pdfs_in(const std::string& dir) {
    std::vector<std::string> out;
    for (const std::string& f : file_names(dir))
        if (f.ends_with(".pdf")) out.push_back(dir + "/" + f);
    return out;
}

}  // namespace

TEST_F(PdfReport, EveryReportIsAnA4PdfWithItsTitleAndNoInkInTheMargins) {
    struct Case {
        const char* name;
        std::function<void()> tables;
        // The candidate list needs three Enters: yes to the code list, then one to print each of
        // its two jobs.
        std::vector<int> keys;
        std::function<void()> report;
        // The number of PDFs must equal the number of entries here. The files are then found by
        // name, so the order of printing is not checked.
        std::vector<std::pair<std::string, std::string>> jobs;  // name and title
    };
    const Case cases[] = {
        {"pass counts", [this] { classes_table(set, 3); }, PRINT_NOW, [this] { C_PANGKAT(set.pass_counts.get(), settings); },
         {{"C_PANGKAT", "ANALISIS BIL. MATA PELAJARAN LULUS"}}},
        {"pass counts by class", [this] { classes_table(set, 26); }, PRINT_NOW, [this] { C_KPANGKAT(set.pass_counts.get(), settings); },
         {{"C_KPANGKAT", "ANALISIS BIL. MATA PELAJARAN LULUS"}}},
        {"1A counts", [this] { a1_table(set, {{{"Bil_A", "03(A1)/9MP"}, {"Jumlah", "4"}}}); }, PRINT_NOW,
         [this] { C_AGREGAT(set.a1_counts.get(), set.results.get(), settings); }, {{"C_AGREGAT", "ANALISIS BILANGAN 1A"}}},
        {"all subjects", [this] { subjects_table(set, 25); }, PRINT_NOW, [this] { C_SUBJEK(set.grades.get(), settings); },
         {{"C_SUBJEK", "ANALISIS SEMUA MATA PELAJARAN"}}},
        {"one subject", [this] { subjects_table(set, 3); }, PRINT_NOW,
         [this] { C_SATUMP(set.grades.get(), "MATA PELAJARAN 2", "1102", settings); }, {{"C_SATUMP", "MATA PELAJARAN 2"}}},
        {"one subject by class", [this] { subjects_table(set, 3); }, PRINT_NOW,
         [this] { C_KSATUMP(set.grades.get(), "MATA PELAJARAN 2", "1102", settings); }, {{"C_KSATUMP", "MATA PELAJARAN 2"}}},
        // The subject code list first, then the candidates.
        {"candidates", [this] { candidates_table(set); }, {K_ENTER, K_ENTER, K_ENTER}, [this] { C_CALON(set.results.get(), set.subjects.get(), CandidateOrder::Ranking, Range{"1", "3"}, settings); },
         {{"C_KODSUB", "Senarai Kod Mata Pelajaran SPM"}, {"C_CALON", "KEPUTUSAN PEPERIKSAAN SPM"}}},
    };
    const pdf::PageGeometry a4 = pdf::page_geometry(pdf::Paper::A4);
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set.close();
        c.tables();
        // A fresh directory for each case, CETAK1, CETAK2 and so on, so that the count of PDFs
        // below takes in this report's files alone.
        const std::string out = dir / ("CETAK" + std::to_string(++n));
        install_printer(make_printer("FAIL:" + out));
        ASSERT_TRUE(run(and_a_key(c.keys), c.report));
        const std::vector<std::string> pdfs = pdfs_in(out);
        ASSERT_EQ(pdfs.size(), c.jobs.size());
        for (const auto& [job, title] : c.jobs) {
            // Named in the capture: clang 14 cannot capture a structured binding.
            const auto it = std::find_if(pdfs.begin(), pdfs.end(), [&job = job](const std::string& f) {
                // The dash makes the whole job name count, so a longer name that merely ends in
                // this one is not taken for it.
                return f.ends_with("-" + job + ".pdf");
            });
            ASSERT_NE(it, pdfs.end()) << job;
            const std::string& pdf = *it;
            // A4 is 210 x 297 mm; at 72 points to 25.4 mm that gives 595.276 x 841.89.
            EXPECT_EQ(pdf_info(pdf, "Page size"), "595.276 x 841.89 pts (A4)");
            EXPECT_EQ(pdf_info(pdf, "Title"), title);
            // The two strings are joined by the compiler, so RAPORIX_VERSION has to be a string
            // literal.
            EXPECT_EQ(pdf_info(pdf, "Creator"), "raporix " RAPORIX_VERSION);
            for (int page = 1; page <= pdf_pages(pdf); ++page) {
                SCOPED_TRACE(pdf + " page " + std::to_string(page));
                const Picture pic = picture(pdf, out + "/halaman", page);
                // Looks at the page as a picture, so that ink of any kind counts, not only text.
                // An x of -1 means that no ink lies within the margin; otherwise x and y tell
                // which pixel to look at.
                const auto [x, y] = pic.ink_near_edge(a4.width, a4.height, pdf::MARGIN_PT);
                EXPECT_EQ(x, -1) << "ink at pixel " << x << ", " << y;
            }
        }
    }
    // Once after the loop is enough, as no case here reads headless jobs.
    printer = static_cast<HeadlessPrinter*>(install_printer(std::make_unique<HeadlessPrinter>()));
}

// One headless run gives the reference sheets and bytes. The report is then printed under each
// paper setting: the page size must follow the setting while the .prn stays the same.
TEST_F(PdfReport, KertasChoosesThePaperAndLeavesThePrinterStreamAlone) {
    struct Case {
        const char* setting;
        pdf::Paper paper;
        const char* size;
    };
    // No setting means A4, and the value may be in small or capital letters. Fanfold reports the
    // same page size as Letter, 8.5 x 11 inches or 612 x 792 points, so the size alone cannot tell
    // those two apart.
    const Case cases[] = {
        {"", pdf::Paper::A4, "595.276 x 841.89 pts (A4)"},
        {"KERTAS = a4\n", pdf::Paper::A4, "595.276 x 841.89 pts (A4)"},
        {"KERTAS = Letter\n", pdf::Paper::Letter, "612 x 792 pts (letter)"},
        {"KERTAS = FANFOLD\n", pdf::Paper::Fanfold, "612 x 792 pts (letter)"},
    };
    // Made once, as the cases change only the settings. With 26 rows the report runs to three
    // sheets, so there is a second one to compare below.
    classes_table(set, 26);
    ASSERT_TRUE(run(PRINT_NOW, [this] { C_KPANGKAT(set.pass_counts.get(), settings); }));
    const std::vector<escp::Page> sheets = only_job_pages();
    const std::string bytes = printer->jobs.at(0).bytes;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        const std::string out = dir / ("CETAK" + std::to_string(++n));
        // The school name stays the same in each case, because the streams are compared byte for
        // byte.
        settings = use_settings("SEKOLAH = " + SCHOOL + "\n" + c.setting + "PENCETAK = FAIL:" + out + "\n");
        install_printer(nullptr);  // the printer the settings name, on their paper
        ASSERT_TRUE(run(and_a_key(PRINT_NOW), [this] { C_KPANGKAT(set.pass_counts.get(), settings); }));
        const std::vector<std::string> pdfs = pdfs_in(out);
        ASSERT_EQ(pdfs.size(), 1u);
        EXPECT_EQ(pdf_info(pdfs[0], "Page size"), c.size);
        // Cuts the four characters of ".pdf" to find the stream printed beside it: "x.pdf" becomes
        // "x.prn".
        const std::string prn = pdfs[0].substr(0, pdfs[0].size() - 4) + ".prn";
        EXPECT_EQ(read_file(prn), bytes);  // byte for byte whatever the paper
        // The words where the paper's geometry puts the sheet's cells.
        EXPECT_EQ(words_in_pdf(pdfs[0], 2, pdf::page_geometry(c.paper)), reader_words(sheets[1]));
    }
    printer = static_cast<HeadlessPrinter*>(install_printer(std::make_unique<HeadlessPrinter>()));
}
