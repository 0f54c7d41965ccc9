#include "fileset/dialogs.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

#include "fileset/import.h"
#include "fileset/set_replace.h"
#include "fileset/set_state.h"
#include "fileset/sheet_layout.h"
#include "fileset/tables.h"
#include "platform/store/store.h"
#include "platform/term/term.h"
#include "platform/text/text.h"
#include "platform/widgets/widgets.h"
#include "ui/window.h"

namespace {

const char* const DIALOG_COLOUR = "w+/br,rg+/gr";
constexpr std::size_t NAME_WIDTH = 40;
constexpr std::size_t BASE_MAX = 6;

// Problems with files: their names can be long, so the box is wide.
void tell(const std::string& message) { AL_BOX(as_known(message), 1, {}, 1, 10, 5, 18, 74); }

// A drive letter names nothing on this system; such names are refused
// rather than half used (the result table and the others would part).
bool no_drive(const std::string& name) {
    if (name.find(':') == std::string::npos) return true;
    AL_BOX("Huruf pemacu seperti A: tiada makna di sini ! Sila taip nama fail tanpa huruf "
           "pemacu.",
           1, {}, 1, 10, 19, 18, 60);
    return false;
}

// Opens the set's eight tables; a table that will not open is named in an
// alert and nothing is left open.
bool open_tables(const WorkingFileSet& s, OpenSet* set) {
    std::string err, failed;
    if (open_set_tables(s, set, &err, &failed)) return true;
    if (!fileio::exists(fileio::with_default_ext(failed, ".DBF")))
        err = "Fail " + failed + " tidak wujud ! Set fail ini tidak lengkap dan tidak "
              "dapat dibuka.";
    tell(err);
    return false;
}

// Opens the set's tables and learns its scheme from the result table's
// fields; a table that marks none (or both) is refused, nothing open.
OpenSet open_set(const WorkingFileSet& files) {
    OpenSet set;
    if (!open_tables(files, &set)) return {};
    std::string err;
    if (result_scheme(set.results.get(), result_check_file(trim(files.name)), set.files.scheme,
                      &err))
        return set;
    set.close();
    tell(err);
    return {};
}

// Takes the set's locks, or says that the set is open elsewhere.
bool lock_set(SetLock& lock, const WorkingFileSet& s) {
    if (lock.take(s)) return true;
    tell("Set fail " + trim(s.name) + " sedang dibuka oleh program lain dan tidak dapat "
         "digunakan sekarang.");
    return false;
}

bool centre_count_ok(const std::string& v) { return v.size() == 1 && v[0] >= '1' && v[0] <= '9'; }
bool not_blank(const std::string& v) { return !trim(v).empty(); }

// What became of a centre's directory.
enum class Centre { Imported, Cancelled, NewName };

// The candidate sheets of a centre's directory: the entries named
// "CALON.xlsx" or "CALON.csv" in any letter case. The directory is typed
// as for the board's tables, a prefix of the file's name.
std::vector<std::string> centre_sheets(const std::string& d) {
    const std::string sheet = std::string(SHEET_FILE_BASE) + ".csv";
    const std::string probe = fileio::resolve(d + sheet);
    const std::size_t slash = probe.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : probe.substr(0, slash + 1);
    const std::string lead = upper(probe.substr(dir.size(), probe.size() - dir.size() - sheet.size()));
    const std::string stem = lead + std::string(SHEET_FILE_BASE) + ".";
    std::vector<std::string> found;
    fileio::each_entry(dir.empty() ? "." : dir, [&](const char* entry) {
        const std::string name = upper(entry);
        if (name == stem + "XLSX" || name == stem + "CSV") found.push_back(dir + entry);
    });
    std::sort(found.begin(), found.end());
    return found;
}

// The faults of a candidate sheet, one a line, in the tall box.
void tell_faults(const std::string& file, const SheetCheck& check) {
    const std::size_t n = check.fault_count;
    std::string message = file + " tidak diterima: " + std::to_string(n) + " kesalahan" +
                          (n > check.faults.size() ? ", " + std::to_string(check.faults.size()) +
                                                         " yang pertama di bawah."
                                                   : ".");
    for (const std::string& f : check.faults) message += "\n" + f;
    AL_BOX(message, 1, {}, 1, 4, 5, 20, 74);
}

// What became of a centre's source.
enum class Read { Done, Again, NewName };

// Reads centre k from its candidate sheet: checked whole first, then its
// candidates go into TM_SPM (made for the first centre).
Read import_sheet(int k, const std::string& file, const BuildFiles& b, const SetListBuilders& lists,
                  OpenSet& set) {
    const SheetCheck check = lists.sheet(file, b.names.scheme);
    if (check.fault_count > 0) {
        tell_faults(file.substr(file.rfind('/') + 1), check);
        return Read::Again;
    }
    std::string err;
    bool not_created = false;
    const bool ok = k == 1 ? make_candidate_table(b.names.master_file, b.names.candidate_file,
                                                  b.names.scheme, set, check.append, &err,
                                                  &not_created)
                           : check.append(set.candidates.get(), &err);
    if (ok) return Read::Done;
    tell(err);
    return not_created ? Read::NewName : Read::Again;
}

// Reads centre k from the board's tables in directory d.
Read import_board(int k, const std::string& d, const BuildFiles& b, OpenSet& set) {
    const std::string candidates = d + "SPM2K_C.dbf", subjects = d + "SPM2K_M.dbf";
    if (!FAILBETUL(candidates, false)) return Read::Again;
    std::string err;
    bool not_created = false;
    const bool ok = k == 1 ? BINASPM(candidates, subjects, trim(b.names.name), b.names.master_file,
                                     b.names.candidate_file, set, &err, &not_created,
                                     b.names.scheme)
                           : SALINDATA(set.candidates.get(), candidates, subjects, &err);
    if (ok) return Read::Done;
    tell(err);
    return not_created ? Read::NewName : Read::Again;
}

// Centre k from directory d: the board's tables when the candidate table
// is there, else the one candidate sheet the directory holds.
Read import_from(int k, const std::string& d, const BuildFiles& b, const SetListBuilders& lists,
                 OpenSet& set) {
    const std::string candidates = d + "SPM2K_C.dbf";
    if (!lists.sheet || fileio::exists(candidates) || !fileio::not_a_file(candidates).empty())
        return import_board(k, d, b, set);
    const std::vector<std::string> sheets = centre_sheets(d);
    if (sheets.empty()) return import_board(k, d, b, set);  // says the board's table is missing
    if (sheets.size() == 1) return import_sheet(k, sheets[0], b, lists, set);
    tell("Direktori ini mempunyai lebih daripada satu helaian calon (CALON.xlsx, CALON.csv): "
         "tinggalkan satu sahaja.");
    return Read::Again;
}

// Asks for centre k's directory and imports it; the same centre is asked
// again until its candidates are imported, unless the set's own table
// could not be made there (the set's name must change) or Esc is pressed.
Centre import_centre(int k, int centres, const BuildFiles& b, const SetListBuilders& lists,
                     OpenSet& set) {
    InputField dir{18, 10, std::string(NAME_WIDTH, ' '), "", not_blank};
    for (;; dir.reasked = true) {
        say(16, 10, "Direktori Fail Pendaftaran SPM Pusat ke- " + std::to_string(k));
        say(17, 10, "Contoh : a:\\, c:\\dafspm\\ , c:\\spm96\\ ");
        if (read_field(dir) == K_ESC) return Centre::Cancelled;
        const Read read = import_from(k, trim(dir.value), b, lists, set);
        // Room for the other centres, each taken as large as the first:
        // the candidate table is then not moved and copied as it grows.
        if (read == Read::Done && k == 1 && set.candidates)
            set.candidates->reserve(long(centres - 1) * set.candidates->reccount());
        if (read == Read::Done) return Centre::Imported;
        if (read == Read::NewName) return Centre::NewName;
    }
}

// Imports centres 1 to "centres" in turn. Each builds the board orders
// afresh under the same two index file names and only the last centre's
// are left on disk, so each file is written once, after the last centre
// (or the one at which the user gave up).
Centre import_centres(int centres, const BuildFiles& b, const SetListBuilders& lists,
                      OpenSet& set) {
    IndexFileBatch indexes;
    Centre centre = Centre::Imported;
    for (int k = 1; centre == Centre::Imported && k <= centres; ++k)
        centre = import_centre(k, centres, b, lists, set);
    std::string err;
    if (!db_write_held_indexes(&err) && centre == Centre::Imported) {
        tell(err);
        return Centre::Cancelled;
    }
    return centre;
}

// After the last centre: the class table, the empty analysis tables, the
// set subject and result tables, all opened into the set. The result
// table is made last, so that a program that dies on the way leaves no
// set of that name rather than one that cannot be opened. The subject
// codes that DATAMP.DBF lacks go to "missing".
bool build_rest(const WorkingFileSet& n, const SetListBuilders& lists, OpenSet& set,
                std::vector<std::string>* missing) {
    std::string err;
    const TableRef candidates = set.candidates.get();
    const bool ok =
        lists.classes(candidates, n.class_file, &set.classes, &err) &&
        BINA_PANGK(n.passcount_file, &err) && BINA_GRED(n.grade_file, &err, n.scheme) &&
        BINA_AGREG(n.a1count_file, &err) &&
        lists.subjects(candidates, set.master.get(), trim(n.name), n.subject_file, &set.subjects,
                       &err, missing) &&
        db_open(trim(n.name), WORKFAIL, &set.results, &err) &&
        db_open(n.passcount_file, PangkatFAIL, &set.pass_counts, &err) &&
        db_open(n.a1count_file, AgregatFAIL, &set.a1_counts, &err) &&
        db_open(n.grade_file, GredFAIL, &set.grades, &err);
    if (!ok) tell(err);
    return ok;
}

// Names the subject codes of a new set that the subject master lacks, so
// that the school can add them to it.
void tell_missing(const std::vector<std::string>& codes) {
    if (codes.empty()) return;
    std::string list;
    for (const std::string& c : codes) list += (list.empty() ? "" : ", ") + c;
    tell("Kod mata pelajaran tiada dalam DATAMP.DBF: " + list);
}

// Asks for the new set's name until it may be used; an existing set that
// is to be replaced is locked. False on Esc.
bool ask_new_name(InputField& name, SetLock& old_files) {
    for (;; name.reasked = true) {
        say(12, 10, "Nama Fail Baru : ");
        if (read_field(name) == K_ESC) return false;
        if (!FAILBETUL(trim(name.value), true)) continue;
        // FAILBETUL let an existing set through: the user chose to replace it.
        if (!fileio::exists(result_check_file(trim(name.value))) ||
            lock_set(old_files, file_set_of(name.value)))
            return true;
    }
}

// Builds the set of the name from its centres; the set (not open when
// not built), or nothing when the name must be asked again.
std::optional<OpenSet> build_set(const WorkingFileSet& set, SetLock& old_files,
                                 const SetListBuilders& lists) {
    remove_leftovers(set);
    remove_left_behind_of(set);
    const BuildFiles b = build_files(set, true);
    InputField count{14, 28, " ", "", centre_count_ok};
    say(14, 10, "Bilangan Pusat : ");
    if (read_field(count) == K_ESC) return OpenSet{};
    const int centres = count.value[0] - '0';

    // Until its result table is made (last) the set is no set: its files
    // go to the disk together then, each once (see ANAL_SB).
    fileio::SyncBatch batch;
    OpenSet built;
    const Centre centre = import_centres(centres, b, lists, built);
    std::vector<std::string> missing;
    bool ok = centre == Centre::Imported && build_rest(b.names, lists, built, &missing);
    bool swapping = false;
    std::string err;
    if (ok && b.temporary) {
        swapping = true;
        ok = swap_in(b, set, &err, &built);
        if (!ok) tell(err);
        old_files.release();
    }
    if (ok && !fileio::sync_put_off(&err)) tell(err);  // the names are there already
    if (!ok) {
        built.close();
        // A swap that failed half-way is ended by the next opening of the set.
        if (!swapping) remove_temporary(b);
        if (centre == Centre::NewName) return std::nullopt;
        return OpenSet{};
    }
    tell_missing(missing);
    built.files = set;
    return built;
}

// The grading scheme of a new set: A+ to G unless the user picks the
// scale of the seasons up to 2008.
GradeScheme ask_scheme() {
    return AL_BOX("Skema gred bagi set ini ?", 1, {"1. A+ HINGGA G (2009-)", "2. 1A HINGGA 9G (-2008)"},
                  1, 10, 10, 18, 70) == 2
               ? GradeScheme::A1_G9
               : GradeScheme::APLUS_G;
}

// The new-set dialog inside its window.
OpenSet new_set(const SetListBuilders& lists) {
    InputField name{12, 28, std::string(NAME_WIDTH, ' '), "", nullptr};
    for (;; name.reasked = true) {
        // An old set being replaced stays locked until the new one is in its place.
        SetLock old_files;
        if (!ask_new_name(name, old_files)) return {};
        WorkingFileSet set = file_set_of(name.value);
        set.scheme = ask_scheme();
        if (auto built = build_set(set, old_files, lists)) return std::move(*built);
        clear_rect(13, 9, 19, 69);  // the name again, without the questions after it
    }
}

// The open-set dialog inside its window.
OpenSet old_set() {
    say(13, 10, "Contoh : SPM98, A:\\SPM98, C:\\SPM\\SPM98 ");
    say(12, 10, "Nama Fail      : ");
    InputField name{12, 28, std::string(NAME_WIDTH, ' '), "", nullptr};
    for (;; name.reasked = true) {
        if (read_field(name) == K_ESC) return {};
        const std::string n = trim(name.value);
        if (!no_drive(n)) continue;
        const WorkingFileSet set = file_set_of(name.value);
        SetLock lock;
        if (!lock_set(lock, set)) continue;
        if (std::string err; !finish_swap(set, &err)) tell(err);
        remove_left_behind_of(set);
        if (!FAILWUJUD(n)) continue;
        // A processing run's swap the program did not live to end; when it
        // cannot be ended now, the set is processed again once it is open.
        if (std::string err; !finish_swap_together(set, &err)) tell(err);
        lock.release();
        return open_set(set);
    }
}

// Runs a dialog in its framed window, restoring screen and colour after.
OpenSet in_window(int bottom, const std::function<OpenSet()>& dialog) {
    const std::string old_colour = set_colour(DIALOG_COLOUR);
    const SavedWindow saved = WIN_SAVE(10, 8, bottom + 1, 71);
    clear_rect(10, 8, bottom, 70);
    draw_frame(10, 8, bottom, 70, FRAME_DOUBLE);
    OpenSet set = dialog();
    WIN_REST(saved);
    set_colour(old_colour);
    return set;
}

}  // namespace

