/*
 * Checks the grading rules with tables of inputs and expected results, from single grade codes up
 * to a candidate's whole tally, then the texts built from counts. Grades travel as a string with
 * one character per subject, and a grade scheme decides what each character means. The default
 * calls use the 1A-9G rule, while calls given APLUS_G also take subject codes. Each test loops
 * over its own rows and uses non-fatal expectations, so one bad row does not hide the later ones.
 * No test changes shared state, so they can run in any order.
 */
#include "analysis/grade.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

struct ResultCase {
    const char* what;
    // One character per subject. In this two-argument form the first character alone decides
    // LULUS_BM, so the order of the string matters.
    std::string_view grades;
    // Passed separately from the string because LULUS_SEMU compares JUM_LULUS with this number:
    // "11" with 3 gives two passes out of three, hence 2.
    int JUM_MP;
    // The flags are coded, not boolean. LULUS_SEMU is 1 when the passes equal JUM_MP and 2
    // otherwise; LULUS_BM is 1 for a pass, 2 for a 9, and 3 for a T or an empty string.
    CandidateResult expected;
};

// A field left out of an initializer keeps its default, and the whole struct is compared, so a
// stray count in an unlisted field fails too. For "4468T" with 5 subjects, the two 4s give JUM_B
// 2, the 6 gives JUM_C 1 and the 8 gives JUM_DE 1. T adds to no band, so JUM_LULUS is 4, which
// differs from 5 and makes LULUS_SEMU 2. An empty string with 0 subjects compares 0 with 0 and so
// counts as passing everything.
const ResultCase RESULT_CASES[] = {
    {"eight grades", "1123579T", 8,
     {.BIL_A1 = 2, .BIL_A2 = 1, .JUM_A = 3, .BIL_B3 = 1, .JUM_B = 1, .BIL_C5 = 1, .JUM_C = 1,
      .BIL_D7 = 1, .JUM_DE = 1, .BIL_G9 = 1, .JUM_LULUS = 6, .LULUS_SEMU = 2, .LULUS_BM = 1}},
    {"six grades with a fail and an absence", "12259T", 6,
     {.BIL_A1 = 1, .BIL_A2 = 2, .JUM_A = 3, .BIL_C5 = 1, .JUM_C = 1, .BIL_G9 = 1,
      .JUM_LULUS = 4, .LULUS_SEMU = 2, .LULUS_BM = 1}},
    {"all passed", "12345678", 8,
     {.BIL_A1 = 1, .BIL_A2 = 1, .JUM_A = 2, .BIL_B3 = 1, .BIL_B4 = 1, .JUM_B = 2, .BIL_C5 = 1,
      .BIL_C6 = 1, .JUM_C = 2, .BIL_D7 = 1, .BIL_E8 = 1, .JUM_DE = 2, .JUM_LULUS = 8,
      .LULUS_SEMU = 1, .LULUS_BM = 1}},
    {"one T among passes fails LULUS_SEMU", "4468T", 5,
     {.BIL_B4 = 2, .JUM_B = 2, .BIL_C6 = 1, .JUM_C = 1, .BIL_E8 = 1, .JUM_DE = 1,
      .JUM_LULUS = 4, .LULUS_SEMU = 2, .LULUS_BM = 1}},
    {"first grade 9", "91", 2,
     {.BIL_A1 = 1, .JUM_A = 1, .BIL_G9 = 1, .JUM_LULUS = 1, .LULUS_SEMU = 2, .LULUS_BM = 2}},
    {"first grade T", "T1", 2,
     {.BIL_A1 = 1, .JUM_A = 1, .JUM_LULUS = 1, .LULUS_SEMU = 2, .LULUS_BM = 3}},
    {"absent from the examination: counted from its grades", "TTT", 3,
     {.LULUS_SEMU = 2, .LULUS_BM = 3}},
    {"absent from the examination but holding passes", "28", 2,
     {.BIL_A2 = 1, .JUM_A = 1, .BIL_E8 = 1, .JUM_DE = 1, .JUM_LULUS = 2, .LULUS_SEMU = 1,
      .LULUS_BM = 1}},
    {"no subjects", "", 0, {.LULUS_SEMU = 1, .LULUS_BM = 3}},
    {"JUM_MP decides LULUS_SEMU, not the number of grades", "11", 3,
     {.BIL_A1 = 2, .JUM_A = 2, .JUM_LULUS = 2, .LULUS_SEMU = 2, .LULUS_BM = 1}},
};

