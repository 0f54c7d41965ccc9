/*
 * Checks how the settings text becomes a Settings value plus a list of problems, mostly through
 * parse_settings on short literals. The last test works on disk instead: load_settings writes a
 * default file in a temporary directory, and that text goes back through the parser.
 */
#include "fileset/settings.h"

#include <gtest/gtest.h>

#include "support/dbf_tools.h"

namespace {

TEST(Settings, KertasNamesThePaperOfThePdfPages) {
    struct Case {
        const char* text;
        pdf::Paper paper;
        const char* problem;  // in the one message expected, or nullptr
    };
    const Case cases[] = {
        {"SEKOLAH = SMK MELATI\n", pdf::Paper::A4, nullptr},
        {"KERTAS = A4\n", pdf::Paper::A4, nullptr},
        {"kertas=letter\n", pdf::Paper::Letter, nullptr},
        {"  Kertas =  Fanfold \r\n", pdf::Paper::Fanfold, nullptr},
        {"KERTAS =\n", pdf::Paper::A4, nullptr},
        {"# KERTAS = FANFOLD\n", pdf::Paper::A4, nullptr},
        {"SEKOLAH = X\nKERTAS = A3\n", pdf::Paper::A4, "baris 2: kertas A3 tidak dikenali"},
        {"KERTAS = FANFOLD\nKERTAS = surat\n", pdf::Paper::Fanfold, "kertas surat"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<std::string> problems;
        const Settings s = parse_settings(c.text, problems);
        EXPECT_EQ(s.paper, c.paper);
        if (!c.problem) {
            EXPECT_TRUE(problems.empty()) << problems.front();
            continue;
        }
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_NE(problems[0].find(c.problem), std::string::npos) << problems[0];
        EXPECT_NE(problems[0].find("A4 digunakan"), std::string::npos) << problems[0];
    }
}

using SettingsFile = dbftest::InTempDir;

TEST_F(SettingsFile, TheWrittenFileDescribesKertasAndReadsBackAsTheDefaults) {
    // The directory starts without a settings file, so this call must create the one read next.
    EXPECT_TRUE(load_settings(".").empty());
    const std::string text = dbftest::read_file("RAPORIX.CFG");
    for (const char* word : {"KERTAS", "A4", "LETTER", "FANFOLD", "10 mm"})
        EXPECT_NE(text.find(word), std::string::npos) << word;
    std::vector<std::string> problems;
    const Settings s = parse_settings(text, problems);
    EXPECT_TRUE(problems.empty());
    EXPECT_EQ(s.paper, pdf::Paper::A4);
    EXPECT_EQ(s.printer, "");
}

}  // namespace
