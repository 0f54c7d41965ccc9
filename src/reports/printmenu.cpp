// The print menu: the four report families and the questions each needs
// before its report runs.
#include "reports/printmenu.h"

#include <string>
#include <vector>

#include "analysis/set_tables.h"
#include "platform/term/term.h"
#include "platform/widgets/widgets.h"
#include "reports/reports.h"
#include "ui/messages.h"
#include "ui/window.h"

namespace {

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

void pass_counts() {
    if (race_or_class() == 1) C_PANGKAT();
    else C_KPANGKAT();
}

// The subject picker, then the race-or-class question; Esc in the picker
// goes back with no question.
void one_subject() {
    std::vector<SubjectRow> rows;
    std::string err;
    if (!read_subject_rows(&rows, &err)) {
        AL_BOX(err);
        return;
    }
    const SubjectNames subjects = GET_NAMAKO(rows);
    const std::optional<int> pick = BOXMENU("Pilih mata pelajaran yang hendak dicetak.",
                                            subjects.names, 5, 20, "w+/bg,gr+/br");
    if (!pick || *pick < 1 || *pick > static_cast<int>(subjects.names.size())) return;
    const std::size_t at = static_cast<std::size_t>(*pick - 1);
    if (race_or_class() == 1) C_SATUMP(subjects.names[at], subjects.codes[at]);
    else C_KSATUMP(subjects.names[at], subjects.codes[at]);
}

void subject_grades() {
    if (ask("Anda boleh mencetak keputusan semua subjek atau subjek tertentu !",
            {"1. Semua Subjek ", "2. Subjek Tertentu "}, 19, 69) == 1)
        C_SUBJEK();
    else
        one_subject();
}

// Esc in either range form goes back to the print menu, nothing printed.
void candidate_list() {
    const int order = ask("Pilih tertib susunan calon yang anda ingin cetak.",
                          {"1. Nombor Calon ", "2. Ranking Calon "}, 19, 69);
    if (const std::optional<Range> range = order == 1 ? GET_JULATN() : GET_JULATR())
        C_CALON(order, *range);
}

// Entry 2 names the best grade of the set's scheme.
std::vector<MenuItem> entries() {
    const char* const best = set_scheme() == GradeScheme::APLUS_G ? "(A+)" : "(1A)";
    return {
        {7, 21, "1. BIL. MATA PELAJARAN LULUS     ", {}},
        {8, 21, std::string("2. BILANGAN ") + best + "                 ", {}},
        {9, 21, "3. PENCAPAIAN SETIAP SUBJEK      ", {}},
        {10, 21, "4. KEPUTUSAN PEPERIKSAAN CALON   ", {}},
        {11, 21, "5. TUTUP                         ", {}},
    };
}

}  // namespace

void MENU_CETAK() {
    const std::string old_colour = get_colour();
    const SavedWindow menu_area = WIN_SAVE(6, 19, 13, 58);
    const SavedWindow bottom_row = WIN_SAVE(24, 0, 24, 79);
    set_menu_wrap(true);  // and on for every menu from now on
    const std::vector<MenuItem> items = entries();
    for (int last = 1;;) {
        set_colour("W+/g,gr+/BR+");
        clear_rect(6, 19, 12, 56);
        draw_frame(6, 19, 12, 56, FRAME_DOUBLE);
        const int choice = prompt_menu(items, last);
        if (choice == 0 || choice == 5) break;
        last = choice;
        read_settings_again();  // a new printer or school name counts from this report on
        switch (choice) {
        case 1: pass_counts(); break;
        case 2: C_AGREGAT(); break;
        case 3: subject_grades(); break;
        default: candidate_list(); break;
        }
    }
    WIN_REST(bottom_row);
    WIN_REST(menu_area);
    set_colour(old_colour);
}
