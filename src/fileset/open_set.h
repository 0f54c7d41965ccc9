// A working file set that is open: its names and the eight tables, each
// held by the set. Whoever holds the set holds its tables; letting the
// set go closes (commits) every one of them.
#pragma once

#include <string>
#include <vector>

#include "fileset/fileset.h"
#include "platform/store/table.h"

struct OpenSet {
    WorkingFileSet files;     // the names; files.open tells whether the set is open
    OpenTable results;        // WORKFAIL
    OpenTable classes;        // KELAS_NO
    OpenTable candidates;     // TM_SPM, closed once the results are transferred
    OpenTable subjects;       // MP_WORKFAIL, the set's subject table
    OpenTable master;         // MP_TM_SPM, the subject master, only read
    OpenTable pass_counts;    // PangkatFAIL
    OpenTable a1_counts;      // AgregatFAIL
    OpenTable grades;         // GredFAIL

    explicit operator bool() const { return files.open; }
    // Closes every table now; false with the first message when a commit
    // fails (every table is closed all the same).
    bool close(std::string* err = nullptr);
};

// Where each of the set's tables is held, under which alias, from which
// file, and whether it is only read; in the order of the members above.
struct SetTablePlace {
    OpenTable* into;
    const char* alias;
    std::string file;
    bool read_only = false;
};
std::vector<SetTablePlace> set_table_places(OpenSet& set, const WorkingFileSet& files);

// Opens the tables of the set named into `set`, in the order of the
// members above (the master read-only); on a failure nothing is left open
// and err says why, `failed` naming the file of the table that would not
// open.
bool open_set_tables(const WorkingFileSet& files, OpenSet* set, std::string* err,
                     std::string* failed = nullptr);
