/*
 * Writes a set as a directory of CSV files, one per table. Each table is opened as the current
 * work area, passed row by row through one reused line buffer into a new file, and closed before
 * the next is opened. The first failure ends the whole export.
 */
#include <sys/stat.h>

#include <cerrno>

#include "export/table_cells.h"
#include "export/workbook.h"
#include "platform/store/store.h"
#include "summary/new_file.h"

namespace {

// RFC 4180: a value with a comma, a quote or a line end goes in quotes,
// its quotes doubled.
void append_value(std::string& line, const std::string& v) {
    if (v.find_first_of(",\"\r\n") == std::string::npos) {
        line += v;
        return;
    }
    line += '"';
    // A quote goes in twice, so a"b,c becomes "a""b,c".
    for (char c : v) line.append(c == '"' ? 2 : 1, c);
    line += '"';
}

bool csv_file(const std::string& dir, const std::string& table, std::string* err) {
    ExportTable t;
    if (!open_export_table(table, &t, err)) return false;
    NewFile file(dir + "/" + t.name + ".csv");
    bool ok = file.open(err);
    std::string line;
    auto end_line = [&] {
        line += "\r\n";
        // After a failure nothing more is written and err keeps the first message; each_row runs
        // on to the last record, so the line is still cleared each time.
        ok = ok && file.write(line, err);
        line.clear();
    };
    for (std::size_t c = 0; c < t.names.size(); ++c) {
        if (c) line += ',';
        append_value(line, t.names[c]);
    }
    end_line();
    if (ok)
        each_row(t, [&](const std::vector<CellValue>& cells) {
            for (std::size_t c = 0; c < cells.size(); ++c) {
                if (c) line += ',';
                append_value(line, cells[c].text);
            }
            end_line();
        });
    close_export_table();
    return ok && file.finish(err);
}

}  // namespace

bool write_csv_files(const SetOnDisk& set, std::string* dir, std::string* err) {
    *dir = set.dir + "/" + set.base + "-csv";
    struct stat st;
    // A directory left by an earlier export is used again; a plain file of that name is an error.
    if (mkdir(dir->c_str(), 0777) != 0 && !(errno == EEXIST && stat(dir->c_str(), &st) == 0 && S_ISDIR(st.st_mode))) {
        if (err) *err = fileio::message(errno, *dir, "dicipta");
        return false;
    }
    for (const std::string& f : set_table_files(set))
        if (!csv_file(*dir, f, err)) return false;
    return true;
}
