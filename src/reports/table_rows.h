// What the reports share when they read the analysis tables (read_rows
// of analysis/set_tables.h: every record in stored order, each field's
// value exactly as stored, blank padded).
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/analyses.h"
#include "analysis/set_tables.h"
#include "platform/term/term.h"
#include "platform/text/text.h"

// Whether the handle holds the table of the alias; false, with the message
// of a table not open, when it is empty.
inline bool is_open(TableRef table, const std::string& alias, std::string* err) {
    if (table) return true;
    if (err) *err = not_open_message(alias);
    return false;
}

// A value fitted to a column: padded on the right with blanks, or cut to
// its first characters.
inline std::string fit(std::string_view text, int width) {
    return pad_right(text, static_cast<std::size_t>(width));
}

// The section of a row: 1 race and sex (with totals and percentages), 2 class.
inline int section_of(const std::string& NoKelas) { return leading_number(NoKelas); }
