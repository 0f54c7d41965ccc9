#include "analysis/processing.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

#include "analysis/analyses.h"
#include "analysis/flat_index.h"
#include "analysis/set_tables.h"
#include "fileset/set_state.h"
#include "fileset/tables.h"
#include "platform/store/store.h"
#include "platform/term/term.h"
#include "platform/text/text.h"
#include "platform/work/side_by_side.h"
#include "ui/window.h"

namespace {

// A table of the set that the processing run replaces: its file, its
// alias and where the set holds it.
struct Replaced {
    const std::string& file;
    const char* alias;
    OpenTable& held;
};

// The tables opened again after they were closed for replacing: the
// ones given, each unless already open, in the order given. The first
// failure goes to err unless an earlier one is there.
bool reopen(const std::vector<Replaced>& tables, bool ok, std::string* err) {
    for (const Replaced& t : tables) {
        if (t.held) continue;
        std::string why;
        if (!db_open(t.file, t.alias, &t.held, &why) && ok) {
            ok = false;
            if (err) *err = why;
        }
    }
    return ok;
}

// The tables of the set that the analyses read and write, taken once
// where a run starts (empty where one is not open).
struct RunTables {
    TableRef results, subjects, classes, pass_counts, a1_counts, grades;
};

RunTables run_tables(const OpenSet& s) {
    return {s.results.get(),     s.subjects.get(),  s.classes.get(),
            s.pass_counts.get(), s.a1_counts.get(), s.grades.get()};
}

// The records of the result table with the subject list of the set.
bool read_set(const RunTables& t, std::vector<SubjectRow>* subjects, ResultView* records,
              std::string* err) {
    if (!table_open(t.subjects, MP_WORKFAIL, err)) return false;
    read_subject_rows(t.subjects, subjects);
    return read_results(t.results, DAPAT_SUB(*subjects), records, err);
}

// The fixed box the analysis pass shows while it runs; what lies under it
// and the colour come back when it goes.
struct StatusBox {
    SavedWindow under;
    std::string colour;
};

StatusBox show_status_box() {
    StatusBox box{WIN_SAVE(5, 15, 16, 70), get_colour()};
    set_colour("W+/b");
    clear_rect(5, 15, 16, 64);
    set_colour("w+/r,br/b");
    clear_rect(11, 19, 13, 61);
    draw_frame(11, 19, 13, 61, FRAME_SINGLE);
    say(12, 21, "Proses analisa data sedang bejalan ....", "w+*/r");
    terminal().present(screen());  // nothing else is shown until the pass ends
    return box;
}

void hide_status_box(const StatusBox& box) {
    set_colour(box.colour);
    WIN_REST(box.under);
}

// The short codes (by packed_code) met already: a list is asked about each
// distinct code once (KELASWUJUD, SUB_WUJUD), and the other records of a
// code cost a look-up in a small direct-mapped block in front of a flat
// table of all of them.
class SeenCodes {
public:
    SeenCodes() { recent_.fill(NONE); }
    // Whether the key is met here first; it is remembered.
    [[gnu::always_inline]] bool first(std::uint64_t key) {
        std::uint64_t& recent = recent_[(key * 0x9E3779B97F4A7C15ull) >> 58];
        if (recent == key) return false;
        recent = key;
        return first_in_all(key);
    }

private:
    static constexpr std::uint64_t NONE = ~0ull;  // no packed_code is all ones
    [[gnu::noinline]] bool first_in_all(std::uint64_t key) {
        if (all_.find(key)) return false;
        all_[key] = 1;
        return true;
    }
    std::array<std::uint64_t, 64> recent_{};
    FlatIndex<char> all_;
};

// The class list as it is built: each class code, trimmed, added unless
// KELASWUJUD finds it listed. A field as stored and its trimmed code are
// remembered, so the list is asked once per distinct code; candidates of
// a class mostly come together, so a repeat of the field before is known
// at once. Codes of more than seven bytes (no class field is so wide) are
// asked unless they repeat the one before. The codes are views that stay
// valid while the list is built.
struct ClassList {
    std::vector<std::string> classes;
    SeenCodes seen;
    std::uint64_t before = ~0ull;  // packed_code of the field before; none is all ones
    std::string_view long_before;
    [[gnu::always_inline]] void add(std::string_view code) {
        if (code.size() > 7) return add_long(code);
        const std::uint64_t key = packed_code(code);
        if (key == before) return;
        before = key;
        if (seen.first(key)) add_new(code);
    }
    [[gnu::noinline]] void add_new(std::string_view code) {
        const std::string_view c = trim_view(code);
        if (c.size() == code.size() || seen.first(packed_code(c))) ask(c);
    }
    [[gnu::noinline]] void add_long(std::string_view code) {
        const std::string_view c = trim_view(code);
        if (c.size() > 7 && !classes.empty() && c == long_before) return;
        if (c.size() > 7) long_before = c;
        if (c.size() > 7 || seen.first(packed_code(c))) ask(c);
    }
    void ask(std::string_view c) {
        if (!KELASWUJUD(classes, c)) classes.emplace_back(c);
    }
};

// The subject list of TM_SPM: slots 1 to Jum_MP of each record in record
// order, first appearance deciding. Reads the records where they lie, so
// only the list is held; leaves the table at its end.
bool subject_codes(TableRef candidates, std::vector<std::string>* codes, std::string* err) {
    if (!table_open(candidates, TM_SPM, err)) return false;
    const FieldSlice jum_mp(candidates, candidates.field_pos("Jum_MP"));
    std::array<FieldSlice, 12> slot{};
    for (int n = 1; n <= 12; ++n)
        slot[std::size_t(n - 1)] = FieldSlice(candidates, candidates.field_pos("M_Pel_" + std::to_string(n)));
    // A slot as stored, then its code, each looked at once: SUB_WUJUD is
    // asked once per distinct code. Candidates keyed one after another
    // mostly take the same subjects, so the slot as the candidate before
    // had it is checked first.
    SeenCodes stored_seen, code_seen;
    std::array<std::uint64_t, 12> before{};  // packed_code of each slot as stored; 0 none
    const long count = candidates.reccount();
    const std::string_view records = candidates.records();
    const std::size_t length = count > 0 ? records.size() / std::size_t(count) : 0;
    for (std::size_t at = 0; at < records.size(); at += length) {
        const std::string_view record = records.substr(at, length);
        const int filled = std::clamp(int(leading_number(jum_mp.of(record))), 0, 12);
        for (std::size_t n = 0; n < std::size_t(filled); ++n) {
            const std::string_view stored = slot[n].of(record);
            if (stored.size() <= 7) {  // as every slot field is
                const std::uint64_t key = packed_code(stored);
                if (key == before[n]) continue;
                before[n] = key;
                if (!stored_seen.first(key)) continue;
            }
            const std::string_view code = trim_view(stored).substr(0, 4);
            if (code.empty() || !code_seen.first(packed_code(code))) continue;
            if (!SUB_WUJUD(*codes, code)) codes->emplace_back(code);
        }
    }
    candidates.go_to(count + 1);
    return true;
}

}  // namespace

