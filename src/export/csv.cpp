#include <sys/stat.h>

#include <string_view>

#include "export/results_sheet.h"
#include "export/table_cells.h"
#include "export/workbook.h"
#include "fileset/sheet_layout.h"
#include "platform/store/store.h"
#include "platform/text/text.h"

namespace {

// RFC 4180: a value with a comma, a quote or a line end goes in quotes,
// its quotes doubled. A text a spreadsheet would take for a formula (its
// first character one of = + - @, a tab or a carriage return) is kept
// text by a leading "'"; numbers are written as they are.
void append_value(std::string& line, const CellValue& c) {
    const std::string& v = c.text;
    const bool formula =
        c.kind == CellValue::Text && !v.empty() && std::string_view("=+-@\t\r").find(v[0]) != std::string_view::npos;
    const bool quoted = v.find_first_of(",\"\r\n") != std::string::npos;
    if (quoted) line += '"';
    if (formula) line += '\'';
    for (char ch : v) line.append(quoted && ch == '"' ? 2 : 1, ch);
    if (quoted) line += '"';
}

// The CSV file of a table: its file name with ".csv" for its extension.
std::string csv_file_of(const std::string& dir, const std::string& table) {
    std::string name = fileio::resolve(fileio::with_default_ext(table, ".DBF"));
    name.erase(0, name.rfind('/') + 1);
    if (const std::size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.resize(dot);
    return dir + "/" + name + ".csv";
}

// A CSV file being written, a row at a time; after a failure the rows
// that follow are dropped and `ok` stays false.
struct CsvOut {
    explicit CsvOut(const std::string& path, std::string* e) : file(path), err(e) { ok = file.open(err); }
    void row(const std::vector<CellValue>& cells) {
        for (std::size_t c = 0; c < cells.size(); ++c) {
            if (c) line += ',';
            append_value(line, cells[c]);
        }
        line += "\r\n";
        ok = ok && file.write(line, err);
        line.clear();
    }
    bool finish() { return ok && file.finish(err); }

    NewFile file;
    std::string* err;
    std::string line;
    bool ok = false;
};

std::vector<CellValue> text_cells(const std::vector<std::string>& texts) {
    std::vector<CellValue> cells;
    for (const std::string& t : texts) cells.push_back({CellValue::Text, 0, t});
    return cells;
}

bool csv_file(const std::string& path, const std::string& table, GradeScheme scheme, std::string* err) {
    ExportTable t;
    if (!open_export_table(table, &t, err, scheme)) return false;
    CsvOut out(path, err);
    out.row(text_cells(t.names));
    if (out.ok) each_row(t, [&](const std::vector<CellValue>& cells) { out.row(cells); });
    return out.finish();
}

// The results sheet (results_sheet.h) as a CSV file; Gred Purata's
// number is written as its two decimals.
bool results_csv(const std::string& path, const SetOnDisk& set, std::string* err) {
    ResultsSheet s;
    if (!open_results_sheet(set, &s, err)) return false;
    CsvOut out(path, err);
    std::vector<std::string> headers;
    for (const ResultsColumn& c : s.columns) headers.push_back(c.header);
    out.row(text_cells(headers));
    if (out.ok) each_results_row(s, [&](const std::vector<CellValue>& cells) { out.row(cells); });
    return out.finish();
}

// The results file, KEPUTUSAN.csv; KEPUTUSAN~2.csv when that is the name
// of a table's own file (a set named KEPUTUSAN), which keeps it.
std::string results_csv_of(const SetOnDisk& set) {
    const std::string dir = csv_dir_of(set);
    const std::string name = dir + "/" + std::string(RESULTS_SHEET);
    for (const std::string& f : set_table_files(set))
        if (upper(csv_file_of(dir, f)) == upper(name + ".csv")) return name + "~2.csv";
    return name + ".csv";
}

// The directory there, a symbolic link under its name replaced by one.
bool csv_directory(const std::string& dir, std::string* err) {
    struct stat st;
    if (lstat(dir.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && !fileio::remove_file(dir, err)) return false;
    return fileio::make_directory(dir, err);
}

}  // namespace

std::string csv_dir_of(const SetOnDisk& set) { return set.dir + "/" + set.base + "-csv"; }

bool csv_outputs_allowed(const SetOnDisk& set, const std::vector<std::string>& tables, std::string* err) {
    const std::string dir = csv_dir_of(set);
    struct stat st;
    if (lstat(dir.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) return true;  // made afresh
    if (!S_ISDIR(st.st_mode)) {
        if (err) *err = "Direktori keluaran " + dir + " tidak ditulis: nama itu bukan direktori.";
        return false;
    }
    for (const std::string& f : set_table_files(set))
        if (!may_replace(csv_file_of(dir, f), "", tables, err)) return false;
    return may_replace(results_csv_of(set), "", tables, err);
}

bool write_csv_files(const SetOnDisk& set, std::string* err) {
    const std::string dir = csv_dir_of(set);
    fileio::remove_left_behind(set.dir);
    if (!csv_directory(dir, err)) return false;
    fileio::remove_left_behind(dir);
    if (!results_csv(results_csv_of(set), set, err)) return false;
    for (const std::string& f : set_table_files(set))
        if (!csv_file(csv_file_of(dir, f), f, set.scheme, err)) return false;
    return true;
}
