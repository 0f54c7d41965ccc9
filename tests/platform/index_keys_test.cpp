// An order whose keys change length over and over keeps the order a plain
// sort of the keys gives (its key block is repacked along the way).
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "dbf_tools.h"
#include "platform/screen.h"
#include "platform/table.h"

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

}  // namespace
