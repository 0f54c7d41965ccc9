// Import of the examination board's registration tables of one centre
// into the candidate table TM_SPM.
//
// Each centre's two tables are read whole (read-only, so that they can
// be shared) and checked before anything is appended. A table that is
// missing or is no regular file (a directory, FIFO or device, never
// opened), a subject table that lacks NO_KP or MP, a candidate table that
// is not a dBASE table, lacks one of the fields copied or holds no
// candidate, and a table whose header claims more records than a centre
// can have (9 999 candidates, 20 subject records each) or more than 8 MB
// of them, leaves TM_SPM as it was and is reported in err (Malay, naming
// the file) for the dialog's alert box. So are records that would be
// taken in wrong, each refusal naming the file, the candidate (centre and
// candidate number, or identity card number) and why:
// - a deletion flag neither blank nor "*" (a 0x1A there is counted as a
//   damaged record, not taken for the end of the records);
// - subject records that no NO_KP can join: none at all, or a NO_KP
//   field of another width than the candidate table's;
// - a candidate number twice in the centre, one identity card number for
//   two candidates;
// - more than twelve subjects for a number, a subject twice for it, or a
//   subject code longer than four characters once the blanks around it
//   are removed.
// Records the board marked deleted ("*") are passed over in both tables.
// Subject codes are kept upper case, so that codes differing only in
// letter case are one subject.
#pragma once

#include <functional>
#include <string>

#include "fileset/fields.h"
#include "fileset/open_set.h"

// Creates the candidate table (with the count fields of the scheme),
// opens the subject master and the candidate table into the set's
// `master` and `candidates`, then imports the first centre. The set name
// is not used. Board tables that do not pass the checks are found before
// anything is created or opened; when a write fails after that, the
// candidate table is removed again and neither is left open.
// "not_created" tells whether the failure was that the candidate table
// could not be created (the set's name or directory is at fault, not the
// board tables).
bool BINASPM(const std::string& candidates, const std::string& subjects,
             const std::string& set_name, const std::string& master,
             const std::string& candidate_table, OpenSet& set, std::string* err = nullptr,
             bool* not_created = nullptr, GradeScheme scheme = GradeScheme::A1_G9);

// The first centre's part of BINASPM for a source of any kind: creates
// the candidate table, opens the subject master and the table into the
// set, then runs "append" (which fills the table and commits). When
// anything fails after the table was made, the table is removed again and
// neither is left open; "not_created" as for BINASPM.
bool make_candidate_table(const std::string& master, const std::string& candidate_table,
                          GradeScheme scheme, OpenSet& set,
                          const std::function<bool(TableRef table, std::string* err)>& append,
                          std::string* err, bool* not_created = nullptr);

// Appends the centre's candidates to the candidate table given (open), in
// candidate-key order, each with its subjects in subject code order. The
// board tables are closed again; the index files "MP99.TMP" and
// "Index.TMP" stay in the current directory.
// When the file refuses the candidates, the table is left as the file has it.
bool SALINDATA(TableRef candidate_table, const std::string& candidates,
               const std::string& subjects, std::string* err = nullptr);
