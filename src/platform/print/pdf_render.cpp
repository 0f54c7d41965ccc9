#include "platform/print/pdf_render.h"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/store/store.h"
#include "platform/term/term.h"

namespace pdf {
namespace {

const char* const FAMILY = "DejaVu Sans Mono";
constexpr double FONT_PT = 12;  // a pica character: 12 pt high, 7.2 pt wide
// Where the baseline stands below the top of a line: the box-drawing
// verticals then reach just past both edges of the line, so they join
// with the lines above and below, and the horizontals sit mid-line.
constexpr double BASELINE_PT = 10.1;

struct FontMatch {
    FcPattern* pattern = nullptr;
    FcCharSet* charset = nullptr;  // owned by pattern
};

// "terlalu banyak fail dibuka" when no file can be opened for want of
// descriptors (the process's limit or the system's), as an open tried
// now shows; empty when one can. fontconfig, FreeType and cairo fail
// then with nothing to tell why.
std::string descriptor_shortage() {
    const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        return {};
    }
    return errno == EMFILE || errno == ENFILE ? "terlalu banyak fail dibuka" : "";
}

// "what: the shortage." when descriptors are short, else "what."
std::string failure(const std::string& what) {
    const std::string why = descriptor_shortage();
    return what + (why.empty() ? "." : ": " + why + ".");
}

// The font fontconfig gives for the family, checked to be that family.
// Not asked at all while descriptors are short: fontconfig would load
// no configuration, keep that empty one for good and blame the font.
bool match_font(const char* wanted, FontMatch& m, std::string* err) {
    const std::string lookup = std::string("Fon ") + wanted + " tidak dapat dicari";
    if (const std::string why = descriptor_shortage(); !why.empty()) {
        if (err) *err = lookup + ": " + why + ".";
        return false;
    }
    FcPattern* want = FcNameParse(reinterpret_cast<const FcChar8*>(wanted));
    if (!want) {
        if (err) *err = failure(lookup);
        return false;
    }
    FcPatternAddInteger(want, FC_WEIGHT, FC_WEIGHT_REGULAR);
    FcPatternAddInteger(want, FC_SLANT, FC_SLANT_ROMAN);
    FcConfigSubstitute(nullptr, want, FcMatchPattern);
    FcDefaultSubstitute(want);
    FcResult result;
    FcPattern* got = FcFontMatch(nullptr, want, &result);
    FcPatternDestroy(want);
    FcChar8* family = nullptr;
    if (!got || FcPatternGetString(got, FC_FAMILY, 0, &family) != FcResultMatch ||
        std::string(reinterpret_cast<char*>(family)) != wanted ||
        FcPatternGetCharSet(got, FC_CHARSET, 0, &m.charset) != FcResultMatch) {
        if (err && !descriptor_shortage().empty())
            *err = failure(lookup);
        else if (err)
            *err = std::string("Fon ") + wanted + " tiada" +
                   (family ? std::string(" (yang ada: ") + reinterpret_cast<char*>(family) + ")"
                           : std::string()) +
                   "; pasang pakej fonts-dejavu-core.";
        if (got) FcPatternDestroy(got);
        return false;
    }
    m.pattern = got;
    return true;
}

// The text a PDF viewer shows as the document's title: the page's first
// double-width run, else its first run, in UTF-8.
std::string page_title(const escp::Page& page) {
    const std::vector<escp::Run> all = escp::runs(page);
    const auto wide =
        std::find_if(all.begin(), all.end(), [](const escp::Run& r) { return r.wide; });
    if (wide != all.end()) return cp437_to_utf8(wide->text);
    return all.empty() ? "" : cp437_to_utf8(all.front().text);
}

}  // namespace

PageGeometry page_geometry(Paper paper) {
    const double area_w = escp::PRINT_WIDTH_PT, area_h = escp::PAGE_HEIGHT_PT;
    if (paper == Paper::Fanfold)
        return {escp::PAGE_WIDTH_PT, escp::PAGE_HEIGHT_PT, 1, escp::LEFT_MARGIN_PT, 0};
    const double w = paper == Paper::A4 ? 210 / 25.4 * 72 : 612;
    const double h = paper == Paper::A4 ? 297 / 25.4 * 72 : 792;
    const double scale = std::min((w - 2 * MARGIN_PT) / area_w, (h - 2 * MARGIN_PT) / area_h);
    return {w, h, scale, (w - scale * area_w) / 2, (h - scale * area_h) / 2};
}

