// The subject master DATAMP.DBF that comes with the program: its records
// live in datamp_records.inc and are written out with the table store.
#pragma once

#include <string>
#include <vector>

struct SubjectRecord {
    std::string code;   // KOD_MP
    std::string name;   // NAMA_MP
    std::string group;  // KUMPULAN
};

// The subjects supplied, in code order.
const std::vector<SubjectRecord>& subject_master();

// Writes DATAMP.DBF into the current directory when no file of that name
// (in any letter case) is there; an existing one, which a school may have
// added subjects to, is never touched. False with a Malay message when
// the file cannot be written.
bool write_subject_master(std::string* err = nullptr);
