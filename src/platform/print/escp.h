// The ESC/P codes the reports send, read back as the dot-matrix printer
// would put them on fanfold paper: 66 lines a sheet at 6 lines an inch,
// 10 characters an inch, condensed and double width. Pure: it knows
// nothing of how the pages are drawn.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace escp {

constexpr int LINES_PER_PAGE = 66;
constexpr double LINE_PT = 12.0;       // 6 lines an inch
constexpr double PICA_PT = 7.2;        // 10 characters an inch
constexpr double CONDENSED_PT = 4.2;   // about 17.14 characters an inch
constexpr double PAGE_WIDTH_PT = 612;  // 8.5 in: fanfold without its tractor strips
constexpr double PAGE_HEIGHT_PT = LINES_PER_PAGE * LINE_PT;
constexpr double LEFT_MARGIN_PT = 18;  // where print column 0 stands on the sheet
constexpr double PRINT_WIDTH_PT = 576;  // 8 in: 80 columns at 10 an inch

// One character cell put on the paper. Blanks are kept too, so that the
// text of a line reads back with its gaps; they leave no ink.
struct Glyph {
    int column;          // characters printed on the line since its last carriage return
    double x;            // left edge, points from print column 0
    double width;        // cell width in points
    unsigned char ch;    // code page 437
    bool condensed;
    bool wide;           // double width
};

struct Page {
    int sheet = 0;  // 0 for the job's first sheet
    std::vector<std::vector<Glyph>> lines = std::vector<std::vector<Glyph>>(LINES_PER_PAGE);
};

// A stretch of one line in one pitch: what a report placed with one piece
// (or several without a change of pitch between them), outer blanks cut.
struct Run {
    int line;
    int column;
    bool condensed;
    bool wide;
    std::string text;  // code page 437
};

// Reads a stream in pieces of any size. A sheet is shown to the sink once
// the paper has left it; a sheet without ink is not a page, unless a later
// sheet has ink (the paper then shows it blank). So the form feed at the
// end of a job adds no page. The sheet is only lent: its room is used
// again for the next one, so that a long job is read without allocating
// sheet by sheet.
class Interpreter {
public:
    using PageSink = std::function<void(const Page&)>;
    explicit Interpreter(PageSink sink);

    void feed(std::string_view bytes);
    // The end of the stream: hands over the last sheet when it has ink.
    void finish();
    // Codes the reports never send, met in the stream and passed over; one
    // Malay message each.
    const std::vector<std::string>& problems() const { return problems_; }

private:
    void control(unsigned char b);
    void escape(unsigned char code, unsigned char arg);
    void print(unsigned char ch);
    void line_feed();
    void next_sheet();
    void clear_page(int sheet);
    void problem(const std::string& what);

    PageSink sink_;
    Page page_;
    bool ink_ = false;      // page_ has a glyph that is not blank
    int blank_sheets_ = 0;  // inkless sheets left behind since the last page
    int line_ = 0;
    int column_ = 0;
    double x_ = 0;
    bool condensed_ = false;
    bool wide_ = false;
    std::string pending_;   // an escape sequence cut by the end of a piece
    long long offset_ = 0;  // bytes read so far, for the messages
    std::vector<std::string> problems_;
};

struct Document {
    std::vector<Page> pages;
    std::vector<std::string> problems;
};

// The whole of a stream at once.
Document interpret(std::string_view stream);

// The characters of a line by column, later ink over earlier (a blank
// never hides ink), blanks where nothing stands, trailing blanks cut.
std::string line_text(const Page& page, int line);
// The runs of every line in the order they were printed.
std::vector<Run> runs(const Page& page);

}  // namespace escp
