#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <ctime>
#include <regex>
#include <thread>

#include "platform/print/printer.h"
#include "platform/store/file_io.h"
#include "support/child.h"
#include "support/cupsd.h"
#include "support/print_tools.h"

using namespace std::literals;

namespace {

const std::string SETUP = "\x1b@\x1bP\x1bt\x01"s;

// Two sheets as a report sends them, ending in the eject.
std::string two_sheets() {
    // The sheets mix control codes, CR LF pairs and bytes above 127, so that a conversion anywhere
    // on the way would show up when the bytes are compared.
    std::string s = SETUP + "\r\n    HALAMAN 1 \xcd\xcd\xcd\xba\f\r";
    return s + "\x0f\r\n        HALAMAN 2\x12\f\r";
}

bool starts_with(const std::string& s, const std::string& head) {
    // Searching backwards from position 0 can only match at the very start, so the rest of the
    // string is not scanned.
    return s.rfind(head, 0) == 0;
}
bool has(const std::string& s, const std::string& part) {
    return s.find(part) != std::string::npos;
}

// Local time in fixed-width fields, as in 20250101-080000, so that comparing two stamps as strings
// compares them as times.
std::string stamp(std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
    return buf;
}

// Calls write before looking at ok, so every piece is sent even after a failure, and end_job runs
// whatever happened before it. The result is true only if each step succeeded.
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
        // With system_too false the directory stands alone in PATH, which is how a test makes lp
        // and lpstat impossible to find.
        setenv("PATH", (dir + (system_too ? ":/usr/bin:/bin" : "")).c_str(), 1);
    }
    ~FakePrograms() { setenv("PATH", old_path.c_str(), 1); }
};

