/*
 * Turns grade codes into tally indexes, labels and pass decisions, folds a candidate's grades into
 * the stored result fields, and writes patterns, counts and percentages as text. Codes and labels
 * are tied by position: grade_tally_index gives the place of a code in grade_codes(s) plus one,
 * and the label arrays are read at that same place, so the two orders must change together. The
 * result rule for an A+-G set reuses the 1A-9G rule for every grade but "0" and adds the A+ counts
 * afterwards. Nothing here keeps state between calls.
 */
#include "analysis/grade.h"

#include <algorithm>
#include <cstdlib>

namespace {
constexpr std::array<std::string_view, GRADE_TALLIES> GRADE_LABELS{
    "1A", "2A", "3B", "4B", "5C", "6C", "7D", "8E", "9G", "TH"};
constexpr std::array<std::string_view, MAX_GRADE_TALLIES> GRADE_LABELS_APLUS{
    "A+", "A", "A-", "B+", "B", "C+", "C", "D", "E", "G", "TH"};

std::span<const std::string_view> labels_of(GradeScheme s) {
    if (s == GradeScheme::APLUS_G) return GRADE_LABELS_APLUS;
    return GRADE_LABELS;
}

char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }
}  // namespace

std::string_view scheme_name(GradeScheme s) { return s == GradeScheme::APLUS_G ? "A+-G" : "1A-9G"; }

int grade_tally_index(char code, GradeScheme s) {
    if (code == ' ') return 0;
    auto at = grade_codes(s).find(code);
    return at == std::string_view::npos ? 0 : int(at) + 1;
}

std::string_view grade_label(char code, GradeScheme s) {
    int index = grade_tally_index(code, s);
    return index == 0 ? std::string_view{} : labels_of(s)[std::size_t(index - 1)];
}

std::vector<std::string_view> grade_labels(GradeScheme s) {
    auto all = labels_of(s);
    // Dropping the last label removes "TH" only because both arrays end with it.
    return {all.begin(), all.end() - 1};
}

std::optional<char> grade_code_of(std::string_view written, GradeScheme s) {
    std::string w;
    for (char c : written) w += upper(c);
    // A stored code wins over a label; "a-" is no code, so it becomes "A-", matches label 2 of an
    // A+-G set and gives "2".
    if (w.size() == 1 && grade_tally_index(w[0], s)) return w[0];
    const auto labels = labels_of(s);
    for (std::size_t i = 0; i < labels.size(); ++i)
        if (labels[i] == w) return grade_codes(s)[i];
    return std::nullopt;
}

bool grade_passes(char code, GradeScheme s) {
    // A blank sorts below the digits and "T" above them, so the range test rejects both.
    return code >= (s == GradeScheme::APLUS_G ? '0' : '1') && code <= '8';
}

std::span<const ResultField> result_fields(GradeScheme s) {
    if (s == GradeScheme::APLUS_G) return RESULT_FIELDS_APLUS;
    return RESULT_FIELDS;
}

CandidateResult candidate_result(std::string_view grades, int JUM_MP) {
    // Per grade "1" ... "9": its own count and the band sum it adds to.
    static constexpr std::array<std::pair<int CandidateResult::*, int CandidateResult::*>, 9>
        COUNTS{{{&CandidateResult::BIL_A1, &CandidateResult::JUM_A},
                {&CandidateResult::BIL_A2, &CandidateResult::JUM_A},
                {&CandidateResult::BIL_B3, &CandidateResult::JUM_B},
                {&CandidateResult::BIL_B4, &CandidateResult::JUM_B},
                {&CandidateResult::BIL_C5, &CandidateResult::JUM_C},
                {&CandidateResult::BIL_C6, &CandidateResult::JUM_C},
                {&CandidateResult::BIL_D7, &CandidateResult::JUM_DE},
                {&CandidateResult::BIL_E8, &CandidateResult::JUM_DE},
                {&CandidateResult::BIL_G9, nullptr}}};
    CandidateResult r;
    for (char g : grades) {
        if (g < '1' || g > '9') continue;  // "T" counts nowhere
        // The range check above keeps the index within 0 to 8: "5" takes entry 4 and raises BIL_C5
        // and JUM_C. "9" has no band, which keeps it out of JUM_LULUS.
        auto [count, band] = COUNTS[g - '1'];
        ++(r.*count);
        if (band) ++(r.*band);
    }
    r.JUM_LULUS = r.JUM_A + r.JUM_B + r.JUM_C + r.JUM_DE;
    r.LULUS_SEMU = JUM_MP == r.JUM_LULUS ? 1 : 2;
    char first = grades.empty() ? 'T' : grades.front();
    r.LULUS_BM = grade_passes(first) ? 1 : first == '9' ? 2 : 3;
    return r;
}

