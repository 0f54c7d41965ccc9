#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <ctime>

#include "platform/store/file_io.h"
#include "platform/print/printer.h"
#include "support/print_tools.h"

using namespace std::literals;

namespace {

const std::string SETUP = "\x1b@\x1bP\x1bt\x01"s;

// Two sheets as a report sends them, ending in the eject.
std::string two_sheets() {
    std::string s = SETUP + "\r\n    HALAMAN 1 \xcd\xcd\xcd\xba\f\r";
    return s + "\x0f\r\n        HALAMAN 2\x12\f\r";
}

bool starts_with(const std::string& s, const std::string& head) {
    return s.rfind(head, 0) == 0;
}
bool has(const std::string& s, const std::string& part) {
    return s.find(part) != std::string::npos;
}

std::string stamp(std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
    return buf;
}

bool print_job(Printer& p, const std::string& name, const std::vector<std::string>& pieces) {
    bool ok = p.begin_job(name);
    for (const auto& piece : pieces) ok = p.write(piece) && ok;
    return p.end_job() && ok;
}

// Programs of the test's own in place of the system's lp and lpstat: PATH
// holds only the given directory (and the system's for sh and cat) while
// the value lives.
struct FakePrograms {
    std::string old_path;
    explicit FakePrograms(const std::string& dir, bool system_too = true) {
        old_path = getenv("PATH") ? getenv("PATH") : "";
        setenv("PATH", (dir + (system_too ? ":/usr/bin:/bin" : "")).c_str(), 1);
    }
    ~FakePrograms() { setenv("PATH", old_path.c_str(), 1); }
};

}  // namespace

TEST(Printer, SettingNamesTheDestination) {
    struct Case {
        std::string setting;
        bool ok;
        PrinterKind kind;
        std::string target;
    };
    const Case cases[] = {
        {"", true, PrinterKind::File, "CETAKAN"},
        {"FAIL:CETAKAN", true, PrinterKind::File, "CETAKAN"},
        {"fail: /tmp/keluar ", true, PrinterKind::File, "/tmp/keluar"},
        {"PERANTI:/dev/usb/lp0", true, PrinterKind::Device, "/dev/usb/lp0"},
        {"LP:Epson_LX-300", true, PrinterKind::Queue, "Epson_LX-300"},
        {"LP:laser;rm -rf /", false, {}, ""},
        {"LP:", false, {}, ""},
        {"FAIL:", false, {}, ""},
        {"PERANTI", false, {}, ""},
        {"CETAK:/dev/lp0", false, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        std::string err;
        const auto dest = parse_printer(c.setting, &err);
        ASSERT_EQ(dest.has_value(), c.ok);
        if (c.ok) {
            EXPECT_EQ(dest->kind, c.kind);
            EXPECT_EQ(dest->target, c.target);
        } else {
            EXPECT_TRUE(starts_with(err, "Tetapan PENCETAK")) << err;
        }
    }
    // A setting that names nothing gives a printer that is never ready.
    auto p = make_printer("CETAK:/dev/lp0");
    EXPECT_FALSE(p->ready());
    EXPECT_TRUE(starts_with(p->why(), "Tetapan PENCETAK")) << p->why();
    EXPECT_FALSE(print_job(*p, "X", {"abc"}));
}

TEST(Printer, QueueNameMustBePlain) {
    for (const char* ok : {"laser", "HP_LaserJet-4.2", "Q1"})
        EXPECT_TRUE(plain_queue_name(ok)) << ok;
    for (const std::string& bad :
         {""s, "-d"s, "-oraw"s, "a b"s, "a;b"s, "a|b"s, "a&b"s, "$HOME"s, "`id`"s, "$(id)"s, "a/b"s,
          "a\nb"s, "a'b"s, "a\"b"s, "a>b"s, "a*"s, "a\\b"s, "a\0b"s, std::string(128, 'q')})
        EXPECT_FALSE(plain_queue_name(bad)) << bad;
}

TEST(Printer, FileJobIsTheRawStreamAndItsPages) {
    TempDir dir;
    const std::string out = dir / "cetak/musim";  // made when missing
    auto p = make_printer("FAIL:" + out);
    ASSERT_TRUE(p->ready()) << p->why();
    EXPECT_TRUE(std::filesystem::is_directory(out));
    const std::string s = two_sheets();
    const std::string before = stamp(std::time(nullptr));
    ASSERT_TRUE(print_job(*p, "C_PANGKAT", {s.substr(0, 7), s.substr(7)})) << p->why();
    const std::string after = stamp(std::time(nullptr));

    const auto names = file_names(out);
    ASSERT_EQ(names.size(), 2u);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(names[0], m, std::regex(R"((\d{8}-\d{6})-C_PANGKAT\.pdf)")))
        << names[0];
    EXPECT_GE(m[1].str(), before);
    EXPECT_LE(m[1].str(), after);
    EXPECT_EQ(names[1], m[1].str() + "-C_PANGKAT.prn");
    EXPECT_EQ(read_file(out + "/" + names[1]), s);  // unchanged, byte for byte
    EXPECT_EQ(pdf_pages(out + "/" + names[0]), 2);
}

