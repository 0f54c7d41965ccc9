/*
 * Builds a print job as a stream of bytes while tracking the line and column where the next
 * character will land. Placed text first goes through move_to, which reaches the target with line
 * feeds, carriage returns and spaces, then through print_text, which advances the column. Control
 * codes go straight to put and leave the counters alone. The page head and foot are built from
 * these primitives and rely on the counters matching the sheet.
 */
#include "reports/framework.h"

#include <cstdio>

#include "platform/print/print.h"

const char* const OWNERSHIP_FOOTER = "Dicetak oleh RAPORIX - Penganalisa Keputusan Peperiksaan SPM";

namespace {

// Bytes gathered before they are handed to the printer: a long report
// never sits whole in memory.
constexpr std::size_t FLUSH_AT = 1 << 16;

void put(PrintOut& out, std::string_view bytes) {
    out.bytes.append(bytes);
    if (out.printer && out.bytes.size() >= FLUSH_AT) flush_output(out);
}

void put_repeated(PrintOut& out, char ch, int count) {
    out.bytes.append(static_cast<std::size_t>(count), ch);
    if (out.printer && out.bytes.size() >= FLUSH_AT) flush_output(out);
}

void print_text(PrintOut& out, std::string_view text) {
    put(out, text);
    out.column += static_cast<int>(text.size());
}

// A rule: the character `count` times, as print_text would print them.
void print_repeated(PrintOut& out, char ch, int count) {
    put_repeated(out, ch, count);
    out.column += count;
}

void move_to(PrintOut& out, int line, int column) {
    if (line < out.line) EJECT(out);
    while (out.line < line) {
        put(out, "\r\n");
        ++out.line;
        out.column = 0;
    }
    if (column < out.column) {
        put(out, "\r");
        out.column = 0;
    }
    if (column > out.column) {
        put_repeated(out, ' ', column - out.column);
        out.column = column;
    }
}

}  // namespace

void flush_output(PrintOut& out) {
    if (!out.printer) return;
    // After one failed write no more are tried, yet the bytes are still cleared, so the pages can
    // run to their end without the buffer piling up.
    if (!out.failed && !out.bytes.empty() && !out.printer->write(out.bytes)) out.failed = true;
    out.bytes.clear();
}

void SENDCODES(PrintOut& out, std::string_view codes) { put(out, codes); }

void NEXTROW(PrintOut& out, int lines, int column, std::string_view text) {
    move_to(out, out.line + lines, column);
    print_text(out, text);
}

void SAMEROW(PrintOut& out, int gap, std::string_view text) {
    move_to(out, out.line, out.column + gap);
    print_text(out, text);
}

void EJECT(PrintOut& out) {
    put(out, "\f\r");
    out.line = 0;
    out.column = 0;
}

void send_setup(PrintOut& out) {
    SENDCODES(out, INIT);
    SENDCODES(out, PICA);
    SENDCODES(out, GRAPHICS);
}

std::string title_text(const std::string& title) {
    // Both codes carry an explicit length, so the zero byte that ends WIDE_OFF survives the
    // conversion.
    return std::string(WIDE_ON) + title + std::string(WIDE_OFF);
}

void page_head_top(PrintOut& out, const PageHead& head) {
    SENDCODES(out, CONDENSED_ON);
    NEXTROW(out, 1, 130 - static_cast<int>(head.date.size()), head.date);
    SENDCODES(out, CONDENSED_OFF);
    // The title as title_text makes it, printed in its three pieces.
    NEXTROW(out, head.title_gap, 4, WIDE_ON);
    SAMEROW(out, 0, head.title);
    SAMEROW(out, 0, WIDE_OFF);
    NEXTROW(out, 1, 4, head.school);
}

void page_head(PrintOut& out, const PageHead& head) {
    page_head_top(out, head);
    move_to(out, out.line + 2, 4);
    print_repeated(out, DOUBLE_RULE, head.rule_width);
}

void page_foot(PrintOut& out) {
    SENDCODES(out, CONDENSED_ON);
    NEXTROW(out, FORM_LINES - out.line - 3, 8, OWNERSHIP_FOOTER);
    SENDCODES(out, CONDENSED_OFF);
    EJECT(out);
}

void rule_line(PrintOut& out, char ch, int width) {
    move_to(out, out.line + 1, 4);
    print_repeated(out, ch, width);
}

std::string print_date(const std::tm& day) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d/%02d/%02d", day.tm_mday % 100, (day.tm_mon + 1) % 100,
                  (day.tm_year + 1900) % 100);
    return buf;
}

std::string GETTARIKH() {
    const std::time_t now = std::time(nullptr);
    std::tm day{};
    localtime_r(&now, &day);
    return print_date(day);
}
