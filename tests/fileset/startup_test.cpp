#include "fileset/startup.h"

#include <gtest/gtest.h>

#include "support/dbf_tools.h"
#include "support/headless.h"
#include "fileset/settings.h"
#include "platform/term/keys.h"
#include "shell/shell.h"

using dbftest::InTempDir;

namespace {

using StartUp = InTempDir;

TEST_F(StartUp, WritesTheSubjectMasterAndTheSettingsFileWhenMissing) {
    EXPECT_TRUE(start_up_files().empty());
    EXPECT_TRUE(fileio::exists("DATAMP.DBF"));
    EXPECT_TRUE(fileio::exists("RAPORIX.CFG"));
    ASSERT_TRUE(db_use("DATAMP.DBF", "MP_TM_SPM"));
    EXPECT_GT(db_reccount(), 0);
    EXPECT_GT(db_field_pos("KOD_MP") * db_field_pos("NAMA_MP") * db_field_pos("KUMPULAN"), 0);
}

TEST_F(StartUp, KeepsTheFilesThatAreThere) {
    ASSERT_TRUE(db_create("datamp.dbf",
                          {{"KOD_MP", 'C', 7}, {"NAMA_MP", 'C', 34}, {"KUMPULAN", 'C', 1}}));
    const std::string master = dbftest::read_file("datamp.dbf");
    dbftest::write_file("raporix.cfg", "SEKOLAH = SMK TAMAN MELATI\n");
    EXPECT_TRUE(start_up_files().empty());
    EXPECT_EQ(dbftest::read_file("datamp.dbf"), master);
    EXPECT_FALSE(std::filesystem::exists("DATAMP.DBF"));
    EXPECT_EQ(GET_SEKOLA(), "SMK TAMAN MELATI");
}

TEST_F(StartUp, ProgramShowsEachSettingsProblemBeforeTheBanner) {
    dbftest::write_file("RAPORIX.CFG", "SEKOLAH = SMK MELATI\nWARNA = BIRU\ntanpa tanda\n");
    reset_screen();
    HeadlessTerminal first, second;
    EXPECT_FALSE(run_keys(first, {}, [] { APPSTART(); }));
    const std::string box = text_at(first.final_screen(), 12, 7, 66);
    EXPECT_NE(box.find("WARNA"), std::string::npos) << box;
    EXPECT_EQ(text_at(first.final_screen(), 7, 22, 34).find("RAPORIX"), std::string::npos);
    // Enter closes it and the next problem follows.
    EXPECT_FALSE(run_keys(second, {K_ENTER}, [] { APPSTART(); }));
    const std::string next = text_at(second.final_screen(), 12, 7, 66);
    EXPECT_NE(next.find("baris 3"), std::string::npos) << next;
}

}  // namespace
