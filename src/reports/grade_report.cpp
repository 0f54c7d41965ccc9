// The subject grade reports: every subject's totals and percentages, one
// subject by race and sex, one subject by class. They share one row format
// in condensed pitch, with the mean grade worked out per row.
#include <cstdio>

#include "fileset/settings.h"
#include "fileset/tables.h"
#include "platform/text/text.h"
#include "reports/reports.h"
#include "reports/table_rows.h"
#include "ui/window.h"

namespace {

constexpr std::size_t F(std::string_view name) { return field_index(GRED_FIELDS, name); }

const char* const GRADE_NAMES[] = {"1A", "2A", "3B", "4B", "5C", "6C", "7D", "8E", "9G"};
// The nine grade columns, in weight order 1 to 9.
const std::size_t GRADES[] = {F("A1"), F("A2"), F("B3"), F("B4"), F("C5"),
                              F("C6"), F("D7"), F("E8"), F("G9")};

constexpr int ALL_RULE = 67;
constexpr int ONE_RULE = 76;

const std::string& value(const GredRow& r, std::string_view field) { return r.texts[F(field)]; }
int number(const GredRow& r, std::string_view field) { return leading_number(value(r, field)); }
bool is_subject(const GredRow& r, const std::string& code, int section) {
    return trim(value(r, "Kod_MP")) == code && section_of(value(r, "NoKelas")) == section;
}
std::string centred(const std::string& text, int width) {
    return centre(trim(text), static_cast<std::size_t>(width));
}

// After the label: the grade names centred in 5, then the last four headings.
void heading(PrintOut& out, int column, const std::string& label) {
    NEXTROW(out, 1, column, label);
    for (const char* g : GRADE_NAMES) SAMEROW(out, 1, centred(g, 5));
    SAMEROW(out, 1, centred("TH", 5));
    for (const char* h : {"Daftar", "Ambil", "Lulus", "Min"}) SAMEROW(out, 1, h);
}

// Heading, then the single rule at 10 characters an inch, then condensed
// again for the body.
void headings(PrintOut& out, int column, const std::string& label, int rule) {
    SENDCODES(out, CONDENSED_ON);
    heading(out, column, label);
    SENDCODES(out, CONDENSED_OFF);
    rule_line(out, SINGLE_RULE, rule);
    SENDCODES(out, CONDENSED_ON);
}

void grade_row(PrintOut& out, int column, const std::string& label, const GredRow& r) {
    NEXTROW(out, 1, column, label);
    for (std::size_t i = 0; i < std::size(GRADES); ++i)
        SAMEROW(out, i == 0 ? 0 : 1, centred(r.texts[GRADES[i]], 5));
    SAMEROW(out, 1, centred(value(r, "TH"), 5) + DOUBLE_BAR);
    SAMEROW(out, 0, centred(std::to_string(number(r, "DAFTAR")), 6));
    SAMEROW(out, 0, centred(std::to_string(number(r, "AMBIL")), 5));
    SAMEROW(out, 1, centred(value(r, "LULUS"), 5));
    SAMEROW(out, 1, mean_grade(r));
}

void percentage_row(PrintOut& out, int column, const std::string& label, const GredRow& r) {
    NEXTROW(out, 1, column, label);
    for (std::size_t i = 0; i < std::size(GRADES); ++i)
        SAMEROW(out, i == 0 ? 0 : 1, fit(r.texts[GRADES[i]], 5));
    SAMEROW(out, 1, fit(value(r, "TH"), 5) + DOUBLE_BAR);
    SAMEROW(out, 0, std::string(6, ' '));
    SAMEROW(out, 0, std::string(5, ' '));
    SAMEROW(out, 1, fit(value(r, "LULUS"), 5));
    SAMEROW(out, 1, std::string(3, ' '));
}

std::string race_label(const GredRow& r) { return fit(value(r, "Keturunan"), 20) + BAR; }

// The end of every page: the closing rule at 10 characters an inch.
void closing_rule(PrintOut& out, int rule) {
    SENDCODES(out, CONDENSED_OFF);
    rule_line(out, SINGLE_RULE, rule);
}

bool read_grades(std::vector<GredRow>* rows) {
    std::string err;
    if (read_rows(GredFAIL, GRED_FIELDS, rows, &err)) return true;
    AL_BOX(err);
    return false;
}

// One subject's report: the title is its name; printed in the colour of
// the single-subject reports.
void print_one_subject(const char* job, const std::string& name, const std::string& code,
                       void (*page)(PrintOut&, const PageHead&, const std::vector<GredRow>&,
                                    const std::string&)) {
    std::vector<GredRow> rows;
    if (!read_grades(&rows)) return;
    const PageHead head{GETTARIKH(), name, GET_SEKOLA(), 2, ONE_RULE};
    const std::string subject = trim(code);
    report_run(job, [&](PrintOut& out) { page(out, head, rows, subject); }, "w+/bg,w+/r");
}

}  // namespace

