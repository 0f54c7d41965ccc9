// The dBASE III file format: the header with its field directory, and how
// a value is laid into a field. Used by the table store only.
//
// Layout: byte 0 version (0x03); bytes 1-3 last update (year - 1900,
// month, day); 4-7 record count and 8-9 header length and 10-11 record
// length (little endian); 29 the language driver (0x01: code page 437,
// the code page of every text this program stores; tables of other
// programs are read whatever it holds); 32-byte field descriptors from byte 32 (name
// NUL-padded in 11 bytes, type at 11, width at 16, decimals at 17); 0x0D;
// then the records, each a deletion flag (" " or "*") and the fields;
// 0x1A after the last record.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/store/table.h"

struct DbfField {
    std::string name;  // upper case, at most 10 characters
    char type = 'C';
    int width = 1;
    int decimals = 0;
    int offset = 0;  // within the record; the deletion flag is byte 0
};

// A field name as matched (upper case, cut to 10 characters) packed into
// two integers, so that looking a name up compares numbers, not texts.
struct DbfNameKey {
    std::uint64_t lo = 0;  // characters 1 to 8
    std::uint16_t hi = 0;  // characters 9 and 10
    auto operator<=>(const DbfNameKey&) const = default;
};

struct DbfHeader {
    std::string bytes;  // the header as in the file, up to the first record
    std::vector<DbfField> fields;
    // (name, index in fields), sorted by name; of two fields with one name
    // the first comes first.
    std::vector<std::pair<DbfNameKey, int>> by_name;
    std::uint32_t count = 0;
    std::uint32_t header_len = 0;
    std::uint32_t record_len = 0;
};

inline constexpr char kDbfEnd = 0x1A;
inline constexpr std::size_t kDbfLanguageAt = 29;
inline constexpr char kDbfCodePage437 = 0x01;

// Checks a table file's header (its first bytes, up to its header length
// or the whole file when shorter) against a file of file_size bytes.
// False, with a Malay message naming "path", for a file that is not a
// dBASE III table this store can read.
bool dbf_read_header(const std::string& head, std::uint64_t file_size, const std::string& path,
                     DbfHeader* out, std::string* err);
// The header length a file's first 32 bytes declare.
std::uint32_t dbf_declared_header_len(const std::string& first32);

// A new table's header for the fields (checked: names, types, widths,
// repeats, the format's limits). False with a Malay message.
bool dbf_make_header(const std::vector<FieldDef>& defs, DbfHeader* out, std::string* err);
// Sets the record count, today's date and the language driver (code page
// 437) in a header, or in its first 32 bytes.
void dbf_stamp(std::string& header_bytes, std::uint32_t count);

// A field name as matched: upper case, cut to 10 characters.
std::string dbf_name_key(const std::string& name);
// A name packed as it is matched; false for a name with a NUL in it, which
// no field or alias can have.
bool dbf_pack_name(std::string_view name, DbfNameKey& key);
// The index in head.fields of the first field of that name, -1 for none.
int dbf_field_index(const DbfHeader& head, std::string_view name);
// "value" laid into the field: cut to the width, padded with blanks on
// the right (text) or the left (numbers).
void dbf_fit(const DbfField& f, std::string_view value, char* dest);
// The same for a field of that width, numeric or text.
void dbf_fit(std::size_t width, bool numeric, std::string_view value, char* dest);
