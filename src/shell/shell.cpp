#include "shell/shell.h"

#include <new>
#include <stdexcept>

#include "analysis/processing.h"
#include "entry/browse.h"
#include "entry/candidate_sheet.h"
#include "entry/entry.h"
#include "fileset/dialogs.h"
#include "fileset/set_state.h"
#include "fileset/startup.h"
#include "fileset/tables.h"
#include "fileset/transfer.h"
#include "platform/print/print.h"
#include "platform/store/store.h"
#include "platform/term/term.h"
#include "platform/text/text.h"
#include "platform/widgets/widgets.h"
#include "reports/printmenu.h"
#include "settings/settings.h"
#include "ui/messages.h"
#include "ui/window.h"

namespace {
// The colour in force when the program started; the screen is cleared in
// it at the end.
std::string start_colour = "W/N";

void double_line(int row, char left_end, char right_end) {
    say(row, 22, std::string(1, left_end) + repeat(cp(205), 32) + right_end, "bg+/b");
}
// Runs one operation of the menus. One that runs out of memory is given
// up: each writer removes what it wrote aside as it unwinds, so what was
// saved before stays as it was, and the program goes on.
template <class Operation>
void guarded(Operation&& operation) {
    const char* const told =
        "Memori tidak mencukupi: kerja ini dihentikan. Apa yang sudah disimpan tidak berubah.";
    try {
        operation();
    } catch (const std::bad_alloc&) {
        AL_BOX(told);
    } catch (const std::length_error&) {
        AL_BOX(told);
    }
}

// Whether the set's analyses wait for work the program did not live to
// finish: an editor session's (the stale mark), or a processing run's
// swap that could not be ended on opening.
bool edits_unfinished(const WorkingFileSet& set) { return analyses_stale(set) || swap_pending(set); }

// A keyed set whose transfer, first analysis pass or editor session the
// program did not live to finish: the session ended as the editor would
// have; else the transfer when the result table is still empty (it is
// committed whole), then the analysis tables built afresh.
void finish_season(OpenSet& set) {
    if (edits_unfinished(set.files)) return finish_edit_session(set);
    if (set.results->reccount() == 0) PINDAHDATA(set);
    PROSESSEMU(set);
}
}  // namespace

void close_all_tables() { db_close_all(); }

// The colour is set before the clearing, because the screen is cleared in the colour in force.
// main also calls this when ProgramEnd cuts the menus short.
void end_program() {
    close_all_tables();
    set_colour(start_colour);
    clear_screen();
}

void APPSTART() {
    start_colour = get_colour();
    clear_screen();
    // The settings' problems after the files', in one alert.
    std::vector<std::string> problems = start_up_files();
    LoadedSettings loaded = load_settings();
    problems.insert(problems.end(), loaded.problems.begin(), loaded.problems.end());
    tell_problems(problems);
    // The input facility's status line is never shown: the input fields
    // draw no indicator of their own.
    SYS_LOGO();
    PILIHAN(loaded.settings);
}

void SYS_LOGO() {
    const std::string old_colour = get_colour();
    C_EXPLODE(5, 17, 19, 61, std::nullopt, std::nullopt, 10, 5, "W+/b");
    BOXSHADOW(5, 17, 19, 61);
    say(7, 22, "        RAPORIX VERSI 2001        ", "bR+/B");
    double_line(8, cp(201), cp(187));
    say(9, 22, cp(186) + std::string("     Penganalisa Keputusan      ") + cp(186), "bg+/b");
    say(10, 22, cp(186) + std::string("        Peperiksaan SPM         ") + cp(186), "bg+/b");
    double_line(11, cp(200), cp(188));
    set_colour("w+/n");
    const std::string text = "Tekan sebarang kekunci untuk seterusnya...";
    // The text has 42 characters, so it is placed at column (79 - 42) / 2 = 18.
    MOVELEFT(23, (79 - static_cast<int>(text.size())) / 2, text);
    clear_screen();
    set_colour(old_colour);
}

