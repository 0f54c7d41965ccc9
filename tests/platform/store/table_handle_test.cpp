// Table handles: operations on the table they name, whichever is
// current; the owning handle closes its table; a table used from a thread
// other than its owner's stops the program.
#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

#include "platform/store/table.h"
#include "support/dbf_tools.h"

using namespace dbftest;

namespace {

class TableHandle : public InTempDir {
protected:
    void SetUp() override {
        InTempDir::SetUp();
        db_close_all();
        ASSERT_TRUE(db_create_filled("A.DBF", {{"KOD", 'C', 4}, {"N", 'N', 3}},
                                     {{"0003", "3"}, {"0001", "1"}, {"0002", "2"}}));
        ASSERT_TRUE(db_create_filled("B.DBF", {{"NAMA", 'C', 10}}, {{"ALI"}, {"SITI"}}));
    }
    void TearDown() override { db_close_all(); }
};

TEST_F(TableHandle, OperationsWorkOnTheirTableAndLeaveTheCurrentOne) {
    OpenTable a, b;
    ASSERT_TRUE(db_open("A", "A", &a));
    ASSERT_TRUE(db_open("B", "B", &b));
    EXPECT_EQ(db_alias(), "");  // opening into a holder leaves the current work area alone
    ASSERT_TRUE(db_select("B"));
    const TableRef t = a.get();

    // Reading and moving.
    EXPECT_EQ(t.reccount(), 3);
    EXPECT_EQ(t.get("KOD"), "0003");
    t.skip();
    EXPECT_EQ(t.getn("N"), 1);
    // An order built through the handle, its key read from it.
    ASSERT_TRUE(t.index_on_fields({t.field_pos("KOD")}, "KOD", "A.TMP"));
    std::string seen;
    for (t.go_top(); !t.eof(); t.skip()) seen += t.get("KOD") + " ";
    EXPECT_EQ(seen, "0001 0002 0003 ");
    ASSERT_TRUE(t.index_on([&](std::string& k) { k = t.get("N"); }, "N", "A2.TMP"));
    // Writing: a key changed through the handle moves the record.
    ASSERT_TRUE(t.go_to(2));
    ASSERT_TRUE(t.putn("N", 9));
    ASSERT_TRUE(t.append_blank());
    ASSERT_TRUE(t.put("KOD", "0000"));
    ASSERT_TRUE(t.putn("N", 0));
    seen.clear();
    for (t.go_top(); !t.eof(); t.skip()) seen += t.get("KOD") + " ";
    EXPECT_EQ(seen, "0000 0002 0003 0001 ");
    ASSERT_TRUE(t.commit());
    EXPECT_TRUE(t.locate([&] { return t.get("KOD") == "0003"; }));
    EXPECT_EQ(t.recno(), 1);

    // Meanwhile the current work area is B, on its first record.
    EXPECT_EQ(db_alias(), "B");
    EXPECT_EQ(db_recno(), 1);
    EXPECT_EQ(db_get("NAMA"), "ALI       ");
}

TEST_F(TableHandle, AFieldSliceOfAHandleIsItsTablesWhicheverIsCurrent) {
    OpenTable a, b;
    ASSERT_TRUE(db_open("A", "A", &a));
    ASSERT_TRUE(db_open("B", "B", &b));
    ASSERT_TRUE(db_select("B"));
    a->go_to(1);
    const struct {
        const char* field;
        std::size_t at, width;
        bool numeric;
        const char* read;
    } cases[] = {{"KOD", 1, 4, false, "0003"}, {"N", 5, 3, true, "  3"}, {"NAMA", 0, 0, false, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        const FieldSlice f(a.get(), a->field_pos(c.field));
        EXPECT_EQ(f.at, c.at);
        EXPECT_EQ(f.width, c.width);
        EXPECT_EQ(f.numeric, c.numeric);
        EXPECT_EQ(f.of(a->record_view()), c.read);
    }
    EXPECT_EQ(db_alias(), "B");
}

TEST_F(TableHandle, TheHolderClosesItsTableWithItsChanges) {
    {
        OpenTable a;
        ASSERT_TRUE(db_open("A", "A", &a));
        ASSERT_TRUE(a->append_blank());
        ASSERT_TRUE(a->put("KOD", "0004"));
        OpenTable moved = std::move(a);
        EXPECT_FALSE(a);
        EXPECT_TRUE(db_used("A"));
    }
    EXPECT_FALSE(db_used("A"));
    EXPECT_EQ(dbfread_rows("A.DBF").size(), 4u);
    // A read-only holder, and an empty handle that does nothing.
    OpenTable r;
    ASSERT_TRUE(db_open("A", "RA", &r, nullptr, true));
    std::string err;
    EXPECT_FALSE(r->writable(&err));
    EXPECT_FALSE(TableRef().go_to(1));
    EXPECT_TRUE(TableRef().eof());
    EXPECT_EQ(TableRef().get("KOD"), "");
}

// Two holders may name their tables alike (two sets open at once); a
// holder whose table a close-all took already closes nothing again.
TEST_F(TableHandle, HoldersShareAnAliasAndOutliveACloseAll) {
    OpenTable a, b;
    ASSERT_TRUE(db_open("A", "T", &a));
    ASSERT_TRUE(db_open("B", "T", &b));
    EXPECT_EQ(a->get("KOD"), "0003");
    EXPECT_EQ(b->get("NAMA"), "ALI       ");
    EXPECT_EQ(db_tables_open(), 2u);
    ASSERT_TRUE(a->put("KOD", "0009"));
    ASSERT_TRUE(db_close_all());
    EXPECT_EQ(db_tables_open(), 0u);
    EXPECT_EQ(dbfread_rows("A.DBF").front().at("KOD"), "0009");
    // A table opened since (perhaps where A's was) is not A's to close.
    OpenTable c;
    ASSERT_TRUE(db_open("A", "T", &c));
    EXPECT_TRUE(a.close());  // nothing left to close: no use of the table gone
    EXPECT_TRUE(b.close());
    EXPECT_EQ(db_tables_open(), 1u);
    EXPECT_EQ(c->get("KOD"), "0009");
}

// A table is read through the file layer: a read that fails opens
// nothing and says which file could not be read.
TEST_F(TableHandle, ATableThatCannotBeReadIsNotOpened) {
    fileio::set_fault_hook(
        [](fileio::Op op, const std::string& path) {
            return op == fileio::Op::Read && path.ends_with("A.DBF") ? EIO : 0;
        },
        fileio::Asked::ChangesOpensReads);
    OpenTable a;
    std::string err;
    EXPECT_FALSE(db_open("A", "A", &a, &err));
    fileio::set_fault_hook({});
    EXPECT_FALSE(a);
    EXPECT_FALSE(db_used("A"));
    EXPECT_NE(err.find("A.DBF"), std::string::npos) << err;
    EXPECT_NE(err.find("dibaca"), std::string::npos) << err;
    EXPECT_TRUE(db_open("A", "A", &a, &err)) << err;
}

#ifndef NDEBUG
// Work handed to another thread gets plain data: a table used there is a
// fault of the program, stopped at once.
TEST_F(TableHandle, ACallFromAnotherThreadStopsTheProgram) {
    OpenTable a;
    ASSERT_TRUE(db_open("A", "A", &a));
    ASSERT_TRUE(db_select("A"));  // for the operations on the current work area
    const TableRef t = a.get();
    EXPECT_DEATH(std::thread([t] { t.go_top(); }).join(), "jadual A digunakan dari benang lain");
    EXPECT_DEATH(std::thread([] { db_reccount(); }).join(), "jadual A digunakan dari benang lain");
}
#endif

}  // namespace
