#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <ctime>
#include <string_view>
#include <utility>

#include "export/results_sheet.h"
#include "export/table_cells.h"
#include "export/workbook.h"
#include "fileset/sheet_layout.h"
#include "platform/store/store.h"
#include "summary/name_text.h"

namespace {

bool fail(std::string* err, const std::string& message) {
    if (err) *err = message;
    return false;
}

// While the library runs: the English lines it writes on standard error
// go to /dev/null, and SIGXFSZ is held back, so that a file it writes
// past the process's file size limit is known even where the library
// does not check its writes (the rows of its temporary files).
class LibraryRun {
public:
    LibraryRun() {
        sigemptyset(&xfsz_);
        sigaddset(&xfsz_, SIGXFSZ);
        pthread_sigmask(SIG_BLOCK, &xfsz_, &mask_);
        // A standard error that is closed is filled too, so that no file
        // opened meanwhile takes its number and the library's lines.
        saved_ = fcntl(2, F_DUPFD_CLOEXEC, 3);
        const int null = saved_ >= 0 || errno == EBADF ? open("/dev/null", O_WRONLY | O_CLOEXEC) : -1;
        if (null < 0) {
            error_ = errno;
            return;
        }
        dup2(null, 2);
        if (null != 2) close(null);
        quiet_ = true;
    }
    ~LibraryRun() {
        if (quiet_ && saved_ >= 0) dup2(saved_, 2);
        else if (quiet_) close(2);
        if (saved_ >= 0) close(saved_);
        const timespec now{};
        while (sigtimedwait(&xfsz_, nullptr, &now) > 0) {
        }
        pthread_sigmask(SIG_SETMASK, &mask_, nullptr);
    }
    LibraryRun(const LibraryRun&) = delete;
    LibraryRun& operator=(const LibraryRun&) = delete;

    // The errno of a failure to take standard error aside; 0 when taken.
    int error() const { return error_; }
    // Whether a write went past the file size limit.
    bool too_large() const {
        sigset_t pending;
        return sigpending(&pending) == 0 && sigismember(&pending, SIGXFSZ) == 1;
    }

private:
    sigset_t xfsz_, mask_;
    int saved_ = -1, error_ = 0;
    bool quiet_ = false;
};

struct Book {
    explicit Book(const LibraryRun& r, const std::string& p) : run(r), path(p) {}
    ~Book() {
        if (wb) lxw_workbook_free(wb);
    }
    Book(const Book&) = delete;
    Book& operator=(const Book&) = delete;

    const LibraryRun& run;
    const std::string& path;  // the final name, for messages
    lxw_workbook* wb = nullptr;  // until workbook_close, which frees it
    lxw_format* bold = nullptr;
    lxw_format* two_decimals = nullptr;
    lxw_format* text = nullptr;  // "@": what is typed there stays text
    // The sheet names given, folded (see folded); names Excel keeps for
    // itself and those of the results and summary sheets are taken from
    // the start.
    std::vector<std::string> taken{"HISTORY", "KEPUTUSAN", "RINGKASAN"};
};

// Why the library failed, in Malay: its code, and for a file it could
// not make, write or read, the system's errno as the call left it.
std::string library_failure(const Book& b, lxw_error e, int sys) {
    if (b.run.too_large()) sys = EFBIG;
    else if (e == LXW_ERROR_MEMORY_MALLOC_FAILED) sys = ENOMEM;
    else if (e < LXW_ERROR_CREATING_XLSX_FILE || e > LXW_ERROR_ZIP_CLOSE)
        return "Fail " + b.path + " tidak dapat ditulis: ralat " + std::to_string(int(e)) + " pustaka xlsxwriter.";
    return fileio::message(sys != 0 ? sys : EIO, b.path, "ditulis");
}

bool written(const Book& b, lxw_error e, std::string* err) {
    const int sys = errno;
    return e == LXW_NO_ERROR || fail(err, library_failure(b, e, sys));
}

// For a call of the library that gives nothing back on failure: a want
// of memory or of a temporary file, as errno tells.
bool made(const Book& b, const void* thing, std::string* err) {
    const int sys = errno;
    return thing || fail(err, library_failure(b, LXW_ERROR_CREATING_TMPFILE, sys != 0 ? sys : ENOMEM));
}

// Upper case for a comparison as Excel makes it, without regard to case:
// ASCII and the Latin-1 letters (those of code page 437 but the Greek).
std::string folded(std::string s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 'a' && c <= 'z') s[i] = char(c - 32);
        if (c != 0xC3 || i + 1 == s.size()) continue;
        const auto next = static_cast<unsigned char>(s[++i]);
        if (next >= 0xA0 && next <= 0xBE && next != 0xB7) s[i] = char(next - 0x20);
    }
    return s;
}

