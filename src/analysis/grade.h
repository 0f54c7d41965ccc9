// Grade model of the SPM results: grade codes, the candidate result rule,
// the classifications the analyses count by, and numbers written as the
// text the analysis tables store. Pure operations: no table, no screen.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fileset/fields.h"

// ---------------------------------------------------------------- grades

// The ten grade codes of a 1A-9G set in tally order: "1" to "9" (1A ...
// 9G) and "T" (TH, absent from the subject). Blank means "not entered"
// and is no grade.
inline constexpr std::string_view GRADE_CODES = "123456789T";
inline constexpr int GRADE_TALLIES = 10;  // tally indexes 1 to 10
inline constexpr int TALLY_TH = 10;       // tally index of "T"

// The eleven of an A+-G set: the grade value "0" (A+) to "9" (G), and "T".
// In both schemes the digit is the grade value that averages use.
inline constexpr std::string_view GRADE_CODES_APLUS = "0123456789T";
inline constexpr int MAX_GRADE_TALLIES = 11;

constexpr std::string_view grade_codes(GradeScheme s) {
    return s == GradeScheme::APLUS_G ? GRADE_CODES_APLUS : GRADE_CODES;
}
// Tally indexes run 1 to grade_tallies(s); the last one is "T".
constexpr int grade_tallies(GradeScheme s) { return int(grade_codes(s).size()); }
constexpr int th_tally(GradeScheme s) { return grade_tallies(s); }

// "1A-9G" or "A+-G".
std::string_view scheme_name(GradeScheme s);

// Label shown for a grade code ("1A" ... "9G", "TH"; "A+" ... "G", "TH");
// empty for a code the scheme lacks.
std::string_view grade_label(char code, GradeScheme s = GradeScheme::A1_G9);

// The labels of the scheme's grades, best first, without "TH".
std::vector<std::string_view> grade_labels(GradeScheme s);

// The code of a grade as written ("A+", "a-", "9G", "TH", "5") or its
// stored code; nothing for anything else.
std::optional<char> grade_code_of(std::string_view written, GradeScheme s);

// 1 to grade_tallies(s) for the scheme's codes; 0 for a blank or any other
// character, which is never counted.
int grade_tally_index(char code, GradeScheme s = GradeScheme::A1_G9);

// "1" to "8" pass in a 1A-9G set, "0" to "8" in an A+-G set; "9" fails;
// "T" neither.
bool grade_passes(char code, GradeScheme s = GradeScheme::A1_G9);

// The subjects the result rule of an A+-G set finds by code.
inline constexpr std::string_view CODE_BAHASA_MELAYU = "1103";
inline constexpr std::string_view CODE_SEJARAH = "1249";

// ------------------------------------------------- candidate result rule

// The stored result fields of one candidate: sixteen in a 1A-9G set; in
// an A+-G set BIL_A1 ... BIL_G9 count A ... G (the grade value of the
// digit), and BIL_APLUS and LAYAKSIJIL are added.
struct CandidateResult {
    int BIL_APLUS = 0;
    int BIL_A1 = 0, BIL_A2 = 0, JUM_A = 0;
    int BIL_B3 = 0, BIL_B4 = 0, JUM_B = 0;
    int BIL_C5 = 0, BIL_C6 = 0, JUM_C = 0;
    int BIL_D7 = 0, BIL_E8 = 0, JUM_DE = 0;
    int BIL_G9 = 0;
    int JUM_LULUS = 0;
    int LULUS_SEMU = 0;  // 1 passed every subject, 2 not
    int LULUS_BM = 0;    // Bahasa Melayu: 1 passed, 2 failed, 3 absent
    int LAYAKSIJIL = 0;  // A+-G: 1 passed Bahasa Melayu and Sejarah, 2 not
    bool operator==(const CandidateResult&) const = default;
};

