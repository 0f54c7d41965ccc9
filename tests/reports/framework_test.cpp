#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <regex>

#include <fontconfig/fontconfig.h>

#include "support/cupsd.h"
#include "support/print_tools.h"
#include "report_tools.h"
#include "reports/reports.h"

using namespace reporttest;
using namespace std::literals;

namespace {

// The pass-count table with one race row: enough for a report to run.
void small_pass_table(OpenSet& set) {
    pass_table(set, {{{"NoKelas", "1"}, {"Keturunan", "Melayu(L)"}, {"L12", "7"}}});
}

class Framework : public ReportTest {
protected:
    // Whether an alert of the printer (rows 10 to 18, columns 10 to 70)
    // said the text, its lines read as one however they wrapped.
    bool reason_shown(const std::string& text) const {
        // The alert is closed by the time the run ends, so the recorded frames are searched and
        // not the final screen.
        for (const Screen& s : term.frames()) {
            std::string said;
            // Columns 11 to 69 leave out the frame. Trimming each row and joining them with one
            // blank turns a reason that wrapped onto two rows back into one phrase.
            for (int r = 11; r <= 17; ++r) said += " " + trim(text_at(s, r, 11, 59));
            if (said.find(text) != std::string::npos) return true;
        }
        return false;
    }
};

}  // namespace

