// Result viewing screens and the record editor.
#pragma once

#include "fileset/open_set.h"

// The viewers of the set's analyses and candidates, until Esc.
void PAMERDATA(const OpenSet& set);
// The record editor over the result table. The set's stale mark is made
// durable before the first change is committed; a session that changed a
// value or left a record marked deleted ends as finish_edit_session
// does, one whose changes left the analyses right (Del marks taken back)
// only clears the mark, and one that changed nothing writes nothing.
void EDIT_DATA(OpenSet& set);
// What ends a session of changes, also when the program did not live to
// end it (a set opened with its stale mark): the records marked deleted
// are packed away (when the set is marked), then the processing run,
// which clears the mark. A pack that fails leaves the mark for the next
// opening.
void finish_edit_session(OpenSet& set);
