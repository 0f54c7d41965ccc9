/*
 * Turns one candidate's grade codes into result counts, and turns counts, percentages and A1
 * patterns into stored text. The functions keep no state, so they can be called in any order. The
 * label lookup goes through the tally index, and the candidate rule and the pass test share one
 * idea of a pass, "1" to "8".
 */
#include "analysis/grade.h"

#include <algorithm>
#include <cstdlib>

namespace {
// Must stay in the order of GRADE_CODES, since a label is found by tally index less one.
constexpr std::array<std::string_view, GRADE_TALLIES> GRADE_LABELS{
    "1A", "2A", "3B", "4B", "5C", "6C", "7D", "8E", "9G", "TH"};
}  // namespace

int grade_tally_index(char code) {
    if (code == ' ') return 0;
    auto at = GRADE_CODES.find(code);
    return at == std::string_view::npos ? 0 : int(at) + 1;
}

std::string_view grade_label(char code) {
    int index = grade_tally_index(code);
    return index == 0 ? std::string_view{} : GRADE_LABELS[index - 1];
}

bool grade_passes(char code) { return code >= '1' && code <= '8'; }

// Blanks and "T" add to no count but still weigh on the last two fields. With grades "129T" and
// JUM_MP 4, JUM_LULUS is 2, so LULUS_SEMU is 2, and the leading "1" makes LULUS_BM 1.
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
        auto [count, band] = COUNTS[g - '1'];
        // The range test above keeps the index within 0 to 8; "9" has a null band, so it never
        // reaches JUM_LULUS.
        ++(r.*count);
        if (band) ++(r.*band);
    }
    r.JUM_LULUS = r.JUM_A + r.JUM_B + r.JUM_C + r.JUM_DE;
    r.LULUS_SEMU = JUM_MP == r.JUM_LULUS ? 1 : 2;
    char first = grades.empty() ? 'T' : grades.front();
    r.LULUS_BM = grade_passes(first) ? 1 : first == '9' ? 2 : 3;
    return r;
}

std::string a1_pattern(int BIL_A1, int JUM_MP) {
    return (BIL_A1 < 10 ? "0" : "") + std::to_string(BIL_A1) + "(A1)/" +
           std::to_string(JUM_MP) + "MP";
}

// Strict, as std::sort needs: equal patterns give false. Order is by character, so 03(A1)/9MP
// comes before 03(A1)/10MP.
bool a1_pattern_before(std::string_view a, std::string_view b) {
    // string_view compares characters as unsigned codes
    return a > b;
}

void sort_a1_patterns(std::vector<std::string>& patterns) {
    std::sort(patterns.begin(), patterns.end(),
              [](const std::string& a, const std::string& b) { return a1_pattern_before(a, b); });
}

std::string count_text(long long count) { return std::to_string(count); }

// For 1 of 800, (20000 + 800) / 1600 gives 13 hundredths, written 0.13.
std::string percentage_text(long long part, long long whole) {
    if (whole == 0) return "0.00";
    bool negative = (part < 0) != (whole < 0);
    unsigned long long a = std::llabs(part), b = std::llabs(whole);
    // hundredths of a per cent, rounded half up on the magnitude: that is
    // half away from zero once the sign is put back
    unsigned long long hundredths = (a * 20000 + b) / (2 * b);
    // Padded so that 5 hundredths reads .05, not .5.
    std::string digits = std::to_string(hundredths % 100);
    if (digits.size() < 2) digits.insert(0, 1, '0');
    // A negative share that rounds to zero gets no minus sign.
    return (negative && hundredths ? "-" : "") + std::to_string(hundredths / 100) + "." +
           digits;
}

std::string cut_to_field(std::string_view text, std::size_t width) {
    return std::string{text.substr(0, width)};
}
