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
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/term/cp437.h"
#include "platform/print/escp.h"
#include "platform/print/pdf_render.h"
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

// A whole stream drawn into a new PDF on `paper`, sheet by sheet through
// the reader, as a FAIL: job draws its .pdf.
inline bool render_pdf(std::string_view stream, const std::string& path, pdf::Paper paper,
                       std::string* err) {
    pdf::PdfWriter writer;
    if (!writer.open(path, paper, err)) return false;
    bool ok = true;
    escp::Interpreter in([&](const escp::Page& page) {
        if (ok) ok = writer.draw(page, err);
    });
    in.feed(stream);
    in.finish();
    return writer.close(ok ? err : nullptr) && ok;
}

// Makes dir a font setup for fontconfig (dir/fonts.conf, to be named by
// FONTCONFIG_FILE) that holds only the one DejaVu font file, e.g.
// "DejaVuSansMono.ttf": what fontconfig then offers for any family.
inline bool offer_only_dejavu(const TempDir& dir, const std::string& file) {
    const std::string font = "/usr/share/fonts/truetype/dejavu/" + file;
    if (!std::filesystem::exists(font)) return false;
    std::filesystem::copy_file(font, dir / file);
    write_file(dir / "fonts.conf", "<?xml version=\"1.0\"?><fontconfig><dir>" + dir.path +
                                       "</dir><cachedir>" + dir.path +
                                       "/cache</cachedir></fontconfig>");
    return true;
}

// Only DejaVu Sans, the proportional family: what fontconfig then offers
// when the monospaced one is asked for.
inline bool offer_only_dejavu_sans(const TempDir& dir) { return offer_only_dejavu(dir, "DejaVuSans.ttf"); }

// The files of a directory, by name.
inline std::vector<std::string> file_names(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A grey-level picture of a PDF page from pdftoppm, 2 pixels a point.
struct Picture {
    int width = 0, height = 0;
    std::string pixels;
    unsigned char at(int x, int y) const {
        return static_cast<unsigned char>(pixels[static_cast<std::size_t>(y) * width + x]);
    }
    bool dark(double x_pt, double y_pt) const {
        const int x = static_cast<int>(x_pt * 2), y = static_cast<int>(y_pt * 2);
        return x >= 0 && y >= 0 && x < width && y < height && at(x, y) < 128;
    }
    // The first pixel with any ink that lies wholly within `margin` points
    // of an edge of the page (w x h points); (-1, -1) when there is none.
    std::pair<int, int> ink_near_edge(double w, double h, double margin) const {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const bool near = x + 1 <= margin * 2 || y + 1 <= margin * 2 ||
                                  x >= (w - margin) * 2 || y >= (h - margin) * 2;
                if (near && at(x, y) < 255) return {x, y};
            }
        return {-1, -1};
    }
};

// Page `page` of a PDF, drawn into stem.pgm.
inline Picture picture(const std::string& pdf, const std::string& stem, int page = 1) {
    const std::string n = std::to_string(page);
    command_output("pdftoppm -gray -r 144 -singlefile -f " + n + " -l " + n + " '" + pdf + "' '" +
                   stem + "'");
    const std::string pgm = read_file(stem + ".pgm");
    Picture p;
    std::istringstream in(pgm);
    std::string magic;
    int maxval = 0;
    in >> magic >> p.width >> p.height >> maxval;
    in.get();
    p.pixels = pgm.substr(static_cast<std::size_t>(in.tellg()));
    EXPECT_EQ(magic, "P5");
    EXPECT_EQ(p.pixels.size(), static_cast<std::size_t>(p.width) * p.height);
    return p;
}

// One field of what pdfinfo says of a PDF ("Title", "Page size", ...).
inline std::string pdf_info(const std::string& pdf, const std::string& field) {
    std::smatch m;
    const std::string info = command_output("pdfinfo '" + pdf + "' 2>/dev/null");
    return std::regex_search(info, m, std::regex("(^|\\n)" + field + ":\\s+([^\\n]*)")) ? m[2].str() : "";
}

// A word on a page: its sheet line, its left edge in tenths of a point,
// its text in UTF-8.
using Word = std::tuple<int, long, std::string>;

inline const pdf::PageGeometry FANFOLD = pdf::page_geometry(pdf::Paper::Fanfold);

// Where a point of the printer's sheet (in points of the fanfold sheet,
// print column 0 at LEFT_MARGIN_PT) stands on a page, and back.
inline double page_x(const pdf::PageGeometry& g, double x) {
    return g.left + g.scale * (x - escp::LEFT_MARGIN_PT);
}
inline double page_y(const pdf::PageGeometry& g, double y) { return g.top + g.scale * y; }
inline double sheet_x(const pdf::PageGeometry& g, double x) {
    return escp::LEFT_MARGIN_PT + (x - g.left) / g.scale;
}
inline double sheet_y(const pdf::PageGeometry& g, double y) { return (y - g.top) / g.scale; }

// The words poppler reads from one page of a PDF, where they stand on the
// printer's sheet when the page has the given geometry.
inline std::vector<Word> words_in_pdf(const std::string& pdf, int page,
                                      const pdf::PageGeometry& g = FANFOLD) {
    const std::string html = command_output("pdftotext -bbox -f " + std::to_string(page) + " -l " +
                                            std::to_string(page) + " '" + pdf + "' - 2>/dev/null");
    const std::regex word(
        R"re(<word xMin="(-?[0-9.]+)" yMin="(-?[0-9.]+)" xMax="-?[0-9.]+" yMax="(-?[0-9.]+)">([^<]*)</word>)re");
    std::vector<Word> out;
    for (auto it = std::sregex_iterator(html.begin(), html.end(), word); it != std::sregex_iterator(); ++it) {
        const double mid = sheet_y(g, (std::stod((*it)[2]) + std::stod((*it)[3])) / 2);
        out.emplace_back(static_cast<int>(mid / escp::LINE_PT),
                         std::lround(sheet_x(g, std::stod((*it)[1])) * 10), (*it)[4]);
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