// The first characters of UTF-8 text that fill at most `units` UTF-16
// units, as Excel counts a sheet name's length.
std::string cut(const std::string& s, std::size_t units) {
    std::size_t used = 0, i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        const std::size_t bytes = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
        const std::size_t width = bytes == 4 ? 2 : 1;
        if (used + width > units) break;
        used += width;
        i += bytes;
    }
    return s.substr(0, i);
}

// A sheet name Excel takes for a table's name: none of []:*?/\ (each
// becomes "_"), no "'" first or last, at most 31 characters, and unlike
// every name given before without regard to case ("~2", "~3", ... within
// the 31 when it is not).
std::string sheet_name(Book& b, const std::string& table) {
    std::string name = name_text(table);
    for (char& c : name)
        if (std::string_view("[]:*?/\\").find(c) != std::string_view::npos) c = '_';
    if (name.empty()) name = "_";
    name = cut(name, 31);
    if (name.front() == '\'') name.front() = '_';
    if (name.back() == '\'') name.back() = '_';
    std::string unique = name;
    for (int n = 2; std::find(b.taken.begin(), b.taken.end(), folded(unique)) != b.taken.end(); ++n) {
        const std::string suffix = "~" + std::to_string(n);
        unique = cut(name, 31 - suffix.size()) + suffix;
    }
    b.taken.push_back(folded(unique));
    return unique;
}

lxw_worksheet* add_sheet(Book& b, const std::string& name, std::string* err) {
    errno = 0;
    lxw_worksheet* ws = workbook_add_worksheet(b.wb, name.c_str());
    return made(b, ws, err) ? ws : nullptr;
}

bool write_cell(Book& b, lxw_worksheet* ws, lxw_row_t row, lxw_col_t col, const CellValue& c, std::string* err,
                lxw_format* format = nullptr) {
    if (c.kind == CellValue::Empty) return true;
    return written(b,
                   c.kind == CellValue::Number ? worksheet_write_number(ws, row, col, c.number, format)
                                               : worksheet_write_string(ws, row, col, c.text.c_str(), format),
                   err);
}

bool header_row(Book& b, lxw_worksheet* ws, lxw_row_t row, const std::vector<std::string>& names,
                std::string* err) {
    for (std::size_t c = 0; c < names.size(); ++c)
        if (!written(b, worksheet_write_string(ws, row, lxw_col_t(c), names[c].c_str(), b.bold), err))
            return false;
    return true;
}

// A sheet named by the table: the field names, the table's file name in
// a comment on the first, then every record.
bool table_sheet(Book& b, const std::string& file, GradeScheme scheme, std::string* err) {
    ExportTable t;
    if (!open_export_table(file, &t, err, scheme)) return false;
    std::string file_name = t.table->file();
    file_name = name_text(file_name.substr(file_name.rfind('/') + 1));
    bool ok = t.records < long(LXW_ROW_MAX) ||
              fail(err, "Jadual " + t.name + " terlalu besar untuk satu helaian.");
    lxw_worksheet* ws = ok ? add_sheet(b, sheet_name(b, t.name), err) : nullptr;
    ok = ws != nullptr;
    if (ok) {
        worksheet_freeze_panes(ws, 1, 0);
        for (std::size_t c = 0; c < t.names.size(); ++c) {
            const double width = double(std::clamp<std::size_t>(t.slices[c].width, t.names[c].size(), 40)) + 2;
            worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), width, nullptr);
        }
        ok = header_row(b, ws, 0, t.names, err) &&
             (t.names.empty() || written(b, worksheet_write_comment(ws, 0, 0, file_name.c_str()), err));
    }
    lxw_row_t row = 1;
    if (ok)
        each_row(t, [&](const std::vector<CellValue>& cells) {
            for (std::size_t c = 0; ok && c < cells.size(); ++c)
                ok = write_cell(b, ws, row, lxw_col_t(c), cells[c], err);
            ++row;
        });
    return ok;
}

