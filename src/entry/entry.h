// The grade entry pass over the candidate table (TM_SPM) and the check,
// when a set is opened, that every candidate has been keyed.
#pragma once

#include "fileset/open_set.h"

// Where the entry pass starts: at the first candidate, or at the first
// whose attendance is still blank.
enum class EntryStart { First, FirstNotKeyed };
// Keys the candidates in candidate-key order from where `from` says. True
// when the pass reached the end of the table, false when the user chose
// to stop. The subject names come from the set's subject master.
bool PROSESDATA(const OpenSet& set, EntryStart from);

// (a) a candidate with blank attendance was found; (b) the entry pass
// then offered ran to the last candidate.
struct EntryState {
    bool blank_found = false;
    bool completed = false;
};
// When a candidate is not keyed yet, says so and runs the pass in mode 2.
EntryState SEMAK_DATA(const OpenSet& set);