// A FIFO standing for a printer, with a reader of the test's own that is
// there before any writer: it waits (poll) for a writer, keeps what
// arrives, and ends when the writer closes, or else closes its end once
// it has taken `most` bytes (a program that stops reading).
struct FifoPrinter {
    std::string path;
    int fd = -1;
    std::atomic<bool> writer_seen{false};
    std::string bytes;
    std::thread reader;
    explicit FifoPrinter(const std::string& p, std::size_t most = std::string::npos) : path(p) {
        EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
        fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        EXPECT_GE(fd, 0);
        reader = std::thread([this, most] {
            char buf[4096];
            while (bytes.size() < most) {
                pollfd pf{fd, POLLIN, 0};
                if (poll(&pf, 1, -1) < 0 && errno != EINTR) return;
                writer_seen = true;
                const ssize_t n = ::read(fd, buf, std::min(sizeof buf, most - bytes.size()));
                if (n > 0) bytes.append(buf, static_cast<std::size_t>(n));
                else if (n == 0 || errno != EAGAIN) return;  // the writer closed it
            }
            ::close(fd);
            fd = -1;
        });
    }
    // What the reader got; opens and closes the FIFO once when no writer
    // ever did, so that the reader ends.
    std::string received() {
        if (!writer_seen) {
            const int w = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
            if (w >= 0) ::close(w);
        }
        if (reader.joinable()) reader.join();
        return bytes;
    }
    ~FifoPrinter() {
        received();
        if (fd >= 0) ::close(fd);
    }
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
        {"PDF:laser;rm -rf /", false, {}, ""},
        {"FAIL:", false, {}, ""},
        {"PERANTI", false, {}, ""},
        {"CETAK:/dev/lp0", false, {}, ""},
        {"PERANTI:/dev/lp0\0/x"s, false, {}, ""},  // not cut short at the NUL
        {"FAIL:CETAKAN\0"s, false, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        std::string err;
        const auto dest = parse_printer(c.setting, &err);
        ASSERT_EQ(dest.has_value(), c.ok);
        if (c.ok) {
            EXPECT_EQ(dest->kind, c.kind);
            EXPECT_EQ(dest->target, c.target);
            EXPECT_FALSE(dest->as_pdf);
        } else {
            EXPECT_TRUE(starts_with(err, "Tetapan PENCETAK")) << err;
            EXPECT_EQ(err.find('\0'), std::string::npos) << err;
        }
    }
    // PDF: names a queue as LP: does, or none: CUPS's default destination.
    for (const auto& [setting, target] :
         {std::pair{"PDF:laser"s, "laser"s}, {" pdf: HP_1 "s, "HP_1"s}, {"PDF:"s, ""s}}) {
        SCOPED_TRACE(setting);
        const auto dest = parse_printer(setting, nullptr);
        ASSERT_TRUE(dest.has_value());
        EXPECT_EQ(dest->kind, PrinterKind::Queue);
        EXPECT_EQ(dest->target, target);
        EXPECT_TRUE(dest->as_pdf);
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
    // The s suffix keeps the zero byte inside its string, where a plain literal would end at it.
    // The last entry, 128 characters long, is refused for its length alone.
    for (const std::string& bad :
         {""s, "-d"s, "-oraw"s, "a b"s, "a;b"s, "a|b"s, "a&b"s, "$HOME"s, "`id`"s, "$(id)"s, "a/b"s,
          "a\nb"s, "a'b"s, "a\"b"s, "a>b"s, "a*"s, "a\\b"s, "a\0b"s, std::string(128, 'q')})
        EXPECT_FALSE(plain_queue_name(bad)) << bad;
}

TEST(Printer, FileJobIsTheRawStreamAndItsPages) {
    TempDir dir;
    const std::string out = dir / "cetak";  // made by the first job, not by the readiness test
    auto p = make_printer("FAIL:" + out);
    ASSERT_TRUE(p->ready()) << p->why();
    EXPECT_FALSE(std::filesystem::exists(out));
    const std::string s = two_sheets();
    // The job takes its own time stamp, which the test cannot know. The stamps taken just before
    // and just after it are the bounds, so the check also holds when the second changes in
    // between.
    const std::string before = stamp(std::time(nullptr));
    // The first 7 bytes are exactly SETUP, so the job arrives as two writes that have to be joined
    // without loss.
    ASSERT_TRUE(print_job(*p, "C_PANGKAT", {s.substr(0, 7), s.substr(7)})) << p->why();
    const std::string after = stamp(std::time(nullptr));

    const auto names = file_names(out);
    // A job leaves two files under one stamp. The checks count on the names coming sorted, which
    // puts .pdf before .prn.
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

// A finished job is on disk before it takes its names: a cut of the power
// right after leaves both files whole.
TEST(Printer, AFinishedFileJobOutlivesACutOfThePower) {
    TempDir dir;
    const std::string out = dir / "cetak";
    auto p = make_printer("FAIL:" + out);
    const std::string s = two_sheets();
    // Switched on before the job starts, so that all its writes fall under it.
    fileio::set_power_cut_mode(true);
    const bool printed = print_job(*p, "C_PANGKAT", {s});
    fileio::power_cut();
    // Switched off before the first assertion, because a failed assertion returns at once and
    // would leave the mode on for the tests that follow.
    fileio::set_power_cut_mode(false);
    ASSERT_TRUE(printed) << p->why();
    const auto names = file_names(out);
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(pdf_pages(out + "/" + names[0]), 2);
    EXPECT_EQ(read_file(out + "/" + names[1]), s);
}

TEST(Printer, FileJobNeverOverwritesAnEarlierOne) {
    TempDir dir;
    // Files of earlier jobs for this second and the next few: one whose
    // .prn is taken, one whose .pdf alone is.
    const std::time_t now = std::time(nullptr);
    std::vector<std::string> earlier;
    // The job reads the clock itself, so names are taken for this second and the next three. That
    // makes eight files, two for each second.
    for (int s = 0; s < 4; ++s) {
        for (const char* name : {"-C_CALON.prn", "-C_CALON-2.pdf"}) {
            earlier.push_back(dir / (stamp(now + s) + name));
            write_file(earlier.back(), "lama " + earlier.back());
        }
    }
    auto p = make_printer("FAIL:" + dir.path);
    // The plain name is blocked by its .prn and the -2 name by its .pdf, so a name counts as taken
    // when either of its files exists, and both jobs have to look further.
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
    // The eight earlier files are still there, and each of the two jobs adds a .prn and a .pdf,
    // which makes twelve.
    EXPECT_EQ(file_names(dir.path).size(), earlier.size() + 4);
}

TEST(Printer, ReportNameIsMadeSafeForAFileName) {
    TempDir dir;
    auto p = make_printer("FAIL:" + dir.path);
    // The two dots, the slash and the blank each become an underscore, giving ___KOD_SUB, so the
    // name cannot lead out of the directory. An empty name becomes LAPORAN.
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
    std::filesystem::create_directories(dir / "tertutup");
    chmod((dir / "tertutup").c_str(), 0555);
    struct Case {
        std::string dir, why;
        bool as_root_too;  // root may write where the mode says no
    };
    // The reason names the part of the path that is at fault. For tiada/cetak that is the parent,
    // since only the last directory of the path is ever created.
    const Case cases[] = {
        {dir / "fail/cetak", (dir / "fail") + " bukan direktori", true},
        {dir / "tiada/cetak", "direktori " + (dir / "tiada") + " tidak wujud", true},  // one level only
        {dir / "fail", "bukan direktori", true},
        {dir / "tertutup", "tidak boleh ditulis", false},
        {dir / "tertutup/cetak", "tidak boleh ditulis", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dir);
        // Root gets past the mode bits, so the cases that rest on them would be ready and prove
        // nothing.
        if (!c.as_root_too && geteuid() == 0) continue;
        auto p = make_printer("FAIL:" + c.dir);
        EXPECT_FALSE(p->ready());
        EXPECT_TRUE(has(p->why(), c.dir) && has(p->why(), c.why)) << p->why();
        EXPECT_FALSE(print_job(*p, "C_AGREGAT", {SETUP + "A"}));
        EXPECT_TRUE(starts_with(p->why(), "Laporan tidak dicetak: ")) << p->why();
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "tiada"));
    chmod((dir / "tertutup").c_str(), 0755);
}

TEST(Printer, FileJobCutShortLeavesOnlyFilesNamedAsUnfinished) {
    TempDir dir;
    const std::string out = dir / "cetakan";
    // A copy of the program killed while it writes a long job.
    const pid_t writer = fork();
    // The child leaves through _exit, so that it runs none of the exit handlers and test cleanup
    // it shares with its parent.
    if (writer == 0) {
        auto p = make_printer("FAIL:" + out);
        if (!p->begin_job("C_CALON")) _exit(2);
        for (int sheet = 0; sheet < 50; ++sheet) p->write(two_sheets());
        // SIGKILL cannot be caught: no destructor runs and end_job is never reached, so the files
        // stay just as the writes left them.
        kill(getpid(), SIGKILL);
        _exit(3);
    }
    int status = 0;
    // Waiting also removes the dead child from the process table. Until then its number would
    // still look like that of a living process.
    ASSERT_EQ(waitpid(writer, &status, 0), writer);
    ASSERT_TRUE(WIFSIGNALED(status));
    // An unfinished file is called .~, then the stamp, the report, the writer's process number and
    // the ending. The number tells whose file it is.
    const std::regex unfinished(R"(\.~\d{8}-\d{6}-C_CALON\.)" + std::to_string(writer) +
                                R"(\.(prn|pdf))");
    auto names = file_names(out);
    ASSERT_EQ(names.size(), 2u);
    for (const auto& n : names) EXPECT_TRUE(std::regex_match(n, unfinished)) << n;
    // More than one write's worth of bytes is already in the .prn, so the stream goes to the file
    // as it comes and is not held back until end_job.
    EXPECT_GT(std::filesystem::file_size(out + "/" + names[1]), two_sheets().size());

    // Another copy still writing a job of its own: its files stay.
    const pid_t other = fork();
    // This child only has to stay alive, so that the process number in the file names below
    // belongs to a running process.
    if (other == 0) {
        pause();
        _exit(0);
    }
    const std::string others = out + "/.~20250101-080000-C_PANGKAT." + std::to_string(other);
    write_file(others + ".prn", "separuh");
    write_file(others + ".pdf", "separuh");

    auto p = make_printer("FAIL:" + out);
    // Starting a new job is what clears away the files of dead writers; those whose number still
    // belongs to a living process must remain.
    ASSERT_TRUE(print_job(*p, "C_AGREGAT", {two_sheets()})) << p->why();
    names = file_names(out);
    // Ended before the assertions, so that a failure among them cannot leave the paused child
    // behind.
    kill(other, SIGKILL);
    waitpid(other, &status, 0);
    ASSERT_EQ(names.size(), 4u);  // the dead writer's two are gone
    EXPECT_EQ(names[0], ".~20250101-080000-C_PANGKAT." + std::to_string(other) + ".pdf");
    EXPECT_EQ(names[1], ".~20250101-080000-C_PANGKAT." + std::to_string(other) + ".prn");
    EXPECT_TRUE(std::regex_match(names[2], std::regex(R"(\d{8}-\d{6}-C_AGREGAT\.pdf)"))) << names[2];
    EXPECT_EQ(read_file(out + "/" + names[3]), two_sheets());
    EXPECT_EQ(pdf_pages(out + "/" + names[2]), 2);
}

TEST(Printer, FileJobWithoutItsFontStillWritesThePrinterStream) {
    // fontconfig offers only DejaVu Sans (proportional) in place of the
    // monospaced family the PDF needs.
    TempDir dir;
    ASSERT_TRUE(offer_only_dejavu_sans(dir));
    // The child process keeps the changed font setup to itself. The job counts as printed with its
    // .prn alone, and notice() tells what is absent; why() is for jobs that failed.
    EXPECT_EXIT(
        {
            setenv("FONTCONFIG_FILE", (dir / "fonts.conf").c_str(), 1);
            FcInitReinitialize();
            auto p = make_printer("FAIL:" + (dir / "cetakan"));
            const bool ok = print_job(*p, "C_SUBJEK", {two_sheets()});
            const auto names = file_names(dir / "cetakan");
            std::fprintf(stderr, "%s|%s\n", p->notice().c_str(), p->why().c_str());
            const bool prn_only = names.size() == 1 && names[0].size() > 4 &&
                                  names[0].substr(names[0].size() - 4) == ".prn" &&
                                  read_file(dir / "cetakan/" + names[0]) == two_sheets();
            std::exit(ok && prn_only ? 3 : 1);
        },
        ::testing::ExitedWithCode(3),
        "PDF tidak dibuat, hanya fail .prn: Fon DejaVu Sans Mono tiada \\(yang ada: DejaVu "
        "Sans\\); pasang pakej fonts-dejavu-core");
    // With the font, nothing to tell.
    auto p = make_printer("FAIL:" + (dir / "biasa"));
    // Back in the parent, whose fontconfig was never changed, the same job makes both files and
    // leaves the notice empty.
    ASSERT_TRUE(print_job(*p, "C_SUBJEK", {two_sheets()}));
    EXPECT_EQ(p->notice(), "");
}

TEST(Printer, FailedFileWriteIsAFailedJobAndLeavesNothing) {
    // Either file running out of space fails the whole job. This differs from the missing font,
    // where the .prn is kept and the job succeeds.
    for (const std::string& ext : {".prn"s, ".pdf"s}) {
        SCOPED_TRACE(ext);
        TempDir dir;
        auto p = make_printer("FAIL:" + dir.path);
        ASSERT_TRUE(p->ready());
        // Matching on the ending also catches the unfinished names, which carry the same .prn or
        // .pdf at their end.
        fileio::set_fault_hook([&](fileio::Op, const std::string& path) {
            return path.size() > 4 && path.substr(path.size() - 4) == ext ? ENOSPC : 0;
        });
        EXPECT_FALSE(print_job(*p, "C_SUBJEK", {two_sheets(), two_sheets()}));
        fileio::set_fault_hook(nullptr);
        EXPECT_TRUE(starts_with(p->why(), "Laporan tidak dicetak: ")) << p->why();
        EXPECT_TRUE(has(p->why(), "cakera penuh")) << p->why();
        // When the PDF fails, the printer stream written beside it has to go too, and no
        // unfinished file may stay.
        EXPECT_TRUE(file_names(dir.path).empty());
        // The next job starts afresh.
        EXPECT_TRUE(print_job(*p, "C_SUBJEK", {two_sheets()})) << p->why();
        EXPECT_EQ(file_names(dir.path).size(), 2u);
    }
}

TEST(Printer, DeviceTakesTheRawStream) {
    TempDir dir;
    for (int job = 0; job < 2; ++job) {
        SCOPED_TRACE(job);
        // A new FIFO for each job, since the reader ends for good as soon as the first writer
        // closes.
        FifoPrinter fifo(dir / ("lp" + std::to_string(job)));
        auto p = make_printer("PERANTI:" + fifo.path);
        ASSERT_TRUE(p->ready()) << p->why();
        // The middle piece has both a CR LF and a lone LF. They must arrive as sent, with the
        // pieces in order and nothing between them.
        ASSERT_TRUE(print_job(*p, "C_CALON", {SETUP, "\r\n  A\n", two_sheets()})) << p->why();
        EXPECT_EQ(fifo.received(), SETUP + "\r\n  A\n" + two_sheets());
    }
}

TEST(Printer, DeviceReadinessNeverOpensIt) {
    // A reader waiting on a FIFO would see an open and close as a whole,
    // empty job and go away before the real one.
    TempDir dir;
    FifoPrinter fifo(dir / "lp0");
    auto p = make_printer("PERANTI:" + fifo.path);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(p->ready()) << p->why();
    // Gives the reading thread time to wake up. Without the pause the flag could still be false
    // although a readiness test had opened the FIFO.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(fifo.writer_seen);
    ASSERT_TRUE(print_job(*p, "C_AGREGAT", {two_sheets()})) << p->why();
    EXPECT_EQ(fifo.received(), two_sheets());
}

TEST(Printer, FifoWithoutAReaderFailsAtOnce) {
    TempDir dir;
    ASSERT_EQ(mkfifo((dir / "lp0").c_str(), 0600), 0);
    auto p = make_printer("PERANTI:" + (dir / "lp0"));
    EXPECT_TRUE(p->ready()) << p->why();  // it is a FIFO; whether one reads shows at the job
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(print_job(*p, "C_CALON", {SETUP}));
    // An ordinary open for writing waits until a reader comes, which here is never. The limit
    // tells a prompt refusal from such a wait.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
    EXPECT_TRUE(has(p->why(), "tiada program yang membaca")) << p->why();
}

TEST(Printer, TerminalDeviceTakesTheStreamInRawMode) {
    // A serial or USB printer seen as a terminal: without raw mode its
    // line discipline sends every LF as CR LF.
    int master = -1, slave = -1;
    char name[256];
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    termios mode;
    ASSERT_EQ(tcgetattr(slave, &mode), 0);
    // The test means something only if the terminal starts out turning LF into CR LF; with that
    // already off, the bytes would match without raw mode.
    ASSERT_TRUE(mode.c_oflag & ONLCR);  // as a new terminal starts
    auto p = make_printer(std::string("PERANTI:") + name);
    ASSERT_TRUE(p->ready()) << p->why();
    // Has a lone LF as well as a CR LF, so an added CR would make the received bytes differ.
    const std::string stream = SETUP + "A\nB\r\n\x0f\xcd\xba\f\r";
    ASSERT_TRUE(print_job(*p, "C_CALON", {stream})) << p->why();
    std::string got;
    char buf[256];
    // The bytes may come in several reads, so they are gathered until the expected length is
    // reached, in at most 50 tries. The test holds the slave side open meanwhile, because on Linux
    // reading the master fails once no slave is open.
    for (int i = 0; i < 50 && got.size() < stream.size(); ++i) {
        const ssize_t n = ::read(master, buf, sizeof buf);
        if (n > 0) got.append(buf, static_cast<std::size_t>(n));
    }
    EXPECT_EQ(got, stream);
    ::close(slave);
    ::close(master);
}

TEST(Printer, DeviceThatIsNoDeviceIsRefusedAndNeverWritten) {
    TempDir dir;
    write_file(dir / "passwd", "root:x:0:0:root:/root:/bin/bash\n");
    std::filesystem::create_directories(dir / "lp");
    // A link has to be followed and judged by what it points to; otherwise the job would write
    // into the plain file behind it.
    std::filesystem::create_symlink(dir / "passwd", dir / "pautan");
    struct Case {
        std::string path, reason;
        bool at_start_up;  // a value the program can never use, reported then too
    };
    const Case cases[] = {
        {dir / "passwd", "fail biasa, bukan peranti", true},
        {dir / "pautan", "fail biasa, bukan peranti", true},
        {dir / "lp", "direktori", true},
        {dir / "tiada/lp0", "tidak wujud", false},  // never created: a missing device stays missing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        auto p = make_printer("PERANTI:" + c.path);
        EXPECT_FALSE(p->ready());
        EXPECT_TRUE(has(p->why(), c.path) && has(p->why(), c.reason)) << p->why();
        EXPECT_FALSE(print_job(*p, "C_CALON", {SETUP}));
        EXPECT_TRUE(starts_with(p->why(), "Laporan tidak dicetak: ")) << p->why();
        // Asked without making a printer. It reports a plain file or a directory, but stays empty
        // for a missing device, which may still be plugged in later.
        const std::string problem = printer_setting_problem("PERANTI:" + c.path);
        EXPECT_EQ(!problem.empty(), c.at_start_up) << problem;
        if (c.at_start_up) {
            EXPECT_TRUE(starts_with(problem, "Tetapan PENCETAK \"PERANTI:" + c.path + "\"") &&
                        has(problem, c.reason))
                << problem;
        }
    }
    // Each refused job above had bytes to send, so the unchanged contents show that neither the
    // path nor the link was written through.
    EXPECT_EQ(read_file(dir / "passwd"), "root:x:0:0:root:/root:/bin/bash\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "tiada"));
    EXPECT_TRUE(std::filesystem::is_empty(dir / "lp"));
}

TEST(Printer, DeviceThatFailsAfterReadinessIsAFailedJob) {
    // /dev/full opens for writing and refuses every byte.
    auto p = make_printer("PERANTI:/dev/full");
    ASSERT_TRUE(p->ready()) << p->why();
    ASSERT_TRUE(p->begin_job("C_PANGKAT"));
    // The failure shows at the first write and not only at the end. Later writes and end_job keep
    // failing, and the message still gives the first cause.
    EXPECT_FALSE(p->write(SETUP));
    EXPECT_FALSE(p->write("more"));
    EXPECT_FALSE(p->end_job());
    EXPECT_EQ(p->why(),
              "Laporan tidak dicetak: pencetak /dev/full tidak dapat ditulis: peranti penuh.");
}

// The program reading a FIFO (or a device) stops taking bytes mid-job.
// SIGPIPE is ignored, as the program does: the write fails with EPIPE.
TEST(Printer, DeviceWhoseReaderStopsIsAFailedJob) {
    TempDir dir;
    const auto old = std::signal(SIGPIPE, SIG_IGN);
    FifoPrinter fifo(dir / "lp0", 100);
    auto p = make_printer("PERANTI:" + fifo.path);
    ASSERT_TRUE(p->ready()) << p->why();
    std::string sheets;  // more than the pipe holds
    while (sheets.size() < 256 * 1024) sheets += two_sheets();
    const bool printed = print_job(*p, "C_CALON", {SETUP, sheets, sheets});
    std::signal(SIGPIPE, old);
    EXPECT_FALSE(printed);
    EXPECT_EQ(p->why(), "Laporan tidak dicetak: pencetak " + fifo.path +
                            " tidak dapat ditulis: peranti atau program yang membaca "
                            "berhenti menerima data.");
    EXPECT_EQ(fifo.received().size(), 100u);
}

// A file grown past the process's file-size limit: with SIGXFSZ ignored
// (as the program does) the write fails with EFBIG; the job is not
// printed, says why, and leaves no file at all.
TEST(Printer, FileJobPastTheFileSizeLimitLeavesNothing) {
    std::string stream;
    for (int i = 0; i < 40; ++i) stream += two_sheets();
    struct Case {
        const char* name;
        rlim_t bytes;
    };
    const Case cases[] = {
        {"the .prn cut short", stream.size() / 2},
        {"the .prn whole, the .pdf cut short", stream.size() + 1000},  // the .pdf is far larger
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        Child child([&](const ChildSide& side) {
            signal(SIGXFSZ, SIG_IGN);
            const rlimit lim{c.bytes, c.bytes};
            setrlimit(RLIMIT_FSIZE, &lim);
            auto p = make_printer("FAIL:" + dir.path);
            side.report(print_job(*p, "C_CALON", {stream}) ? "ya" : "tidak");
            side.report(p->why());
            side.report(std::to_string(file_names(dir.path).size()));
            return 0;
        });
        EXPECT_EQ(child.line(20000), "tidak");
        const std::string why = child.line(20000).value_or("");
        EXPECT_TRUE(starts_with(why, "Laporan tidak dicetak: ")) << why;
        EXPECT_TRUE(has(why, "fail melebihi had saiz fail yang dibenarkan")) << why;
        EXPECT_EQ(child.line(20000), "0");
        EXPECT_EQ(child.wait(), 0) << "ended by a signal";
    }
}

// Short of descriptors (a low RLIMIT_NOFILE, all but a few in use): the
// job prints, or says that too many files are open; it never blames a
// missing font package, and once descriptors are free again the next job
// makes both files (the font lookup was not spoilt for good).
TEST(Printer, FileJobShortOfDescriptorsSaysSo) {
    const std::string stream = two_sheets();
    for (int spare = 0; spare <= 6; ++spare) {
        SCOPED_TRACE(spare);
        TempDir dir;
        Child child([&](const ChildSide& side) {
            {
                // A job first, while descriptors are free: the undefined-
                // behaviour checks of the printer's types open a pipe the
                // first time and remember the answer.
                TempDir warm;
                auto w = make_printer("FAIL:" + warm.path);
                if (!print_job(*w, "C_CALON", {stream})) return 2;
            }
            FcFini();  // fontconfig unused so far, as at the program's first job
            const rlimit lim{64, 64};
            setrlimit(RLIMIT_NOFILE, &lim);
            std::vector<int> held;
            for (int fd; (fd = ::open("/dev/null", O_RDONLY)) >= 0;) held.push_back(fd);
            for (int i = 0; i < spare && !held.empty(); ++i) {
                ::close(held.back());
                held.pop_back();
            }
            auto p = make_printer("FAIL:" + dir.path);
            const bool printed = print_job(*p, "C_CALON", {stream});
            for (int fd : held) ::close(fd);
            side.report(printed ? "ya" : "tidak");
            side.report(p->why() + "|" + p->notice());
            side.report(std::to_string(file_names(dir.path).size()));
            const bool again = print_job(*p, "C_CALON", {stream});
            side.report(again && p->notice().empty() ? "ya" : p->why() + "|" + p->notice());
            return 0;
        });
        const std::string printed = child.line(20000).value_or("");
        const std::string told = child.line(20000).value_or("");
        const std::string files = child.line(20000).value_or("");
        const std::string again = child.line(20000).value_or("");
        EXPECT_EQ(child.wait(), 0);
        EXPECT_FALSE(has(told, "pasang pakej")) << told;
        if (printed == "ya" && told == "|") {
            EXPECT_EQ(files, "2");
        } else {
            EXPECT_TRUE(has(told, "terlalu banyak fail dibuka")) << told;
        }
        if (printed != "ya") {
            EXPECT_EQ(files, "0") << told;
        }
        EXPECT_EQ(again, "ya");
    }
}

// A CUPS scheduler of the test's own with a raw queue "laser" whose jobs
// go to a socket the test reads, as to a network printer; the test is
// skipped where no scheduler can be started.
class LaserQueue : public ::testing::Test {
protected:
    void SetUp() override {
        if (!cups.started()) GTEST_SKIP() << "no private cupsd: " << cups.why_not();
        ASSERT_TRUE(cups.add_raw_queue("laser", device.uri(), &out)) << out;
    }
    cupstest::PrivateCups cups;
    cupstest::SocketPrinter device;
    std::string out;
};

// LP:laser, PDF:laser and PDF: (laser made the default) read the same
// attributes.
TEST_F(LaserQueue, QueueReadinessAsCupsReportsIt) {
    ASSERT_TRUE(cups.admin({"lpadmin", "-d", "laser"}, &out)) << out;
    struct Step {
        const char* name;
        std::vector<std::string> admin;  // run first
        std::string why;                 // empty: ready
    };
    const Step steps[] = {
        {"enabled and accepting", {}, ""},
        {"rejecting jobs", {"cupsreject", "-r", "Kertas habis", "laser"},
         "Barisan cetak laser tidak menerima kerja cetak (Kertas habis)."},
        {"accepting again", {"cupsaccept", "laser"}, ""},
        {"disabled", {"cupsdisable", "-r", "Penutup terbuka", "laser"},
         "Barisan cetak laser tidak diaktifkan (Penutup terbuka)."},
        {"enabled again", {"cupsenable", "laser"}, ""},
    };
    for (const char* setting : {"LP:laser", "PDF:laser", "PDF:"}) {
        auto p = make_printer(setting);
        for (const Step& step : steps) {
            SCOPED_TRACE(std::string(setting) + ", " + step.name);
            if (!step.admin.empty()) {
                ASSERT_TRUE(cups.admin(step.admin, &out)) << out;
            }
            EXPECT_EQ(p->ready(), step.why.empty()) << p->why();
            EXPECT_EQ(p->why(), step.why);
        }
    }
    for (const char* setting : {"LP:tiada", "PDF:tiada"}) {
        auto unknown = make_printer(setting);
        EXPECT_FALSE(unknown->ready());
        EXPECT_EQ(unknown->why(), "Barisan cetak tiada tidak dikenali.");
    }
    ASSERT_TRUE(cups.admin({"lpadmin", "-x", "laser"}, &out)) << out;
    auto no_default = make_printer("PDF:");
    EXPECT_FALSE(no_default->ready());
    EXPECT_EQ(no_default->why(), "Sistem cetak (CUPS) tiada barisan cetak lalai.");

    // A scheduler that stops once a job has begun, and so at the next
    // readiness test.
    ASSERT_TRUE(cups.add_raw_queue("laser", device.uri(), &out)) << out;
    auto p = make_printer("LP:laser");
    ASSERT_TRUE(p->begin_job("C_CALON"));
    ASSERT_TRUE(p->write(two_sheets()));
    cups.stop();
    EXPECT_FALSE(p->end_job());
    EXPECT_EQ(p->why(), "Laporan tidak dicetak: sistem cetak (CUPS) tidak berjalan.");
    EXPECT_FALSE(p->last_place());
    EXPECT_FALSE(p->ready());
    EXPECT_EQ(p->why(), "Sistem cetak (CUPS) tidak berjalan.");
}

TEST(Printer, QueueWithoutItsSchedulerIsNotReady) {
    // No scheduler on this port.
    const std::string old = getenv("CUPS_SERVER") ? getenv("CUPS_SERVER") : "";
    const bool had = getenv("CUPS_SERVER") != nullptr;
    setenv("CUPS_SERVER", ("127.0.0.1:" + std::to_string(cupstest::free_port())).c_str(), 1);
    for (const char* setting : {"LP:laser", "PDF:laser", "PDF:"}) {
        SCOPED_TRACE(setting);
        auto p = make_printer(setting);
        EXPECT_FALSE(p->ready());
        EXPECT_EQ(p->why(), "Sistem cetak (CUPS) tidak berjalan.");
        EXPECT_FALSE(print_job(*p, "C_CALON", {SETUP}));
        EXPECT_EQ(p->why(), "Laporan tidak dicetak: sistem cetak (CUPS) tidak berjalan.");
    }
    if (had) setenv("CUPS_SERVER", old.c_str(), 1);
    else unsetenv("CUPS_SERVER");
}

// The PDF FAIL: writes beside the .prn, on the paper given.
std::string fail_pdf(const std::string& stream, pdf::Paper paper) {
    TempDir dir;
    auto file = make_printer("FAIL:" + dir.path, paper);
    EXPECT_TRUE(print_job(*file, "C_CALON", {stream})) << file->why();
    for (const auto& n : file_names(dir.path))
        if (n.ends_with(".pdf")) return read_file(dir / n);
    return "";
}

std::string without_dates(const std::string& pdf) {
    return std::regex_replace(pdf, std::regex("/(CreationDate|ModDate) \\(D:[^)]*\\)"), "/$1 ()");
}

TEST_F(LaserQueue, QueueJobsReachThePrinterAsFailWritesThem) {
    ASSERT_TRUE(cups.admin({"lpadmin", "-d", "laser"}, &out)) << out;
    const std::string s = two_sheets() + "\r\n\x0f\xcd\xba\xb3\x12\f\r";
    struct Case {
        std::string setting;
        pdf::Paper paper;
        bool raw;  // the stream itself, else the PDF
    };
    const Case cases[] = {
        {"LP:laser", pdf::Paper::A4, true},
        {"PDF:laser", pdf::Paper::A4, false},
        {"PDF:", pdf::Paper::Letter, false},
    };
    std::size_t sent = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        const std::string document = c.raw ? s : fail_pdf(s, c.paper);
        ASSERT_FALSE(document.empty());
        auto p = make_printer(c.setting, c.paper);
        ASSERT_TRUE(p->ready()) << p->why();
        ASSERT_TRUE(print_job(*p, "C_CALON", {s.substr(0, 5), s.substr(5)})) << p->why();
        const auto jobs = device.jobs(++sent);
        ASSERT_EQ(jobs.size(), sent) << cups.log();
        if (c.raw) {
            EXPECT_EQ(jobs.back(), document);  // byte for byte
        } else {
            EXPECT_TRUE(starts_with(jobs.back(), "%PDF-"));
            EXPECT_EQ(without_dates(jobs.back()), without_dates(document));
        }
        // Where it went: the queue and the job's id, as CUPS counts it.
        const auto place = p->last_place();
        ASSERT_TRUE(place.has_value());
        EXPECT_EQ(place->kind, PrinterKind::Queue);
        EXPECT_EQ(place->queue, "laser");
        const auto done = cups.jobs("laser", true);
        EXPECT_EQ(done.size(), sent);
        EXPECT_TRUE(std::find(done.begin(), done.end(), place->job_id) != done.end())
            << place->job_id;
        EXPECT_EQ(*std::max_element(done.begin(), done.end()), place->job_id);
    }

    // A queue that turns jobs away between the readiness test and the job.
    ASSERT_TRUE(cups.admin({"cupsreject", "laser"}, &out)) << out;
    auto p = make_printer("PDF:laser");
    EXPECT_FALSE(print_job(*p, "C_CALON", {s}));
    EXPECT_TRUE(starts_with(p->why(), "Laporan tidak dicetak: barisan cetak laser menolak"))
        << p->why();
    EXPECT_TRUE(has(p->why(), "not accepting jobs")) << p->why();
    EXPECT_FALSE(p->last_place());
}

// A job that fails once CUPS has created it (here its document is larger
// than the scheduler takes) is cancelled, not left waiting in the queue.
TEST(Printer, QueueJobThatFailsOnceCreatedIsCancelled) {
    cupstest::PrivateCups cups("MaxRequestSize 4k");
    if (!cups.started()) GTEST_SKIP() << "no private cupsd: " << cups.why_not();
    cupstest::SocketPrinter device;
    std::string out;
    ASSERT_TRUE(cups.add_raw_queue("laser", device.uri(), &out)) << out;
    auto p = make_printer("LP:laser");
    std::string big;
    while (big.size() < 256 * 1024) big += two_sheets();
    EXPECT_FALSE(print_job(*p, "C_CALON", {big}));
    EXPECT_TRUE(starts_with(p->why(), "Laporan tidak dicetak: ")) << p->why();
    EXPECT_FALSE(p->last_place());
    EXPECT_EQ(cups.jobs("laser"), std::vector<long>{}) << cups.log();
    EXPECT_EQ(cups.jobs("laser", true).size(), 1u) << cups.log();
}

TEST_F(LaserQueue, QueueJobThatCannotBeGatheredNeverReachesCups) {
    for (const char* setting : {"LP:laser", "PDF:laser"}) {
        SCOPED_TRACE(setting);
        auto p = make_printer(setting);
        fileio::set_fault_hook([](fileio::Op, const std::string&) { return ENOSPC; });
        EXPECT_FALSE(print_job(*p, "C_CALON", {two_sheets()}));
        fileio::set_fault_hook(nullptr);
        EXPECT_TRUE(has(p->why(), "cakera penuh")) << p->why();
        EXPECT_FALSE(p->last_place());
    }
    EXPECT_TRUE(cups.jobs("laser").empty());
    EXPECT_TRUE(cups.jobs("laser", true).empty());
}

// No program is run for a queue, whatever its name: not lp, not lpstat.
TEST(Printer, QueueRunsNoProgram) {
    cupstest::PrivateCups cups;
    cupstest::SocketPrinter device;
    std::string out;
    const bool queue = cups.started() && cups.add_raw_queue("laser", device.uri(), &out);
    TempDir dir;
    const std::string mark = dir / "ran";
    for (const char* prog : {"lpstat", "lp", "sh"})
        write_file(dir / prog, "#!/bin/sh\ntouch '" + mark + "'\n", true);
    FakePrograms fake(dir.path, false);
    for (const std::string& name : {"laser;touch " + mark, "$(touch " + mark + ")", "-h"s}) {
        for (const char* kind : {"LP:", "PDF:"}) {
            auto p = make_printer(kind + name);
            EXPECT_FALSE(p->ready());
            EXPECT_FALSE(print_job(*p, "C_CALON", {SETUP}));
        }
    }
    if (queue) {
        auto p = make_printer("LP:laser");
        EXPECT_TRUE(p->ready()) << p->why();
        EXPECT_TRUE(print_job(*p, "C_CALON", {SETUP})) << p->why();
        EXPECT_EQ(device.jobs(1), std::vector<std::string>{SETUP});
    }
    EXPECT_FALSE(std::filesystem::exists(mark));
}

TEST(Printer, PdfQueueWithoutItsFontIsNotReady) {
    TempDir dir;
    ASSERT_TRUE(offer_only_dejavu_sans(dir));
    EXPECT_EXIT(
        {
            setenv("FONTCONFIG_FILE", (dir / "fonts.conf").c_str(), 1);
            FcInitReinitialize();
            auto p = make_printer("PDF:laser");
            const bool ready = p->ready();
            std::fprintf(stderr, "%s\n", p->why().c_str());
            std::exit(ready ? 1 : 3);
        },
        ::testing::ExitedWithCode(3), "PDF tidak dapat dibuat: Fon DejaVu Sans Mono tiada");
}

// What a first start asks before it proposes PDF: in the settings file.
TEST(Printer, CupsDefaultIsAskedWithinItsTime) {
    {
        cupstest::PrivateCups cups;
        if (!cups.started()) GTEST_SKIP() << "no private cupsd: " << cups.why_not();
        cupstest::SocketPrinter device;
        std::string out;
        ASSERT_TRUE(cups.add_raw_queue("laser", device.uri(), &out)) << out;
        EXPECT_FALSE(cups_default_within(2));
        ASSERT_TRUE(cups.admin({"lpadmin", "-d", "laser"}, &out)) << out;
        EXPECT_TRUE(cups_default_within(2));
        cups.stop();
        EXPECT_FALSE(cups_default_within(2));
    }
    cupstest::SilentScheduler silent;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(cups_default_within(2));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    EXPECT_GE(silent.connections(), 1u);
}

TEST(Printer, HeadlessPrinterKeepsEveryJob) {
    HeadlessPrinter p;
    // Counts down with each call: two refusals, then ready.
    p.not_ready_times = 2;
    EXPECT_FALSE(p.ready());
    EXPECT_FALSE(p.ready());
    EXPECT_TRUE(p.ready());
    EXPECT_TRUE(print_job(p, "C_KODSUB", {SETUP, "A"}));
    p.fail_writes = true;
    EXPECT_FALSE(print_job(p, "C_CALON", {SETUP}));
    EXPECT_TRUE(starts_with(p.why(), "Laporan tidak dicetak: ")) << p.why();
    // The failed job is recorded too, and its ended flag stays false, so a test can tell a broken
    // job from a finished one.
    ASSERT_EQ(p.jobs.size(), 2u);
    EXPECT_EQ(p.jobs[0].name, "C_KODSUB");
    EXPECT_EQ(p.jobs[0].bytes, SETUP + "A");
    EXPECT_TRUE(p.jobs[0].ended);
    EXPECT_FALSE(p.jobs[1].ended);
}

TEST(Printer, InstalledPrinterIsTheProgramsPrinter) {
    auto* headless = install_printer(std::make_unique<HeadlessPrinter>());
    ASSERT_EQ(installed_printer(), headless);
    EXPECT_TRUE(installed_printer()->begin_job("C_PANGKAT"));
    EXPECT_TRUE(installed_printer()->write("abc"));
    EXPECT_TRUE(installed_printer()->end_job());
    EXPECT_EQ(static_cast<HeadlessPrinter*>(headless)->jobs.at(0).bytes, "abc");
    // Back to the one each job's settings name.
    EXPECT_EQ(install_printer(nullptr), nullptr);
    EXPECT_EQ(installed_printer(), nullptr);
}
