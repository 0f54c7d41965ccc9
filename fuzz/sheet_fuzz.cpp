// libFuzzer target for the sheet reader.
//
// An input is a file's bytes: read as a workbook when they begin as a zip
// does ("PK"), else as a CSV file, so that a real workbook or CSV file is
// a seed as it is. Whatever the bytes, the sheet is read or refused with
// a message; what is read keeps the reader's promises (rows in order,
// each with a non-empty last cell, within the limits).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/sheet/sheet.h"

namespace {

[[noreturn]] void broken(const std::string& what) {
    std::fprintf(stderr, "sheet_fuzz: %s\n", what.c_str());
    std::abort();
}

void check(bool ok, const std::string& what) {
    if (!ok) broken(what);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string name = bytes.starts_with("PK") ? "CALON.xlsx" : "CALON.csv";
    // Small limits, so that the fuzzer reaches them.
    SheetLimits limits;
    limits.rows = 50;
    limits.columns = 40;
    limits.unpacked_bytes = 1 << 20;
    limits.zip_entries = 16;
    SheetRows out;
    std::string err;
    if (!read_sheet_bytes(name, bytes, &out, &err, limits)) {
        check(out.rows.empty(), "rows left by a refused sheet");
        check(err.starts_with(name) || err.starts_with("Fail " + name), "a message without the file: " + err);
        return 0;
    }
    check(out.rows.size() <= limits.rows, "more rows than the limit");
    std::size_t last = 0;
    for (const SheetRow& row : out.rows) {
        check(row.number > last, "rows out of order");
        last = row.number;
        check(!row.cells.empty() && !row.cells.back().empty(), "an empty row or trailing cell kept");
        check(row.cells.size() <= limits.columns, "more columns than the limit");
    }
    return 0;
}
