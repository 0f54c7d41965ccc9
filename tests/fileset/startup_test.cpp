/*
 * Runs start_up_files() without and with a subject master: it returns an empty result both times,
 * writes DATAMP.DBF if none exists and leaves an existing datamp.dbf byte for byte.
 */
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
    OpenTable master;
    ASSERT_TRUE(db_open("DATAMP.DBF", "MP_TM_SPM", &master));
    EXPECT_GT(master->reccount(), 0);
    // One position of 0 makes the product 0, so a single check covers the three fields.
    EXPECT_GT(master->field_pos("KOD_MP") * master->field_pos("NAMA_MP") *
                  master->field_pos("KUMPULAN"),
              0);
}

TEST_F(StartUp, KeepsTheFilesThatAreThere) {
    ASSERT_TRUE(db_create("datamp.dbf",
                          {{"KOD_MP", 'C', 7}, {"NAMA_MP", 'C', 34}, {"KUMPULAN", 'C', 1}}));
    const std::string master = dbftest::read_file("datamp.dbf");
    EXPECT_TRUE(start_up_files().empty());
    EXPECT_EQ(dbftest::read_file("datamp.dbf"), master);
    // This looks for the exact spelling, so it needs a file system that tells case apart.
    EXPECT_FALSE(std::filesystem::exists("DATAMP.DBF"));
}

}  // namespace