TEST(CandidateResultRule, Cases) {
    for (const auto& c : RESULT_CASES)
        EXPECT_EQ(candidate_result(c.grades, c.JUM_MP), c.expected) << c.what;
}

TEST(CandidateResultRule, FieldNamesFollowTheFileOrder) {
    CandidateResult r = candidate_result("1123579T", 8);
    std::vector<int> values;
    for (auto [name, member] : RESULT_FIELDS) values.push_back(r.*member);
    // Walking the table of member pointers pins the column order: each band's counts come before
    // its JUM_ total, and the zeros for 4, 6 and 8 must keep their places.
    EXPECT_EQ(values, (std::vector<int>{2, 1, 3, 1, 0, 1, 1, 0, 1, 1, 0, 1, 1, 6, 2, 1}));
    EXPECT_EQ(RESULT_FIELDS.front().first, "Bil_A1");
    EXPECT_EQ(RESULT_FIELDS.back().first, "Lulus_BM");
}

// What the grade model says of one code in a scheme.
struct GradeCodeCase {
    char code;
    // Tally positions start at 1; 0 marks a character that is no grade in the scheme, and its
    // label is then empty.
    int index;
    std::string_view label;
    bool passes;
};

TEST(GradeCodes, TallyIndexLabelAndPass) {
    const GradeCodeCase cases[] = {
        {'1', 1, "1A", true},  {'2', 2, "2A", true},  {'3', 3, "3B", true},
        {'4', 4, "4B", true},  {'5', 5, "5C", true},  {'6', 6, "6C", true},
        {'7', 7, "7D", true},  {'8', 8, "8E", true},  {'9', 9, "9G", false},
        {'T', 10, "TH", false}, {' ', 0, "", false},  {'t', 0, "", false},
        {'0', 0, "", false},   {'A', 0, "", false},   {'\0', 0, "", false},
    };
    for (const auto& c : cases) {
        // The code is printed as a number because the rows include a space and a null character,
        // which would be unreadable in a failure message.
        EXPECT_EQ(grade_tally_index(c.code), c.index) << int(c.code);
        EXPECT_EQ(grade_label(c.code), c.label) << int(c.code);
        EXPECT_EQ(grade_passes(c.code), c.passes) << int(c.code);
    }
}

// A+-G: grades with their subject codes, in ascending code order.
struct AplusCase {
    const char* what;
    std::string_view grades;
    // Parallel to grades: entry i is the subject of character i. It may be longer than grades, and
    // the surplus entries then go unused.
    std::vector<std::string> codes;
    CandidateResult expected;
};