TEST(PrintPrimitives, CountersAndBytes) {
    struct Case {
        const char* name;
        std::function<void(PrintOut&)> steps;
        std::string bytes;
        int line, column;
    };
    const Case cases[] = {
        {"down and across", [](PrintOut& o) { NEXTROW(o, 2, 3, "ab"); }, "\r\n\r\n   ab", 2, 5},
        {"default text is one blank", [](PrintOut& o) { NEXTROW(o, 1, 2); }, "\r\n   ", 1, 3},
        {"same row after a gap", [](PrintOut& o) { NEXTROW(o, 1, 0, "ab"); SAMEROW(o, 2, "c"); },
         "\r\nab  c", 1, 5},
        {"gap 0 joins", [](PrintOut& o) { SAMEROW(o, 0, "ab"); SAMEROW(o, 0, "cd"); }, "abcd", 0, 4},
        {"column to the left returns the carriage",
         [](PrintOut& o) { NEXTROW(o, 0, 6, "x"); NEXTROW(o, 0, 2, "y"); }, "      x\r  y", 0, 3},
        {"line above ejects first",
         [](PrintOut& o) { NEXTROW(o, 3, 0, "x"); NEXTROW(o, -1, 1, "y"); },
         "\r\n\r\n\r\nx\f\r\r\n\r\n y", 2, 2},
        {"codes leave the counters",
         [](PrintOut& o) { NEXTROW(o, 1, 2, "a"); SENDCODES(o, CONDENSED_ON); SAMEROW(o, 1, "b"); },
         "\r\n  a\x0f b", 1, 5},
        {"control bytes in text count",
         [](PrintOut& o) { NEXTROW(o, 0, 1, title_text("AB")); }, " \x1bW\x01" "AB\x1bW\x00"s, 0, 9},
        {"eject", [](PrintOut& o) { NEXTROW(o, 5, 5, "z"); EJECT(o); }, "\r\n\r\n\r\n\r\n\r\n     z\f\r", 0, 0},
        {"set-up", [](PrintOut& o) { send_setup(o); }, "\x1b@\x1bP\x1bt\x01", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new PrintOut per case, so the expected line and column count from 0.
        PrintOut out;
        c.steps(out);
        EXPECT_EQ(out.bytes, c.bytes);
        EXPECT_EQ(out.line, c.line);
        EXPECT_EQ(out.column, c.column);
    }
}

TEST(PrintPrimitives, PageFootStandsOnLine63OfTheSheetItReaches) {
    struct Case {
        int body_end;  // the last line the body printed on
        std::size_t sheets;
    };
    for (const Case c : {Case{0, 1}, Case{62, 1}, Case{64, 2}, Case{70, 3}, Case{140, 4}}) {
        SCOPED_TRACE(c.body_end);
        PrintOut out;
        NEXTROW(out, c.body_end, 4, "BADAN");
        page_foot(out);
        EXPECT_EQ(out.line, 0);
        // \x12 ends the condensed pitch of the foot before the eject, so that it does not carry
        // over to the next sheet.
        EXPECT_EQ(out.bytes.substr(out.bytes.size() - 3), "\x12\f\r");
        const escp::Document doc = escp::interpret(out.bytes);
        ASSERT_EQ(doc.pages.size(), c.sheets);
        const escp::Page& last = doc.pages.back();
        EXPECT_EQ(escp::line_text(last, 63), "        " + std::string(OWNERSHIP_FOOTER));
        EXPECT_EQ(pitch_of(last, 63), Pitch::Condensed);
        EXPECT_EQ(escp::line_text(doc.pages[static_cast<std::size_t>(c.body_end / 66)], c.body_end % 66),
                  "    BADAN");
    }
}

TEST(PrintPrimitives, PageHeadLines) {
    PrintOut out;
    page_head(out, PageHead{"05/03/01", "TAJUK", "SEKOLAH KAMI", 4, 67});
    EXPECT_EQ(out.bytes, "\x0f\r\n" + std::string(122, ' ') + "05/03/01\x12\r\n\r\n\r\n\r\n    \x1bW\x01" +
                             "TAJUK\x1bW\x00"s + "\r\n    SEKOLAH KAMI\r\n\r\n    " + rule('\xcd', 67));
    EXPECT_EQ(out.line, 8);
}

TEST(PrintDate, DayMonthAndYearOfTwoDigits) {
    struct Case { int mday, mon, year; const char* text; };
    // std::tm counts months from 0 and years from 1900, so {5, 2, 101} is 5 March 2001 and 110
    // gives "10".
    const Case cases[] = {{5, 2, 101, "05/03/01"}, {31, 11, 99, "31/12/99"}, {9, 0, 110, "09/01/10"}};
    for (const Case& c : cases) {
        std::tm day{};
        day.tm_mday = c.mday;
        day.tm_mon = c.mon;
        day.tm_year = c.year;
        EXPECT_EQ(print_date(day), c.text);
    }
    EXPECT_EQ(GETTARIKH().size(), 8u);
}

TEST_F(Framework, NotReadyAsksUntilReadyOrNo) {
    struct Case {
        const char* name;
        int not_ready_times;
        std::vector<int> keys;
        bool result;
        int readiness_tests_left;
    };
    // Each time the printer is not ready its reason comes first (Enter
    // closes it), then the question.
    const Case cases[] = {
        {"ready: the confirmation only", 0, {K_ENTER}, true, 0},
        {"ready, confirmation declined", 0, {K_RIGHT, K_ENTER}, false, 0},
        {"twice not ready, retried twice", 2, {K_ENTER, K_ENTER, K_ENTER, K_ENTER, K_ENTER}, true, 0},
        {"not ready, given up", 3, {K_ENTER, K_RIGHT, K_ENTER}, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        printer->not_ready_times = c.not_ready_times;
        bool result = !c.result;
        ASSERT_TRUE(run(c.keys, [&] { result = PRINTREADY(settings); }));
        EXPECT_EQ(result, c.result);
        EXPECT_TRUE(term.script_empty());
        EXPECT_EQ(printer->not_ready_times, c.readiness_tests_left);
        EXPECT_EQ(was_shown("Pencetak belum bersedia (ujian)."), c.not_ready_times > 0);
        EXPECT_EQ(was_shown("Pencetak belum bersedia. Hendak"), c.not_ready_times > 0);
        EXPECT_EQ(was_shown("Pencetak sudah bersedia."), c.result || c.not_ready_times == 0);
    }
}

TEST_F(Framework, ReadinessOfEachKindOfDestinationWithItsReason) {
    auto at = [this](const std::string& name) { return dir / name; };
    std::ofstream(at("blocker")) << "a file, not a directory";
    std::ofstream(at("biasa")) << "";
    ASSERT_EQ(mkfifo(at("peranti").c_str(), 0600), 0);
    struct Case {
        const char* name;
        std::string setting;
        bool ready;
        std::string reason;  // shown before the question
    };
    const Case cases[] = {
        {"directory that can be made", "FAIL:" + at("cetakan"), true, ""},
        {"directory that cannot be made", "FAIL:" + at("blocker") + "/cetakan", false, "bukan direktori"},
        {"a FIFO", "PERANTI:" + at("peranti"), true, ""},
        {"an ordinary file", "PERANTI:" + at("biasa"), false, "fail biasa, bukan peranti"},
        {"device that is not there", "PERANTI:" + at("tiada") + "/lp0", false, "tidak wujud"},
        {"no destination", "CETAK:/dev/lp0", false, "Tetapan PENCETAK \"CETAK:/dev/lp0\" tidak sah"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        install_printer(make_printer(c.setting));
        bool result = true;
        // Not ready: Enter on the reason, " TIDAK " to trying again; ready: " YA  ".
        const std::vector<int> keys = c.ready ? std::vector<int>{K_ENTER} : std::vector<int>{K_ENTER, K_RIGHT, K_ENTER};
        ASSERT_TRUE(run(keys, [&] { result = PRINTREADY(settings); }));
        EXPECT_EQ(result, c.ready);
        EXPECT_EQ(was_shown("Pencetak belum bersedia."), !c.ready);
        if (!c.ready) {
            EXPECT_TRUE(reason_shown(c.reason)) << c.reason;
        }
    }
    EXPECT_FALSE(std::filesystem::exists(at("cetakan")));  // made by a job, not by the question
}

// A queue of a private CUPS scheduler that an administrator has stopped
// taking jobs (cupsreject), and then disabled: the dialog says which.
TEST_F(Framework, QueueTurningJobsAwayIsNotReadyAndSaysWhy) {
    cupstest::PrivateCups cups;
    if (!cups.started()) GTEST_SKIP() << "no private cupsd: " << cups.why_not();
    cupstest::SocketPrinter device;
    std::string out;
    ASSERT_TRUE(cups.add_raw_queue("laser", device.uri(), &out)) << out;
    install_printer(make_printer("LP:laser"));
    small_pass_table(set);
    ASSERT_TRUE(cups.admin({"cupsreject", "-r", "Kertas habis", "laser"}, &out)) << out;
    ASSERT_TRUE(run({K_ENTER, K_RIGHT, K_ENTER}, [this] { C_PANGKAT(set.pass_counts.get(), settings); }));
    EXPECT_TRUE(was_shown("Barisan cetak laser tidak menerima kerja cetak"));  // wrapped
    EXPECT_TRUE(was_shown("(Kertas") && was_shown("habis)."));
    EXPECT_TRUE(was_shown("Pencetak belum bersedia. Hendak"));
    ASSERT_TRUE(cups.admin({"cupsaccept", "laser"}, &out)) << out;
    ASSERT_TRUE(cups.admin({"cupsdisable", "laser"}, &out)) << out;
    ASSERT_TRUE(run({K_ENTER, K_RIGHT, K_ENTER}, [this] { C_PANGKAT(set.pass_counts.get(), settings); }));
    EXPECT_TRUE(was_shown("Barisan cetak laser tidak diaktifkan"));
    // Enabled again: the report goes through the queue, and the printer
    // gets the bytes of the same report printed to the test's printer.
    ASSERT_TRUE(cups.admin({"cupsenable", "laser"}, &out)) << out;
    ASSERT_TRUE(run(and_a_key(PRINT_NOW), [this] { C_PANGKAT(set.pass_counts.get(), settings); }));
    EXPECT_FALSE(was_shown("Laporan tidak dicetak"));
    printer = static_cast<HeadlessPrinter*>(install_printer(std::make_unique<HeadlessPrinter>()));
    ASSERT_TRUE(run(PRINT_NOW, [this] { C_PANGKAT(set.pass_counts.get(), settings); }));
    const auto jobs = device.jobs(1);
    ASSERT_EQ(jobs.size(), 1u) << cups.log();
    ASSERT_EQ(printer->jobs.size(), 1u);
    EXPECT_EQ(jobs[0], printer->jobs[0].bytes);
}

TEST_F(Framework, ReportAbandonedInTheDialogLeavesNoTraceOnTheScreen) {
    small_pass_table(set);
    printer->not_ready_times = 1;
    paint_pattern();
    const Screen before = screen();
    const std::string colour = get_colour();
    ASSERT_TRUE(run({K_ENTER, K_RIGHT, K_ENTER}, [this] { C_PANGKAT(set.pass_counts.get(), settings); }));
    EXPECT_TRUE(printer->jobs.empty());
    EXPECT_TRUE(same_cells(screen(), before));
    EXPECT_EQ(get_colour(), colour);
}

TEST_F(Framework, StatusBoxWhilePrintingThenTheScreenAsItWas) {
    struct Watching : HeadlessPrinter {
        Screen at_begin;
        bool begin_job(const std::string& name) override {
            at_begin = screen();
            return HeadlessPrinter::begin_job(name);
        }
    };
    auto watching = std::make_unique<Watching>();
    Watching* w = watching.get();
    printer = static_cast<HeadlessPrinter*>(install_printer(std::move(watching)));
    small_pass_table(set);
    paint_pattern();
    set_colour("W/B");
    const Screen before = screen();
    ASSERT_TRUE(run(PRINT_NOW, [this] { C_PANGKAT(set.pass_counts.get(), settings); }));
    ASSERT_EQ(printer->jobs.size(), 1u);
    const Screen& s = w->at_begin;
    EXPECT_TRUE(shows(s, 16, 27, "SEDANG MENCETAK.....", make_attr(15, 3)));
    EXPECT_EQ(text_at(s, 14, 22, 33), "\xda" + rule('\xc4', 31) + "\xbf");
    EXPECT_EQ(text_at(s, 18, 22, 33), "\xc0" + rule('\xc4', 31) + "\xd9");
    EXPECT_EQ(attr_at(s, 15, 30), make_attr(7, 1));  // cleared in the colour in force
    EXPECT_EQ(s.cells[19][22], before.cells[19][22]);  // below the box: untouched
    EXPECT_TRUE(same_cells(screen(), before));
    EXPECT_EQ(get_colour(), "W/B");
}

TEST_F(Framework, JobThatFailsIsReportedAsNotPrinted) {
    small_pass_table(set);
    printer->fail_writes = true;
    printer->place = JobPlace{PrinterKind::Queue, "laser", 7, ""};  // not told: nothing went
    paint_pattern();
    const Screen before = screen();
    // " YA  " to printing now, then Enter on the alert.
    ASSERT_TRUE(run({K_ENTER, K_ENTER}, [this] { C_PANGKAT(set.pass_counts.get(), settings); }));
    ASSERT_EQ(printer->jobs.size(), 1u);
    EXPECT_FALSE(printer->jobs[0].ended);
    EXPECT_TRUE(was_shown("Laporan tidak dicetak"));
    EXPECT_TRUE(term.script_empty());
    EXPECT_TRUE(same_cells(screen(), before));
}

TEST_F(Framework, DeviceThatRefusesTheBytesAfterTheDialog) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    // It opens for writing, so it is ready; every write fails: disk full.
    install_printer(make_printer("PERANTI:/dev/full"));
    small_pass_table(set);
    ASSERT_TRUE(run({K_ENTER, K_ENTER}, [this] { C_PANGKAT(set.pass_counts.get(), settings); }));
    EXPECT_TRUE(was_shown("Laporan tidak dicetak"));
    EXPECT_TRUE(was_shown("/dev/full"));
    EXPECT_TRUE(term.script_empty());
}

namespace {

// The one .pdf (or, with `ext`, other file) a FAIL: job left in dir.
std::string only_file(const std::string& dir, const std::string& ext = ".pdf") {
    std::string found;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().extension() == ext) found = e.path().filename().string();
    return found;
}

// Row 24 as the line that says where a job went: the text, padded to
// the row, all in the alert colours W+/R.
::testing::AssertionResult place_row(const Screen& s, const std::string& line) {
    return shows(s, 24, 0, pad_right(line, SCREEN_COLS), make_attr(15, 4));
}

}  // namespace

TEST_F(Framework, RowTwentyFourTellsWhereEachJobWentUntilTheNextKey) {
    const std::string here = std::filesystem::current_path().string();
    const std::string base = std::filesystem::path(here).filename().string();
    TempDir outside;
    const std::string long_dir(70, 'A');
    std::string long_device = "/dev";
    for (int i = 0; i < 35; ++i) long_device += "/.";
    long_device += "/null";
    struct Case {
        const char* name;
        std::string setting;  // empty: the test's printer, telling `place`
        JobPlace place;
        std::string dir;       // where the FAIL: job's .pdf is looked for
        std::string expected;  // the line, with the .pdf's name for "%"
    };
    const Case cases[] = {
        {"queue", "", {PrinterKind::Queue, "laser", 123, ""}, "",
         "Laporan dihantar ke barisan cetak laser (kerja 123)."},
        {"relative directory", "FAIL:CETAKAN", {}, "CETAKAN", "Laporan disimpan: CETAKAN/%"},
        {"absolute, inside", "FAIL:" + here + "/KELUAR/", {}, "KELUAR", "Laporan disimpan: KELUAR/%"},
        {"through .. back inside", "FAIL:../" + base + "/BALIK", {}, "BALIK",
         "Laporan disimpan: BALIK/%"},
        {"outside", "FAIL:" + outside.path + "/LUAR", {}, outside.path + "/LUAR",
         "Laporan disimpan: " + outside.path + "/LUAR/%"},
        // UTF-8 in screen characters: \u00c9 is 0x90 in code page 437, \u20ac is not there.
        {"name in UTF-8", "FAIL:CETAK-\u00c9\u20ac", {}, "CETAK-\u00c9\u20ac", "Laporan disimpan: CETAK-\x90?/%"},
        {"device", "PERANTI:/dev/null", {}, "", "Laporan dihantar ke /dev/null."},
    };
    small_pass_table(set);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.setting.empty()) printer->place = c.place;
        else install_printer(make_printer(c.setting));
        paint_pattern();
        const Screen before = screen();
        ASSERT_TRUE(run(and_a_key(PRINT_NOW), [this] { C_PANGKAT(set.pass_counts.get(), settings); }));
        EXPECT_TRUE(term.script_empty());  // the key was read
        std::string line = c.expected;
        if (const auto at = line.find('%'); at != std::string::npos) {
            const std::string pdf = only_file(c.dir);
            ASSERT_FALSE(pdf.empty());
            line.replace(at, 1, pdf);
        }
        ASSERT_FALSE(term.frames().empty());
        EXPECT_TRUE(place_row(term.frames().back(), line));
        EXPECT_TRUE(same_cells(screen(), before));  // row 24 put back
    }

    // Too long for the row: the start of the name gives way to "...",
    // the end (the file's own name, the device's) stays.
    struct Long {
        const char* name;
        std::string setting, dir, head, full, tail;
    };
    const Long longs[] = {
        {"file", "FAIL:" + long_dir, long_dir, "Laporan disimpan: ", long_dir + "/%", ""},
        {"device", "PERANTI:" + long_device, "", "Laporan dihantar ke ", long_device, "."},
    };
    for (const Long& c : longs) {
        SCOPED_TRACE(c.name);
        install_printer(make_printer(c.setting));
        ASSERT_TRUE(run(and_a_key(PRINT_NOW), [this] { C_PANGKAT(set.pass_counts.get(), settings); }));
        std::string full = c.full;
        if (const auto at = full.find('%'); at != std::string::npos) full.replace(at, 1, only_file(c.dir));
        const std::size_t room = SCREEN_COLS - c.head.size() - c.tail.size() - 3;
        ASSERT_GT(full.size(), room + 3);
        EXPECT_TRUE(place_row(term.frames().back(),
                              c.head + "..." + full.substr(full.size() - room) + c.tail));
    }
}

