#include "settings/settings.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/term/keys.h"
#include "support/dbf_tools.h"
#include "support/headless.h"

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

// The school name in the file's own encoding: UTF-8 when the whole file
// is valid UTF-8, else code page 437 (a file mixing the two included).
// Printed in code page 437, a character it lacks (or has only among the
// control codes that steer a printer) as "?" and named in the problem;
// kept as written for ringkasan and eksport; its limit in characters.
TEST(Settings, SchoolNameIsReadInTheFilesEncodingAndCutByCharacters) {
    const std::string e_acute = "\xC3\xA9", dash = "\xE2\x80\x93";  // UTF-8
    const std::string ascii58(58, 'S');
    std::string sixty;
    for (int i = 0; i < 60; ++i) sixty += e_acute;
    struct Case {
        const char* name;
        std::string text;
        std::string school;       // code page 437
        std::string school_text;  // UTF-8
        std::vector<std::string> problems;  // a part of each, in order
    };
    const Case cases[] = {
        {"UTF-8 with an en dash and an e-acute", "SEKOLAH = SMK P" + e_acute + "rak " + dash + " Ipoh\n",
         "SMK P\x82rak ? Ipoh", "SMK P" + e_acute + "rak " + dash + " Ipoh",
         {"baris 1: nama sekolah mengandungi aksara yang tiada dalam kod halaman 437 (U+2013); "
          "aksara itu dicetak sebagai \"?\"."}},
        {"UTF-8 that code page 437 holds", "# nama\nSEKOLAH = SMK P" + e_acute + "rak\n", "SMK P\x82rak",
         "SMK P" + e_acute + "rak", {}},
        {"each character it lacks named once", "SEKOLAH = " + dash + "A" + dash + "\xE2\x80\x9C\n", "?A??",
         dash + "A" + dash + "\xE2\x80\x9C", {"(U+2013, U+201C)"}},
        {"an arrow is ESC in code page 437", "SEKOLAH = A\xE2\x86\x90" "B\n", "A?B", "A\xE2\x86\x90" "B",
         {"(U+2190)"}},
        {"a byte order mark first", "\xEF\xBB\xBFSEKOLAH = SMK P" + e_acute + "rak\n", "SMK P\x82rak",
         "SMK P" + e_acute + "rak", {}},
        {"code page 437", "SEKOLAH = SMK P\x82rak\n", "SMK P\x82rak", "SMK P" + e_acute + "rak", {}},
        {"invalid UTF-8 elsewhere makes it all code page 437",
         "# Sekolah \x82\nSEKOLAH = SMK P" + e_acute + "rak\n", "SMK P" + e_acute + "rak",
         "SMK P\xE2\x94\x9C\xE2\x8C\x90rak", {}},
        {"60 characters of 120 bytes kept whole", "SEKOLAH = " + sixty + "\n", std::string(60, '\x82'),
         sixty, {}},
        {"cut after the 60th character, never inside one",
         "SEKOLAH = " + ascii58 + e_acute + dash + "XY\n", ascii58 + "\x82?", ascii58 + e_acute + dash,
         {"nama sekolah dipotong kepada 60 aksara.", "(U+2013)"}},
        {"code page 437 cut at 60 bytes", "SEKOLAH = " + ascii58 + "\x82\x82\x82\n", ascii58 + "\x82\x82",
         ascii58 + e_acute + e_acute, {"nama sekolah dipotong kepada 60 aksara."}},
        {"a name in UTF-8 quoted in code page 437", "WARNA_" + std::string("\xC3\x89") + " = 1\n", "", "",
         {"tetapan WARNA_\x90 tidak dikenali"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> problems;
        const Settings s = parse_settings(c.text, problems);
        EXPECT_EQ(s.school, c.school);
        EXPECT_EQ(s.school_text, c.school_text);
        ASSERT_EQ(problems.size(), c.problems.size()) << (problems.empty() ? "" : problems[0]);
        for (std::size_t i = 0; i < problems.size(); ++i)
            EXPECT_NE(problems[i].find(c.problems[i]), std::string::npos) << problems[i];
    }
}

// A problem of line n, made long by many words or by one long name.
std::string problem(int n, bool made_long = false, bool unbroken = false) {
    std::string text = "RAPORIX.CFG baris " + std::to_string(n) + ": tetapan WARNA" + std::to_string(n);
    for (int w = 0; made_long && w < 60; ++w) text += unbroken ? "PANJANG" : " panjang";
    return text + " tidak dikenali; diabaikan.";
}

// The row inside the box where the text begins (anywhere when it stands
// alone: a line of its own is centred); -1 when none.
int row_starting(const Screen& s, int top, int bottom, const std::string& text, bool alone = false) {
    for (int r = top + 1; r < bottom; ++r) {
        const std::string row = text_at(s, r, 4, 72);
        if (alone ? row.find(text) != std::string::npos : row.rfind(text, 0) == 0) return r;
    }
    return -1;
}

// All the problems in one alert (Enter alone closes it), the box as tall
// as its text: the first five, each starting a row of its own, a long one
// cut to three rows, then how many more; the screen put back after.
TEST(Settings, ProblemsAreToldInOneAlertThatFitsThem) {
    struct Case {
        const char* name;
        int count;
        std::vector<int> long_ones;  // the problems made long, from 0
        bool unbroken = false;       // by a name without blanks
    };
    const Case cases[] = {
        {"three", 3, {}},   {"five", 5, {}},
        {"six", 6, {}},     {"twelve", 12, {}}, {"a long one among five", 5, {1}},
        {"every one long", 12, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        {"long names without blanks", 3, {0, 2}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto is_long = [&](int i) { return std::count(c.long_ones.begin(), c.long_ones.end(), i) > 0; };
        std::vector<std::string> problems;
        for (int i = 0; i < c.count; ++i) problems.push_back(problem(i + 1, is_long(i), c.unbroken));
        reset_screen();
        paint_pattern();
        const Screen before = screen();
        HeadlessTerminal term;
        term.record_frames();
        ASSERT_EQ(run_keys(term, {K_ENTER}, [&] { tell_problems(problems); }), true);
        EXPECT_TRUE(term.script_empty());
        EXPECT_TRUE(same_cells(screen(), before));
        ASSERT_EQ(term.frames().size(), 1u);
        const Screen& s = term.frames()[0];
        int top = 0, bottom = 24;
        while (top < 24 && char_at(s, top, 2) != 0xC9) ++top;
        while (bottom > top && char_at(s, bottom, 2) != 0xC8) --bottom;
        ASSERT_LE(bottom, 23);
        ASSERT_GT(bottom, top);
        EXPECT_NE(text_at(s, bottom - 2, 4, 72).find(" OK  "), std::string::npos);
        // Each piece begins a row below the one before, above the button.
        int last = top + 1;
        for (int i = 0; i < std::min(c.count, 5); ++i) {
            const int r = row_starting(s, top, bottom, problems[i].substr(0, 20), c.count == 1);
            EXPECT_GT(r, last) << problems[i];
            last = std::max(r, last);
        }
        for (int i = 0; i < std::min(c.count, 5); ++i) {
            if (!is_long(i)) continue;
            // Cut to three rows, marked; what follows starts the fourth.
            const int r = row_starting(s, top, bottom, problems[i].substr(0, 20));
            EXPECT_NE(text_at(s, r + 2, 4, 72).find(" ..."), std::string::npos);
            if (i < c.count - 1) {
                EXPECT_TRUE(text_at(s, r + 3, 4, 3) == "RAP" || text_at(s, r + 3, 4, 3) == "...");
            }
        }
        const std::string more = "... dan " + std::to_string(c.count - 5) + " masalah lagi.";
        const int more_row = row_starting(s, top, bottom, more);
        EXPECT_EQ(more_row > last, c.count > 5);
        const int end = c.count > 5 ? more_row : last + (is_long(c.count - 1) ? 2 : 0);
        EXPECT_LE(end, bottom - 4);  // the text ends above the button's row
        EXPECT_EQ(row_starting(s, top, bottom, "RAPORIX.CFG baris 6:"), -1);
    }
    HeadlessTerminal none;
    EXPECT_EQ(run_keys(none, {}, [] { tell_problems({}); }), true);  // no alert at all
    // One problem comes in the box of every other file problem.
    reset_screen();
    HeadlessTerminal one;
    one.record_frames();
    ASSERT_EQ(run_keys(one, {K_ENTER}, [] { tell_problems({problem(1, false, false)}); }), true);
    ASSERT_EQ(one.frames().size(), 1u);
    EXPECT_EQ(char_at(one.frames()[0], 10, 5), 0xC9);
    EXPECT_EQ(char_at(one.frames()[0], 18, 74), 0xBC);
}

using SettingsFile = dbftest::InTempDir;

TEST_F(SettingsFile, TheWrittenFileDescribesKertasAndReadsBackAsTheDefaults) {
    EXPECT_TRUE(load_settings(".").problems.empty());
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
