// A centre's candidate sheet (fileset/sheet_layout.h) read into the
// candidate table TM_SPM, as the board import reads the board's tables.
//
// The sheet is checked whole before anything is appended: every fault
// is found (each naming the file, the row and the column) and a sheet
// with any fault adds nothing. A candidate whose every subject carries a
// grade, or who is absent from the whole examination, goes in keyed,
// exactly as the entry form stores the same grades; any other goes in as
// the board import stores a candidate, for the entry pass to ask.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "analysis/processing.h"
#include "fileset/dialogs.h"
#include "fileset/fields.h"
#include "platform/sheet/sheet.h"
#include "platform/store/store.h"

// One candidate of a sheet, in the candidate table's values: texts in
// code page 437, each within its field's width.
struct SheetCandidate {
    std::size_t row = 0;  // the sheet's row number
    std::string centre;   // No_Pusat: letters upper case
    std::string number;   // No_Calon: four characters, digits zero-padded
    std::string name;     // NAMA_CAL: at most 40 bytes
    std::string kp;       // No_Kp: 12 digits, or blank
    char sex = ' ';       // Jantina: '1' (L) or '2' (P)
    char race = ' ';      // Keturunan: '1' to '5'
    std::string klass;    // No_Kelas
    char attendance = ' ';  // Kehadiran: ' ' not keyed, 'H' or 'X' keyed
    std::string birth;      // T_Lahir
    std::string religion;   // Agama
    std::vector<std::string> codes;  // the subjects taken, in code order
    std::string grades;              // a grade code for each, ' ' for none yet
};

struct SheetReading {
    std::vector<SheetCandidate> candidates;  // centre, then candidate-number order
    std::vector<std::string> faults;         // the first five, in row order
    std::size_t fault_count = 0;
};

// The candidates of a sheet as read (read_sheet), checked against the
// layout and the set's scheme; "file" is the name the faults give
// ("CALON.xlsx"). With any fault, no candidate is returned.
SheetReading candidates_of_sheet(const SheetRows& rows, const std::string& file, GradeScheme s);

// Appends the candidates to the candidate table given (TM_SPM) in their
// order, each record made whole: the subjects in M_Pel_1.. with Jum_MP,
// each grade in its slot's G_PEL field, Kehadiran and, for a keyed
// candidate, the result fields of the scheme. Commits them; when the file
// refuses them they are dropped again and the table is as the file has it.
bool append_sheet_candidates(TableRef table, const std::vector<SheetCandidate>& candidates,
                             GradeScheme s, std::string* err);

// The new-set dialog's reader of a centre's sheet at "path": its faults,
// or (with none) an append of its candidates. A sheet the reader refuses
// is the one fault.
SheetCheck check_candidate_sheet(const std::string& path, GradeScheme s);

// What a new set is built with: the class and subject lists of the
// analyses, and a centre's candidate sheet.
inline const SetListBuilders NEW_SET_SOURCES{ANAL_NOKEL, ANAL_SB, check_candidate_sheet};
