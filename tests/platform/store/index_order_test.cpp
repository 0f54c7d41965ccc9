// The index order and its file against a plain reading of what they must
// be: records sorted by key bytes, equal keys in record order, and the
// file's entries in that order with each key padded to the widest.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "support/dbf_tools.h"
#include "platform/store/file_io.h"
#include "platform/store/table.h"

namespace {

class IndexOrder : public dbftest::InTempDir {};

// A table of n records whose key is keys[recno - 1], indexed to "K.TMP".
void index_over(const std::vector<std::string>& keys) {
    ASSERT_TRUE(db_create_filled("K", {{"N", 'N', 6}}, std::vector<RecordValues>(keys.size())));
    ASSERT_TRUE(db_use("K", "K"));
    std::string err;
    ASSERT_TRUE(db_index_on([&keys] { return keys[std::size_t(db_recno() - 1)]; }, "K->N", "K.TMP", &err))
        << err;
}

std::vector<std::uint32_t> expected_order(const std::vector<std::string>& keys) {
    std::vector<std::uint32_t> seq(keys.size());
    for (std::size_t i = 0; i < seq.size(); ++i) seq[i] = static_cast<std::uint32_t>(i + 1);
    std::stable_sort(seq.begin(), seq.end(),
                     [&keys](std::uint32_t a, std::uint32_t b) { return keys[a - 1] < keys[b - 1]; });
    return seq;
}

std::string expected_file(const std::vector<std::string>& keys) {
    std::size_t width = 0;
    for (const auto& k : keys) width = std::max(width, k.size());
    const auto seq = expected_order(keys);
    std::string image = "RAPORIX INDEX 1\nTABLE K.DBF\nKEY K->N\nCOUNT " +
                        std::to_string(seq.size()) + "\nWIDTH " + std::to_string(width) + "\n";
    for (std::uint32_t n : seq) {
        for (int b = 0; b < 4; ++b) image += static_cast<char>(n >> (8 * b) & 0xFF);
        image += keys[n - 1] + std::string(width - keys[n - 1].size(), ' ');
    }
    return image;
}

std::vector<std::uint32_t> walked_order() {
    std::vector<std::uint32_t> seq;
    for (db_go_top(); !db_eof(); db_skip()) seq.push_back(static_cast<std::uint32_t>(db_recno()));
    return seq;
}

std::string file_bytes(const char* name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Keys from a small alphabet (NUL, blank, digits, a byte above 127) so
// that many share their first 16 bytes or differ only past them.
std::vector<std::string> random_keys(std::size_t n, std::size_t min_len, std::size_t max_len,
                                     unsigned seed) {
    const std::string alphabet = std::string("\0 09\xC9\xFF", 6);
    std::mt19937 rng{seed};
    std::vector<std::string> keys(n);
    for (auto& k : keys) {
        const std::size_t len = min_len + rng() % (max_len - min_len + 1);
        k = std::string(len, '0');
        // a shared stem makes the tail decide
        for (std::size_t i = len > 14 ? 14 : 0; i < len; ++i) k[i] = alphabet[rng() % alphabet.size()];
    }
    return keys;
}

TEST_F(IndexOrder, HandPickedKeysAroundTheSixteenthByte) {
    const std::vector<std::string> keys = {
        "B", "A", "", "A", std::string("A\0", 2), "AB",
        "0123456789ABCDEF", "0123456789ABCDEE", "0123456789ABCDEFG", "0123456789ABCDEF",
        "0123456789ABCDEF\x01", "0123456789ABCDEF\xFF", "0123456789ABCDEF0", "\xFF", "\x80"};
    index_over(keys);
    EXPECT_EQ(walked_order(), expected_order(keys));
    EXPECT_EQ(file_bytes("K.TMP"), expected_file(keys));
}

struct KeyShape {
    std::size_t min_len, max_len;
};
void PrintTo(const KeyShape& s, std::ostream* os) { *os << s.min_len << " to " << s.max_len << " bytes"; }

class IndexOrderShapes : public IndexOrder, public ::testing::WithParamInterface<KeyShape> {};

TEST_P(IndexOrderShapes, RandomKeysSortAsTheirBytesInRecordOrderWhenEqual) {
    const KeyShape shape = GetParam();
    const auto keys = random_keys(3000, shape.min_len, shape.max_len, 7u + unsigned(shape.max_len));
    index_over(keys);
    EXPECT_EQ(walked_order(), expected_order(keys));
    EXPECT_EQ(file_bytes("K.TMP"), expected_file(keys));
}

// One width up to 16 (the board's identity card number and subject code
// is 16), one width above, and widths that vary.
INSTANTIATE_TEST_SUITE_P(Widths, IndexOrderShapes,
                         ::testing::Values(KeyShape{16, 16}, KeyShape{9, 9}, KeyShape{20, 20},
                                           KeyShape{0, 24}, KeyShape{15, 17}));

// Keys of one width pack into a number each when the bytes that occur at
// each place are few (digits: the board's numbers and codes); keys of
// any byte at every place do not, and are sorted another way. Both give
// the same order.
TEST_F(IndexOrder, KeysThatPackAndKeysThatDoNotSortAlike) {
    std::mt19937 rng{11};
    for (const std::string& alphabet : {std::string("0123456789"), std::string(" 13"), std::string()}) {
        std::vector<std::string> keys(5000, std::string(16, ' '));
        for (auto& k : keys)
            for (char& c : k)
                c = alphabet.empty() ? char(rng() % 256) : alphabet[rng() % alphabet.size()];
        SCOPED_TRACE(alphabet.empty() ? "every byte" : alphabet);
        db_close_all();
        index_over(keys);
        EXPECT_EQ(walked_order(), expected_order(keys));
        EXPECT_EQ(file_bytes("K.TMP"), expected_file(keys));
    }
}

// Under a batch an index file is held, not written: each name (whatever
// its case) keeps its latest order, and the write leaves each held file
// exactly as a build without the batch would have; a batch that ends
// unwritten leaves nothing behind.
TEST_F(IndexOrder, HeldIndexFilesAreWrittenOnceAsTheLastOrderOfEachName) {
    const std::vector<std::string> first = {"B", "A", "C"}, last = {"Z", "X", "Y", "W"};
    int index_file_ops = 0;  // of any kind, on any name ending in .TMP
    fileio::set_fault_hook([&index_file_ops](fileio::Op, const std::string& path) {
        index_file_ops += path.find(".TMP") != std::string::npos || path.find(".tmp") != std::string::npos;
        return 0;
    });
    {
        IndexFileBatch batch;
        index_over(first);
        db_close_all();
        std::string err;
        ASSERT_TRUE(db_create_filled("K", {{"N", 'N', 6}}, std::vector<RecordValues>(last.size())));
        ASSERT_TRUE(db_use("K", "K"));
        ASSERT_TRUE(db_index_on([&last] { return last[std::size_t(db_recno() - 1)]; }, "K->N", "k.tmp",
                                &err));
        EXPECT_EQ(walked_order(), expected_order(last));  // the order is in force as ever
        ASSERT_TRUE(db_create_filled("L", {{"N", 'N', 6}}, std::vector<RecordValues>(1)));
        ASSERT_TRUE(db_use("L", "L"));
        ASSERT_TRUE(db_index_on([] { return std::string("Q"); }, "L->N", "L.TMP", &err));
        EXPECT_EQ(index_file_ops, 0);
        EXPECT_FALSE(std::filesystem::exists("K.TMP") || std::filesystem::exists("k.tmp") ||
                     std::filesystem::exists("L.TMP"));
        ASSERT_TRUE(db_write_held_indexes(&err)) << err;
        EXPECT_GT(index_file_ops, 0);
        EXPECT_EQ(file_bytes("K.TMP"), expected_file(last));
        EXPECT_FALSE(std::filesystem::exists("k.tmp"));
        EXPECT_EQ(file_bytes("L.TMP").substr(0, 27), "RAPORIX INDEX 1\nTABLE L.DBF");
        std::filesystem::remove("L.TMP");
        ASSERT_TRUE(db_index_on([] { return std::string("Q"); }, "L->N", "L.TMP", &err));
    }
    fileio::set_fault_hook({});
    EXPECT_FALSE(std::filesystem::exists("L.TMP"));
    // Without a batch the file is written at once, as before.
    db_close_all();
    index_over(first);
    EXPECT_EQ(file_bytes("K.TMP"), expected_file(first));
}

}  // namespace
