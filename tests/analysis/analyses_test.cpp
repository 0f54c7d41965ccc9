/*
 * Checks the analysis tables against rows worked out by hand and against a second way of counting.
 * Small candidates are built with their stored result fields, run through ANAL_PANGK, ANAL_AGREG
 * or ANAL_SUBJE, and the text rows that come back are compared by row label and field name or as
 * whole joined lines. The cases run first with grades 1A to 9G, then with A+ to G. The last test
 * lays the same records out as packed bytes and as separate objects and requires equal tables from
 * both, with the subject totals recounted by a plain loop.
 */
#include "analysis/analyses.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// A candidate of race/sex "11" (Melayu, L) ... "52" (Asing, P) whose stored
// result fields follow the rule; grades[i] is also the grade in subject i.
ResultRecord candidate(std::string_view race_sex, char KEHADIRAN, std::string_view grades,
                       std::string NO_KELAS = "A") {
    ResultRecord r;
    r.NO_KELAS = std::move(NO_KELAS);
    r.KETURUNAN = race_sex[0];
    r.JANTINA = race_sex[1];
    r.KEHADIRAN = KEHADIRAN;
    // The number of subjects is the length of the grade string, blanks included: "11119" is a
    // candidate of five subjects. It has to be set before candidate_result, which takes it as an
    // argument.
    r.JUM_MP = int(grades.size());
    r.result = candidate_result(grades, r.JUM_MP);
    r.grades = grades;
    return r;
}

const std::vector<ResultRecord> NONE;  // no candidate rows

// The braces pick the vector's constructor of a count and a value, because a number does not
// convert to a ResultRecord. The cast is needed since an int would be a narrowing conversion
// inside braces.
std::vector<ResultRecord> times(int n, const ResultRecord& r) { return {std::size_t(n), r}; }

// Puts the groups one after another in the order given, so a case can be written as "six of these,
// four of those".
std::vector<ResultRecord> joined(std::initializer_list<std::vector<ResultRecord>> parts) {
    std::vector<ResultRecord> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// A row's texts follow its table's fields; a subject grade row may have
// room for more texts than its scheme's table has fields.
template <std::size_t N, std::size_t M>
const std::string& text(const AnalysisRow<N>& row, const std::array<TableField, M>& fields,
                        std::string_view field) {
    static_assert(M <= N);
    std::size_t i = field_index(fields, field);
    // An index of M or more means that the table has no such field. EXPECT is used because the
    // ASSERT macros return without a value and cannot stand in a function that returns one; at()
    // still stops an index beyond the texts themselves.
    EXPECT_LT(i, M) << field;
    return row.texts.at(i);
}

template <std::size_t N, std::size_t M>
std::vector<std::string> column(const std::vector<AnalysisRow<N>>& rows,
                                const std::array<TableField, M>& fields, std::string_view field) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(text(r, fields, field));
    return out;
}

// Every text fits its field, as the store will keep it; a row has none
// past its table's fields.
template <std::size_t N, std::size_t M>
void expect_fits(const std::vector<AnalysisRow<N>>& rows, const std::array<TableField, M>& fields) {
    // Texts past the table's own fields are held to width 0, which means they must be empty.
    for (const auto& r : rows)
        for (std::size_t i = 0; i < N; ++i) EXPECT_LE(r.texts[i].size(), i < M ? fields[i].width : 0);
}

// Builds the row labels shared by the pass count table and one subject's block: ten race/sex
// labels, "Jumlah" and "Peratus", twelve in all, then the classes in the order given.
std::vector<std::string> labels_then(std::vector<std::string> tail) {
    std::vector<std::string> out(RACE_SEX_LABELS.begin(), RACE_SEX_LABELS.end());
    out.insert(out.end(), {"Jumlah", "Peratus"});
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
}

// Expected text of one field of the row labelled `row` (a race/sex label,
// "Jumlah", "Peratus" or a class code).
struct Cell {
    std::string row, field, text;
};

template <std::size_t N, std::size_t M>
void expect_cells(const std::vector<AnalysisRow<N>>& rows, const std::array<TableField, M>& fields,
                  const std::vector<Cell>& cells, const char* what) {
    // The first row with the label is the one checked, so in a table of several subjects the cells
    // are those of the first subject. A label that is not found ends this call through ASSERT and
    // skips its remaining cells, but the calling test goes on, which is why the message names the
    // case.
    for (const auto& c : cells) {
        auto at = std::find_if(rows.begin(), rows.end(), [&](const auto& r) {
            return text(r, fields, "Keturunan") == c.row;
        });
        ASSERT_NE(at, rows.end()) << what << ": no row " << c.row;
        EXPECT_EQ(text(*at, fields, c.field), c.text) << what << ": " << c.row << "." << c.field;
    }
}

// ---------------------------------------------------------------- lists

TEST(SetLists, ClassAndSubjectListsAreTrimmedInTableOrder) {
    // A blank class or subject stays in the list as an empty string rather than being dropped.
    // Positions have to survive: subject i belongs to grade i of a candidate, and in GET_NAMAKO
    // the codes and the names run side by side.
    EXPECT_EQ(DAPAT_KELA({"5A", " B", "  ", "C "}),
              (std::vector<std::string>{"5A", "B", "", "C"}));
    const std::vector<SubjectRow> subjects{
        {"1103   ", "Bahasa Melayu                     "}, {"       ", "  "}, {" 1449", "Matematik"}};
    EXPECT_EQ(DAPAT_SUB(subjects), (std::vector<std::string>{"1103", "", "1449"}));
    EXPECT_EQ(GET_NAMAKO(subjects), (SubjectNames{{"1103", "", "1449"},
                                                  {"Bahasa Melayu", "", "Matematik"}}));
}

// ----------------------------------------------------------- pass count

TEST(PassCount, RowOrderAndSections) {
    // The blank class in the middle must get its own row in the order given. The section field is
    // "1" for the ten race/sex rows with Jumlah and Peratus, and "2" for the class rows.
    auto rows = ANAL_PANGK({candidate("11", 'H', "1")}, {"5A", "", "5B"});
    EXPECT_EQ(column(rows, PANGKAT_FIELDS, "Keturunan"), labels_then({"5A", "", "5B"}));
    std::vector<std::string> sections(12, "1");
    sections.insert(sections.end(), 3, "2");
    EXPECT_EQ(column(rows, PANGKAT_FIELDS, "NoKelas"), sections);
}

