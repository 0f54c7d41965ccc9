// The file layer under the table store: names looked up the way the
// program's users expect (without regard to letter case, "\" or "/"
// between directories) and every change to a file on disk, so that one
// place decides how writes reach the disk and a test can make them fail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace fileio {

// The kinds of operation that change a file, the sync of a directory
// that makes its creates, renames and removes durable, and the opening
// and reading of an existing file.
enum class Op { Write, Sync, Truncate, Rename, Remove, Create, SyncDir, MakeDir, Open, Read };

// What a fault hook is asked about: the changes only (every Op but Open
// and Read), or the opens and reads as well.
enum class Asked { Changes, ChangesOpensReads };

// A fault injector: asked before every operation that changes a file;
// returns 0 to let it go ahead, or an errno value (ENOSPC, EIO, ...) with
// which the operation then fails without touching the disk. A directory
// sync is asked too (with the directory's path), so that a test can stop
// the program just before it, but its answer is not taken: a directory
// sync that fails is never reported, the change it makes durable being
// done already. A hook installed for opens and reads is asked with the
// file found once it is open (Open: the open then fails, the file closed
// again) and before each read_at (Read).
using FaultHook = std::function<int(Op op, const std::string& path)>;
// Installs a hook; an empty one switches fault injection off.
void set_fault_hook(FaultHook hook, Asked asked = Asked::Changes);

// A directory's entries, closed however the reading ends (an exception
// too): calls fn with each entry's name; false when the directory cannot
// be opened.
bool each_entry(const std::string& dir, const std::function<void(const char* name)>& fn);

// The name as the host system takes it: every "\" becomes "/".
std::string host_name(const std::string& typed);
// The file a typed name stands for: each part of the path is matched
// without regard to case against what its directory holds (an exact
// match wins, then the first in byte order). From the first part that
// matches nothing on, the name is kept as typed, so a new file takes the
// name as given.
std::string resolve(const std::string& typed);
// Opens the file a typed name stands for with open(2)'s flags (never
// O_CREAT) and puts its resolved name in *path. The name as typed is
// tried first: when it opens, it is what resolve gives, found without a
// look through each directory. The descriptor, or -1 with errno set.
int open_typed(const std::string& typed, int flags, std::string* path);
// Opens an existing file by its name on disk with open(2)'s flags (never
// O_CREAT); the descriptor, or -1 with errno set.
int open_existing(const std::string& path, int flags);
// Reads up to n bytes at offset (an interrupted read is retried); the
// count, 0 at the end of the file, or -1 with errno set.
long read_at(int fd, const std::string& path, void* data, std::size_t n, std::uint64_t offset);
// True when the typed name stands for an existing regular file.
bool exists(const std::string& typed);
// What the typed name stands for when it is there but is no regular file,
// in Malay ("direktori", "FIFO", "peranti", ...); "" for a regular file
// or nothing. Only looks at the name: a FIFO is never opened.
std::string not_a_file(const std::string& typed);
// The typed name with "ext" added when its last part has no full stop.
std::string with_default_ext(const std::string& typed, const std::string& ext);

// A Malay message for an operation on a file that failed with errno
// "err"; "action" says what could not be done ("dibuka", "ditulis").
std::string message(int err, const std::string& path, const std::string& action);

// Writes all n bytes at offset; false with a message on failure.
bool write_at(int fd, const std::string& path, const void* data, std::size_t n,
              std::uint64_t offset, std::string* err);
// Sends the file's data and size to the disk.
bool sync(int fd, const std::string& path, std::string* err);
// Like sync, but the size only when it changed (fdatasync).
bool sync_data(int fd, const std::string& path, std::string* err);
bool truncate(int fd, const std::string& path, std::uint64_t size, std::string* err);

// How a whole-file replace treats a name that is a symbolic link.
enum class Links {
    // A link (or a chain of them) is replaced at its final target, built
    // beside that target (a target not there yet is made), and the link
    // stays as it was: for the tables of a set.
    Follow,
    // The link itself is replaced, wherever it points: for the scratch
    // files the program makes in its working directory, which a link
    // planted there must not send elsewhere.
    Replace,
};

// Puts a new file in place of "path" whole: the content is written to a
// fresh file beside it, synced, renamed over "path" and the directory
// synced, so a crash leaves the old file or the new one, never a mix. On
// failure the old file is untouched and the fresh one removed. With
// keep_fd the new file stays open for reading and writing and holds the
// exclusive lock (see lock_exclusive); otherwise it is closed. The new
// file keeps the permissions and group of the one it replaces.
bool replace_whole(const std::string& path, const std::string& content, int* keep_fd,
                   std::string* err, bool durable = true, Links links = Links::Follow);
