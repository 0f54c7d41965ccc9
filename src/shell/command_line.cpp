/*
 * Turns the program's arguments into one CommandLine and carries out whatever needs no full
 * screen. parse_command_line only decides: it looks at the file system but changes nothing there.
 * The run function in main.cpp then hands every action but Start to run_without_screen, and takes
 * Start through enter_directory and working_directory_writable before the terminal is opened. That
 * order matters, because the probe file is made under a relative name and so tests whichever
 * directory is current. Failures come back as return values, after a Malay message on the stream
 * given.
 */
#include "shell/command_line.h"

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "export/eksport.h"
#include "export/templat.h"
#include "platform/store/store.h"
#include "summary/ringkasan.h"

#ifndef RAPORIX_VERSION
#error "RAPORIX_VERSION comes from the build (the project's version)"
#endif

namespace {

namespace fs = std::filesystem;

// One line a subcommand: its name and the function that runs it.
const SubcommandEntry SUBCOMMANDS[] = {
    {"eksport", eksport_main},
    {"ringkasan", ringkasan_main},
    {"templat", templat_main},
};

// The options of a subcommand that take a value, so that "--pdf=FILE"
// reaches it as "--pdf" "FILE", the form it reads.
const std::pair<std::string_view, std::string_view> VALUED_OPTIONS[] = {
    {"ringkasan", "--pdf"},
};

// Cuts at the first "=" only: for ringkasan, "--pdf=a=b.pdf" becomes "--pdf" and "a=b.pdf", and
// "--pdf=" gives an empty value. An option not listed for this very subcommand passes through
// whole.
std::vector<std::string> split_valued_options(std::string_view subcommand,
                                              std::vector<std::string> args) {
    std::vector<std::string> out;
    bool options = true;
    for (std::string& a : args) {
        // From "--" on nothing is cut, so a later "--pdf=x" stays one argument. The "--" itself is
        // passed on.
        if (a == "--") options = false;
        const std::size_t eq = options ? a.find('=') : std::string::npos;
        bool split = false;
        if (eq != std::string::npos)
            for (const auto& [name, option] : VALUED_OPTIONS)
                split = split || (name == subcommand && std::string_view(a).substr(0, eq) == option);
        if (split) {
            out.push_back(a.substr(0, eq));
            out.push_back(a.substr(eq + 1));
        } else {
            out.push_back(std::move(a));
        }
    }
    return out;
}

// The Malay reason for an errno, in the file layer's words.
std::string reason(int e) {
    // The message is asked for with empty names, and what follows its last ": " is kept. The
    // closing full stop goes because the callers' formats end with their own.
    std::string m = fileio::message(e, "", "");
    m = m.substr(m.rfind(": ") + 2);
    if (!m.empty() && m.back() == '.') m.pop_back();
    return m;
}

// A path as one shell word.
std::string shell_word(const std::string& path) {
    // A path made only of these characters means the same to the shell unquoted; one other
    // character, such as a space, has the whole path quoted.
    if (path.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._-+") ==
        std::string::npos)
        return path;
    std::string q = "'";
    // A single quote cannot stand inside single quotes, so each one closes the quoting, adds an
    // escaped quote and opens it again: it's becomes 'it'\''s'.
    for (char c : path) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

CommandLine only(CommandAction action) {
    CommandLine line;
    line.action = action;
    return line;
}

// with_usage is true for a wrong option or too many directories, where the usage line helps, and
// false for a directory that cannot be used.
CommandLine error(std::string message, bool with_usage) {
    CommandLine line = only(CommandAction::Error);
    line.error = "raporix: " + std::move(message);
    line.with_usage = with_usage;
    return line;
}

// Checks only; enter_directory makes the move later. The error_code forms return false on a failed
// look-up instead of throwing, so that too ends in a message. The action keeps its default, Start.
CommandLine start_in(const std::string& dir) {
    std::error_code ec;
    if (!fs::exists(dir, ec)) return error("direktori " + dir + " tidak wujud.", false);
    if (!fs::is_directory(dir, ec)) return error(dir + " bukan direktori.", false);
    CommandLine line;
    line.directory = dir;
    return line;
}

// Where the installed README and man page stand: beside the program's
// bin/ directory, under share/. Empty when the program runs from a build
// tree (they are then in the source tree).
struct InstalledDocs {
    std::string readme;
    std::string man_page;
};

InstalledDocs installed_docs() {
    std::error_code ec;
    // The link names the running program: /usr/bin/raporix leads to /usr/share after two parent
    // steps. If it cannot be read, both paths stay empty and help_text points to the source tree.
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    const fs::path share = exe.parent_path().parent_path() / "share";
    InstalledDocs docs;
    // Each document is looked up on its own, so one may be found without the other; help_text
    // handles them separately.
    if (fs::exists(share / "doc/raporix/README.md", ec))
        docs.readme = (share / "doc/raporix/README.md").string();
    if (fs::exists(share / "man/man1/raporix.1.gz", ec))
        docs.man_page = (share / "man/man1/raporix.1.gz").string();
    return docs;
}

// The --help text after the usage line, up to where the documents are.
const char* const HELP_BODY = R"(
RAPORIX, Penganalisa Keputusan Peperiksaan SPM: mengimport calon daripada
jadual pendaftaran lembaga peperiksaan, menerima gred setiap calon,
menganalisis keputusan dan mencetak laporan. Program skrin penuh, dalam
terminal sekurang-kurangnya 80 x 25.

DIREKTORI ialah direktori kerja (lalai: direktori semasa). Di situ RAPORIX
menyimpan DATAMP.DBF (induk mata pelajaran), RAPORIX.CFG (tetapan:
SEKOLAH, PENCETAK, KERTAS), fail indeks *.TMP, jadual setiap set fail
kerja, dan laporan yang dicetak ke fail (lalai: direktori CETAKAN).

Pilihan:
  -h, --help     papar bantuan ini, lalu keluar
  -V, --version  papar versi program, lalu keluar

Subperintah (tanpa skrin penuh; lihat man raporix):
  raporix ringkasan [--tsv] [--kedudukan] [--pdf FAIL] SET...
                 GPS, GPMP dan GPS kelas setiap set yang lengkap
  raporix eksport [--csv] SET...
                 helaian KEPUTUSAN dan setiap jadual set ke buku kerja
                 XLSX (atau fail CSV)
  raporix templat [DIREKTORI]
                 helaian calon kosong CALON.xlsx untuk direktori pusat

Status keluar: 0 berjaya; 1 terminal tidak dapat digunakan; 2 argumen
tidak sah.

)";

}  // namespace

