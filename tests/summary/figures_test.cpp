// The school figures worked out by hand on a small crafted set: graded
// entries are "1" to "9" only, averages are exact fractions written with
// two decimals, ranks are shared by equal fractions.
#include "summary/figures.h"

#include <gtest/gtest.h>

#include "analysis/set_tables.h"
#include "summary_sets.h"

using namespace summarytest;

namespace {

class Figures : public dbftest::InTempDir {};

TEST_F(Figures, CraftedSetByHand) {
    make_set(crafted("SPM01"));
    const WorkingFileSet set = file_set_of("SPM01");
    ASSERT_TRUE(db_use("SPM01", WORKFAIL));
    ASSERT_TRUE(db_use(set.subject_file, MP_WORKFAIL));
    std::vector<SubjectRow> subjects;
    std::vector<ResultRecord> records;
    ASSERT_TRUE(read_subject_rows(&subjects));
    ASSERT_TRUE(read_results(DAPAT_SUB(subjects), &records));
    ASSERT_TRUE(set_complete(records));
    const SetFigures f = set_figures(records, subjects, {"A", "5B", "5C"});

    EXPECT_EQ(f.daftar, 6);
    EXPECT_EQ(f.hadir, 5);             // the "X" candidate is not
    EXPECT_EQ(ratio_text(f.lulus_semua), "40.00");  // 2 of the 5 present
    // 1103: 1 3 9 2 ("T", "t" no); 1449: 2 5 2 ("X", "T", blank no);
    // 1511: 4 2 ("T", "0" no); the blank-coded subject has no field.
    ASSERT_EQ(f.subjects.size(), 4u);
    EXPECT_EQ(f.subjects[0].gpmp, (Ratio{15, 4}));
    EXPECT_EQ(ratio_text(f.subjects[0].gpmp), "3.75");
    EXPECT_EQ(f.subjects[1].gpmp, (Ratio{9, 3}));
    EXPECT_EQ(f.subjects[2].gpmp, (Ratio{6, 2}));
    EXPECT_EQ(f.subjects[3].gpmp, (Ratio{0, 0}));
    EXPECT_EQ(ratio_text(f.subjects[3].gpmp), "0.00");
    EXPECT_EQ(f.subjects[0].grades, (std::array<long long, 9>{1, 1, 1, 0, 0, 0, 0, 0, 1}));
    EXPECT_EQ(f.gps, (Ratio{30, 9}));
    EXPECT_EQ(ratio_text(f.gps), "3.33");
    // " A" is class A; 5C has no graded entry at all.
    ASSERT_EQ(f.classes.size(), 3u);
    EXPECT_EQ(f.classes[0].gps, (Ratio{10, 4}));
    EXPECT_EQ(f.classes[1].gps, (Ratio{20, 5}));
    EXPECT_EQ(f.classes[2].gps, (Ratio{0, 0}));
    EXPECT_EQ(ratio_text(f.classes[2].gps), "0.00");
    // Stored Jum_Lulus of the present (all 0 here), the absent apart.
    EXPECT_EQ(f.passed[0], 5);
    EXPECT_EQ(f.absent, 1);
}

TEST(FigureText, TwoDecimalsHalvesAwayFromZero) {
    struct Case {
        Ratio r;
        const char* text;
    };
    for (const Case& c : {Case{{1, 8}, "0.13"}, {{5, 8}, "0.63"}, {{10, 3}, "3.33"}, {{20, 3}, "6.67"},
                          {{9, 1}, "9.00"}, {{0, 5}, "0.00"}, {{7, 0}, "0.00"}, {{10000, 100}, "100.00"}})
        EXPECT_EQ(ratio_text(c.r), c.text) << c.r.num << "/" << c.r.den;
}

TEST(FigureText, DifferencesCarryTheirSign) {
    EXPECT_EQ(difference_text({1, 8}, {1, 4}), "-0.13");  // -0.125: away from zero
    EXPECT_EQ(difference_text({3, 8}, {1, 4}), "+0.13");
    EXPECT_EQ(difference_text({10, 3}, {333, 100}), "0.00");
    EXPECT_EQ(difference_text({5, 1}, {0, 0}), "");  // nothing to compare with
    EXPECT_EQ(difference_text({0, 0}, {5, 1}), "");
}

TEST(Ranks, EqualFractionsShareARank) {
    EXPECT_EQ(gps_ranks({{1, 1}, {2, 1}, {4, 2}, {3, 1}}), (std::vector<int>{1, 2, 2, 4}));
    // 3.33 both when written, but 333/100 is the smaller fraction.
    EXPECT_EQ(gps_ranks({{10, 3}, {333, 100}}), (std::vector<int>{2, 1}));
    // No graded entries: after every set that has some.
    EXPECT_EQ(gps_ranks({{3, 1}, {2, 1}, {4, 2}, {0, 0}, {5, 2}}), (std::vector<int>{4, 1, 1, 5, 3}));
    EXPECT_EQ(rank_order({4, 1, 1, 5, 3}), (std::vector<std::size_t>{1, 2, 4, 0, 3}));
}

TEST(Complete, RecordsAndAttendance) {
    std::vector<ResultRecord> r(2);
    r[0].KEHADIRAN = 'H';
    r[1].KEHADIRAN = 'X';
    EXPECT_TRUE(set_complete(r));
    r[1].KEHADIRAN = ' ';
    EXPECT_FALSE(set_complete(r));
    EXPECT_EQ(unkeyed_count(r), 1);
    EXPECT_FALSE(set_complete({}));
}

}  // namespace
