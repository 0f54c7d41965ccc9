// The spreadsheets a school keeps, read as rows of cell texts: the first
// sheet of an Office Open XML workbook (".xlsx") or a CSV file (".csv").
//
// Only rows holding at least one non-empty cell are kept, each with its
// row number as the spreadsheet shows it, so that a message can name it
// and a sheet of a million formatted but empty rows costs nothing. Cell
// texts are UTF-8 as the cell shows its value without formatting: a
// shared or inline string as written, a number as its shortest decimal
// (an integral value without ".0" or exponent), a boolean "TRUE" or
// "FALSE", a date as its serial number (an ISO date cell as written), a
// formula as its saved value, an error as its text ("#N/A").
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct SheetRow {
    std::size_t number = 0;          // 1 for the first row of the sheet
    std::vector<std::string> cells;  // cells[0] is column A; trailing empty cells may be missing
};

struct SheetRows {
    std::vector<SheetRow> rows;  // in row order
};

// What a sheet may hold before it is refused unread.
struct SheetLimits {
    std::size_t rows = 10001;             // non-empty rows, the header row included
    std::size_t unpacked_bytes = 64u << 20;  // a workbook's sheet or shared strings; a CSV file
    std::size_t zip_entries = 64;
    // The columns a non-empty cell may lie in (256: A to IV), so that a
    // far cell of a small file cannot make every row take megabytes.
    std::size_t columns = 256;
};

// Reads the sheet at `path`, its kind told by its extension (".xlsx" or
// ".csv", any letter case). False, with `out` empty, and a Malay message
// in `err` naming the file by its last part, when the file cannot be
// read, is no regular file, is not of its kind, or passes a limit (a
// workbook's limits are checked from its directory, before anything is
// unpacked).
bool read_sheet(const std::string& path, SheetRows* out, std::string* err,
                const SheetLimits& limits = {});
// The same for a file's bytes already in memory, its kind and the name
// its messages give told by `name`.
bool read_sheet_bytes(const std::string& name, std::string_view bytes, SheetRows* out,
                      std::string* err, const SheetLimits& limits = {});
