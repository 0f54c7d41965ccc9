// Indexes: a controlling order kept in memory beside the table, and its
// file in the current directory.
//
// Index file format (ours): the text lines "RAPORIX INDEX 1", "TABLE "
// + table file, "KEY " + key text, "COUNT " + records, "WIDTH " + key
// width, each ended by "\n"; then, in index order, one entry per record:
// the record number (4 bytes, little endian) and the key blank-padded to
// the width.
#include <algorithm>
#include <string_view>
#include <utility>

#include "platform/file_io.h"
#include "platform/table.h"
#include "platform/table_area.h"

namespace {

struct ByKey {
    const std::vector<std::string>& keys;
    bool operator()(std::uint32_t a, std::uint32_t b) const {
        int c = keys[a - 1].compare(keys[b - 1]);
        return c < 0 || (c == 0 && a < b);
    }
};

// Every record's key, evaluated with the table current on the record.
std::vector<std::string> all_keys(Table& t, const std::function<std::string()>& key) {
    std::vector<std::string> keys;
    keys.reserve(t.count);
    const long saved = t.recno;
    for (long n = 1; n <= static_cast<long>(t.count); ++n) {
        t.recno = n;
        keys.push_back(key());
    }
    t.recno = saved;
    return keys;
}

std::vector<std::uint32_t> sorted_records(const std::vector<std::string>& keys) {
    // Sorting the keys beside their record numbers keeps the comparisons
    // in cache; equal keys fall back on the record number.
    std::vector<std::pair<std::string_view, std::uint32_t>> pairs;
    pairs.reserve(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i)
        pairs.emplace_back(keys[i], static_cast<std::uint32_t>(i + 1));
    std::sort(pairs.begin(), pairs.end());
    std::vector<std::uint32_t> seq;
    seq.reserve(pairs.size());
    for (const auto& p : pairs) seq.push_back(p.second);
    return seq;
}

std::string index_image(const Table& t, const TableOrder& o) {
    std::size_t width = 0;
    for (const std::string& k : o.keys) width = std::max(width, k.size());
    std::string image = "RAPORIX INDEX 1\nTABLE " + t.path + "\nKEY " + o.text + "\nCOUNT " +
                        std::to_string(o.seq.size()) + "\nWIDTH " + std::to_string(width) + "\n";
    image.reserve(image.size() + o.seq.size() * (4 + width));
    for (std::uint32_t n : o.seq) {
        for (int b = 0; b < 4; ++b) image.push_back(static_cast<char>(n >> (8 * b) & 0xFF));
        const std::string& k = o.keys[n - 1];
        image += k;
        image.append(width - k.size(), ' ');
    }
    return image;
}

}  // namespace

std::size_t order_find(const TableOrder& o, std::uint32_t recno) {
    auto it = std::lower_bound(o.seq.begin(), o.seq.end(), recno, ByKey{o.keys});
    return static_cast<std::size_t>(it - o.seq.begin());
}

void order_refresh(Table& t) {
    TableOrder& o = *t.order;
    const auto n = static_cast<std::uint32_t>(t.recno);
    std::string key = o.key();
    if (n > o.keys.size()) {  // just appended
        o.keys.push_back(std::move(key));
    } else {
        if (o.keys[n - 1] == key) return;
        o.seq.erase(o.seq.begin() + static_cast<long>(order_find(o, n)));
        o.keys[n - 1] = std::move(key);
    }
    std::size_t at = order_find(o, n);
    o.seq.insert(o.seq.begin() + static_cast<long>(at), n);
    o.pos = at;
}

void order_rebuild(Table& t) {
    TableOrder& o = *t.order;
    o.keys = all_keys(t, o.key);
    o.seq = sorted_records(o.keys);
}

bool db_index_on(std::function<std::string()> key, const std::string& key_text,
                 const std::string& index_file, std::string* err) {
    Table* t = current_table();
    if (!t) {
        if (err) *err = "Tiada jadual dipilih.";
        return false;
    }
    TableOrder o;
    o.key = std::move(key);
    o.text = key_text;
    o.keys = all_keys(*t, o.key);
    o.seq = sorted_records(o.keys);
    const std::string path = fileio::resolve(index_file);
    if (!fileio::replace_whole(path, index_image(*t, o), nullptr, err)) return false;
    t->order = std::move(o);
    db_go_top();
    return true;
}

std::string db_index_key() {
    Table* t = current_table();
    return t && t->order ? t->order->text : std::string();
}

void db_clear_order() {
    Table* t = current_table();
    if (t) t->order.reset();
}