std::vector<std::string> class_list(const std::vector<std::string>& NO_KELAS) {
    ClassList list;
    for (const auto& code : NO_KELAS) list.add(code);
    return list.classes;
}

bool ANAL_SB(TableRef candidates, TableRef master, const std::string& name,
             const std::string& subject_file, OpenTable* out, std::string* err,
             std::vector<std::string>* missing) {
    std::vector<std::string> codes;
    if (!subject_codes(candidates, &codes, err)) return false;
    // The candidate table's fields mark the set's scheme.
    const GradeScheme scheme = table_scheme(candidates);
    // The result table comes last: on disk it tells that the set is whole,
    // so what was put off before it goes to the disk first.
    return BINA_MP(master, codes, subject_file, out, err, missing) && fileio::sync_put_off(err) &&
           BINA_ANAFA(codes, trim(name), err, scheme);
}

bool ANAL_NOKEL(TableRef candidates, const std::string& class_file, OpenTable* out,
                std::string* err) {
    if (!table_open(candidates, TM_SPM, err)) return false;
    ClassList list;
    each_value(candidates, "No_Kelas", [&](std::string_view v) { list.add(v); });
    return BINA_NOKEL(list.classes, class_file, out, err);
}

bool ANAL2_NOKE(TableRef results, const std::string& class_file, std::string* err,
                const std::function<void(const std::vector<std::string>& classes)>& meanwhile) {
    if (!table_open(results, WORKFAIL, err)) return false;
    ClassList list;
    each_value(results, "No_Kelas", [&](std::string_view v) { list.add(v); });
    std::vector<RecordValues> rows;
    rows.reserve(list.classes.size());
    for (const std::string& c : list.classes) rows.push_back({c});
    bool ok = false;
    auto write = [&] {
        ok = db_create_filled(class_file, class_layout(), rows, err, fileio::Links::Replace);
    };
    if (meanwhile) side_by_side(write, [&] { meanwhile(list.classes); });
    else write();
    return ok;
}