// The extern declaration in the header gives this external linkage; a const pointer at namespace
// scope would otherwise be local to this file.
const char* const USAGE_LINE = "Penggunaan: raporix [PILIHAN] [DIREKTORI]";

std::span<const SubcommandEntry> subcommands() { return SUBCOMMANDS; }

CommandLine parse_command_line(const std::vector<std::string>& args,
                               std::span<const SubcommandEntry> table) {
    // Tested before any option is read, so "ringkasan --help" goes to ringkasan whole. A directory
    // of that name is reached as "./ringkasan" or after "--".
    if (!args.empty())
        for (const SubcommandEntry& s : table)
            if (args[0] == s.name) {
                CommandLine line = only(CommandAction::Subcommand);
                line.subcommand = s.run;
                line.args = split_valued_options(s.name, {args.begin() + 1, args.end()});
                return line;
            }
    std::vector<std::string> dirs;
    bool options = true;
    for (const std::string& a : args) {
        // Only the first "--" is dropped; a second one is taken as a directory name, and so is a
        // lone "-".
        if (options && a == "--") {
            options = false;
        } else if (options && (a == "-h" || a == "--help")) {
            return only(CommandAction::Help);
        } else if (options && (a == "-V" || a == "--version")) {
            return only(CommandAction::Version);
        } else if (options && a.size() > 1 && a[0] == '-') {
            return error("pilihan " + a + " tidak dikenali.", true);
        } else {
            dirs.push_back(a);
        }
    }
    // Counted after the loop, so "a b --help" still shows the help.
    if (dirs.size() > 1)
        return error("hanya satu direktori boleh diberi (diberi " + std::to_string(dirs.size()) +
                         ").",
                     true);
    return dirs.empty() ? CommandLine{} : start_in(dirs[0]);
}