// With no printer installed a job goes to the printer the settings in
// force name, its PDF on their paper. A setting put right while the
// readiness dialog waits is read again at " YA  " to trying again, and is
// the caller's from then on.
TEST_F(Framework, JobGoesToThePrinterOfTheSettingsInForce) {
    small_pass_table(set);
    install_printer(nullptr);
    settings.printer = "CETAK:/dev/lp0";  // names no destination
    struct Editing : HeadlessTerminal {
        int reads = 0;
        std::optional<int> read_key(int timeout_ms) override {
            if (++reads == 1) std::ofstream("RAPORIX.CFG") << "PENCETAK = FAIL:KELUAR\nKERTAS = LETTER\n";
            return HeadlessTerminal::read_key(timeout_ms);
        }
    } editing;
    // Enter on the reason, " YA  " to trying again, " YA  " to printing, the row's key.
    ASSERT_TRUE(run_keys(editing, and_a_key({K_ENTER, K_ENTER, K_ENTER}),
                         [&] { C_PANGKAT(set.pass_counts.get(), settings); }));
    EXPECT_TRUE(editing.script_empty());
    EXPECT_EQ(settings.printer, "FAIL:KELUAR");
    EXPECT_EQ(settings.paper, pdf::Paper::Letter);
    const std::string pdf = only_file("KELUAR");
    ASSERT_FALSE(pdf.empty());
    EXPECT_FALSE(only_file("KELUAR", ".prn").empty());
    EXPECT_EQ(pdf_info("KELUAR/" + pdf, "Page size"), "612 x 792 pts (letter)");
}

