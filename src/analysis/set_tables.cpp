#include "analysis/set_tables.h"

#include <string_view>

#include "fileset/tables.h"
#include "platform/text/text.h"

namespace {

char code_in(std::string_view v) { return v.empty() ? ' ' : v[0]; }

// Row text i goes into field fields[i].
template <std::size_t N>
bool append_rows(const std::string& alias, const std::vector<AnalysisRow<N>>& rows,
                 std::span<const TableField> fields, std::string* err) {
    KeepCurrentArea keep;
    if (!select_open(alias, err)) return false;
    std::array<FieldSlice, N> field{};
    for (std::size_t i = 0; i < N && i < fields.size(); ++i)
        field[i] = FieldSlice(db_field_pos(std::string(fields[i].name)));
    // Each row made whole in a blank record, its texts laid in as db_put
    // lays them, then appended.
    const std::string blank = db_blank_record();
    std::string record;
    for (const auto& row : rows) {
        record = blank;
        for (std::size_t i = 0; i < N; ++i)
            if (!row.texts[i].empty()) field[i].put(record.data(), row.texts[i]);
        if (!db_append_record(record, err)) return false;
    }
    return db_commit(err);
}

}  // namespace

bool read_results(const std::vector<std::string>& subjects, ResultView* out, std::string* err) {
    KeepCurrentArea keep;
    if (!select_open(WORKFAIL, err)) return false;
    auto field = [](const std::string& name) {
        const FieldSlice f(db_field_pos(name));
        return ResultView::Field{f.at, f.width};
    };
    ResultView& v = *out;
    v.NO_KELAS = field("No_Kelas");
    v.KETURUNAN = field("Keturunan");
    v.JANTINA = field("Jantina");
    v.KEHADIRAN = field("Kehadiran");
    v.JUM_MP = field("Jum_MP");
    v.scheme = table_scheme();
    v.BIL_A1 = field("Bil_A1");
    v.BIL_APLUS = field("BIL_APLUS");
    v.JUM_LULUS = field("Jum_Lulus");
    v.LULUS_SEMU = field("LULUS_SEMU");
    v.LULUS_BM = field("Lulus_BM");
    v.grades.clear();
    for (const auto& code : subjects) v.grades.push_back(code.empty() ? ResultView::Field{} : field("MP_" + code));
    const std::string_view records = db_records();
    v.records = records.data();
    v.count = static_cast<std::size_t>(db_reccount());
    v.record_len = v.count ? records.size() / v.count : 0;
    db_go_to(db_reccount() + 1);
    return true;
}

bool read_results(const std::vector<std::string>& subjects, std::vector<ResultRecord>* out,
                  std::string* err, GradeScheme* scheme) {
    KeepCurrentArea keep;
    if (!select_open(WORKFAIL, err)) return false;
    const FieldSlice kelas(db_field_pos("No_Kelas")), race(db_field_pos("Keturunan")),
        sex(db_field_pos("Jantina")), hadir(db_field_pos("Kehadiran")), jum_mp(db_field_pos("Jum_MP"));
    const GradeScheme s = table_scheme();
    if (scheme) *scheme = s;
    const std::span<const ResultField> fields = result_fields(s);
    std::vector<FieldSlice> result;
    for (const auto& [name, member] : fields) result.emplace_back(db_field_pos(std::string(name)));
    std::vector<FieldSlice> grade;
    for (const auto& code : subjects) grade.emplace_back(code.empty() ? 0 : db_field_pos("MP_" + code));

    out->clear();
    out->reserve(static_cast<std::size_t>(db_reccount()));
    each_record([&] {
        const std::string_view record = db_record_view();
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

bool read_subject_rows(std::vector<SubjectRow>* out, std::string* err) {
    KeepCurrentArea keep;
    if (!select_open(MP_WORKFAIL, err)) return false;
    read_subject_rows(db_current(), out);
    return true;
}

void read_subject_rows(TableRef subjects, std::vector<SubjectRow>* out) {
    const int kod = subjects.field_pos("KOD_MP"), nama = subjects.field_pos("NAMA_MP");
    out->clear();
    each_record(subjects, [&] { out->push_back({subjects.get(kod), subjects.get(nama)}); });
}

bool read_columns(const std::string& alias, const std::vector<std::string>& fields,
                  std::vector<std::vector<std::string>>* out, std::string* err) {
    KeepCurrentArea keep;
    if (!select_open(alias, err)) return false;
    read_columns(db_current(), fields, out);
    return true;
}

void read_columns(TableRef t, const std::vector<std::string>& fields,
                  std::vector<std::vector<std::string>>* out) {
    std::vector<int> pos;
    for (const auto& f : fields) pos.push_back(t.field_pos(f));
    out->clear();
    out->reserve(static_cast<std::size_t>(t.reccount()));
    each_record(t, [&] {
        auto& values = out->emplace_back();
        values.reserve(pos.size());
        for (int p : pos) values.push_back(t.get(p));
    });
}

bool read_column(const std::string& alias, const std::string& field, std::vector<std::string>* out,
                 std::string* err) {
    out->clear();
    return each_value(alias, field, [&](std::string_view v) { out->emplace_back(v); }, err);
}


bool SAVEPANGKA(const std::vector<PangkatRow>& rows, std::string* err) {
    return append_rows(PangkatFAIL, rows, PANGKAT_FIELDS, err);
}

bool SAVEAGREGA(const std::vector<AgregatRow>& rows, std::string* err) {
    return append_rows(AgregatFAIL, rows, AGREGAT_FIELDS, err);
}

bool grade_table_fits(GradeScheme s, std::string* err) {
    KeepCurrentArea keep;
    if (!select_open(GredFAIL, err)) return false;
    // The first grade field of the scheme tells whether the table is made for it.
    if (db_field_pos(s == GradeScheme::APLUS_G ? "APLUS" : "A1") != 0) return true;
    if (err)
        *err = "Jadual analisis subjek tidak mengikut skema gred " + std::string(scheme_name(s)) +
               " set ini.";
    return false;
}

bool SAVEGRED(const std::vector<GredRow>& rows, std::string* err, GradeScheme s) {
    return grade_table_fits(s, err) && append_rows(GredFAIL, rows, gred_fields(s), err);
}

std::size_t field_index_in(std::span<const TableField> fields, std::string_view name) {
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (upper(fields[i].name) == upper(name)) return i;
    return fields.size();
}