TEST(Printer, FileJobNeverOverwritesAnEarlierOne) {
    TempDir dir;
    // Files of earlier jobs for this second and the next few: one whose
    // .prn is taken, one whose .pdf alone is.
    const std::time_t now = std::time(nullptr);
    std::vector<std::string> earlier;
    for (int s = 0; s < 4; ++s) {
        for (const char* name : {"-C_CALON.prn", "-C_CALON-2.pdf"}) {
            earlier.push_back(dir / (stamp(now + s) + name));
            write_file(earlier.back(), "lama " + earlier.back());
        }
    }
    auto p = make_printer("FAIL:" + dir.path);
    ASSERT_TRUE(print_job(*p, "C_CALON", {SETUP + "A\f\r"})) << p->why();
    ASSERT_TRUE(print_job(*p, "C_CALON", {SETUP + "B\f\r"})) << p->why();
    for (const auto& f : earlier) EXPECT_EQ(read_file(f), "lama " + f);

    std::vector<std::string> prn;
    for (const auto& n : file_names(dir.path))
        if (n.size() > 4 && n.substr(n.size() - 4) == ".prn" &&
            read_file(dir / n) != "lama " + (dir / n))
            prn.push_back(read_file(dir / n));
    std::sort(prn.begin(), prn.end());
    EXPECT_EQ(prn, (std::vector<std::string>{SETUP + "A\f\r", SETUP + "B\f\r"}));
    EXPECT_EQ(file_names(dir.path).size(), earlier.size() + 4);
}

TEST(Printer, ReportNameIsMadeSafeForAFileName) {
    TempDir dir;
    auto p = make_printer("FAIL:" + dir.path);
    ASSERT_TRUE(print_job(*p, "../KOD SUB", {SETUP + "A"}));
    ASSERT_TRUE(print_job(*p, "", {SETUP + "A"}));
    const auto names = file_names(dir.path);
    ASSERT_EQ(names.size(), 4u);
    for (const auto& n : names)
        EXPECT_TRUE(
            std::regex_match(n, std::regex(R"(\d{8}-\d{6}-(___KOD_SUB|LAPORAN)\.(prn|pdf))")))
            << n;
}

TEST(Printer, FileDirectoryThatCannotBeMadeIsNotReady) {
    TempDir dir;
    write_file(dir / "fail", "bukan direktori");
    auto p = make_printer("FAIL:" + (dir / "fail/cetak"));
    EXPECT_FALSE(p->ready());
    EXPECT_TRUE(has(p->why(), dir / "fail/cetak")) << p->why();
    EXPECT_FALSE(print_job(*p, "C_AGREGAT", {SETUP + "A"}));
    EXPECT_TRUE(starts_with(p->why(), "Laporan tidak dicetak: ")) << p->why();
}

TEST(Printer, FailedFileWriteIsAFailedJobAndLeavesNothing) {
    for (const std::string& ext : {".prn"s, ".pdf"s}) {
        SCOPED_TRACE(ext);
        TempDir dir;
        auto p = make_printer("FAIL:" + dir.path);
        ASSERT_TRUE(p->ready());
        fileio::set_fault_hook([&](fileio::Op, const std::string& path) {
            return path.size() > 4 && path.substr(path.size() - 4) == ext ? ENOSPC : 0;
        });
        EXPECT_FALSE(print_job(*p, "C_SUBJEK", {two_sheets(), two_sheets()}));
        fileio::set_fault_hook(nullptr);
        EXPECT_TRUE(starts_with(p->why(), "Laporan tidak dicetak: ")) << p->why();
        EXPECT_TRUE(has(p->why(), "cakera penuh")) << p->why();
        EXPECT_TRUE(file_names(dir.path).empty());
        // The next job starts afresh.
        EXPECT_TRUE(print_job(*p, "C_SUBJEK", {two_sheets()})) << p->why();
        EXPECT_EQ(file_names(dir.path).size(), 2u);
    }
}

