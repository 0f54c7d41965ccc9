// The dialogs that create and open a working file set and the name
// checks behind them.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "fileset/fields.h"
#include "fileset/fileset.h"

// The builders of a new set's class table (from TM_SPM, at class_file)
// and of its result and set subject tables (from the subject list of
// TM_SPM; the codes the subject master lacks go to "missing"), as the
// processing run provides them; false with a message.
// A centre's candidate sheet, read and checked before anything of the set
// is made: its faults (the first five, each naming the file, the row and
// the column) and their count; when there are none, `append` adds its
// candidates to TM_SPM (open) and commits them, false with a message when
// the file refuses them (TM_SPM is then as the file has it).
struct SheetCheck {
    std::vector<std::string> faults;
    std::size_t fault_count = 0;
    std::function<bool(std::string* err)> append;
};

// Also the reader of a centre's candidate sheet ("CALON.xlsx" or
// "CALON.csv"), when the layer above provides one; without it a centre is
// read from the board's tables only.
struct SetListBuilders {
    std::function<bool(const std::string& class_file, std::string* err)> classes;
    std::function<bool(const std::string& name, const std::string& subject_file, std::string* err,
                       std::vector<std::string>* missing)>
        subjects;
    std::function<SheetCheck(const std::string& sheet, GradeScheme s)> sheet = {};
};

// New set: asks for the name, the centres and their directories, imports
// the candidates and builds every table of the set; all eight are open on
// return. A set that replaces an old one is built under temporary names
// beside it and takes the old one's place only when complete, so a cancel
// leaves the old set as it was. Cancelled: open false, nothing open.
// An old set that another copy of the program has open is not replaced:
// the dialog says so, naming the set, and asks for the name again; while
// a new set is built, the old one stays locked against other copies.
WorkingFileSet BUKAFAIL(const SetListBuilders& lists);
// Existing set: asks for its name and opens its eight tables. A companion
// table that is missing or unreadable is reported and the dialog returns
// cancelled with nothing open. A set that another copy of the program has
// open is refused, naming it, and the name asked again.
WorkingFileSet BUKAOLDFAI();

// Whether a name may be used: a new set name (new_set true; an existing
// set is replaced only when the user says so) or a board candidate table
// (new_set false: it must exist; a directory, FIFO or device under its
// name is named as such). Refusals are shown in an alert box.
bool FAILBETUL(const std::string& name, bool new_set);
// Whether the set's result table exists; says so when it does not.
bool FAILWUJUD(const std::string& name);
