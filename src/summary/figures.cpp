#include "summary/figures.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <numeric>
#include <utility>

#include "analysis/grade.h"
#include "platform/text/text.h"

namespace {

// |num| / den (den > 0) in hundredths, halves away from zero.
long long hundredths(__int128 num, __int128 den) {
    if (num < 0) num = -num;
    return static_cast<long long>((num * 200 + den) / (2 * den));
}

std::string two_decimals(long long h) {
    std::string cents = std::to_string(h % 100);
    if (cents.size() < 2) cents.insert(0, 1, '0');
    return std::to_string(h / 100) + "." + cents;
}

// A grade "1" to "9" as 1 to 9, anything else as 0 (not graded).
unsigned grade_of(char g) {
    const unsigned d = static_cast<unsigned char>(g) - unsigned('0');
    return d - 1 < 9 ? d : 0;
}

}  // namespace

std::string ratio_text(Ratio r) {
    // The analyses' percentage text of num in 100 x den (num / den itself),
    // written in place: the summary writes one for every class and subject.
    if (r.den == 0) return "0.00";
    const long long h = hundredths(r.num, r.den < 0 ? -__int128(r.den) : r.den);
    char text[32];
    char* end = text;
    if ((r.num < 0) != (r.den < 0) && h != 0) *end++ = '-';
    end = std::to_chars(end, text + sizeof text - 3, h / 100).ptr;
    *end++ = '.';
    *end++ = char('0' + h % 100 / 10);
    *end++ = char('0' + h % 10);
    return std::string(text, end);
}

int compare_ratio(Ratio a, Ratio b) {
    if (a.den == 0 || b.den == 0) return (a.den == 0) - (b.den == 0);
    const __int128 l = __int128(a.num) * b.den, r = __int128(b.num) * a.den;
    return (l > r) - (l < r);
}

std::string difference_text(Ratio now, Ratio before) {
    if (now.den == 0 || before.den == 0) return "";
    const __int128 num = __int128(now.num) * before.den - __int128(before.num) * now.den;
    const __int128 den = __int128(now.den) * before.den;
    const long long h = hundredths(num, den);
    return (h == 0 ? "" : num < 0 ? "-" : "+") + two_decimals(h);
}

long long unkeyed_count(const std::vector<ResultRecord>& records) {
    return std::count_if(records.begin(), records.end(),
                         [](const ResultRecord& r) { return r.KEHADIRAN == ' '; });
}

bool set_complete(const std::vector<ResultRecord>& records) {
    return !records.empty() && unkeyed_count(records) == 0;
}

FigureTally::FigureTally(const std::vector<SubjectRow>& subjects, const std::vector<std::string>& classes)
    : classes_(classes) {
    f_.subjects.reserve(subjects.size());
    for (const SubjectRow& s : subjects) f_.subjects.push_back({trim(s.KOD_MP), trim(s.NAMA_MP), {}, {}});
}

Ratio& FigureTally::class_of(std::string_view NO_KELAS) {
    Known* slot = nullptr;
    if (NO_KELAS.size() < 8) {
        std::uint64_t packed = NO_KELAS.size();
        std::memcpy(reinterpret_cast<char*>(&packed) + 1, NO_KELAS.data(), NO_KELAS.size());
        std::size_t at = (packed * 0x9E3779B97F4A7C15ULL) >> 57;
        for (int tries = 0; tries < 8 && !slot; ++tries, at = (at + 1) % known_.size()) {
            Known& k = known_[at];
            if (!k.ratio) slot = &k;
            else if (k.packed == packed) return *k.ratio;
        }
        if (slot) slot->packed = packed;
    }
    key_.assign(trim_view(NO_KELAS));
    Ratio& ratio = by_class_[key_];  // stays where it is while the map lives
    if (slot) slot->ratio = &ratio;
    return ratio;
}

void FigureTally::add(std::string_view NO_KELAS, char KEHADIRAN, int JUM_LULUS, int LULUS_SEMU,
                      std::string_view grades) {
    ++f_.daftar;
    if (KEHADIRAN == ' ') ++unkeyed_;
    if (KEHADIRAN == 'H') {
        ++f_.hadir;
        if (LULUS_SEMU == 1) ++lulus_;
    }
    const int main = pass_count_columns(KEHADIRAN, JUM_LULUS, LULUS_SEMU, 0).main;
    if (main == COL_TIDAK_HADI) ++f_.absent;
    else if (main == COL_L0) ++f_.passed[0];
    else if (main >= 1 && main <= 12) ++f_.passed[std::size_t(main)];

    Ratio own;
    const std::size_t n = std::min(f_.subjects.size(), grades.size());
    // Without a branch on the grade, which follows no pattern a processor
    // could guess: an entry that is not graded adds nothing (to 1A's count).
    for (std::size_t s = 0; s < n; ++s) {
        const unsigned g = grade_of(grades[s]);
        const bool counted = g > 0;
        SubjectFigure& m = f_.subjects[s];
        m.gpmp.num += g;
        m.gpmp.den += counted;
        m.grades[counted ? g - 1 : 0] += counted;
        own.num += g;
        own.den += counted;
    }
    f_.gps.num += own.num;
    f_.gps.den += own.den;
    Ratio& k = class_of(NO_KELAS);
    k.num += own.num;
    k.den += own.den;
}

SetFigures FigureTally::figures() {
    SetFigures f = std::move(f_);
    f.lulus_semua = {100 * lulus_, f.hadir};
    f.classes.reserve(classes_.size());
    for (const std::string& k : classes_) {
        std::string kelas = trim(k);
        const auto at = by_class_.find(kelas);
        f.classes.push_back({std::move(kelas), at == by_class_.end() ? Ratio{} : at->second});
    }
    return f;
}

SetFigures set_figures(const std::vector<ResultRecord>& records,
                       const std::vector<SubjectRow>& subjects,
                       const std::vector<std::string>& classes) {
    FigureTally t(subjects, classes);
    for (const ResultRecord& r : records)
        t.add(r.NO_KELAS, r.KEHADIRAN, r.result.JUM_LULUS, r.result.LULUS_SEMU, r.grades);
    return t.figures();
}

std::vector<int> gps_ranks(const std::vector<Ratio>& gps) {
    // In order best first, each takes the place of the first of its equals.
    std::vector<std::size_t> order(gps.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return compare_ratio(gps[a], gps[b]) < 0; });
    std::vector<int> ranks(gps.size());
    for (std::size_t p = 0; p < order.size(); ++p)
        ranks[order[p]] = p > 0 && compare_ratio(gps[order[p]], gps[order[p - 1]]) == 0 ? ranks[order[p - 1]]
                                                                                      : int(p) + 1;
    return ranks;
}

std::vector<std::size_t> rank_order(const std::vector<int>& ranks) {
    std::vector<std::size_t> order(ranks.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return ranks[a] < ranks[b]; });
    return order;
}
