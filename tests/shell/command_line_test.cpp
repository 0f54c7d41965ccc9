// The command line: the parser on its own, and the real program run from
// a shell (no terminal) and in tmux.
#include "shell/command_line.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "support/dbf_tools.h"
#include "support/tmux.h"

namespace fs = std::filesystem;

namespace {

// Returns 40 plus the number of arguments, so the status alone shows both that the table's
// function ran and how many arguments reached it.
int fake_ringkasan(const std::vector<std::string>& args) { return 40 + static_cast<int>(args.size()); }
const SubcommandEntry TABLE[] = {{"ringkasan", fake_ringkasan}};

using CommandLineParse = dbftest::InTempDir;

// Each row is parsed on its own against the entries made here. They must exist before the loop,
// because the parser looks at the disk: a missing name, a plain file and a directory give three
// different results.
TEST_F(CommandLineParse, OptionsDirectoriesAndErrors) {
    fs::create_directory("kerja");
    // Its name begins with a dash, so it can be reached only after "--". Without that, the parser
    // reads such a word as an option.
    fs::create_directory("-kerja");
    // Shares its name with the table's subcommand. Written "./ringkasan" it no longer equals that
    // name, so it is taken as a directory.
    fs::create_directory("ringkasan");
    std::ofstream("fail.txt") << "x";
    struct Case {
        std::vector<std::string> args;
        CommandAction action;
        const char* dir_or_error;  // the directory, or a part of the error
        // Compared for Error rows only; in the other rows the value is a filler.
        bool with_usage;
    };
    const Case cases[] = {
        {{}, CommandAction::Start, "", false},
        {{"kerja"}, CommandAction::Start, "kerja", false},
        {{"--", "-kerja"}, CommandAction::Start, "-kerja", false},
        {{"-h"}, CommandAction::Help, "", false},
        {{"--help"}, CommandAction::Help, "", false},
        {{"kerja", "--help"}, CommandAction::Help, "", false},
        {{"-V"}, CommandAction::Version, "", false},
        {{"--version"}, CommandAction::Version, "", false},
        // The first of the options decides.
        {{"--help", "--bogus"}, CommandAction::Help, "", false},
        {{"--bogus", "--help"}, CommandAction::Error, "raporix: pilihan --bogus tidak dikenali.", true},
        {{"-x"}, CommandAction::Error, "pilihan -x tidak dikenali", true},
        {{"-hV"}, CommandAction::Error, "pilihan -hV tidak dikenali", true},
        {{"--", "--help"}, CommandAction::Error, "direktori --help tidak wujud", false},
        {{"tiada"}, CommandAction::Error, "raporix: direktori tiada tidak wujud.", false},
        {{"fail.txt"}, CommandAction::Error, "raporix: fail.txt bukan direktori.", false},
        {{"kerja", "kerja"}, CommandAction::Error, "hanya satu direktori", true},
        // Only a first argument names a subcommand.
        {{"kerja", "ringkasan"}, CommandAction::Error, "hanya satu direktori", true},
        {{"./ringkasan"}, CommandAction::Start, "./ringkasan", false},
    };
    for (const Case& c : cases) {
        std::string args;
        // Puts a space before each argument, so the trace for the first row, which has none, is
        // empty.
        for (const auto& a : c.args) args += " " + a;
        SCOPED_TRACE(args);
        const CommandLine line = parse_command_line(c.args, TABLE);
        EXPECT_EQ(line.action, c.action);
        if (c.action == CommandAction::Start) {
            EXPECT_EQ(line.directory, c.dir_or_error);
        } else if (c.action == CommandAction::Error) {
            // A search for a part, so a row may hold the whole message or only the words that tell
            // its error from the others.
            EXPECT_NE(line.error.find(c.dir_or_error), std::string::npos) << line.error;
            EXPECT_EQ(line.with_usage, c.with_usage);
            EXPECT_EQ(line.error.find('\n'), std::string::npos);  // one line
        }
    }
}

TEST_F(CommandLineParse, ASubcommandTakesEveryArgumentAfterItsName) {
    fs::create_directory("ringkasan");  // never taken for the directory
    // Both "--tsv" and "-h" would be judged by the parser if they stood first. After the
    // subcommand's name they must come through unread, in their order.
    const CommandLine line = parse_command_line({"ringkasan", "--tsv", "-h", "SPM26"}, TABLE);
    ASSERT_EQ(line.action, CommandAction::Subcommand);
    EXPECT_EQ(line.args, (std::vector<std::string>{"--tsv", "-h", "SPM26"}));
    // The three arguments after the name give 40 + 3; the name itself is not passed on.
    EXPECT_EQ(run_without_screen(line), 43);
    // The program's own table names both subcommands.
    for (const char* name : {"ringkasan", "eksport"})
        EXPECT_EQ(parse_command_line({name}).action, CommandAction::Subcommand) << name;
}

// The parser turns one word, "--pdf=FILE", into the two words "--pdf" and "FILE", so the
// subcommand has a single form to handle. Each row gives the words typed after the name and the
// words expected in args.
TEST_F(CommandLineParse, AValuedOptionWithEqualsReachesTheSubcommandSplit) {
    struct Case {
        std::vector<std::string> args, given;
    };
    // The cut is at the first "=", so "--pdf=x=y.pdf" keeps "x=y.pdf" whole. "--pdf=" yields an
    // empty word instead of none; if that word were dropped, the "S1" after it would be taken for
    // the file name.
    const Case cases[] = {
        {{"--pdf=a.pdf", "S1"}, {"--pdf", "a.pdf", "S1"}},
        {{"--pdf=", "S1"}, {"--pdf", "", "S1"}},
        {{"--pdf=x=y.pdf"}, {"--pdf", "x=y.pdf"}},
        {{"--pdf", "a.pdf"}, {"--pdf", "a.pdf"}},
        // Only that option, and only before "--".
        {{"--tsv=1", "--pdfx=a"}, {"--tsv=1", "--pdfx=a"}},
        {{"--", "--pdf=S1"}, {"--", "--pdf=S1"}},
    };
    for (const Case& c : cases) {
        // The name has to come first for the parser to choose the subcommand. It is absent from
        // the resulting args, so the expected lists leave it out.
        std::vector<std::string> args{"ringkasan"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(parse_command_line(args, TABLE).args, c.given) << c.args[0];
    }
    // Same function under another name: the word now stays in one piece, so the split depends on
    // the subcommand's name and not on what the table calls.
    const SubcommandEntry other[] = {{"eksport", fake_ringkasan}};
    EXPECT_EQ(parse_command_line({"eksport", "--pdf=a"}, other).args, std::vector<std::string>{"--pdf=a"});
}

// What run_without_screen writes on each stream, and its exit status.
struct Output {
    int status;
    std::string out, err;
};

// Parses with the program's own table and runs the result against two temporary files in place of
// the standard streams, then reads both back. Only for command lines that need no screen.
Output without_screen(const std::vector<std::string>& args) {
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    Output o{run_without_screen(parse_command_line(args), out, err), {}, {}};
    // Pairs each stream with the string it fills. The strings are reached by pointer, so the loop
    // writes into o itself.
    for (auto [f, text] : {std::pair{out, &o.out}, std::pair{err, &o.err}}) {
        // Goes back to the start, and also makes the switch from writing to reading that a stdio
        // stream requires.
        std::rewind(f);
        char buf[4096];
        // Reads until fread gives 0, so text longer than the buffer is appended piece by piece.
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text->append(buf, n);
        std::fclose(f);
    }
    return o;
}

TEST(CommandLineRun, HelpVersionAndUsageErrors) {
    const Output help = without_screen({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    // rfind with position 0 tries only the start of the text, so this holds only if the usage line
    // comes first.
    EXPECT_EQ(help.out.rfind(std::string(USAGE_LINE) + "\n", 0), 0u) << help.out;
    for (const char* word : {"-h, --help", "-V, --version", "DIREKTORI", "DATAMP.DBF", "RAPORIX.CFG",
                             "README", "man"})
        EXPECT_NE(help.out.find(word), std::string::npos) << word;

    const Output version = without_screen({"-V"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "raporix " RAPORIX_VERSION "\n");
    // Pins the number itself, since the check above would follow any value of the macro. A new
    // version has to be entered here and in the program's rows below.
    EXPECT_EQ(std::string(RAPORIX_VERSION), "1.0.0");

    const Output bad = without_screen({"--warna"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.out, "");
    EXPECT_EQ(bad.err, "raporix: pilihan --warna tidak dikenali.\n" + std::string(USAGE_LINE) + "\n");
}

// On Linux every write to /dev/full fails with "no space left". The type is checked too, because
// an ordinary file of that name would accept the text.
bool full_device_here() {
    struct stat st;
    return stat("/dev/full", &st) == 0 && S_ISCHR(st.st_mode);
}

TEST(CommandLineRun, HelpOrVersionThatCannotBeWrittenIsAnError) {
    if (!full_device_here()) GTEST_SKIP() << "/dev/full is not a character device here";
    for (const char* arg : {"--help", "-V"}) {
        SCOPED_TRACE(arg);
        std::FILE* full = std::fopen("/dev/full", "w");
        ASSERT_NE(full, nullptr);
        std::FILE* err = std::tmpfile();
        // The stream is buffered, so a short text fails only when it is flushed. Status 1
        // therefore needs the flush and its check inside the call; the fclose below would come too
        // late.
        EXPECT_EQ(run_without_screen(parse_command_line({arg}), full, err), 1);
        std::fclose(full);
        std::rewind(err);
        // Zero-filled and read to one byte less than its size, so it stays a terminated string for
        // the failure message.
        char buf[512] = {};
        const std::size_t n = std::fread(buf, 1, sizeof buf - 1, err);
        std::fclose(err);
        EXPECT_NE(std::string(buf, n).find("tidak dapat ditulis ke output: cakera penuh."), std::string::npos)
            << buf;
    }
}

// The real program run from a shell in an empty directory, without a
// terminal: status, what it printed, and the files it left (none).
struct ProgramRun {
    int status;
    std::string out, err;
    std::vector<std::string> files;
};

// The shell splits args into words, while dir stands in single quotes and so must not contain one.
// Both outputs are captured inside dir and removed again before the listing.
ProgramRun run_program(const std::string& dir, const std::string& args) {
    const std::string cmd = "cd '" + dir + "' && TERM=dumb '" RAPORIX_BINARY "' " + args +
                            " </dev/null >out.txt 2>err.txt";
    const int raw = std::system(cmd.c_str());
    // system returns a wait status, whose exit code has meaning only after a normal exit; -1
    // stands for any other end and matches no expected status.
    ProgramRun r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, {}, {}, {}};
    auto slurp = [&](const char* name) {
        std::ifstream in(dir + "/" + name);
        std::ostringstream s;
        s << in.rdbuf();
        fs::remove(dir + "/" + name);
        return s.str();
    };
    r.out = slurp("out.txt");
    r.err = slurp("err.txt");
    // Has to follow both slurp calls, which delete out.txt and err.txt; otherwise the captures
    // would count as files the program left. Sorted afterwards, as the iteration order is
    // unspecified.
    for (const auto& e : fs::recursive_directory_iterator(dir))
        r.files.push_back(fs::relative(e.path(), dir).string());
    std::sort(r.files.begin(), r.files.end());
    return r;
}

using ProgramCommandLine = dbftest::InTempDir;

TEST_F(ProgramCommandLine, AnswersFromAShellAndWritesNothing) {
    const std::string dir = fs::current_path().string();
    fs::create_directory("kerja");
    struct Case {
        const char* args;
        int status;
        const char* out;  // at the start of standard output
        const char* err;  // in standard error
    };
    const Case cases[] = {
        {"--help", 0, "Penggunaan: raporix [PILIHAN] [DIREKTORI]\n", ""},
        {"-h kerja", 0, "Penggunaan: raporix", ""},
        {"--version", 0, "raporix 1.0.0\n", ""},
        {"-V", 0, "raporix 1.0.0\n", ""},
        {"--cetak", 2, "", "raporix: pilihan --cetak tidak dikenali.\nPenggunaan: raporix [PILIHAN]"},
        {"tiada", 2, "", "raporix: direktori tiada tidak wujud.\n"},
        {"kerja kerja", 2, "", "hanya satu direktori"},
        {"ringkasan", 2, "", "Penggunaan: raporix ringkasan"},
        // --pdf=FILE is --pdf FILE.
        {"ringkasan --tsv --pdf=x.pdf", 2, "", "--tsv dan --pdf tidak boleh digunakan bersama."},
        {"ringkasan --pdf= SPM26", 2, "", "--pdf perlu nama fail."},
        // A directory that exists, but no terminal: nothing is written there either.
        {"kerja", 1, "", "perlu terminal"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const ProgramRun r = run_program(dir, c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out.rfind(c.out, 0), 0u) << r.out;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        // Searching for an empty string always succeeds, so a row that expects silence needs this
        // exact comparison.
        if (!*c.err) {
            EXPECT_EQ(r.err, "");
        }
        // The listing is recursive, so a file written inside kerja would show up as well.
        EXPECT_EQ(r.files, std::vector<std::string>{"kerja"});
    }
}

TEST_F(ProgramCommandLine, HelpToAFullOutputExitsOneWithAMessage) {
    if (!full_device_here()) GTEST_SKIP() << "/dev/full is not a character device here";
    const std::string cmd = "'" RAPORIX_BINARY "' --help >/dev/full 2>err.txt";
    const int raw = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 1);
    std::ifstream in("err.txt");
    std::string err((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(err, "raporix: teks bantuan tidak dapat ditulis ke output: cakera penuh.\n");
}

// A working directory that takes no file: told before the screen starts,
// with the reason and how to copy it, exit status 1, nothing written.
// Root writes everywhere, so root runs the program as nobody.
TEST_F(ProgramCommandLine, AnUnwritableWorkingDirectoryIsToldBeforeTheScreen) {
    const fs::path here = fs::current_path();
    fs::create_directory("demo");
    std::ofstream("demo/RAPORIX.CFG") << "SEKOLAH = SMK CONTOH\n";
    std::string as_user;
    if (geteuid() == 0) {
        if (std::system("command -v setpriv >/dev/null") != 0) GTEST_SKIP() << "setpriv missing";
        // Replaces the mode with 0755, so that the other user can pass through this directory to
        // reach demo.
        fs::permissions(here, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
        as_user = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    }
    // Done after the configuration file is made. Only the write bits go; reading and entering demo
    // still work.
    fs::permissions("demo", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    const std::string dir = (here / "demo").string();
    // Two passes from inside demo: once naming it by its full path, once with no argument. Both
    // must give the same message with the full path.
    for (const std::string& args : {std::string(" '") + dir + "'", std::string()}) {
        SCOPED_TRACE(args);
        // With a terminal name but none there: the directory is told first.
        const std::string cmd = "cd demo && TERM=xterm " + as_user + "'" RAPORIX_BINARY "'" + args +
                                " </dev/null >../out.txt 2>../err.txt";
        // The shell opens the two redirections itself, before setpriv changes the user, and "../"
        // puts them beside demo, which takes no new file.
        const int raw = std::system(cmd.c_str());
        ASSERT_TRUE(WIFEXITED(raw));
        EXPECT_EQ(WEXITSTATUS(raw), 1);
        std::ifstream err_in("err.txt"), out_in("out.txt");
        const std::string err((std::istreambuf_iterator<char>(err_in)), {});
        const std::string out((std::istreambuf_iterator<char>(out_in)), {});
        EXPECT_EQ(out, "");
        EXPECT_EQ(err, "Direktori kerja " + dir + " tidak boleh ditulis: tiada kebenaran.\n"
                       "Salin direktori itu ke tempat yang boleh ditulis dan mulakan di sana:\n"
                       "  cp -r " + dir + " ~/demo && raporix ~/demo\n");
    }
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator("demo")) files.push_back(e.path().filename().string());
    EXPECT_EQ(files, std::vector<std::string>{"RAPORIX.CFG"});
    // Without the owner's write bit, an ordinary user could not delete the file in demo when the
    // temporary directory is cleared.
    fs::permissions("demo", fs::perms::owner_write, fs::perm_options::add);
}

TEST_F(ProgramCommandLine, TheDirectoryArgumentIsWhereTheProgramWorks) {
    if (!tmuxtest::available()) GTEST_SKIP() << "tmux missing";
    const fs::path here = fs::current_path();
    fs::create_directory("kerja");
    tmuxtest::Tmux t(here);
    t.start("tmux-256color", false, "kerja");
    // Waits for the banner before sending a key, and for the menu before Escape, so no key arrives
    // ahead of its screen.
    ASSERT_TRUE(t.wait_for(7, 22, U"        RAPORIX VERSI 2001        "));
    t.keys("x");
    ASSERT_TRUE(t.wait_for(9, 32, U" 1. Fail Baru "));
    t.keys("Escape");
    EXPECT_EQ(t.exit_status(), "0");
    // Listed after the exit status has come, from the parent directory, so a file written beside
    // kerja instead of in it would fail the comparison.
    std::vector<std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(here))
        files.push_back(fs::relative(e.path(), here).string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"kerja", "kerja/DATAMP.DBF", "kerja/RAPORIX.CFG"}));
}

}  // namespace