bool analysis_pass(const OpenSet& set, std::string* err) {
    const RunTables t = run_tables(set);
    if (!table_open(t.pass_counts, PangkatFAIL, err) || !table_open(t.a1_counts, AgregatFAIL, err) ||
        !table_open(t.grades, GredFAIL, err) || !table_open(t.classes, KELAS_NO, err))
        return false;
    std::vector<SubjectRow> subjects;
    std::vector<std::string> codes;
    read_column(t.classes, "No_Kelas", &codes);
    ResultView records;
    if (!read_set(t, &subjects, &records, err) || !grade_table_fits(t.grades, records.scheme, err))
        return false;
    const ResultCounts counts = count_results(records, subjects, DAPAT_KELA(codes));
    return SAVEPANGKA(t.pass_counts, ANAL_PANGK(counts), err) &&
           SAVEAGREGA(t.a1_counts, ANAL_AGREG(counts), err) &&
           SAVEGRED(t.grades, ANAL_SUBJE(counts), err, records.scheme);
}

namespace {

// The class codes of a class table as it holds them (a code longer than
// its field is cut there), read from the file.
bool stored_classes(const std::string& file, std::vector<std::string>* codes, std::string* err) {
    OpenTable classes;
    if (!db_open(file, "KELAS_BARU", &classes, err, true)) return false;
    read_column(classes.get(), "No_Kelas", codes);
    return true;
}

// The asides of a processing run go unless they were handed to the swap.
struct Asides {
    const std::vector<TableSwap>& swaps;
    bool handed = false;
    ~Asides() {
        if (!handed) discard_asides(swaps);
    }
};

// A message of the file layer names the table, not the name it is built under.
std::string named_as_tables(std::string message, const std::vector<TableSwap>& swaps) {
    for (const TableSwap& s : swaps)
        for (std::size_t at; (at = message.find(s.aside)) != std::string::npos;)
            message.replace(at, s.aside.size(), s.target);
    return message;
}

// Builds the four tables beside the set's own (see fileset/set_state.h).
bool build_asides(const RunTables& t, const std::vector<TableSwap>& swaps, std::string* err) {
    std::vector<SubjectRow> subjects;
    ResultView records;
    if (!read_set(t, &subjects, &records, err)) return false;
    // The class table first, as the analyses then read it. The records
    // are counted by its list while it is written; the table as read back
    // decides, and holds that list unless a code was cut to its field.
    std::vector<std::string> counted_by;
    std::optional<ResultCounts> counts;
    auto count = [&](const std::vector<std::string>& classes) {
        counted_by = DAPAT_KELA(classes);
        counts.emplace(count_results(records, subjects, counted_by));
    };
    std::vector<std::string> codes;
    if (!ANAL2_NOKE(t.results, swaps[0].aside, err, count) || !stored_classes(swaps[0].aside, &codes, err))
        return false;
    if (auto classes = DAPAT_KELA(codes); !counts || classes != counted_by)
        counts.emplace(count_results(records, subjects, classes));

    struct NewTable {
        const std::string& file;
        std::vector<FieldDef> layout;
        std::vector<RecordValues> records;
    };
    auto filled = [](const std::string& file, std::vector<FieldDef> layout, const auto& rows,
                     std::span<const TableField> fields) {
        auto values = record_values(rows, fields, layout);
        return NewTable{file, std::move(layout), std::move(values)};
    };
    auto write = [err](const NewTable& t) {
        return db_create_filled(t.file, t.layout, t.records, err, fileio::Links::Replace);
    };
    // The grade rows, most of the rows, are made on a thread of their own
    // while the other two tables are made and written.
    bool ok = true;
    std::optional<NewTable> grade;
    side_by_side(
        [&] {
            const NewTable pass =
                filled(swaps[1].aside, pass_count_layout(), ANAL_PANGK(*counts), PANGKAT_FIELDS);
            const NewTable a1 =
                filled(swaps[2].aside, a1_count_layout(), ANAL_AGREG(*counts), AGREGAT_FIELDS);
            ok = write(pass) && write(a1);
        },
        [&] {
            grade.emplace(filled(swaps[3].aside, grade_layout(records.scheme), ANAL_SUBJE(*counts),
                                 gred_fields(records.scheme)));
        });
    return ok && write(*grade);
}

}  // namespace

