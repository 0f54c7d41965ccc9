// The two exports of a working file set: an XLSX workbook with the
// results sheet, one sheet per table and a summary sheet, or one CSV file
// per table and the results sheet's; and the candidate sheet template.
#pragma once

#include <string>
#include <vector>

#include "fileset/datamp.h"
#include "summary/set_reader.h"

// Writes the workbook `path` (libxlsxwriter in constant-memory mode,
// under a temporary name renamed when complete). The set's lock must be
// held; whether `path` may be replaced, the caller has asked.
bool write_workbook(const SetOnDisk& set, const SetSummary& summary, const std::string& path,
                    std::string* err);

// Writes the template `path` as a new file (see templat.h): sheet CALON
// with the headers of the layout and of the subjects `columns`, and its
// example row; sheet MATA PELAJARAN with every subject of `master`.
// Names UTF-8. False and *taken when a file has the name by the time the
// template is complete; false with a Malay message when it cannot be
// written.
bool write_template(const std::string& path, const std::vector<SubjectRecord>& master,
                    const std::vector<SubjectRecord>& columns, bool* taken, std::string* err);

// The directory of the CSV files: base + "-csv" beside the result table.
std::string csv_dir_of(const SetOnDisk& set);
// Whether the directory and each CSV file in it may be replaced (see
// may_replace; a symbolic link under the directory's name is replaced by
// a directory); false with a Malay message.
bool csv_outputs_allowed(const SetOnDisk& set, const std::vector<std::string>& tables, std::string* err);
// Writes into the directory (made when missing) KEPUTUSAN.csv (see
// results_sheet.h), then one file per table, each named by the table's
// file name with ".csv" for its extension:
// UTF-8 without a byte order mark, CRLF line ends, RFC 4180 quoting, a
// header row. The set's lock must be held.
bool write_csv_files(const SetOnDisk& set, std::string* err);
