// A school name saved in UTF-8 in RAPORIX.CFG, printed: code page 437
// bytes in the stream, "?" for what code page 437 lacks, the PDF drawn
// from the stream reading the same, and the problem told as the report
// is chosen.
#include <gtest/gtest.h>

#include <filesystem>

#include "report_tools.h"
#include "reports/printmenu.h"
#include "reports/reports.h"
#include "support/print_tools.h"

using namespace reporttest;

namespace {

class SchoolName : public ReportTest {};

// The one file of the directory that ends so.
std::string only_file(const std::string& dir, const std::string& ending) {
    std::string found;
    for (const std::string& f : file_names(dir))
        if (f.ends_with(ending)) {
            EXPECT_TRUE(found.empty()) << f;
            found = dir + "/" + f;
        }
    return found;
}

TEST_F(SchoolName, Utf8NameIsPrintedInCodePage437WithWhatItLacksAsAQuestionMark) {
    // "SMK Pérak – Ipoh": the e-acute is in code page 437 (0x82), the en
    // dash is not.
    std::ofstream("RAPORIX.CFG") << "SEKOLAH = SMK P\xC3\xA9rak \xE2\x80\x93 Ipoh\nPENCETAK = FAIL:OUT\n";
    a1_table(set, {{{"Bil_A", "03(A1)/9MP"}, {"Jumlah", "4"}}});
    install_printer(nullptr);  // the printer the settings name
    // The report, the problem, " YA  " to printing, then out of the menu.
    ASSERT_TRUE(run({'2', K_ENTER, K_ENTER, K_ESC}, [this] { MENU_CETAK(set, settings); }));
    EXPECT_TRUE(term.script_empty());
    EXPECT_TRUE(was_shown("RAPORIX.CFG baris 1: nama sekolah mengandungi aksara"));
    EXPECT_TRUE(was_shown("dicetak sebagai \"?\""));
    EXPECT_TRUE(was_shown("(U+2013)"));
    EXPECT_EQ(GET_SEKOLA(settings), "SMK P\x82rak ? Ipoh");

    const std::string prn = read_file(only_file("OUT", ".prn"));
    EXPECT_NE(prn.find("SMK P\x82rak ? Ipoh"), std::string::npos);
    EXPECT_EQ(prn.find("\xC3\xA9"), std::string::npos);  // no UTF-8 byte pairs printed as two signs
    EXPECT_EQ(prn.find("\xE2\x80"), std::string::npos);

    // The PDF reads as the stream: the e-acute itself, the dash as "?".
    const std::string pdf = only_file("OUT", ".pdf");
    ASSERT_FALSE(pdf.empty());
    const std::string text = command_output("pdftotext -layout '" + pdf + "' -");
    EXPECT_NE(text.find("SMK P\xC3\xA9rak ? Ipoh"), std::string::npos) << text;
}

// Sixty characters of two bytes each are kept whole; before, the limit
// counted bytes and cut the name in half.
TEST_F(SchoolName, SixtyCharactersAreKeptWholeAndTheSixtyFirstIsCut) {
    std::string sixty;
    for (int i = 0; i < 60; ++i) sixty += "\xC3\xA9";
    std::ofstream("RAPORIX.CFG") << "SEKOLAH = " << sixty << "\n";
    const LoadedSettings whole = load_settings(".");
    EXPECT_TRUE(whole.problems.empty());
    EXPECT_EQ(GET_SEKOLA(whole.settings), std::string(60, '\x82'));
    EXPECT_EQ(whole.settings.school_text, sixty);

    std::ofstream("RAPORIX.CFG") << "SEKOLAH = " << sixty << "\xC3\xA9\n";
    const auto [cut, problems] = load_settings(".");
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0], "RAPORIX.CFG baris 1: nama sekolah dipotong kepada 60 aksara.");
    EXPECT_EQ(cut.school_text, sixty);

    settings = cut;
    a1_table(set, {{{"Bil_A", "03(A1)/9MP"}, {"Jumlah", "4"}}});
    ASSERT_TRUE(run(PRINT_NOW, [this] { C_AGREGAT(set.a1_counts.get(), set.results.get(), settings); }));
    const std::string job = printer->jobs.at(0).bytes;
    EXPECT_NE(job.find(std::string(60, '\x82')), std::string::npos);
    EXPECT_EQ(job.find(std::string(61, '\x82')), std::string::npos);
}

// A file holding code page 437 bytes and UTF-8 ones is read as code page
// 437, as every file was before: its bytes are printed as they stand.
TEST_F(SchoolName, AFileMixingCodePage437AndUtf8IsCodePage437) {
    std::ofstream("RAPORIX.CFG") << "# Sekolah di Pulau Pinang \x82\nSEKOLAH = SMK P\x82rak \xC3\xA9\n";
    const LoadedSettings read = load_settings(".");
    EXPECT_TRUE(read.problems.empty());
    EXPECT_EQ(GET_SEKOLA(read.settings), "SMK P\x82rak \xC3\xA9");
    EXPECT_EQ(read.settings.school_text, "SMK P\xC3\xA9rak \xE2\x94\x9C\xE2\x8C\x90");
}

}  // namespace
