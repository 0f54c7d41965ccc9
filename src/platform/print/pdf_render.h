// Draws printer pages into a PDF file that looks like the paper: every
// character in its own cell of the sheet, in DejaVu Sans Mono stretched to
// the cell, so that the rules of box-drawing characters join.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/print/escp.h"

namespace pdf {

// Finds DejaVu Sans Mono through fontconfig; false with a Malay message
// when the match is another family (fontconfig falls back silently).
bool font_available(std::string* err);

// A PDF file drawn one page at a time. Failures (font, glyph, disk) are
// kept: every later call then does nothing and close reports the first.
class PdfWriter {
public:
    PdfWriter();
    ~PdfWriter();
    PdfWriter(const PdfWriter&) = delete;
    PdfWriter& operator=(const PdfWriter&) = delete;

    // Creates the file; an existing one is never overwritten.
    bool open(const std::string& path, std::string* err);
    bool draw(const escp::Page& page, std::string* err);
    // Finishes the file. A stream without a page gives a PDF of one blank
    // sheet, so the file is always one that viewers open.
    bool close(std::string* err);

private:
    struct State;
    std::unique_ptr<State> s_;
};

}  // namespace pdf
