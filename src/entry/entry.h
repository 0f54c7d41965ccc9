// The grade entry pass over the candidate table.
#pragma once

// Runs the entry pass from the given record; true when it reached the
// last candidate, false when the user stopped it.
bool PROSESDATA(int from);

// (a) a candidate with blank attendance was found; (b) the entry pass
// then offered ran to the last candidate.
struct EntryState {
    bool blank_found = false;
    bool completed = false;
};
EntryState SEMAK_DATA();
