#include "fileset/startup.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/dbf_tools.h"

using dbftest::InTempDir;

namespace {

using StartUp = InTempDir;

TEST_F(StartUp, WritesTheSubjectMasterWhenMissing) {
    EXPECT_TRUE(start_up_files().empty());
    EXPECT_TRUE(fileio::exists("DATAMP.DBF"));
    ASSERT_TRUE(db_use("DATAMP.DBF", "MP_TM_SPM"));
    EXPECT_GT(db_reccount(), 0);
    EXPECT_GT(db_field_pos("KOD_MP") * db_field_pos("NAMA_MP") * db_field_pos("KUMPULAN"), 0);
}

TEST_F(StartUp, KeepsTheFilesThatAreThere) {
    ASSERT_TRUE(db_create("datamp.dbf",
                          {{"KOD_MP", 'C', 7}, {"NAMA_MP", 'C', 34}, {"KUMPULAN", 'C', 1}}));
    const std::string master = dbftest::read_file("datamp.dbf");
    EXPECT_TRUE(start_up_files().empty());
    EXPECT_EQ(dbftest::read_file("datamp.dbf"), master);
    EXPECT_FALSE(std::filesystem::exists("DATAMP.DBF"));
}

}  // namespace
