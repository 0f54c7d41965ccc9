// The PENCETAK that a first start proposes in the settings file it
// writes: PDF: when CUPS names a default destination at once, else the
// FAIL:CETAKAN default; CUPS is asked only then.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "settings/settings.h"
#include "support/cupsd.h"
#include "support/dbf_tools.h"

using namespace std::literals;

namespace {

using FirstSettings = dbftest::InTempDir;

bool has_line(const std::string& text, const std::string& line) {
    return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

TEST_F(FirstSettings, ProposePdfWhenCupsNamesADefaultDestination) {
    cupstest::PrivateCups cups;
    if (!cups.started()) GTEST_SKIP() << "no private cupsd: " << cups.why_not();
    cupstest::SocketPrinter device;
    std::string out;
    ASSERT_TRUE(cups.add_raw_queue("laser", device.uri(), &out)) << out;
    struct Case {
        const char* name;
        std::vector<std::string> admin;  // run first
        bool pdf;
    };
    const Case cases[] = {
        {"a queue, none the default", {}, false},
        {"laser the default", {"lpadmin", "-d", "laser"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.admin.empty()) {
            ASSERT_TRUE(cups.admin(c.admin, &out)) << out;
        }
        std::filesystem::remove("RAPORIX.CFG");
        EXPECT_TRUE(load_settings(".").problems.empty());
        const std::string text = dbftest::read_file("RAPORIX.CFG");
        EXPECT_EQ(has_line(text, "PENCETAK = PDF:"), c.pdf) << text;
        EXPECT_EQ(has_line(text, "# PENCETAK = FAIL:CETAKAN"), !c.pdf) << text;
        // As every print job reads it.
        const LoadedSettings again = reload_settings(".");
        EXPECT_TRUE(again.problems.empty());
        EXPECT_EQ(again.settings.printer, c.pdf ? "PDF:" : "");
    }
}

TEST_F(FirstSettings, ProposeFailWhenCupsDoesNotAnswerInTwoSeconds) {
    cupstest::SilentScheduler silent;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(load_settings(".").problems.empty());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    EXPECT_GE(silent.connections(), 1u);
    EXPECT_TRUE(has_line(dbftest::read_file("RAPORIX.CFG"), "# PENCETAK = FAIL:CETAKAN"));
}

TEST_F(FirstSettings, CupsIsNotAskedWhenNoFileIsWritten) {
    cupstest::SilentScheduler silent;
    // Read again as a print job starts: a missing file is not written.
    EXPECT_TRUE(reload_settings(".").problems.empty());
    EXPECT_FALSE(std::filesystem::exists("RAPORIX.CFG"));
    // An existing file is read as it is, never changed.
    dbftest::write_file("raporix.cfg", "SEKOLAH = SMK MELATI\n");
    EXPECT_TRUE(load_settings(".").problems.empty());
    EXPECT_EQ(dbftest::read_file("raporix.cfg"), "SEKOLAH = SMK MELATI\n");
    EXPECT_EQ(silent.connections(), 0u);
}

}  // namespace
