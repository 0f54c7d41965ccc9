// The two exports of a working file set: an XLSX workbook with one sheet
// per table and a summary sheet, or one CSV file per table.
#pragma once

#include <string>

#include "summary/set_reader.h"

// Writes base + ".xlsx" beside the set's result table (libxlsxwriter in
// constant-memory mode, under a temporary name renamed when complete);
// its path in *path. The set's lock must be held.
bool write_workbook(const SetOnDisk& set, const SetSummary& summary, std::string* path, std::string* err);

// Writes base + "-csv/" beside the result table with one file per table,
// each named by the table's file name with ".csv" for its extension:
// UTF-8 without a byte order mark, CRLF line ends, RFC 4180 quoting, a
// header row. Its path in *dir. The set's lock must be held.
bool write_csv_files(const SetOnDisk& set, std::string* dir, std::string* err);
