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
#include <memory>
#include <utility>

#include "platform/store/file_io.h"
#include "platform/store/table.h"
#include "platform/store/table_area.h"
#include "platform/text/text.h"

namespace {

struct ByKey {
    const OrderKeys& keys;
    bool operator()(std::uint32_t a, std::uint32_t b) const {
        int c = keys[a - 1].compare(keys[b - 1]);
        return c < 0 || (c == 0 && a < b);
    }
};

// The table current while its order's key is computed, whichever was
// current before (put back after): a key reads the current work area,
// and the table may be worked on through its handle.
class CurrentWhileKeyed {
public:
    explicit CurrentWhileKeyed(Table& t) : was_(make_current(&t)) {}
    ~CurrentWhileKeyed() { make_current(was_); }
    CurrentWhileKeyed(const CurrentWhileKeyed&) = delete;
    CurrentWhileKeyed& operator=(const CurrentWhileKeyed&) = delete;

private:
    Table* was_;
};

// Every record's key, evaluated with the table current on the record.
OrderKeys all_keys(Table& t, const std::function<void(std::string&)>& key) {
    const CurrentWhileKeyed current(t);
    OrderKeys keys;
    const long saved = t.recno;
    std::string k;  // one buffer for every record's key
    for (long n = 1; n <= static_cast<long>(t.count); ++n) {
        t.recno = n;
        key(k);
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

// Counts, for each of "passes" digits of "digit" bits from bit "low" on,
// how many of the n numbers at v have each value there (digit d's counts
// at count[d << digit]), with the digits' loop written out.
template <int PASSES>
void count_digits(const std::uint64_t* v, std::size_t n, int low, int digit, std::uint32_t* count) {
    const std::uint64_t mask = (std::uint64_t(1) << digit) - 1;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint64_t x = v[i] >> low;
        [&]<int... D>(std::integer_sequence<int, D...>) {
            ((++count[(std::size_t(D) << digit) + (x >> (D * digit) & mask)]), ...);
        }(std::make_integer_sequence<int, PASSES>());
    }
}
void count_digits(const std::uint64_t* v, std::size_t n, int low, int digit, int passes,
                  std::uint32_t* count) {
    switch (passes) {
    case 1: return count_digits<1>(v, n, low, digit, count);
    case 2: return count_digits<2>(v, n, low, digit, count);
    case 3: return count_digits<3>(v, n, low, digit, count);
    case 4: return count_digits<4>(v, n, low, digit, count);
    case 5: return count_digits<5>(v, n, low, digit, count);
    default: return count_digits<6>(v, n, low, digit, count);  // 64 bits take at most 6
    }
}

// Sorts the n numbers at v by their bits from "low" up to "high"
// (exclusive), at most 11 bits a pass, least significant first: a stable
// radix sort, so the bits below "low" keep the order the numbers came in.
// A digit that is the same in every number takes no pass, and numbers
// already in order none at all. "other" is room for n more; the sorted
// numbers end in one of the two, which is returned.
std::uint64_t* radix_sort(std::uint64_t* v, std::uint64_t* other, std::size_t n, int low, int high) {
    if (n == 0 || high <= low || std::is_sorted(v, v + n)) return v;
    const int passes = (high - low + 10) / 11, digit = (high - low + passes - 1) / passes;
    const std::size_t buckets = std::size_t(1) << digit;
    const std::uint64_t mask = buckets - 1;
    std::vector<std::uint32_t> count(std::size_t(passes) * buckets, 0);
    count_digits(v, n, low, digit, passes, count.data());
    for (int d = 0; d < passes; ++d) {
        std::uint32_t* c = &count[std::size_t(d) * buckets];
        const int shift = low + d * digit;
        if (c[v[0] >> shift & mask] == n) continue;
        std::uint32_t at = 0;
        for (std::size_t b = 0; b < buckets; ++b) at += std::exchange(c[b], at);
        for (std::size_t i = 0; i < n; ++i) other[c[v[i] >> shift & mask]++] = v[i];
        std::swap(v, other);
    }
    return v;
}

// What each byte at each place of a key adds to its number (a byte that
// does not occur there adds nothing): the byte's digit times the place's
// weight, so that a key's number is a sum of lookups.
template <std::size_t W>
using Worth = std::array<std::array<std::uint64_t, 256>, W>;

// Weights for the digits digit(p, b) of the bytes that occur at each
// place, "base(p)" of them, the last place the least significant. False
// when the numbers would need more than "room" values.
template <std::size_t W, class Digit, class Base>
bool weigh(Worth<W>& worth, std::uint64_t room, std::uint64_t& range, Digit digit, Base base) {
    range = 1;
    for (std::size_t p = W; p-- > 0;) {
        const std::uint64_t b = base(p);
        for (std::size_t c = 0; c < 256; ++c) worth[p][c] = digit(p, c) * range;
        if (b < 2) continue;
        if (range > room / b) return false;
        range *= b;
    }
    return true;
}

// A key's number: the sum of what its bytes are worth, each place's
// lookup written out (no loop over the places).
template <std::size_t W>
std::uint64_t key_number(const Worth<W>& w, const unsigned char* k) {
    return [&]<std::size_t... P>(std::index_sequence<P...>) {
        return (w[P][k[P]] + ...);
    }(std::make_index_sequence<W>());
}

// The least and greatest byte at each place of the keys.
template <std::size_t W>
struct ByteRange {
    std::array<unsigned char, W> least, most;
    explicit ByteRange(const OrderKeys& keys) {
        least.fill(0xFF);
        most.fill(0);
        for (std::size_t i = 0; i < keys.size(); ++i) {
            std::array<unsigned char, W> k;  // a copy of its own: the loop is then done a vector at a time
            std::memcpy(k.data(), keys[i].data(), W);
            for (std::size_t p = 0; p < W; ++p) {
                least[p] = std::min(least[p], k[p]);
                most[p] = std::max(most[p], k[p]);
            }
        }
    }
};

// Weights that pack keys of W bytes into numbers: the places are digits
// of a number whose base at each place is what its bytes span there:
// their range from the least to the greatest (ten digits at a place take
// a factor 10, not 16), or where that is too wide the count of bytes that
// occur there, told apart by rank. False when the numbers do not fit in
// "room" values; "range" is how many they take.
template <std::size_t W>
bool pack_weights(const OrderKeys& keys, const ByteRange<W>& r, std::uint64_t room, Worth<W>& worth,
                  std::uint64_t& range) {
    const bool spans = weigh<W>(
        worth, room, range,
        [&](std::size_t p, std::size_t c) {
            return c >= r.least[p] && c <= r.most[p] ? std::uint64_t(c - r.least[p]) : 0;
        },
        [&](std::size_t p) { return std::uint64_t(r.most[p] - r.least[p] + 1); });
    if (spans) return true;
    std::array<std::array<std::uint8_t, 256>, W> rank{};
    std::array<std::uint64_t, W> distinct{};
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const auto* k = reinterpret_cast<const unsigned char*>(keys[i].data());
        for (std::size_t p = 0; p < W; ++p) rank[p][k[p]] = 1;
    }
    for (std::size_t p = 0; p < W; ++p)
        for (auto& x : rank[p]) x = x ? std::uint8_t(distinct[p]++) : 0;
    return weigh<W>(
        worth, room, range, [&](std::size_t p, std::size_t c) { return std::uint64_t(rank[p][c]); },
        [&](std::size_t p) { return distinct[p]; });
}

// The order of keys of W bytes each, when they pack into one number each
// (numbers comparing as the keys do, see pack_weights). The record's
// position fills the bits below the key's, so that every number differs
// and a sort of the numbers keeps equal keys in record order. Empty when
// they do not fit in 64 bits.
template <std::size_t W>
std::vector<std::uint32_t> packed_order(const OrderKeys& keys) {
    const std::size_t n = keys.size();
    const ByteRange<W> bytes(keys);
    const int record_bits = bits_for(n);
    auto worth = std::make_unique<Worth<W>>();
    std::uint64_t range = 1;
    if (!pack_weights<W>(keys, bytes, std::uint64_t(1) << (64 - record_bits), *worth, range)) return {};
    // Every number is written before it is read: no zeroing first.
    const auto packed = std::make_unique_for_overwrite<std::uint64_t[]>(n);
    const auto other = std::make_unique_for_overwrite<std::uint64_t[]>(n);
    const Worth<W>& w = *worth;
    for (std::size_t i = 0; i < n; ++i)
        packed[i] = key_number<W>(w, reinterpret_cast<const unsigned char*>(keys[i].data())) << record_bits | i;
    const std::uint64_t* sorted =
        radix_sort(packed.get(), other.get(), n, record_bits, record_bits + bits_for(std::size_t(range)));
    std::vector<std::uint32_t> order(n);
    const std::uint64_t low = (std::uint64_t(1) << record_bits) - 1;
    for (std::size_t i = 0; i < n; ++i) order[i] = static_cast<std::uint32_t>(sorted[i] & low);
    return order;
}

// packed_order for keys of 1 to 16 bytes, by their width.
template <std::size_t... W>
constexpr auto packed_orders(std::index_sequence<W...>) {
    return std::array{&packed_order<W + 1>...};
}
constexpr auto PACKED_ORDER = packed_orders(std::make_index_sequence<16>());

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
    if (keys.size() > 1 && width >= 1 && width <= 16) {
        auto order = PACKED_ORDER[width - 1](keys);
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

// What an index file shows of an order: the table, the key and the
// record numbers in order with their keys.
struct OrderImage {
    const std::string& table;
    const std::string& key;
    const OrderKeys& keys;
    const std::vector<std::uint32_t>& seq;
};

// The index file of an order, written into "image" (whose room is kept
// from one index to the next).
void index_image(const OrderImage& o, std::string& image) {
    std::size_t width = 0;
    for (std::size_t i = 0; i < o.keys.size(); ++i) width = std::max(width, o.keys[i].size());
    image = "RAPORIX INDEX 1\nTABLE ";
    image += o.table;
    image += "\nKEY ";
    image += o.key;
    image += "\nCOUNT " + std::to_string(o.seq.size()) + "\nWIDTH " + std::to_string(width) + "\n";
    std::size_t at = image.size();
    image.resize(at + o.seq.size() * (4 + width), ' ');
    // The keys are read in the order's jumps: each is fetched a little ahead.
    constexpr std::size_t AHEAD = 16;
    for (std::size_t i = 0; i < o.seq.size(); ++i) {
        if (i + AHEAD < o.seq.size()) __builtin_prefetch(o.keys[o.seq[i + AHEAD] - 1].data());
        const std::uint32_t recno = o.seq[i];
        const std::uint32_t le = std::endian::native == std::endian::little ? recno : __builtin_bswap32(recno);
        std::memcpy(image.data() + at, &le, 4);
        at += 4;
        const std::string_view k = o.keys[recno - 1];
        copy_short(image.data() + at, k.data(), k.size());
        at += width;
    }
}

// The index files held while an IndexFileBatch lives: the latest order
// of each file name (names compared without regard to case), in the
// order first held, kept as copies of its keys and record numbers (a
// sequential copy costs less than gathering the keys in order, which is
// left for the one image of each that is written).
struct HeldIndex {
    std::string file, key;  // as given, and upper case
    std::string table, key_text;
    OrderKeys keys;
    std::vector<std::uint32_t> seq;
};
struct HeldIndexes {
    std::vector<HeldIndex> files;
    // The place of the named file, to be filled afresh.
    HeldIndex& held(const std::string& file) {
        const std::string key = upper(file);
        for (HeldIndex& h : files)
            if (h.key == key) return h;
        files.push_back({file, key, {}, {}, {}, {}});
        return files.back();
    }
};
std::unique_ptr<HeldIndexes>& held_indexes() {
    static std::unique_ptr<HeldIndexes> held;
    return held;
}

// Writes an order's index file, or holds it while a batch lives. The file
// is rebuilt whenever an order is needed and never read back, so it is
// not worth a sync.
bool write_index_file(const Table& t, const TableOrder& o, const std::string& index_file,
                      std::string* err) {
    if (HeldIndexes* held = held_indexes().get()) {
        HeldIndex& h = held->held(index_file);
        h.table = t.path;
        h.key_text = o.text;
        h.keys = o.keys;
        h.seq = o.seq;
        return true;
    }
    std::string image;
    index_image({t.path, o.text, o.keys, o.seq}, image);
    return fileio::replace_whole(fileio::resolve(index_file), image, nullptr, err, false,
                                 fileio::Links::Replace);
}

}  // namespace

std::size_t order_find(const TableOrder& o, std::uint32_t recno) {
    auto it = std::lower_bound(o.seq.begin(), o.seq.end(), recno, ByKey{o.keys});
    return static_cast<std::size_t>(it - o.seq.begin());
}

void order_refresh(Table& t) {
    TableOrder& o = *t.order;
    const auto n = static_cast<std::uint32_t>(t.recno);
    std::string key;
    {
        const CurrentWhileKeyed current(t);
        o.key(key);
    }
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
    if (!write_index_file(t, o, index_file, err)) return false;
    t.order = std::move(o);
    TableRef(&t).go_top();
    return true;
}

Table* table_for_index(Table* t, std::string* err) {
    if (!t && err) *err = "Tiada jadual dipilih.";
    return t;
}

}  // namespace