TEST(PassCount, NoCandidatesGivesTwelveZeroRowsAndNoClassRow) {
    // With nobody to count, the percentages must come out as "0.00" although there is nothing to
    // divide by. Rows 0 to 10 are the race/sex rows and Jumlah, their counts starting at field 2
    // after the section and the label. Row 11 is Peratus, where absent, sat and registered have no
    // percentage and stay blank.
    auto rows = ANAL_PANGK(NONE, {});
    ASSERT_EQ(rows.size(), 12u);
    EXPECT_EQ(column(rows, PANGKAT_FIELDS, "Keturunan"), labels_then({}));
    for (std::size_t i = 0; i < 11; ++i)
        for (std::size_t f = 2; f < PANGKAT_FIELDS.size(); ++f) EXPECT_EQ(rows[i].texts[f], "0");
    for (std::string_view f : {"L12", "L1", "L0", "LULUS_SEMU", "Lulus_BM"})
        EXPECT_EQ(text(rows[11], PANGKAT_FIELDS, f), "0.00") << f;
    for (std::string_view f : {"TIDAK_HADI", "AMBIL", "DAFTAR"})
        EXPECT_EQ(text(rows[11], PANGKAT_FIELDS, f), "") << f;
}

// One table-driven case: `what` names it in a failure, and `expected` lists just the cells of
// interest. The row labels and field widths are checked for the whole table by the test itself.
struct PassCountCase {
    const char* what;
    std::vector<ResultRecord> records;
    std::vector<std::string> classes;
    std::vector<Cell> expected;
};

// The first case adds up like this. 6 + 4 + 20 + 10 candidates sat, so AMBIL is 40, and the two
// marked X bring DAFTAR to 42. Ten have nine passes, so L9 is 10 and 25.00 per cent. "11119" has
// four passes, giving L4 20 and 50.00. "9999" has none, giving L0 10. The pass in the first
// subject, Lulus_BM, is held by 30 of 40, which is 75.00. Class B sat 4 + 10 = 14 and registered
// 16.
const std::vector<PassCountCase>& pass_count_cases() {
    // Percentages are taken of those who sat. One hundred per cent reads "100.0" in the Peratus
    // row, five characters like "25.00". Candidates whose race or sex code has no row are missing
    // from Jumlah but present in their class: in that case Jumlah has DAFTAR 1 while class A has
    // 4. Conversely, a class code that is not in the list counts in Jumlah and gets no row, as "Z"
    // does.
    static const std::vector<PassCountCase> cases{
        {"40 sat, 2 absent, 10 passed exactly nine",
         joined({times(6, candidate("11", 'H', "111111111", "A")),
                 times(4, candidate("22", 'H', "123451234", "B")),
                 times(20, candidate("12", 'H', "11119", "A")),
                 times(10, candidate("31", 'H', "9999", "B")),
                 times(2, candidate("52", 'X', "TTTTT", "B"))}),
         {"A", "B"},
         {{"Jumlah", "AMBIL", "40"},      {"Jumlah", "DAFTAR", "42"},
          {"Jumlah", "TIDAK_HADI", "2"},  {"Jumlah", "L9", "10"},
          {"Jumlah", "L4", "20"},         {"Jumlah", "L0", "10"},
          {"Jumlah", "LULUS_SEMU", "10"}, {"Jumlah", "Lulus_BM", "30"},
          {"Peratus", "L9", "25.00"},     {"Peratus", "L4", "50.00"},
          {"Peratus", "L0", "25.00"},     {"Peratus", "LULUS_SEMU", "25.00"},
          {"Peratus", "Lulus_BM", "75.00"}, {"Peratus", "L12", "0.00"},
          {"Melayu(L)", "L9", "6"},       {"Cina(P)", "L9", "4"},
          {"Melayu(P)", "L4", "20"},      {"Melayu(P)", "LULUS_SEMU", "0"},
          {"India(L)", "L0", "10"},       {"India(L)", "Lulus_BM", "0"},
          {"Asing(P)", "TIDAK_HADI", "2"}, {"Asing(P)", "DAFTAR", "2"},
          {"A", "AMBIL", "26"},           {"A", "L9", "6"},
          {"B", "AMBIL", "14"},           {"B", "DAFTAR", "16"},
          {"B", "TIDAK_HADI", "2"}}},
        {"X counts in TIDAK_HADI and DAFTAR only",
         {candidate("21", 'X', "TTTT")},
         {"A"},
         {{"Cina(L)", "TIDAK_HADI", "1"}, {"Cina(L)", "DAFTAR", "1"},
          {"Cina(L)", "AMBIL", "0"},      {"Cina(L)", "L0", "0"},
          {"Cina(L)", "L4", "0"},         {"Cina(L)", "LULUS_SEMU", "0"},
          {"Cina(L)", "Lulus_BM", "0"},   {"A", "TIDAK_HADI", "1"},
          {"A", "DAFTAR", "1"},           {"A", "AMBIL", "0"}}},
        {"present but absent from every subject is in L0",
         {candidate("41", 'H', "TTTT")},
         {"A"},
         {{"Lain(L)", "L0", "1"},       {"Lain(L)", "AMBIL", "1"},
          {"Lain(L)", "TIDAK_HADI", "0"}, {"Peratus", "L0", "100.0"}}},
        {"everyone passing everything",
         joined({times(3, candidate("11", 'H', "123")), times(2, candidate("32", 'H', "888"))}),
         {"A"},
         {{"Peratus", "LULUS_SEMU", "100.0"}, {"Peratus", "Lulus_BM", "100.0"},
          {"Peratus", "L3", "100.0"},         {"Peratus", "L2", "0.00"},
          {"Jumlah", "L3", "5"}}},
        {"nobody sat: 0.00 and blanks",
         times(3, candidate("12", 'X', "TT")),
         {"A"},
         {{"Peratus", "L0", "0.00"},       {"Peratus", "L1", "0.00"},
          {"Peratus", "LULUS_SEMU", "0.00"}, {"Peratus", "Lulus_BM", "0.00"},
          {"Peratus", "TIDAK_HADI", ""},   {"Peratus", "AMBIL", ""},
          {"Peratus", "DAFTAR", ""},       {"Jumlah", "TIDAK_HADI", "3"},
          {"Jumlah", "AMBIL", "0"},        {"Jumlah", "DAFTAR", "3"}}},
        {"codes outside the race and sex tables count in their class only",
         {candidate("61", 'H', "11", "A"), candidate("13", 'H', "11", "A"),
          candidate("  ", 'H', "11", "A"), candidate("11", 'H', "9", "A")},
         {"A"},
         {{"Jumlah", "DAFTAR", "1"}, {"Jumlah", "L2", "0"},
          {"Melayu(L)", "L0", "1"},  {"Lain(L)", "L2", "0"},
          {"Peratus", "L0", "100.0"}, {"A", "DAFTAR", "4"},
          {"A", "L2", "3"},          {"A", "LULUS_SEMU", "3"}}},
        {"class codes are compared trimmed; a blank class is a class",
         {candidate("11", 'H', "1", " B"), candidate("11", 'H', "1", "B "),
          candidate("11", 'H', "1", "  "), candidate("11", 'H', "1", "Z")},
         {"B", ""},
         {{"B", "L1", "2"}, {"", "L1", "1"}, {"Jumlah", "L1", "4"}}},
    };
    return cases;
}

