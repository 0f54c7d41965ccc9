#include <clocale>
#include <cstdio>

#include "platform/term_ncurses.h"
#include "shell/shell.h"

int main() {
    std::setlocale(LC_ALL, "");
    NcursesTerminal term;
    if (!term.start()) {
        std::fprintf(stderr,
                     "raporix: perlu terminal 80 x 25 yang berwarna: %s.\n",
                     term.problem().c_str());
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
