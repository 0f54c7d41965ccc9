// What every report shares: the printer's place on the sheet and the
// primitives that move it, the page head and foot, the print date, the
// readiness dialog, the standard report run with its status box, and the
// two range forms of the candidate list.
//
// A report places every piece of text with NEXTROW (down some lines, to a
// column) and SAMEROW (right by a gap on the same line), and changes pitch
// with SENDCODES. Lines and columns count from 0 at the top left of the
// sheet; columns count characters whatever the pitch.
#pragma once

#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/store/store.h"
#include "settings/settings.h"

class Printer;

// ------------------------------------------------ printer codes

inline constexpr std::string_view INIT{"\x1b@", 2};         // initialise the printer
inline constexpr std::string_view PICA{"\x1bP", 2};         // 10 characters an inch
inline constexpr std::string_view GRAPHICS{"\x1bt\x01", 3};  // code page 437 graphics
inline constexpr std::string_view CONDENSED_ON{"\x0f", 1};
inline constexpr std::string_view CONDENSED_OFF{"\x12", 1};
inline constexpr std::string_view WIDE_ON{"\x1bW\x01", 3};
inline constexpr std::string_view WIDE_OFF{"\x1bW\x00", 3};

inline constexpr int FORM_LINES = 66;  // the printer's own form length
inline constexpr int FOOTER_LINE = FORM_LINES - 3;

inline constexpr char DOUBLE_RULE = '\xcd';  // 205
inline constexpr char SINGLE_RULE = '\xc4';  // 196
inline constexpr char BAR = '\xb3';          // 179, single vertical
inline constexpr char DOUBLE_BAR = '\xba';   // 186, double vertical

// The one line that closes every page.
extern const char* const OWNERSHIP_FOOTER;

// ------------------------------------------------ printer state

// The printer's two counters and the bytes of the job so far. Text adds
// its length in bytes to the column (control bytes inside it too); codes
// sent with SENDCODES leave both counters as they were. With a printer
// attached the bytes pass on to it as they grow (see flush_output);
// without one they only gather, which is how the layouts are tested.
struct PrintOut {
    int line = 0;
    int column = 0;
    std::string bytes;
    Printer* printer = nullptr;
    bool failed = false;  // a write to the printer failed; the rest is dropped
};

// Sends the bytes gathered so far to the attached printer.
void flush_output(PrintOut& out);

void SENDCODES(PrintOut& out, std::string_view codes);
// Down by `lines` to `column`, then the text. A target above the current
// line ejects first; a column left of the current one returns the carriage.
void NEXTROW(PrintOut& out, int lines, int column, std::string_view text = " ");
// Right by `gap` on the current line, then the text.
void SAMEROW(PrintOut& out, int gap, std::string_view text = " ");
// Form feed and carriage return; both counters back to 0.
void EJECT(PrintOut& out);
// The set-up sequence of every job.
void send_setup(PrintOut& out);

// ------------------------------------------------ page head and foot

struct PageHead {
    std::string date;    // GETTARIKH
    std::string title;   // printed in double width
    std::string school;  // GET_SEKOLA
    int title_gap = 2;   // lines from the date line down to the title
    int rule_width = 76;
};

// The title as it is printed: double width on, the title, double width off.
std::string title_text(const std::string& title);
// Date (condensed, ending at column 129 of line 1), title, school name.
void page_head_top(PrintOut& out, const PageHead& head);
// The above and, 2 lines below the school name, the double rule.
void page_head(PrintOut& out, const PageHead& head);
// The ownership footer on line 63 (of the next sheet when the body has
// passed it), then the eject.
void page_foot(PrintOut& out);
// A rule of `width` characters from column 4 on the next line.
void rule_line(PrintOut& out, char ch, int width);

// The print date of a day: dd/mm/yy.
std::string print_date(const std::tm& day);
// Today's print date.
std::string GETTARIKH();

// ------------------------------------------------ running a report

// The settings in force are read afresh from the settings file, as a
// report is chosen or the printer tested once more, so that a changed
// printer or school name counts without a restart; what cannot be used is
// shown, as at start-up.
void read_settings_again(Settings& settings);

// Asks until the printer the settings name (or the one installed for the
// process) is ready, or the user gives up, then whether to print now.
// Each try again reads the settings again. True means print.
bool PRINTREADY(Settings& settings);

// A job on a printer: SET_PRINTE starts it and sends the set-up
// sequence; end_print hands the output back to the screen and tells
// whether all of it reached the printer.
PrintOut SET_PRINTE(Printer& printer, const std::string& job_name);
bool end_print(PrintOut& out);
// The alert that ends a job that was not printed, with the reason.
void tell_not_printed(const Printer& printer);
// The alert after a job that printed, when the printer has something to
// say of it (a PDF it could not make).
void tell_notice(const Printer& printer);

// The standard report run on the printer of the settings in force:
// readiness dialog, status box (its rectangle cleared in `colour` when one
// is given, else in the colour in force), printer set-up, the pages
// written by `pages`, the screen back as it was. False when nothing was
// printed or the job failed.
bool report_run(Settings& settings, const std::string& job_name,
                const std::function<void(PrintOut&)>& pages, const std::string& colour = "");

// ------------------------------------------------ range forms

// Start and end of the candidate list, each of 4 characters as typed.
struct Range {
    std::string start;
    std::string end;
};

// The alert of the range forms and the candidate list: a message and
// " OK  " in rows 10 to 18, columns 19 to 69.
void report_alert(const std::string& message);

// The number spelt by the leading digits after leading blanks; 0 when none.
long range_number(std::string_view text);

// Centre number and candidate numbers of the first and last candidate;
// returns only a range whose candidates the result table holds (looked
// for in its order in force). Nothing (after an alert) when the table has
// no candidate at all or is not open, and nothing when the form is left
// with Esc.
std::optional<Range> GET_JULATN(TableRef results);
// Rank positions of the first and last candidate, each above 0; nothing
// when the form is left with Esc.
std::optional<Range> GET_JULATR();
