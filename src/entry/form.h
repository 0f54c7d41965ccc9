// The one-screen form on which the secretary keys one candidate's
// attendance and subject grades, and its save into the candidate table.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "fileset/fields.h"
#include "platform/store/store.h"

// The subject master's names by code, read once for a whole entry pass so
// that a form does not search the master for every subject.
struct MasterNames {
    // Code (KOD_MP stripped of blanks) to NAMA_MP as stored; the first
    // record of a code wins, as a search from the first record finds it.
    std::unordered_map<std::string, std::string> by_code;
    // The name of a code the master lacks: the blank field.
    std::string none;
};
// Reads the subject master (MP_TM_SPM; nothing when it is not open).
MasterNames read_subject_names(TableRef master);

// The form's state of one candidate. The entry loop keeps one and fills
// it afresh for each candidate, so that a form reuses the room of the
// one before.
struct CandidateForm {
    std::vector<std::string> codes;       // the sorted code list (DAPATKODMP)
    std::vector<std::string_view> names;  // their names (DAPATNAMAM), in the MasterNames
    std::string attendance;
    std::string grades;                   // one character per listed subject
    std::string before;                   // the record before the save, put back when refused
};

// The subject codes of the candidate table's record into `codes`: slots
// 1..Jum_MP, each stripped of blanks and cut to 4 characters, in
// ascending order.
void DAPATKODMP(TableRef candidates, std::vector<std::string>& codes);
// The master's name of each code into `names`, in the same order; they
// stay valid while `master` does.
void DAPATNAMAM(const std::vector<std::string>& codes, const MasterNames& master,
                std::vector<std::string_view>& names);

// Draws the form of the candidate table's record, with the help text of
// the set's grades.
void LAYOUT(TableRef candidates, const std::vector<std::string>& codes, const std::vector<std::string_view>& names,
            GradeScheme s = GradeScheme::A1_G9);

// Asks on row 24 whether to key the candidate again; true for "Y".
// Esc leaves last_key() at Esc.
bool EDITDATA();

enum class FormEnd {
    Saved,       // written to the file
    Cancelled,   // Esc: the record is as it was
    NotWritten,  // saved, but the file refused it (the user has been told)
};
// The form of the candidate table's (TM_SPM's) record, with its save and
// commit. The
// grade fields and the result fields follow the table's scheme; "X" for
// attendance stores "T" for every subject and asks the edit question at
// once.
FormEnd INPUTDATA(TableRef candidates, const MasterNames& master, CandidateForm& form);
