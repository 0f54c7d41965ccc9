// The pass-count reports: candidates by number of subjects passed, by race
// and sex or by class, on one page of two tables.
#include <algorithm>
#include <span>

#include "fileset/tables.h"
#include "reports/reports.h"
#include "reports/table_rows.h"
#include "settings/settings.h"
#include "ui/window.h"

namespace {

// A printed column. Its heading carries its own trailing blanks, since columns are set side by
// side with no gap; heading and width must therefore agree for the figures to stand under it. Only
// the last column of a table may differ, as "Lulus BM " (9) does over its width of 8, because
// nothing follows it.
struct Column {
    const char* heading;
    std::size_t field;  // in PANGKAT_FIELDS
    int width;
};

// Positions index `texts` of a PangkatRow, so they hold only for rows read with this same
// PANGKAT_FIELDS list.
constexpr std::size_t F(std::string_view name) { return field_index(PANGKAT_FIELDS, name); }

// Table A, the pass counts, after the label column.
const Column PASSES[] = {
    {"12MP ", F("L12"), 5}, {"11MP ", F("L11"), 5}, {"10MP ", F("L10"), 5}, {"9MP ", F("L9"), 4},
    {"8MP ", F("L8"), 4},   {"7MP ", F("L7"), 4},   {"6MP ", F("L6"), 4},   {"5MP ", F("L5"), 4},
    {"4MP ", F("L4"), 4},   {"3MP ", F("L3"), 4},   {"2MP ", F("L2"), 4},   {"1MP ", F("L1"), 4},
    {"0MP ", F("L0"), 4},
};
// Table B, attendance and passes.
const Column ATTENDANCE[] = {
    {"Daftar ", F("DAFTAR"), 7},          {"Ambil ", F("AMBIL"), 6},
    {"Tidak Hadir ", F("TIDAK_HADI"), 12}, {"Lulus Semua ", F("LULUS_SEMU"), 12},
    {"Lulus BM ", F("Lulus_BM"), 8},
};

using Columns = std::span<const Column>;

// Spans both tables: the label takes 10 and the pass counts 3 x 5 + 10 x 4 = 55, 65 in all.
constexpr int RULE = 67;
constexpr std::size_t NOKELAS = F("NoKelas");
constexpr std::size_t LABEL = F("Keturunan");

void heading(PrintOut& out, bool by_class, Columns columns) {
    // Both labels are 10 characters, the width row() fits its label to; another length would shift
    // every heading off its figures.
    NEXTROW(out, 1, 4, by_class ? "Kelas     " : "Keturunan ");
    for (const Column& c : columns) SAMEROW(out, 0, c.heading);
    rule_line(out, SINGLE_RULE, RULE);
}

void row(PrintOut& out, const PangkatRow& r, Columns columns) {
    NEXTROW(out, 1, 4, fit(r.texts[LABEL], 10));
    for (const Column& c : columns)
        SAMEROW(out, 0, fit(r.texts[c.field], c.width));
}

bool in_section(const PangkatRow& r, int section) { return section_of(r.texts[NOKELAS]) == section; }

// Race and sex: the first ten records (those of section 1), the rule, then
// the eleventh record (the totals) when it is of section 1 too.
void race_rows(PrintOut& out, const std::vector<PangkatRow>& rows, Columns columns) {
    // The ten are counted by position, not by match: a record of another section among them is
    // skipped but still uses up a place. With 8 records of section 1 followed by 2 of section 2,
    // eight rows print.
    const std::size_t visited = std::min<std::size_t>(rows.size(), 10);
    for (std::size_t i = 0; i < visited; ++i)
        if (in_section(rows[i], 1)) row(out, rows[i], columns);
    rule_line(out, SINGLE_RULE, RULE);
    // Index 10 is the eleventh record; a table of ten or fewer ends at the rule.
    if (rows.size() > 10 && in_section(rows[10], 1)) row(out, rows[10], columns);
}

void class_rows(PrintOut& out, const std::vector<PangkatRow>& rows, Columns columns) {
    // Class records may stand anywhere in the table, so all of it is walked, and they print in
    // table order.
    for (const PangkatRow& r : rows)
        if (in_section(r, 2)) row(out, r, columns);
    rule_line(out, SINGLE_RULE, RULE);
}

void table(PrintOut& out, const std::vector<PangkatRow>& rows, bool by_class,
           Columns columns) {
    heading(out, by_class, columns);
    if (by_class) class_rows(out, rows, columns);
    else race_rows(out, rows, columns);
}

void print_pass_counts(TableRef pass_counts, bool by_class, Settings& settings) {
    std::string err;
    if (!is_open(pass_counts, PangkatFAIL, &err)) {
        AL_BOX(err);
        return;
    }
    // The rows are read in full before the run starts, so the page is laid out from memory, twice
    // over the same rows, without moving in the table.
    std::vector<PangkatRow> rows;
    read_rows(pass_counts, PANGKAT_FIELDS, &rows);
    const PageHead head{GETTARIKH(), "ANALISIS BIL. MATA PELAJARAN LULUS", GET_SEKOLA(settings), 4,
                        RULE};
    report_run(settings, by_class ? "C_KPANGKAT" : "C_PANGKAT",
               [&](PrintOut& out) { pangkat_page(out, head, rows, by_class); });
}

}  // namespace

void pangkat_page(PrintOut& out, const PageHead& head, const std::vector<PangkatRow>& rows,
                  bool by_class) {
    page_head(out, head);
    table(out, rows, by_class, PASSES);
    // Two lines down, not the one of rule_line(), leaves a blank line between the tables; column 4
    // keeps it flush with the single rules.
    NEXTROW(out, 2, 4, std::string(RULE, DOUBLE_RULE));
    table(out, rows, by_class, ATTENDANCE);
    page_foot(out);
}

void C_PANGKAT(TableRef pass_counts, Settings& settings) {
    print_pass_counts(pass_counts, false, settings);
}
void C_KPANGKAT(TableRef pass_counts, Settings& settings) {
    print_pass_counts(pass_counts, true, settings);
}