// Nothing is erased first. SUBMENU pads its descriptions to 36 characters so that each one fully
// covers the one before; a shorter text would leave remains.
void MESEJ_FUNG(const std::string& text) { say(15, 24, text, "b/w"); }

int TINDAKAN() {
    const std::string old_colour = set_colour("g+/w+");
    clear_rect(7, 30, 15, 50);
    draw_frame(7, 30, 15, 50, FRAME_DOUBLE);
    set_colour("n/w,w+/r");
    const int choice = prompt_menu({
        {9, 32, " 1. Fail Baru ", nullptr},
        {11, 32, " 2. Buka Fail ", nullptr},
        {13, 32, " 3. Tamat     ", nullptr},
    });
    set_colour(old_colour);
    return choice;
}

void PILIHAN(Settings& settings) {
    for (;;) {
        SKRIN();
        const int choice = TINDAKAN();
        if (choice == 0 || last_key() == K_ESC || choice == 3) break;
        guarded([choice, &settings] {
            if (choice == 1) {
                // Candidates read from a sheet with their grades are keyed
                // already: the entry pass starts at the first that is not.
                OpenSet set = BUKAFAIL(NEW_SET_SOURCES);
                if (set && PROSESDATA(set, EntryStart::FirstNotKeyed)) {
                    PINDAHDATA(set);
                    ANAL_SPM(set);
                    MENU(set, settings);
                }
            } else if (choice == 2) {
                OpenSet set = BUKAOLDFAI();
                if (set) {
                    const EntryState state = SEMAK_DATA(set);
                    if (state.blank_found && state.completed) {
                        PINDAHDATA(set);
                        ANAL_SPM(set);
                        MENU(set, settings);
                    } else if (!state.blank_found) {
                        if (!analysis_done(set) || edits_unfinished(set.files)) finish_season(set);
                        MENU(set, settings);
                    }
                }
            }
            // The set goes here, and with it its tables.
        });
    }
    end_program();
}

int SUBMENU(const WorkingFileSet& set) {
    // The description pointer is captured by value because the item's action runs after this
    // lambda has returned. The texts are literals, so the pointer stays valid.
    auto described = [](int row, const char* prompt, const char* description) {
        return MenuItem{row, 31, prompt, [description] { MESEJ_FUNG(description); }};
    };
    SKRIN();
    const std::string old_colour = set_colour("g+/w+");
    say(24, 16, "Tekan <ESc> untuk balik ke menu utama", "W+/b");
    clear_rect(5, 15, 16, 64);
    draw_frame(5, 15, 16, 64, FRAME_DOUBLE);
    set_colour("n/w,w+/r");
    // A width of 48 from column 16 fills columns 16 to 63, exactly the inside of the frame drawn
    // from 15 to 64. The name is trimmed so that stored padding does not push it off centre.
    say(7, 16, centre("Fail : " + trim(set.name), 48));
    say(8, 16, centre(repeat(cp(205), 46), 48));
    const int choice = prompt_menu({
        described(9, "  1. Analisis Data  ", "Menganalisis Keputusan Peperiksaan  "),
        described(10, "  2. Cetak Keputusan", "Mencetak Keputusan Peperiksaan      "),
        described(11, "  3. Edit Data      ", "Mengedit Data Peperiksaan           "),
        described(12, "  4. Proses Semula  ", "Menganalisis Semula Data Peperiksaan"),
        described(13, "  5. Tutup          ", "Tutup Fail Yang Di Buka             "),
    });
    set_colour(old_colour);
    return choice;
}

void MENU(OpenSet& set, Settings& settings) {
    for (bool more = true; more;) {
        guarded([&] {
            SKRIN();
            const int choice = SUBMENU(set.files);
            if (choice == 0 || last_key() == K_ESC || choice == 5) {
                more = false;
                return;
            }
            switch (choice) {
            case 1: PAMERDATA(set); break;
            case 2: MENU_CETAK(set, settings); break;
            case 3: EDIT_DATA(set); break;
            case 4: PROSESSEMU(set); break;
            default: break;
            }
        });
    }
    clear_screen();
}
