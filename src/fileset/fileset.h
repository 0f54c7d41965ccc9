// The working file set by its names: the set name and the files of its
// tables (fileset/open_set.h holds the tables themselves, open).
#pragma once

#include <string>

#include "fileset/fields.h"

// The nine elements, in order: open flag, the set name as typed (blank
// padded to 40), then the file of the set subject table, candidate table,
// subject master, pass-count table, subject grade table, 1A-count table
// and class table.
struct WorkingFileSet {
    bool open = false;
    std::string name;
    std::string subject_file;
    std::string candidate_file;
    std::string master_file;
    std::string passcount_file;
    std::string grade_file;
    std::string a1count_file;
    std::string class_file;
    // Not one of the nine: the grading scheme the result table marks.
    GradeScheme scheme = GradeScheme::A1_G9;
};
