// The demo working directory as the demo command and the package ship it:
// both seasons complete, each in its own scheme, as an independent reader
// sees the tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/dbf_tools.h"
#include "support/demo_set.h"

namespace {

class Demo : public dbftest::InTempDir {};

std::vector<std::string> names_of(const dbftest::ReadTable& t) {
    std::vector<std::string> names;
    for (const auto& f : t.fields) names.push_back(f.name);
    return names;
}

bool has(const std::vector<std::string>& names, const char* name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

TEST_F(Demo, HoldsASeasonOfEachScheme) {
    int today = 0;
    ASSERT_EQ(make_demo_set_here("SEKOLAH = SMK Contoh\n", &today), 120);
    EXPECT_EQ(today, 150);
    struct Case {
        const char* set;
        std::size_t candidates;
        const char* marker;
        const char* other_marker;
        const char* grade_column;
    } cases[] = {
        {"DEMO01", 120, "BIL_A1", "BIL_APLUS", "A1"},
        {"DEMO25", 150, "BIL_APLUS", "BIL_A1", "APLUS"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.set);
        const dbftest::ReadTable results = dbftest::dbfread(std::string(c.set) + ".DBF");
        EXPECT_EQ(results.live.size(), c.candidates);
        const auto fields = names_of(results);
        EXPECT_TRUE(has(fields, c.marker));
        EXPECT_FALSE(has(fields, c.other_marker));
        EXPECT_EQ(has(fields, "LAYAKSIJIL"), std::string(c.set) == "DEMO25");
        EXPECT_TRUE(has(names_of(dbftest::dbfread("TM" + std::string(c.set) + ".DBF")), c.marker));
        // The analyses are built, in the set's own columns.
        const dbftest::ReadTable grades = dbftest::dbfread("G_" + std::string(c.set) + ".DBF");
        EXPECT_TRUE(has(names_of(grades), c.grade_column));
        EXPECT_GT(grades.live.size(), 0u);
    }
    // Today's season takes today's subjects, Sejarah and the new codes among them.
    const auto demo25 = names_of(dbftest::dbfread("DEMO25.DBF"));
    for (const char* subject : {"MP_1103", "MP_1249", "MP_3766", "MP_3767", "MP_3770"})
        EXPECT_TRUE(has(demo25, subject)) << subject;
}
