// The dialogs that create and open a working file set and the name
// checks behind them.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "fileset/fields.h"
#include "fileset/fileset.h"
#include "fileset/open_set.h"

// The builders of a new set's class table (from the candidate table, at
// class_file, opened into "out") and of its result and set subject tables
// (from the subject list of the candidate table and the subject master;
// the set subject table opened into "out", the codes the master lacks put
// in "missing"), as the processing run provides them; false with a
// message.
// A centre's candidate sheet, read and checked before anything of the set
// is made: its faults (the first five, each naming the file, the row and
// the column) and their count; when there are none, `append` adds its
// candidates to the candidate table given and commits them, false with a
// message when the file refuses them (the table is then as the file has
// it).
struct SheetCheck {
    std::vector<std::string> faults;
    std::size_t fault_count = 0;
    std::function<bool(TableRef candidates, std::string* err)> append;
};

// Also the reader of a centre's candidate sheet ("CALON.xlsx" or
// "CALON.csv"), when the layer above provides one; without it a centre is
// read from the board's tables only.
struct SetListBuilders {
    std::function<bool(TableRef candidates, const std::string& class_file, OpenTable* out,
                       std::string* err)>
        classes;
    std::function<bool(TableRef candidates, TableRef master, const std::string& name,
                       const std::string& subject_file, OpenTable* out, std::string* err,
                       std::vector<std::string>* missing)>
        subjects;
    std::function<SheetCheck(const std::string& sheet, GradeScheme s)> sheet = {};
};

// New set: asks for the name, the centres and their directories, imports
// the candidates and builds every table of the set, which it returns
// open with all eight. A set that replaces an old one is built under temporary names
// beside it and takes the old one's place only when complete, so a cancel
// leaves the old set as it was. Cancelled: a set not open, no table open.
// An old set that another copy of the program has open is not replaced:
// the dialog says so, naming the set, and asks for the name again; while
// a new set is built, the old one stays locked against other copies.
OpenSet BUKAFAIL(const SetListBuilders& lists);
// Existing set: asks for its name and returns it with its eight tables
// open. A companion
// table that is missing or unreadable is reported and the dialog returns
// cancelled with nothing open. A set that another copy of the program has
// open is refused, naming it, and the name asked again.
OpenSet BUKAOLDFAI();

// Whether a name may be used: a new set name (new_set true; an existing
// set is replaced only when the user says so) or a board candidate table
// (new_set false: it must exist; a directory, FIFO or device under its
// name is named as such). Refusals are shown in an alert box.
bool FAILBETUL(const std::string& name, bool new_set);
// Whether the set's result table exists; says so when it does not.
bool FAILWUJUD(const std::string& name);
