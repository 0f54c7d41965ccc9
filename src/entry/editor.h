// The record editor: a spreadsheet-like browse over the table given in
// which every cell can be overwritten, records marked deleted with Del
// and new records appended on the ghost row past the last record.
#pragma once

#include <functional>
#include <string>

#include "platform/term/term.h"
#include "platform/widgets/widgets.h"

// Called once, before the first change of an editor session is
// committed; false, with a message, refuses the change.
using BeforeChange = std::function<bool(std::string* err)>;

// The editor over the table inside the frame top..bottom x left..right
// (the browse window lies inside it, the status line on its second row).
// False for no table. A change the table or `before_change` refuses is
// told ("Perubahan ini tidak dapat disimpan. " and why) and dropped.
bool BROWSE(TableRef table, int top = 1, int left = 0, int bottom = SCREEN_ROWS - 1,
            int right = SCREEN_COLS - 1, const BeforeChange& before_change = {});

// Edits the table's highlighted cell and stores a changed value; returns
// the key to handle next, 0 for none.
int DOGET(TableRef table, Browser& browser, bool append);
// The movement that follows a cell edit, from the key that ended it.
int EXITKEY(bool append);
// The editor's record mover: moves n records (negative: back) and
// returns how many it moved; when appending, the ghost record past the
// last one counts as a row.
long SKIPPED(TableRef table, long n, bool append);
// The editor's colour list and the cell colours of every column.
void FORMATCOLU(Browser& browser);
// Draws every row afresh and brings the highlight back onto the record
// the table stands on.
void FRESHORDER(TableRef table, Browser& browser);
// The status line above the browse window: the deleted mark, the record
// number and count, "<new>" on the ghost record, "<bof>" at the top.
void STATLINE(TableRef table, const Browser& browser, bool append);
// The data-changed flag: 1 clears it, 2 sets it, anything else leaves it;
// returns it after the change.
bool DATABARU(int action = 0);
