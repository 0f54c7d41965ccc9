/*
 * Drives MENU_CETAK with scripted keys and checks what it shows, what it prints and where it
 * leaves the bar. A test fills small tables with open_set, runs the menu, then looks at the final
 * screen, at texts shown on the way and at the jobs the printer took. When the keys run out with
 * the menu still open, run returns false and the final screen shows the menu as it stood; leaving
 * by Esc or entry 5 gives true. Wrap-around is shared by the whole program, so the fixture resets
 * it around each test. The settings tests write RAPORIX.CFG in the current directory, since the
 * menu reads it again as a report is chosen.
 */
#include "reports/printmenu.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <sstream>

#include "platform/widgets/menu.h"
#include "report_tools.h"

using namespace reporttest;

namespace {

// The blanks at the end belong to the texts: they are compared along with the colour, so the bar
// must reach over them too.
const char* const PROMPTS[] = {
    "1. BIL. MATA PELAJARAN LULUS     ", "2. BILANGAN (1A)                 ",
    "3. PENCAPAIAN SETIAP SUBJEK      ", "4. KEPUTUSAN PEPERIKSAAN CALON   ",
    "5. TUTUP                         "};

// The pair before the comma colours the frame and the entries, the pair after it the bar.
const std::string MENU_COLOUR = "W+/g,gr+/BR+";

// One key for each character, as a printable key has its character's code. Meant for ASCII text:
// where char is signed, other characters would become negative keys.
std::vector<int> typed(const std::string& text) { return std::vector<int>(text.begin(), text.end()); }
// Joins key scripts. A bare braced list cannot stand beside +, so the tests write
// std::vector<int>{...} in full. The first script is taken by value and grown.
std::vector<int> operator+(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// An open set of small tables: two subjects, two candidates of centre
// A1234, every analysis table with a row or two.
void open_set(OpenSet& set, int subjects = 2, int candidates = 2) {
    // The subject codes start at 1101, so 35 subjects end at 1135. Candidate numbers get a fixed
    // "000" in front and keep four digits up to 9 candidates.
    std::vector<std::pair<std::string, std::string>> subs;
    for (int s = 1; s <= subjects; ++s) subs.push_back({std::to_string(1100 + s), "MATA PELAJARAN " + std::to_string(s)});
    subject_table(set, subs);
    std::vector<Values> people;
    for (int c = 1; c <= candidates; ++c)
        people.push_back({{"No_Pusat", "A1234"}, {"No_Calon", "000" + std::to_string(c)}, {"NAMA_CAL", "CALON"}});
    // The result table has columns for 1101 and 1102 however many subjects are asked for. With
    // candidates at 0 it is made without rows.
    result_table(set, result_layout({"1101", "1102"}), people);
    pass_table(set, {{{"NoKelas", "1"}, {"Keturunan", "Melayu(L)"}}, {{"NoKelas", "2"}, {"Keturunan", "5A"}}});
    a1_table(set, {{{"Bil_A", "01(A1)/2MP"}}});
    // Three rows a subject, one a label, so that a report on any single subject has rows to find.
    std::vector<Values> grades;
    for (int s = 1; s <= subjects; ++s)
        for (const char* label : {"Melayu(L)", "Jumlah", "Peratus"})
            grades.push_back({{"NoKelas", "1"}, {"Kod_MP", std::to_string(1100 + s)},
                              {"MATAPELAJA", "MATA PELAJARAN " + std::to_string(s)}, {"Keturunan", label}});
    grade_table(set, grades);
}

class PrintMenu : public ReportTest {
protected:
    void SetUp() override {
        ReportTest::SetUp();
        // MENU_CETAK turns wrap-around on and leaves it on. Without this reset the test for that
        // could pass on what an earlier test left behind.
        set_menu_wrap(false);
    }
    void TearDown() override {
        set_menu_wrap(false);  // as the program starts; other tests expect it
        ReportTest::TearDown();
    }
    // Finds the bar by its colour at column 21, where the entry texts begin. Entry 1 is on row 7
    // and entry 5 on row 11, so entry 2 gives 8. The answer is -1 when no row has the colour, as
    // when the menu is gone.
    int bar_row(const Screen& s) const {
        for (int row = 7; row <= 11; ++row)
            if (attr_at(s, row, 21) == colour_attr(MENU_COLOUR, COLOUR_ENHANCED)) return row;
        return -1;
    }
    // Gives the names in the order the jobs are held and leaves the jobs in place, so a test can
    // still read their pages afterwards.
    std::vector<std::string> job_names() const {
        std::vector<std::string> names;
        for (const auto& j : printer->jobs) names.push_back(j.name);
        return names;
    }
};

}  // namespace

TEST_F(PrintMenu, FrameAndFiveEntriesWithTheBarOnTheFirst) {
    open_set(set);
    // With no keys at all the menu stops at its first wait, so the final screen is the menu as
    // first drawn.
    EXPECT_FALSE(run({}, [this] { MENU_CETAK(set, settings); }));
    const Screen& s = term.final_screen();
    const Attr normal = colour_attr(MENU_COLOUR, COLOUR_STANDARD);
    // The frame is 38 columns wide, a corner, 36 double lines and a corner, from column 19 to 56.
    // Rows 6 and 12 leave rows 7 to 11 for the five entries.
    EXPECT_EQ(text_at(s, 6, 19, 38), "\xc9" + rule('\xcd', 36) + "\xbb");
    EXPECT_EQ(text_at(s, 12, 19, 38), "\xc8" + rule('\xcd', 36) + "\xbc");
    EXPECT_TRUE(shows(s, 7, 21, PROMPTS[0], colour_attr(MENU_COLOUR, COLOUR_ENHANCED)));
    for (int i = 1; i < 5; ++i) EXPECT_TRUE(shows(s, 7 + i, 21, PROMPTS[i], normal));
    // Columns 20 and 55 lie just inside the frame and outside the texts, so they show the
    // background of the box.
    EXPECT_EQ(attr_at(s, 9, 20), normal);  // cleared in the menu colour
    EXPECT_EQ(attr_at(s, 9, 55), normal);
}

TEST_F(PrintMenu, TurnsWrapAroundOnForGood) {
    open_set(set);
    // Up from the first entry lands on "5. TUTUP".
    EXPECT_TRUE(run({K_UP, K_ENTER}, [this] { MENU_CETAK(set, settings); }));
    // Still on after the menu has returned. The true result above also depends on it: without
    // wrap-around Enter would open the first entry and the keys would run out.
    EXPECT_TRUE(menu_wrap());
}

TEST_F(PrintMenu, EscAndTutupPutTheScreenAndColourBack) {
    open_set(set);
    // Three ways out: Esc, the digit 5 with no Enter after it, and End to the last entry followed
    // by Enter.
    for (const std::vector<int>& keys : {std::vector<int>{K_ESC}, std::vector<int>{'5'},
                                         std::vector<int>{K_END, K_ENTER}}) {
        // A pattern is laid down first, so that a cell the menu fails to put back stands out,
        // where on a blank screen it might not.
        paint_pattern();
        set_colour("GR/B");
        const Screen before = screen();
        EXPECT_TRUE(run(keys, [this] { MENU_CETAK(set, settings); }));
        EXPECT_TRUE(same_cells(screen(), before));
        EXPECT_EQ(get_colour(), "GR/B");
        EXPECT_TRUE(printer->jobs.empty());
    }
}

TEST_F(PrintMenu, EachEntryRunsItsReport) {
    const std::vector<int> PRINT = {K_ENTER};         // " YA  " to printing now
    // Right moves to the second answer, so this declines the printing of the subject code list.
    const std::vector<int> NO_CODES = {K_RIGHT, K_ENTER};
    struct Case {
        const char* name;
        // A digit chooses its entry at once. For one subject by race the rest reads: Right, Enter
        // for a single subject; Down, Enter for the second in the list; Enter for by race; Enter
        // to print. In the number form A123400010002 fills centre A1234, start 0001 and end 0002,
        // each full field passing on to the next.
        std::vector<int> keys;
        std::vector<std::string> jobs;
        // Pieces of text that must have been on the screen at some moment; an empty list checks
        // none.
        std::vector<std::string> questions;
    };
    const Case cases[] = {
        {"pass counts by race", std::vector<int>{'1', K_ENTER} + PRINT, {"C_PANGKAT"},
         {"Anda boleh mencetak", "mengikut keturunan", "2. Kelas    "}},
        {"pass counts by class", std::vector<int>{'1', K_RIGHT, K_ENTER} + PRINT, {"C_KPANGKAT"}, {}},
        {"1A counts", std::vector<int>{'2'} + PRINT, {"C_AGREGAT"}, {}},
        {"all subjects", std::vector<int>{'3', K_ENTER} + PRINT, {"C_SUBJEK"},
         {"Anda boleh mencetak keputusan semua subjek", "2. Subjek Tertentu "}},
        {"one subject by race", std::vector<int>{'3', K_RIGHT, K_ENTER, K_DOWN, K_ENTER, K_ENTER} + PRINT,
         {"C_SATUMP"}, {"Pilih mata pelajaran yang", "MATA PELAJARAN 2"}},
        {"one subject by class",
         std::vector<int>{'3', K_RIGHT, K_ENTER, K_ENTER, K_RIGHT, K_ENTER} + PRINT, {"C_KSATUMP"}, {}},
        {"candidates by number",
         std::vector<int>{'4', K_ENTER} + typed("A123400010002") + NO_CODES + PRINT, {"C_CALON"},
         {"Pilih tertib susunan calon yang anda", "2. Ranking Calon "}},
        {"candidates by rank", std::vector<int>{'4', K_RIGHT, K_ENTER} + typed("1   2   ") + NO_CODES + PRINT,
         {"C_CALON"}, {"Masukkan Julat Calon yang ingin dicetak."}},
        {"code list too", std::vector<int>{'4', K_RIGHT, K_ENTER} + typed("1   2   ") +
             std::vector<int>{K_ENTER} + PRINT + PRINT, {"C_KODSUB", "C_CALON"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets fresh tables in the same set, so nothing a report did to them reaches the
        // next.
        set.close();
        open_set(set);
        printer->jobs.clear();
        // The added Esc leaves the menu. A true result thus shows that the report came back to it.
        EXPECT_TRUE(run(c.keys + std::vector<int>{K_ESC}, [this] { MENU_CETAK(set, settings); }));
        // No key may be left over: a dialog that failed to appear could otherwise go unnoticed.
        EXPECT_TRUE(term.script_empty());
        EXPECT_EQ(job_names(), c.jobs);
        for (const std::string& q : c.questions) EXPECT_TRUE(was_shown(q)) << q;
    }
}

TEST_F(PrintMenu, ChosenSubjectGoesToItsReport) {
    open_set(set);
    ASSERT_TRUE(run({'3', K_RIGHT, K_ENTER, K_DOWN, K_ENTER, K_ENTER, K_ENTER, K_ESC}, [this] { MENU_CETAK(set, settings); }));
    const auto pages = only_job_pages();
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(runs_on(pages[0], 3).at(0).text, "MATA PELAJARAN 2");
    // The race label at column 10 shows that the subject's rows were found as well as its name.
    EXPECT_EQ(escp::line_text(pages[0], 9).substr(10, 9), "Melayu(L)");
}

TEST_F(PrintMenu, BarComesBackOnTheEntryJustUsed) {
    open_set(set);
    struct Case {
        const char* name;
        // These scripts stop short of Esc, so the menu is still open and its bar can be read. In
        // the last case two Downs take the bar from row 7 to 9, Enter and Enter choose all
        // subjects, then Right and Enter decline the printing.
        std::vector<int> keys;
        int row;
    };
    const Case cases[] = {
        {"after a report", {'2', K_ENTER}, 8},
        {"after one declined in the readiness dialog", {'2', K_RIGHT, K_ENTER}, 8},
        {"after Esc in the subject picker", {'3', K_RIGHT, K_ENTER, K_ESC}, 9},
        {"moved by the arrows, then declined", {K_DOWN, K_DOWN, K_ENTER, K_ENTER, K_RIGHT, K_ENTER}, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(run(c.keys, [this] { MENU_CETAK(set, settings); }));
        EXPECT_EQ(bar_row(term.final_screen()), c.row);
    }
}

TEST_F(PrintMenu, SubjectPickerEscAsksNothing) {
    // Tried with a short list and a long one.
    for (int subjects : {2, 22}) {
        SCOPED_TRACE(subjects);
        set.close();
        open_set(set, subjects);
        EXPECT_FALSE(run({'3', K_RIGHT, K_ENTER, K_ESC}, [this] { MENU_CETAK(set, settings); }));
        EXPECT_TRUE(was_shown("Pilih mata pelajaran yang"));
        // The question by race or by class comes after a subject is picked, so Esc in the picker
        // must keep it from being asked.
        EXPECT_FALSE(was_shown("mengikut keturunan"));
        EXPECT_EQ(bar_row(term.final_screen()), 9);
        EXPECT_TRUE(printer->jobs.empty());
    }
}

TEST_F(PrintMenu, EverySubjectOfALargeSetCanBePrintedAlone) {
    // Subject 35 has code 1135, and only the last entry bears its name, which is what the page is
    // checked for.
    open_set(set, 35);
    // The picker scrolls to the last of 35 subjects; by race, then by class.
    for (const auto& [answer, job] : {std::pair<std::vector<int>, const char*>{{K_ENTER}, "C_SATUMP"},
                                      {{K_RIGHT, K_ENTER}, "C_KSATUMP"}}) {
        SCOPED_TRACE(job);
        printer->jobs.clear();
        // The answer goes between picking the subject and printing: End and Enter take the last
        // subject, then comes Enter for by race or Right, Enter for by class.
        ASSERT_TRUE(run(std::vector<int>{'3', K_RIGHT, K_ENTER, K_END, K_ENTER} + answer +
                            std::vector<int>{K_ENTER, K_ESC},
                        [this] { MENU_CETAK(set, settings); }));
        EXPECT_TRUE(was_shown("MATA PELAJARAN 35"));
        ASSERT_EQ(job_names(), std::vector<std::string>{job});
        const auto pages = only_job_pages();
        ASSERT_FALSE(pages.empty());
        EXPECT_EQ(runs_on(pages[0], 3).at(0).text, "MATA PELAJARAN 35");
    }
}

// A settings file with many bad lines, read again as a report is chosen:
// its problems in one alert (the first five and how many more), then the
// readiness question.
TEST_F(PrintMenu, SettingsProblemsComeInOneAlertAtEachReport) {
    open_set(set);
    std::string text = "SEKOLAH = SMK MELATI\n";
    for (int i = 2; i <= 8; ++i) text += "WARNA" + std::to_string(i) + " = BIRU\n";
    // The stream is a temporary that closes at the end of the statement, so the whole text is in
    // the file before the menu reads it.
    std::ofstream("RAPORIX.CFG") << text;
    // A second round shows that the alert comes again and not only the first time.
    for (int report = 0; report < 2; ++report) {
        SCOPED_TRACE(report);
        printer->jobs.clear();
        // The report, OK to the one alert, " YA  " to printing; Esc leaves the menu.
        ASSERT_TRUE(run({'2', K_ENTER, K_ENTER, K_ESC}, [this] { MENU_CETAK(set, settings); }));
        EXPECT_TRUE(term.script_empty());
        EXPECT_TRUE(was_shown("RAPORIX.CFG baris 2: tetapan WARNA2"));
        EXPECT_TRUE(was_shown("RAPORIX.CFG baris 6: tetapan WARNA6"));
        EXPECT_FALSE(was_shown("baris 7"));
        EXPECT_TRUE(was_shown("... dan 2 masalah lagi."));
        EXPECT_EQ(job_names(), std::vector<std::string>{"C_AGREGAT"});
    }
}

// Esc in either range form of the candidate list: back to the print menu,
// the bar on the candidate list, nothing asked or printed.
TEST_F(PrintMenu, EscInARangeFormGoesBackToTheMenu) {
    open_set(set);
    // Enter alone opens the form by number, Right and Enter the form by ranking.
    for (const std::vector<int>& order : {std::vector<int>{K_ENTER}, std::vector<int>{K_RIGHT, K_ENTER}}) {
        printer->jobs.clear();
        // A digit is typed first, so Esc comes with a field partly filled.
        EXPECT_FALSE(run(std::vector<int>{'4'} + order + typed("1") + std::vector<int>{K_ESC},
                         [this] { MENU_CETAK(set, settings); }));
        EXPECT_EQ(bar_row(term.final_screen()), 10);
        // Shows that the form did open, without which its absence from the final screen would
        // prove nothing.
        EXPECT_TRUE(was_shown("Masukkan"));
        EXPECT_NE(text_at(term.final_screen(), 8, 18, 8), "Masukkan");  // the form is gone
        EXPECT_FALSE(was_shown("Hendak mencetak kod"));
        EXPECT_FALSE(was_shown("Pencetak sudah bersedia"));
        EXPECT_TRUE(printer->jobs.empty());
    }
}

TEST_F(PrintMenu, CandidateNumberFormOnAnEmptyResultTable) {
    open_set(set, 2, 0);
    // The digit, Enter for by number, and Enter to close the message that there are no candidates.
    // The keys then run out in the menu, with the bar back on entry 4.
    EXPECT_FALSE(run({'4', K_ENTER, K_ENTER}, [this] { MENU_CETAK(set, settings); }));
    EXPECT_TRUE(was_shown("Tiada calon"));
    EXPECT_FALSE(was_shown("Masukkan Nombor Calon"));
    EXPECT_EQ(bar_row(term.final_screen()), 10);
    EXPECT_TRUE(printer->jobs.empty());
}

// The settings file is read again as each report is chosen: a new printer
// and school name count at the next job, without a restart, and a value
// that cannot be used is reported then.
TEST_F(PrintMenu, ChangedSettingsCountAtTheNextReport) {
    open_set(set);
    install_printer(nullptr);  // the printer the settings name
    // Joins all the .prn files of a directory, read as binary so that no byte of the stream is
    // changed. Directory order is not fixed, which does no harm here as the result is only
    // searched for pieces of text.
    auto prn_of = [](const std::string& dir) {
        std::string bytes;
        for (const auto& e : std::filesystem::directory_iterator(dir))
            if (e.path().extension() == ".prn") {
                std::ifstream in(e.path(), std::ios::binary);
                std::ostringstream text;
                text << in.rdbuf();
                bytes += text.str();
            }
        return bytes;
    };
    std::ofstream("RAPORIX.CFG") << "SEKOLAH = SMK PERTAMA\nPENCETAK = FAIL:A\n";
    // One Esc both closes the line that tells where the report went and leaves the menu, as the
    // key is passed on to it.
    ASSERT_TRUE(run({'2', K_ENTER, K_ESC}, [this] { MENU_CETAK(set, settings); }));
    std::ofstream("RAPORIX.CFG") << "SEKOLAH = SMK KEDUA\nPENCETAK = FAIL:B\n";
    ASSERT_TRUE(run({'2', K_ENTER, K_ESC}, [this] { MENU_CETAK(set, settings); }));
    const std::string a = prn_of("A"), b = prn_of("B");
    EXPECT_NE(a.find("SMK PERTAMA"), std::string::npos);
    EXPECT_NE(b.find("SMK KEDUA"), std::string::npos);
    EXPECT_EQ(b.find("SMK PERTAMA"), std::string::npos);
    // The menu changes the caller's settings and not just a copy of its own.
    EXPECT_EQ(GET_SEKOLA(settings), "SMK KEDUA");

    // A value the program cannot use: told as the report is chosen, and
    // again as the reason the printer is not ready.
    std::ofstream("RAPORIX.CFG") << "PENCETAK = CETAK:/dev/lp0\n";
    // The keys choose the report, close the alert on the settings, close the reason, decline
    // another try with Right and Enter, and leave the menu.
    ASSERT_TRUE(run({'2', K_ENTER, K_ENTER, K_RIGHT, K_ENTER, K_ESC}, [this] { MENU_CETAK(set, settings); }));
    EXPECT_TRUE(was_shown("RAPORIX.CFG baris 1: Tetapan PENCETAK"));
    EXPECT_TRUE(was_shown("Pencetak belum bersedia. Hendak"));
    EXPECT_TRUE(term.script_empty());

    // Put right while the question is on the screen: " YA  " prints there.
    struct Editing : HeadlessTerminal {
        int reads = 0;
        std::optional<int> read_key(int timeout_ms) override {
            if (++reads == 4) std::ofstream("RAPORIX.CFG") << "PENCETAK = FAIL:C\n";
            return HeadlessTerminal::read_key(timeout_ms);
        }
    } editing;
    // The report, the problem, the reason, " YA  " to trying again, " YA  " to printing.
    ASSERT_TRUE(run_keys(editing, {'2', K_ENTER, K_ENTER, K_ENTER, K_ENTER, K_ESC}, [this] { MENU_CETAK(set, settings); }));
    // Six keys took six reads. An extra read would shift the count, and the file would change at
    // some other moment than the question.
    EXPECT_EQ(editing.reads, 6);
    EXPECT_NE(prn_of("C").find("ANALISIS BILANGAN 1A"), std::string::npos);  // the new printer
}

// After a report printed to a printer that tells where it went, the key
// that closes row 24's line moves the menu's bar as it always does.
TEST_F(PrintMenu, KeyAfterAReportMovesTheBarAndPutsRowTwentyFourBack) {
    open_set(set);
    // The queue name and job number set here are those expected in the line on row 24.
    printer->place = JobPlace{PrinterKind::Queue, "laser", 9, ""};
    paint_pattern();
    // Saved before the run, from column 0 to 79, to compare with the row once the line is closed.
    const std::vector<Cell> row24 = save_cells(24, 0, 24, 79);
    // Down closes the line and also moves the bar, from row 8, where entry 2 left it, to row 9.
    EXPECT_FALSE(run({'2', K_ENTER, K_DOWN}, [this] { MENU_CETAK(set, settings); }));
    EXPECT_EQ(job_names(), std::vector<std::string>{"C_AGREGAT"});
    EXPECT_TRUE(was_shown("Laporan dihantar ke barisan cetak laser (kerja 9)."));
    const Screen& s = term.final_screen();
    EXPECT_EQ(bar_row(s), 9);
    for (int c = 0; c < SCREEN_COLS; ++c) EXPECT_EQ(s.cells[24][c], row24[static_cast<std::size_t>(c)]) << c;
}
