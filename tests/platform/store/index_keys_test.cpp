// An order whose keys change length over and over keeps the order a plain
// sort of the keys gives (its key block is repacked along the way).
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "platform/text/text.h"
#include "support/dbf_tools.h"
#include "platform/term/screen.h"
#include "platform/store/table.h"

namespace {

class IndexKeys : public dbftest::InTempDir {};

// (key, record number) in the order in force.
std::vector<std::pair<std::string, long>> walked() {
    std::vector<std::pair<std::string, long>> out;
    for (db_go_top(); !db_eof(); db_skip()) out.emplace_back(trim(db_get("NAMA")), db_recno());
    return out;
}

TEST_F(IndexKeys, KeysOfChangingLengthStayInOrder) {
    std::mt19937 rng(3);
    auto name = [&] { return std::string(rng() % 11, char('A' + rng() % 3)); };
    std::vector<RecordValues> records;
    for (int i = 0; i < 300; ++i) records.push_back({name()});
    std::string err;
    ASSERT_TRUE(db_create_filled("T.DBF", {{"NAMA", 'C', 10}}, records, &err)) << err;
    ASSERT_TRUE(db_use("T.DBF", "T", &err)) << err;
    ASSERT_TRUE(db_index_on([] { return trim(db_get("NAMA")); }, "trim(NAMA)", "T.IDX", &err));
    for (int round = 0; round < 40; ++round) {
        for (int i = 0; i < 200; ++i) {
            db_go_to(1 + long(rng() % 300));
            db_put("NAMA", name());
        }
        if (round % 10 == 0) {
            ASSERT_TRUE(db_append_blank());
            db_put("NAMA", name());
        }
        auto want = walked();
        std::sort(want.begin(), want.end());
        ASSERT_EQ(walked(), want) << "round " << round;
    }
}

// An order on fields read straight from the records: the same order and
// the same index file as the key written as a function, also after
// appends and changes; a position the table lacks reads as "".
TEST_F(IndexKeys, FieldKeyEqualsTheSameKeyAsAFunction) {
    std::mt19937 rng(5);
    auto text = [&](int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += char(i && rng() % 4 == 0 ? ' ' : 'A' + rng() % 4);
        return s;
    };
    std::vector<RecordValues> records;
    for (int i = 0; i < 500; ++i) records.push_back({text(3), text(5), std::to_string(rng() % 90), ""});
    // X is in neither key: writing it leaves the field order alone.
    const std::vector<FieldDef> layout{{"A", 'C', 3}, {"B", 'C', 5}, {"N", 'N', 2}, {"X", 'C', 2}};
    std::string err;
    for (const char* f : {"F.DBF", "G.DBF"}) ASSERT_TRUE(db_create_filled(f, layout, records, &err)) << err;
    ASSERT_TRUE(db_use("F.DBF", "F", &err)) << err;
    ASSERT_TRUE(db_index_on([] { return db_get(3) + db_get(1) + db_get(2); }, "N+A+B", "F.IDX", &err));
    ASSERT_TRUE(db_use("G.DBF", "G", &err)) << err;
    ASSERT_TRUE(db_index_on_fields({3, 0, 1, 2, 9}, "N+A+B", "G.IDX", &err)) << err;
    const std::string want = dbftest::read_file("F.IDX"), got = dbftest::read_file("G.IDX");
    EXPECT_EQ(got.substr(got.find("KEY")), want.substr(want.find("KEY")));  // after the table names

    auto order = [](const char* alias) {
        db_select(alias);
        std::vector<long> seq;
        for (db_go_top(); !db_eof(); db_skip()) seq.push_back(db_recno());
        return seq;
    };
    for (int i = 0; i < 300; ++i) {
        const long r = 1 + long(rng() % 520);
        const std::string a = text(3), n = std::to_string(rng() % 90);
        for (const char* alias : {"F", "G"}) {
            db_select(alias);
            if (r > db_reccount()) ASSERT_TRUE(db_append_blank());
            else db_go_to(r);
            db_put("X", text(2));
            db_put("A", a);
            db_put("X", text(2));
            db_put("N", n);
        }
    }
    EXPECT_EQ(order("G"), order("F"));
    // A walk in the order that writes X on its way meets every record once.
    const std::vector<long> before = order("G");
    std::vector<long> walked;
    for (db_go_top(); !db_eof(); db_skip()) {
        walked.push_back(db_recno());
        db_put("X", "ZZ");
    }
    EXPECT_EQ(walked, before);
}

}  // namespace
