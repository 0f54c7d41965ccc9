#include "export/table_cells.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>

#include "analysis/grade.h"
#include "platform/term/term.h"
#include "platform/text/text.h"
#include "summary/set_reader.h"

namespace {

const char* const ALIAS = "EKSPORT";

// The names in the field descriptors of the header, as stored (up to the
// NUL that ends each), read from the file itself: the table store keeps
// them only as it matches them, in upper case.
bool stored_names(const std::string& path, std::size_t fields, std::vector<std::string>* out) {
    const int fd = fileio::open_existing(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    std::string head(32 + 32 * fields, '\0');
    const bool ok = fileio::read_at(fd, path, head.data(), head.size(), 0) == long(head.size());
    close(fd);
    if (!ok) return false;
    for (std::size_t i = 0; i < fields; ++i) {
        std::string name = head.substr(32 + 32 * i, 11);
        name.resize(name.find('\0') == std::string::npos ? name.size() : name.find('\0'));
        out->push_back(cp437_to_utf8(name));
    }
    return true;
}

// A field of one character named as the grade fields of the result and
// candidate tables are.
bool grade_field(const std::string& name, char type, std::size_t width) {
    const std::string n = upper(name);
    return type == 'C' && width == 1 && (n.rfind("MP_", 0) == 0 || n.rfind("G_PEL_", 0) == 0);
}

}  // namespace

void grade_cell(CellValue& c, GradeScheme s) {
    if (c.kind != CellValue::Text || c.text.size() != 1) return;
    if (const std::string_view label = grade_label(c.text[0], s); !label.empty()) c.text = label;
}

CellValue field_cell(char type, std::string_view stored) {
    CellValue c;
    if (type == 'N' || type == 'F') {
        const std::size_t b = stored.find_first_not_of(' ');
        if (b == std::string_view::npos) return c;
        const std::string_view digits = stored.substr(b, stored.find_last_not_of(' ') - b + 1);
        const char* end = digits.data() + digits.size();
        const char* from = digits.data() + (digits[0] == '+' ? 1 : 0);
        // Digits, a sign or a point first: no "inf" or "nan" as numbers.
        const bool numeric = from < end && ((*from >= '0' && *from <= '9') || *from == '-' || *from == '.');
        const auto [at, ec] = std::from_chars(from, end, c.number);
        c.kind = numeric && ec == std::errc() && at == end ? CellValue::Number : CellValue::Text;
        c.text = std::string(digits);
        return c;
    }
    // Blank padding, or NUL as some writers pad.
    const std::size_t e = stored.find_last_not_of(std::string_view(" \0", 2));
    if (e == std::string_view::npos) return c;
    c.kind = CellValue::Text;
    c.text = cp437_to_utf8(stored.substr(0, e + 1));
    return c;
}

bool open_export_table(const std::string& file, ExportTable* out, std::string* err, GradeScheme s) {
    if (!open_set_table(file, ALIAS, &out->table, err)) return false;
    const TableRef table = out->table.get();
    const std::string path = table.file();
    const std::size_t slash = path.rfind('/');
    out->name = path.substr(slash == std::string::npos ? 0 : slash + 1);
    if (const std::size_t dot = out->name.rfind('.'); dot != std::string::npos && dot > 0) out->name.resize(dot);
    const int n = table.field_count();
    out->names.clear();
    errno = 0;
    if (!stored_names(path, std::size_t(n), &out->names)) {
        const int e = errno != 0 ? errno : EIO;  // a short read sets none
        out->table.close();
        if (err) *err = fileio::message(e, path, "dibaca");
        return false;
    }
    out->types.clear();
    out->slices.clear();
    out->labelled.clear();
    out->scheme = s;
    for (int pos = 1; pos <= n; ++pos) {
        out->types.push_back(table.field_type(pos));
        out->slices.emplace_back(table, pos);
        out->labelled.push_back(s == GradeScheme::APLUS_G &&
                                grade_field(out->names[std::size_t(pos - 1)], out->types.back(),
                                            out->slices.back().width));
    }
    out->records = table.reccount();
    return true;
}
