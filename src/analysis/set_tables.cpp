/*
 * Carries rows between the open tables of a set and plain records in memory. The readers look up
 * each field once by name, walk the records in order and leave the table past its last one; the
 * result table can be read as a view into the store's own memory or as copied records. The three
 * savers share one append routine, and the grade saver first checks that the table suits its
 * scheme. Row texts and field lists are matched by position alone, so their orders must agree.
 */
#include "analysis/set_tables.h"

#include <string_view>

#include "fileset/tables.h"
#include "platform/text/text.h"

namespace {

// The first character of a code field. An empty view becomes a blank, so a field the table lacks
// and a stored blank read alike.
char code_in(std::string_view v) { return v.empty() ? ' ' : v[0]; }

// Row text i goes into field fields[i] of the table given, named by
// `alias` when it is not open.
template <std::size_t N>
bool append_rows(TableRef t, const char* alias, const std::vector<AnalysisRow<N>>& rows,
                 std::span<const TableField> fields, std::string* err) {
    if (!table_open(t, alias, err)) return false;
    // A field list shorter than N leaves the last slices unset. The texts at those places must be
    // empty, since the loop below skips empty texts and so does not touch such a slice.
    std::array<FieldSlice, N> field{};
    for (std::size_t i = 0; i < N && i < fields.size(); ++i)
        field[i] = FieldSlice(t, t.field_pos(std::string(fields[i].name)));
    // Each row made whole in a blank record, its texts laid in as put
    // lays them, then appended.
    const std::string blank = t.blank_record();
    std::string record;
    for (const auto& row : rows) {
        // Each row starts from the blank record because empty texts are skipped: otherwise the
        // previous row's text would stay in that field.
        record = blank;
        for (std::size_t i = 0; i < N; ++i)
            if (!row.texts[i].empty()) field[i].put(record.data(), row.texts[i]);
        if (!t.append_record(record, err)) return false;
    }
    // One commit covers all the rows; a failed append returns before it.
    return t.commit(err);
}

}  // namespace

// Notes offsets and widths instead of copying: a field of record i lies at records + i *
// record_len + its offset.
bool read_results(TableRef results, const std::vector<std::string>& subjects, ResultView* out,
                  std::string* err) {
    if (!table_open(results, WORKFAIL, err)) return false;
    auto field = [results](const std::string& name) {
        const FieldSlice f(results, results.field_pos(name));
        return ResultView::Field{f.at, f.width};
    };
    ResultView& v = *out;
    v.NO_KELAS = field("No_Kelas");
    v.KETURUNAN = field("Keturunan");
    v.JANTINA = field("Jantina");
    v.KEHADIRAN = field("Kehadiran");
    v.JUM_MP = field("Jum_MP");
    v.scheme = table_scheme(results);
    v.BIL_A1 = field("Bil_A1");
    v.BIL_APLUS = field("BIL_APLUS");
    v.JUM_LULUS = field("Jum_Lulus");
    v.LULUS_SEMU = field("LULUS_SEMU");
    v.LULUS_BM = field("Lulus_BM");
    v.grades.clear();
    // A blank code still gets an entry, so grades[i] belongs to subjects[i] throughout.
    for (const auto& code : subjects) v.grades.push_back(code.empty() ? ResultView::Field{} : field("MP_" + code));
    const std::string_view records = results.records();
    v.records = records.data();
    v.count = static_cast<std::size_t>(results.reccount());
    // The length comes from the whole block: 3 records in 600 bytes give 200. An empty table gives
    // 0 instead of a division by zero.
    v.record_len = v.count ? records.size() / v.count : 0;
    results.go_to(results.reccount() + 1);
    return true;
}