std::string help_text() {
    const InstalledDocs docs = installed_docs();
    // HELP_BODY begins with a line break, which with the one added here leaves an empty line under
    // the usage line.
    std::string text = std::string(USAGE_LINE) + "\n" + HELP_BODY;
    if (!docs.readme.empty() || !docs.man_page.empty()) {
        text += "Maklumat lanjut: man raporix";
        if (!docs.man_page.empty()) text += " (" + docs.man_page + ")";
        if (!docs.readme.empty()) text += "\ndan " + docs.readme;
        text += "\n";
    } else {
        text += "Maklumat lanjut: README.md dan doc/raporix.1.in (halaman man) dalam\n"
                "sumber program.\n";
    }
    return text;
}

std::string version_text() { return std::string("raporix ") + RAPORIX_VERSION; }

namespace {

// Writes the help or version text; a text that did not all reach `out`
// (a full disk, a closed pipe) is an error: status 1 after a message.
int put_text(const std::string& text, const char* what, std::FILE* out, std::FILE* err) {
    // Cleared so that a value left by an earlier call is not told as the reason; EIO stands in
    // when the stream failed without setting errno.
    errno = 0;
    std::fputs(text.c_str(), out);
    // fputs may only fill the buffer, so the flush is what brings out a full disk. ferror also
    // catches a write that failed earlier, inside fputs.
    if (std::fflush(out) == 0 && !std::ferror(out)) return 0;
    const int e = errno != 0 ? errno : EIO;
    std::fprintf(err, "raporix: %s tidak dapat ditulis ke output: %s.\n", what, reason(e).c_str());
    return 1;
}

}  // namespace

int run_without_screen(const CommandLine& line, std::FILE* out, std::FILE* err) {
    switch (line.action) {
    case CommandAction::Help: return put_text(help_text(), "teks bantuan", out, err);
    case CommandAction::Version: return put_text(version_text() + "\n", "versi", out, err);
    case CommandAction::Subcommand: return line.subcommand(line.args);
    case CommandAction::Error:
        std::fprintf(err, "%s\n", line.error.c_str());
        if (line.with_usage) std::fprintf(err, "%s\n", USAGE_LINE);
        return EXIT_USAGE;
    case CommandAction::Start: break;
    }
    return 0;
}

bool enter_directory(const CommandLine& line, std::FILE* err) {
    if (line.directory.empty() || chdir(line.directory.c_str()) == 0) return true;
    // Saved at once, since building the message may change errno.
    const int e = errno;
    const std::string why = e == EACCES ? "tiada kebenaran" : "ralat sistem " + std::to_string(e);
    std::fprintf(err, "raporix: direktori %s tidak dapat dimasuki: %s.\n", line.directory.c_str(),
                 why.c_str());
    return false;
}

bool working_directory_writable(std::FILE* err) {
    // The process number keeps two programs started in the same directory from using one probe
    // name.
    const std::string probe = ".~RAPORIX." + std::to_string(getpid());
    std::string why;
    const int fd = fileio::create_new(probe, &why);
    // Read before any other call can change it; it means something only when fd is negative.
    const int e = errno;
    if (fd >= 0) {
        close(fd);
        fileio::discard_file(probe);
        return true;
    }
    std::error_code ec;
    // If the current path cannot be read, "." is shown and the name below is empty. The name is
    // also empty for "/", and "kerja" then names the copy.
    const fs::path here = fs::current_path(ec);
    const std::string dir = ec ? std::string(".") : here.string();
    std::string name = here.filename().string();
    if (name.empty()) name = "kerja";
    // "~/" stays outside the quoted word so that the shell still expands it: /mnt/My Demo gives cp
    // -r '/mnt/My Demo' ~/'My Demo'.
    std::fprintf(err,
                 "Direktori kerja %s tidak boleh ditulis: %s.\n"
                 "Salin direktori itu ke tempat yang boleh ditulis dan mulakan di sana:\n"
                 "  cp -r %s ~/%s && raporix ~/%s\n",
                 dir.c_str(), reason(e).c_str(), shell_word(dir).c_str(),
                 shell_word(name).c_str(), shell_word(name).c_str());
    return false;
}
