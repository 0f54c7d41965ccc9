// The command line of the program:
//   raporix [PILIHAN] [DIREKTORI]     the full screen, in DIREKTORI or here
//   raporix SUBPERINTAH [ARGUMEN...]  a subcommand, without the screen
// A first argument that names a subcommand is that subcommand, never a
// directory; every argument after its name is the subcommand's own.
#pragma once

#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// A subcommand: given the arguments after its name, returns the exit status.
using Subcommand = int (*)(const std::vector<std::string>& args);

struct SubcommandEntry {
    std::string_view name;
    Subcommand run;
};

// The subcommands of this program.
std::span<const SubcommandEntry> subcommands();

enum class CommandAction { Start, Help, Version, Subcommand, Error };

struct CommandLine {
    CommandAction action = CommandAction::Start;
    std::string directory;            // Start: the working directory; empty: the current one
    Subcommand subcommand = nullptr;  // Subcommand: the one named,
    std::vector<std::string> args;    // and the arguments after its name
    std::string error;                // Error: what is wrong, one line
    bool with_usage = false;          // Error: the usage line follows it
};

inline constexpr int EXIT_USAGE = 2;

// Reads the arguments after the program's name. Options come first and
// decide at once (the first -h, -V or unknown one); "--" ends them. A
// directory argument must name an existing directory.
CommandLine parse_command_line(const std::vector<std::string>& args,
                               std::span<const SubcommandEntry> table = subcommands());

extern const char* const USAGE_LINE;
// The text of --help; it names where the README and the man page are.
std::string help_text();
// "raporix 1.0.0"
std::string version_text();

// Does what needs no screen: the help, the version, a subcommand, or an
// error (its message and the usage line on `err`). Returns the exit
// status: 1 when the help or version could not all be written.
int run_without_screen(const CommandLine& line, std::FILE* out = stdout, std::FILE* err = stderr);
// Makes the named directory the working one (none named: stays); false
// after a message on `err`.
bool enter_directory(const CommandLine& line, std::FILE* err = stderr);
// Whether a file can be made in the working directory (one is made and
// removed); false after a message on `err` with the reason and the
// command that copies the directory somewhere writable.
bool working_directory_writable(std::FILE* err = stderr);
