// Printing to a FAIL: directory when the disk refuses the job's files: an
// alert in Malay, no part of a job left, the tables untouched, and the
// print menu again.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "support/dbf_tools.h"
#include "report_tools.h"
#include "reports/printmenu.h"

using namespace reporttest;

namespace {

class PrintFault : public ReportTest {};

int files_in(const std::string& dir) {
    int n = 0;
    std::error_code ec;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir, ec)) ++n;
    return n;
}

}  // namespace

TEST_F(PrintFault, ARefusedJobSaysWhyLeavesNoFileAndThePrintMenuComesBack) {
    a1_table(set, {{{"Bil_A", "03(A1)/9MP"}, {"Jumlah", "4"}}});
    const std::string table = dbftest::read_file("A_SET.DBF");
    install_printer(make_printer("FAIL:CETAKAN"));
    // "2. BILANGAN (1A)", " YA  " to the readiness question, OK to the alert.
    const std::vector<int> keys = {'2', K_ENTER, K_ENTER};
    struct Case {
        const char* ext;
        int error;
        const char* why;
    };
    for (const Case& c : {Case{".prn", ENOSPC, "cakera penuh"}, Case{".pdf", EIO, "ralat cakera"}}) {
        SCOPED_TRACE(c.ext);
        fileio::set_fault_hook([&c](fileio::Op, const std::string& path) {
            return path.ends_with(c.ext) ? c.error : 0;
        });
        EXPECT_FALSE(run(keys, [this] { MENU_CETAK(set, settings); }));  // waits in the print menu
        fileio::set_fault_hook({});
        EXPECT_TRUE(was_shown("Laporan tidak dicetak: ")) << screen_text();
        EXPECT_TRUE(was_shown(c.why)) << screen_text();
        EXPECT_EQ(files_in("CETAKAN"), 0);
        EXPECT_EQ(dbftest::read_file("A_SET.DBF"), table);
        const Screen& menu = term.final_screen();
        EXPECT_EQ(text_at(menu, 8, 21, 33), "2. BILANGAN (1A)                 ");
        for (int r = 0; r < SCREEN_ROWS; ++r)
            EXPECT_EQ(text_at(menu, r, 0, SCREEN_COLS).find("tidak dicetak"), std::string::npos);
    }
    // The disk takes writes again: the same keys print the job.
    EXPECT_FALSE(run({'2', K_ENTER}, [this] { MENU_CETAK(set, settings); }));
    EXPECT_EQ(files_in("CETAKAN"), 2);
}