bool font_family_available(const char* family, std::string* err) {
    FontMatch m;
    if (!match_font(family, m, err)) return false;
    FcPatternDestroy(m.pattern);
    return true;
}

bool font_available(std::string* err) { return font_family_available(FAMILY, err); }

struct PdfWriter::State {
    std::string path;
    int fd = -1;
    std::uint64_t written = 0;
    std::string error;  // the first failure
    bool failed = false;
    int pages = 0;
    PageGeometry geometry{};
    FontMatch font;
    cairo_font_face_t* face = nullptr;
    std::array<cairo_scaled_font_t*, 4> fonts{};  // by condensed * 2 + wide
    std::array<long, 256> glyph_index{};          // 0: not looked up yet
    // The glyphs of the page being drawn, by font; their room is kept
    // from page to page.
    std::array<std::vector<cairo_glyph_t>, 4> by_font;
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;

    bool fail(const std::string& message) {
        if (!failed) error = message;
        failed = true;
        return false;
    }
    bool report(std::string* err) const {
        if (failed && err) *err = error;
        return !failed;
    }
    bool make_fonts();
    long glyph(unsigned char ch);
    void release();
};

// One scaled font for each pitch, stretched across so that a glyph's
// advance is exactly its cell: DejaVu's own advance is a little wider
// than 7.2 pt at 12 pt.
bool PdfWriter::State::make_fonts() {
    face = cairo_ft_font_face_create_for_pattern(font.pattern);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    // The fonts are made for the page's scale, as cairo_set_scaled_font wants.
    cairo_matrix_t matrix, ctm;
    cairo_matrix_init_scale(&ctm, geometry.scale, geometry.scale);
    cairo_matrix_init_scale(&matrix, FONT_PT, FONT_PT);
    cairo_scaled_font_t* plain = cairo_scaled_font_create(face, &matrix, &ctm, options);
    cairo_text_extents_t ext;
    cairo_scaled_font_text_extents(plain, "0", &ext);
    const bool ok = cairo_scaled_font_status(plain) == CAIRO_STATUS_SUCCESS && ext.x_advance > 0;
    for (int mode = 0; ok && mode < 4; ++mode) {
        const double cell = (mode & 2 ? escp::CONDENSED_PT : escp::PICA_PT) * (mode & 1 ? 2 : 1);
        cairo_matrix_init_scale(&matrix, FONT_PT * cell / ext.x_advance, FONT_PT);
        fonts[mode] = cairo_scaled_font_create(face, &matrix, &ctm, options);
    }
    cairo_scaled_font_destroy(plain);
    cairo_font_options_destroy(options);
    return ok || fail(failure(std::string("Fon ") + FAMILY + " tidak dapat digunakan"));
}

// The font's glyph for a code page 437 character; -1 when the font lacks
// it (cairo would draw an empty box and fall back to nothing).
long PdfWriter::State::glyph(unsigned char ch) {
    if (glyph_index[ch] != 0) return glyph_index[ch];
    const char32_t u = cp437_to_unicode(ch);
    long index = -1;
    if (FcCharSetHasChar(font.charset, u)) {
        std::string utf8;
        append_utf8(utf8, u);
        cairo_glyph_t* glyphs = nullptr;
        int count = 0;
        if (cairo_scaled_font_text_to_glyphs(fonts[0], 0, 0, utf8.data(),
                                             static_cast<int>(utf8.size()), &glyphs, &count,
                                             nullptr, nullptr, nullptr) == CAIRO_STATUS_SUCCESS &&
            count == 1)
            index = static_cast<long>(glyphs[0].index);
        cairo_glyph_free(glyphs);
    }
    if (index <= 0) {
        char code[16];
        std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(u));
        fail(std::string("Fon ") + FAMILY + " tiada aksara " + code + " (kod " +
             std::to_string(ch) + "); PDF tidak dapat dibuat.");
        return glyph_index[ch] = -1;
    }
    return glyph_index[ch] = index;
}

void PdfWriter::State::release() {
    if (cr) cairo_destroy(cr);
    if (surface) cairo_surface_destroy(surface);
    for (auto*& f : fonts)
        if (f) cairo_scaled_font_destroy(f), f = nullptr;
    if (face) cairo_font_face_destroy(face);
    if (font.pattern) FcPatternDestroy(font.pattern);
    if (fd >= 0) ::close(fd);
    cr = nullptr;
    surface = nullptr;
    face = nullptr;
    font = {};
    fd = -1;
}

PdfWriter::PdfWriter() : s_(std::make_unique<State>()) {}

