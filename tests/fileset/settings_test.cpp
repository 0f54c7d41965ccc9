/*
 * Feeds small configuration texts to parse_settings and checks both the values it returns and the
 * messages it adds to the caller's list. One table of cases covers the paper size; a second puts
 * NUL bytes into keys and values, and its printer values go on to make_printer. The last test has
 * load_settings write RAPORIX.CFG and parses that text back, so the written file must itself be
 * accepted and give the defaults.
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
    // Key and value match in any letter case, and blanks or a carriage return around them are
    // dropped. An empty value or a commented line leaves A4 without a message. Lines count from 1,
    // so A3 on the second line is reported as "baris 2".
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
            // The streamed text is evaluated only when the check fails, so front() is never called
            // on an empty list.
            EXPECT_TRUE(problems.empty()) << problems.front();
            continue;
        }
        // Must be ASSERT: it ends the test before problems[0] is read from an empty list.
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_NE(problems[0].find(c.problem), std::string::npos) << problems[0];
        EXPECT_NE(problems[0].find("A4 digunakan"), std::string::npos) << problems[0];
    }
}

// A NUL byte in a value is a bad value: reported with the line, quoted
// as "\0" (never the byte itself on the screen), and never passed on into
// the printed school name or the printer's path.
TEST(Settings, NulInAValueIsABadValue) {
    using namespace std::literals;
    struct Case {
        std::string text;
        std::string school;
        std::string problem;
    };
    // The s suffix keeps the bytes after the NUL; a plain literal turned into a string would stop
    // there. In the expected texts "\\0" is two characters, a backslash and a zero.
    const Case cases[] = {
        {"SEKOLAH = SMK\0 MELATI\n"s, "", "baris 1: nama sekolah mengandungi aksara NUL"},
        {"SEKOLAH = SMK MELATI\nSEKOLAH = X\0\n"s, "SMK MELATI", "baris 2: nama sekolah"},
        {"KERTAS = A4\0\n"s, "", "baris 1: kertas A4\\0 tidak dikenali"},
        {"PENCETAK = PERANTI:/dev/lp0\0/x\n"s, "",
         "baris 1: Tetapan PENCETAK \"PERANTI:/dev/lp0\\0/x\" tidak sah: nilai itu mengandungi "
         "aksara NUL."},
        {"PENCETAK = FAIL:CETAKAN\0\n"s, "", "mengandungi aksara NUL"},
        {"SEK\0OLAH = SMK\n"s, "", "tetapan SEK\\0OLAH tidak dikenali"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.problem);
        std::vector<std::string> problems;
        const Settings s = parse_settings(c.text, problems);
        EXPECT_EQ(s.school, c.school);
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_NE(problems[0].find(c.problem), std::string::npos) << problems[0];
        EXPECT_EQ(problems[0].find('\0'), std::string::npos);
        // A printer from such a value is never ready, and says why.
        if (s.printer.empty()) continue;
        auto p = make_printer(s.printer);
        EXPECT_FALSE(p->ready());
        EXPECT_NE(p->why().find("aksara NUL"), std::string::npos) << p->why();
    }
}

using SettingsFile = dbftest::InTempDir;

TEST_F(SettingsFile, TheWrittenFileDescribesKertasAndReadsBackAsTheDefaults) {
    EXPECT_TRUE(load_settings(".").empty());
    // load_settings has to run first, as it puts the file there.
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
