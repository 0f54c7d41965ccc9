/*
 * Keeps the state of a set's analysis tables on disk as empty files named after its result table,
 * so that a later run can tell what was cut short. The stale mark says the analyses no longer
 * match the set; the journal says that their replacements stand ready beside them. A replacement
 * runs through analysis_swaps, begin_swap and end_swap. If it is cut short, finish_swap_together
 * completes the renames when the journal is there and discards the asides when it is not.
 */
#include "fileset/set_state.h"

#include <sys/stat.h>
#include <unistd.h>

#include "fileset/tables.h"
#include "platform/store/store.h"
#include "platform/text/text.h"

namespace {

// Whether anything stands under the name (a link to nothing too).
bool there(const std::string& path) {
    struct stat st;
    // Any failure of lstat counts as absent, not only a missing name.
    return lstat(path.c_str(), &st) == 0;
}

std::string beside(const std::string& result_file, const char* suffix) {
    return fileio::resolve(result_file + suffix);
}

// A file that is nothing but its name, made durable: the name, once
// synced with its directory, survives a cut of the power.
bool make_mark(const std::string& path, std::string* err) {
    const int fd = fileio::create_new(path, err);
    if (fd < 0) return false;
    const bool ok = fileio::sync(fd, path, err);
    close(fd);
    if (!ok) {
        // A mark that could not be synced is taken away again, so that a reported failure does not
        // leave one behind to be believed later.
        fileio::discard_file(path);
        return false;
    }
    fileio::sync_name(path);
    return true;
}

bool remove_if_there(const std::string& path, std::string* err) {
    return !there(path) || fileio::remove_file(path, err);
}

}  // namespace

std::string result_file_of(const WorkingFileSet& set) {
    return fileio::resolve(fileio::with_default_ext(trim(set.name), ".DBF"));
}

bool analyses_stale(const WorkingFileSet& set) {
    return there(beside(result_file_of(set), STALE_SUFFIX));
}

bool mark_analyses_stale(const WorkingFileSet& set, std::string* err) {
    const std::string mark = beside(result_file_of(set), STALE_SUFFIX);
    if (there(mark)) return true;
    fileio::SyncBatch batch(false);  // joins a batch that lives: its syncs come now
    return make_mark(mark, err) && fileio::sync_put_off(err);
}

bool clear_stale_mark(const WorkingFileSet& set, std::string* err) {
    return remove_if_there(beside(result_file_of(set), STALE_SUFFIX), err);
}

std::vector<TableSwap> analysis_swaps(const WorkingFileSet& set) {
    std::vector<TableSwap> swaps;
    for (const std::string* file : {&set.class_file, &set.passcount_file, &set.a1count_file,
                                    &set.grade_file}) {
        const std::string name = fileio::resolve(fileio::with_default_ext(*file, ".DBF"));
        std::string target;
        // Without a final target the name itself serves. The aside is named from the target, so
        // both lie in one directory and a rename can put one over the other.
        if (!fileio::final_target(name, &target, nullptr)) target = name;
        swaps.push_back({target, target + ASIDE_SUFFIX});
    }
    return swaps;
}

bool swap_pending(const WorkingFileSet& set) {
    return there(beside(result_file_of(set), JOURNAL_SUFFIX));
}

void discard_asides(const std::vector<TableSwap>& swaps) {
    for (const TableSwap& s : swaps)
        if (there(s.aside)) fileio::remove_file(s.aside, nullptr);
}

// To be called once every aside is fully written. On failure the asides and the journal are
// dropped and the old tables stay in use, since nothing has been renamed yet.
bool begin_swap(const WorkingFileSet& set, const std::vector<TableSwap>& swaps,
                std::string* err) {
    const std::string journal = beside(result_file_of(set), JOURNAL_SUFFIX);
    for (const TableSwap& s : swaps) fileio::keep_mode_of(s.target, s.aside);
    fileio::SyncBatch batch(false);
    // Every aside's name on disk before the journal's: a journal found
    // later vouches for all of them.
    if (fileio::sync_put_off(err) && remove_if_there(journal, err) && make_mark(journal, err) &&
        fileio::sync_put_off(err))
        return true;
    discard_asides(swaps);
    fileio::discard_file(journal);
    return false;
}

// A rename that fails leaves the journal standing, so finish_swap_together can still do the
// remaining ones.
bool end_swap(const WorkingFileSet& set, const std::vector<TableSwap>& swaps, std::string* err) {
    const std::string result = result_file_of(set);
    fileio::SyncBatch batch(false);
    for (const TableSwap& s : swaps)
        if (!fileio::rename_over(s.aside, s.target, err)) return false;
    // The renames on disk before the journal goes; the stale mark with it.
    return fileio::sync_put_off(err) && fileio::remove_file(beside(result, JOURNAL_SUFFIX), err) &&
           remove_if_there(beside(result, STALE_SUFFIX), err) && fileio::sync_put_off(err);
}

bool finish_swap_together(const WorkingFileSet& set, std::string* err) {
    const std::vector<TableSwap> swaps = analysis_swaps(set);
    const std::string journal = beside(result_file_of(set), JOURNAL_SUFFIX);
    if (!there(journal)) {
        discard_asides(swaps);
        return true;
    }
    fileio::SyncBatch batch(false);
    // An aside that is gone was renamed before the cut: with two of the four done, the first two
    // are skipped and the last two renamed. This can therefore be run again after another cut.
    for (const TableSwap& s : swaps)
        if (there(s.aside) && !fileio::rename_over(s.aside, s.target, err)) return false;
    return fileio::sync_put_off(err) && fileio::remove_file(journal, err) &&
           fileio::sync_put_off(err);
}

std::string unfinished_work(const std::string& result_file, const std::string& named) {
    // Both marks can stand at once, as end_swap removes the journal before the stale mark, so the
    // journal is asked about first. An empty result means that neither is there.
    if (there(beside(result_file, JOURNAL_SUFFIX)))
        return "Set fail " + named + " belum siap diproses semula: kerja itu terputus. Bukalah "
               "set itu dalam RAPORIX dahulu.";
    if (there(beside(result_file, STALE_SUFFIX)))
        return "Set fail " + named + " telah diubah sejak analisisnya dibina dan belum diproses "
               "semula. Bukalah set itu dalam RAPORIX dahulu.";
    return {};
}
