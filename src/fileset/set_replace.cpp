#include "fileset/set_replace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>

#include "fileset/tables.h"
#include "platform/store/store.h"
#include "platform/text/text.h"

namespace {

std::string temp_name(const std::string& file) {
    return fileio::with_default_ext(file, ".DBF") + TEMP_SUFFIX;
}

// The set's files other than the shared subject master, result table last.
std::vector<std::string> own_files(const WorkingFileSet& s) {
    return {s.subject_file, s.candidate_file, s.passcount_file, s.grade_file,
            s.a1count_file, s.class_file,     trim(s.name)};
}
// Those tables as the set holds them open, in the same order (empty
// handles without a set).
std::vector<TableRef> own_tables(const OpenSet* s) {
    if (!s) return std::vector<TableRef>(7);
    return {s->subjects.get(),  s->candidates.get(), s->pass_counts.get(), s->grades.get(),
            s->a1_counts.get(), s->classes.get(),    s->results.get()};
}

// Puts a built table in its place: renamed while open when it is open
// (the new set just built), else as a file.
bool put_in_place(const std::string& built, const std::string& to, TableRef open,
                  std::string* err) {
    if (open) return open.rename(to, err);
    const std::string file = fileio::resolve(built);
    return !fileio::exists(file) || fileio::rename_over(file, to, err);
}

}  // namespace

std::string as_known(std::string message) {
    const std::string suffix = TEMP_SUFFIX;
    for (std::size_t at = 0; (at = message.find(suffix, at)) != std::string::npos;) {
        const std::size_t end = at + suffix.size();
        const bool name_goes_on = end < message.size() && (std::isalnum(static_cast<unsigned char>(message[end])) ||
                                                         message[end] == '_');
        if (name_goes_on) at = end;
        else message.erase(at, suffix.size());
    }
    return message;
}

std::string result_check_file(const std::string& name) {
    return FILEPATH(name) + FILEBASE(name) + ".DBF";
}

BuildFiles build_files(const WorkingFileSet& set, bool temporary) {
    BuildFiles b{temporary, set};
    if (!temporary) return b;
    WorkingFileSet& n = b.names;
    n.name = temp_name(trim(set.name));
    for (std::string* f : {&n.subject_file, &n.candidate_file, &n.passcount_file, &n.grade_file,
                           &n.a1count_file, &n.class_file})
        *f = temp_name(*f);
    return b;
}

bool SetLock::take(const WorkingFileSet& s) {
    for (const std::string& f : own_files(s)) {
        // Without waiting: a FIFO under a table's name is refused on opening.
        int fd = open(fileio::resolve(fileio::with_default_ext(f, ".DBF")).c_str(),
                      O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        fds_.push_back(fd);
        if (!fileio::lock_exclusive(fd)) {
            release();
            return false;
        }
    }
    return true;
}

void SetLock::release() {
    for (int fd : fds_) close(fd);
    fds_.clear();
}

void remove_temporary(const BuildFiles& b) {
    if (!b.temporary) return;
    for (const std::string& f : own_files(b.names)) fileio::remove_file(fileio::resolve(f), nullptr);
}

void remove_leftovers(const WorkingFileSet& set) {
    for (const std::string& f : own_files(build_files(set, true).names))
        if (fileio::exists(f)) fileio::remove_file(fileio::resolve(f), nullptr);
}

void remove_left_behind_of(const WorkingFileSet& set) {
    const std::string dir = fileio::host_name(FILEPATH(trim(set.name)));
    fileio::remove_left_behind(dir.empty() ? "." : dir);
}

// Puts the new set in place under the names the old files have on disk.
// The old result table goes first and the new one comes last: until it
// does, the name is no set at all rather than a mix of old and new
// tables, and finish_swap can end the work. Each of the three steps is on
// disk before the next begins (the new files are already); the renames
// between share one directory sync.
bool swap_in(const BuildFiles& b, const WorkingFileSet& set, std::string* err, const OpenSet* built) {
    const auto from = own_files(b.names);
    const std::vector<TableRef> open = own_tables(built);
    std::vector<std::string> to;
    for (const std::string& f : own_files(set))
        to.push_back(fileio::resolve(fileio::with_default_ext(f, ".DBF")));
    // The new tables take the permissions of the old ones they replace.
    for (std::size_t i = 0; i < from.size(); ++i) fileio::keep_mode_of(to[i], fileio::resolve(from[i]));
    fileio::SyncBatch batch(false);
    bool ok = fileio::sync_put_off(err) && fileio::remove_file(to.back(), err) &&
              fileio::sync_put_off(err);
    for (std::size_t i = 0; ok && i < from.size(); ++i) {
        if (i + 1 == from.size()) ok = fileio::sync_put_off(err);  // the result table's turn
        ok = ok && put_in_place(from[i], to[i], open[i], err);
    }
    return ok && fileio::sync_put_off(err);
}

// The old result table is gone and the new one still waits under its
// temporary name: the new set was complete before the swap began (its
// result table is made last), so the swap is ended now. Any other
// temporary file is what is left of a replacement that never reached the
// swap: it goes.
bool finish_swap(const WorkingFileSet& set, std::string* err) {
    const BuildFiles b = build_files(set, true);
    if (!fileio::exists(result_check_file(trim(set.name))) && fileio::exists(trim(b.names.name)) &&
        !swap_in(b, set, err))
        return false;
    remove_leftovers(set);
    return true;
}
