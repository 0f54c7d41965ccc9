// The crash-safe replacement of a working file set: a new set is built
// aside under temporary names and takes the old one's place only when
// complete (the swap), a swap cut short is finished by the next opening,
// and the set's files are locked against another copy of the program
// while one works on them.
#pragma once

#include <string>
#include <vector>

#include "fileset/fileset.h"
#include "fileset/open_set.h"

// The suffix of the temporary names a new set is built under.
inline constexpr const char* TEMP_SUFFIX = ".BARU";

// A message with the temporary names in it as the user knows the files,
// without the suffix.
std::string as_known(std::string message);

// The file whose presence makes a set of that name exist: its result table.
std::string result_check_file(const std::string& name);

// The files a new set is built under: temporary names beside the set's
// own, which take their place (and the old set's, when it replaces one)
// only once every table is complete. A build cut short leaves nothing
// under the set's names, and the next opening or building of the set
// removes what it left.
struct BuildFiles {
    bool temporary = false;
    WorkingFileSet names;  // elements 2 to 9 name the files built
};
BuildFiles build_files(const WorkingFileSet& set, bool temporary);

// Locks on the files of a set, held to keep another copy of the program
// from opening the set while this one works on it.
class SetLock {
public:
    SetLock() = default;
    SetLock(const SetLock&) = delete;
    SetLock& operator=(const SetLock&) = delete;
    ~SetLock() { release(); }
    // Locks every file of the set that is there; false, holding none, when
    // another open of one of them (another copy of the program) holds it.
    bool take(const WorkingFileSet& s);
    void release();

private:
    std::vector<int> fds_;
};

// Removes the files a build under temporary names made.
void remove_temporary(const BuildFiles& b);
// The temporary files of a replacement of the set that the program did
// not live to finish or to clear away.
void remove_leftovers(const WorkingFileSet& set);
// The temporary files that writers now gone left beside the set.
void remove_left_behind_of(const WorkingFileSet& set);

// Puts the completed new set (built under b's names) in the old one's
// place, the tables of `built` renamed while open; false with a message.
bool swap_in(const BuildFiles& b, const WorkingFileSet& set, std::string* err,
             const OpenSet* built = nullptr);
// Ends a replacement of the set that the program did not live to finish
// and removes what is left of one that never reached the swap; false
// with a message when the swap cannot be ended now.
bool finish_swap(const WorkingFileSet& set, std::string* err);
