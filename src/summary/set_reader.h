// Working file sets named on the command line, read without disturbing
// anyone: a set is held under a shared lock while it is read, so a copy
// of the full-screen program that has the set open refuses us (and we say
// so with the program's own words), and while we read it the program
// refuses to open the set. Its tables are opened shared, read-only.
#pragma once

#include <string>
#include <vector>

#include "fileset/fileset.h"
#include "platform/store/store.h"
#include "summary/sections.h"

// A set named as the open-set dialog takes it (an optional directory,
// names found without regard to case), found on disk.
struct SetOnDisk {
    std::string arg;          // as given
    std::string typed;        // the result table's name as given, ".DBF" added when it has no extension
    WorkingFileSet names;     // the derived table names
    // Found when the set is locked (SetReadLock::take):
    std::string result_file;  // the result table as found on disk
    std::string dir;          // the directory that holds it
    std::string base;         // its file name up to the first full stop
    GradeScheme scheme = GradeScheme::A1_G9;  // as the result table's fields mark it
};

// False with a Malay message naming the set when the name cannot be a
// set's. Whether its result table is there, SetReadLock finds.
bool find_set(const std::string& arg, SetOnDisk* out, std::string* err);

// The set's tables: the result table, then TM, MP, K_, P_, G_, A_.
std::vector<std::string> set_table_files(const SetOnDisk& set);

// The set's result table open for reading under a shared lock (alias
// WORKFAIL), held for the life of the value and lent by results(). The
// full-screen program holds its result table for as long as it has the
// set open or changes any table of it (and takes every table of a set it
// replaces), so this one lock keeps the program away from the whole set
// and tells when the program has it.
class SetReadLock {
public:
    SetReadLock() = default;
    SetReadLock(const SetReadLock&) = delete;
    SetReadLock& operator=(const SetReadLock&) = delete;
    // Opens it and fills in where it lies and its scheme. False when the
    // result table cannot be opened, naming the set when it is not there;
    // when another program holds it for writing, the message is the
    // full-screen program's own; when its fields mark no scheme or both,
    // unknown_scheme_message.
    bool take(SetOnDisk& set, std::string* err);
    // The result table once taken (empty before).
    TableRef results() const { return results_.get(); }

private:
    OpenTable results_;
};

// Opens a table of a set into `out` for reading under a shared lock,
// every record its header counts; a missing one is reported as the
// open-set dialog reports it, and one with a deletion flag neither blank
// nor "*" as damaged, naming the file and the record (SetReadLock does
// the same); `out` is then empty.
bool open_set_table(const std::string& file, const std::string& alias, OpenTable* out, std::string* err);

// SEKOLAH of the RAPORIX.CFG beside the set's result table as written, in
// UTF-8 (a file that is not UTF-8 read as code page 437); "" when there
// is none.
std::string set_school(const SetOnDisk& set);

// The set's figures from its result table (`results`, the one the set's
// lock holds) and its subject and class tables, which are opened shared
// and closed again. With complete_only, an incomplete set (no records,
// or some without attendance) is refused, naming it.
bool read_figures(const SetOnDisk& set, TableRef results, bool complete_only, SetFigures* out,
                  std::string* err);

// Finds, locks and reads a complete set for the summary.
bool read_set_summary(const std::string& arg, SetSummary* out, std::string* err);
