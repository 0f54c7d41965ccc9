/*
 * Reads and builds the header of a dBASE III table, finds fields by name and lays values out at
 * the fixed width of a field. A header comes either from existing bytes through dbf_read_header or
 * from field definitions through dbf_make_header; both fill a local DbfHeader and hand it over
 * only when every check has passed. Both also build by_name, the sorted index that dbf_field_index
 * searches. Names are compared by their first ten bytes with ASCII case ignored, so dbf_name_key
 * and dbf_pack_name have to fold letters alike.
 */
#include "platform/store/dbf_format.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstring>
#include <ctime>

namespace {

// Low byte first: bytes 0x41 0x01 give 0x0141, or 321. The unsigned casts keep a byte from 0x80 up
// from turning negative and filling the upper bits. No bounds are checked, so the caller makes
// sure that at + 1 is inside the string.
std::uint32_t get16(const std::string& b, std::size_t at) {
    return static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8;
}

std::uint32_t get32(const std::string& b, std::size_t at) {
    return get16(b, at) | get16(b, at + 2) << 16;
}

void put16(std::string& b, std::size_t at, std::uint32_t v) {
    b[at] = static_cast<char>(v & 0xFF);
    b[at + 1] = static_cast<char>(v >> 8 & 0xFF);
}

void put32(std::string& b, std::size_t at, std::uint32_t v) {
    put16(b, at, v & 0xFFFF);
    put16(b, at + 2, v >> 16);
}

// Returns false so that a check can refuse and leave in one statement; a null err just drops the
// message.
bool refuse(std::string* err, const std::string& path, const std::string& why) {
    if (err) *err = "Fail " + path + " bukan jadual dBASE III yang sah: " + why + ".";
    return false;
}

// strchr also finds the terminating zero of its list, so without the second test a zero type byte
// would pass as known.
bool known_type(char t) { return std::strchr("CNDLFM", t) != nullptr && t != '\0'; }

bool numeric(char t) { return t == 'N' || t == 'F'; }

std::string hex_byte(unsigned char c) {
    const char* digits = "0123456789ABCDEF";
    return std::string("0x") + digits[c >> 4] + digits[c & 15];
}

}  // namespace

// Folds only a to z, whatever the locale, and leaves bytes from 0x80 up as they are.
std::string dbf_name_key(const std::string& name) {
    std::string key = name.substr(0, 10);
    for (char& c : key) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    }
    return key;
}

namespace {

// The ASCII lower-case letters of eight bytes made upper case, all eight at
// once: a byte gets 0x20 taken off when it lies in 'a'..'z'. Bytes from
// 0x80 up are left alone.
std::uint64_t upper8(std::uint64_t w) {
    constexpr std::uint64_t ones = 0x0101010101010101ULL, high = 0x8080808080808080ULL;
    const std::uint64_t low7 = w & ~high;
    // The largest sum in a byte is 0x7F + 0x1F = 0x9E, so nothing carries into its neighbour. 'a'
    // (0x61) gives just 0x80, while '`' (0x60) gives 0x7F and stays unmarked.
    const std::uint64_t from_a = low7 + ones * (0x80 - 'a');      // high bit set: >= 'a'
    const std::uint64_t past_z = low7 + ones * (0x80 - 'z' - 1);  // high bit set: > 'z'
    const std::uint64_t lower = from_a & ~past_z & ~w & high;
    // A marked byte holds 0x80; shifted right by two it becomes 0x20, the bit that separates the
    // two cases, so 0x61 turns into 0x41.
    return w ^ (lower >> 2);
}

// Puts the first character in the highest byte, so that comparing the integers orders names as
// comparing their bytes would.
std::uint64_t big_endian(std::uint64_t w) {
    if constexpr (std::endian::native == std::endian::little) return __builtin_bswap64(w);
    return w;
}

}  // namespace

// Packs bytes 0 to 7 into lo and bytes 8 and 9 into hi, short names being padded with zeros. A
// name with a zero inside is refused, since "AB" and "AB" plus a zero would otherwise give the
// same key.
bool dbf_pack_name(std::string_view name, DbfNameKey& key) {
    const std::size_t n = std::min<std::size_t>(name.size(), 10);
    if (std::memchr(name.data(), '\0', n)) return false;
    unsigned char b[16] = {};
    std::memcpy(b, name.data(), n);
    std::uint64_t w[2];
    std::memcpy(w, b, 16);
    key.lo = big_endian(upper8(w[0]));
    key.hi = static_cast<std::uint16_t>(big_endian(upper8(w[1])) >> 48);
    return true;
}

