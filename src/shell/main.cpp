#include <clocale>
#include <csignal>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "platform/term/term_ncurses.h"
#include "shell/command_line.h"
#include "shell/shell.h"

namespace {

int run(const std::vector<std::string>& args) {
    const CommandLine line = parse_command_line(args);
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
    } catch (...) {
        set_terminal(nullptr);  // none past its end: the fatal path gives it back
        throw;
    }
    term.stop();
    set_terminal(nullptr);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    // A reader that went away (a FIFO printer, a closed pipe) and a file
    // grown past the process's size limit are writes that fail, told as
    // such, never the end of the program.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    install_fatal_path();
    // The one fatal path: whatever escapes the full screen or a
    // subcommand gives the terminal back, then says what it was.
    try {
        return run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::exception& e) {
        return end_after_exception(e.what());
    } catch (...) {
        return end_after_exception("pengecualian yang tidak dikenali");
    }
}
