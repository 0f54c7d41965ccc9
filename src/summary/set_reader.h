// Working file sets named on the command line, read without disturbing
// anyone: every file of a set is held under a shared lock while it is
// read, so a copy of the full-screen program that has the set open
// refuses us (and we say so with the program's own words), and while we
// read it the program refuses to open the set.
#pragma once

#include <string>
#include <vector>

#include "fileset/fileset.h"
#include "summary/sections.h"

// A set named as the open-set dialog takes it (an optional directory,
// names found without regard to case), found on disk.
struct SetOnDisk {
    std::string arg;          // as given
    WorkingFileSet names;     // the derived table names
    std::string result_file;  // the result table as found on disk
    std::string dir;          // the directory that holds it
    std::string base;         // its file name up to the first full stop
};

// False with a Malay message naming the set when the name cannot be a set
// or its result table is not there.
bool find_set(const std::string& arg, SetOnDisk* out, std::string* err);

// The set's tables: the result table, then TM, MP, K_, P_, G_, A_.
std::vector<std::string> set_table_files(const SetOnDisk& set);

// Shared locks on every file of a set that is there, held for the life of
// the value.
class SetReadLock {
public:
    SetReadLock() = default;
    SetReadLock(const SetReadLock&) = delete;
    SetReadLock& operator=(const SetReadLock&) = delete;
    ~SetReadLock();
    // False, holding nothing, when another program holds one of the files
    // for writing; the message is the full-screen program's own.
    bool take(const SetOnDisk& set, std::string* err);

private:
    std::vector<int> fds_;
};

// Opens a table of a set for reading under a shared lock; a missing one is
// reported as the open-set dialog reports it.
bool open_set_table(const std::string& file, const std::string& alias, std::string* err);

// SEKOLAH of the RAPORIX.CFG beside the set's result table, as UTF-8
// (bytes that are not UTF-8 read as code page 437); "" when there is none.
std::string set_school(const SetOnDisk& set);

// The set's figures from its result, subject and class tables, which are
// opened shared and closed again (the set's lock must be held). With
// complete_only, an incomplete set (no records, or some without
// attendance) is refused, naming it.
bool read_figures(const SetOnDisk& set, bool complete_only, SetFigures* out, std::string* err);

// Finds, locks and reads a complete set for the summary.
bool read_set_summary(const std::string& arg, SetSummary* out, std::string* err);