TEST(Printer, DeviceTakesTheRawStream) {
    TempDir dir;
    const std::string dev = dir / "lp0";
    write_file(dev, "");
    auto p = make_printer("PERANTI:" + dev);
    ASSERT_TRUE(p->ready()) << p->why();
    ASSERT_TRUE(print_job(*p, "C_KODSUB", {SETUP, "\r\n  A\f\r"})) << p->why();
    ASSERT_TRUE(print_job(*p, "C_CALON", {two_sheets()})) << p->why();
    EXPECT_EQ(read_file(dev), SETUP + "\r\n  A\f\r" + two_sheets());
}

TEST(Printer, DeviceThatDoesNotOpenIsNotReady) {
    TempDir dir;
    struct Case {
        std::string path, reason;
    };
    const Case cases[] = {
        {dir / "tiada/lp0", "tidak wujud"},  // never created: a missing device stays missing
        {dir.path, "direktori"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        auto p = make_printer("PERANTI:" + c.path);
        EXPECT_FALSE(p->ready());
        EXPECT_TRUE(has(p->why(), c.path) && has(p->why(), c.reason)) << p->why();
        EXPECT_FALSE(print_job(*p, "C_CALON", {SETUP}));
        EXPECT_TRUE(starts_with(p->why(), "Laporan tidak dicetak: ")) << p->why();
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "tiada"));
}

TEST(Printer, DeviceThatFailsAfterReadinessIsAFailedJob) {
    // /dev/full opens for writing and refuses every byte.
    auto p = make_printer("PERANTI:/dev/full");
    ASSERT_TRUE(p->ready()) << p->why();
    ASSERT_TRUE(p->begin_job("C_PANGKAT"));
    EXPECT_FALSE(p->write(SETUP));
    EXPECT_FALSE(p->write("more"));
    EXPECT_FALSE(p->end_job());
    EXPECT_EQ(p->why(),
              "Laporan tidak dicetak: pencetak /dev/full tidak dapat ditulis: peranti penuh.");
}

