/*
 * Reads a spreadsheet into rows of cell texts, from a path or from bytes in memory, and gives the
 * CSV and workbook readers the helpers they share. Each entry point empties the output, builds a
 * Target from the name's last part, and picks the reader by extension. The readers pass finished
 * rows to the Target, which enforces the row and column limits. A failure leaves no rows behind,
 * and its message goes to the caller's string if one was given.
 */
#include "platform/sheet/sheet.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/sheet/sheet_parts.h"
#include "platform/store/file_io.h"
#include "platform/text/text.h"

namespace sheet {

bool Target::fail(const std::string& why) const {
    out->rows.clear();
    if (err) *err = name + " " + why;
    return false;
}

bool Target::keep(SheetRow&& row) const {
    while (!row.cells.empty() && row.cells.back().empty()) row.cells.pop_back();
    // An empty row still counts as success, so reading goes on and it uses up none of the limit.
    if (row.cells.empty()) return true;
    // Tested before adding: with a limit of 10001, row 10001 is kept and the next non-empty one
    // fails, which also drops those already kept.
    if (out->rows.size() >= limits.rows)
        return fail("terlalu besar: lebih daripada " + std::to_string(limits.rows) +
                    " baris yang berisi (baris " + std::to_string(row.number) + ").");
    out->rows.push_back(std::move(row));
    return true;
}

bool Target::column_fits(std::size_t row, std::size_t column) const {
    if (column < limits.columns) return true;
    return fail("baris " + std::to_string(row) + ": ada nilai di luar " +
                std::to_string(limits.columns) + " lajur pertama.");
}

std::string size_text(std::size_t bytes) {
    // 67108864 gives "64 MB"; 1500000 gives "1500000 bait", and so does any size under one
    // megabyte.
    if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MB";
    return std::to_string(bytes) + " bait";
}

}  // namespace sheet

namespace {

enum class Kind { Xlsx, Csv, Other };

std::string last_part(const std::string& path) {
    const std::string host = fileio::host_name(path);
    const auto slash = host.find_last_of('/');
    return slash == std::string::npos ? host : host.substr(slash + 1);
}

Kind kind_of(const std::string& name) {
    const std::string u = upper(name);
    auto ends = [&](const char* ext) {
        const std::string e = ext;
        // Strictly longer, so a file named just ".csv" has no kind.
        return u.size() > e.size() && u.compare(u.size() - e.size(), e.size(), e) == 0;
    };
    if (ends(".XLSX")) return Kind::Xlsx;
    if (ends(".CSV")) return Kind::Csv;
    return Kind::Other;
}

const char* const NOT_A_SHEET = "bukan helaian yang dikenali: namanya mesti berakhir dengan .xlsx atau .csv.";

// A CSV file whole, refused unread when its size passes the limit.
bool read_csv_fd(int fd, std::size_t size, const sheet::Target& t) {
    // This function owns the descriptor and closes it on every way out.
    if (size > t.limits.unpacked_bytes) {
        close(fd);
        return t.fail("terlalu besar: melebihi " + sheet::size_text(t.limits.unpacked_bytes) + ".");
    }
    std::string bytes(size, '\0');
    std::size_t got = 0;
    // One byte more than fstat said, to see a file that grew meanwhile.
    char extra;
    while (true) {
        // With size 10, reads fill the buffer until got is 10, then one goes to extra: 0 bytes
        // means the end, 1 means the file grew. A file that shrank ends early and is cut to what
        // was read.
        const ssize_t n = got < size ? read(fd, bytes.data() + got, size - got) : read(fd, &extra, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // Saved first, since close may change errno.
            const int e = errno;
            close(fd);
            t.out->rows.clear();
            if (t.err) *t.err = fileio::message(e, t.name, "dibaca");
            return false;
        }
        if (n == 0) break;
        if (got == size) {
            close(fd);
            return t.fail("berubah semasa dibaca.");
        }
        got += std::size_t(n);
    }
    close(fd);
    bytes.resize(got);
    return sheet::read_csv(bytes, t);
}

}  // namespace

bool read_sheet(const std::string& path, SheetRows* out, std::string* err, const SheetLimits& limits) {
    out->rows.clear();
    const sheet::Target t{last_part(path), limits, out, err};
    const Kind kind = kind_of(t.name);
    if (kind == Kind::Other) return t.fail(NOT_A_SHEET);
    // A FIFO would wait for ever, a device give no end.
    if (const std::string what = fileio::not_a_file(path); !what.empty())
        return t.fail("ialah " + what + ", bukan fail biasa.");
    std::string resolved;
    // O_NONBLOCK keeps the open from waiting if a FIFO has taken the path's place since the test
    // above; fstat then judges the descriptor itself.
    const int fd = fileio::open_typed(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC, &resolved);
    if (fd < 0) {
        if (err) *err = fileio::message(errno, t.name, "dibuka");
        return false;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return t.fail("bukan fail biasa.");
    }
    if (kind == Kind::Csv) return read_csv_fd(fd, std::size_t(st.st_size), t);
    // The descriptor is closed here because the bytes reader never sees it.
    if (st.st_size == 0) return close(fd), sheet::read_xlsx_bytes({}, t);
    return sheet::read_xlsx_fd(fd, t);
}

bool read_sheet_bytes(const std::string& name, std::string_view bytes, SheetRows* out,
                      std::string* err, const SheetLimits& limits) {
    out->rows.clear();
    const sheet::Target t{last_part(name), limits, out, err};
    switch (kind_of(t.name)) {
    case Kind::Xlsx: return sheet::read_xlsx_bytes(bytes, t);
    case Kind::Csv:
        if (bytes.size() > limits.unpacked_bytes)
            return t.fail("terlalu besar: melebihi " + sheet::size_text(limits.unpacked_bytes) + ".");
        return sheet::read_csv(bytes, t);
    case Kind::Other: break;
    }
    return t.fail(NOT_A_SHEET);
}