bool rebuild_analysis(OpenSet& open, std::string* err) {
    const WorkingFileSet& set = open.files;
    // Each table is on disk before its name; the names share the
    // directory syncs of the swap.
    fileio::SyncBatch batch(false);
    const std::vector<TableSwap> swaps = analysis_swaps(set);
    std::string why;
    // A swap cut short is ended first: its asides are not to be mixed with new ones.
    if (!finish_swap_together(set, &why)) {
        if (err) *err = "Analisis tidak dapat diproses semula: " + why;
        return false;
    }
    Asides asides{swaps};
    if (!build_asides(run_tables(open), swaps, &why) || !begin_swap(set, swaps, &why)) {
        if (err)
            *err = "Analisis tidak dapat diproses semula: " + named_as_tables(why, swaps) +
                   " Tiada jadual yang diubah.";
        return false;
    }
    const std::vector<Replaced> tables = {{set.class_file, KELAS_NO, open.classes},
                                          {set.passcount_file, PangkatFAIL, open.pass_counts},
                                          {set.a1count_file, AgregatFAIL, open.a1_counts},
                                          {set.grade_file, GredFAIL, open.grades}};
    // What a close fails to flush is replaced here anyway.
    for (const Replaced& t : tables) t.held.close();
    asides.handed = true;
    const bool ok = end_swap(set, swaps, &why);
    if (!ok && err)
        *err = "Analisis tidak dapat disimpan sepenuhnya: " + why +
               " Ia akan disiapkan apabila set ini dibuka semula.";
    return reopen(tables, ok, err) && ok;
}

bool analysis_done(const OpenSet& set) {
    return set.pass_counts->reccount() > 0 &&
           (set.a1_counts->reccount() > 0 || set.results->reccount() == 0) &&
           (set.grades->reccount() > 0 || set.subjects->reccount() == 0);
}

void ANAL_SPM(const OpenSet& set) {
    const StatusBox box = show_status_box();
    std::string err;
    const bool ok = analysis_pass(set, &err);
    hide_status_box(box);
    if (!ok) AL_BOX(err);
}

void PROSESSEMU(OpenSet& set) {
    const StatusBox box = show_status_box();
    std::string err;
    const bool ok = rebuild_analysis(set, &err);
    hide_status_box(box);
    AL_BOX(ok ? "Data sudah diproses semula !" : err, 1, {" OK "}, 1, 10, 19, 18, 69);
}