// The result fields by their table field names (the count fields of the
// tables, in file order), so that a record is read or written with one
// loop: `r.*member`.
inline constexpr std::array<std::pair<std::string_view, int CandidateResult::*>, 16>
    RESULT_FIELDS{{
        {COUNT_FIELDS[0], &CandidateResult::BIL_A1},
        {COUNT_FIELDS[1], &CandidateResult::BIL_A2},
        {COUNT_FIELDS[2], &CandidateResult::JUM_A},
        {COUNT_FIELDS[3], &CandidateResult::BIL_B3},
        {COUNT_FIELDS[4], &CandidateResult::BIL_B4},
        {COUNT_FIELDS[5], &CandidateResult::JUM_B},
        {COUNT_FIELDS[6], &CandidateResult::BIL_C5},
        {COUNT_FIELDS[7], &CandidateResult::BIL_C6},
        {COUNT_FIELDS[8], &CandidateResult::JUM_C},
        {COUNT_FIELDS[9], &CandidateResult::BIL_D7},
        {COUNT_FIELDS[10], &CandidateResult::BIL_E8},
        {COUNT_FIELDS[11], &CandidateResult::JUM_DE},
        {COUNT_FIELDS[12], &CandidateResult::BIL_G9},
        {COUNT_FIELDS[13], &CandidateResult::JUM_LULUS},
        {COUNT_FIELDS[14], &CandidateResult::LULUS_SEMU},
        {COUNT_FIELDS[15], &CandidateResult::LULUS_BM},
    }};

inline constexpr std::array<std::pair<std::string_view, int CandidateResult::*>, 18>
    RESULT_FIELDS_APLUS{{
        {COUNT_FIELDS_APLUS[0].name, &CandidateResult::BIL_APLUS},
        {COUNT_FIELDS_APLUS[1].name, &CandidateResult::BIL_A1},
        {COUNT_FIELDS_APLUS[2].name, &CandidateResult::BIL_A2},
        {COUNT_FIELDS_APLUS[3].name, &CandidateResult::JUM_A},
        {COUNT_FIELDS_APLUS[4].name, &CandidateResult::BIL_B3},
        {COUNT_FIELDS_APLUS[5].name, &CandidateResult::BIL_B4},
        {COUNT_FIELDS_APLUS[6].name, &CandidateResult::JUM_B},
        {COUNT_FIELDS_APLUS[7].name, &CandidateResult::BIL_C5},
        {COUNT_FIELDS_APLUS[8].name, &CandidateResult::BIL_C6},
        {COUNT_FIELDS_APLUS[9].name, &CandidateResult::JUM_C},
        {COUNT_FIELDS_APLUS[10].name, &CandidateResult::BIL_D7},
        {COUNT_FIELDS_APLUS[11].name, &CandidateResult::BIL_E8},
        {COUNT_FIELDS_APLUS[12].name, &CandidateResult::JUM_DE},
        {COUNT_FIELDS_APLUS[13].name, &CandidateResult::BIL_G9},
        {COUNT_FIELDS_APLUS[14].name, &CandidateResult::JUM_LULUS},
        {COUNT_FIELDS_APLUS[15].name, &CandidateResult::LULUS_SEMU},
        {COUNT_FIELDS_APLUS[16].name, &CandidateResult::LULUS_BM},
        {COUNT_FIELDS_APLUS[17].name, &CandidateResult::LAYAKSIJIL},
    }};

using ResultField = std::pair<std::string_view, int CandidateResult::*>;
// The result fields of a scheme's tables, in file order.
std::span<const ResultField> result_fields(GradeScheme s);

// The candidate result rule. `grades` holds one grade code per subject in
// ascending order of subject code; the first one is taken as Bahasa Melayu.
// Attendance plays no part. With no grade at all (JUM_MP 0) LULUS_BM is 3,
// as for a candidate absent from the subject.
CandidateResult candidate_result(std::string_view grades, int JUM_MP);

// The rule of the set's scheme: `codes[i]` is the subject code of
// grades[i]. For a 1A-9G set it is the rule above. For an A+-G set "0" to
// "8" pass and add to their band (A: A+, A, A-); Bahasa Melayu is found by
// its code (1 passed, 2 failed or not entered for, 3 absent), and
// LAYAKSIJIL is 1 when Bahasa Melayu and Sejarah both pass, else 2.
CandidateResult candidate_result(std::string_view grades, std::span<const std::string> codes,
                                 int JUM_MP, GradeScheme s);

