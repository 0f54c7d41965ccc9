// The analyses' side of the open tables of a working file set: the result
// table, the set subject table and the class table read into the records
// the in-memory analyses take, and analysis rows written back. Every table
// is addressed by its alias; the work area that was current stays current.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "analysis/analyses.h"
#include "platform/store/store.h"

// Puts back the work area that was current when it was made.
class KeepCurrentArea {
public:
    KeepCurrentArea() : alias_(db_alias()) {}
    ~KeepCurrentArea() {
        if (!alias_.empty()) db_select(alias_);
    }
    KeepCurrentArea(const KeepCurrentArea&) = delete;
    KeepCurrentArea& operator=(const KeepCurrentArea&) = delete;

private:
    std::string alias_;
};

// The result table (`WORKFAIL`) in record order, read in one pass: the
// result fields as stored, never recomputed, and grades[i] from field
// "MP_" + subjects[i] (blank when the table has no such field). Deleted
// marks are not looked at: every record counts. Leaves the table at its
// end. False with a message when WORKFAIL is not open.
bool read_results(const std::vector<std::string>& subjects, std::vector<ResultRecord>* out,
                  std::string* err = nullptr);

// Rows of the set subject table (`MP_WORKFAIL`) as stored, in table order;
// leaves it at its end.
bool read_subject_rows(std::vector<SubjectRow>* out, std::string* err = nullptr);

// Fields of every row of the table open under `alias`, as stored, in
// record order: one value per field asked for (empty for a field the
// table lacks). Leaves the table at its end.
bool read_columns(const std::string& alias, const std::vector<std::string>& fields,
                  std::vector<std::vector<std::string>>* out, std::string* err = nullptr);
// One field of every row (the class codes of KELAS_NO, WORKFAIL, TM_SPM).
bool read_column(const std::string& alias, const std::string& field, std::vector<std::string>* out,
                 std::string* err = nullptr);

// Append the rows of an analysis to its open table (`PangkatFAIL`,
// `AgregatFAIL`, `GredFAIL`) and commit them.
bool SAVEPANGKA(const std::vector<PangkatRow>& rows, std::string* err = nullptr);
bool SAVEAGREGA(const std::vector<AgregatRow>& rows, std::string* err = nullptr);
bool SAVEGRED(const std::vector<GredRow>& rows, std::string* err = nullptr);

// The rows as records for a table of the given layout: each field of the
// layout takes the text of the row's field of the same name (blank when
// the row has none).
template <std::size_t N>
std::vector<RecordValues> record_values(const std::vector<AnalysisRow<N>>& rows,
                                        const std::array<TableField, N>& fields,
                                        const std::vector<FieldDef>& layout) {
    std::vector<std::size_t> from;
    for (const auto& f : layout) from.push_back(field_index(fields, f.name));
    std::vector<RecordValues> records;
    records.reserve(rows.size());
    for (const auto& row : rows) {
        RecordValues& values = records.emplace_back(layout.size());
        for (std::size_t i = 0; i < layout.size(); ++i)
            if (from[i] < N) values[i] = row.texts[from[i]];
    }
    return records;
}