bool read_results(TableRef results, const std::vector<std::string>& subjects,
                  std::vector<ResultRecord>* out, std::string* err, GradeScheme* scheme) {
    if (!table_open(results, WORKFAIL, err)) return false;
    auto slice = [results](const std::string& name) {
        return FieldSlice(results, results.field_pos(name));
    };
    const FieldSlice kelas = slice("No_Kelas"), race = slice("Keturunan"), sex = slice("Jantina"),
                     hadir = slice("Kehadiran"), jum_mp = slice("Jum_MP");
    const GradeScheme s = table_scheme(results);
    if (scheme) *scheme = s;
    const std::span<const ResultField> fields = result_fields(s);
    std::vector<FieldSlice> result;
    // result[i] goes with fields[i], whose second part is a pointer to the member that receives
    // the number in the loop below.
    for (const auto& [name, member] : fields) result.push_back(slice(std::string(name)));
    std::vector<FieldSlice> grade;
    for (const auto& code : subjects) grade.push_back(code.empty() ? FieldSlice() : slice("MP_" + code));

    out->clear();
    out->reserve(static_cast<std::size_t>(results.reccount()));
    each_record(results, [&] {
        const std::string_view record = results.record_view();
        ResultRecord& r = out->emplace_back();
        r.NO_KELAS = kelas.of(record);
        r.KETURUNAN = code_in(race.of(record));
        r.JANTINA = code_in(sex.of(record));
        r.KEHADIRAN = code_in(hadir.of(record));
        for (std::size_t i = 0; i < fields.size(); ++i)
            r.result.*fields[i].second = leading_number(result[i].of(record));
        r.JUM_MP = leading_number(jum_mp.of(record));
        r.grades.resize(subjects.size());
        for (std::size_t s = 0; s < subjects.size(); ++s) r.grades[s] = code_in(grade[s].of(record));
    });
    return true;
}

void read_subject_rows(TableRef subjects, std::vector<SubjectRow>* out) {
    const int kod = subjects.field_pos("KOD_MP"), nama = subjects.field_pos("NAMA_MP");
    out->clear();
    each_record(subjects, [&] { out->push_back({subjects.get(kod), subjects.get(nama)}); });
}

void read_columns(TableRef t, const std::vector<std::string>& fields,
                  std::vector<std::vector<std::string>>* out) {
    std::vector<int> pos;
    // A field the table lacks has position 0 but keeps its place here, so value i of a row belongs
    // to fields[i].
    for (const auto& f : fields) pos.push_back(t.field_pos(f));
    out->clear();
    out->reserve(static_cast<std::size_t>(t.reccount()));
    each_record(t, [&] {
        auto& values = out->emplace_back();
        values.reserve(pos.size());
        for (int p : pos) values.push_back(t.get(p));
    });
}

void read_column(TableRef t, const std::string& field, std::vector<std::string>* out) {
    out->clear();
    // each_value hands out views into the table's records, so each one is copied into a string of
    // its own.
    each_value(t, field, [&](std::string_view v) { out->emplace_back(v); });
}

bool SAVEPANGKA(TableRef pass_counts, const std::vector<PangkatRow>& rows, std::string* err) {
    return append_rows(pass_counts, PangkatFAIL, rows, PANGKAT_FIELDS, err);
}

bool SAVEAGREGA(TableRef a1_counts, const std::vector<AgregatRow>& rows, std::string* err) {
    return append_rows(a1_counts, AgregatFAIL, rows, AGREGAT_FIELDS, err);
}

bool grade_table_fits(TableRef grades, GradeScheme s, std::string* err) {
    if (!table_open(grades, GredFAIL, err)) return false;
    // The first grade field of the scheme tells whether the table is made for it.
    if (grades.field_pos(s == GradeScheme::APLUS_G ? "APLUS" : "A1") != 0) return true;
    if (err)
        *err = "Jadual analisis subjek tidak mengikut skema gred " + std::string(scheme_name(s)) +
               " set ini.";
    return false;
}

bool SAVEGRED(TableRef grades, const std::vector<GredRow>& rows, std::string* err, GradeScheme s) {
    // The check must come before the append, so that a table of the other scheme is refused before
    // any row is added. The same scheme then picks the field names, and the rows must hold their
    // texts in that order.
    return grade_table_fits(grades, s, err) && append_rows(grades, GredFAIL, rows, gred_fields(s), err);
}

// With the fields KOD_MP and NOKELAS, "nokelas" gives 1 and an unknown name gives 2, the size,
// which callers must test for before using it as an index.
std::size_t field_index_in(std::span<const TableField> fields, std::string_view name) {
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (upper(fields[i].name) == upper(name)) return i;
    return fields.size();
}