OpenSet BUKAFAIL(const SetListBuilders& lists) {
    return in_window(20, [&] { return new_set(lists); });
}

OpenSet BUKAOLDFAI() { return in_window(15, old_set); }

bool FAILBETUL(const std::string& name, bool new_set) {
    if (!new_set) {
        if (fileio::exists(name)) return true;
        // Something else under the name (read, a FIFO would wait for ever).
        if (const std::string kind = fileio::not_a_file(name); !kind.empty())
            tell("Fail " + name + " ialah " + kind + ", bukan fail biasa !");
        else
            AL_BOX("FAIL SPM2K_C.DBF TIDAK WUJUD DALAM DIREKTORI INI !", 1, {" OK "}, 1);
        return false;
    }
    if (!no_drive(name)) return false;
    const std::string base = FILEBASE(name);
    if (base.empty()) {
        AL_BOX("Nama Fail tidak boleh kosong !", 1, {}, 1, 10, 19, 18, 60);
        return false;
    }
    if (base.size() > BASE_MAX) {
        AL_BOX("Nama Fail tidak boleh lebih daripada 6 huruf !", 1, {}, 1, 10, 19, 18, 60);
        return false;
    }
    if (!fileio::exists(result_check_file(name))) return true;
    return AL_BOX("FAIL INI SUDAH WUJUD !", 1, {"1. MASUK NAMA FAIL LAIN", "2. HAPUS FAIL LAMA"},
                  1, 10, 19, 18, 69) == 2;
}

bool FAILWUJUD(const std::string& name) {
    if (fileio::exists(result_check_file(name))) return true;
    AL_BOX("Fail ini TIDAK WUJUD ! Sila masuk nama fail termasuk direktori dengan betul.", 1, {},
           1, 10, 19, 18, 69);
    return false;
}
