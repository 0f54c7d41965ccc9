/*
 * Shows the stored analyses in read-only browse windows and sets the listing order of the
 * candidates. Each viewer draws a title, builds columns whose closures read the row the table
 * stands on, adds a filter that admits the wanted rows, and hands all three parts, table, columns
 * and filter, to one shared browse routine. The pass-count and grade tables keep rows of several
 * kinds together, so it is the filter that separates race rows, class rows and summary rows. The
 * subject viewer wraps this in a menu loop that puts the screen back after each view.
 */
#include "analysis/viewers.h"

#include <string>
#include <vector>

#include "fileset/getmenusub.h"
#include "fileset/tables.h"
#include "platform/store/store.h"
#include "platform/term/term.h"
#include "platform/text/text.h"
#include "platform/widgets/widgets.h"
#include "ui/window.h"

namespace {

const char VIEW_COLOUR[] = "W+/b,w+/br";

// The closure keeps its own copies of the handle and the field name, so it outlives this call. It
// looks the field up each time a cell is asked for.
BrowseColumn shown(TableRef t, const std::string& heading, const std::string& field) {
    BrowseColumn c;
    c.heading = heading;
    c.value = [t, field](std::string& text) { text.assign(t.get_view(t.field_pos(field))); };
    return c;
}

// Columns of the table after the first one: each field under its heading.
std::vector<BrowseColumn> with_fields(TableRef t, BrowseColumn first,
                                      const std::vector<std::pair<const char*, const char*>>& rest) {
    // The first column is passed in ready made because its heading or text varies between views,
    // while the rest map one field to one heading, left to right in list order.
    std::vector<BrowseColumn> cols{std::move(first)};
    for (const auto& [heading, field] : rest) cols.push_back(shown(t, heading, field));
    return cols;
}

// 1 for the rows by race and sex, 2 for the rows by class.
int ask_race_or_class() {
    // The callers compare the answer with 1, so any other value is taken as the class view.
    return AL_BOX("Pilih Analisis Berdasarkan Keturunan atau Kelas !", 1,
                  {"1. Keturunan", "2. Kelas   "}, 1, 10, 29, 18, 59);
}

// The read-only browse of every view, in the views' rectangle and colour.
void view(TableRef t, std::vector<BrowseColumn> cols, std::function<bool()> filter) {
    // Without a table nothing is browsed and the colour stays as it was.
    if (!t) return;
    t.go_top();  // each view starts at the first row its filter admits
    const std::string old = set_colour(VIEW_COLOUR);
    browse_view(t, 4, 1, 22, 78, std::move(cols), std::move(filter));
    set_colour(old);
}

std::string triangles(const std::string& text) {
    // The two arrow glyphs and their blanks add four characters, so a text of up to 36 fits a
    // title field 40 wide.
    return std::string(1, cp(16)) + " " + text + " " + cp(17);
}

std::vector<BrowseColumn> pass_count_columns(TableRef t, bool by_race) {
    // Race rows and class rows both keep their label in the field Keturunan, so only the heading
    // changes; the caller's filter decides which rows appear under it.
    return with_fields(t, shown(t, by_race ? "Keturunan" : "Kelas", "Keturunan"),
                       {{"12MP", "L12"}, {"11MP", "L11"}, {"10MP", "L10"}, {"9MP", "L9"},
                        {"8MP", "L8"}, {"7MP", "L7"}, {"6MP", "L6"}, {"5MP", "L5"},
                        {"4MP", "L4"}, {"3MP", "L3"}, {"2MP", "L2"}, {"1MP", "L1"},
                        {"0MP", "L0"}, {"Daftar", "Daftar"}, {"Ambil", "Ambil"},
                        {"Tidak Hadir", "Tidak_Hadir"}, {"Lulus Semua", "Lulus_Semua"},
                        {"Lulus BM", "Lulus_BM"}});
}

// An A+-G grade table has a field APLUS (a 1A-9G one A1).
bool aplus_grades(TableRef grades) { return grades.field_pos("APLUS") != 0; }

// A grade column is five wide (its field), whatever its heading: the
// eleven of an A+-G table after a first column of nine end at column 75.
std::vector<BrowseColumn> grade_columns(TableRef t, BrowseColumn first, bool aplus) {
    if (aplus)
        return with_fields(t, std::move(first),
                           {{"A+", "APLUS"}, {"A", "A"}, {"A-", "AMINUS"}, {"B+", "BPLUS"},
                            {"B", "B"}, {"C+", "CPLUS"}, {"C", "C"}, {"D", "D"}, {"E", "E"},
                            {"G", "G"}, {"TH", "TH"}, {"Daftar", "Daftar"}, {"Ambil", "Ambil"},
                            {"LULUS", "LULUS"}, {"Peratus", "Peratus"}});
    return with_fields(t, std::move(first),
                       {{"1A", "A1"}, {"2A", "A2"}, {"3B", "B3"}, {"4B", "B4"}, {"5C", "C5"},
                        {"6C", "C6"}, {"7D", "D7"}, {"8E", "E8"}, {"9G", "G9"}, {"TH", "TH"},
                        {"Daftar", "Daftar"}, {"Ambil", "Ambil"}, {"LULUS", "LULUS"},
                        {"Peratus", "Peratus"}});
}

std::function<bool()> section(TableRef t, int nokelas) {
    // NOKELAS tells the kinds of row apart: the callers pass 1 for race and sex, 2 for class. The
    // test runs on the current row, so the browse must have moved the table there first.
    return [t, nokelas] { return t.getn("NOKELAS") == nokelas; };
}

void all_subjects_view(TableRef grades) {
    say(3, 19, centre(triangles("Analisis Semua Subjek"), 40), "gr+/b");
    BrowseColumn first;
    first.heading = "Mata Pelajaran";
    // The cell joins code and name: the first view replaces the old text and the second is added
    // behind it.
    first.value = [grades](std::string& text) {
        text.assign(grades.get_view(grades.field_pos("Kod_MP")))
            .append(grades.get_view(grades.field_pos("Matapelajaran")));
    };
    view(grades, grade_columns(grades, std::move(first), aplus_grades(grades)), [grades] {
        // Only the summary rows are admitted, known by their label in KETURUNAN. The label is
        // trimmed because a stored value may be padded, and the comparison is exact, so these two
        // words must match what the analysis writes.
        const std::string label = trim(grades.get("KETURUNAN"));
        return label == "Jumlah" || label == "Peratus";
    });
}

void one_subject_view(TableRef grades, const std::string& entry) {
    const bool by_race = ask_race_or_class() == 1;
    // The first four characters of the menu line are the subject code: a line starting "1103 "
    // gives "1103". A shorter line is taken whole.
    const std::string code = trim(entry.substr(0, 4));
    say(3, 19, centre(triangles(trim(entry) + (by_race ? " (Keturunan)" : " (Kelas)")), 40),
        "gr+/b");
    const int nokelas = by_race ? 1 : 2;
    // The race view of a 1A-9G table is headed as the all-subjects view;
    // an A+-G one by what it holds, so that its eleven grades fit.
    const bool aplus = aplus_grades(grades);
    const char* heading = !by_race ? "Kelas" : aplus ? "Keturunan" : "Mata Pelajaran";
    view(grades, grade_columns(grades, shown(grades, heading, "Keturunan"), aplus),
         [grades, code, nokelas] {
             // Both tests are needed: the code alone would mix the subject's race rows with its
             // class rows.
             return trim(grades.get("KOD_MP")) == code && grades.getn("NOKELAS") == nokelas;
         });
}

}  // namespace