// The results sheet (results_sheet.h): identifiers in text cells that
// stay text when corrected, Gred Purata with two decimals.
bool results_sheet(Book& b, const SetOnDisk& set, std::string* err) {
    ResultsSheet s;
    if (!open_results_sheet(set, &s, err)) return false;
    bool ok = s.order.size() < std::size_t(LXW_ROW_MAX) ||
              fail(err, "Jadual " + s.table.name + " terlalu besar untuk satu helaian.");
    lxw_worksheet* ws = ok ? add_sheet(b, std::string(RESULTS_SHEET), err) : nullptr;
    ok = ws != nullptr;
    std::vector<lxw_format*> formats;
    std::vector<std::string> headers;
    for (const ResultsColumn& c : s.columns) {
        formats.push_back(c.kind == ResultsColumn::Identifier ? b.text
                          : c.kind == ResultsColumn::Average  ? b.two_decimals
                                                              : nullptr);
        headers.push_back(c.header);
    }
    if (ok) {
        worksheet_freeze_panes(ws, 1, 0);
        for (std::size_t c = 0; c < s.columns.size(); ++c) {
            const int f = s.sources[c].field;
            const std::size_t data = f < 0 ? 4 : s.table.slices[std::size_t(f)].width;
            const double width = double(std::clamp<std::size_t>(std::max(data, headers[c].size()), 4, 40)) + 2;
            worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), width, formats[c]);
        }
        ok = header_row(b, ws, 0, headers, err);
    }
    lxw_row_t row = 1;
    if (ok)
        each_results_row(s, [&](const std::vector<CellValue>& cells) {
            for (std::size_t c = 0; ok && c < cells.size(); ++c)
                ok = write_cell(b, ws, row, lxw_col_t(c), cells[c], err, formats[c]);
            ++row;
        });
    return ok;
}

// The summary sheet: the first three sections of the summary (sets,
// subjects, classes), a blank row apart; counts and figures as numbers.
bool summary_sheet(Book& b, const SetSummary& summary, std::string* err) {
    lxw_worksheet* ws = add_sheet(b, "RINGKASAN", err);
    if (!ws) return false;
    worksheet_set_column(ws, 0, 0, 12, nullptr);
    worksheet_set_column(ws, 1, 2, 30, nullptr);
    lxw_row_t row = 0;
    const auto sections = summary_sections({summary}, false);
    for (std::size_t at = 0; at < 3; ++at) {
        const Section& s = sections[at];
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
                else if (!values[c].empty())  // a set's name as typed may be code page 437
                    e = worksheet_write_string(ws, row, lxw_col_t(c), name_text(values[c]).c_str(), nullptr);
                if (!written(b, e, err)) return false;
            }
            ++row;
        }
        ++row;
    }
    return true;
}

// Begins the workbook under the new file's temporary name, with the
// formats of every workbook.
bool begin_book(Book& b, const NewFile& file, std::string* err) {
    if (b.run.error() != 0) return fail(err, fileio::message(b.run.error(), b.path, "ditulis"));
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    errno = 0;
    b.wb = workbook_new_opt(file.temporary().c_str(), &options);
    if (!made(b, b.wb, err)) return false;
    b.bold = workbook_add_format(b.wb);
    b.two_decimals = workbook_add_format(b.wb);
    b.text = workbook_add_format(b.wb);
    if (!made(b, b.bold && b.two_decimals && b.text ? b.bold : nullptr, err)) return false;
    format_set_bold(b.bold);
    format_set_num_format(b.two_decimals, "0.00");
    format_set_num_format_index(b.text, 49);  // "@", text
    // Style numbers in the order the formats were made, whichever sheet
    // uses one first: the table and summary sheets keep theirs.
    for (lxw_format* f : {b.bold, b.two_decimals, b.text}) lxw_format_get_xf_index(f);
    return true;
}