namespace {

// Needs h.fields complete, and has to run again if they change, because the entries hold positions
// in that vector. The result of dbf_pack_name can be ignored: both callers let through only names
// without a zero byte.
void index_names(DbfHeader& h) {
    h.by_name.clear();
    for (std::size_t i = 0; i < h.fields.size(); ++i) {
        DbfNameKey key;
        dbf_pack_name(h.fields[i].name, key);
        h.by_name.emplace_back(key, static_cast<int>(i));
    }
    std::sort(h.by_name.begin(), h.by_name.end());
}

}  // namespace

// Gives the position in head.fields, or -1 when there is no such field. Only ten bytes count, so
// "customer_name" finds a field called CUSTOMER_N.
int dbf_field_index(const DbfHeader& head, std::string_view name) {
    DbfNameKey key;
    if (!dbf_pack_name(name, key)) return -1;
    auto it = std::lower_bound(head.by_name.begin(), head.by_name.end(), key,
                               [](const auto& entry, const DbfNameKey& k) { return entry.first < k; });
    return it != head.by_name.end() && it->first == key ? it->second : -1;
}

// Needs just the first 32 bytes, so a caller can learn how much to load before dbf_read_header,
// which refuses a head shorter than this length. Gives 0 when even those bytes are incomplete.
std::uint32_t dbf_declared_header_len(const std::string& first32) {
    return first32.size() < 32 ? 0 : get16(first32, 8);
}

bool dbf_read_header(const std::string& head, std::uint64_t file_size, const std::string& path,
                     DbfHeader* out, std::string* err) {
    if (head.size() < 32 || file_size < 32) return refuse(err, path, "fail terlalu pendek");
    const unsigned char version = static_cast<unsigned char>(head[0]);
    if (version != 0x03 && version != 0x83)
        return refuse(err, path, "bait versi " + hex_byte(version) + " tidak dikenali");
    DbfHeader h;
    h.count = get32(head, 4);
    h.header_len = get16(head, 8);
    h.record_len = get16(head, 10);
    if (h.header_len > file_size || h.header_len > head.size())
        return refuse(err, path, "panjang kepala melebihi saiz fail");
    // The smallest header is 65 bytes: the fixed part, one descriptor and the end mark. This also
    // keeps the subtraction in the reserve below from wrapping.
    if (h.header_len < 32 + 32 + 1) return refuse(err, path, "kepala terlalu pendek");

    // Descriptors run from byte 32 to the 0x0D mark, which must lie inside
    // the header; larger headers than the fields need (other programs
    // leave room) are accepted.
    int offset = 1;
    std::size_t at = 32;
    h.fields.reserve((h.header_len - 33) / 32);
    for (; at + 32 <= h.header_len && head[at] != 0x0D; at += 32) {
        DbfField f;
        std::size_t len = 0;
        while (len < 11 && head[at + len] != '\0') ++len;
        // The name area is 11 bytes, but at most ten are kept, even when no zero ends the name.
        std::string name = head.substr(at, std::min<std::size_t>(len, 10));
        while (!name.empty() && name.back() == ' ') name.pop_back();
        if (name.empty()) return refuse(err, path, "medan tanpa nama");
        f.name = dbf_name_key(name);
        f.type = static_cast<char>(std::toupper(static_cast<unsigned char>(head[at + 11])));
        f.width = static_cast<unsigned char>(head[at + 16]);
        f.decimals = static_cast<unsigned char>(head[at + 17]);
        f.offset = offset;
        if (!known_type(f.type)) {
            std::string shown = std::isprint(static_cast<unsigned char>(head[at + 11]))
                                    ? std::string("'") + head[at + 11] + "'"
                                    : hex_byte(static_cast<unsigned char>(head[at + 11]));
            return refuse(err, path, "medan " + f.name + " berjenis " + shown + " yang tidak dikenali");
        }
        if (f.width == 0) return refuse(err, path, "medan " + f.name + " tidak berlebar");
        offset += f.width;
        h.fields.push_back(f);
    }
    // The length test comes first, so head[at] is not read beyond the header when the mark is
    // missing.
    if (at >= h.header_len || head[at] != 0x0D)
        return refuse(err, path, "senarai medan tidak berakhir dengan 0x0D dalam kepala");
    if (h.fields.empty()) return refuse(err, path, "tiada medan");
    // Offsets start at 1, after the deletion flag that opens each record, so fields of widths 10
    // and 8 need a record length of 19.
    if (static_cast<std::uint32_t>(offset) != h.record_len)
        return refuse(err, path, "panjang rekod tidak sepadan dengan medannya");
    // Multiplied in 64 bits, as a large count times the record length would wrap in 32 and slip
    // past the test. Bytes after the last record are accepted.
    if (h.header_len + std::uint64_t(h.count) * h.record_len > file_size)
        return refuse(err, path, "bilangan rekod melebihi saiz fail");
    h.bytes = head.substr(0, h.header_len);
    index_names(h);
    *out = std::move(h);
    return true;
}