bool db_index_on(std::function<std::string()> key, const std::string& key_text,
                 const std::string& index_file, std::string* err) {
    return db_index_on([key = std::move(key)](std::string& k) { k = key(); }, key_text, index_file,
                       err);
}

bool TableRef::index_on(std::function<void(std::string& key)> key, const std::string& key_text,
                        const std::string& index_file, std::string* err) const {
    Table* t = table_for_index(checked(), err);
    if (!t) return false;
    TableOrder o;
    o.key = std::move(key);
    o.text = key_text;
    o.keys = all_keys(*t, o.key);
    return put_in_force(*t, std::move(o), index_file, err);
}

bool TableRef::index_on_fields(const std::vector<int>& fields, const std::string& key_text,
                               const std::string& index_file, std::string* err) const {
    Table* t = table_for_index(checked(), err);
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
    o.key = [fields](std::string& key) {
        key.clear();
        for (int pos : fields) key.append(db_get_view(pos));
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

std::span<const std::uint32_t> TableRef::order() const {
    Table* t = checked();
    if (!t || !t->order) return {};
    return t->order->seq;
}

std::string TableRef::index_key() const {
    Table* t = checked();
    return t && t->order ? t->order->text : std::string();
}

void TableRef::clear_order() const {
    Table* t = checked();
    if (t) t->order.reset();
}

[[gnu::flatten]] bool db_index_on(std::function<void(std::string& key)> key, const std::string& key_text,
                 const std::string& index_file, std::string* err) {
    return current_ref().index_on(std::move(key), key_text, index_file, err);
}
[[gnu::flatten]] bool db_index_on_fields(const std::vector<int>& fields, const std::string& key_text,
                        const std::string& index_file, std::string* err) {
    return current_ref().index_on_fields(fields, key_text, index_file, err);
}
[[gnu::flatten]] std::span<const std::uint32_t> db_order() { return current_ref().order(); }
[[gnu::flatten]] std::string db_index_key() { return current_ref().index_key(); }
[[gnu::flatten]] void db_clear_order() { current_ref().clear_order(); }

IndexFileBatch::IndexFileBatch() : owner_(!held_indexes()) {
    if (owner_) held_indexes() = std::make_unique<HeldIndexes>();
}

IndexFileBatch::~IndexFileBatch() {
    if (owner_) held_indexes().reset();
}

bool db_write_held_indexes(std::string* err) {
    HeldIndexes* held = held_indexes().get();
    if (!held) return true;
    bool ok = true;
    std::string image;
    for (HeldIndex& h : held->files) {
        std::string* first = ok ? err : nullptr;
        index_image({h.table, h.key_text, h.keys, h.seq}, image);
        ok = fileio::replace_whole(fileio::resolve(h.file), image, nullptr, first, false,
                                  fileio::Links::Replace) &&
             ok;
    }
    held->files.clear();
    return ok;
}
