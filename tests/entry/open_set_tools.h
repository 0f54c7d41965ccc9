// Open sets for the tests of the screens over a set's tables: the
// analysis tables made empty into the set's holders, and a table read
// through its handle.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fileset/open_set.h"
#include "fileset/tables.h"
#include "platform/store/table.h"

namespace opentest {

// The set's three analysis tables made empty and opened into its holders,
// as a new set leaves them.
inline void create_open_analysis_tables(OpenSet& set) {
    const WorkingFileSet& f = set.files;
    ASSERT_TRUE(BINA_PANGK(f.passcount_file));
    ASSERT_TRUE(BINA_GRED(f.grade_file));
    ASSERT_TRUE(BINA_AGREG(f.a1count_file));
    ASSERT_TRUE(db_open(f.passcount_file, PangkatFAIL, &set.pass_counts));
    ASSERT_TRUE(db_open(f.a1count_file, AgregatFAIL, &set.a1_counts));
    ASSERT_TRUE(db_open(f.grade_file, GredFAIL, &set.grades));
}

// A field of every record of the table in its order.
inline std::vector<std::string> column_of(TableRef t, const std::string& field) {
    std::vector<std::string> out;
    for (t.go_top(); !t.eof(); t.skip()) out.push_back(t.get(field));
    return out;
}

}  // namespace opentest
