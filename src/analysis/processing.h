// The processing run: the subject and class lists of a working file set,
// the analysis pass that fills the three analysis tables from the result
// table, and the run that rebuilds those tables and the class table.
//
// Each operation works on the tables handed to it, or on those of the
// open set given; the work handed to other threads gets plain data. The operations that can
// fail return false with a Malay message for the caller's alert box; the
// two with a screen of their own (ANAL_SPM, PROSESSEMU) show it themselves.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "fileset/dialogs.h"
#include "fileset/fileset.h"
#include "fileset/open_set.h"

// The distinct class codes, trimmed, in order of first appearance; a
// blank code is a class of its own.
std::vector<std::string> class_list(const std::vector<std::string>& NO_KELAS);

// New set: the subject list from the subject slots of the candidate
// table; creates the result table at `name` with one grade field per
// listed subject, and the set subject table at `subject_file`, filled from
// the subject master and opened into `out`; the codes that the master
// lacks go to `missing`.
bool ANAL_SB(TableRef candidates, TableRef master, const std::string& name,
             const std::string& subject_file, OpenTable* out, std::string* err = nullptr,
             std::vector<std::string>* missing = nullptr);
// New set: the class list from the candidate table; creates and fills the
// class table, opened into `out`.
bool ANAL_NOKEL(TableRef candidates, const std::string& class_file, OpenTable* out,
                std::string* err = nullptr);
// The two above, as the new-set dialog (BUKAFAIL) takes them.
inline const SetListBuilders NEW_SET_LISTS{ANAL_NOKEL, ANAL_SB};
// The class list from the result table, written whole as a new class table at
// `class_file` (a name that is a link is replaced itself); the table is
// not opened. "meanwhile", when given, is handed the list (trimmed
// codes) and run on a thread of its own while the table is written: it
// must touch nothing of the store or the files.
bool ANAL2_NOKE(TableRef results, const std::string& class_file, std::string* err = nullptr,
                const std::function<void(const std::vector<std::string>& classes)>& meanwhile = {});

// The analysis pass without its screen: appends every row of the three
// analyses to the set's pass-count, 1A-count and subject grade tables
// (open and, as the callers leave them, empty), from its result, subject
// and class tables.
bool analysis_pass(const OpenSet& set, std::string* err = nullptr);
// The processing run without its screen. Every row is worked out from
// WORKFAIL and its class list, and the class, pass-count, 1A-count and
// subject grade tables (elements 9, 6, 8 and 7 of the set) are built
// whole beside their own and then put in place together (see
// fileset/set_state.h): a run that fails or dies leaves all four as they
// were or all four new, and a completed run clears the set's stale mark.
// A swap of an earlier run cut short is ended first. Afterwards the set
// holds the four open again, also when the run failed; the message then
// names what failed and whether the tables changed.
bool rebuild_analysis(OpenSet& set, std::string* err = nullptr);

// Whether the analysis tables hold what an analysis pass leaves: the
// pass-count table always has rows, the 1A-count table whenever the
// result table has any, the subject grade table whenever the set has
// subjects. False for a keyed set whose transfer or first analysis pass
// the program did not live to finish.
bool analysis_done(const OpenSet& set);

// The analysis pass under its status box.
void ANAL_SPM(const OpenSet& set);
// The processing run under the same status box, then
// "Data sudah diproses semula !" (or what went wrong) until Enter.
void PROSESSEMU(OpenSet& set);
