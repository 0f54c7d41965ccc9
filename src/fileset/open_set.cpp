/*
 * Opens and closes the eight tables of a set as one, so that opening ends with the whole set held
 * or none of it. set_table_places pairs each handle with its alias and file; open_set_tables walks
 * that list and stops at the first failure, while OpenSet::close goes on past one.
 */
#include "fileset/open_set.h"

#include "fileset/tables.h"
#include "platform/text/text.h"

bool OpenSet::close(std::string* err) {
    bool ok = true;
    for (OpenTable* t : {&results, &classes, &candidates, &subjects, &master, &pass_counts,
                         &a1_counts, &grades}) {
        std::string why;
        if (!t->close(&why) && ok) {
            ok = false;
            if (err) *err = why;
        }
    }
    files.open = false;
    return ok;
}

std::vector<SetTablePlace> set_table_places(OpenSet& set, const WorkingFileSet& files) {
    return {{&set.results, WORKFAIL, trim(files.name)},
            {&set.classes, KELAS_NO, files.class_file},
            {&set.candidates, TM_SPM, files.candidate_file},
            {&set.subjects, MP_WORKFAIL, files.subject_file},
            {&set.master, MP_TM_SPM, files.master_file, true},
            {&set.pass_counts, PangkatFAIL, files.passcount_file},
            {&set.a1_counts, AgregatFAIL, files.a1count_file},
            {&set.grades, GredFAIL, files.grade_file}};
}

bool open_set_tables(const WorkingFileSet& files, OpenSet* set, std::string* err,
                     std::string* failed) {
    for (const SetTablePlace& t : set_table_places(*set, files)) {
        if (db_open(t.file, t.alias, t.into, err, t.read_only)) continue;
        if (failed) *failed = t.file;
        // No err is passed here, so the message db_open gave is the one the caller gets.
        set->close();
        return false;
    }
    // The names go in last, and with them files.open, which the set's bool reads.
    set->files = files;
    return true;
}