// Closes the workbook and puts the file in place (NewFile::finish).
bool end_book(Book& b, NewFile& file, std::string* err, bool* taken = nullptr) {
    // The library's own writes of its temporary files are not checked by
    // it: a limit reached there shows only as the signal held back.
    if (!written(b, workbook_close(std::exchange(b.wb, nullptr)), err)) return false;
    if (b.run.too_large()) return fail(err, fileio::message(EFBIG, b.path, "ditulis"));
    return file.finish(err, taken);
}

// The template's first sheet: the headers, then the example row in
// italics; the identifier columns take what is typed there as text.
bool candidate_template_sheet(Book& b, const std::vector<SubjectRecord>& columns, std::string* err) {
    lxw_format* italic = workbook_add_format(b.wb);
    lxw_format* italic_text = workbook_add_format(b.wb);
    if (!made(b, italic && italic_text ? italic : nullptr, err)) return false;
    format_set_italic(italic);
    format_set_italic(italic_text);
    format_set_num_format_index(italic_text, 49);
    lxw_worksheet* ws = add_sheet(b, std::string(SHEET_FILE_BASE), err);
    if (!ws) return false;
    worksheet_freeze_panes(ws, 1, 0);
    // The example's values, in SHEET_HEADERS order; "x": a subject taken.
    const char* const example[] = {"AB123", "CONTOH", "AHMAD BIN ALI", "080315101235", "L",
                                   "Melayu", "5A", "H", "150308", "1"};
    static_assert(std::size(example) == SHEET_HEADERS.size());
    std::vector<std::string> headers;
    for (const SheetHeader& h : SHEET_HEADERS) headers.emplace_back(h.written);
    for (const SubjectRecord& m : columns) headers.push_back(m.name.empty() ? m.code : m.code + " " + m.name);
    std::vector<bool> identifier;
    for (std::size_t c = 0; c < headers.size(); ++c) {
        identifier.push_back(c < SHEET_HEADERS.size() && sheet_identifier(SHEET_HEADERS[c].column));
        const double width = c == 2 ? 30 : double(std::max<std::size_t>(headers[c].size(), 8)) + 2;
        worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), width, identifier[c] ? b.text : nullptr);
    }
    if (!header_row(b, ws, 0, headers, err)) return false;
    for (std::size_t c = 0; c < headers.size(); ++c) {
        const char* value = c < SHEET_HEADERS.size() ? example[c] : "x";
        if (!written(b, worksheet_write_string(ws, 1, lxw_col_t(c), value, identifier[c] ? italic_text : italic), err))
            return false;
    }
    return true;
}

// The template's second sheet: every subject of the master.
bool subjects_sheet(Book& b, const std::vector<SubjectRecord>& master, std::string* err) {
    lxw_worksheet* ws = add_sheet(b, "MATA PELAJARAN", err);
    if (!ws) return false;
    worksheet_freeze_panes(ws, 1, 0);
    worksheet_set_column(ws, 0, 0, 8, b.text);
    worksheet_set_column(ws, 1, 1, 40, nullptr);
    if (!header_row(b, ws, 0, {"Kod", "Nama Mata Pelajaran"}, err)) return false;
    lxw_row_t row = 1;
    for (const SubjectRecord& m : master) {
        if (!written(b, worksheet_write_string(ws, row, 0, m.code.c_str(), b.text), err) ||
            (!m.name.empty() && !written(b, worksheet_write_string(ws, row, 1, m.name.c_str(), nullptr), err)))
            return false;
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
    LibraryRun run;
    Book b(run, path);
    if (!begin_book(b, file, err) || !results_sheet(b, set, err)) return false;
    for (const std::string& f : set_table_files(set))
        if (!table_sheet(b, f, set.scheme, err)) return false;
    return summary_sheet(b, summary, err) && end_book(b, file, err);
}

bool write_template(const std::string& path, const std::vector<SubjectRecord>& master,
                    const std::vector<SubjectRecord>& columns, bool* taken, std::string* err) {
    NewFile file(path);
    if (!file.open(err)) return false;
    LibraryRun run;
    Book b(run, path);
    return begin_book(b, file, err) && candidate_template_sheet(b, columns, err) && subjects_sheet(b, master, err) &&
           end_book(b, file, err, taken);
}