TEST(CandidateResultRuleAplus, Cases) {
    // 1103 is Bahasa Melayu and 1249 is Sejarah, so in the rows using this list positions 0 and 2
    // decide LAYAKSIJIL. It is 1 only when both are passed: "1192" puts the 9 on 1249 and gives 2,
    // although 1103 is passed.
    const std::vector<std::string> five{"1103", "1119", "1249", "1449", "1511"};
    const AplusCase cases[] = {
        {"A+ counted in the A band, every grade value", "0123456789",
         {"1103", "1119", "1223", "1249", "1449", "1511", "3472", "4531", "4541", "4551"},
         {.BIL_APLUS = 1, .BIL_A1 = 1, .BIL_A2 = 1, .JUM_A = 3, .BIL_B3 = 1, .BIL_B4 = 1,
          .JUM_B = 2, .BIL_C5 = 1, .BIL_C6 = 1, .JUM_C = 2, .BIL_D7 = 1, .BIL_E8 = 1,
          .JUM_DE = 2, .BIL_G9 = 1, .JUM_LULUS = 9, .LULUS_SEMU = 2, .LULUS_BM = 1,
          .LAYAKSIJIL = 1}},
        {"all A+, eligible", "00000", five,
         {.BIL_APLUS = 5, .JUM_A = 5, .JUM_LULUS = 5, .LULUS_SEMU = 1, .LULUS_BM = 1,
          .LAYAKSIJIL = 1}},
        {"Sejarah absent: not eligible", "00T00", five,
         {.BIL_APLUS = 4, .JUM_A = 4, .JUM_LULUS = 4, .LULUS_SEMU = 2, .LULUS_BM = 1,
          .LAYAKSIJIL = 2}},
        {"Sejarah failed: not eligible", "1192", five,
         {.BIL_A1 = 2, .BIL_A2 = 1, .JUM_A = 3, .BIL_G9 = 1, .JUM_LULUS = 3, .LULUS_SEMU = 2,
          .LULUS_BM = 1, .LAYAKSIJIL = 2}},
        {"Sejarah with E passes", "8888", five,
         {.BIL_E8 = 4, .JUM_DE = 4, .JUM_LULUS = 4, .LULUS_SEMU = 1, .LULUS_BM = 1,
          .LAYAKSIJIL = 1}},
        {"Bahasa Melayu found by code, not position", "09", {"1000", "1103"},
         {.BIL_APLUS = 1, .JUM_A = 1, .BIL_G9 = 1, .JUM_LULUS = 1, .LULUS_SEMU = 2,
          .LULUS_BM = 2, .LAYAKSIJIL = 2}},
        {"Bahasa Melayu absent", "T0", {"1103", "1249"},
         {.BIL_APLUS = 1, .JUM_A = 1, .JUM_LULUS = 1, .LULUS_SEMU = 2, .LULUS_BM = 3,
          .LAYAKSIJIL = 2}},
        {"without Bahasa Melayu", "00", {"1119", "1249"},
         {.BIL_APLUS = 2, .JUM_A = 2, .JUM_LULUS = 2, .LULUS_SEMU = 1, .LULUS_BM = 2,
          .LAYAKSIJIL = 2}},
        {"a code of no grade is not counted", "0X", {"1103", "1249"},
         {.BIL_APLUS = 1, .JUM_A = 1, .JUM_LULUS = 1, .LULUS_SEMU = 2, .LULUS_BM = 1,
          .LAYAKSIJIL = 2}},
    };
    for (const auto& c : cases) {
        // The number of characters serves as the subject count, so an unknown one such as the X in
        // "0X" still counts as a subject: one pass out of two leaves LULUS_SEMU at 2.
        const int n = int(c.grades.size());
        EXPECT_EQ(candidate_result(c.grades, c.codes, n, GradeScheme::APLUS_G), c.expected)
            << c.what;
    }
    // A 1A-9G set keeps its rule whatever the codes: "0" is no grade there.
    EXPECT_EQ(candidate_result("019", five, 3, GradeScheme::A1_G9), candidate_result("019", 3));
    EXPECT_EQ(candidate_result("019", five, 3, GradeScheme::A1_G9).BIL_APLUS, 0);
}

TEST(CandidateResultRuleAplus, FieldNamesFollowTheFileOrder) {
    const std::vector<std::string> codes{"1103", "1249", "1449"};
    const CandidateResult r = candidate_result("029", codes, 3, GradeScheme::APLUS_G);
    std::vector<int> values;
    for (auto [name, member] : result_fields(GradeScheme::APLUS_G)) values.push_back(r.*member);
    // Eighteen values, two more than the other scheme: BIL_APLUS leads and LAYAKSIJIL closes. In
    // "029" the A+ and the A- make JUM_A 2, the nine zeros cover the B, C and D/E columns, and the
    // 9 leaves two passes out of three.
    EXPECT_EQ(values, (std::vector<int>{1, 0, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 2, 1, 1}));
    EXPECT_EQ(result_fields(GradeScheme::APLUS_G).front().first, "BIL_APLUS");
    EXPECT_EQ(result_fields(GradeScheme::APLUS_G).back().first, "LAYAKSIJIL");
    EXPECT_EQ(result_fields(GradeScheme::A1_G9).size(), 16u);
}

