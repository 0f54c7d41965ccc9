#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

#include "export/eksport.h"
#include "platform/term_ncurses.h"
#include "shell/shell.h"
#include "summary/ringkasan.h"

int main(int argc, char** argv) {
    if (argc > 1) {
        const std::string sub = argv[1];
        const std::vector<std::string> args(argv + 2, argv + argc);
        if (sub == "ringkasan") return ringkasan_main(args);
        if (sub == "eksport") return eksport_main(args);
    }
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
