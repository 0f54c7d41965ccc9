#include "analysis/set_tables.h"

#include <string_view>

#include "fileset/tables.h"

namespace {

bool select_open(const std::string& alias, std::string* err) {
    if (db_select(alias)) return true;
    if (err) *err = "Jadual " + alias + " tidak dibuka.";
    return false;
}

// Every record of the current table in record order (an index in force
// does not matter), then the table at its end.
template <class Fn>
void each_record(Fn&& fn) {
    const long n = db_reccount();
    for (long r = 1; r <= n; ++r) {
        db_go_to(r);
        fn();
    }
    db_go_to(n + 1);
}

template <std::size_t N>
bool append_rows(const std::string& alias, const std::vector<AnalysisRow<N>>& rows,
                 const std::array<TableField, N>& fields, std::string* err) {
    KeepCurrentArea keep;
    if (!select_open(alias, err)) return false;
    std::array<int, N> pos{};
    for (std::size_t i = 0; i < N; ++i) pos[i] = db_field_pos(std::string(fields[i].name));
    for (const auto& row : rows) {
        if (!db_append_blank(err)) return false;
        for (std::size_t i = 0; i < N; ++i)
            if (!row.texts[i].empty()) db_put(pos[i], row.texts[i]);
    }
    return db_commit(err);
}

}  // namespace

int leading_number(std::string_view v) {
    std::size_t i = v.find_first_not_of(' ');
    if (i == std::string_view::npos) return 0;
    const bool negative = v[i] == '-';
    if (v[i] == '-' || v[i] == '+') ++i;
    int n = 0;
    for (int digits = 0; i < v.size() && v[i] >= '0' && v[i] <= '9' && digits < 9; ++i, ++digits)
        n = n * 10 + (v[i] - '0');
    return negative ? -n : n;
}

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
    v.BIL_A1 = field("Bil_A1");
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

bool read_subject_rows(std::vector<SubjectRow>* out, std::string* err) {
    KeepCurrentArea keep;
    if (!select_open(MP_WORKFAIL, err)) return false;
    const int kod = db_field_pos("KOD_MP"), nama = db_field_pos("NAMA_MP");
    out->clear();
    each_record([&] { out->push_back({db_get(kod), db_get(nama)}); });
    return true;
}

bool read_columns(const std::string& alias, const std::vector<std::string>& fields,
                  std::vector<std::vector<std::string>>* out, std::string* err) {
    KeepCurrentArea keep;
    if (!select_open(alias, err)) return false;
    std::vector<int> pos;
    for (const auto& f : fields) pos.push_back(db_field_pos(f));
    out->clear();
    out->reserve(static_cast<std::size_t>(db_reccount()));
    each_record([&] {
        auto& values = out->emplace_back();
        values.reserve(pos.size());
        for (int p : pos) values.push_back(db_get(p));
    });
    return true;
}

bool read_column(const std::string& alias, const std::string& field, std::vector<std::string>* out,
                 std::string* err) {
    KeepCurrentArea keep;
    if (!select_open(alias, err)) return false;
    const int pos = db_field_pos(field);
    out->clear();
    out->reserve(static_cast<std::size_t>(db_reccount()));
    each_record([&] { out->emplace_back(db_get_view(pos)); });
    return true;
}

bool SAVEPANGKA(const std::vector<PangkatRow>& rows, std::string* err) {
    return append_rows(PangkatFAIL, rows, PANGKAT_FIELDS, err);
}

bool SAVEAGREGA(const std::vector<AgregatRow>& rows, std::string* err) {
    return append_rows(AgregatFAIL, rows, AGREGAT_FIELDS, err);
}

bool SAVEGRED(const std::vector<GredRow>& rows, std::string* err) {
    return append_rows(GredFAIL, rows, GRED_FIELDS, err);
}