TEST(Printer, QueueReadinessAsLpstatReportsIt) {
    TempDir dir;
    struct Case {
        const char* name;
        std::string script;
        bool ready;
        std::string why;
    };
    const Case cases[] = {
        {"enabled", "echo 'printer laser is idle.  enabled since Jan 1'", true, ""},
        {"disabled", "echo 'printer laser disabled since Jan 1 -'; echo '\treason unknown'", false,
         "tidak diaktifkan"},
        {"unknown", "echo 'lpstat: Invalid destination name in list \"laser\".' >&2; exit 1", false,
         "Invalid destination"},
        {"other queue only", "echo 'printer laser2 is idle.  enabled since Jan 1'", false,
         "tidak dikenali"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(dir / "lpstat",
                   "#!/bin/sh\nprintf '%s\\n' \"$@\" \"$LC_ALL\" > '" + (dir / "args") + "'\n" +
                       c.script + "\n",
                   true);
        FakePrograms fake(dir.path);
        auto p = make_printer("LP:laser");
        EXPECT_EQ(p->ready(), c.ready) << p->why();
        EXPECT_TRUE(has(p->why(), c.why)) << p->why();
        EXPECT_EQ(read_file(dir / "args"), "-p\nlaser\nC\n");
    }
}

TEST(Printer, QueueWithoutThePrintSystemIsNotReady) {
    TempDir dir;
    FakePrograms nothing(dir.path, false);  // no lpstat, no lp anywhere
    auto p = make_printer("LP:laser");
    EXPECT_FALSE(p->ready());
    EXPECT_TRUE(has(p->why(), "lpstat tiada")) << p->why();
    EXPECT_FALSE(print_job(*p, "C_CALON", {SETUP}));
    EXPECT_TRUE(has(p->why(), "lp tiada")) << p->why();
}

TEST(Printer, QueueJobGoesWholeToLpAsRaw) {
    TempDir dir;
    write_file(dir / "lp",
               "#!/bin/sh\ncat > '" + (dir / "job") + "'\nprintf '%s\\n' \"$@\" > '" +
                   (dir / "args") + "'\necho 'request id is laser-7 (0 file(s))'\n",
               true);
    FakePrograms fake(dir.path);
    auto p = make_printer("LP:laser");
    const std::string s = two_sheets();
    ASSERT_TRUE(print_job(*p, "C_CALON", {s.substr(0, 3), s.substr(3)})) << p->why();
    EXPECT_EQ(read_file(dir / "job"), s);
    EXPECT_EQ(read_file(dir / "args"), "-d\nlaser\n-o\nraw\n");
}

TEST(Printer, QueueRefusingTheJobIsAFailedJob) {
    TempDir dir;
    write_file(dir / "lp",
               "#!/bin/sh\ncat > /dev/null\necho 'lp: Destination \"laser\" is not accepting "
               "jobs.' >&2\nexit 1\n",
               true);
    FakePrograms fake(dir.path);
    auto p = make_printer("LP:laser");
    EXPECT_FALSE(print_job(*p, "C_CALON", {two_sheets()}));
    EXPECT_TRUE(starts_with(p->why(), "Laporan tidak dicetak: barisan cetak laser menolak"))
        << p->why();
    EXPECT_TRUE(has(p->why(), "not accepting jobs")) << p->why();
}

TEST(Printer, QueueJobThatCannotBeGatheredNeverReachesLp) {
    TempDir dir;
    write_file(dir / "lp", "#!/bin/sh\ncat > '" + (dir / "job") + "'\n", true);
    FakePrograms fake(dir.path);
    auto p = make_printer("LP:laser");
    fileio::set_fault_hook([](fileio::Op, const std::string&) { return ENOSPC; });
    EXPECT_FALSE(print_job(*p, "C_CALON", {two_sheets()}));
    fileio::set_fault_hook(nullptr);
    EXPECT_TRUE(has(p->why(), "cakera penuh")) << p->why();
    EXPECT_FALSE(std::filesystem::exists(dir / "job"));
}

TEST(Printer, QueueNameWithShellCharactersRunsNothing) {
    TempDir dir;
    const std::string mark = dir / "ran";
    for (const char* prog : {"lpstat", "lp"})
        write_file(dir / prog, "#!/bin/sh\ntouch '" + mark + "'\n", true);
    FakePrograms fake(dir.path);
    for (const std::string& name : {"laser;touch " + mark, "$(touch " + mark + ")", "-h"s}) {
        auto p = make_printer("LP:" + name);
        EXPECT_FALSE(p->ready());
        EXPECT_FALSE(print_job(*p, "C_CALON", {SETUP}));
    }
    EXPECT_FALSE(std::filesystem::exists(mark));
}

TEST(Printer, HeadlessPrinterKeepsEveryJob) {
    HeadlessPrinter p;
    p.not_ready_times = 2;
    EXPECT_FALSE(p.ready());
    EXPECT_FALSE(p.ready());
    EXPECT_TRUE(p.ready());
    EXPECT_TRUE(print_job(p, "C_KODSUB", {SETUP, "A"}));
    p.fail_writes = true;
    EXPECT_FALSE(print_job(p, "C_CALON", {SETUP}));
    EXPECT_TRUE(starts_with(p.why(), "Laporan tidak dicetak: ")) << p.why();
    ASSERT_EQ(p.jobs.size(), 2u);
    EXPECT_EQ(p.jobs[0].name, "C_KODSUB");
    EXPECT_EQ(p.jobs[0].bytes, SETUP + "A");
    EXPECT_TRUE(p.jobs[0].ended);
    EXPECT_FALSE(p.jobs[1].ended);
}

TEST(Printer, InstalledPrinterIsTheProgramsPrinter) {
    auto* headless = install_printer(std::make_unique<HeadlessPrinter>());
    EXPECT_EQ(&printer(), headless);
    EXPECT_TRUE(printer().begin_job("C_PANGKAT"));
    EXPECT_TRUE(printer().write("abc"));
    EXPECT_TRUE(printer().end_job());
    EXPECT_EQ(static_cast<HeadlessPrinter*>(headless)->jobs.at(0).bytes, "abc");
    // Back to the one the settings name.
    Printer* from_setting = install_printer(nullptr);
    EXPECT_EQ(&printer(), from_setting);
    EXPECT_EQ(dynamic_cast<HeadlessPrinter*>(from_setting), nullptr);
}
