/*
 * Builds the results sheet in two stages. open_results_sheet reads the subject names, opens the
 * result table, lays out the columns and sorts the record numbers; each_results_row then visits
 * the records in that order and has cell_of make each cell. Every column has a source at the same
 * index, which says which field to read and how to turn it into a cell. The rows can be read only
 * after a successful open, since they use the table, sources and order it leaves in the sheet.
 */
#include "export/results_sheet.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <map>
#include <string_view>

#include "analysis/grade.h"
#include "fileset/sheet_layout.h"
#include "platform/text/text.h"

namespace {

struct Fixed {
    std::string_view field;  // of the result table
    ResultsColumn::Kind kind;
    ResultsSource::From from;
};

// Where each header of the layout comes from.
Fixed fixed_column(SheetColumn c) {
    using K = ResultsColumn::Kind;
    using F = ResultsSource::From;
    switch (c) {
    case SheetColumn::Centre: return {"No_Pusat", K::Identifier, F::Text};
    case SheetColumn::Number: return {"No_Calon", K::Identifier, F::Text};
    case SheetColumn::Name: return {"NAMA_CAL", K::Text, F::Name};
    case SheetColumn::Kp: return {"No_Kp", K::Identifier, F::Text};
    case SheetColumn::Sex: return {"Jantina", K::Text, F::Sex};
    case SheetColumn::Race: return {"Keturunan", K::Text, F::Race};
    case SheetColumn::Class: return {"No_Kelas", K::Identifier, F::Text};
    case SheetColumn::Attendance: return {"Kehadiran", K::Text, F::Text};
    case SheetColumn::Birth: return {"T_Lahir", K::Identifier, F::Text};
    case SheetColumn::Religion: return {"Agama", K::Identifier, F::Text};
    }
    // Reached only by a value outside the cases above.
    return {"", K::Text, F::Text};
}

// The field of the table named so, without regard to case; -1 for none.
int field_of(const ExportTable& t, std::string_view name) {
    const std::string wanted = upper(name);
    for (std::size_t i = 0; i < t.names.size(); ++i)
        if (upper(t.names[i]) == wanted) return int(i);
    return -1;
}

bool grade_field(const ExportTable& t, std::size_t i) {
    // rfind with position 0 tests the start of the name only, so "MP_1103" passes and a name with
    // "MP_" further in does not.
    return t.types[i] == 'C' && upper(t.names[i]).rfind("MP_", 0) == 0;
}

// The set subject table's names by code (KOD_MP without blanks), UTF-8.
bool subject_names(const SetOnDisk& set, std::map<std::string, std::string>* out, std::string* err) {
    ExportTable t;
    // Relies on the order of set_table_files: index 2 is the subject table here, index 0 the
    // result table in open_results_sheet.
    if (!open_export_table(set_table_files(set)[2], &t, err)) return false;
    const int code = field_of(t, "KOD_MP"), name = field_of(t, "NAMA_MP");
    each_row(t, [&](const std::vector<CellValue>& cells) {
        // Without both fields the map stays empty, and add_columns heads the subjects with their
        // codes alone.
        if (code < 0 || name < 0) return;
        const std::string key = trim(cells[std::size_t(code)].text);
        // The first record with a code gives its name; later duplicates and blank codes are passed
        // over.
        if (!key.empty() && !out->count(key)) (*out)[key] = trim(cells[std::size_t(name)].text);
    });
    return true;
}

// Columns are added through here so that `columns` and `sources` grow together and keep matching
// indexes.
void add(ResultsSheet* s, std::string header, ResultsColumn::Kind kind, ResultsSource::From from, int field) {
    s->columns.push_back({std::move(header), kind});
    s->sources.push_back({from, field});
}

void add_columns(const std::map<std::string, std::string>& names, GradeScheme scheme, ResultsSheet* s) {
    const ExportTable& t = s->table;
    for (const SheetHeader& h : SHEET_HEADERS) {
        const Fixed f = fixed_column(h.column);
        // A field the table lacks gives -1: the column keeps its place and header, and its cells
        // are empty.
        add(s, std::string(h.written), f.kind, f.from, field_of(t, f.field));
    }
    for (std::size_t i = 0; i < t.names.size(); ++i) {
        if (!grade_field(t, i)) continue;
        // Drops the three characters of "MP_": "MP_1103" gives "1103", the key looked up among the
        // subject names.
        const std::string code = t.names[i].substr(3);
        const auto named = names.find(code);
        const std::string header = named == names.end() || named->second.empty() ? code : code + " " + named->second;
        add(s, header, ResultsColumn::Text, ResultsSource::Grade, int(i));
        s->grades.push_back(int(i));
    }
    using K = ResultsColumn::Kind;
    using F = ResultsSource::From;
    add(s, std::string(SHEET_SUBJECTS_TAKEN), K::Number, F::Number, field_of(t, "Jum_MP"));
    add(s, std::string(SHEET_PASSES), K::Number, F::Number, field_of(t, "Jum_Lulus"));
    add(s, std::string(SHEET_PASSED_ALL), K::Text, F::YesNo, field_of(t, "LULUS_SEMU"));
    if (scheme == GradeScheme::APLUS_G)
        add(s, std::string(SHEET_CERTIFICATE), K::Text, F::YesNo, field_of(t, "LAYAKSIJIL"));
    // Has no field of its own, hence -1; cell_of picks out Average before it takes a negative
    // field as empty.
    add(s, std::string(SHEET_AVERAGE), K::Average, F::Average, -1);
}

// Record numbers in candidate order, those marked deleted left out.
void candidate_order(ResultsSheet* s) {
    const int centre = field_of(s->table, "No_Pusat"), number = field_of(s->table, "No_Calon");
    std::vector<std::pair<std::string, long>> keys;
    const TableRef table = s->table.table.get();
    for (long r = 1; r <= s->table.records; ++r) {
        table.go_to(r);
        const std::string_view record = table.record_view();
        // The first byte of a DBF record is its deletion mark, "*" when deleted.
        if (record.empty() || record[0] == '*') continue;
        std::string key;
        // The slices are joined untrimmed: with the padding kept, the centre fills the same width
        // in every key, so the number counts only between records of the same centre.
        for (int f : {centre, number})
            if (f >= 0) key += s->table.slices[std::size_t(f)].of(record);
        keys.emplace_back(std::move(key), r);
    }
    // Stable, so that records with equal keys stay in record order.
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    s->order.clear();
    for (const auto& k : keys) s->order.push_back(k.second);
}

CellValue text_cell(std::string text) {
    if (text.empty()) return {};
    return {CellValue::Text, 0, std::move(text)};
}

// The word for a code "1", "2", ... of the list; any other value as stored.
template <std::size_t N>
CellValue coded(const std::string& stored, const std::array<std::string_view, N>& words) {
    // "2" takes words[1]; "0", "12" or a digit past the end of the list falls through and is shown
    // as stored.
    if (stored.size() == 1 && stored[0] >= '1' && std::size_t(stored[0] - '1') < N)
        return text_cell(std::string(words[std::size_t(stored[0] - '1')]));
    return text_cell(stored);
}

// The mean grade value (the code's digit) over the entries graded in the
// scheme: sum / n as percentage_text gives sum / (100 n) x 100, exactly
// rounded to two decimals.
CellValue average_cell(const ResultsSheet& s, std::string_view record) {
    long long sum = 0, graded = 0;
    for (int f : s.grades) {
        const std::string_view g = trim_view(s.table.slices[std::size_t(f)].of(record));
        // What is skipped here counts neither in the sum nor in the divisor: a blank, a "T", or a
        // digit the scheme has no label for.
        if (g.size() != 1 || g[0] < '0' || g[0] > '9' || grade_label(g[0], s.table.scheme).empty()) continue;
        sum += g[0] - '0';
        ++graded;
    }
    if (graded == 0) return {};
    // Grades 1, 2 and 4 give sum 7 and graded 3, so percentage_text(7, 300) yields "2.33". The
    // early return above keeps the divisor from being zero.
    CellValue c{CellValue::Number, 0, percentage_text(sum, 100 * graded)};
    // The number is read back from the rounded text, so the two agree: 2.33, not 2.3333.
    std::from_chars(c.text.data(), c.text.data() + c.text.size(), c.number);
    return c;
}

CellValue cell_of(const ResultsSheet& s, const ResultsSource& src, std::string_view record) {
    if (src.from == ResultsSource::Average) return average_cell(s, record);
    if (src.field < 0) return {};
    const std::size_t f = std::size_t(src.field);
    const std::string_view stored = s.table.slices[f].of(record);
    CellValue c = field_cell(s.table.types[f], stored);
    switch (src.from) {
    case ResultsSource::Name: return c;  // leading blanks kept, as field_cell has it
    case ResultsSource::Number: return c;
    case ResultsSource::Sex: return coded(trim(c.text), SHEET_SEXES);
    case ResultsSource::Race: return coded(trim(c.text), SHEET_RACES);
    case ResultsSource::Grade:
        // Trimmed first because grade_cell changes only a text of exactly one character; a blank
        // grade becomes an empty cell.
        c = text_cell(trim(c.text));
        grade_cell(c, s.table.scheme);
        return c;
    case ResultsSource::YesNo: {
        // A value that did not read as a number counts as 0 and so gives an empty cell, as does
        // any number other than 1 or 2.
        const long v = c.kind == CellValue::Number ? long(c.number) : 0;
        return v == 1 ? text_cell("Ya") : v == 2 ? text_cell("Tidak") : CellValue{};
    }
    case ResultsSource::Text:
    case ResultsSource::Average: break;
    }
    // Rebuilt as text even when field_cell read a number, so that "0001" from a numeric field
    // keeps its zeros.
    return text_cell(trim(c.text));
}

}  // namespace

bool sheet_identifier(SheetColumn c) { return fixed_column(c).kind == ResultsColumn::Identifier; }

bool open_results_sheet(const SetOnDisk& set, ResultsSheet* out, std::string* err) {
    std::map<std::string, std::string> names;
    if (!subject_names(set, &names, err)) return false;
    if (!open_export_table(set_table_files(set)[0], &out->table, err, set.scheme)) return false;
    out->columns.clear();
    out->sources.clear();
    out->grades.clear();
    // Needs the table already open, since it looks the fields up in it, and fills the three lists
    // just cleared; candidate_order clears its own list.
    add_columns(names, set.scheme, out);
    candidate_order(out);
    return true;
}

void each_results_row(const ResultsSheet& s, const std::function<void(const std::vector<CellValue>&)>& row) {
    // One vector serves all rows and is overwritten for the next, so a callback that wants to keep
    // cells must copy them.
    std::vector<CellValue> cells(s.sources.size());
    const TableRef table = s.table.table.get();
    for (long r : s.order) {
        table.go_to(r);
        const std::string_view record = table.record_view();
        for (std::size_t i = 0; i < cells.size(); ++i) cells[i] = cell_of(s, s.sources[i], record);
        row(cells);
    }
}
