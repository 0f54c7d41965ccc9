// Indexes: a controlling order kept in memory beside the table, and its
// file in the current directory.
//
// Index file format (ours): the text lines "RAPORIX INDEX 1", "TABLE "
// + table file, "KEY " + key text, "COUNT " + records, "WIDTH " + key
// width, each ended by "\n"; then, in index order, one entry per record:
// the record number (4 bytes, little endian) and the key blank-padded to
// the width.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

#include "platform/store/file_io.h"
#include "platform/store/table.h"
#include "platform/store/table_area.h"

namespace {

struct ByKey {
    const OrderKeys& keys;
    bool operator()(std::uint32_t a, std::uint32_t b) const {
        int c = keys[a - 1].compare(keys[b - 1]);
        return c < 0 || (c == 0 && a < b);
    }
};

// Every record's key, evaluated with the table current on the record.
OrderKeys all_keys(Table& t, const std::function<std::string()>& key) {
    OrderKeys keys;
    const long saved = t.recno;
    for (long n = 1; n <= static_cast<long>(t.count); ++n) {
        t.recno = n;
        const std::string k = key();
        if (n == 1) keys.reserve(t.count, std::size_t(t.count) * k.size());
        keys.push_back(k);
    }
    t.recno = saved;
    return keys;
}

// n bytes copied with loads and stores of up to eight bytes, the last
// ones overlapping (no call for each of many short keys).
void copy_short(char* to, const char* from, std::size_t n) {
    auto copy = [&](std::size_t at, auto word) {
        std::memcpy(&word, from + at, sizeof word);
        std::memcpy(to + at, &word, sizeof word);
    };
    if (n >= 8) {
        std::size_t i = 0;
        for (; i + 8 <= n; i += 8) copy(i, std::uint64_t());
        if (i < n) copy(n - 8, std::uint64_t());
    } else if (n >= 4) {
        copy(0, std::uint32_t());
        copy(n - 4, std::uint32_t());
    } else {
        for (std::size_t i = 0; i < n; ++i) to[i] = from[i];
    }
}

// A key's bytes from "from" on as one big-endian word, zero-padded, so
// that words compare as the bytes do.
std::uint64_t key_word(std::string_view key, std::size_t from) {
    std::uint64_t w = 0;
    if (from < key.size()) std::memcpy(&w, key.data() + from, std::min<std::size_t>(8, key.size() - from));
    if constexpr (std::endian::native == std::endian::little) w = __builtin_bswap64(w);
    return w;
}

// A record's place in the order: its number beside the first 16 bytes of
// its key.
struct SortEntry {
    std::uint64_t high, low;
    std::uint32_t recno;
};

// Bits that tell a record number from those before it: 1..n in "bits" bits.
int bits_for(std::size_t n) {
    int bits = 0;
    while (bits < 64 && (std::uint64_t(1) << bits) < n) ++bits;
    return bits;
}

// Sorts numbers by their bits from "low" up to "high" (exclusive), at
// most 11 bits a pass, least significant first: a stable radix sort, so
// the bits below "low" keep the order the numbers came in. A digit that
// is the same in every number takes no pass, and numbers already in
// order none at all.
void radix_sort(std::vector<std::uint64_t>& v, int low, int high) {
    if (high <= low || std::is_sorted(v.begin(), v.end())) return;
    const int passes = (high - low + 10) / 11, digit = (high - low + passes - 1) / passes;
    const std::size_t buckets = std::size_t(1) << digit;
    const std::uint64_t mask = buckets - 1;
    std::vector<std::uint32_t> count(std::size_t(passes) * buckets, 0);
    for (std::uint64_t x : v)
        for (int d = 0; d < passes; ++d) ++count[std::size_t(d) * buckets + (x >> (low + d * digit) & mask)];
    std::vector<std::uint64_t> other(v.size());
    for (int d = 0; d < passes; ++d) {
        std::uint32_t* c = &count[std::size_t(d) * buckets];
        const int shift = low + d * digit;
        if (c[v.front() >> shift & mask] == v.size()) continue;
        std::uint32_t at = 0;
        for (std::size_t b = 0; b < buckets; ++b) at += std::exchange(c[b], at);
        for (std::uint64_t x : v) other[c[x >> shift & mask]++] = x;
        v.swap(other);
    }
}

// The order of keys that all have one width of at most 16 bytes, when
// they pack into one number each: at each place of the key only the
// bytes that occur there are told apart, by their rank, and the places
// are digits of a number whose base at each place is the count of bytes
// that occur there (so numbers compare as the keys do, and ten digits at
// a place take a factor 10, not 16). The record's position fills the
// bits below, and a stable sort of the key's bits keeps equal keys in
// record order. Empty when they do not fit in 64 bits.
std::vector<std::uint32_t> packed_order(const OrderKeys& keys, std::size_t width) {
    const std::size_t n = keys.size();
    std::vector<std::array<std::uint8_t, 256>> rank(width);
    for (std::size_t i = 0; i < n; ++i) {
        const char* k = keys[i].data();
        for (std::size_t p = 0; p < width; ++p) rank[p][static_cast<unsigned char>(k[p])] = 1;
    }
    const int record_bits = bits_for(n);
    const std::uint64_t room = record_bits >= 64 ? 1 : std::uint64_t(1) << (64 - record_bits);
    std::uint64_t range = 1;  // of the key's numbers
    std::vector<std::size_t> places;  // those where keys differ, the last first
    std::vector<std::uint64_t> bases;  // the count of bytes that occur there
    for (std::size_t p = width; p-- > 0;) {
        std::uint64_t distinct = 0;
        for (auto& r : rank[p]) r = r ? std::uint8_t(distinct++) : 0;
        if (distinct < 2) continue;
        if (range > room / distinct) return {};
        range *= distinct;
        places.push_back(p);
        bases.push_back(distinct);
    }
    // What each byte at each place adds to the number: its rank times the
    // place's weight, so that a key's number is a sum of lookups.
    std::vector<std::array<std::uint64_t, 256>> worth(places.size());
    std::uint64_t weight = 1;
    for (std::size_t j = 0; j < places.size(); ++j) {
        for (std::size_t b = 0; b < 256; ++b) worth[j][b] = rank[places[j]][b] * weight;
        weight *= bases[j];
    }
    std::vector<std::uint64_t> packed(n);
    for (std::size_t i = 0; i < n; ++i) {
        std::uint64_t x = 0;
        const char* k = keys[i].data();
        for (std::size_t j = 0; j < places.size(); ++j) x += worth[j][static_cast<unsigned char>(k[places[j]])];
        packed[i] = x << record_bits | i;
    }
    radix_sort(packed, record_bits, record_bits + bits_for(std::size_t(range)));
    std::vector<std::uint32_t> order(n);
    const std::uint64_t low = (std::uint64_t(1) << record_bits) - 1;
    for (std::size_t i = 0; i < n; ++i) order[i] = static_cast<std::uint32_t>(packed[i] & low);
    return order;
}

// The record numbers in key order (equal keys in record order). Keys of
// one width that pack into a number each (the usual codes and numbers)
// are put in order by a radix sort. Others are sorted as entries, which
// keeps the comparisons in cache and in registers: only keys that share
// their first 16 bytes are compared in full, and equal keys fall back on
// the record number.
std::vector<std::uint32_t> sorted_order(const OrderKeys& keys) {
    std::size_t width = keys.size() ? keys[0].size() : 0;
    for (std::size_t i = 1; i < keys.size() && width <= 16; ++i)
        if (keys[i].size() != width) width = SIZE_MAX;
    if (keys.size() > 1 && width <= 16) {
        auto order = packed_order(keys, width);
        if (!order.empty()) {
            for (auto& n : order) ++n;  // positions to record numbers
            return order;
        }
    }
    std::vector<SortEntry> entries;
    entries.reserve(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i)
        entries.push_back({key_word(keys[i], 0), key_word(keys[i], 8), static_cast<std::uint32_t>(i + 1)});
    std::sort(entries.begin(), entries.end(), [&keys](const SortEntry& a, const SortEntry& b) {
        if (a.high != b.high) return a.high < b.high;
        if (a.low != b.low) return a.low < b.low;
        const std::string_view ka = keys[a.recno - 1];
        const std::string_view kb = keys[b.recno - 1];
        if (ka.size() != kb.size() || ka.size() > 16) {
            if (int c = ka.compare(kb)) return c < 0;
        }
        return a.recno < b.recno;
    });
    std::vector<std::uint32_t> seq;
    seq.reserve(entries.size());
    for (const SortEntry& e : entries) seq.push_back(e.recno);
    return seq;
}

std::string index_image(const Table& t, const TableOrder& o) {
    std::size_t width = 0;
    for (std::size_t i = 0; i < o.keys.size(); ++i) width = std::max(width, o.keys[i].size());
    std::string image = "RAPORIX INDEX 1\nTABLE " + t.path + "\nKEY " + o.text + "\nCOUNT " +
                        std::to_string(o.seq.size()) + "\nWIDTH " + std::to_string(width) + "\n";
    std::size_t at = image.size();
    image.resize(at + o.seq.size() * (4 + width), ' ');
    for (std::uint32_t recno : o.seq) {
        for (int b = 0; b < 4; ++b) image[at++] = static_cast<char>(recno >> (8 * b) & 0xFF);
        const std::string_view k = o.keys[recno - 1];
        copy_short(image.data() + at, k.data(), k.size());
        at += width;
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
        o.keys.push_back(key);
    } else {
        if (o.keys[n - 1] == key) return;
        o.seq.erase(o.seq.begin() + static_cast<long>(order_find(o, n)));
        o.keys.set(n - 1, key);
    }
    std::size_t at = order_find(o, n);
    o.seq.insert(o.seq.begin() + static_cast<long>(at), n);
    o.pos = at;
}

bool order_depends_on(const TableOrder& o, int pos) {
    return !o.key_fields || std::find(o.key_fields->begin(), o.key_fields->end(), pos) != o.key_fields->end();
}

void order_rebuild(Table& t) {
    TableOrder& o = *t.order;
    o.keys = all_keys(t, o.key);
    o.seq = sorted_order(o.keys);
}

namespace {

// Sorts the order's keys, writes its file and puts it in force.
bool put_in_force(Table& t, TableOrder o, const std::string& index_file, std::string* err) {
    o.seq = sorted_order(o.keys);
    const std::string path = fileio::resolve(index_file);
    // The index file is rebuilt whenever an order is needed and never read
    // back, so it is not worth a sync.
    if (!fileio::replace_whole(path, index_image(t, o), nullptr, err, false)) return false;
    t.order = std::move(o);
    db_go_top();
    return true;
}

Table* table_for_index(std::string* err) {
    Table* t = current_table();
    if (!t && err) *err = "Tiada jadual dipilih.";
    return t;
}

}  // namespace

bool db_index_on(std::function<std::string()> key, const std::string& key_text,
                 const std::string& index_file, std::string* err) {
    Table* t = table_for_index(err);
    if (!t) return false;
    TableOrder o;
    o.key = std::move(key);
    o.text = key_text;
    o.keys = all_keys(*t, o.key);
    return put_in_force(*t, std::move(o), index_file, err);
}

bool db_index_on_fields(const std::vector<int>& fields, const std::string& key_text,
                        const std::string& index_file, std::string* err) {
    Table* t = table_for_index(err);
    if (!t) return false;
    std::vector<const DbfField*> parts;
    std::size_t width = 0;
    for (int pos : fields) {
        if (pos < 1 || pos > static_cast<int>(t->head.fields.size())) continue;  // reads as ""
        parts.push_back(&t->head.fields[static_cast<std::size_t>(pos - 1)]);
        width += static_cast<std::size_t>(parts.back()->width);
    }
    TableOrder o;
    o.key_fields = fields;
    o.key = [fields] {
        std::string key;
        for (int pos : fields) key.append(db_get_view(pos));
        return key;
    };
    o.text = key_text;
    o.keys.assign_fixed(t->count, width, [&](std::size_t i, char* key) {
        const char* record = t->record(long(i) + 1);
        for (const DbfField* f : parts) {
            copy_short(key, record + f->offset, static_cast<std::size_t>(f->width));
            key += f->width;
        }
    });
    return put_in_force(*t, std::move(o), index_file, err);
}

std::span<const std::uint32_t> db_order() {
    Table* t = current_table();
    if (!t || !t->order) return {};
    return t->order->seq;
}

std::string db_index_key() {
    Table* t = current_table();
    return t && t->order ? t->order->text : std::string();
}

void db_clear_order() {
    Table* t = current_table();
    if (t) t->order.reset();
}