TEST(PassCount, Cases) {
    for (const auto& c : pass_count_cases()) {
        auto rows = ANAL_PANGK(c.records, c.classes);
        // The labels of the whole table come first, so a missing, extra or misplaced row shows up
        // even when no expected cell names it.
        EXPECT_EQ(column(rows, PANGKAT_FIELDS, "Keturunan"), labels_then(c.classes)) << c.what;
        expect_cells(rows, PANGKAT_FIELDS, c.expected, c.what);
        expect_fits(rows, PANGKAT_FIELDS);
    }
}

TEST(PassCount, ReadsTheStoredResultFieldsNotTheGrades) {
    // The grades and the stored fields are made to disagree: four times grade 9 is no pass, yet
    // the record says four passes, a full pass and a language pass. L4 at 1 with L0 at 0 shows
    // that the table took the stored numbers.
    ResultRecord r = candidate("11", 'H', "9999");
    r.result.JUM_LULUS = 4;
    r.result.LULUS_SEMU = 1;
    r.result.LULUS_BM = 1;
    auto rows = ANAL_PANGK({r}, {"A"});
    expect_cells(rows, PANGKAT_FIELDS,
                 {{"Melayu(L)", "L4", "1"}, {"Melayu(L)", "L0", "0"},
                  {"Melayu(L)", "LULUS_SEMU", "1"}, {"Melayu(L)", "Lulus_BM", "1"}},
                 "stored fields");
}

// ------------------------------------------------------------- 1A count

ResultRecord with_a1(std::string_view race_sex, int BIL_A1, int JUM_MP, char KEHADIRAN = 'H') {
    // No grades are given, and the two numbers that make up a pattern are set by hand after
    // candidate has filled the record. The A1 count and the number of subjects can therefore be
    // combined freely, even as 9 of 1.
    ResultRecord r = candidate(race_sex, KEHADIRAN, "");
    r.result.BIL_A1 = BIL_A1;
    r.JUM_MP = JUM_MP;
    return r;
}

TEST(A1Count, PatternListIsDistinctAndInDescendingCharacterOrder) {
    // Nine records with 3 of 9 twice give eight patterns. The order is that of the characters, not
    // of the numbers: "M" ranks above the digits, so "1MP" comes before "11MP" and "10MP", and
    // "9MP" before "12MP".
    std::vector<ResultRecord> records;
    for (auto [a1, mp] : {std::pair{3, 9}, {3, 10}, {3, 9}, {9, 11}, {9, 1}, {0, 5}, {9, 10},
                          {3, 12}, {3, 1}})
        records.push_back(with_a1("11", a1, mp));
    auto patterns = GET_A1(records);
    EXPECT_EQ(patterns, (std::vector<std::string>{"09(A1)/1MP", "09(A1)/11MP", "09(A1)/10MP",
                                                  "03(A1)/9MP", "03(A1)/1MP", "03(A1)/12MP",
                                                  "03(A1)/10MP", "00(A1)/5MP"}));
    // GET_NA1 gives the position counted from 1, and 0 for a pattern that is not in the list. When
    // a pattern occurs twice the later place wins, so "x" in x, y, x is 3.
    EXPECT_EQ(GET_NA1("03(A1)/12MP", patterns), 6);
    EXPECT_EQ(GET_NA1("09(A1)/1MP", patterns), 1);
    EXPECT_EQ(GET_NA1("03(A1)/2MP", patterns), 0);
    EXPECT_EQ(GET_NA1("x", {"x", "y", "x"}), 3);
    EXPECT_TRUE(GET_A1(NONE).empty());
}

TEST(A1Count, CountsBeyondTwoDigitsHaveTheirOwnRows) {
    // what a hand-edited record can hold: a negative count, three digits
    const std::vector<ResultRecord> records{with_a1("11", -1, 9),  with_a1("12", 3, 100),
                                            with_a1("11", 3, 9),   with_a1("12", -1, 9),
                                            with_a1("21", 99, 99), with_a1("11", 3, 100)};
    // A count below ten gets a "0" in front, and the minus sign is kept, so -1 becomes "0-1". That
    // pattern sorts last because "-" ranks below the digits. The two records of 3 in 100 subjects
    // share one row, with one Melayu_L and one Melayu_P.
    const auto rows = ANAL_AGREG(records);
    EXPECT_EQ(GET_A1(records), (std::vector<std::string>{"99(A1)/99MP", "03(A1)/9MP",
                                                         "03(A1)/100MP", "0-1(A1)/9MP"}));
    ASSERT_EQ(rows.size(), 4u);
    // Reads a text by field name without the check that text() makes; the names used below must be
    // fields of the table.
    auto at = [](const AgregatRow& r, std::string_view f) {
        return r.texts[field_index(AGREGAT_FIELDS, f)];
    };
    EXPECT_EQ(at(rows[0], "Bil_A"), "99(A1)/99MP");
    EXPECT_EQ(at(rows[0], "Cina_L"), "1");
    EXPECT_EQ(at(rows[2], "Bil_A"), "03(A1)/100MP");
    EXPECT_EQ(at(rows[2], "Melayu_L"), "1");
    EXPECT_EQ(at(rows[2], "Melayu_P"), "1");
    EXPECT_EQ(at(rows[3], "Bil_A"), "0-1(A1)/9MP");
    EXPECT_EQ(at(rows[3], "Jumlah"), "2");
}

