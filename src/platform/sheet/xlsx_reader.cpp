// The first sheet of an Office Open XML workbook, read with libzip and
// expat. Every limit is checked from the zip's central directory before
// the part it limits is unpacked, and no part is unpacked past its
// declared size.
#include <expat.h>
#include <unistd.h>
#include <zip.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "platform/sheet/sheet_parts.h"
#include "platform/text/text.h"

namespace sheet {
namespace {

const char* const NOT_A_WORKBOOK = "bukan buku kerja Excel (.xlsx) yang sah: ";

struct ZipCloser {
    void operator()(zip_t* z) const { zip_discard(z); }
};
using Zip = std::unique_ptr<zip_t, ZipCloser>;

bool invalid(const Target& t, const std::string& why) {
    return t.fail(NOT_A_WORKBOOK + why + ".");
}

std::string zip_why(int code) {
    switch (code) {
    case ZIP_ER_CRC: return "semakan CRC gagal";
    case ZIP_ER_COMPNOTSUPP: return "cara mampatannya tidak disokong";
    case ZIP_ER_ENCRNOTSUPP:
    case ZIP_ER_NOPASSWD:
    case ZIP_ER_WRONGPASSWD: return "ia disulitkan";
    case ZIP_ER_MEMORY: return "memori tidak mencukupi";
    case ZIP_ER_READ:
    case ZIP_ER_SEEK: return "ralat membaca fail";
    default: return "bahagian itu rosak";
    }
}

// ------------------------------------------------------------ XML parts

// An expat parse of one part with namespaces split off: handlers see
// local names (any prefix, Transitional or Strict namespaces alike). A
// document type declaration stops it: no entity is ever expanded.
class Xml {
public:
    using Start = std::function<void(std::string_view name, const char** attrs)>;
    using End = std::function<void(std::string_view name)>;
    using Text = std::function<void(std::string_view text)>;

    Xml(Start start, End end, Text text) : start_(std::move(start)), end_(std::move(end)), text_(std::move(text)) {}

    // False with a message for bad XML or a DOCTYPE, or when a handler
    // has ended the parse with a message of its own (`failed`).
    bool parse(std::string_view data, const std::string& part, const Target& t,
               const bool* failed = nullptr) {
        XML_Parser p = XML_ParserCreateNS(nullptr, '|');
        if (!p) return t.fail("tidak dapat dibaca: memori tidak mencukupi.");
        parser_ = p;
        XML_SetUserData(p, this);
        XML_SetElementHandler(p, on_start, on_end);
        XML_SetCharacterDataHandler(p, on_text);
        XML_SetStartDoctypeDeclHandler(p, on_doctype);
        bool ok = true;
        // In pieces: expat takes an int length.
        constexpr std::size_t PIECE = 1u << 24;
        do {
            const std::size_t n = std::min(PIECE, data.size());
            const bool last = n == data.size();
            ok = XML_Parse(p, data.data(), int(n), last) == XML_STATUS_OK;
            data.remove_prefix(n);
            if (!ok || last) break;
        } while (true);
        const XML_Size line = XML_GetCurrentLineNumber(p);
        XML_ParserFree(p);
        if (doctype_) return invalid(t, part + " memuat DOCTYPE, yang tidak dibenarkan");
        if (failed && *failed) return false;
        if (!ok) return invalid(t, "XML " + part + " rosak (baris " + std::to_string(line) + ")");
        return true;
    }
    // Ends the parse from a handler.
    void stop() { XML_StopParser(parser_, XML_FALSE); }

    static std::string_view local(const char* name) {
        const char* bar = std::strrchr(name, '|');
        return bar ? bar + 1 : name;
    }
    // An attribute by local name; with `qualified`, only one in a namespace.
    static const char* attr(const char** attrs, std::string_view name, bool qualified = false) {
        for (; *attrs; attrs += 2)
            if (local(*attrs) == name && (!qualified || std::strchr(*attrs, '|'))) return attrs[1];
        return nullptr;
    }

private:
    static void on_start(void* me, const char* name, const char** attrs) {
        static_cast<Xml*>(me)->start_(local(name), attrs);
    }
    static void on_end(void* me, const char* name) { static_cast<Xml*>(me)->end_(local(name)); }
    static void on_text(void* me, const char* s, int len) {
        static_cast<Xml*>(me)->text_(std::string_view(s, std::size_t(len)));
    }
    static void on_doctype(void* me, const char*, const char*, const char*, int) {
        Xml* x = static_cast<Xml*>(me);
        x->doctype_ = true;
        x->stop();
    }

