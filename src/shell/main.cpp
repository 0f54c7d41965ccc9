#include <clocale>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/term/term_ncurses.h"
#include "shell/command_line.h"
#include "shell/shell.h"

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    // A reader that went away (a FIFO printer, a closed pipe) and a file
    // grown past the process's size limit are writes that fail, told as
    // such, never the end of the program.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    const CommandLine line = parse_command_line(std::vector<std::string>(argv + 1, argv + argc));
    if (line.action != CommandAction::Start) return run_without_screen(line);
    if (!enter_directory(line)) return EXIT_USAGE;
    // Every set, index and settings file is written here: a directory
    // that takes no file (the installed demo) is told before the screen.
    if (!working_directory_writable()) return 1;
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
