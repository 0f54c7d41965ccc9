#include <xlsxwriter.h>

#include <algorithm>
#include <charconv>

#include "export/table_cells.h"
#include "export/workbook.h"
#include "summary/new_file.h"

namespace {

bool fail(std::string* err, const std::string& message) {
    if (err) *err = message;
    return false;
}

bool written(lxw_error e, const std::string& path, std::string* err) {
    // The library's own words (English), which end with a full stop.
    return e == LXW_NO_ERROR || fail(err, "Fail " + path + " tidak dapat ditulis: " + lxw_strerror(e));
}

struct Book {
    lxw_workbook* wb = nullptr;
    lxw_format* bold = nullptr;
    lxw_format* two_decimals = nullptr;
    std::string path;  // the final name, for messages
};

lxw_worksheet* add_sheet(Book& b, const std::string& name, std::string* err) {
    lxw_worksheet* ws = workbook_add_worksheet(b.wb, name.c_str());
    if (!ws) fail(err, "Helaian " + name + " tidak dapat ditambah ke " + b.path + ".");
    return ws;
}

bool write_cell(Book& b, lxw_worksheet* ws, lxw_row_t row, lxw_col_t col, const CellValue& c, std::string* err) {
    if (c.kind == CellValue::Empty) return true;
    return written(c.kind == CellValue::Number ? worksheet_write_number(ws, row, col, c.number, nullptr)
                                          : worksheet_write_string(ws, row, col, c.text.c_str(), nullptr),
                   b.path, err);
}

bool header_row(Book& b, lxw_worksheet* ws, lxw_row_t row, const std::vector<std::string>& names,
                std::string* err) {
    for (std::size_t c = 0; c < names.size(); ++c)
        if (!written(worksheet_write_string(ws, row, lxw_col_t(c), names[c].c_str(), b.bold), b.path, err))
            return false;
    return true;
}

// A sheet named by the table: the field names, then every record.
bool table_sheet(Book& b, const std::string& file, std::string* err) {
    ExportTable t;
    if (!open_export_table(file, &t, err)) return false;
    bool ok = t.records < long(LXW_ROW_MAX) ||
              fail(err, "Jadual " + t.name + " terlalu besar untuk satu helaian.");
    lxw_worksheet* ws = ok ? add_sheet(b, t.name, err) : nullptr;
    ok = ws != nullptr;
    if (ok) {
        worksheet_freeze_panes(ws, 1, 0);
        for (std::size_t c = 0; c < t.names.size(); ++c) {
            const double width = double(std::clamp<std::size_t>(t.slices[c].width, t.names[c].size(), 40)) + 2;
            worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), width, nullptr);
        }
        ok = header_row(b, ws, 0, t.names, err);
    }
    lxw_row_t row = 1;
    if (ok)
        each_row(t, [&](const std::vector<CellValue>& cells) {
            for (std::size_t c = 0; ok && c < cells.size(); ++c)
                ok = write_cell(b, ws, row, lxw_col_t(c), cells[c], err);
            ++row;
        });
    close_export_table();
    return ok;
}

// The summary sheet: the three sections of the summary, a blank row apart;
// counts and figures as numbers.
bool summary_sheet(Book& b, const SetSummary& summary, std::string* err) {
    lxw_worksheet* ws = add_sheet(b, "RINGKASAN", err);
    if (!ws) return false;
    worksheet_set_column(ws, 0, 0, 12, nullptr);
    worksheet_set_column(ws, 1, 2, 30, nullptr);
    lxw_row_t row = 0;
    for (const Section& s : summary_sections({summary}, false)) {
        if (!header_row(b, ws, row, s.header, err)) return false;
        ++row;
        for (const auto& values : s.rows) {
            for (std::size_t c = 0; c < values.size(); ++c) {
                const std::string& h = s.header[c];
                const bool count = h == "daftar" || h == "hadir" || h == "ambil";
                const bool figure = h == "gps" || h == "gpmp" || h == "lulus_semua";
                double n = 0;
                lxw_error e = LXW_NO_ERROR;
                if ((count || figure) &&
                    std::from_chars(values[c].data(), values[c].data() + values[c].size(), n).ec == std::errc())
                    e = worksheet_write_number(ws, row, lxw_col_t(c), n, figure ? b.two_decimals : nullptr);
                else if (!values[c].empty())
                    e = worksheet_write_string(ws, row, lxw_col_t(c), values[c].c_str(), nullptr);
                if (!written(e, b.path, err)) return false;
            }
            ++row;
        }
        ++row;
    }
    return true;
}

}  // namespace

bool write_workbook(const SetOnDisk& set, const SetSummary& summary, const std::string& path,
                    std::string* err) {
    fileio::remove_left_behind(set.dir);
    NewFile file(path);
    if (!file.open(err)) return false;
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    Book b;
    b.path = path;
    b.wb = workbook_new_opt(file.temporary().c_str(), &options);
    if (!b.wb) return fail(err, "Buku kerja " + path + " tidak dapat dimulakan.");
    b.bold = workbook_add_format(b.wb);
    format_set_bold(b.bold);
    b.two_decimals = workbook_add_format(b.wb);
    format_set_num_format(b.two_decimals, "0.00");
    bool ok = true;
    for (const std::string& f : set_table_files(set)) {
        ok = table_sheet(b, f, err);
        if (!ok) break;
    }
    ok = ok && summary_sheet(b, summary, err);
    if (!ok) {
        lxw_workbook_free(b.wb);
        return false;
    }
    return written(workbook_close(b.wb), path, err) && file.finish(err);
}