void PILIH_PANG(TableRef pass_counts) {
    const bool by_race = ask_race_or_class() == 1;
    const std::string title = by_race ? "Analisis Bilangan Mata Pelajaran Lulus (Keturunan)"
                                      : "Analisis Bilangan Mata Pelajaran Lulus (Kelas)";
    // The longer title has 50 characters, 54 with its arrows, so it needs this field of 60 where
    // the subject views make do with 40.
    say(3, 13, centre(triangles(title), 60), "gr+/b");
    view(pass_counts, pass_count_columns(pass_counts, by_race), section(pass_counts, by_race ? 1 : 2));
}

void PILIHSB(TableRef subjects, TableRef grades) {
    // The caller's colour is kept here, before the menu is built, and put back after the loop.
    const std::string old = set_colour("b/w,gr/r");
    const std::vector<std::string> menu = GETMENUSUB(subjects);
    for (;;) {
        set_colour("b/w,w+/r");
        draw_frame(4, 18, 19, 61, FRAME_DOUBLE);
        // The up and down arrows sit on the right border of the frame, column 61, outside the
        // list's own rectangle.
        say(6, 61, std::string(1, cp(24)));
        say(17, 61, std::string(1, cp(25)));
        say(4, 25, "Pilih Subjek");
        const int pick = pick_list(5, 19, 18, 60, menu, 1);
        if (pick <= 0) break;
        // Rows 3 to 22 take in both the title line and the browse area below it, so the restore
        // after the view removes the two together and brings back the menu.
        const SavedWindow saved = WIN_SAVE(3, 1, 22, 78);
        // Picks count from 1 and the first entry stands for all subjects; pick 2 is menu[1], the
        // first single subject.
        if (pick == 1) all_subjects_view(grades);
        else one_subject_view(grades, menu[static_cast<std::size_t>(pick - 1)]);
        WIN_REST(saved);
    }
    set_colour(old);
}

void PILIH_INDE(TableRef results) {
    const CandidateOrder order =
        AL_BOX("Pilih tertib susunan calon yang dikehendaki !", 1,
               {"1. Nombor Calon", "2. Ranking Calon"}, 1, 10, 19, 18, 69) == 2
            ? CandidateOrder::Ranking
            : CandidateOrder::Number;
    if (!results) return;
    std::string err;
    // The index is left in force for the caller to browse by and to clear afterwards; a failure is
    // shown here and not reported back.
    if (!index_results(results, order, &err)) AL_BOX(err);
}