    Start start_;
    End end_;
    Text text_;
    XML_Parser parser_ = nullptr;
    bool doctype_ = false;
};

// ------------------------------------------------------------ the zip

// A part's place in the zip (names matched without regard to case, as
// the package format wants) and its declared size.
struct Part {
    std::string name;
    zip_uint64_t index = 0;
    std::size_t size = 0;
};

bool find_part(zip_t* z, const std::string& name, Part* part) {
    const zip_int64_t i = zip_name_locate(z, name.c_str(), ZIP_FL_NOCASE);
    if (i < 0) return false;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(z, zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) return false;
    part->name = name;
    part->index = zip_uint64_t(i);
    part->size = st.size > SIZE_MAX ? SIZE_MAX : std::size_t(st.size);
    return true;
}

// The part's bytes, never more than its declared size; a part that
// holds more or less, or whose CRC is wrong, is a fault.
bool unpack(zip_t* z, const Part& part, std::string* data, const Target& t) {
    zip_file_t* f = zip_fopen_index(z, part.index, 0);
    if (!f) return invalid(t, part.name + " tidak dapat dibuka: " + zip_why(zip_error_code_zip(zip_get_error(z))));
    data->assign(part.size, '\0');
    std::size_t got = 0;
    zip_int64_t n = 0;
    while (got < part.size && (n = zip_fread(f, data->data() + got, part.size - got)) > 0) got += std::size_t(n);
    char extra;
    // Reading on to the end makes libzip check the CRC.
    if (n >= 0 && got == part.size) n = zip_fread(f, &extra, 1);
    const int code = n < 0 ? zip_error_code_zip(zip_file_get_error(f)) : ZIP_ER_OK;
    zip_fclose(f);
    if (n < 0) return invalid(t, part.name + " rosak: " + zip_why(code));
    if (n > 0 || got != part.size) return invalid(t, part.name + " tidak sama besar dengan yang dinyatakan");
    return true;
}

// A part read whole once its declared size is within the limit; `what`
// names it in the message ("helaiannya").
bool read_part(zip_t* z, const Part& part, const char* what, std::string* data, const Target& t) {
    if (part.size > t.limits.unpacked_bytes)
        return t.fail("terlalu besar: " + std::string(what) + " melebihi " +
                      size_text(t.limits.unpacked_bytes) + " setelah dibuka.");
    return unpack(z, part, data, t);
}

// A relationship's target as a part name: relative to the workbook's
// folder, or absolute from the package's root; "." and ".." resolved.
std::string part_name(const std::string& base, std::string target) {
    std::string path = target.starts_with('/') ? target.substr(1) : base + target;
    std::vector<std::string> parts;
    std::size_t from = 0;
    while (from <= path.size()) {
        std::size_t slash = path.find('/', from);
        if (slash == std::string::npos) slash = path.size();
        const std::string piece = path.substr(from, slash - from);
        if (piece == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!piece.empty() && piece != ".") {
            parts.push_back(piece);
        }
        from = slash + 1;
    }
    std::string out;
    for (const std::string& p : parts) out += (out.empty() ? "" : "/") + p;
    return out;
}

// ------------------------------------------------------------ workbook

struct Book {
    std::string sheet;    // the first sheet's part
    std::string strings;  // the shared strings' part, "" when none is named
};

bool read_book(zip_t* z, const Target& t, Book* book) {
    Part part;
    if (!find_part(z, "xl/workbook.xml", &part)) return invalid(t, "tiada xl/workbook.xml");
    std::string data;
    if (!read_part(z, part, "xl/workbook.xml", &data, t)) return false;
    std::string sheet_id;
    bool found = false;
    Xml book_xml(
        [&](std::string_view name, const char** attrs) {
            if (name != "sheet" || found) return;
            found = true;
            if (const char* id = Xml::attr(attrs, "id", true)) sheet_id = id;
        },
        [](std::string_view) {}, [](std::string_view) {});
    if (!book_xml.parse(data, part.name, t)) return false;
    if (!found) return invalid(t, "buku kerja tanpa helaian");
    if (sheet_id.empty()) return invalid(t, "helaian pertama tanpa r:id");

    if (!find_part(z, "xl/_rels/workbook.xml.rels", &part))
        return invalid(t, "tiada xl/_rels/workbook.xml.rels");
    if (!read_part(z, part, "xl/_rels/workbook.xml.rels", &data, t)) return false;
    Xml rels_xml(
        [&](std::string_view name, const char** attrs) {
            if (name != "Relationship") return;
            const char* id = Xml::attr(attrs, "Id");
            const char* type = Xml::attr(attrs, "Type");
            const char* target = Xml::attr(attrs, "Target");
            if (!target) return;
            if (id && id == sheet_id) book->sheet = part_name("xl/", target);
            if (type && std::string_view(type).ends_with("/sharedStrings") && book->strings.empty())
                book->strings = part_name("xl/", target);
        },
        [](std::string_view) {}, [](std::string_view) {});
    if (!rels_xml.parse(data, part.name, t)) return false;
    if (book->sheet.empty()) return invalid(t, "helaian pertama (" + sheet_id + ") tidak ditemui");
    return true;
}

// ------------------------------------------------------------ shared strings

// Every shared string in one text, each ending where `ends` says: a
// workbook of a million tiny strings costs a few bytes a string.
struct Strings {
    std::string text;
    std::vector<std::uint32_t> ends;

