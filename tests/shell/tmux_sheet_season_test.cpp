// A season from a candidate sheet with every grade, as a secretary runs
// it: the real program in tmux at 80 x 25. The first try of the sheet
// has faults, listed in the tall alert; corrected, it is read again and
// the set goes from the import straight to the main menu, no candidate's
// form shown. The tables are read back with python3-dbfread.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/text/text.h"
#include "support/dbf_tools.h"
#include "support/landmarks.h"
#include "support/tmux.h"

namespace {

// The sheet of six candidates of two centres, graded A+ to G; `sex3` is
// the third row's Jantina and `grade4` the fourth row's Sejarah.
void write_sheet(const std::string& sex3, const std::string& grade4) {
    bool ok = false;
    dbftest::run_python(R"(
import sys, openpyxl
wb = openpyxl.Workbook()
ws = wb.active
ws.append(["No Pusat", "Angka Giliran", "Nama", "No KP", "Jantina", "Keturunan", "Kelas",
           "Kehadiran", "1103 Bahasa Melayu", "1249 Sejarah", "1449 Matematik"])
ws.append(["JEA01", "0001", "NUR AISYAH", "080312105678", "P", "Melayu", "5A", "H", "A+", "A", "B+"])
ws.append(["JEA01", "0002", "TAN WEI MING", "080401105679", sys.argv[1], "Cina", "5B", "", "C", "G", "A-"])
ws.append(["JEA01", "0003", "RAJU A/L MUTHU", "080501105680", "L", "India", "5A", "X", "x", "x", "x"])
ws.append(["JEB02", "0001", "SITI ZULAIKHA", "080601105681", "P", "Orang Asli", "5C", "", "B", sys.argv[2], "D"])
ws.append(["JEB02", "0002", "AHMAD FAIZ", "080701105682", "L", "Melayu", "5C", "H", "E", "TH", "C+"])
ws.append(["JEB02", "0003", "LIM MEI", "080801105683", "P", "Cina", "5C", "H", "A", "A", "A"])
wb.save("S/CALON.xlsx")
)", sex3 + " " + grade4, &ok);
    ASSERT_TRUE(ok);
}

class SheetSeasonTmux : public dbftest::InTempDir {};

}  // namespace

TEST_F(SheetSeasonTmux, AGradedSheetGoesStraightToTheMainMenu) {
    if (!tmuxtest::available()) GTEST_SKIP() << "tmux missing";
    std::filesystem::create_directories("S");
    write_sheet("M", "Z");
    tmuxtest::Tmux t(dir_);
    t.start();
    ASSERT_TRUE(t.new_set("SPM26", true, {"S/"}));

    // The tall alert, rows 4 to 20, one fault a line.
    ASSERT_TRUE(t.wait_for_in(5, 8, "CALON.xlsx tidak diterima: 2 kesalahan."));
    EXPECT_EQ(t.at(4, 5, 2), U"\u2554\u2550");
    EXPECT_EQ(t.at(20, 73, 2), U"\u2550\u255D");
    EXPECT_TRUE(t.wait_for_in(6, 16, "CALON.xlsx baris 3, lajur Jantina: 'M' tidak dikenali (L atau P)."));
    EXPECT_TRUE(t.wait_for_in(6, 16, "CALON.xlsx baris 5, lajur 1249 Sejarah: gred 'Z' tiada dalam"));
    EXPECT_FALSE(std::filesystem::exists("SPM26.DBF"));

    // Corrected; OK, and the same centre's directory again.
    write_sheet("L", "B+");
    t.keys("Enter");
    ASSERT_TRUE(t.wait_for(landmark::CENTRE_DIR));
    t.text("S/");
    t.keys("Enter");
    // No form: every candidate is keyed already.
    for (int i = 0; i < 200 && t.row(landmark::MAIN_MENU.row).find("1. Analisis Data") == std::string::npos; ++i) {
        EXPECT_EQ(t.row(8).find("Kehadiran:"), std::string::npos) << "a candidate's form";
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(t.wait_for(landmark::MAIN_MENU));

    const dbftest::ReadRows rows = dbftest::dbfread_rows("SPM26.DBF");
    ASSERT_EQ(rows.size(), 6u);
    std::string seen;
    for (const auto& r : rows)
        seen += trim(r.at("NO_PUSAT")) + r.at("NO_CALON") + r.at("KEHADIRAN") + r.at("MP_1103") +
                r.at("MP_1249") + r.at("MP_1449") + trim(r.at("BIL_APLUS")) + r.at("LAYAKSIJIL") + " ";
    EXPECT_EQ(seen,
              "JEA010001H01311 JEA010002H69202 JEA010003XTTT02 JEB020001H43701 "
              "JEB020002H8T502 JEB020003H11101 ");
    // The analyses are made: the pass-count table counts the six.
    EXPECT_FALSE(dbftest::dbfread_rows("P_SPM26.DBF").empty());

    t.text("5");
    ASSERT_TRUE(t.wait_for(landmark::NEW_SET));
    t.text("3");
    EXPECT_EQ(t.exit_status(), "0");
}