TEST_F(Framework, KeyThatClosesTheRowIsTheCallersNextKey) {
    small_pass_table(set);
    printer->place = JobPlace{PrinterKind::Queue, "laser", 5, ""};
    paint_pattern();
    const Screen before = screen();
    int after = 0;
    ASSERT_TRUE(run({K_ENTER, 'x'}, [&] {
        C_PANGKAT(set.pass_counts.get(), settings);
        EXPECT_TRUE(same_cells(screen(), before));  // before the caller reads on
        after = inkey_wait();
    }));
    EXPECT_EQ(after, 'x');
    ASSERT_FALSE(term.frames().empty());
    EXPECT_TRUE(place_row(term.frames().back(), "Laporan dihantar ke barisan cetak laser (kerja 5)."));
}

// Without the PDF's font only the .prn is made: the row names it.
TEST_F(Framework, RowNamesThePrinterStreamWhereNoPdfWasMade) {
    TempDir fonts;
    ASSERT_TRUE(offer_only_dejavu_sans(fonts));
    small_pass_table(set);
    EXPECT_EXIT(
        {
            setenv("FONTCONFIG_FILE", (fonts / "fonts.conf").c_str(), 1);
            FcInitReinitialize();
            install_printer(make_printer("FAIL:CETAKAN"));
            // " YA  ", Enter on the notice that no PDF was made, the row's key.
            run(and_a_key({K_ENTER, K_ENTER}), [this] { C_PANGKAT(set.pass_counts.get(), settings); });
            const std::string row = text_at(term.frames().back(), 24, 0, SCREEN_COLS);
            std::fprintf(stderr, "[%s]\n", row.c_str());
            std::exit(row == pad_right("Laporan disimpan: CETAKAN/" + only_file("CETAKAN", ".prn"), 80) &&
                              only_file("CETAKAN").empty()
                          ? 3
                          : 1);
        },
        ::testing::ExitedWithCode(3), R"(\[Laporan disimpan: CETAKAN/[0-9]{8}-[0-9]{6}-C_PANGKAT\.prn *\])");
}
