#include "settings/settings.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "platform/print/print.h"
#include "platform/store/store.h"
#include "platform/term/term.h"
#include "platform/text/text.h"
#include "ui/window.h"

const char* const SETTINGS_FILE = "RAPORIX.CFG";

namespace {

// The settings file written when there is none. Its PENCETAK proposes
// CUPS's default destination when CUPS names one within 2 seconds (asked
// only here, never at an ordinary start), else leaves FAIL:CETAKAN.
std::string default_settings_text() {
    const bool cups = cups_default_within(2);
    return std::string(
               "# Tetapan RAPORIX. Satu tetapan sebaris: NAMA = nilai\n"
               "#\n"
               "# SEKOLAH: nama sekolah yang dicetak di bawah tajuk setiap laporan\n"
               "# (paling panjang 60 aksara).\n"
               "SEKOLAH =\n"
               "#\n"
               "# PENCETAK: ke mana laporan dicetak.\n"
               "#   FAIL:CETAKAN        fail .prn dan .pdf dalam direktori CETAKAN\n"
               "#   PERANTI:/dev/usb/lp0  terus ke pencetak\n"
               "#   LP:NAMA_BARISAN     strim pencetak dot-matriks ke barisan cetak CUPS\n"
               "#   PDF:NAMA_BARISAN    halaman PDF ke barisan cetak CUPS (pencetak pejabat)\n"
               "#   PDF:                halaman PDF ke barisan cetak lalai CUPS\n") +
           (cups ? "PENCETAK = PDF:\n" : "# PENCETAK = FAIL:CETAKAN\n") +
           "#\n"
           "# KERTAS: saiz halaman fail .pdf bagi PENCETAK = FAIL:... dan PDF:...\n"
           "#   A4       kertas A4, ruang cetak dikecilkan supaya muat dengan tepi 10 mm\n"
           "#   LETTER   kertas Letter (8.5 x 11 inci), juga dengan tepi 10 mm\n"
           "#   FANFOLD  kertas berterusan 8.5 x 11 inci, saiz sebenar tanpa tepi\n"
           "# KERTAS = A4\n";
}

bool has_nul(const std::string& text) { return text.find('\0') != std::string::npos; }

// A value of the file in code page 437, as a report prints it and a
// message quotes it. In a UTF-8 file a character code page 437 lacks
// becomes "?" and is added to `missing`; so does one it has only among
// its control codes (an arrow is ESC), which would steer the printer.
std::string as_cp437(std::string_view value, bool utf8, std::vector<char32_t>* missing = nullptr) {
    if (!utf8) return std::string(value);
    std::u32string chars;
    decode_utf8(value, &chars);  // valid: the whole file is
    std::string out;
    for (char32_t c : chars) {
        const auto b = c < 0x80 ? std::optional<unsigned char>(c) : unicode_to_cp437(c);
        if (b && (c < 0x80 || (*b >= 0x20 && *b != 0x7F))) {
            out += static_cast<char>(*b);
            continue;
        }
        out += '?';
        if (missing && std::find(missing->begin(), missing->end(), c) == missing->end())
            missing->push_back(c);
    }
    return out;
}

// A value of the file as written, in UTF-8.
std::string as_utf8(std::string_view value, bool utf8) {
    if (utf8) return std::string(value);
    std::string out;
    for (unsigned char b : value) {
        if (b < 0x80) out += static_cast<char>(b);
        else append_utf8(out, cp437_to_unicode(b));
    }
    return out;
}

// The characters as a message names them: "U+2013, U+201C".
std::string code_points(const std::vector<char32_t>& chars) {
    std::string out;
    for (char32_t c : chars) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(c));
        out += (out.empty() ? "" : ", ") + std::string(buf);
    }
    return out;
}

// The school name of a SEKOLAH line, cut to its limit in characters, in
// both forms; its problems appended.
void read_school(const std::string& value, bool utf8, const std::string& where, Settings& s,
                 std::vector<std::string>& problems) {
    const std::size_t keep =
        utf8 ? utf8_prefix(value, SCHOOL_NAME_MAX) : std::min(value.size(), SCHOOL_NAME_MAX);
    const std::string name = value.substr(0, keep);
    if (keep < value.size()) problems.push_back(where + ": nama sekolah dipotong kepada 60 aksara.");
    std::vector<char32_t> missing;
    s.school = as_cp437(name, utf8, &missing);
    s.school_text = as_utf8(name, utf8);
    if (!missing.empty())
        problems.push_back(where + ": nama sekolah mengandungi aksara yang tiada dalam kod halaman 437 (" +
                           code_points(missing) + "); aksara itu dicetak sebagai \"?\".");
}

}  // namespace

Settings parse_settings(const std::string& text, std::vector<std::string>& problems) {
    Settings s;
    std::u32string chars;
    const bool utf8 = decode_utf8(text, &chars);
    // A byte order mark that an editor put first is no part of the text.
    const bool marked = utf8 && text.starts_with("\xEF\xBB\xBF");
    std::istringstream in(marked ? text.substr(3) : text);
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        const std::string t = strip(line);
        if (t.empty() || t[0] == '#') continue;
        const auto eq = t.find('=');
        const std::string where = std::string(SETTINGS_FILE) + " baris " + std::to_string(number);
        if (eq == std::string::npos) {
            problems.push_back(where + ": tiada tanda = ; baris diabaikan.");
            continue;
        }
        const std::string name = upper(strip(t.substr(0, eq)));
        const std::string value = strip(t.substr(eq + 1));
        if (name == "SEKOLAH" && has_nul(value)) {
            problems.push_back(where + ": nama sekolah mengandungi aksara NUL; baris diabaikan.");
        } else if (name == "SEKOLAH") {
            read_school(value, utf8, where, s, problems);
        } else if (name == "PENCETAK") {
            s.printer = value;
            const std::string why = printer_setting_problem(value);
            if (!why.empty()) problems.push_back(where + ": " + why);
        } else if (name == "KERTAS") {
            const std::string paper = upper(value);
            if (paper == "A4" || paper.empty())
                s.paper = pdf::Paper::A4;
            else if (paper == "LETTER")
                s.paper = pdf::Paper::Letter;
            else if (paper == "FANFOLD")
                s.paper = pdf::Paper::Fanfold;
            else
                problems.push_back(where + ": kertas " + nul_shown(as_cp437(value, utf8)) +
                                   " tidak dikenali (gunakan A4, LETTER atau FANFOLD);"
                                   " A4 digunakan.");
        } else {
            problems.push_back(where + ": tetapan " + nul_shown(as_cp437(name, utf8)) +
                               " tidak dikenali; diabaikan.");
        }
    }
    return s;
}

