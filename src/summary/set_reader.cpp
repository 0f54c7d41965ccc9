/*
 * Reads a working file set from its tables into the figures of a summary. A name is first turned
 * into file names, then the result table is opened and held while the subject and class tables are
 * read and its records go one at a time into a tally. The order matters: opening the result table
 * fills in the set's real file, directory, base name and scheme, on which the later steps depend.
 * Failures return false, with a message for the user where one can be given.
 */
#include "summary/set_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "analysis/set_tables.h"
#include "fileset/set_state.h"
#include "fileset/tables.h"
#include "platform/term/term.h"
#include "platform/store/store.h"
#include "platform/text/text.h"
#include "settings/settings.h"

namespace {

// Returns false in every case, so that a caller can report and leave in one statement. err may be
// null, as when only the file names of a set are wanted.
bool fail(std::string* err, const std::string& message) {
    if (err) *err = message;
    return false;
}

// The whole file; false when it cannot be opened or read.
bool read_whole(const std::string& path, std::string* out) {
    // O_NONBLOCK keeps the open from waiting for a writer when the name turns out to be a FIFO.
    const int fd = fileio::open_existing(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    char buffer[4096];
    long n;
    // The offset moves by what was really read, so a short read loses nothing. The loop ends on 0
    // at the end of the file or on a negative result for a failure, and the return value tells the
    // two apart.
    for (std::uint64_t at = 0; (n = fileio::read_at(fd, path, buffer, sizeof buffer, at)) > 0; at += n)
        out->append(buffer, std::size_t(n));
    close(fd);
    return n == 0;
}

std::string not_there(const std::string& arg, const std::string& typed) {
    return "Set fail " + trim(arg) + " tidak wujud (tiada fail " + fileio::host_name(typed) +
           "). Sila beri nama set termasuk direktori dengan betul.";
}

// The first byte of a field in a record; blank for no field.
char code_at(const FieldSlice& field, std::string_view record) {
    return field.width > 0 ? record[field.at] : ' ';
}

// Every record of the result table into the tally, in record order:
// class, attendance, Jum_Lulus, LULUS_SEMU and the grade of each subject
// (field "MP_" + code, blank without one).
void tally_results(TableRef results, const std::vector<std::string>& subjects, FigureTally& tally) {
    auto slice = [&](const std::string& name) { return FieldSlice(results, results.field_pos(name)); };
    const FieldSlice kelas = slice("No_Kelas"), hadir = slice("Kehadiran"), lulus = slice("Jum_Lulus"),
                     semua = slice("LULUS_SEMU");
    std::vector<FieldSlice> grade;
    // A subject without a code gets an empty slice instead of being skipped, because grade[s] has
    // to stay in step with subject s. With codes "1103", "" and "1249", leaving out the middle one
    // would count the grades of 1249 for the wrong subject.
    for (const auto& code : subjects) grade.push_back(code.empty() ? FieldSlice() : slice("MP_" + code));
    std::string grades(subjects.size(), ' ');
    const std::string_view records = results.records();
    const std::size_t length = results.record_view().size();
    // The records lie end to end, so each step is one record length. A length of 0 would never
    // move `at` forward, hence the test.
    for (std::size_t at = 0; length > 0 && at < records.size(); at += length) {
        const std::string_view record = records.substr(at, length);
        for (std::size_t s = 0; s < subjects.size(); ++s) grades[s] = code_at(grade[s], record);
        tally.add(kelas.of(record), code_at(hadir, record), leading_number(lulus.of(record)),
                  leading_number(semua.of(record)), grades);
    }
}

// The class list: No_Kelas of each record of the class table, trimmed,
// in table order (as DAPAT_KELA gives it).
std::vector<std::string> class_list(TableRef classes_table) {
    const int pos = classes_table.field_pos("No_Kelas");
    std::vector<std::string> classes;
    classes.reserve(std::size_t(classes_table.reccount()));
    for (long r = 1, n = classes_table.reccount(); r <= n; ++r) {
        // go_to makes r the current record, the one get_view reads from; records are numbered from
        // 1.
        classes_table.go_to(r);
        classes.push_back(trim(classes_table.get_view(pos)));
    }
    return classes;
}

// A table opened as its header counts its records (EndMarks::Kept): one
// with a deletion flag that is neither blank nor "*" (the 0x1A a commit
// cut short leaves, say, which would end the count there) is damaged,
// and closed.
bool flags_sound(OpenTable& table, std::string* err) {
    const long bad = table->bad_flag();
    // 0 can stand for "none bad" because record numbers start at 1.
    if (bad == 0) return true;
    // Built before the close, since it asks the open table for its file name.
    const std::string message = "Fail " + table->file() + " rosak: tanda hapus rekod " +
                                std::to_string(bad) +
                                " bukan kosong atau \"*\". Set fail ini tidak dapat dibaca.";
    table.close();
    return fail(err, message);
}

}  // namespace

// Fills in only what follows from the name; result_file, dir, base and scheme wait for
// SetReadLock::take. On a refusal *out is left as it was.
bool find_set(const std::string& arg, SetOnDisk* out, std::string* err) {
    const std::string name = trim(arg);
    if (name.find(':') != std::string::npos)
        return fail(err, "Set fail " + name + ": Huruf pemacu seperti A: tiada makna di sini ! "
                         "Sila taip nama fail tanpa huruf pemacu.");
    if (FILEBASE(name).empty()) return fail(err, "Nama set fail \"" + arg + "\" kosong.");
    out->arg = arg;
    out->typed = fileio::with_default_ext(name, ".DBF");
    out->names = file_set_of(name);
    return true;
}

std::vector<std::string> set_table_files(const SetOnDisk& s) {
    const WorkingFileSet& n = s.names;
    // Until take has found the real file, the typed name stands in for it.
    return {s.result_file.empty() ? s.typed : s.result_file,    n.candidate_file, n.subject_file, n.class_file,
            n.passcount_file, n.grade_file,     n.a1count_file};
}

// On success the result table stays open in results_ and the set's remaining fields are filled. A
// table that opens but proves damaged or has no usable scheme is closed again before the false
// return.
bool SetReadLock::take(SetOnDisk& set, std::string* err) {
    if (db_open(set.typed, WORKFAIL, &results_, err, true, EndMarks::Kept)) {
        if (!flags_sound(results_, err)) return false;
        if (!result_scheme(results_.get(), results_->file(), set.scheme, err)) {
            results_.close();
            return false;
        }
        // Taken from the opened table, not from what was typed. "/data/SEK.V2.DBF" gives dir
        // "/data" and base "SEK"; a name without a full stop is the base whole.
        set.result_file = results_->file();
        const std::size_t slash = set.result_file.rfind('/');
        set.dir = slash == std::string::npos ? "." : slash == 0 ? "/" : set.result_file.substr(0, slash);
        const std::string file = set.result_file.substr(slash == std::string::npos ? 0 : slash + 1);
        set.base = file.substr(0, file.find('.'));
        return true;
    }
    // Refused: because another program has it, or for want of the file.
    const int fd = open(fileio::resolve(set.typed).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) return fail(err, not_there(set.arg, set.typed));
    const bool locked = fd >= 0 && !fileio::lock_shared(fd);
    if (fd >= 0) close(fd);
    if (locked)
        return fail(err, "Set fail " + trim(set.arg) +
                             " sedang dibuka oleh program lain dan tidak dapat digunakan sekarang.");
    return false;
}

bool open_set_table(const std::string& file, const std::string& alias, OpenTable* out, std::string* err) {
    if (db_open(file, alias, out, err, true, EndMarks::Kept)) return flags_sound(*out, err);
    // Only a missing file gets this message; otherwise the one from db_open is kept.
    if (!fileio::exists(fileio::with_default_ext(file, ".DBF")))
        return fail(err, "Fail " + fileio::host_name(file) +
                             " tidak wujud ! Set fail ini tidak lengkap dan tidak dapat dibuka.");
    return false;
}

// Needs set.dir, so take must have succeeded first. Settings that cannot be read give an empty
// school, not a failure of the set.
std::string set_school(const SetOnDisk& set) {
    std::string text;
    const std::string exact = set.dir + "/" + SETTINGS_FILE;  // the usual case, found without a search
    if (!read_whole(exact, &text) && !read_whole(fileio::resolve(exact), &text)) return {};
    std::vector<std::string> problems;  // the full-screen program reports these
    return parse_settings(text, problems).school_text;
}

bool read_figures(const SetOnDisk& set, TableRef results, bool complete_only, SetFigures* out,
                  std::string* err) {
    const WorkingFileSet& n = set.names;
    std::vector<SubjectRow> subjects;
    OpenTable subject_table, class_table;
    // The && stops at the first table that fails, so that its message is not replaced by one about
    // the next.
    const bool ok = open_set_table(n.subject_file, MP_WORKFAIL, &subject_table, err) &&
                    open_set_table(n.class_file, KELAS_NO, &class_table, err);
    if (ok) read_subject_rows(subject_table.get(), &subjects);
    FigureTally tally(subjects, ok ? class_list(class_table.get()) : std::vector<std::string>{}, set.scheme);
    // The tally was built from the same subject rows, so place s in the grades string means the
    // same subject on both sides.
    if (ok) tally_results(results, DAPAT_SUB(subjects), tally);
    if (!ok) return false;
    *out = tally.figures();
    // *out is already filled here, so a false return does not mean it is untouched. 120 records
    // with 3 blank in Kehadiran are refused with the count 3; an empty table has none unkeyed and
    // gets the other message. Without complete_only both pass.
    if (complete_only && (out->daftar == 0 || tally.unkeyed() > 0))
        return fail(err, "Set fail " + trim(set.arg) + " belum lengkap: " +
                             (tally.unkeyed() ? std::to_string(tally.unkeyed()) + " calon belum diberi Kehadiran."
                                              : std::string("jadual keputusannya tiada rekod.")));
    return true;
}

bool read_set_summary(const std::string& arg, SetSummary* out, std::string* err) {
    // lock lives until the function returns, so the result table stays held while the other tables
    // and the settings are read.
    SetOnDisk set;
    SetReadLock lock;
    if (!find_set(arg, &set, err) || !lock.take(set, err)) return false;
    // Asked after take, which supplies result_file, and before any figure is counted; a text that
    // is not empty is the reason for refusing the set.
    if (const std::string why = unfinished_work(set.result_file, trim(arg)); !why.empty()) return fail(err, why);
    if (!read_figures(set, lock.results(), true, &out->figures, err)) return false;
    out->arg = arg;
    out->base = set.base;
    out->school = set_school(set);
    return true;
}
