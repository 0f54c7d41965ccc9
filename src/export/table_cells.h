// A table of a set as the exports write it: the field names as stored in
// its header, and each value as a cell: numbers for N and F fields, text
// without trailing blanks (leading blanks kept) decoded from code page
// 437 for the others, an empty cell for a blank value. In an A+-G set a
// grade is written as its label ("A+", "TH"), never as its digit.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "fileset/fields.h"
#include "platform/store/store.h"

struct CellValue {
    enum Kind { Empty, Number, Text } kind = Empty;
    double number = 0;
    std::string text;  // UTF-8; for a number its digits as stored, trimmed
};

// A number field that does not read as a number ("**" where it did not
// fit, say) is kept as its text.
CellValue field_cell(char type, std::string_view stored);

// The cell of a grade field as its label in the scheme ("0" is "A+" in
// an A+-G set); a code the scheme lacks stays as stored.
void grade_cell(CellValue& c, GradeScheme s);

// A table opened for export (shared, read-only), closed when the value goes.
struct ExportTable {
    OpenTable table;
    std::string name;                // its file name on disk without the extension
    std::vector<std::string> names;  // field names as stored, UTF-8
    std::vector<char> types;
    std::vector<FieldSlice> slices;
    // The fields that hold a grade (MP_ + code, G_PEL_n) shown by label:
    // in an A+-G set only, so that a 1A-9G set's cells keep their codes.
    std::vector<bool> labelled;
    GradeScheme scheme = GradeScheme::A1_G9;
    long records = 0;
};

// False with a Malay message naming the file. The set's scheme tells how
// its grades are written.
bool open_export_table(const std::string& file, ExportTable* out, std::string* err,
                       GradeScheme s = GradeScheme::A1_G9);

// Calls row(cells) for every record in table order, cells in field order.
template <class Row>
void each_row(const ExportTable& t, Row&& row) {
    std::vector<CellValue> cells(t.slices.size());
    const std::string_view records = t.table->records();
    const std::size_t length = t.records > 0 ? records.size() / std::size_t(t.records) : 0;
    for (std::size_t at = 0; length > 0 && at < records.size(); at += length) {
        const std::string_view record = records.substr(at, length);
        for (std::size_t i = 0; i < cells.size(); ++i) {
            cells[i] = field_cell(t.types[i], t.slices[i].of(record));
            if (t.labelled[i]) grade_cell(cells[i], t.scheme);
        }
        row(cells);
    }
}
