// Draws printer pages into a PDF file that looks like the paper: every
// character in its own cell of the sheet, in DejaVu Sans Mono stretched to
// the cell, so that the rules of box-drawing characters join.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/print/escp.h"

namespace pdf {

// The paper a PDF page stands for.
enum class Paper { A4, Letter, Fanfold };

inline constexpr double MARGIN_PT = 10 / 25.4 * 72;  // 10 mm

// Where the printer's print area (8 x 11 in, from print column 0 of line
// 0) stands on a page: scaled uniformly by `scale`, its top-left corner
// at (left, top) points from the page's top-left corner. On A4 and Letter
// it is made as large as fits inside margins of 10 mm, and centred;
// Fanfold is the printer's own sheet, 8.5 x 11 in, at full size.
struct PageGeometry {
    double width;
    double height;
    double scale;
    double left;
    double top;
};
PageGeometry page_geometry(Paper paper);

// Finds the font family through fontconfig; false with a Malay message
// when the match is another family (fontconfig falls back silently), or
// when too many files are open for the lookup to be made.
bool font_family_available(const char* family, std::string* err);
// The same for DejaVu Sans Mono, the family of the report PDFs.
bool font_available(std::string* err);

// The Creator every PDF of the program names.
inline constexpr const char* CREATOR = "raporix " RAPORIX_VERSION;

// A PDF file drawn one page at a time. Failures (font, glyph, disk) are
// kept: every later call then does nothing and close reports the first.
class PdfWriter {
public:
    PdfWriter();
    ~PdfWriter();
    PdfWriter(const PdfWriter&) = delete;
    PdfWriter& operator=(const PdfWriter&) = delete;

    // Creates the file; an existing one is never overwritten. Its Title is
    // the first text of the first page printed in double width (every
    // report's title), or else that page's first text.
    bool open(const std::string& path, Paper paper, std::string* err);
    bool draw(const escp::Page& page, std::string* err);
    // Finishes the file. A stream without a page gives a PDF of one blank
    // sheet, so the file is always one that viewers open.
    bool close(std::string* err);

private:
    struct State;
    std::unique_ptr<State> s_;
};

}  // namespace pdf