std::string mean_grade(const GredRow& r) {
    long long weighted = 0;
    for (std::size_t i = 0; i < std::size(GRADES); ++i)
        weighted += static_cast<long long>(i + 1) * leading_number(r.texts[GRADES[i]]);
    const long long sat = number(r, "AMBIL");
    // Tenths, to the nearest; halves up. A division by zero gives 0.
    long long tenths = sat <= 0 ? 0 : (weighted * 20 + sat) / (2 * sat);
    if (tenths < 0) tenths = 0;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%lld.%lld", tenths / 10, tenths % 10);
    return fit(buf, 3);
}

void subjek_pages(PrintOut& out, const PageHead& head, const std::vector<GredRow>& rows) {
    std::size_t next = 0;
    int subject = 1;
    while (next < rows.size()) {
        page_head(out, head);
        headings(out, 8, "   " + fit("Mata Pelajaran", 34), ALL_RULE);
        for (int lines = 0; lines < 48 && next < rows.size(); ++next) {
            const GredRow& r = rows[next];
            const std::string label = value(r, "Keturunan");
            if (trim(label) == "Jumlah") {
                grade_row(out, 8, fit(std::to_string(subject), 2) + "." +
                                      fit(value(r, "MATAPELAJA"), 34) + BAR, r);
                ++lines;
                ++subject;
            } else if (label.rfind("Peratus", 0) == 0) {
                percentage_row(out, 8, std::string(37, ' ') + BAR, r);
                ++lines;
            }
        }
        closing_rule(out, ALL_RULE);
        page_foot(out);
    }
}

void satump_page(PrintOut& out, const PageHead& head, const std::vector<GredRow>& rows,
                 const std::string& code) {
    page_head(out, head);
    headings(out, 10, fit("Keturunan/Jantina", 20), ONE_RULE);
    // The ten race-and-sex rows; the walk stops on the record of the tenth.
    std::size_t at = 0;
    for (int printed = 0; at < rows.size(); ++at) {
        if (!is_subject(rows[at], code, 1)) continue;
        grade_row(out, 10, race_label(rows[at]), rows[at]);
        if (++printed == 10) break;
    }
    closing_rule(out, ONE_RULE);
    SENDCODES(out, CONDENSED_ON);
    // The next record of the subject is its totals row, the one after it
    // its percentage row. Without them nothing more is printed.
    std::size_t totals = at + 1;
    while (totals < rows.size() && !is_subject(rows[totals], code, 1)) ++totals;
    if (totals < rows.size()) {
        grade_row(out, 10, race_label(rows[totals]), rows[totals]);
        if (totals + 1 < rows.size())
            percentage_row(out, 10, race_label(rows[totals + 1]), rows[totals + 1]);
    }
    page_foot(out);
}

void ksatump_page(PrintOut& out, const PageHead& head, const std::vector<GredRow>& rows,
                  const std::string& code) {
    page_head(out, head);
    headings(out, 10, fit("Kelas", 20), ONE_RULE);
    for (const GredRow& r : rows)
        if (is_subject(r, code, 2)) grade_row(out, 10, race_label(r), r);
    closing_rule(out, ONE_RULE);
    page_foot(out);
}

void C_SUBJEK() {
    std::vector<GredRow> rows;
    if (!read_grades(&rows)) return;
    const PageHead head{GETTARIKH(), "ANALISIS SEMUA MATA PELAJARAN", GET_SEKOLA(), 2, ALL_RULE};
    report_run("C_SUBJEK", [&](PrintOut& out) { subjek_pages(out, head, rows); });
}

void C_SATUMP(const std::string& name, const std::string& code) {
    print_one_subject("C_SATUMP", name, code, satump_page);
}

void C_KSATUMP(const std::string& name, const std::string& code) {
    print_one_subject("C_KSATUMP", name, code, ksatump_page);
}