// ------------------------------------------------------ race and sex

inline constexpr int RACE_SEX_ROWS = 10;

// "1" to "5" give 1 to 5, anything else 0.
inline int race_index(char KETURUNAN) {
    return KETURUNAN >= '1' && KETURUNAN <= '5' ? KETURUNAN - '0' : 0;
}
// "1" gives 1 (L), "2" gives 2 (P), anything else 0.
inline int sex_index(char JANTINA) { return JANTINA == '1' ? 1 : JANTINA == '2' ? 2 : 0; }
// Position 0 to 9 of the race/sex row ("Melayu(L)" ... "Asing(P)"); -1 when
// either code is not one of ours, so the record stays out of these rows.
// Inline: the analyses ask it for every record.
inline int race_sex_row(char KETURUNAN, char JANTINA) {
    const int race = race_index(KETURUNAN), sex = sex_index(JANTINA);
    return race && sex ? (race - 1) * 2 + (sex - 1) : -1;
}

// Row labels of every analysis by race and sex, in row order.
inline constexpr std::array<std::string_view, RACE_SEX_ROWS> RACE_SEX_LABELS{
    "Melayu(L)", "Melayu(P)", "Cina(L)", "Cina(P)", "India(L)",
    "India(P)",  "Lain(L)",   "Lain(P)", "Asing(L)", "Asing(P)"};

// ------------------------------------------------- pass-count columns

// Columns 1 to 12: sat and passed that many subjects; 13: sat and passed
// none (L0); 14: passed all; 15: passed Bahasa Melayu; 16: absent.
inline constexpr int PASS_COLUMNS = 16;
inline constexpr int COL_L0 = 13;
inline constexpr int COL_LULUS_SEMU = 14;
inline constexpr int COL_LULUS_BM = 15;
inline constexpr int COL_TIDAK_HADI = 16;

struct PassColumns {
    int main = 0;             // 1 to 13 or 16; 0 when JUM_LULUS is out of 0..12
    bool lulus_semu = false;  // counts in column 14 too
    bool lulus_bm = false;    // counts in column 15 too
    bool operator==(const PassColumns&) const = default;
};

// Inline: asked for every record.
inline PassColumns pass_count_columns(char KEHADIRAN, int JUM_LULUS, int LULUS_SEMU,
                                      int LULUS_BM) {
    PassColumns c;
    if (KEHADIRAN == 'X')
        c.main = COL_TIDAK_HADI;
    else if (JUM_LULUS == 0)
        c.main = COL_L0;
    else if (JUM_LULUS >= 1 && JUM_LULUS <= 12)
        c.main = JUM_LULUS;
    c.lulus_semu = LULUS_SEMU == 1;
    c.lulus_bm = LULUS_BM == 1;
    return c;
}

// ------------------------------------------------------ the A1 pattern

// BIL_A1 with a leading "0" below 10, "(A1)/", JUM_MP, "MP": 03(A1)/9MP;
// in an A+-G set the count of A+ with "(A+)/": 03(A+)/9MP.
std::string a1_pattern(int BIL_A1, int JUM_MP);
std::string a1_pattern(int count, int JUM_MP, GradeScheme s);

// Patterns are listed in descending order of their character codes.
bool a1_pattern_before(std::string_view a, std::string_view b);
void sort_a1_patterns(std::vector<std::string>& patterns);

// ------------------------------------------------ numbers stored as text

// Decimal digits, no leading blanks or zeros.
std::string count_text(long long count);

// part / whole x 100 with exactly two decimals, rounded to the nearest
// hundredth with halves away from zero, worked out exactly in integers;
// 0.00 for a whole of 0.
std::string percentage_text(long long part, long long whole);

// What a character field of `width` keeps of a text: its leading characters.
std::string cut_to_field(std::string_view text, std::size_t width);