// Without "durable" nothing is synced: for scratch files that are made
// afresh whenever they are needed (the index files), where a crash may
// lose the new file but never leaves a mix under the name.

// The file a name stands for at the end of its chain of symbolic links
// (the name itself when it is none); false with a message for a chain
// that loops.
bool final_target(const std::string& name, std::string* target, std::string* err);

// Gives an open file that is to take the place of the regular file
// `old` the old one's permissions and group (the group as far as the
// process may set it): a table kept private stays private when it is
// rewritten. Nothing when `old` is not there or is no regular file.
void keep_mode_of(const std::string& old, int fd);
// The same for a file named `fresh`.
void keep_mode_of(const std::string& old, const std::string& fresh);

// Renames a file over another one (which it replaces) and syncs the
// directory; a crash leaves one of the two files under the name.
bool rename_over(const std::string& from, const std::string& to, std::string* err);
// Renames a file to a name that must be free; *taken (and false, with no
// message) when a file already has it. Syncs the directory.
bool rename_new(const std::string& from, const std::string& to, bool* taken, std::string* err);
// Removes a file and syncs the directory; one that is not there is no failure.
bool remove_file(const std::string& path, std::string* err);
// Makes a directory (its last level only); one that is there is no failure.
bool make_directory(const std::string& path, std::string* err);

// Creates a new file (never one that is there) open for writing; the
// descriptor, or -1 with errno set and a message in err. Its name is not
// synced: see sync_name.
int create_new(const std::string& path, std::string* err);
// Creates a new file of a name no other file has, open for reading and
// writing: the last six characters of *path, "XXXXXX", are made unique
// (mkostemp). The descriptor, or -1 with errno set and a message in err.
// Its name is not synced: for spool files that outlive no job.
int create_unique(std::string* path, std::string* err);
// Makes the name of a file created (or removed) durable: syncs its
// directory, or notes it in the open batch.
void sync_name(const std::string& path);
// Removes a file that must not stay (what a failed job or a failed build
// leaves), without asking the fault hook or syncing the directory.
void discard_file(const std::string& path);

// Temporary files. A file written aside before it takes its name is
// called "." + "~" + its name + "." + the writer's process id (and "."
// + a serial number when the process writes several), and its writer
// holds the exclusive lock on it while it writes. This removes, from
// `dir`, such files whose writer is gone: no live process has the id
// (the own process counts as gone: the files it writes are locked) and
// the lock can be taken. Those of a live writer are left alone.
void remove_left_behind(const std::string& dir);

// Power-cut mode, for crash trials: from now on the file layer notes what
// has not reached the disk (writes and truncations of a file not synced
// since, creates, renames and removes not followed by a sync of their
// directory), and power_cut puts every file and name back as the disk
// holds it: what a cut of the power at this moment leaves. The process is
// expected to end right after.
void set_power_cut_mode(bool on);
void power_cut();

// Syncs put off. Work that is worth nothing until it is complete (a new
// set, which is no set until its result table is made last) need not
// make each file durable as it goes. While a SyncBatch lives, the syncs
// of files (sync, sync_data, replace_whole's) and of directories (after
// a create, rename or remove) are noted instead of made; sync_put_off
// then makes each noted file durable once, then each noted directory.
// From the first sync_put_off on, the batch puts off directory syncs
// only: a file written after it is on disk before its name is, so that a
// name made durable at the next sync_put_off never shows a torn file.
// A batch made with `files_too` false puts off directory syncs only from
// the start; one made while another lives joins that one. What a batch
// still holds when it ends is dropped, never synced: until its last
// sync_put_off the caller promises nothing.
class SyncBatch {
public:
    explicit SyncBatch(bool files_too = true);
    ~SyncBatch();
    SyncBatch(const SyncBatch&) = delete;
    SyncBatch& operator=(const SyncBatch&) = delete;

private:
    bool owner_;
};
// Syncs what the open batch holds (see SyncBatch); true, doing nothing,
// without a batch. On failure the rest is still synced and the first
// message goes to err.
bool sync_put_off(std::string* err);

// Takes the exclusive advisory lock of an open file without waiting;
// false when another open of the file holds it.
bool lock_exclusive(int fd);
// The shared lock, which any number of opens may hold together; false
// when another open holds the exclusive one.
bool lock_shared(int fd);

}  // namespace fileio
