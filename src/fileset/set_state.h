// Work on a set that a crash or a cut of the power may leave half done,
// told by files beside the set's result table so that the next opening
// can finish it:
//
//   1. The stale mark, the result table's name + ".BASI": a change to
//      the result table has been committed since the analysis tables
//      were last built. It is made durable before the first change of an
//      editor session is committed, and goes only when a processing run
//      has replaced the analysis tables. Opening a marked set packs the
//      records marked deleted and runs the processing run.
//   2. Tables replaced together. The processing run builds its four
//      tables (class, pass-count, 1A-count, subject grade) beside them,
//      each under its table's name + ".PROSES", every one on disk before
//      the swap journal (the result table's name + ".TUKAR") is made;
//      then each is renamed over its table and the journal goes. A
//      journal found on opening means the four are complete: the renames
//      are finished. Files ".PROSES" without a journal are a build that
//      never reached its swap: they go, and the tables stay as they were.
//
// A linked table is built and renamed beside its final target, so the
// link stays, as every whole-table replacement leaves it.
#pragma once

#include <string>
#include <vector>

#include "fileset/fileset.h"

inline constexpr char STALE_SUFFIX[] = ".BASI";
inline constexpr char ASIDE_SUFFIX[] = ".PROSES";
inline constexpr char JOURNAL_SUFFIX[] = ".TUKAR";

// The set's result table as found on disk (".DBF" added to a name
// without an extension).
std::string result_file_of(const WorkingFileSet& set);

// ------------------------------------------------ the stale mark

bool analyses_stale(const WorkingFileSet& set);
// Makes the mark durable (file and directory synced); true when it is
// there already. False with a Malay message.
bool mark_analyses_stale(const WorkingFileSet& set, std::string* err = nullptr);
// Removes the mark, for a session whose changes left the analyses as
// they were (a Del mark taken back); false with a message.
bool clear_stale_mark(const WorkingFileSet& set, std::string* err = nullptr);

// ------------------------------------------------ tables replaced together

struct TableSwap {
    std::string target;  // the table's file at the end of its links
    std::string aside;   // target + ASIDE_SUFFIX: where its new content is built
};
// The swaps of the set's class, pass-count, 1A-count and subject grade
// tables, in that order.
std::vector<TableSwap> analysis_swaps(const WorkingFileSet& set);

// Puts the built tables in place as one, in two steps. Every aside is
// on disk (synced by its builder) when begin_swap is called: it gives
// each the permissions of its table and makes the journal durable; false
// with a message when it could not, the asides removed and nothing
// changed. From then on the swap is bound to end: end_swap renames each
// aside over its table (which must be closed), then removes the journal
// and the stale mark; false with a message when it stopped, the next
// opening ending it.
bool begin_swap(const WorkingFileSet& set, const std::vector<TableSwap>& swaps,
                std::string* err = nullptr);
bool end_swap(const WorkingFileSet& set, const std::vector<TableSwap>& swaps,
              std::string* err = nullptr);
// Whether the journal of a swap is there: one that was cut short and
// could not be ended yet.
bool swap_pending(const WorkingFileSet& set);
// Removes the asides of a build that did not reach its swap.
void discard_asides(const std::vector<TableSwap>& swaps);
// On opening: finishes a swap the program did not live to end, or
// removes what a build that never reached it left. False with a message
// when a swap could not be finished (the journal stays for next time).
bool finish_swap_together(const WorkingFileSet& set, std::string* err = nullptr);

// ------------------------------------------------ readers

// For the readers that change nothing in a set: why the set must be
// opened in the program before it is read (its analyses are stale, or
// their replacement was cut short), naming it as `named`; "" when it
// may be read as it stands.
std::string unfinished_work(const std::string& result_file, const std::string& named);