bool dbf_make_header(const std::vector<FieldDef>& defs, DbfHeader* out, std::string* err) {
    auto bad = [err](const std::string& why) {
        if (err) *err = "Susunan medan tidak sah: " + why + ".";
        return false;
    };
    if (defs.empty()) return bad("tiada medan");
    const std::size_t header_len = 32 + 32 * defs.size() + 1;
    // The length is stored in 16 bits, which allows 2046 fields (65505 bytes). With widths capped
    // at 255, this also keeps offset far from overflowing before it is tested after the loop.
    if (header_len > 0xFFFF) return bad("terlalu banyak medan");
    DbfHeader h;
    int offset = 1;
    for (const FieldDef& d : defs) {
        DbfField f;
        f.name = dbf_name_key(d.name);
        f.type = static_cast<char>(std::toupper(static_cast<unsigned char>(d.type)));
        f.width = d.width;
        f.decimals = d.decimals;
        f.offset = offset;
        if (f.name.empty() || f.name.find('\0') != std::string::npos) return bad("medan tanpa nama");
        if (!known_type(f.type) || f.type == 'M') return bad("medan " + f.name + " berjenis tidak dikenali");
        if (f.width < 1 || f.width > 255) return bad("lebar medan " + f.name);
        // A width of 5 takes up to 4 decimals; zero decimals suit any width.
        if (f.decimals < 0 || f.decimals > 255 || (f.decimals > 0 && f.decimals >= f.width))
            return bad("perpuluhan medan " + f.name);
        // Compares names already cut and folded, so "alamat_surat1" and "ALAMAT_SURAT2" clash as
        // ALAMAT_SUR.
        for (const DbfField& g : h.fields) {
            if (g.name == f.name) return bad("medan " + f.name + " berulang");
        }
        offset += f.width;
        h.fields.push_back(f);
    }
    if (offset > 0xFFFF) return bad("rekod terlalu panjang");
    h.header_len = static_cast<std::uint32_t>(header_len);
    h.record_len = static_cast<std::uint32_t>(offset);
    h.bytes.assign(header_len, '\0');
    h.bytes[0] = 0x03;
    put16(h.bytes, 8, h.header_len);
    put16(h.bytes, 10, h.record_len);
    for (std::size_t i = 0; i < h.fields.size(); ++i) {
        const DbfField& f = h.fields[i];
        const std::size_t at = 32 + 32 * i;
        // Replaces as many bytes as it inserts, so the length stays put and the zeros after the
        // name end it.
        h.bytes.replace(at, f.name.size(), f.name);
        h.bytes[at + 11] = f.type;
        h.bytes[at + 16] = static_cast<char>(f.width);
        h.bytes[at + 17] = static_cast<char>(f.decimals);
    }
    h.bytes[header_len - 1] = 0x0D;
    dbf_stamp(h.bytes, 0);
    index_names(h);
    *out = std::move(h);
    return true;
}

// Changes only the string in memory, which must already be a full header. The year is stored as
// years since 1900, so 2024 becomes 124, and the month is raised by one because tm_mon counts from
// 0.
void dbf_stamp(std::string& header_bytes, std::uint32_t count) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    header_bytes[1] = static_cast<char>(local.tm_year & 0xFF);
    header_bytes[2] = static_cast<char>(local.tm_mon + 1);
    header_bytes[3] = static_cast<char>(local.tm_mday);
    put32(header_bytes, 4, count);
    header_bytes[kDbfLanguageAt] = kDbfCodePage437;
}

void dbf_fit(const DbfField& f, std::string_view value, char* dest) {
    dbf_fit(static_cast<std::size_t>(f.width), numeric(f.type), value, dest);
}

// Writes exactly w bytes to dest and no terminating zero, so a field can be filled in place inside
// a record. Text starts at the left and is cut at w.
void dbf_fit(std::size_t w, bool is_number, std::string_view value, char* dest) {
    std::memset(dest, ' ', w);
    if (!is_number) {
        std::memcpy(dest, value.data(), std::min(value.size(), w));
        return;
    }
    // Numbers are right-aligned whatever blanks they came with.
    std::size_t b = value.find_first_not_of(' ');
    // A number of blanks alone, or an empty one, leaves the field all spaces rather than 0.
    if (b == std::string_view::npos) return;
    std::size_t e = value.find_last_not_of(' ') + 1;
    const std::size_t n = std::min(e - b, w);
    // With w = 5, " 42 " is trimmed to "42" and lands at offset 3, after three spaces.
    std::memcpy(dest + (w - n), value.data() + b, n);
}
