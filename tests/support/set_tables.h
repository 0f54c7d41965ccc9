// Tables of a working file set for tests: records given by field name,
// created with the set's layouts and opened into their holders.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <utility>
#include <vector>

#include "fileset/fileset.h"
#include "fileset/open_set.h"
#include "fileset/tables.h"
#include "platform/store/table.h"
#include "platform/text/text.h"

namespace settest {

// Field name and value; fields not named stay blank.
using Values = std::vector<std::pair<std::string, std::string>>;

inline std::string field_key(const std::string& name) { return upper(name).substr(0, 10); }

inline RecordValues record_of(const std::vector<FieldDef>& layout, const Values& values) {
    RecordValues r(layout.size());
    for (const auto& [name, value] : values) {
        bool found = false;
        for (std::size_t i = 0; i < layout.size(); ++i)
            if (field_key(layout[i].name) == field_key(name)) r[i] = value, found = true;
        EXPECT_TRUE(found) << "no field " << name;
    }
    return r;
}

// A table created with the layout and rows, opened into "held".
inline void create_into(OpenTable& held, const std::string& file, const std::string& alias,
                        const std::vector<FieldDef>& layout, const std::vector<Values>& rows) {
    std::vector<RecordValues> records;
    for (const Values& v : rows) records.push_back(record_of(layout, v));
    std::string err;
    ASSERT_TRUE(db_create_filled(file, layout, records, &err)) << err;
    ASSERT_TRUE(db_open(file, alias, &held, &err)) << err;
}

// The set of those names with every one of its tables that is on disk
// open (the subject master read-only); the others stay closed.
inline OpenSet open_existing(const WorkingFileSet& files) {
    OpenSet set;
    set.files = files;
    set.files.open = true;
    for (const SetTablePlace& t : set_table_places(set, files)) {
        if (t.file.empty() || !fileio::exists(fileio::with_default_ext(t.file, ".DBF"))) continue;
        std::string err;
        EXPECT_TRUE(db_open(t.file, t.alias, t.into, &err, t.read_only)) << err;
    }
    return set;
}

}  // namespace settest