namespace {

// Why the settings file's name cannot be read as a settings file: a link
// to nothing, or a directory, FIFO or device (reading one could wait for
// ever). Empty when it is a file or missing.
std::string unusable_file(const std::string& path) {
    const std::string head = std::string("Fail tetapan ") + SETTINGS_FILE;
    const std::string after = ": tetapan asal digunakan dan tiada fail ditulis.";
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return {};
    if (S_ISLNK(st.st_mode) && stat(path.c_str(), &st) != 0) {
        std::error_code ec;
        const std::string to = std::filesystem::read_symlink(path, ec).string();
        return head + " ialah pautan ke " + to + " yang tidak wujud" + after;
    }
    if (S_ISDIR(st.st_mode)) return head + " ialah direktori" + after;
    if (!S_ISREG(st.st_mode)) return head + " bukan fail biasa" + after;
    return {};
}

// Reads the settings file; a missing one gives the settings' defaults,
// and is written with comments when asked.
LoadedSettings read_settings(const std::string& dir, bool write_missing) {
    LoadedSettings read;
    std::vector<std::string>& problems = read.problems;
    const std::string path = fileio::resolve(dir == "." ? SETTINGS_FILE : dir + "/" + SETTINGS_FILE);
    if (std::string why = unusable_file(path); !why.empty()) {
        problems.push_back(why);
        return read;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // Written whole or not at all: a disk that fills up leaves no
        // empty settings file behind.
        std::string err;
        if (fileio::exists(path))
            problems.push_back(std::string("Fail tetapan ") + SETTINGS_FILE + " tidak dapat dibaca.");
        else if (write_missing && !fileio::replace_whole(path, default_settings_text(), nullptr, &err))
            problems.push_back(err);
        return read;
    }
    std::ostringstream text;
    text << in.rdbuf();
    read.settings = parse_settings(text.str(), problems);
    return read;
}

}  // namespace

namespace {

// The alert's columns and the width AL_BOX wraps its text to there.
constexpr int ALERT_LEFT = 2, ALERT_RIGHT = 77;
constexpr std::size_t TEXT_WIDTH = ALERT_RIGHT - ALERT_LEFT - 3;
constexpr std::size_t PROBLEMS_SHOWN = 5, LINES_EACH = 3;

// A piece of the alert's text as AL_BOX wraps it, at most LINES_EACH
// lines (the last then ends in "..."), trailing blanks gone.
std::vector<std::string> wrapped(const std::string& text) {
    std::vector<std::string> lines = SPL_INTO_L(text, static_cast<int>(TEXT_WIDTH));
    for (std::string& l : lines) l.erase(l.find_last_not_of(' ') + 1);
    if (lines.size() > LINES_EACH) {
        lines.resize(LINES_EACH);
        std::string& last = lines.back();
        if (last.size() > TEXT_WIDTH - 4) {
            const auto blank = last.rfind(' ', TEXT_WIDTH - 4);  // none in a long name
            last.resize(blank == std::string::npos ? TEXT_WIDTH - 4 : blank);
        }
        last += " ...";
    }
    return lines;
}

}  // namespace

void tell_problems(const std::vector<std::string>& problems) {
    if (problems.empty()) return;
    // One problem in the box every file problem comes in.
    if (problems.size() == 1) return void(AL_BOX(problems.front(), 1, {}, 1, 10, 5, 18, 74));
    std::vector<std::string> pieces(problems.begin(),
                                    problems.begin() + std::min(problems.size(), PROBLEMS_SHOWN));
    if (problems.size() > PROBLEMS_SHOWN)
        pieces.push_back("... dan " + std::to_string(problems.size() - PROBLEMS_SHOWN) +
                         " masalah lagi.");
    // AL_BOX breaks lines at blanks only: a piece's last line is filled
    // out with no-break spaces (code page 437's 255, drawn blank) so that
    // the next piece starts a line of its own.
    std::string text;
    int lines = 0;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        std::vector<std::string> piece = wrapped(pieces[i]);
        if (i + 1 < pieces.size()) piece.back().resize(TEXT_WIDTH, '\xFF');
        for (const std::string& line : piece) text += (text.empty() ? "" : " ") + line;
        lines += static_cast<int>(piece.size());
    }
    // AL_BOX shows bottom - top - 5 lines. Rows 10 to 18 as every alert
    // while they hold the text, else up to row 23 (its shadow below).
    const int top = std::min(10, 23 - (lines + 5));
    AL_BOX(text, 1, {}, 1, top, ALERT_LEFT, std::max(18, top + lines + 5), ALERT_RIGHT);
}

LoadedSettings load_settings(const std::string& dir) { return read_settings(dir, true); }

LoadedSettings reload_settings(const std::string& dir) { return read_settings(dir, false); }

std::string GET_SEKOLA(const Settings& settings) { return settings.school; }
