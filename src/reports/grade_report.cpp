// The subject grade reports: every subject's totals and percentages, one
// subject by race and sex, one subject by class. They share one row format
// in condensed pitch, with the mean grade worked out per row. The columns
// are those of the table's scheme: the nine grades of a 1A-9G set, or the
// ten grades of an A+-G set with their band sums; TH closes them.
#include <cstdio>
#include <span>

#include "fileset/tables.h"
#include "platform/text/text.h"
#include "reports/reports.h"
#include "reports/table_rows.h"
#include "settings/settings.h"
#include "ui/window.h"

namespace {

// A column of the grade rows: its field, its heading, and the grade value
// the mean grade weighs it by (-1 for a band sum and for TH).
struct Column {
    std::string_view field;
    std::string_view heading;
    int weight;
};

constexpr Column COLUMNS_A1[] = {
    {"A1", "1A", 1}, {"A2", "2A", 2}, {"B3", "3B", 3}, {"B4", "4B", 4}, {"C5", "5C", 5},
    {"C6", "6C", 6}, {"D7", "7D", 7}, {"E8", "8E", 8}, {"G9", "9G", 9}, {"TH", "TH", -1},
};
constexpr Column COLUMNS_APLUS[] = {
    {"APLUS", "A+", 0},     {"A", "A", 1},         {"AMINUS", "A-", 2}, {"Jum_A", "Jum A", -1},
    {"BPLUS", "B+", 3},     {"B", "B", 4},         {"Jum_B", "Jum B", -1}, {"CPLUS", "C+", 5},
    {"C", "C", 6},          {"Jum_C", "Jum C", -1}, {"D", "D", 7},       {"E", "E", 8},
    {"Jum_DE", "JumDE", -1}, {"G", "G", 9},        {"TH", "TH", -1},
};

// Where a scheme's reports stand. The fifteen columns of an A+-G set
// leave the labels less room: the grade columns of all three reports then
// begin at column 24, so that the heading "Min" ends in column 135.
struct Layout {
    std::span<const Column> columns;
    int all_column;  // label of the every-subject report: number, name, bar
    int name_width;  // of the subject name in that label, on each of its lines
    int all_rule;
    int one_column;  // label of the single-subject reports: row label, bar
    int one_label;
};

constexpr Layout LAYOUT_A1{COLUMNS_A1, 8, 34, 67, 10, 20};
constexpr Layout LAYOUT_APLUS{COLUMNS_APLUS, 4, 16, 76, 6, 17};
constexpr int ONE_RULE = 76;

const Layout& layout_of(GradeScheme s) {
    return s == GradeScheme::APLUS_G ? LAYOUT_APLUS : LAYOUT_A1;
}

bool is_subject(const GradeLine& r, const std::string& code, int section) {
    return trim(r.Kod_MP) == code && section_of(r.NoKelas) == section;
}
std::string centred(const std::string& text, int width) {
    return centre(trim(text), static_cast<std::size_t>(width));
}

// After the label: the column headings centred in 5, then the last four.
void heading(PrintOut& out, const Layout& l, int column, const std::string& label) {
    NEXTROW(out, 1, column, label);
    for (const Column& c : l.columns) SAMEROW(out, 1, centred(std::string(c.heading), 5));
    for (const char* h : {"Daftar", "Ambil", "Lulus", "Min"}) SAMEROW(out, 1, h);
}

// Heading, then the single rule at 10 characters an inch, then condensed
// again for the body.
void headings(PrintOut& out, const Layout& l, int column, const std::string& label, int rule) {
    SENDCODES(out, CONDENSED_ON);
    heading(out, l, column, label);
    SENDCODES(out, CONDENSED_OFF);
    rule_line(out, SINGLE_RULE, rule);
    SENDCODES(out, CONDENSED_ON);
}

// The grade columns, each `shown` in 5 a blank apart, the last (TH)
// followed by the double bar.
template <class Shown>
void grade_columns(PrintOut& out, const GradeLine& r, Shown shown) {
    for (std::size_t i = 0; i < r.grades.size(); ++i) {
        std::string text = shown(r.grades[i]);
        if (i + 1 == r.grades.size()) text += DOUBLE_BAR;
        SAMEROW(out, i == 0 ? 0 : 1, text);
    }
}

void grade_row(PrintOut& out, GradeScheme s, int column, const std::string& label,
               const GradeLine& r) {
    NEXTROW(out, 1, column, label);
    grade_columns(out, r, [](const std::string& v) { return centred(v, 5); });
    SAMEROW(out, 0, centred(std::to_string(leading_number(r.DAFTAR)), 6));
    SAMEROW(out, 0, centred(std::to_string(leading_number(r.AMBIL)), 5));
    SAMEROW(out, 1, centred(r.LULUS, 5));
    SAMEROW(out, 1, mean_grade(r, s));
}

void percentage_row(PrintOut& out, int column, const std::string& label, const GradeLine& r) {
    NEXTROW(out, 1, column, label);
    grade_columns(out, r, [](const std::string& v) { return fit(v, 5); });
    SAMEROW(out, 0, std::string(6, ' '));
    SAMEROW(out, 0, std::string(5, ' '));
    SAMEROW(out, 1, fit(r.LULUS, 5));
    SAMEROW(out, 1, std::string(3, ' '));
}

std::string row_label(const Layout& l, const GradeLine& r) {
    return fit(r.Keturunan, l.one_label) + BAR;
}

// The subject name on the lines of the every-subject report: the whole
// name on the first when it fits; else broken after a word so that the
// rest fits on the second; else cut.
std::pair<std::string, std::string> name_lines(const std::string& stored, int width) {
    const std::size_t w = static_cast<std::size_t>(width);
    if (stored.find_last_not_of(' ') + 1 <= w) return {fit(stored, width), ""};  // cuts blanks only
    const std::string name = trim(stored);
    if (name.size() <= w) return {fit(name, width), ""};
    for (std::size_t at = w; at > 0; --at)
        if (name[at] == ' ' && name.size() - at - 1 <= w)
            return {fit(trim(name.substr(0, at)), width), fit(trim(name.substr(at + 1)), width)};
    return {name.substr(0, w), fit(trim(name.substr(w)), width)};
}

// The end of every page: the closing rule at 10 characters an inch.
void closing_rule(PrintOut& out, int rule) {
    SENDCODES(out, CONDENSED_OFF);
    rule_line(out, SINGLE_RULE, rule);
}

bool read_grades(TableRef grades, GradeSheet* sheet) {
    std::string err;
    if (read_grade_sheet(grades, sheet, &err)) return true;
    AL_BOX(err);
    return false;
}

// One subject's report: the title is its name; printed in the colour of
// the single-subject reports.
void print_one_subject(TableRef grades, Settings& settings, const char* job,
                       const std::string& name, const std::string& code,
                       void (*page)(PrintOut&, const PageHead&, const GradeSheet&,
                                    const std::string&)) {
    GradeSheet sheet;
    if (!read_grades(grades, &sheet)) return;
    const PageHead head{GETTARIKH(), name, GET_SEKOLA(settings), 2, ONE_RULE};
    const std::string subject = trim(code);
    report_run(
        settings, job, [&](PrintOut& out) { page(out, head, sheet, subject); }, "w+/bg,w+/r");
}

}  // namespace

