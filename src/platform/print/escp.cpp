/*
 * Turns a printer byte stream into sheets of positioned glyphs, and sheets back into text. feed
 * sends each byte to escape, control or print, which share the current modes and print position. A
 * full sheet or a form feed passes page_ to the sink and then clears it, so a sink that keeps a
 * page must copy it. finish has to follow the last feed, or the ink on the last sheet is never
 * handed over.
 */
#include "platform/print/escp.h"

#include <utility>

namespace escp {
namespace {

constexpr unsigned char ESC = 27;
constexpr unsigned char LF = 10;
constexpr unsigned char FF = 12;
constexpr unsigned char CR = 13;
constexpr unsigned char SI = 15;   // condensed on
constexpr unsigned char DC2 = 18;  // condensed off
constexpr std::size_t MAX_PROBLEMS = 20;

// A code left out here ends after two bytes, and its argument would then be read as ordinary data.
bool takes_argument(unsigned char code) { return code == 't' || code == 'W'; }

}  // namespace

Interpreter::Interpreter(PageSink sink) : sink_(std::move(sink)) {}

void Interpreter::problem(const std::string& what) {
    // Past the cap, messages are dropped silently while reading goes on.
    if (problems_.size() < MAX_PROBLEMS)
        problems_.push_back("Bait " + std::to_string(offset_) + ": " + what + "; diabaikan.");
}

void Interpreter::feed(std::string_view bytes) {
    for (unsigned char b : bytes) {
        if (!pending_.empty()) {
            pending_ += static_cast<char>(b);
            const auto code = static_cast<unsigned char>(pending_[1]);
            // For ESC W 1, pending_ holds two bytes after the W and waits; the third completes it.
            // Being a member, it also waits across calls to feed.
            if (takes_argument(code) && pending_.size() < 3) {
                // The continue skips the count at the foot of the loop.
                ++offset_;
                continue;
            }
            escape(code, pending_.size() > 2 ? static_cast<unsigned char>(pending_[2]) : 0);
            pending_.clear();
        } else if (b == ESC) {
            pending_ = static_cast<char>(b);
        } else if (b < 32) {
            control(b);
        } else {
            print(b);
        }
        ++offset_;
    }
}

void Interpreter::escape(unsigned char code, unsigned char arg) {
    switch (code) {
    case '@':  // initialise: the modes go back to their power-on state
        condensed_ = false;
        wide_ = false;
        break;
    case 'P':  // 10 characters an inch, the only pitch the reports use
        break;
    case 't':
        if (arg != 1) problem("jadual aksara " + std::to_string(arg) + " tidak dikenali");
        break;
    case 'W':
        // The argument may be the binary value or its ASCII digit.
        if (arg == 1 || arg == '1') wide_ = true;
        else if (arg == 0 || arg == '0') wide_ = false;
        else problem("ESC W " + std::to_string(arg) + " tidak dikenali");
        break;
    default:
        problem("kod ESC " + std::to_string(code) + " tidak dikenali");
        break;
    }
}

void Interpreter::control(unsigned char b) {
    switch (b) {
    case CR:
        column_ = 0;
        x_ = 0;
        break;
    case LF:  // ESC/P: a line feed also returns to the left margin
        column_ = 0;
        x_ = 0;
        line_feed();
        break;
    case FF:
        column_ = 0;
        x_ = 0;
        next_sheet();
        break;
    case SI: condensed_ = true; break;
    case DC2: condensed_ = false; break;
    default: problem("kod kawalan " + std::to_string(b) + " tidak dikenali"); break;
    }
}

void Interpreter::print(unsigned char ch) {
    const double width = (condensed_ ? CONDENSED_PT : PICA_PT) * (wide_ ? 2 : 1);
    const bool blank = ch == ' ' || ch == 255;
    if (!blank) {
        // The tolerance absorbs rounding in the summed widths: the 80th pica character ends at 576
        // and must pass. In condensed, 137 characters reach 575.4 and the 138th is reported,
        // though its glyph is still kept.
        if (x_ + width > PRINT_WIDTH_PT + 0.01) problem("aksara melepasi jidar kanan");
        if (!ink_) {
            // The paper shows the inkless sheets passed over since the last page.
            for (; blank_sheets_ > 0; --blank_sheets_) {
                Page empty;
                // With page_.sheet at 3 and two blank sheets, this sends sheets 1 and 2, oldest
                // first and ahead of page_ itself.
                empty.sheet = page_.sheet - blank_sheets_;
                sink_(empty);
            }
            ink_ = true;
        }
    }
    page_.lines[line_].push_back(Glyph{column_, x_, width, ch, condensed_, wide_});
    ++column_;
    x_ += width;
}

void Interpreter::line_feed() {
    // Keeps line_ within 0 to 65, which print relies on when it indexes page_.lines.
    if (++line_ == LINES_PER_PAGE) next_sheet();
}

void Interpreter::next_sheet() {
    if (ink_) sink_(page_);
    else ++blank_sheets_;
    clear_page(page_.sheet + 1);
    line_ = 0;
}

// The lines emptied, their room kept for the next sheet.
void Interpreter::clear_page(int sheet) {
    for (auto& line : page_.lines) line.clear();
    page_.sheet = sheet;
    ink_ = false;
}

void Interpreter::finish() {
    if (!pending_.empty()) {
        problem("jujukan ESC terpotong di hujung");
        pending_.clear();
    }
    // Blank sheets still counted here are dropped, as no ink follows them.
    if (ink_) sink_(page_);
    clear_page(0);
    blank_sheets_ = 0;
}

Document interpret(std::string_view stream) {
    Document doc;
    Interpreter in([&doc](const Page& p) { doc.pages.push_back(p); });
    in.feed(stream);
    in.finish();
    doc.problems = in.problems();
    return doc;
}

std::string line_text(const Page& page, int line) {
    std::string text;
    if (line < 0 || line >= LINES_PER_PAGE) return text;
    for (const Glyph& g : page.lines[line]) {
        // Pads with blanks up to the glyph's column, so overprinting after a carriage return lands
        // on characters already there.
        if (text.size() <= static_cast<std::size_t>(g.column)) text.resize(g.column + 1, ' ');
        if (g.ch != ' ' && g.ch != 255) text[g.column] = static_cast<char>(g.ch);
    }
    const auto end = text.find_last_not_of(' ');
    text.resize(end == std::string::npos ? 0 : end + 1);
    return text;
}

std::vector<Run> runs(const Page& page) {
    std::vector<Run> out;
    auto close = [&out](Run& r) {
        const auto b = r.text.find_first_not_of(' ');
        // A run of nothing but blanks is dropped. Otherwise the column moves with the cut: two
        // leading blanks at column 4 give column 6.
        if (b == std::string::npos) return;
        r.text = r.text.substr(b, r.text.find_last_not_of(' ') - b + 1);
        r.column += static_cast<int>(b);
        out.push_back(r);
    };
    for (int line = 0; line < LINES_PER_PAGE; ++line) {
        Run run{line, -1, false, false, {}};
        for (const Glyph& g : page.lines[line]) {
            // A run starting at column 3 with four characters continues only at column 7, so a
            // carriage return starts a new run.
            const bool continues = run.column >= 0 && g.condensed == run.condensed &&
                                   g.wide == run.wide &&
                                   g.column == run.column + static_cast<int>(run.text.size());
            if (!continues) {
                if (run.column >= 0) close(run);
                run = Run{line, g.column, g.condensed, g.wide, {}};
            }
            run.text += static_cast<char>(g.ch);
        }
        if (run.column >= 0) close(run);
    }
    return out;
}

}  // namespace escp
