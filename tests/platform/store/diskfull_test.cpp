// After a commit the disk refused: the table's pending changes dropped,
// so that the store reads as the file has it and no later commit brings
// the refused changes in.
#include <gtest/gtest.h>

#include <cerrno>

#include "support/dbf_tools.h"

using namespace dbftest;

namespace {

const std::vector<FieldDef> kFields = {{"NAMA", 'C', 6}, {"KOD", 'C', 2}};

std::vector<std::string> names() {
    std::vector<std::string> out;
    for (db_go_top(); !db_eof(); db_skip()) out.push_back(db_get("NAMA") + (db_deleted() ? "*" : ""));
    return out;
}

class Discard : public InTempDir {};

}  // namespace

TEST_F(Discard, ARefusedCommitIsForgottenAndTheNextOneWritesOnlyWhatFollows) {
    struct Case {
        const char* what;
        bool ordered;  // an index in force while the changes are made
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        {"record order", false, {"CAHAYA", "ALI   ", "BADRUL"}},
        {"index order", true, {"ALI   ", "BADRUL", "CAHAYA"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        db_close_all();
        ASSERT_TRUE(db_create_filled("T", kFields, {{"CAHAYA", "3"}, {"ALI", "1"}, {"BADRUL", "2"}}));
        ASSERT_TRUE(db_use("T", "T"));
        if (c.ordered) {
            ASSERT_TRUE(db_index_on([] { return db_get("NAMA"); }, "NAMA", "t.tmp"));
        }
        const std::string before = read_file("T.DBF");

        db_go_to(2);
        db_put("NAMA", "ZAINAL");
        db_go_to(1);
        db_delete();
        for (const char* n : {"DOLAH", "AMIN"}) {
            ASSERT_TRUE(db_append_blank());
            db_put("NAMA", n);
        }
        fileio::set_fault_hook([](fileio::Op, const std::string&) { return ENOSPC; });
        std::string err;
        EXPECT_FALSE(db_commit(&err));
        fileio::set_fault_hook({});
        ASSERT_EQ(read_file("T.DBF"), before);

        ASSERT_TRUE(db_discard(&err)) << err;
        EXPECT_EQ(db_reccount(), 3);
        EXPECT_EQ(db_recno(), c.ordered ? 2 : 1);  // the top
        EXPECT_EQ(names(), c.shown);
        ASSERT_TRUE(db_commit(&err)) << err;
        EXPECT_EQ(read_file("T.DBF"), before);  // nothing was pending any more

        // Changes made afterwards go in alone.
        ASSERT_TRUE(db_append_blank());
        db_put("NAMA", "EMBONG");
        ASSERT_TRUE(db_close("T", &err)) << err;
        const ReadTable read = dbfread("T.DBF");
        ASSERT_EQ(read.live.size(), 4u);
        EXPECT_TRUE(read.deleted.empty());
        EXPECT_EQ(read.live[1][0], hex("ALI   "));
        EXPECT_EQ(read.live[3][0], hex("EMBONG"));
    }
}

TEST_F(Discard, WithoutATableItSaysSo) {
    std::string err;
    EXPECT_FALSE(db_discard(&err));
    EXPECT_EQ(err, "Tiada jadual dipilih.");
}