bool read_grade_sheet(TableRef grades, GradeSheet* out, std::string* err) {
    if (!is_open(grades, GredFAIL, err)) return false;
    out->scheme = grades.field_pos("APLUS") != 0 ? GradeScheme::APLUS_G : GradeScheme::A1_G9;
    const std::span<const Column> columns = layout_of(out->scheme).columns;
    std::vector<std::string> names{"NoKelas", "Kod_MP", "MATAPELAJA", "Keturunan", "DAFTAR",
                                   "AMBIL", "LULUS"};
    for (const Column& c : columns) names.emplace_back(c.field);
    std::vector<std::vector<std::string>> values;
    read_columns(grades, names, &values);
    out->rows.clear();
    out->rows.reserve(values.size());
    for (auto& v : values) {
        GradeLine& r = out->rows.emplace_back();
        r.NoKelas = std::move(v[0]);
        r.Kod_MP = std::move(v[1]);
        r.MATAPELAJA = std::move(v[2]);
        r.Keturunan = std::move(v[3]);
        r.DAFTAR = std::move(v[4]);
        r.AMBIL = std::move(v[5]);
        r.LULUS = std::move(v[6]);
        r.grades.assign(std::make_move_iterator(v.begin() + 7), std::make_move_iterator(v.end()));
    }
    return true;
}

std::string mean_grade(const GradeLine& r, GradeScheme s) {
    const std::span<const Column> columns = layout_of(s).columns;
    long long weighted = 0;
    for (std::size_t i = 0; i < columns.size() && i < r.grades.size(); ++i)
        if (columns[i].weight > 0)
            weighted += static_cast<long long>(columns[i].weight) * leading_number(r.grades[i]);
    const long long sat = leading_number(r.AMBIL);
    // Tenths, to the nearest; halves up. A division by zero gives 0.
    long long tenths = sat <= 0 ? 0 : (weighted * 20 + sat) / (2 * sat);
    if (tenths < 0) tenths = 0;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%lld.%lld", tenths / 10, tenths % 10);
    return fit(buf, 3);
}

