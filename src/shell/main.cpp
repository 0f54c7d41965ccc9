#include <clocale>
#include <cstdio>

#include "platform/term/term_ncurses.h"
#include "shell/shell.h"

int main() {
    std::setlocale(LC_ALL, "");
    NcursesTerminal term;
    if (!term.start()) {
        std::fputs("raporix: perlu terminal (sekurang-kurangnya 80 x 25)\n", stderr);
        return 1;
    }
    set_terminal(&term);
    try {
        APPSTART();
    } catch (const ProgramEnd&) {
        end_program();  // the terminal was closed: leave as the end of the program does
    }
    term.stop();
    set_terminal(nullptr);
    return 0;
}