CandidateResult candidate_result(std::string_view grades, std::span<const std::string> codes,
                                 int JUM_MP, GradeScheme s) {
    if (s == GradeScheme::A1_G9) return candidate_result(grades, JUM_MP);
    // "1" ... "9" count as in the rule above; "0" is A+, in the A band.
    std::string above_aplus;
    CandidateResult r;
    for (char g : grades) {
        if (g == '0') {
            ++r.BIL_APLUS;
            ++r.JUM_A;
        } else {
            above_aplus += g;
        }
    }
    // JUM_MP can be 0 here because LULUS_SEMU and LULUS_BM of this partial result are both set
    // again below.
    const CandidateResult rest = candidate_result(above_aplus, 0);
    // Saved first, as assigning rest overwrites r. For "0129" one A+ joins the two A grades of
    // rest: JUM_A 3, JUM_LULUS 3.
    const int aplus = r.BIL_APLUS, band_a = r.JUM_A;
    r = rest;
    r.BIL_APLUS = aplus;
    r.JUM_A += band_a;
    r.JUM_LULUS += band_a;
    r.LULUS_SEMU = JUM_MP == r.JUM_LULUS ? 1 : 2;
    auto grade_of = [&](std::string_view code) -> char {
        for (std::size_t i = 0; i < codes.size() && i < grades.size(); ++i)
            if (codes[i] == code) return grades[i];
        return ' ';  // not entered for
    };
    const char bm = grade_of(CODE_BAHASA_MELAYU);
    // A blank, also given when the code is not found, is 2 here, while the 1A-9G rule turns it
    // into 3.
    r.LULUS_BM = grade_passes(bm, s) ? 1 : bm == 'T' ? 3 : 2;
    r.LAYAKSIJIL = grade_passes(bm, s) && grade_passes(grade_of(CODE_SEJARAH), s) ? 1 : 2;
    return r;
}

std::string a1_pattern(int BIL_A1, int JUM_MP) {
    return (BIL_A1 < 10 ? "0" : "") + std::to_string(BIL_A1) + "(A1)/" +
           std::to_string(JUM_MP) + "MP";
}

std::string a1_pattern(int count, int JUM_MP, GradeScheme s) {
    if (s == GradeScheme::A1_G9) return a1_pattern(count, JUM_MP);
    return (count < 10 ? "0" : "") + std::to_string(count) + "(A+)/" + std::to_string(JUM_MP) +
           "MP";
}

// The comparison is strict, as std::sort requires. The leading zero puts 10(A1)/10MP before
// 03(A1)/9MP, but JUM_MP has none, so 03(A1)/9MP comes before 03(A1)/10MP.
bool a1_pattern_before(std::string_view a, std::string_view b) {
    // string_view compares characters as unsigned codes
    return a > b;
}

void sort_a1_patterns(std::vector<std::string>& patterns) {
    std::sort(patterns.begin(), patterns.end(),
              [](const std::string& a, const std::string& b) { return a1_pattern_before(a, b); });
}

std::string count_text(long long count) { return std::to_string(count); }

// For 2 of 3 the sum is (40000 + 3) / 6 = 6667, written 66.67. The magnitude of part times 20000,
// plus that of whole, must fit an unsigned long long.
std::string percentage_text(long long part, long long whole) {
    if (whole == 0) return "0.00";
    bool negative = (part < 0) != (whole < 0);
    unsigned long long a = std::llabs(part), b = std::llabs(whole);
    // hundredths of a per cent, rounded half up on the magnitude: that is
    // half away from zero once the sign is put back
    unsigned long long hundredths = (a * 20000 + b) / (2 * b);
    // The remainder loses its leading zero as text: 1205 leaves "5", padded to give 12.05.
    std::string digits = std::to_string(hundredths % 100);
    if (digits.size() < 2) digits.insert(0, 1, '0');
    // The sign is dropped when the value rounds to zero, so "-0.00" is never written.
    return (negative && hundredths ? "-" : "") + std::to_string(hundredths / 100) + "." +
           digits;
}

std::string cut_to_field(std::string_view text, std::size_t width) {
    return std::string{text.substr(0, width)};
}
