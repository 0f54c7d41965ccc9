// The analysis tables as the reports read them: every record in stored
// order, each field's value exactly as stored (blank padded).
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/analyses.h"
#include "analysis/set_tables.h"
#include "platform/term/term.h"
#include "platform/text/text.h"

template <std::size_t N>
bool read_rows(const std::string& alias, const std::array<TableField, N>& fields,
               std::vector<AnalysisRow<N>>* out, std::string* err) {
    std::vector<std::string> names;
    for (const TableField& f : fields) names.emplace_back(f.name);
    std::vector<std::vector<std::string>> values;
    if (!read_columns(alias, names, &values, err)) return false;
    out->clear();
    out->reserve(values.size());
    for (auto& v : values) {
        AnalysisRow<N>& row = out->emplace_back();
        for (std::size_t i = 0; i < N && i < v.size(); ++i) row.texts[i] = std::move(v[i]);
    }
    return true;
}

// A value fitted to a column: padded on the right with blanks, or cut to
// its first characters.
inline std::string fit(std::string_view text, int width) {
    return pad_right(text, static_cast<std::size_t>(width));
}

// The section of a row: 1 race and sex (with totals and percentages), 2 class.
inline int section_of(const std::string& NoKelas) { return leading_number(NoKelas); }