TEST(GradeCodesAplus, TallyIndexLabelPassAndWrittenForm) {
    // Code '0' takes position 1 here, so each digit sits one place later than its own value and T
    // moves to 11.
    const GradeCodeCase cases[] = {
        {'0', 1, "A+", true}, {'1', 2, "A", true},   {'2', 3, "A-", true}, {'3', 4, "B+", true},
        {'4', 5, "B", true},  {'5', 6, "C+", true},  {'6', 7, "C", true},  {'7', 8, "D", true},
        {'8', 9, "E", true},  {'9', 10, "G", false}, {'T', 11, "TH", false},
        {' ', 0, "", false},  {'A', 0, "", false},   {'t', 0, "", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(grade_tally_index(c.code, GradeScheme::APLUS_G), c.index) << c.code;
        EXPECT_EQ(grade_label(c.code, GradeScheme::APLUS_G), c.label) << c.code;
        EXPECT_EQ(grade_passes(c.code, GradeScheme::APLUS_G), c.passes) << c.code;
        // Codes that are no grade share the empty label, so there is nothing to convert back and
        // the round trip is limited to real grades.
        if (c.index) {
            EXPECT_EQ(grade_code_of(c.label, GradeScheme::APLUS_G), c.code) << c.label;
        }
    }
    // Written forms are matched without regard to case, unlike the one-character codes, where 't'
    // is no grade. A label from the other scheme, or a bare code such as "0", gives no value.
    EXPECT_EQ(grade_code_of("a-", GradeScheme::APLUS_G), '2');
    EXPECT_EQ(grade_code_of("th", GradeScheme::APLUS_G), 'T');
    EXPECT_EQ(grade_code_of("1A", GradeScheme::APLUS_G), std::nullopt);
    EXPECT_EQ(grade_code_of("A+", GradeScheme::A1_G9), std::nullopt);
    EXPECT_EQ(grade_code_of("9g", GradeScheme::A1_G9), '9');
    EXPECT_EQ(grade_code_of("0", GradeScheme::A1_G9), std::nullopt);
    EXPECT_EQ(grade_labels(GradeScheme::APLUS_G).size(), 10u);
    EXPECT_EQ(grade_labels(GradeScheme::A1_G9).front(), "1A");
    EXPECT_EQ(a1_pattern(3, 9, GradeScheme::APLUS_G), "03(A+)/9MP");
    EXPECT_EQ(a1_pattern(3, 9, GradeScheme::A1_G9), "03(A1)/9MP");
}

TEST(RaceSex, RowsAndCodesOutsideTheTable) {
    struct Case {
        char race, sex;
        // Races 1 to 5 combined with sexes 1 and 2 have rows. The letters L and P appear in the
        // labels but are not accepted as codes.
        std::string_view label;  // empty: no race/sex row
    };
    const Case cases[] = {
        {'1', '1', "Melayu(L)"}, {'1', '2', "Melayu(P)"}, {'2', '1', "Cina(L)"},
        {'3', '2', "India(P)"},  {'4', '1', "Lain(L)"},   {'5', '2', "Asing(P)"},
        {'0', '1', ""},          {'6', '1', ""},          {' ', '2', ""},
        {'1', '3', ""},          {'1', ' ', ""},          {'L', 'P', ""},
    };
    for (const auto& c : cases) {
        int row = race_sex_row(c.race, c.sex);
        if (c.label.empty())
            EXPECT_EQ(row, -1) << c.race << c.sex;
        else
            EXPECT_EQ(row >= 0 ? RACE_SEX_LABELS[row] : "", c.label) << c.race << c.sex;
    }
}

TEST(PassCountColumns, MainAndExtraColumns) {
    struct Case {
        char KEHADIRAN;
        int JUM_LULUS, LULUS_SEMU, LULUS_BM;
        // The main column, then whether LULUS_SEMU is 1 and whether LULUS_BM is 1. A main column
        // of 0 means none applies, which is why zero passes need COL_L0 of their own.
        PassColumns expected;
    };
    const Case cases[] = {
        {'H', 9, 1, 1, {9, true, true}},
        {'H', 12, 2, 2, {12, false, false}},
        {'H', 1, 2, 1, {1, false, true}},
        {'H', 0, 2, 3, {COL_L0, false, false}},   // sat, absent from every subject
        {'X', 0, 2, 3, {COL_TIDAK_HADI, false, false}},
        {'X', 7, 1, 1, {COL_TIDAK_HADI, true, true}},  // extras whatever the main column
        {' ', 3, 2, 1, {3, false, true}},         // only "X" is absent
        {'H', 13, 2, 1, {0, false, true}},        // an edited count beyond 12: no L column
        {'H', -1, 2, 2, {0, false, false}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pass_count_columns(c.KEHADIRAN, c.JUM_LULUS, c.LULUS_SEMU, c.LULUS_BM),
                  c.expected)
            << c.KEHADIRAN << c.JUM_LULUS;
}

TEST(A1Pattern, Text) {
    EXPECT_EQ(a1_pattern(3, 9), "03(A1)/9MP");
    EXPECT_EQ(a1_pattern(10, 12), "10(A1)/12MP");
    EXPECT_EQ(a1_pattern(0, 10), "00(A1)/10MP");
    EXPECT_EQ(a1_pattern(9, 11), "09(A1)/11MP");
}

TEST(A1Pattern, DescendingCharacterOrder) {
    std::vector<std::string> patterns, expected;
    for (int a1 : {10, 3}) {
        // M sorts above the digits, so "1MP" comes before "12MP", "11MP" and "10MP" in descending
        // order, and 0 comes last. Sorting by the numeric subject count would break this sequence.
        for (int mp : {9, 8, 7, 6, 5, 4, 3, 2, 1, 12, 11, 10, 0})
            expected.push_back(a1_pattern(a1, mp));
    }
    // The first 13 entries belong to 10(A1), so these three land between that group and 03(A1).
    // The zero padding is what lets 09 sort below 10 as text.
    expected.insert(expected.begin() + 13, a1_pattern(9, 1));
    expected.insert(expected.begin() + 14, a1_pattern(9, 11));
    expected.insert(expected.begin() + 15, a1_pattern(9, 10));
    patterns = expected;
    // A fixed seed keeps the starting order repeatable. No two patterns are equal, so exactly one
    // sorted order exists and the result does not depend on a stable sort.
    std::shuffle(patterns.begin(), patterns.end(), std::mt19937{7});
    sort_a1_patterns(patterns);
    EXPECT_EQ(patterns, expected);

    const std::vector<std::string> spelled{"03(A1)/9MP", "03(A1)/1MP", "03(A1)/12MP",
                                           "03(A1)/10MP"};
    // Literal strings tie the comparator to the text itself, independently of how a1_pattern
    // builds it.
    EXPECT_TRUE(std::is_sorted(spelled.begin(), spelled.end(), [](auto& a, auto& b) {
        return a1_pattern_before(a, b);
    }));
}

TEST(NumberText, Counts) {
    EXPECT_EQ(count_text(0), "0");
    EXPECT_EQ(count_text(7), "7");
    EXPECT_EQ(count_text(124), "124");
}

TEST(NumberText, PercentagesRoundExactlyHalfAwayFromZero) {
    struct Case {
        long long part, whole;
        std::string_view text;
    };
    // The share is taken in hundredths of a percent and rounded once: 1 of 800 is 0.125, giving
    // 0.13, and -1 of 800 gives -0.13. 1 of 40000 is 0.0025, below the half, and stays 0.00. A
    // whole of zero yields 0.00 instead of a division.
    const Case cases[] = {
        {1, 3, "33.33"},    {2, 3, "66.67"},       {0, 0, "0.00"},      {5, 0, "0.00"},
        {3, 3, "100.00"},   {1, 8, "12.50"},       {1, 16, "6.25"},     {1, 200, "0.50"},
        {1, 400, "0.25"},   {1, 800, "0.13"},      {11, 200, "5.50"},   {10, 40, "25.00"},
        {0, 7, "0.00"},     {1, 6, "16.67"},       {1, 40000, "0.00"},  {1, 20000, "0.01"},
        {3, 20000, "0.02"},  // 0.015 exactly: a double holds it below the half
        {7, 800, "0.88"},   {123456, 1000000, "12.35"}, {-1, 800, "-0.13"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(percentage_text(c.part, c.whole), c.text) << c.part << "/" << c.whole;
}

TEST(NumberText, CutToFieldKeepsLeadingCharacters) {
    // Cutting drops characters without rounding: "100.00" has six, so a width of 5 loses the last
    // zero. Text that already fits comes back unpadded, and an empty text stays empty.
    EXPECT_EQ(cut_to_field(percentage_text(3, 3), 5), "100.0");
    EXPECT_EQ(cut_to_field(percentage_text(3, 3), 6), "100.00");
    EXPECT_EQ(cut_to_field("33.33", 5), "33.33");
    EXPECT_EQ(cut_to_field("Melayu(L)", 9), "Melayu(L)");
    EXPECT_EQ(cut_to_field("", 5), "");
}

}  // namespace
