// The 1A-count report: candidates of each race and sex by number of 1A
// grades (A+ grades in an A+-G set) and number of subjects, one line per
// row of AgregatFAIL.
#include "analysis/set_tables.h"
#include "fileset/tables.h"
#include "reports/reports.h"
#include "reports/table_rows.h"
#include "settings/settings.h"
#include "ui/window.h"

namespace {

// Reads the whole count table into memory, takes the grade scheme from the results table, and
// hands report_run a callback that prints the page. The scheme changes only wording: the title and
// the first column heading. Columns are found by field name through F, while headings, cells and
// rules agree on widths only by hand.
constexpr int RULE = 76;

constexpr std::size_t F(std::string_view name) { return field_index(AGREGAT_FIELDS, name); }

const char* const LEGEND[] = {"(L) = Lelaki ", "(P) = Perempuan ", "M = Melayu ",
                              "C = Cina ",     "I = India ",       "L = Lain ",
                              "A = Asing ",    "J = Jumlah "};
const char* const RACE_HEADINGS[] = {"M(L)", "M(P)", "C(L)", "C(P)", "I(L)",
                                     "I(P)", "L(L)", "L(P)", "A(L)", "A(P)"};
// Same order as RACE_HEADINGS, entry for entry; the two are walked separately, so a change to one
// alone puts counts under the wrong heading.
const std::size_t RACE_FIELDS[] = {F("Melayu_L"), F("Melayu_P"), F("Cina_L"),  F("Cina_P"),
                                   F("India_L"),  F("India_P"),  F("Lain_L"),  F("Lain_P"),
                                   F("Asing_L"),  F("Asing_P")};

void legend(PrintOut& out) {
    SENDCODES(out, CONDENSED_ON);
    NEXTROW(out, 2, 8, "Petunjuk : ");
    for (const char* piece : LEGEND) SAMEROW(out, 1, piece);
    // Ends condensed print before the rules and columns that follow.
    SENDCODES(out, CONDENSED_OFF);
}

void heading(PrintOut& out, GradeScheme s) {
    NEXTROW(out, 1, 4, s == GradeScheme::APLUS_G ? "    Bil_A+" : "     Bil_A");
    SAMEROW(out, 1, "Jum ");
    for (const char* h : RACE_HEADINGS) SAMEROW(out, 1, h);
    SAMEROW(out, 1, "J(L)");
    SAMEROW(out, 1, "J(P)");
}

// Widths mirror heading(): 10 for the grade count, then 5 a column, a one-place gap or bar plus 4,
// so 10 + 13 * 5 = 75. The bars take the place of a gap, hence the 0 before them and before the
// count after them.
void row(PrintOut& out, const AgregatRow& r) {
    // An index from F fits r.texts because read_rows is given the same AGREGAT_FIELDS.
    auto count = [&r](std::size_t field) { return fit(r.texts[field], 4); };
    NEXTROW(out, 1, 4, fit(r.texts[F("Bil_A")], 10));
    SAMEROW(out, 0, std::string(1, BAR));
    SAMEROW(out, 0, count(F("Jumlah")));
    for (std::size_t field : RACE_FIELDS) SAMEROW(out, 1, count(field));
    SAMEROW(out, 0, std::string(1, DOUBLE_BAR));
    SAMEROW(out, 0, count(F("Jum_L")));
    SAMEROW(out, 1, count(F("Jum_P")));
}

}  // namespace

GradeScheme set_scheme(TableRef results) { return table_scheme(results); }

void agregat_page(PrintOut& out, const PageHead& head, const std::vector<AgregatRow>& rows,
                  GradeScheme s) {
    page_head_top(out, head);
    legend(out);
    rule_line(out, DOUBLE_RULE, RULE);
    heading(out, s);
    rule_line(out, SINGLE_RULE, RULE);
    // With no rows the headings and both rules still print.
    for (const AgregatRow& r : rows) row(out, r);
    rule_line(out, SINGLE_RULE, RULE);
    page_foot(out);
}

void C_AGREGAT(TableRef a1_counts, TableRef results, Settings& settings) {
    std::string err;
    if (!is_open(a1_counts, AgregatFAIL, &err)) {
        AL_BOX(err);
        return;
    }
    std::vector<AgregatRow> rows;
    read_rows(a1_counts, AGREGAT_FIELDS, &rows);
    const GradeScheme s = set_scheme(results);
    const char* const best = s == GradeScheme::APLUS_G ? "A+" : "1A";
    const PageHead head{GETTARIKH(), std::string("ANALISIS BILANGAN ") + best, GET_SEKOLA(settings),
                        2, RULE};
    report_run(settings, "C_AGREGAT", [&](PrintOut& out) { agregat_page(out, head, rows, s); });
}
