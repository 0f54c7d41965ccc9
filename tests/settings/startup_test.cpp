// The settings as the start-up reads them: the file written when it is
// missing, what cannot be used told, and every problem of the start-up in
// one alert before the banner.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <functional>

#include "support/dbf_tools.h"
#include "support/headless.h"
#include "platform/term/keys.h"
#include "settings/settings.h"
#include "shell/shell.h"

using dbftest::InTempDir;

namespace {

using StartUp = InTempDir;

// One load_settings call has to do both jobs here: put the missing file in place and return usable
// settings. A first start is no error, so no problem may come back with them.
TEST_F(StartUp, WritesTheSettingsFileWhenMissing) {
    const LoadedSettings read = load_settings(".");
    EXPECT_TRUE(read.problems.empty());
    EXPECT_TRUE(fileio::exists("RAPORIX.CFG"));
    EXPECT_EQ(read.settings.printer, "");
    EXPECT_EQ(GET_SEKOLA(read.settings), "");
}

// The lower-case name must be found as the settings file. On a case-sensitive file system the last
// check also proves that no second file was written under the upper-case name, which would leave
// two settings files side by side.
TEST_F(StartUp, ReadsTheSettingsFileThatIsThereWhateverItsCase) {
    dbftest::write_file("raporix.cfg", "SEKOLAH = SMK TAMAN MELATI\n");
    const LoadedSettings read = load_settings(".");
    EXPECT_TRUE(read.problems.empty());
    EXPECT_EQ(GET_SEKOLA(read.settings), "SMK TAMAN MELATI");
    EXPECT_FALSE(std::filesystem::exists("RAPORIX.CFG"));
}

// The subject master's problem and the settings file's come in the one
// alert before the banner, the subject master's first, as the start-up
// meets them.
TEST_F(StartUp, FilesProblemsThenTheSettingsProblemsInOneAlert) {
    dbftest::write_file("RAPORIX.CFG", "WARNA = BIRU\n");
    // The hook answers each file operation with an errno to fail it, or 0 to let it go on. Only
    // writes to DATAMP.DBF fail, so RAPORIX.CFG is still read and adds its own problem.
    fileio::set_fault_hook([](fileio::Op op, const std::string& path) {
        return op == fileio::Op::Write && path.ends_with("DATAMP.DBF") ? ENOSPC : 0;
    });
    reset_screen();
    HeadlessTerminal term;
    // With no keys scripted the run ends at the first key wait, so run_keys returns an empty
    // optional and final_screen() holds the alert still open.
    EXPECT_FALSE(run_keys(term, {}, [] { APPSTART(); }));
    // The hook stays in force until it is replaced, so it is cleared before the ASSERT lines,
    // which can leave the test early.
    fileio::set_fault_hook({});
    std::string shown;
    // Rows are joined from top to bottom, so a smaller offset in the joined text means higher on
    // the screen; the order check below relies on that.
    for (int r = 0; r < SCREEN_ROWS; ++r) shown += text_at(term.final_screen(), r, 0, SCREEN_COLS) + "\n";
    const auto master = shown.find("DATAMP.DBF"), setting = shown.find("baris 1: tetapan WARNA");
    ASSERT_NE(master, std::string::npos) << shown;
    ASSERT_NE(setting, std::string::npos) << shown;
    EXPECT_LT(master, setting) << shown;
    EXPECT_EQ(text_at(term.final_screen(), 7, 22, 34).find("RAPORIX"), std::string::npos);  // no banner yet
}

TEST_F(StartUp, ASettingsFileThatCannotBeWrittenIsReportedAndNotLeftEmpty) {
    // A full disk shows itself at the write or only when the data is
    // flushed to the disk.
    const std::pair<fileio::Op, const char*> cases[] = {
        {fileio::Op::Write, "Fail RAPORIX.CFG tidak dapat ditulis: cakera penuh."},
        {fileio::Op::Sync, "Fail RAPORIX.CFG tidak dapat disimpan ke cakera: cakera penuh."}};
    for (const auto& [failing, message] : cases) {
        SCOPED_TRACE(message);
        // The init capture gives the hook its own copy of the operation that is to fail in this
        // case.
        fileio::set_fault_hook([op_failing = failing](fileio::Op op, const std::string& path) {
            return op == op_failing && path.ends_with("RAPORIX.CFG") ? ENOSPC : 0;
        });
        const auto problems = load_settings(".").problems;
        fileio::set_fault_hook({});
        EXPECT_EQ(problems, std::vector<std::string>{message});
        std::vector<std::string> left;
        // Nothing at all may remain, neither an empty RAPORIX.CFG nor a partial file under another
        // name. The next case needs this too: load_settings tries to write only when the file is
        // missing.
        for (const auto& e : std::filesystem::directory_iterator(".")) left.push_back(e.path().string());
        EXPECT_TRUE(left.empty()) << left.front();
    }
    // With the fault gone, the same directory gets its file at the next load; 18 is the length of
    // the expected opening text.
    EXPECT_TRUE(load_settings(".").problems.empty());
    EXPECT_EQ(dbftest::read_file("RAPORIX.CFG").substr(0, 18), "# Tetapan RAPORIX.");
}

// However many lines are wrong, one alert before the banner: the first
// five problems and how many more; Enter, and the banner follows.
TEST_F(StartUp, ProgramShowsTheSettingsProblemsInOneAlertBeforeTheBanner) {
    std::string text = "SEKOLAH = SMK MELATI\n";
    for (int i = 2; i <= 9; ++i) text += "WARNA" + std::to_string(i) + " = BIRU\n";
    dbftest::write_file("RAPORIX.CFG", text + "tanpa tanda\n");  // problems of lines 2 to 10
    reset_screen();
    HeadlessTerminal first, second;
    EXPECT_FALSE(run_keys(first, {}, [] { APPSTART(); }));
    std::string shown;
    for (int r = 0; r < SCREEN_ROWS; ++r) shown += text_at(first.final_screen(), r, 0, SCREEN_COLS) + "\n";
    for (int line = 2; line <= 6; ++line)
        EXPECT_NE(shown.find("baris " + std::to_string(line) + ": tetapan WARNA"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("baris 7"), std::string::npos) << shown;
    EXPECT_NE(shown.find("... dan 4 masalah lagi."), std::string::npos) << shown;
    EXPECT_EQ(text_at(first.final_screen(), 7, 22, 34).find("RAPORIX"), std::string::npos);
    // The start-up runs again from the beginning on the unchanged file, so the alert returns.
    // Enter closes it, and the run then stops at the next key wait with the banner on the screen.
    EXPECT_FALSE(run_keys(second, {K_ENTER}, [] { APPSTART(); }));
    EXPECT_NE(text_at(second.final_screen(), 7, 22, 34).find("RAPORIX"), std::string::npos);
}

TEST_F(StartUp, PrinterSettingThatCanNeverWorkIsReportedWithItsValue) {
    // An ordinary file that exists, used by two cases: it is neither a device for PERANTI: nor a
    // directory for FAIL:.
    dbftest::write_file("biasa.txt", "");
    struct Case {
        std::string value, reason;  // reason empty: no problem at start-up
    };
    const Case cases[] = {
        {"CETAK:/dev/lp0", "gunakan FAIL:DIREKTORI"},
        {"PERANTI:biasa.txt", "fail biasa, bukan peranti"},
        {"PERANTI:.", "direktori"},
        {"FAIL:biasa.txt", "bukan direktori"},
        {"LP:laser;rm", "nama barisan cetak"},
        {"PERANTI:/dev/usb/lp9", ""},  // a printer not plugged in yet
        {"FAIL:CETAKAN", ""},
        {"LP:laser", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // PENCETAK stands on the second line, hence "baris 2" in the expected message.
        dbftest::write_file("RAPORIX.CFG", "SEKOLAH = SMK MELATI\nPENCETAK = " + c.value + "\n");
        const auto [settings, problems] = load_settings(".");
        if (c.reason.empty()) {
            EXPECT_TRUE(problems.empty()) << problems.front();
            continue;
        }
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_NE(problems[0].find("baris 2: Tetapan PENCETAK \"" + c.value + "\" tidak sah"),
                  std::string::npos)
            << problems[0];
        EXPECT_NE(problems[0].find(c.reason), std::string::npos) << problems[0];
        EXPECT_EQ(settings.printer, c.value);  // kept: the readiness dialog says why again
    }
}

TEST_F(StartUp, SettingsFileThatIsNoFileIsReportedAndNeverWrittenThrough) {
    struct Case {
        const char* what;
        std::function<void()> make;
        std::string reason;
    };
    const Case cases[] = {
        {"a link to nothing",
         [] { std::filesystem::create_symlink("tiada/RAPORIX.CFG", "RAPORIX.CFG"); },
         "ialah pautan ke tiada/RAPORIX.CFG yang tidak wujud"},
        {"a link to a link to nothing",
         [] {
             // Here the first link does lead to an existing entry, lain.cfg, and only the end of
             // the chain is missing. A write through RAPORIX.CFG would create hilang.cfg, which
             // the check below rules out.
             std::filesystem::create_symlink("hilang.cfg", "lain.cfg");
             std::filesystem::create_symlink("lain.cfg", "RAPORIX.CFG");
         },
         "yang tidak wujud"},
        {"a directory", [] { std::filesystem::create_directory("RAPORIX.CFG"); }, "ialah direktori"},
        {"a FIFO", [] { mkfifo("RAPORIX.CFG", 0600); }, "bukan fail biasa"},  // and no wait for a writer
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs the name RAPORIX.CFG free, as create_symlink throws when it is taken.
        // remove_all deletes a link itself, not what it points to.
        for (const auto& e : std::filesystem::directory_iterator("."))
            if (e.path().filename() != "DATAMP.DBF") std::filesystem::remove_all(e.path());
        c.make();
        const auto [settings, problems] = load_settings(".");
        ASSERT_EQ(problems.size(), 1u);
        // A find result of 0 means that the message begins with this text.
        EXPECT_EQ(problems[0].find("Fail tetapan RAPORIX.CFG"), 0u) << problems[0];
        EXPECT_NE(problems[0].find(c.reason), std::string::npos) << problems[0];
        EXPECT_NE(problems[0].find("tiada fail ditulis"), std::string::npos) << problems[0];
        EXPECT_EQ(settings.printer, "");
        EXPECT_EQ(GET_SEKOLA(settings), "");
        EXPECT_FALSE(std::filesystem::exists("tiada"));
        EXPECT_FALSE(std::filesystem::exists("hilang.cfg"));
    }
    // A link to a file is followed.
    std::filesystem::remove_all("RAPORIX.CFG");
    dbftest::write_file("sebenar.cfg", "SEKOLAH = SMK PAUTAN\n");
    // The name is free again only because the FIFO of the last case was removed above.
    std::filesystem::create_symlink("sebenar.cfg", "RAPORIX.CFG");
    const LoadedSettings linked = load_settings(".");
    EXPECT_TRUE(linked.problems.empty());
    EXPECT_EQ(GET_SEKOLA(linked.settings), "SMK PAUTAN");
}

}  // namespace
