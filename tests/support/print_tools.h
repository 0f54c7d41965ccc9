// Helpers for the printer tests: the output of a command, and what
// poppler reads back from a PDF.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "platform/term/cp437.h"
#include "platform/print/escp.h"
#include "support/temp_dir.h"


inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void write_file(const std::string& path, const std::string& text, bool executable = false) {
    std::ofstream(path, std::ios::binary) << text;
    if (executable) chmod(path.c_str(), 0755);
}

// What a shell command prints on its standard output.
inline std::string command_output(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        for (std::size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
        pclose(p);
    }
    return out;
}

inline int pdf_pages(const std::string& pdf) {
    std::smatch m;
    const std::string info = command_output("pdfinfo '" + pdf + "' 2>/dev/null");
    return std::regex_search(info, m, std::regex("Pages:\\s+(\\d+)")) ? std::stoi(m[1]) : -1;
}

// The files of a directory, by name.
inline std::vector<std::string> file_names(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A word on a page: its sheet line, its left edge in tenths of a point,
// its text in UTF-8.
using Word = std::tuple<int, long, std::string>;

// The words poppler reads from one page of a PDF, where it finds them.
inline std::vector<Word> words_in_pdf(const std::string& pdf, int page) {
    const std::string html = command_output("pdftotext -bbox -f " + std::to_string(page) + " -l " +
                                            std::to_string(page) + " '" + pdf + "' - 2>/dev/null");
    const std::regex word(
        R"re(<word xMin="(-?[0-9.]+)" yMin="(-?[0-9.]+)" xMax="-?[0-9.]+" yMax="(-?[0-9.]+)">([^<]*)</word>)re");
    std::vector<Word> out;
    for (auto it = std::sregex_iterator(html.begin(), html.end(), word); it != std::sregex_iterator(); ++it) {
        const double mid = (std::stod((*it)[2]) + std::stod((*it)[3])) / 2;
        out.emplace_back(static_cast<int>(mid / escp::LINE_PT), std::lround(std::stod((*it)[1]) * 10),
                         (*it)[4]);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The words the ESC/P reader put on a sheet, where it put them.
inline std::vector<Word> reader_words(const escp::Page& page) {
    std::vector<Word> out;
    for (int line = 0; line < escp::LINES_PER_PAGE; ++line) {
        std::string text;
        double left = 0, next = -1;
        auto flush = [&] {
            if (!text.empty()) out.emplace_back(line, std::lround((escp::LEFT_MARGIN_PT + left) * 10), text);
            text.clear();
        };
        for (const escp::Glyph& g : page.lines[line]) {
            if (g.ch == ' ' || std::abs(g.x - next) > 1e-6) flush();
            if (g.ch != ' ') {
                if (text.empty()) left = g.x;
                append_utf8(text, cp437_to_unicode(g.ch));
            }
            next = g.x + g.width;
        }
        flush();
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Pieces of printer streams for hand-written jobs: the set-up every job
// starts with, condensed and normal pitch, double width on and off, and
// n lines down.
namespace streams {
inline const std::string SETUP("\x1b@\x1bP\x1bt\x01", 7);
inline const std::string COND = "\x0f", PICA = "\x12";
inline const std::string WIDE_ON("\x1bW\x01", 3), WIDE_OFF("\x1bW\x00", 3);

inline std::string down(int lines) {
    std::string s;
    for (int i = 0; i < lines; ++i) s += "\r\n";
    return s;
}
}  // namespace streams