    std::string_view at(std::size_t i) const {
        const std::size_t from = i == 0 ? 0 : ends[i - 1];
        return std::string_view(text).substr(from, ends[i] - from);
    }
};

// An <si>: its <t> texts, those of rich-text runs joined, phonetic
// readings (<rPh>) left out.
bool read_strings(std::string_view data, const std::string& part, const Target& t, Strings* s) {
    int depth_si = 0, in_t = 0, in_rph = 0;
    Xml xml(
        [&](std::string_view name, const char**) {
            if (name == "si") ++depth_si;
            else if (name == "rPh") ++in_rph;
            else if (name == "t" && depth_si && !in_rph) ++in_t;
        },
        [&](std::string_view name) {
            if (name == "si") {
                --depth_si;
                s->ends.push_back(std::uint32_t(s->text.size()));
            } else if (name == "rPh") {
                --in_rph;
            } else if (name == "t" && in_t) {
                --in_t;
            }
        },
        [&](std::string_view text) {
            if (in_t) s->text.append(text);
        });
    return xml.parse(data, part, t);
}

// ------------------------------------------------------------ the sheet

// An integral value's shortest digits written out in full: 8.50312105678E11
// is "850312105678", 1.2345678901234567E19 "12345678901234567000".
std::string plain_digits(double d) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
    const std::string_view s(buf, std::size_t(r.ptr - buf));
    const std::size_t e = s.find('e');
    int exp = 0;
    std::from_chars(s.data() + e + (s[e + 1] == '+' ? 2 : 1), s.data() + s.size(), exp);
    std::string digits, out = s[0] == '-' ? "-" : "";
    for (const char c : s.substr(0, e))
        if (c >= '0' && c <= '9') digits += c;
    if (exp + 1 < int(digits.size())) return std::string(s);  // not integral after all
    return out + digits + std::string(std::size_t(exp + 1) - digits.size(), '0');
}

// A number's text as the cell shows it unformatted: an integral value
// in plain digits, another as the shortest text that reads back the same.
std::string number_text(std::string_view v) {
    std::string_view s = v;
    if (s.starts_with('+')) s.remove_prefix(1);
    double d = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
    if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(d)) return std::string(v);
    if (d == 0) return "0";  // "-0" too
    if (d == std::floor(d) && std::fabs(d) < 1e21) return plain_digits(d);
    char buf[64];
    return std::string(buf, std::to_chars(buf, buf + sizeof buf, d).ptr);
}

