#include "fileset/datamp.h"

#include "fileset/tables.h"
#include "platform/store/store.h"

const std::vector<SubjectRecord>& subject_master() {
    static const std::vector<SubjectRecord> records = {
#include "fileset/datamp_records.inc"
    };
    return records;
}

bool write_subject_master(std::string* err) {
    const std::string file = DAPATT_MP("");
    if (fileio::exists(file)) return true;
    std::vector<RecordValues> rows;
    for (const SubjectRecord& s : subject_master()) rows.push_back({s.code, s.name, s.group});
    // Only ever made where nothing usable stands: a link to nothing
    // planted under the name is replaced, its target never made.
    return db_create_filled(file, subject_layout(), rows, err, fileio::Links::Replace);
}
