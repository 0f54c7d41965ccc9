// The school figures worked out by hand on a small crafted set: graded
// entries are "1" to "9" only in a 1A-9G set ("0" too in an A+-G set),
// averages are exact fractions written with two decimals, ranks are
// shared by equal fractions; the headline figures of one candidate.
#include "summary/figures.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

#include "analysis/set_tables.h"
#include "summary_sets.h"

using namespace summarytest;

namespace {

class Figures : public dbftest::InTempDir {};

TEST_F(Figures, CraftedSetByHand) {
    make_set(crafted("SPM01"));
    const OpenSet set = settest::open_existing(file_set_of("SPM01"));
    std::vector<SubjectRow> subjects;
    std::vector<ResultRecord> records;
    ASSERT_TRUE(set.results);
    ASSERT_TRUE(set.subjects);
    read_subject_rows(set.subjects.get(), &subjects);
    ASSERT_TRUE(read_results(set.results.get(), DAPAT_SUB(subjects), &records));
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

TEST(FigureText, TheAnalysesPercentageTextOfTheFraction) {
    std::mt19937_64 rng(3);
    std::vector<Ratio> cases = {{0, 0}, {7, 0}, {0, 5}, {1, 200}, {1, 199}, {-1, 200}, {-1, 8}, {899991 * 9, 899991}};
    for (int i = 0; i < 20000; ++i) {
        const long long den = 1 + long(rng() % (i % 2 ? 1000000 : 50));
        cases.push_back({long(rng() % (10 * std::uint64_t(den) + 1)) - (i % 5 == 0 ? 5 * den : 0), den});
    }
    for (const Ratio& r : cases) ASSERT_EQ(ratio_text(r), percentage_text(r.num, r.den * 100)) << r.num << "/" << r.den;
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

TEST(Ranks, EachIsOnePlusTheStrictlyBetterOnesAmongMany) {
    std::mt19937 rng(17);
    for (int round = 0; round < 50; ++round) {
        std::vector<Ratio> gps;
        const int n = 1 + int(rng() % 300);
        for (int i = 0; i < n; ++i) {  // few values, so many ties (equal fractions of other terms too)
            const long long den = rng() % 7 == 0 ? 0 : 1 + rng() % 4;
            gps.push_back({den == 0 ? 0 : long(den * (1 + rng() % 9) / (1 + rng() % 2)), den});
        }
        const std::vector<int> ranks = gps_ranks(gps);
        ASSERT_EQ(ranks.size(), gps.size());
        for (std::size_t i = 0; i < gps.size(); ++i) {
            int better = 0;
            for (const Ratio& o : gps) better += compare_ratio(o, gps[i]) < 0;
            ASSERT_EQ(ranks[i], 1 + better) << "round " << round << ", set " << i;
        }
    }
}

// A class is its code trimmed, however the bytes of its field stand and
// however wide the field is; codes that differ otherwise are classes apart.
TEST(Tally, AClassIsItsTrimmedCodeWhateverItsStoredBytes) {
    FigureTally t({{"1103", "BM"}}, {"5A", "B", "5a", "TINGKATAN LIMA"});
    const std::vector<std::pair<std::string, const char*>> records = {
        {"5A", "1"}, {" 5A", "3"}, {"5A     ", "5"},               // 5A: 9 / 3
        {"B ", "9"}, {" B", "T"},                                 // B: 9 / 1
        {"5a", "2"},                                              // 5a: 2 / 1
        {"  TINGKATAN LIMA ", "2"}, {"TINGKATAN LIMA", "4"},      // 6 / 2
        {"5B", "7"}, {std::string("5A\0", 3), "8"}, {"", "6"},    // not in the list
    };
    for (const auto& [kelas, grade] : records) t.add(kelas, 'H', 1, 0, grade);
    const SetFigures f = t.figures();
    ASSERT_EQ(f.classes.size(), 4u);
    EXPECT_EQ(f.classes[0].gps, (Ratio{9, 3}));
    EXPECT_EQ(f.classes[1].gps, (Ratio{9, 1}));
    EXPECT_EQ(f.classes[2].gps, (Ratio{2, 1}));
    EXPECT_EQ(f.classes[3].gps, (Ratio{6, 2}));
    EXPECT_EQ(f.gps, (Ratio{47, 10}));
    EXPECT_EQ(f.daftar, 11);
}

TEST(Tally, ManyClassesInAnyOrderEachKeepTheirOwn) {
    std::mt19937 rng(5);
    std::vector<std::string> list;
    for (int k = 0; k < 300; ++k) list.push_back(std::to_string(k * 7919 % 100000));
    FigureTally t({{"1103", "BM"}}, list);
    std::map<std::string, Ratio> expected;
    for (int r = 0; r < 5000; ++r) {
        const std::string& k = list[rng() % list.size()];
        const int g = 1 + int(rng() % 9);
        const std::string stored = rng() % 2 ? k : " " + k;  // the field as stored, padded either side
        t.add(stored + std::string(rng() % 3, ' '), 'H', 1, 0, std::string(1, char('0' + g)));
        expected[k].num += g;
        ++expected[k].den;
    }
    const SetFigures f = t.figures();
    ASSERT_EQ(f.classes.size(), list.size());
    for (const ClassFigure& c : f.classes) EXPECT_EQ(c.gps, expected[c.kelas]) << c.kelas;
}

// One candidate at a time over Bahasa Melayu, Sejarah and Matematik
// (the subjects' fields in that order): which headline figures count it.
TEST(Tally, HeadlineFiguresOfOneCandidate) {
    constexpr GradeScheme NEW = GradeScheme::APLUS_G, OLD = GradeScheme::A1_G9;
    struct Case {
        GradeScheme scheme;
        char hadir;
        const char* grades;
        Headline want;  // semua_a, semua_a_plus, min_c_semua, lulus_semua, gagal_min_satu, layak_sijil
    };
    const std::vector<Case> cases{
        {NEW, 'H', "000", {1, 1, 1, 1, 0, 1}},
        {NEW, 'H', "012", {1, 0, 1, 1, 0, 1}},
        {NEW, 'H', "036", {0, 0, 1, 1, 0, 1}},
        {NEW, 'H', "078", {0, 0, 0, 1, 0, 1}},
        {NEW, 'H', "0 0", {1, 1, 1, 1, 0, 0}},  // Sejarah not entered for: no certificate
        {NEW, 'H', "090", {0, 0, 0, 0, 1, 0}},  // Sejarah failed
        {NEW, 'H', "900", {0, 0, 0, 0, 1, 0}},
        {NEW, 'H', "T00", {0, 0, 0, 0, 0, 0}},  // "T" is neither a pass nor an A
        {NEW, 'H', "00a", {0, 0, 0, 0, 0, 1}},  // no grade of the scheme: as "T"
        {NEW, 'H', "   ", {0, 0, 0, 0, 0, 0}},  // no subject: in none
        {NEW, 'X', "000", {0, 0, 0, 0, 0, 0}},  // absent: not counted
        {NEW, ' ', "000", {0, 0, 0, 0, 0, 0}},
        {OLD, 'H', "122", {1, 0, 1, 1, 0, 0}},  // 1A and 2A are the A band
        {OLD, 'H', "136", {0, 0, 1, 1, 0, 0}},
        {OLD, 'H', "189", {0, 0, 0, 0, 1, 0}},
        {OLD, 'H', "011", {0, 0, 0, 0, 0, 0}},  // "0" is no grade in a 1A-9G set
    };
    for (const Case& c : cases) {
        FigureTally t({{"1103", "BM"}, {"1249", "SEJ"}, {"1449", "MT"}}, {}, c.scheme);
        t.add("5A", c.hadir, 0, 0, c.grades);
        EXPECT_EQ(t.figures().headline, c.want) << int(c.scheme) << " " << c.hadir << " \"" << c.grades << "\"";
    }
}

TEST(Tally, AnAplusGradeCountsAsZero) {
    FigureTally t({{"1103", "BM"}}, {"5A"}, GradeScheme::APLUS_G);
    for (const char* g : {"0", "0", "9", "T", "X"}) t.add("5A", 'H', 0, 0, g);
    const SetFigures f = t.figures();
    EXPECT_EQ(f.gps, (Ratio{9, 3}));
    EXPECT_EQ(f.subjects[0].aplus, 2);
    EXPECT_EQ(grade_counts(f.subjects[0], GradeScheme::APLUS_G),
              (std::vector<long long>{2, 0, 0, 0, 0, 0, 0, 0, 0, 1}));
    EXPECT_EQ(ratio_text(gps_percent(f.gps)), "66.67");  // (9 - 3) / 9
    EXPECT_EQ(ratio_text(gps_percent({54, 21})), "71.43");
    EXPECT_EQ(ratio_text(gps_percent({0, 5})), "100.00");
    EXPECT_EQ(ratio_text(gps_percent({9, 1})), "0.00");
    EXPECT_EQ(gps_percent({}).den, 0);  // no grade, no figure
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
