// CSV files as Excel writes them in Malaysia: comma or semicolon between
// values, RFC 4180 quotes, any line end; UTF-8 (a byte order mark or
// none), else Windows-1252.
#include <cstdint>

#include "platform/sheet/sheet_parts.h"
#include "platform/text/text.h"

namespace sheet {
namespace {

// Windows-1252's 0x80-0x9F; the five bytes it leaves undefined keep
// their own code point, as Windows itself reads them.
constexpr char16_t CP1252_HIGH[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

std::string cp1252_to_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8);
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        const char32_t ch = b >= 0x80 && b < 0xA0 ? CP1252_HIGH[b - 0x80] : b;
        if (ch < 0x80) {
            out += static_cast<char>(ch);
        } else if (ch < 0x800) {
            out += static_cast<char>(0xC0 | ch >> 6);
            out += static_cast<char>(0x80 | (ch & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | ch >> 12);
            out += static_cast<char>(0x80 | (ch >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (ch & 0x3F));
        }
    }
    return out;
}

// The separator of the first record: the one of "," and ";" found more
// often outside quotes (a comma on a tie).
char separator_of(std::string_view text) {
    std::size_t commas = 0, semicolons = 0;
    bool quoted = false;
    for (const char c : text) {
        if (c == '"') quoted = !quoted;
        else if (quoted) continue;
        else if (c == '\n' || c == '\r') break;
        else if (c == ',') ++commas;
        else if (c == ';') ++semicolons;
    }
    return semicolons > commas ? ';' : ',';
}

// One record's values as they are read. Empty values are only counted
// until a non-empty one follows, so that a line of separators costs
// nothing.
struct Record {
    SheetRow row;
    std::size_t column = 0;  // of the value being read
    std::string value;

    bool end_value(const Target& t) {
        if (!value.empty()) {
            if (!t.column_fits(row.number, column)) return false;
            row.cells.resize(column);
            row.cells.push_back(std::move(value));
            value.clear();
        }
        ++column;
        return true;
    }
};

bool parse(std::string_view text, const Target& t) {
    const char sep = separator_of(text);
    Record rec;
    rec.row.number = 1;  // records are counted, so a line end inside quotes adds none
    std::size_t i = 0;
    const std::size_t n = text.size();
    std::size_t number = 1;  // of the record being read
    auto end_record = [&]() {
        if (!rec.end_value(t) || !t.keep(std::move(rec.row))) return false;
        rec.row = SheetRow{};
        rec.row.number = ++number;
        rec.column = 0;
        return true;
    };
    while (i < n) {
        if (text[i] == '"' && rec.value.empty()) {
            // A quoted value: up to the lone closing quote; "" is one quote.
            const std::size_t began = number;
            ++i;
            while (true) {
                const std::size_t q = text.find('"', i);
                if (q == std::string_view::npos)
                    return t.fail("baris " + std::to_string(began) +
                                  ": tanda petik yang dibuka di baris ini tidak ditutup.");
                rec.value.append(text.substr(i, q - i));
                i = q + 1;
                if (i < n && text[i] == '"') {
                    rec.value += '"';
                    ++i;
                    continue;
                }
                break;
            }
            continue;
        }
        const char c = text[i];
        if (c == sep) {
            if (!rec.end_value(t)) return false;
            ++i;
        } else if (c == '\n' || c == '\r') {
            if (!end_record()) return false;
            i += c == '\r' && i + 1 < n && text[i + 1] == '\n' ? 2 : 1;
        } else {
            // An unquoted run, taken at once.
            std::size_t j = i;
            while (j < n && text[j] != sep && text[j] != '\n' && text[j] != '\r') ++j;
            rec.value.append(text.substr(i, j - i));
            i = j;
        }
    }
    // A last line without its end; a file that ends with one has no
    // record after it.
    if (rec.column > 0 || !rec.value.empty()) return end_record();
    return true;
}

}  // namespace

bool read_csv(std::string_view bytes, const Target& t) {
    t.out->rows.clear();
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    if (valid_utf8(bytes)) return parse(bytes, t);
    const std::string text = cp1252_to_utf8(bytes);
    return parse(text, t);
}

}  // namespace sheet
