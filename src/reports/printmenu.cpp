// The print menu: the four report families and the questions each needs
// before its report runs.
#include "reports/printmenu.h"

#include <string>
#include <vector>

#include "analysis/set_tables.h"
#include "fileset/tables.h"
#include "platform/term/term.h"
#include "platform/widgets/widgets.h"
#include "reports/reports.h"
#include "reports/table_rows.h"
#include "ui/messages.h"
#include "ui/window.h"

namespace {

// The tables of the open set that the reports read.
struct ReportTables {
    TableRef results;      // WORKFAIL
    TableRef subjects;     // MP_WORKFAIL
    TableRef pass_counts;  // PangkatFAIL
    TableRef grades;       // GredFAIL
    TableRef a1_counts;    // AgregatFAIL
};

// The set's tables that the reports read.
ReportTables report_tables(const OpenSet& s) {
    return {s.results.get(), s.subjects.get(), s.pass_counts.get(), s.grades.get(),
            s.a1_counts.get()};
}

// A question of two buttons, the first preselected; it has no way out
// but an answer.
int ask(const std::string& question, const std::vector<std::string>& buttons, int left,
        int right) {
    return AL_BOX(question, 1, buttons, 1, 10, left, 18, right);
}

// 1 by race and sex, 2 by class.
int race_or_class() {
    return ask("Anda boleh mencetak mengikut keturunan atau kelas !",
               {"1. Keturunan", "2. Kelas    "}, 29, 59);
}

void pass_counts(const ReportTables& t, Settings& settings) {
    if (race_or_class() == 1) C_PANGKAT(t.pass_counts, settings);
    else C_KPANGKAT(t.pass_counts, settings);
}

// The subject picker, then the race-or-class question; Esc in the picker
// goes back with no question.
void one_subject(const ReportTables& t, Settings& settings) {
    std::string err;
    if (!is_open(t.subjects, MP_WORKFAIL, &err)) {
        AL_BOX(err);
        return;
    }
    std::vector<SubjectRow> rows;
    read_subject_rows(t.subjects, &rows);
    const SubjectNames subjects = GET_NAMAKO(rows);
    const std::optional<int> pick = BOXMENU("Pilih mata pelajaran yang hendak dicetak.",
                                            subjects.names, 5, 20, "w+/bg,gr+/br");
    if (!pick || *pick < 1 || *pick > static_cast<int>(subjects.names.size())) return;
    const std::size_t at = static_cast<std::size_t>(*pick - 1);
    if (race_or_class() == 1) C_SATUMP(t.grades, subjects.names[at], subjects.codes[at], settings);
    else C_KSATUMP(t.grades, subjects.names[at], subjects.codes[at], settings);
}

void subject_grades(const ReportTables& t, Settings& settings) {
    if (ask("Anda boleh mencetak keputusan semua subjek atau subjek tertentu !",
            {"1. Semua Subjek ", "2. Subjek Tertentu "}, 19, 69) == 1)
        C_SUBJEK(t.grades, settings);
    else
        one_subject(t, settings);
}

// Esc in either range form goes back to the print menu, nothing printed.
void candidate_list(const ReportTables& t, Settings& settings) {
    const CandidateOrder order = ask("Pilih tertib susunan calon yang anda ingin cetak.",
                                     {"1. Nombor Calon ", "2. Ranking Calon "}, 19, 69) == 1
                                     ? CandidateOrder::Number
                                     : CandidateOrder::Ranking;
    if (const std::optional<Range> range =
            order == CandidateOrder::Number ? GET_JULATN(t.results) : GET_JULATR())
        C_CALON(t.results, t.subjects, order, *range, settings);
}

// Entry 2 names the best grade of the set's scheme.
std::vector<MenuItem> entries(TableRef results) {
    const char* const best = set_scheme(results) == GradeScheme::APLUS_G ? "(A+)" : "(1A)";
    return {
        {7, 21, "1. BIL. MATA PELAJARAN LULUS     ", {}},
        {8, 21, std::string("2. BILANGAN ") + best + "                 ", {}},
        {9, 21, "3. PENCAPAIAN SETIAP SUBJEK      ", {}},
        {10, 21, "4. KEPUTUSAN PEPERIKSAAN CALON   ", {}},
        {11, 21, "5. TUTUP                         ", {}},
    };
}

}  // namespace

void MENU_CETAK(const OpenSet& set, Settings& settings) {
    const std::string old_colour = get_colour();
    const SavedWindow menu_area = WIN_SAVE(6, 19, 13, 58);
    const SavedWindow bottom_row = WIN_SAVE(24, 0, 24, 79);
    set_menu_wrap(true);  // and on for every menu from now on
    const ReportTables tables = report_tables(set);
    const std::vector<MenuItem> items = entries(tables.results);
    for (int last = 1;;) {
        set_colour("W+/g,gr+/BR+");
        clear_rect(6, 19, 12, 56);
        draw_frame(6, 19, 12, 56, FRAME_DOUBLE);
        const int choice = prompt_menu(items, last);
        if (choice == 0 || choice == 5) break;
        last = choice;
        read_settings_again(settings);  // a new printer or school name counts from this report on
        switch (choice) {
        case 1: pass_counts(tables, settings); break;
        case 2: C_AGREGAT(tables.a1_counts, tables.results, settings); break;
        case 3: subject_grades(tables, settings); break;
        default: candidate_list(tables, settings); break;
        }
    }
    WIN_REST(bottom_row);
    WIN_REST(menu_area);
    set_colour(old_colour);
}
