// The analyses' side of the open tables of a working file set: the result
// table, the set subject table and the class table read into the records
// the in-memory analyses take, and analysis rows written back. Each works
// on the tables it is given; an empty handle is a table that is not open,
// named in the message by the alias of its part of the set.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/analyses.h"
#include "platform/store/store.h"

// What a report or an analysis says of a table of the set that is not
// open, named by its alias.
inline std::string not_open_message(const std::string& alias) {
    return "Jadual " + alias + " tidak dibuka.";
}

// Whether the table is open; false, with the message that names it by
// its alias, when it is not.
inline bool table_open(TableRef t, const std::string& alias, std::string* err) {
    if (t) return true;
    if (err) *err = not_open_message(alias);
    return false;
}

// Every record of the table given in record order (an index in force
// does not matter), then the table at its end.
template <class Fn>
void each_record(TableRef t, Fn&& fn) {
    const long n = t.reccount();
    for (long r = 1; r <= n; ++r) {
        t.go_to(r);
        fn();
    }
    t.go_to(n + 1);
}

// The result table (`WORKFAIL`) in record order, read where the store
// holds it: the result fields of its scheme (table_scheme) as stored,
// never recomputed, and grade i from field "MP_" + subjects[i] (blank when
// the table has no such field). Deleted marks are not looked at: every
// record counts. The view, which tells the scheme, stays valid until the
// table gains or loses records or is closed. Leaves the table at its end.
// False with a message when it is not open.
bool read_results(TableRef results, const std::vector<std::string>& subjects, ResultView* out,
                  std::string* err = nullptr);
// The same read into records of their own, made in one pass; `scheme`,
// when given, is told the table's.
bool read_results(TableRef results, const std::vector<std::string>& subjects,
                  std::vector<ResultRecord>* out, std::string* err = nullptr,
                  GradeScheme* scheme = nullptr);

// Rows of the set subject table (`MP_WORKFAIL`) given as stored, in table
// order (no rows for none); leaves it at its end.
void read_subject_rows(TableRef subjects, std::vector<SubjectRow>* out);

// Fields of every row of the table given as stored, in record order (no
// rows for none): one value per field asked for (empty for a field the
// table lacks). Leaves the table at its end.
void read_columns(TableRef t, const std::vector<std::string>& fields,
                  std::vector<std::vector<std::string>>* out);
// One field of every row (the class codes of KELAS_NO, WORKFAIL, TM_SPM).
void read_column(TableRef t, const std::string& field, std::vector<std::string>* out);

// fn with that field of every row of the table given, as stored, in
// record order (views into the table's records, valid until it gains or
// loses records); nothing for no table. Leaves the table at its end.
template <class Fn>
void each_value(TableRef t, const std::string& field, Fn&& fn) {
    // Read where the records lie, one after another.
    const FieldSlice f(t, t.field_pos(field));
    const std::string_view records = t.records();
    const long n = t.reccount();
    const std::size_t length = n > 0 ? records.size() / std::size_t(n) : 0;
    // The field lies in a cache line of its own in each record: fetched a
    // few records ahead, the walk does not wait for each.
    constexpr std::size_t AHEAD = 8;
    for (std::size_t at = 0; at < records.size(); at += length) {
        if (at + AHEAD * length < records.size())
            __builtin_prefetch(records.data() + at + AHEAD * length + f.at);
        fn(records.substr(at + f.at, f.width));
    }
    t.go_to(n + 1);
}

// Append the rows of an analysis to its table (the pass-count table
// `PangkatFAIL`, the 1A-count table `AgregatFAIL`, the subject grade table
// `GredFAIL`) and commit them. The grade rows are of the scheme given; a
// grade table without that scheme's fields is refused with a message and
// nothing is appended.
bool SAVEPANGKA(TableRef pass_counts, const std::vector<PangkatRow>& rows,
                std::string* err = nullptr);
bool SAVEAGREGA(TableRef a1_counts, const std::vector<AgregatRow>& rows,
                std::string* err = nullptr);
bool SAVEGRED(TableRef grades, const std::vector<GredRow>& rows, std::string* err = nullptr,
              GradeScheme s = GradeScheme::A1_G9);
// Whether the grade table given has the fields of the scheme; false with
// a message when it has not or is not open.
bool grade_table_fits(TableRef grades, GradeScheme s, std::string* err = nullptr);

// Position of a field in a field list, compared without regard to case;
// fields.size() when there is none.
std::size_t field_index_in(std::span<const TableField> fields, std::string_view name);

// The rows as records for a table of the given layout: each field of the
// layout takes the text of the row's field of the same name, row field i
// being fields[i] (blank when the row has none).
template <std::size_t N>
std::vector<RecordValues> record_values(const std::vector<AnalysisRow<N>>& rows,
                                        std::span<const TableField> fields,
                                        const std::vector<FieldDef>& layout) {
    std::vector<std::size_t> from;
    for (const auto& f : layout) {
        const std::size_t i = field_index_in(fields, f.name);
        from.push_back(i < fields.size() ? i : N);
    }
    std::vector<RecordValues> records;
    records.reserve(rows.size());
    for (const auto& row : rows) {
        RecordValues& values = records.emplace_back(layout.size());
        for (std::size_t i = 0; i < layout.size(); ++i)
            if (from[i] < N) values[i] = row.texts[from[i]];
    }
    return records;
}

// Every row of the table given as stored, in record order (no rows for
// none): texts[i] the value of fields[i] (empty for a field the table
// lacks); the texts past the list stay empty. The
// subject grade table is read with gred_fields of its scheme. Leaves the
// table at its end.
template <std::size_t N>
void read_rows(TableRef t, std::span<const TableField> fields, std::vector<AnalysisRow<N>>* out) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < fields.size() && i < N; ++i) names.emplace_back(fields[i].name);
    std::vector<std::vector<std::string>> values;
    read_columns(t, names, &values);
    out->clear();
    out->reserve(values.size());
    for (auto& v : values) {
        AnalysisRow<N>& row = out->emplace_back();
        for (std::size_t i = 0; i < v.size(); ++i) row.texts[i] = std::move(v[i]);
    }
}