// Past the last column of any sheet (XFD is 16 384).
constexpr std::size_t FAR_COLUMN = 1u << 20;

// "AB17" -> 27 (column A is 0), at most FAR_COLUMN; SIZE_MAX when the
// reference has no letters.
std::size_t column_of(const char* ref) {
    std::size_t col = 0;
    const char* p = ref;
    for (; (*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z'); ++p)
        col = std::min(col * 26 + std::size_t((*p | 0x20) - 'a' + 1), FAR_COLUMN + 1);
    return p == ref ? SIZE_MAX : col - 1;
}

// A whole positive number, or 0.
std::size_t row_of(const char* text) {
    std::size_t n = 0;
    const char* end = text + std::strlen(text);
    const auto r = std::from_chars(text, end, n);
    return r.ec == std::errc() && r.ptr == end ? n : 0;
}

class SheetReader {
public:
    SheetReader(const Target& t, const Strings& strings, const std::string& part)
        : t_(t), strings_(strings), part_(part) {}

    bool read(std::string_view data) {
        Xml xml([this](std::string_view n, const char** a) { start(n, a); },
                [this](std::string_view n) { end(n); },
                [this](std::string_view s) {
                    if (collect_) value_.append(s);
                });
        xml_ = &xml;
        return xml.parse(data, part_, t_, &failed_);
    }

private:
    void start(std::string_view name, const char** attrs) {
        if (failed_) return;  // expat may still call after a stop
        if (name == "sheetData") {
            in_data_ = true;
        } else if (!in_data_) {
        } else if (name == "row") {
            const char* r = Xml::attr(attrs, "r");
            const std::size_t number = r ? row_of(r) : last_row_ + 1;
            if (number <= last_row_ || number > (1u << 20))
                return fault("nombor baris '" + std::string(r ? r : "") + "' tidak sah dalam " + part_);
            row_ = SheetRow{};
            row_.number = last_row_ = number;
            next_col_ = 0;
            in_row_ = true;
        } else if (name == "c" && in_row_) {
            const char* r = Xml::attr(attrs, "r");
            col_ = r ? column_of(r) : next_col_;
            if (col_ == SIZE_MAX) return fault("rujukan sel '" + std::string(r) + "' tidak sah dalam " + part_);
            next_col_ = std::min(col_ + 1, FAR_COLUMN);
            const char* type = Xml::attr(attrs, "t");
            type_ = type ? type : "n";
            value_.clear();
            in_cell_ = true;
        } else if (!in_cell_) {
        } else if (name == "v" && type_ != "inlineStr") {
            value_.clear();
            collect_ = true;
        } else if (name == "is") {
            in_is_ = true;
        } else if (name == "rPh") {
            ++in_rph_;
            collect_ = false;
        } else if (name == "t" && in_is_ && !in_rph_) {
            collect_ = true;
        }
    }

    void end(std::string_view name) {
        if (failed_) return;
        if (name == "v" || name == "t") {
            collect_ = false;
        } else if (name == "rPh") {
            --in_rph_;
        } else if (name == "is") {
            in_is_ = false;
        } else if (name == "c" && in_cell_) {
            in_cell_ = false;
            end_cell();
        } else if (name == "row" && in_row_) {
            in_row_ = false;
            if (!t_.keep(std::move(row_))) stop();
        } else if (name == "sheetData") {
            in_data_ = false;
        }
    }

    void end_cell() {
        std::string text;
        if (type_ == "s") {
            const std::size_t i = row_of(value_.c_str());
            if (value_.empty()) return;
            if (i >= strings_.ends.size() || (i == 0 && value_ != "0"))
                return fault("sel " + cell_name() + " merujuk rentetan kongsi '" + value_ + "' yang tiada");
            text = strings_.at(i);
        } else if (type_ == "b") {
            text = value_ == "1" ? "TRUE" : value_ == "0" ? "FALSE" : value_;
        } else if (type_ == "n") {
            text = number_text(value_);
        } else {
            text = std::move(value_);  // inlineStr, str, e, d: as written
        }
        value_.clear();
        if (text.empty()) return;
        if (!t_.column_fits(row_.number, col_)) return stop();
        if (row_.cells.size() <= col_) row_.cells.resize(col_ + 1);
        row_.cells[col_] = std::move(text);
    }

    std::string cell_name() const {
        std::string letters;
        for (std::size_t c = col_ + 1; c > 0; c = (c - 1) / 26) letters.insert(letters.begin(), char('A' + (c - 1) % 26));
        return letters + std::to_string(row_.number);
    }

    void fault(const std::string& why) {
        invalid(t_, why);
        stop();
    }
    // Ends the parse once the message is written.
    void stop() {
        failed_ = true;
        xml_->stop();
    }

    const Target& t_;
    const Strings& strings_;
    const std::string& part_;
    Xml* xml_ = nullptr;
    bool failed_ = false;
    SheetRow row_;
    std::size_t last_row_ = 0, next_col_ = 0, col_ = 0;
    std::string type_, value_;
    bool in_data_ = false, in_row_ = false, in_cell_ = false, in_is_ = false, collect_ = false;
    int in_rph_ = 0;
};

bool read_book_zip(zip_t* z, const Target& t) {
    const zip_int64_t entries = zip_get_num_entries(z, 0);
    if (entries < 0 || std::uint64_t(entries) > t.limits.zip_entries)
        return t.fail("terlalu besar: lebih daripada " + std::to_string(t.limits.zip_entries) +
                      " bahagian dalam fail zip.");
    Book book;
    if (!read_book(z, t, &book)) return false;
    Part sheet_part, strings_part;
    if (!find_part(z, book.sheet, &sheet_part)) return invalid(t, "tiada " + book.sheet);
    if (book.strings.empty() || !find_part(z, book.strings, &strings_part))
        book.strings = find_part(z, "xl/sharedStrings.xml", &strings_part) ? strings_part.name : "";
    // Both sizes checked before either is unpacked.
    if (sheet_part.size > t.limits.unpacked_bytes)
        return t.fail("terlalu besar: helaiannya melebihi " + size_text(t.limits.unpacked_bytes) +
                      " setelah dibuka.");
    Strings strings;
    std::string data;
    if (!book.strings.empty()) {
        if (!read_part(z, strings_part, "rentetan kongsinya", &data, t) ||
            !read_strings(data, strings_part.name, t, &strings))
            return false;
    }
    if (!read_part(z, sheet_part, "helaiannya", &data, t)) return false;
    if (!SheetReader(t, strings, sheet_part.name).read(data)) {
        t.out->rows.clear();
        return false;
    }
    return true;
}

bool opened(zip_t* z, int code, const Target& t) {
    if (!z) {
        if (code == ZIP_ER_NOZIP || code == ZIP_ER_INCONS) return invalid(t, "ia bukan fail zip");
        if (code == ZIP_ER_MEMORY) return t.fail("tidak dapat dibaca: memori tidak mencukupi.");
        return invalid(t, "fail zip tidak dapat dibuka: " + zip_why(code));
    }
    return read_book_zip(z, t);
}

}  // namespace

bool read_xlsx_bytes(std::string_view bytes, const Target& t) {
    t.out->rows.clear();
    if (bytes.empty()) return invalid(t, "ia bukan fail zip");  // libzip would open an empty archive
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (!src) return t.fail("tidak dapat dibaca: memori tidak mencukupi.");
    Zip z(zip_open_from_source(src, ZIP_RDONLY, &error));
    const int code = zip_error_code_zip(&error);
    zip_error_fini(&error);
    if (!z) zip_source_free(src);
    return opened(z.get(), code, t);
}

bool read_xlsx_fd(int fd, const Target& t) {
    t.out->rows.clear();
    int code = 0;
    Zip z(zip_fdopen(fd, ZIP_RDONLY, &code));
    if (!z) close(fd);
    return opened(z.get(), code, t);
}

}  // namespace sheet
