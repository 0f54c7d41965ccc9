#include "entry/browse.h"

#include <string>
#include <vector>

#include "analysis/processing.h"
#include "analysis/set_tables.h"
#include "analysis/viewers.h"
#include "entry/editor.h"
#include "entry/grade_keys.h"
#include "fileset/set_state.h"
#include "fileset/tables.h"
#include "platform/store/store.h"
#include "platform/term/term.h"
#include "platform/text/text.h"
#include "platform/widgets/widgets.h"
#include "ui/messages.h"
#include "ui/window.h"

namespace {

const char VIEW_COLOUR[] = "W+/b,w+/br";

using CellText = std::function<void(std::string&)>;

BrowseColumn column(const std::string& heading, CellText value, bool right_align = false) {
    BrowseColumn c;
    c.heading = heading;
    c.value = std::move(value);
    c.right_align = right_align;
    return c;
}

// The field's value as stored; the table's fields are found once.
CellText field(TableRef t, const std::string& name) {
    const int pos = t.field_pos(name);
    return [t, pos](std::string& text) { text.assign(t.get_view(pos)); };
}

// The BM cells of the candidate list: the grade of 1103 as the set's
// screens show it; blank when the set has no such subject.
CellText bm_cells(TableRef t, GradeScheme scheme) {
    const int bm = t.field_pos("MP_1103");
    if (bm == 0) return [](std::string&) {};
    return [t, bm, scheme](std::string& text) { text = shown_grade(t.get_view(bm), scheme); };
}

// The candidate list. An A+-G set counts A+, A and A- where a 1A-9G set
// counts 1A and 2A; with that count more, its A band is headed "Jum A" so
// that the list stays within the view's 78 columns.
std::vector<BrowseColumn> candidate_columns(TableRef t) {
    const bool aplus = table_scheme(t) == GradeScheme::APLUS_G;
    const int pusat = t.field_pos("No_Pusat"), calon = t.field_pos("No_Calon");
    auto identity = [t, pusat, calon](std::string& text) {
        text.assign(t.get_view(pusat)).append(t.get_view(calon));
    };
    std::vector<BrowseColumn> columns = {column("No. Calon", identity),
                                         column("Nama", field(t, "Nama_Cal")),
                                         column("Bil Lulus", field(t, "Jum_Lulus"), true),
                                         column("BM", bm_cells(t, table_scheme(t)))};
    using Count = std::pair<const char*, const char*>;  // heading, field
    const std::vector<Count> counts =
        aplus ? std::vector<Count>{{"A+", "BIL_APLUS"}, {"A", "BIL_A"}, {"A-", "BIL_AMINUS"}}
              : std::vector<Count>{{"1A", "Bil_A1"}, {"2A", "Bil_A2"}};
    for (const auto& [heading, name] : counts)
        columns.push_back(column(heading, field(t, name), true));
    columns.push_back(column(aplus ? "Jum A" : "Jumlah A", field(t, "Jum_A"), true));
    return columns;
}

void title(const std::string& text, const char* colour) { say(2, 19, centre(text, 40), colour); }

void a1_count_view(TableRef a1_counts) {
    if (!a1_counts) return;
    a1_counts.go_top();
    set_colour(VIEW_COLOUR);
    browse_view(a1_counts, 3, 1, 22, 78, field_columns(a1_counts));
}

void candidate_view(TableRef results) {
    if (!results) return;
    results.go_top();
    PILIH_INDE(results);
    set_colour(VIEW_COLOUR);
    browse_view(results, 3, 1, 22, 78, candidate_columns(results));
    results.clear_order();
}

// The pack and processing run that end a session, on the result table.
void finish_session(OpenSet& open) {
    const WorkingFileSet& set = open.files;
    const TableRef results = open.results.get();
    if (!results) return;
    // The analyses must not count candidates that are gone.
    std::string err;
    if (analyses_stale(set) && results.any_deleted() && !results.pack(&err)) {
        AL_BOX(err + " Set ini akan diproses semula apabila dibuka lagi.");
        return;
    }
    PROSESSEMU(open);
}

}  // namespace

void PAMERDATA(const OpenSet& set) {
    const std::string old = get_colour();
    const TableRef results = set.results.get(), a1_counts = set.a1_counts.get();
    const bool aplus = results && table_scheme(results) == GradeScheme::APLUS_G;
    const std::vector<MenuItem> items = {
        {23, 10, " Bil. Lulus ", [] { ANAL_MESEJ(1); }},
        {23, 25, aplus ? "  Bil. A+   " : "   Bil. A   ", [aplus] { ANAL_MESEJ(2, aplus); }},
        {23, 40, "   Subjek   ", [] { ANAL_MESEJ(3); }},
        {23, 55, "   Pelajar  ", [] { ANAL_MESEJ(4); }},
    };
    for (;;) {
        SKRIN();
        set_colour("W+/g,w+/r");
        say(24, 16, "Tekan <ESc> untuk balik ke menu sebelumnya", "W+/b");
        const int choice = prompt_menu(items);
        if (choice == 0 || last_key() == K_ESC) break;
        LABEL_ARRO();
        switch (choice) {
        case 1: title("Analisis Bilangan MP Lulus", "gr+/g"); PILIH_PANG(set.pass_counts.get()); break;
        case 2: title(aplus ? "Analisis Bilangan A+" : "Analisis Bilangan A", "gr+/g"); a1_count_view(a1_counts); break;
        case 3: title("Analisis Subjek", "gr+/br"); PILIHSB(set.subjects.get(), set.grades.get()); break;
        case 4: title("Analisis Data Pelajar", "gr+/br"); candidate_view(results); break;
        default: break;
        }
    }
    set_colour(old);
}

void EDIT_DATA(OpenSet& open) {
    const WorkingFileSet& set = open.files;
    const TableRef results = open.results.get();
    if (!results) return;
    results.go_top();
    const bool stale_before = analyses_stale(set);
    bool changed = false;
    BROWSE(results, 3, 1, 23, 78,
           [&](std::string* err) { return changed = mark_analyses_stale(set, err); });
    if (!changed) return;
    // Deletion marks count in no analysis: marks taken back leave them right.
    if (stale_before || DATABARU() || results.any_deleted()) return finish_session(open);
    if (std::string err; !clear_stale_mark(set, &err)) AL_BOX(err);
}

void finish_edit_session(OpenSet& set) { finish_session(set); }
