// Tables opened for reading under a shared lock: readers side by side,
// a writer refused while they hold the table and refusing them while it
// holds it, and no change reaching the file.
#include <gtest/gtest.h>

#include "dbf_tools.h"

namespace {

class SharedTable : public dbftest::InTempDir {
protected:
    void SetUp() override {
        InTempDir::SetUp();
        ASSERT_TRUE(db_create_filled("T.DBF", {{"NAMA", 'C', 4}}, {{"ALI"}, {"BOB"}}));
    }
};

TEST_F(SharedTable, ReadersBesideEachOtherNotBesideAWriter) {
    std::string err;
    ASSERT_TRUE(db_use_shared("t", "R1", &err)) << err;
    ASSERT_TRUE(db_use_shared("T.DBF", "R2", &err)) << err;
    EXPECT_EQ(db_get("NAMA"), "ALI ");
    EXPECT_EQ(db_reccount(), 2);
    EXPECT_FALSE(db_use("T", "W", &err));
    EXPECT_NE(err.find("sedang digunakan"), std::string::npos) << err;
    EXPECT_FALSE(db_create("T.DBF", {{"NAMA", 'C', 4}}, &err));
    db_close("R1");
    db_close("R2");

    ASSERT_TRUE(db_use("T", "W", &err)) << err;
    EXPECT_FALSE(db_use_shared("T", "R1", &err));
    EXPECT_NE(err.find("sedang digunakan"), std::string::npos) << err;
}

TEST_F(SharedTable, NothingIsWritten) {
    const std::string before = dbftest::read_file("T.DBF");
    std::string err;
    ASSERT_TRUE(db_use_shared("T", "R", &err)) << err;
    EXPECT_FALSE(db_put("NAMA", "XX"));
    EXPECT_FALSE(db_append_blank(&err));
    EXPECT_NE(err.find("hanya boleh dibaca"), std::string::npos) << err;
    db_delete();
    EXPECT_FALSE(db_deleted());
    EXPECT_TRUE(db_close("R", &err)) << err;
    EXPECT_EQ(dbftest::read_file("T.DBF"), before);
}

}  // namespace