TEST(A1Count, RowsCountEachRaceAndSex) {
    const std::vector<ResultRecord> records{
        with_a1("11", 3, 10), with_a1("11", 3, 9),  with_a1("11", 3, 9), with_a1("22", 3, 9),
        with_a1("52", 3, 9),  with_a1("41", 0, 8, 'X'),
        with_a1("71", 0, 3),  // race code outside the table: pattern listed, nobody counted
    };
    // The candidate marked X has a pattern and is counted, so attendance plays no part in this
    // table.
    auto rows = ANAL_AGREG(records);
    // Fields run: pattern, Jumlah, the ten race/sex counts, then the totals of L and of P. The
    // first row has four candidates, two of "11" and one each of "22" and "52", hence 2 for L and
    // 2 for P. The last row belongs to race code 7: its pattern is listed while the counts, Jumlah
    // included, stay 0.
    const std::vector<std::vector<std::string>> expected{
        {"03(A1)/9MP", "4", "2", "0", "0", "1", "0", "0", "0", "0", "0", "1", "2", "2"},
        {"03(A1)/10MP", "1", "1", "0", "0", "0", "0", "0", "0", "0", "0", "0", "1", "0"},
        {"00(A1)/8MP", "1", "0", "0", "0", "0", "0", "0", "1", "0", "0", "0", "1", "0"},
        {"00(A1)/3MP", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0"},
    };
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(std::vector<std::string>(rows[i].texts.begin(), rows[i].texts.end()),
                  expected[i])
            << i;
    expect_fits(rows, AGREGAT_FIELDS);
    // No records means no patterns and so no rows, unlike the pass count and subject tables, which
    // have their fixed rows even then.
    EXPECT_TRUE(ANAL_AGREG(NONE).empty());
}

// -------------------------------------------------------- subject grade

const std::vector<SubjectRow> TWO_SUBJECTS{{"1103   ", "Bahasa Melayu   "}, {"1449", "Matematik"}};

TEST(SubjectGrade, RowOrderPerSubject) {
    // Two subjects with ten race/sex rows, Jumlah, Peratus and two classes make two blocks of 14.
    // Row i of subject s is at s * 14 + i, and code and name are repeated trimmed on each row of
    // the block.
    auto rows = ANAL_SUBJE({candidate("11", 'H', "12")}, TWO_SUBJECTS, {"A", "B"});
    ASSERT_EQ(rows.size(), 2u * 14);
    auto labels = labels_then({"A", "B"});
    for (std::size_t s = 0; s < 2; ++s) {
        for (std::size_t i = 0; i < 14; ++i) {
            const GredRow& r = rows[s * 14 + i];
            EXPECT_EQ(text(r, GRED_FIELDS, "Keturunan"), labels[i]);
            EXPECT_EQ(text(r, GRED_FIELDS, "NoKelas"), i < 12 ? "1" : "2");
            EXPECT_EQ(text(r, GRED_FIELDS, "Kod_MP"), s == 0 ? "1103" : "1449");
            EXPECT_EQ(text(r, GRED_FIELDS, "MATAPELAJA"), s == 0 ? "Bahasa Melayu" : "Matematik");
        }
    }
}

TEST(SubjectGrade, NoCandidatesGivesZeroRowsForEverySubject) {
    // Without classes a block has 12 rows: 10 is the first subject's Jumlah, 11 its Peratus, and
    // 23 the Peratus of the second subject.
    auto rows = ANAL_SUBJE(NONE, TWO_SUBJECTS, {});
    ASSERT_EQ(rows.size(), 2u * 12);
    EXPECT_EQ(text(rows[10], GRED_FIELDS, "DAFTAR"), "0");
    EXPECT_EQ(text(rows[11], GRED_FIELDS, "A1"), "0.00");
    EXPECT_EQ(text(rows[23], GRED_FIELDS, "LULUS"), "0.00");
}

// Like PassCountCase, with the subject list added because a block of rows is made for each
// subject, including one with a blank code.
struct SubjectCase {
    const char* what;
    std::vector<ResultRecord> records;
    std::vector<SubjectRow> subjects;
    std::vector<std::string> classes;
    std::vector<Cell> expected;  // rows of the first subject
};

// In the first case the grades are 1, 9 and T. T is registered but did not sit, so DAFTAR is 3 and
// AMBIL 2; grade 9 is no pass, so LULUS is 1 and the rate 1 of 2, "50.00". A class row leaves the
// band sum Jum_A blank, and the Peratus row leaves blank what has no percentage.
const std::vector<SubjectCase>& subject_cases() {
    // The pass rate is wider in its own column than in the Peratus row: the same full rate reads
    // "100.00" under Peratus and "100.0" under LULUS. A byte outside 1 to 9 and T, such as a
    // blank, "t", "Z" or "0", is not even registered, whereas a candidate marked X with grade 3 is
    // counted.
    static const std::vector<SubjectCase> cases{
        {"grades 1, 9 and T",
         {candidate("11", 'H', "1"), candidate("11", 'H', "9"), candidate("11", 'H', "T")},
         TWO_SUBJECTS,
         {"A"},
         {{"Melayu(L)", "A1", "1"},      {"Melayu(L)", "G9", "1"},
          {"Melayu(L)", "TH", "1"},      {"Melayu(L)", "AMBIL", "2"},
          {"Melayu(L)", "DAFTAR", "3"},  {"Melayu(L)", "LULUS", "1"},
          {"Melayu(L)", "Peratus", "50.00"}, {"Melayu(L)", "Jum_A", "1"},
          {"Melayu(L)", "A2", "0"},      {"Jumlah", "Peratus", "50.00"},
          {"Jumlah", "DAFTAR", "3"},     {"Peratus", "A1", "50.00"},
          {"Peratus", "G9", "50.00"},    {"Peratus", "LULUS", "50.00"},
          {"Peratus", "A2", "0.00"},     {"Peratus", "TH", ""},
          {"Peratus", "Jum_A", ""},      {"Peratus", "AMBIL", ""},
          {"Peratus", "DAFTAR", ""},     {"Peratus", "Peratus", ""},
          {"Cina(P)", "DAFTAR", "0"},    {"Cina(P)", "Peratus", "0.00"},
          {"A", "AMBIL", "2"},           {"A", "DAFTAR", "3"},
          {"A", "Peratus", "50.00"},     {"A", "Jum_A", ""}}},
        {"a blank grade is not counted at all",
         {candidate("12", 'H', " 1", "A"), candidate("12", 'H', "2", "B")},
         TWO_SUBJECTS,
         {"A", "B"},
         {{"Melayu(P)", "DAFTAR", "1"}, {"Melayu(P)", "A2", "1"},
          {"A", "DAFTAR", "0"},         {"A", "Peratus", "0.00"},
          {"B", "DAFTAR", "1"}}},
        {"everyone who sat got 1",
         joined({times(2, candidate("11", 'H', "1")), {candidate("21", 'H', "T")}}),
         TWO_SUBJECTS,
         {"A"},
         {{"Peratus", "A1", "100.0"},     {"Peratus", "LULUS", "100.0"},
          {"Jumlah", "Peratus", "100.00"}, {"Melayu(L)", "Peratus", "100.00"},
          {"Cina(L)", "Peratus", "0.00"},  {"A", "Peratus", "100.00"}}},
        {"a class with no candidate in the subject has its zero row",
         {candidate("11", 'H', "1 ", "A"), candidate("11", 'H', " 3", "B")},
         TWO_SUBJECTS,
         {"A", "B"},
         {{"B", "A1", "0"}, {"B", "TH", "0"}, {"B", "DAFTAR", "0"}, {"B", "Peratus", "0.00"},
          {"A", "A1", "1"}}},
        {"attendance plays no part; only the ten codes count",
         {candidate("31", 'X', "3"), candidate("31", 'H', "t"), candidate("31", 'H', "Z"),
          candidate("31", 'H', "0")},
         TWO_SUBJECTS,
         {"A"},
         {{"India(L)", "B3", "1"}, {"India(L)", "DAFTAR", "1"}, {"India(L)", "TH", "0"},
          {"A", "DAFTAR", "1"}}},
        {"race and sex outside the tables count in the class rows only",
         {candidate("81", 'H', "4"), candidate("1 ", 'H', "9")},
         TWO_SUBJECTS,
         {"A"},
         {{"Jumlah", "DAFTAR", "0"}, {"A", "B4", "1"}, {"A", "G9", "1"},
          {"A", "DAFTAR", "2"}}},
        {"a subject the master lacks: blank code and name, zero counts",
         {candidate("11", 'H', "1")},
         {{"", ""}},
         {"A"},
         {{"Melayu(L)", "Kod_MP", ""}, {"Melayu(L)", "MATAPELAJA", ""},
          {"Melayu(L)", "A1", "0"},    {"Jumlah", "DAFTAR", "0"},
          {"A", "DAFTAR", "0"}}},
    };
    return cases;
}

TEST(SubjectGrade, Cases) {
    for (const auto& c : subject_cases()) {
        auto rows = ANAL_SUBJE(c.records, c.subjects, c.classes);
        // The size is checked before the first block is cut out, since the iterator range below
        // needs that many rows. The block is cut because the expected cells are those of the first
        // subject, while the widths are checked over the whole table.
        const std::size_t per_subject = 12 + c.classes.size();
        ASSERT_EQ(rows.size(), c.subjects.size() * per_subject) << c.what;
        std::vector<GredRow> first(rows.begin(), rows.begin() + per_subject);
        expect_cells(first, GRED_FIELDS, c.expected, c.what);
        expect_fits(rows, GRED_FIELDS);
    }
}

TEST(SubjectGrade, BandSumsAndTotalsOfTheJumlahRow) {
    std::vector<ResultRecord> records;
    // One candidate for each of the ten codes, then a second grade 1 from another race/sex row.
    // That gives 11 registered, and 10 who sat once T is taken off. Jum_A is 2 + 1 = 3 from grades
    // 1 and 2, the other bands have 2 each, and 9 of 10 passed, so "90.00". Two of ten with grade
    // 1 make "20.00".
    for (char g : std::string_view{"12345678T9"}) records.push_back(candidate("11", 'H', {&g, 1}));
    records.push_back(candidate("22", 'H', "1"));
    auto rows = ANAL_SUBJE(records, TWO_SUBJECTS, {});
    expect_cells(rows, GRED_FIELDS,
                 {{"Jumlah", "A1", "2"},     {"Jumlah", "Jum_A", "3"},  {"Jumlah", "Jum_B", "2"},
                  {"Jumlah", "Jum_C", "2"},  {"Jumlah", "Jum_DE", "2"}, {"Jumlah", "G9", "1"},
                  {"Jumlah", "TH", "1"},     {"Jumlah", "AMBIL", "10"}, {"Jumlah", "DAFTAR", "11"},
                  {"Jumlah", "LULUS", "9"},  {"Jumlah", "Peratus", "90.00"},
                  {"Peratus", "A1", "20.00"}, {"Peratus", "E8", "10.00"},
                  {"Peratus", "LULUS", "90.00"}, {"Cina(P)", "Jum_A", "1"}},
                 "band sums");
}

// ------------------------------------------------------ an A+-G set

// A small A+-G set worked out by hand: seven candidates of two classes,
// subjects 1103, 1249 and 1449 (grades in that order), stored result
// fields by the A+-G rule. Among them a "T", an absent candidate, a G,
// a letter written by another program ("A": no grade) and a race code of
// no row of ours (its class rows only).
const std::vector<std::string> APLUS_CODES{"1103", "1249", "1449"};
// In the order of APLUS_CODES, because the position of a subject selects the grade character of a
// candidate.
const std::vector<SubjectRow> APLUS_SUBJECTS{
    {"1103", "Bahasa Melayu"}, {"1249", "Sejarah"}, {"1449", "Matematik"}};

ResultRecord aplus_candidate(std::string_view race_sex, char KEHADIRAN, std::string_view grades,
                             std::string NO_KELAS) {
    // The helper first fills the result by the 1A to 9G rule; that result is then replaced whole
    // by the one for A+ to G, which takes the subject codes as well. Grades, class and attendance
    // stay as the helper set them.
    ResultRecord r = candidate(race_sex, KEHADIRAN, grades, std::move(NO_KELAS));
    r.result = candidate_result(grades, APLUS_CODES, r.JUM_MP, GradeScheme::APLUS_G);
    return r;
}

std::vector<ResultRecord> aplus_set() {
    // Grades are the stored values, 0 for A+ up to 9 for G. "001" is A+, A+, A, and "0T9" is A+,
    // not sat, G. The last candidate has race code 6: its G in 1103 and two A+ show up in the 5A
    // rows but not in Jumlah.
    return {aplus_candidate("11", 'H', "001", "5A"), aplus_candidate("12", 'H', "0T9", "5A"),
            aplus_candidate("21", 'H', "234", "5A"), aplus_candidate("22", 'H', "56A", "5B"),
            aplus_candidate("31", 'H', "78T", "5B"), aplus_candidate("12", 'X', "TTT", "5B"),
            aplus_candidate("61", 'H', "900", "5A")};
}

// Each row as its texts joined by "|", the fields of its table only.
template <std::size_t N, std::size_t M>
std::vector<std::string> joined_rows(const std::vector<AnalysisRow<N>>& rows,
                                     const std::array<TableField, M>& fields) {
    std::vector<std::string> out;
    for (const auto& r : rows) {
        std::string line;
        for (std::size_t i = 0; i < N; ++i) {
            // A row may have more room than this table has fields. The surplus must be empty and
            // is left out of the line, so the expected lines end with the table's last field.
            if (i >= M) {
                EXPECT_EQ(r.texts[i], "") << "past the table's fields";
                continue;
            }
            line += (i ? "|" : "") + r.texts[i];
        }
        out.push_back(line);
    }
    expect_fits(rows, fields);
    return out;
}

TEST(APlusSet, PassCountRowsByHand) {
    const std::vector<std::string> zeros{"1|India(P)", "1|Lain(L)", "1|Lain(P)", "1|Asing(L)",
                                         "1|Asing(P)"};
    // After the section and label come the thirteen counts from L12 down to L0, then TIDAK_HADI,
    // LULUS_SEMU, Lulus_BM, AMBIL and DAFTAR. "56A" stands under L2 because the letter is no pass.
    // Jumlah has 5 who sat and 6 registered, so two with three passes are 40.00 per cent. Class 5A
    // sat 4 with the race code 6 candidate, whose G in 1103 keeps Lulus_BM there at 3.
    std::vector<std::string> want{
        "1|Melayu(L)|0|0|0|0|0|0|0|0|0|1|0|0|0|0|1|1|1|1",
        "1|Melayu(P)|0|0|0|0|0|0|0|0|0|0|0|1|0|1|0|1|1|2",
        "1|Cina(L)|0|0|0|0|0|0|0|0|0|1|0|0|0|0|1|1|1|1",
        "1|Cina(P)|0|0|0|0|0|0|0|0|0|0|1|0|0|0|0|1|1|1",
        "1|India(L)|0|0|0|0|0|0|0|0|0|0|1|0|0|0|0|1|1|1"};
    // The five race/sex rows without a candidate follow the five that have one, in label order,
    // each with eighteen zeros for its counts.
    for (const auto& z : zeros) want.push_back(z + "|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0");
    want.insert(want.end(),
                {"1|Jumlah|0|0|0|0|0|0|0|0|0|2|2|1|0|1|2|5|5|6",
                 "1|Peratus|0.00|0.00|0.00|0.00|0.00|0.00|0.00|0.00|0.00|40.00|40.00|20.00|0.00||"
                 "40.00|100.0||",
                 "2|5A|0|0|0|0|0|0|0|0|0|2|1|1|0|0|2|3|4|4",
                 "2|5B|0|0|0|0|0|0|0|0|0|0|2|0|0|1|0|2|2|3"});
    EXPECT_EQ(joined_rows(ANAL_PANGK(aplus_set(), {"5A", "5B"}), PANGKAT_FIELDS), want);
}

TEST(APlusSet, APlusCountRowsByHand) {
    // Counted by BIL_APLUS: 2 (Melayu L, and the race of no row), 1, then 0 four times.
    const std::vector<std::string> want{
        "02(A+)/3MP|1|1|0|0|0|0|0|0|0|0|0|1|0",
        "01(A+)/3MP|1|0|1|0|0|0|0|0|0|0|0|0|1",
        "00(A+)/3MP|4|0|1|1|1|1|0|0|0|0|0|2|2"};
    EXPECT_EQ(joined_rows(ANAL_AGREG(aplus_set(), GradeScheme::APLUS_G), AGREGAT_FIELDS), want);
    EXPECT_EQ(GET_A1(aplus_set(), GradeScheme::APLUS_G),
              (std::vector<std::string>{"02(A+)/3MP", "01(A+)/3MP", "00(A+)/3MP"}));
    // The same records in a 1A-9G set go by BIL_A1 (grade "1": A).
    EXPECT_EQ(GET_A1(aplus_set()), (std::vector<std::string>{"01(A1)/3MP", "00(A1)/3MP"}));
}

TEST(APlusSet, SubjectGradeRowsByHand) {
    // Fields: NoKelas Kod_MP MATAPELAJA Keturunan | A+ A A- Jum_A | B+ B Jum_B |
    // C+ C Jum_C | D E Jum_DE | G TH DAFTAR AMBIL LULUS Peratus.
    const std::string zero = "|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0.00";
    auto zeros_of = [&](const std::string& subject) {
        std::vector<std::string> rows;
        for (const char* r : {"India(P)", "Lain(L)", "Lain(P)", "Asing(L)", "Asing(P)"})
            rows.push_back("1|" + subject + "|" + r + zero);
        return rows;
    };
    std::vector<std::string> want;
    // Puts one subject's block together in table order: the five race/sex rows with candidates,
    // the five zero rows, then Jumlah, Peratus, 5A and 5B. That makes 14 lines a subject and 42
    // for the three.
    auto add = [&](std::initializer_list<std::string> head, const std::string& subject,
                   std::initializer_list<std::string> tail) {
        want.insert(want.end(), head);
        for (const auto& z : zeros_of(subject)) want.push_back(z);
        want.insert(want.end(), tail);
    };
    // The first grades are 0, 0, 2, 5, 7 and T, plus 9 from the candidate in the class rows alone.
    // Jumlah therefore has 6 registered, 5 sat and 5 passed, and two A+ of five are 40.00 per
    // cent. In 5A the G counts as well: 4 sat and 3 passed, 75.00.
    add({"1|1103|Bahasa Melayu|Melayu(L)|1|0|0|1|0|0|0|0|0|0|0|0|0|0|0|1|1|1|100.00",
         "1|1103|Bahasa Melayu|Melayu(P)|1|0|0|1|0|0|0|0|0|0|0|0|0|0|1|2|1|1|100.00",
         "1|1103|Bahasa Melayu|Cina(L)|0|0|1|1|0|0|0|0|0|0|0|0|0|0|0|1|1|1|100.00",
         "1|1103|Bahasa Melayu|Cina(P)|0|0|0|0|0|0|0|1|0|1|0|0|0|0|0|1|1|1|100.00",
         "1|1103|Bahasa Melayu|India(L)|0|0|0|0|0|0|0|0|0|0|1|0|1|0|0|1|1|1|100.00"},
        "1103|Bahasa Melayu",
        {"1|1103|Bahasa Melayu|Jumlah|2|0|1|3|0|0|0|1|0|1|1|0|1|0|1|6|5|5|100.00",
         "1|1103|Bahasa Melayu|Peratus|40.00|0.00|20.00||0.00|0.00||20.00|0.00||20.00|0.00||0.00|"
         "|||100.0|",
         "2|1103|Bahasa Melayu|5A|2|0|1||0|0||0|0||0|0||1|0|4|4|3|75.00",
         "2|1103|Bahasa Melayu|5B|0|0|0||0|0||1|0||1|0||0|1|3|2|2|100.00"});
    // The second grades are 0, T, 3, 6, 8 and T, plus 0 in the 5A row alone. Both candidates of
    // Melayu(P) have T, so that row has 2 registered, none sat and a rate of 0.00. The race code 6
    // candidate makes it two A+ in 5A against one in Jumlah.
    add({"1|1249|Sejarah|Melayu(L)|1|0|0|1|0|0|0|0|0|0|0|0|0|0|0|1|1|1|100.00",
         "1|1249|Sejarah|Melayu(P)|0|0|0|0|0|0|0|0|0|0|0|0|0|0|2|2|0|0|0.00",
         "1|1249|Sejarah|Cina(L)|0|0|0|0|1|0|1|0|0|0|0|0|0|0|0|1|1|1|100.00",
         "1|1249|Sejarah|Cina(P)|0|0|0|0|0|0|0|0|1|1|0|0|0|0|0|1|1|1|100.00",
         "1|1249|Sejarah|India(L)|0|0|0|0|0|0|0|0|0|0|0|1|1|0|0|1|1|1|100.00"},
        "1249|Sejarah",
        {"1|1249|Sejarah|Jumlah|1|0|0|1|1|0|1|0|1|1|0|1|1|0|2|6|4|4|100.00",
         "1|1249|Sejarah|Peratus|25.00|0.00|0.00||25.00|0.00||0.00|25.00||0.00|25.00||0.00|"
         "|||100.0|",
         "2|1249|Sejarah|5A|2|0|0||1|0||0|0||0|0||0|1|4|3|3|100.00",
         "2|1249|Sejarah|5B|0|0|0||0|0||0|1||0|1||0|1|3|2|2|100.00"});
    // The third grades are 1, 9, 4, the letter A, T and T, plus 0 in the 5A row alone. The letter
    // drops out, which leaves 5 registered; 3 sat and 2 passed, so the rate is 66.67. Class 5B has
    // two T and the letter: 2 registered and none sat.
    add({"1|1449|Matematik|Melayu(L)|0|1|0|1|0|0|0|0|0|0|0|0|0|0|0|1|1|1|100.00",
         "1|1449|Matematik|Melayu(P)|0|0|0|0|0|0|0|0|0|0|0|0|0|1|1|2|1|0|0.00",
         "1|1449|Matematik|Cina(L)|0|0|0|0|0|1|1|0|0|0|0|0|0|0|0|1|1|1|100.00",
         "1|1449|Matematik|Cina(P)" + zero,  // the letter is no grade
         "1|1449|Matematik|India(L)|0|0|0|0|0|0|0|0|0|0|0|0|0|0|1|1|0|0|0.00"},
        "1449|Matematik",
        {"1|1449|Matematik|Jumlah|0|1|0|1|0|1|1|0|0|0|0|0|0|1|2|5|3|2|66.67",
         "1|1449|Matematik|Peratus|0.00|33.33|0.00||0.00|33.33||0.00|0.00||0.00|0.00||33.33|"
         "|||66.67|",
         "2|1449|Matematik|5A|1|1|0||0|1||0|0||0|0||1|0|4|4|3|75.00",
         "2|1449|Matematik|5B|0|0|0||0|0||0|0||0|0||0|2|2|0|0|0.00"});
    const auto rows = ANAL_SUBJE(aplus_set(), APLUS_SUBJECTS, {"5A", "5B"}, GradeScheme::APLUS_G);
    EXPECT_EQ(joined_rows(rows, GRED_FIELDS_APLUS), want);
}

TEST(APlusSet, ALetterOrZeroIsNoGradeOfA1To9GButZeroIsAPlus) {
    // One subject, grades "0", "A", "1": a 1A-9G table counts only the "1".
    const std::vector<ResultRecord> records{candidate("11", 'H', "0"), candidate("11", 'H', "A"),
                                            candidate("11", 'H', "1")};
    const std::vector<SubjectRow> one{{"1103", "Bahasa Melayu"}};
    expect_cells(ANAL_SUBJE(records, one, {}), GRED_FIELDS,
                 {{"Jumlah", "A1", "1"}, {"Jumlah", "DAFTAR", "1"}, {"Jumlah", "LULUS", "1"}},
                 "1A-9G");
    // The same three records now give two grades: "0" is A+ and "1" is A, so the band sum and the
    // number registered are 2. The letter stays uncounted here too, as the stored grade is the
    // digit.
    expect_cells(ANAL_SUBJE(records, one, {}, GradeScheme::APLUS_G), GRED_FIELDS_APLUS,
                 {{"Jumlah", "APLUS", "1"}, {"Jumlah", "A", "1"}, {"Jumlah", "Jum_A", "2"},
                  {"Jumlah", "DAFTAR", "2"}, {"Jumlah", "LULUS", "2"}},
                 "A+-G");
}

// Records laid out as the result table holds them, read in place: the
// subject fields one after another, so the grades are counted sixteen at
// a time; the same records held one by one are counted subject by
// subject. Many records of one race/sex row and class (past the 255 a
// byte holds), 21 subjects (two blocks of sixteen), the last record
// ending the bytes, grade bytes that are no grade, and an odd count that
// splits into two unequal halves.
struct PackedResults {
    // The class, race, sex, attendance and four two-digit counts take 13 bytes, so the grades
    // stand at 13 to 33. The two digits of JUM_MP follow at 34, which makes a record of 36 bytes.
    static constexpr std::size_t SUBJECTS = 21, GRADES_AT = 13;
    static constexpr std::size_t LENGTH = GRADES_AT + SUBJECTS + 2;
    std::string bytes;
    std::vector<ResultRecord> held;
    GradeScheme scheme = GradeScheme::A1_G9;
    // The view points into `bytes` and copies nothing, so it is valid while this object lives and
    // its bytes do not change. The count comes from `held`, so both containers must grow by one
    // record at a time together.
    ResultView view() const {
        ResultView v;
        v.records = bytes.data();
        v.count = held.size();
        v.record_len = LENGTH;
        v.scheme = scheme;
        auto at = [](std::size_t from, std::size_t width) { return ResultView::Field{from, width}; };
        v.NO_KELAS = at(0, 2);
        v.KETURUNAN = at(2, 1);
        v.JANTINA = at(3, 1);
        v.KEHADIRAN = at(4, 1);
        // An A+-G table has no Bil_A1; its 1A-count table goes by BIL_APLUS.
        (scheme == GradeScheme::APLUS_G ? v.BIL_APLUS : v.BIL_A1) = at(5, 2);
        v.JUM_LULUS = at(7, 2);
        v.LULUS_SEMU = at(9, 2);
        v.LULUS_BM = at(11, 2);
        // One field of one byte per subject, each right after the last. Keeping them adjacent and
        // in subject order is what makes the layout the one that is counted in blocks.
        for (std::size_t s = 0; s < SUBJECTS; ++s) v.grades.push_back(at(GRADES_AT + s, 1));
        v.JUM_MP = at(GRADES_AT + SUBJECTS, 2);
        return v;
    }
};

// Sets a number from 0 to 99 right-aligned in two characters, 7 as " 7" and 12 as "12". A
// three-digit number would lengthen the record, which the size check in packed_results catches.
std::string two_digits(int n) { return (n < 10 ? " " : "") + std::to_string(n); }

PackedResults packed_results(std::size_t count, GradeScheme s) {
    PackedResults p;
    p.scheme = s;
    // A small generator with a fixed seed, so a failure can be repeated. The 32-bit product wraps
    // round as unsigned arithmetic allows, and dividing by 65536 takes the upper bits, as the low
    // bits of such a sequence repeat after a short period. next(n) gives 0 to n - 1, so n must not
    // be 0.
    std::uint32_t seed = 7;
    auto next = [&](std::uint32_t n) { return (seed = seed * 1103515245u + 12345u) / 65536u % n; };
    const std::string grade_bytes = "123456789T  x0";  // blanks and bytes that are no grade
    for (std::size_t i = 0; i < count; ++i) {
        // Of 1601 records 1067 are common and of 5003 there are 3335, so the forced grades below
        // go far past 255 in one row.
        const bool common = i % 3 != 0;  // two thirds in one race/sex row and class
        std::string grades(PackedResults::SUBJECTS, ' ');
        for (char& g : grades) g = grade_bytes[next(grade_bytes.size())];
        // Subject 0 lies in the first block of sixteen and subject 17 in the second, so both
        // blocks get a count that a single byte could not hold.
        if (common) grades[0] = '1', grades[17] = 'T';  // hundreds of one grade in one subject
        // The remaining third draws race codes 1 to 6 and sex codes 0 to 2, some of which have no
        // row. Their class is "5B" or " 5", and the latter is not in the class list the test uses.
        // Such records must be left out of the same rows in both ways of counting.
        ResultRecord r = candidate(common ? "11" : std::string{char('1' + next(6)), char('0' + next(3))},
                                   next(20) ? 'H' : 'X', grades,
                                   common ? "5A" : std::string(next(2) ? "5B" : " 5"));
        // The number of subjects and the top-grade count are drawn from 0 to 12 without regard to
        // the grades, which gives the pattern table many different rows.
        r.JUM_MP = int(next(13));
        r.result.BIL_A1 = int(next(13));
        // The count moves to the field that an A+ to G set goes by. The packed record has one
        // place for the two counts and is given their sum, so the one not in use has to be 0.
        if (s == GradeScheme::APLUS_G) std::swap(r.result.BIL_A1, r.result.BIL_APLUS);
        std::string record = r.NO_KELAS + r.KETURUNAN + r.JANTINA + r.KEHADIRAN +
                             two_digits(r.result.BIL_A1 + r.result.BIL_APLUS) +
                             two_digits(r.result.JUM_LULUS) +
                             two_digits(r.result.LULUS_SEMU) + two_digits(r.result.LULUS_BM) + grades +
                             two_digits(r.JUM_MP);
        // Records are found by multiplying with the fixed length, so one byte too many or too few
        // would shift the fields of the records after it.
        EXPECT_EQ(record.size(), PackedResults::LENGTH);
        r.NO_KELAS = record.substr(0, 2);
        p.bytes += record;
        // The record is moved away last, after its fields have gone into the bytes.
        p.held.push_back(std::move(r));
    }
    return p;
}

TEST(Analyses, RecordsReadInPlaceCountAsRecordsHeld) {
    // The codes run from 1100 to 1120, one for each packed grade byte. They serve as row texts
    // here; the grades are matched to subjects by position.
    std::vector<SubjectRow> subjects;
    for (std::size_t s = 0; s < PackedResults::SUBJECTS; ++s)
        subjects.push_back({std::to_string(1100 + s), "Subjek " + std::to_string(s)});
    const std::vector<std::string> classes{"5A", "5B"};
    // The best grade of each scheme ("1" 1A; "0" A+), the one before TH
    // ("9": G) and TH, each counted here in the Jumlah rows (race/sex of ours only).
    struct Scheme {
        GradeScheme s;
        std::array<std::pair<char, std::string_view>, 3> grades;
        std::string_view first_pattern_part;
    };
    // The field names differ between the schemes, and so does the byte of the best grade: "1" is
    // 1A in one, "0" is A+ in the other.
    const Scheme schemes[] = {
        {GradeScheme::A1_G9, {{{'1', "A1"}, {'9', "G9"}, {'T', "TH"}}}, "(A1)/"},
        {GradeScheme::APLUS_G, {{{'0', "APLUS"}, {'9', "G"}, {'T', "TH"}}}, "(A+)/"},
    };
    for (const Scheme& sc : schemes)
    for (std::size_t count : {0, 1, 2, 17, 1601, 5003}) {  // the last on two threads
        // Puts the scheme and the number of records into each failure message of this round, since
        // the checks below are the same for all rounds.
        SCOPED_TRACE(std::string(scheme_name(sc.s)) + " " + std::to_string(count));
        const PackedResults p = packed_results(count, sc.s);
        // Both counts get the same subjects and classes. The scheme comes with the view in the
        // first call and as an argument in the second, so packed_results must have stored it in
        // the object.
        const ResultCounts in_place = count_results(p.view(), subjects, classes);
        const ResultCounts held = count_results(p.held, subjects, classes, sc.s);
        EXPECT_TRUE(ANAL_PANGK(in_place) == ANAL_PANGK(held));
        EXPECT_TRUE(ANAL_PANGK(p.view(), classes) == ANAL_PANGK(held));  // no subjects counted
        // Checks that the table made straight from the records equals the one made from counts
        // taken beforehand; the next line then compares the two ways of counting.
        EXPECT_TRUE(ANAL_AGREG(p.held, sc.s) == ANAL_AGREG(held));
        EXPECT_TRUE(ANAL_AGREG(in_place) == ANAL_AGREG(held));
        EXPECT_EQ(GET_A1(in_place), GET_A1(held));
        // With no records the pattern list is empty and at(0) would throw, so the scheme's mark is
        // looked for only when there is a record.
        if (count > 0) {
            EXPECT_NE(GET_A1(in_place).at(0).find(sc.first_pattern_part), std::string::npos);
        }
        const auto rows = ANAL_SUBJE(in_place);
        EXPECT_TRUE(rows == ANAL_SUBJE(held));
        // Ten race/sex rows, Jumlah, Peratus and two classes: 14 rows a subject, with Jumlah at
        // offset 10. For subject 17 it is row 17 * 14 + 10 = 248.
        const std::size_t per_subject = RACE_SEX_ROWS + 2 + classes.size();
        for (std::size_t s = 0; s < PackedResults::SUBJECTS; ++s)
            for (const auto& [code, field] : sc.grades) {
                // An independent count straight from the grade bytes. Equal tables alone could
                // share one mistake; this ties the totals to the data. Records whose race or sex
                // code has no row are left out, since Jumlah leaves them out too.
                long long n = 0;
                for (const auto& r : p.held)
                    n += r.grades[s] == code && race_sex_row(r.KETURUNAN, r.JANTINA) >= 0;
                const GredRow& jumlah = rows.at(s * per_subject + RACE_SEX_ROWS);
                // The field list depends on the scheme and is known at run time only, so the
                // position is found by a search for the name. ASSERT stops before the texts are
                // read at an index past the fields, should the name be missing.
                const std::span<const TableField> fields = gred_fields(sc.s);
                std::size_t at = 0;
                while (at < fields.size() && fields[at].name != field) ++at;
                ASSERT_LT(at, fields.size()) << field;
                EXPECT_EQ(jumlah.texts[at], std::to_string(n)) << field;
            }
    }
}

}  // namespace