PdfWriter::~PdfWriter() {
    if (s_->fd >= 0) {  // never closed: what is on disk is not a whole file
        s_->release();
        fileio::discard_file(s_->path);
    }
}

bool PdfWriter::open(const std::string& path, Paper paper, std::string* err) {
    State& s = *s_;
    s.path = path;
    s.geometry = page_geometry(paper);
    std::string why;
    if (!match_font(FAMILY, s.font, &why)) {
        s.fail(why);
        return s.report(err);
    }
    std::string why_not;
    s.fd = fileio::create_new(path, &why_not);
    if (s.fd < 0) {
        s.fail(why_not);
        s.release();
        return s.report(err);
    }
    if (!s.make_fonts()) return s.report(err);
    // cairo's output goes through the file layer, so a full disk is seen.
    auto write = [](void* closure, const unsigned char* data, unsigned int length) {
        auto* st = static_cast<State*>(closure);
        std::string why;
        if (!fileio::write_at(st->fd, st->path, data, length, st->written, &why)) {
            st->fail(why);
            return CAIRO_STATUS_WRITE_ERROR;
        }
        st->written += length;
        return CAIRO_STATUS_SUCCESS;
    };
    s.surface = cairo_pdf_surface_create_for_stream(write, &s, s.geometry.width, s.geometry.height);
    cairo_pdf_surface_set_metadata(s.surface, CAIRO_PDF_METADATA_CREATOR, CREATOR);
    s.cr = cairo_create(s.surface);
    // From here on the drawing is in the sheet's points from print column 0.
    cairo_translate(s.cr, s.geometry.left, s.geometry.top);
    cairo_scale(s.cr, s.geometry.scale, s.geometry.scale);
    if (cairo_status(s.cr) != CAIRO_STATUS_SUCCESS) s.fail(failure("PDF tidak dapat dimulakan"));
    return s.report(err);
}

bool PdfWriter::draw(const escp::Page& page, std::string* err) {
    State& s = *s_;
    if (s.failed || !s.cr) return s.report(err);
    auto& by_font = s.by_font;
    for (auto& glyphs : by_font) glyphs.clear();
    for (int line = 0; line < escp::LINES_PER_PAGE; ++line) {
        const double y = line * escp::LINE_PT + BASELINE_PT;
        for (const escp::Glyph& g : page.lines[line]) {
            const char32_t u = cp437_to_unicode(g.ch);
            if (u == U' ' || u == 0xA0) continue;
            const long index = s.glyph(g.ch);
            if (index < 0) return s.report(err);
            // Each character at its own cell, whatever the font's advance.
            by_font[(g.condensed ? 2 : 0) + (g.wide ? 1 : 0)].push_back(
                cairo_glyph_t{static_cast<unsigned long>(index), g.x, y});
        }
    }
    cairo_set_source_rgb(s.cr, 0, 0, 0);
    for (int mode = 0; mode < 4; ++mode) {
        if (by_font[mode].empty()) continue;
        cairo_set_scaled_font(s.cr, s.fonts[mode]);
        cairo_show_glyphs(s.cr, by_font[mode].data(), static_cast<int>(by_font[mode].size()));
    }
    if (s.pages == 0) {
        const std::string title = page_title(page);
        if (!title.empty())
            cairo_pdf_surface_set_metadata(s.surface, CAIRO_PDF_METADATA_TITLE, title.c_str());
    }
    cairo_show_page(s.cr);
    ++s.pages;
    if (cairo_status(s.cr) != CAIRO_STATUS_SUCCESS) s.fail(failure("Halaman PDF tidak dapat dilukis"));
    return s.report(err);
}

bool PdfWriter::close(std::string* err) {
    State& s = *s_;
    if (s.cr && !s.failed) {
        if (s.pages == 0) cairo_show_page(s.cr);
        cairo_surface_finish(s.surface);
        if (cairo_surface_status(s.surface) != CAIRO_STATUS_SUCCESS)
            s.fail(failure("Fail " + s.path + " tidak dapat ditulis"));
    }
    const bool had_file = s.fd >= 0;
    // On disk before the job gives it its name, like the .prn beside it.
    std::string why;
    if (had_file && !s.failed && !fileio::sync(s.fd, s.path, &why)) s.fail(why);
    if (had_file && ::close(s.fd) != 0) s.fail(fileio::message(errno, s.path, "ditulis"));
    s.fd = -1;
    s.release();
    if (s.failed && had_file) fileio::discard_file(s.path);
    return s.report(err);
}

}  // namespace pdf
