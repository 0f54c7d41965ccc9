/*
 * Reads the settings file of the working set-up into one Settings value held for the whole
 * program, and hands it out. load_settings fetches the text, parse_settings turns it into values
 * and Malay messages, and the result replaces "current", which settings() and GET_SEKOLA read.
 * Until the first load they give the defaults of Settings.
 */
#include "fileset/settings.h"

#include <cctype>
#include <fstream>
#include <sstream>

#include "platform/store/store.h"
#include "platform/term/term.h"
#include "platform/text/text.h"

const char* const SETTINGS_FILE = "RAPORIX.CFG";

namespace {

Settings current;

// PENCETAK stays behind "#", so a fresh file leaves the default printer of Settings in force,
// while "SEKOLAH =" parses as an empty name without a message.
const char* const TEMPLATE =
    "# Tetapan RAPORIX. Satu tetapan sebaris: NAMA = nilai\n"
    "#\n"
    "# SEKOLAH: nama sekolah yang dicetak di bawah tajuk setiap laporan\n"
    "# (paling panjang 60 aksara).\n"
    "SEKOLAH =\n"
    "#\n"
    "# PENCETAK: ke mana laporan dicetak.\n"
    "#   FAIL:CETAKAN        fail .prn dan .pdf dalam direktori CETAKAN\n"
    "#   PERANTI:/dev/usb/lp0  terus ke pencetak\n"
    "#   LP:NAMA_BARISAN     ke barisan cetak sistem (lp)\n"
    "# PENCETAK = FAIL:CETAKAN\n";

}  // namespace

// A bad line adds a message and the rest is still read. When a name comes twice, the later line
// wins.
Settings parse_settings(const std::string& text, std::vector<std::string>& problems) {
    Settings s;
    std::istringstream in(text);
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        // Counted before blank lines and remarks are passed over, so that the number in a message
        // is the line's place in the file.
        ++number;
        const std::string t = strip(line);
        if (t.empty() || t[0] == '#') continue;
        // Only the first "=" divides the line: "PENCETAK = LP:A=B" gives the value "LP:A=B".
        const auto eq = t.find('=');
        const std::string where = std::string(SETTINGS_FILE) + " baris " + std::to_string(number);
        if (eq == std::string::npos) {
            problems.push_back(where + ": tiada tanda = ; baris diabaikan.");
            continue;
        }
        const std::string name = upper(strip(t.substr(0, eq)));
        const std::string value = strip(t.substr(eq + 1));
        if (name == "SEKOLAH") {
            s.school = value;
            if (s.school.size() > SCHOOL_NAME_MAX) {
                s.school.resize(SCHOOL_NAME_MAX);
                problems.push_back(where + ": nama sekolah dipotong kepada 60 aksara.");
            }
        } else if (name == "PENCETAK") {
            s.printer = value;
        } else {
            problems.push_back(where + ": tetapan " + name + " tidak dikenali; diabaikan.");
        }
    }
    return s;
}

std::vector<std::string> load_settings(const std::string& dir) {
    std::vector<std::string> problems;
    const std::string path = fileio::resolve(dir + "/" + SETTINGS_FILE);
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // The defaults are in force whether or not the template can be written; a failed write
        // only adds a message.
        current = Settings{};
        if (!fileio::replace_whole(path, TEMPLATE, nullptr, nullptr))
            problems.push_back(std::string("Fail tetapan ") + SETTINGS_FILE + " tidak dapat ditulis.");
        return problems;
    }
    std::ostringstream text;
    text << in.rdbuf();
    current = parse_settings(text.str(), problems);
    return problems;
}

const Settings& settings() { return current; }

std::string GET_SEKOLA() { return current.school; }