std::string mean_grade(const GredRow& row) {
    GradeLine r;
    r.AMBIL = row.texts[field_index(GRED_FIELDS, "AMBIL")];
    for (const Column& c : COLUMNS_A1)
        r.grades.push_back(row.texts[field_index(GRED_FIELDS, c.field)]);
    return mean_grade(r, GradeScheme::A1_G9);
}

void subjek_pages(PrintOut& out, const PageHead& head, const GradeSheet& sheet) {
    const Layout& l = layout_of(sheet.scheme);
    const std::vector<GradeLine>& rows = sheet.rows;
    std::size_t next = 0;
    int subject = 1;
    while (next < rows.size()) {
        page_head(out, head);
        headings(out, l, l.all_column, "   " + fit("Mata Pelajaran", l.name_width), l.all_rule);
        for (int lines = 0; lines < 48 && next < rows.size(); ++next) {
            const GradeLine& r = rows[next];
            if (trim(r.Keturunan) == "Jumlah") {
                const std::string name = name_lines(r.MATAPELAJA, l.name_width).first;
                grade_row(out, sheet.scheme, l.all_column,
                          fit(std::to_string(subject), 2) + "." + name + BAR, r);
                ++lines;
                ++subject;
            } else if (r.Keturunan.rfind("Peratus", 0) == 0) {
                // The rest of a name too long for the totals row.
                const std::string rest = name_lines(r.MATAPELAJA, l.name_width).second;
                percentage_row(out, l.all_column, "   " + fit(rest, l.name_width) + BAR, r);
                ++lines;
            }
        }
        closing_rule(out, l.all_rule);
        page_foot(out);
    }
}

void satump_page(PrintOut& out, const PageHead& head, const GradeSheet& sheet,
                 const std::string& code) {
    const Layout& l = layout_of(sheet.scheme);
    const std::vector<GradeLine>& rows = sheet.rows;
    page_head(out, head);
    headings(out, l, l.one_column, fit("Keturunan/Jantina", l.one_label), ONE_RULE);
    // The ten race-and-sex rows; the walk stops on the record of the tenth.
    std::size_t at = 0;
    for (int printed = 0; at < rows.size(); ++at) {
        if (!is_subject(rows[at], code, 1)) continue;
        grade_row(out, sheet.scheme, l.one_column, row_label(l, rows[at]), rows[at]);
        if (++printed == 10) break;
    }
    closing_rule(out, ONE_RULE);
    SENDCODES(out, CONDENSED_ON);
    // The next record of the subject is its totals row, the one after it
    // its percentage row. Without them nothing more is printed.
    std::size_t totals = at + 1;
    while (totals < rows.size() && !is_subject(rows[totals], code, 1)) ++totals;
    if (totals < rows.size()) {
        grade_row(out, sheet.scheme, l.one_column, row_label(l, rows[totals]), rows[totals]);
        if (totals + 1 < rows.size())
            percentage_row(out, l.one_column, row_label(l, rows[totals + 1]), rows[totals + 1]);
    }
    page_foot(out);
}

void ksatump_page(PrintOut& out, const PageHead& head, const GradeSheet& sheet,
                  const std::string& code) {
    const Layout& l = layout_of(sheet.scheme);
    page_head(out, head);
    headings(out, l, l.one_column, fit("Kelas", l.one_label), ONE_RULE);
    for (const GradeLine& r : sheet.rows)
        if (is_subject(r, code, 2)) grade_row(out, sheet.scheme, l.one_column, row_label(l, r), r);
    closing_rule(out, ONE_RULE);
    page_foot(out);
}

void C_SUBJEK(TableRef grades, Settings& settings) {
    GradeSheet sheet;
    if (!read_grades(grades, &sheet)) return;
    const int rule = layout_of(sheet.scheme).all_rule;
    const PageHead head{GETTARIKH(), "ANALISIS SEMUA MATA PELAJARAN", GET_SEKOLA(settings), 2,
                        rule};
    report_run(settings, "C_SUBJEK", [&](PrintOut& out) { subjek_pages(out, head, sheet); });
}

void C_SATUMP(TableRef grades, const std::string& name, const std::string& code,
              Settings& settings) {
    print_one_subject(grades, settings, "C_SATUMP", name, code, satump_page);
}

void C_KSATUMP(TableRef grades, const std::string& name, const std::string& code,
               Settings& settings) {
    print_one_subject(grades, settings, "C_KSATUMP", name, code, ksatump_page);
}
