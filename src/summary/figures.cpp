/*
 * Computes the summary figures of a set from its result records and turns ratios into text,
 * comparisons and ranks. FigureTally takes one candidate at a time through add, which updates the
 * counts of the whole set, of each subject and of the candidate's class; figures then hands the
 * result over once. Averages stay exact as a sum and a count, and are rounded only when written,
 * so comparisons and ranks do not suffer from rounding. A ratio with denominator 0 means that
 * there is nothing to average.
 */
#include "summary/figures.h"

#include <algorithm>
#include <charconv>
#include <numeric>
#include <utility>

#include "analysis/grade.h"
#include "platform/text/text.h"

namespace {

// |num| / den (den > 0) in hundredths, halves away from zero.
long long hundredths(__int128 num, __int128 den) {
    // The sign is dropped here and put back by the callers. Adding den before dividing by 2 * den
    // rounds halves up: 1/8 gives (200 + 8) / 16 = 13, written 0.13.
    if (num < 0) num = -num;
    return static_cast<long long>((num * 200 + den) / (2 * den));
}

// Expects h of 0 or more. The cents are padded to two digits: 305 gives "3.05", not "3.5".
std::string two_decimals(long long h) {
    std::string cents = std::to_string(h % 100);
    if (cents.size() < 2) cents.insert(0, 1, '0');
    return std::to_string(h / 100) + "." + cents;
}

// The caller must have checked that g is a digit: its value is the grade's points, so "T" or a
// blank would spoil the sum.
void add_grade(Ratio& r, char g) {
    r.num += g - '0';
    ++r.den;
}

// The place of the subject with this code; npos for none.
std::size_t subject_at(const std::vector<SubjectFigure>& subjects, std::string_view code) {
    // The first of several equal codes wins.
    for (std::size_t s = 0; s < subjects.size(); ++s)
        if (subjects[s].code == code) return s;
    return std::string::npos;
}

}  // namespace

std::vector<long long> grade_counts(const SubjectFigure& m, GradeScheme s) {
    std::vector<long long> counts;
    // Room made first: also spares gcc 12 a false -Wstringop-overflow
    // under the thread sanitizer.
    counts.reserve(m.grades.size() + 1);
    // With A+ in front, a count's index equals its grade code; without it, index 0 is code "1".
    if (s == GradeScheme::APLUS_G) counts.push_back(m.aplus);
    counts.insert(counts.end(), m.grades.begin(), m.grades.end());
    return counts;
}

// Maps a GPS of 0 to 100 percent and of 9 to 0, as (9 - gps) / 9 in whole numbers: 9/2 (4.50)
// gives 900/18, which is 50.
Ratio gps_percent(Ratio gps) {
    if (gps.den == 0) return {};
    return {100 * (9 * gps.den - gps.num), 9 * gps.den};
}

std::string ratio_text(Ratio r) {
    // The analyses' percentage text of num in 100 x den (num / den itself),
    // written in place: the summary writes one for every class and subject.
    if (r.den == 0) return "0.00";
    // The denominator is widened before its sign is turned, so that even the lowest value can be
    // negated.
    const long long h = hundredths(r.num, r.den < 0 ? -__int128(r.den) : r.den);
    char text[32];
    char* end = text;
    // The sign is negative when just one of the two parts is. A value that rounds to zero gets
    // none: -1/300 is "0.00", not "-0.00".
    if ((r.num < 0) != (r.den < 0) && h != 0) *end++ = '-';
    // The three bytes held back are for the point and two decimals.
    end = std::to_chars(end, text + sizeof text - 3, h / 100).ptr;
    *end++ = '.';
    *end++ = char('0' + h % 100 / 10);
    *end++ = char('0' + h % 10);
    return std::string(text, end);
}

// Negative when a comes first, that is, when it is smaller. A ratio without entries comes after
// those with some and equals another such. Cross-multiplying needs positive denominators: 1/2
// against 2/3 compares 3 with 4.
int compare_ratio(Ratio a, Ratio b) {
    if (a.den == 0 || b.den == 0) return (a.den == 0) - (b.den == 0);
    const __int128 l = __int128(a.num) * b.den, r = __int128(b.num) * a.den;
    return (l > r) - (l < r);
}

// Rounds the exact difference, which can differ from subtracting the printed figures: 1/8 against
// 1/3 gives "-0.21", though they print as 0.13 and 0.33. A zero difference has no sign, and a
// missing side gives an empty text.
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

// A set without records is not complete, although nothing in it is unkeyed.
bool set_complete(const std::vector<ResultRecord>& records) {
    return !records.empty() && unkeyed_count(records) == 0;
}

// Subjects keep the order given, because a candidate's grades are matched to them by position. The
// two certificate subjects are looked up once the list is filled; one that is absent gets npos,
// which no grade position reaches.
FigureTally::FigureTally(const std::vector<SubjectRow>& subjects, const std::vector<std::string>& classes,
                         GradeScheme s)
    : lowest_(grade_codes(s).front()), classes_(classes) {
    f_.scheme = s;
    f_.subjects.reserve(subjects.size());
    met_.reserve(classes.size());
    for (const SubjectRow& m : subjects) f_.subjects.push_back({trim(m.KOD_MP), trim(m.NAMA_MP), {}, {}, 0});
    bahasa_melayu_ = subject_at(f_.subjects, CODE_BAHASA_MELAYU);
    sejarah_ = subject_at(f_.subjects, CODE_SEJARAH);
}

namespace {

// A code of fewer than eight bytes packed as known_ keeps it.
bool pack(std::string_view code, std::uint64_t& packed) {
    // The length takes the lowest byte and up to seven characters the rest, so different codes
    // never pack alike: "5A" becomes 0x413502.
    if (code.size() >= 8) return false;
    packed = code.size();  // built in a register: a copy into memory would be read back slowly
    for (std::size_t i = 0; i < code.size(); ++i)
        packed |= std::uint64_t(static_cast<unsigned char>(code[i])) << (8 * (i + 1));
    return true;
}

}  // namespace

// Returns the place that holds the code or the first free one, which the caller tells apart by
// used; null when eight places in a row hold other codes. Places are not cleared again, so a free
// one proves the code is absent.
FigureTally::Known* FigureTally::known_place(std::uint64_t packed) {
    std::size_t at = (packed * 0x9E3779B97F4A7C15ULL) >> 57;  // 7 bits: 128 places
    for (int tries = 0; tries < 8; ++tries, at = (at + 1) % known_.size())
        if (!known_[at].used || known_[at].packed == packed) return &known_[at];
    return nullptr;
}

// Gives the class's index in met_. Codes too long to pack, or without a place, are kept in
// others_. With add false, an unknown class gives met_.size(), which the caller must check before
// indexing.
std::size_t FigureTally::class_at(std::string_view kelas, bool add) {
    std::uint64_t packed = 0;
    Known* place = pack(kelas, packed) ? known_place(packed) : nullptr;
    if (place && place->used) return place->at;
    if (!place)
        if (const auto it = others_.find(std::string(kelas)); it != others_.end()) return it->second;
    if (!add) return met_.size();
    met_.push_back({std::string(kelas), {}});
    if (place) *place = {packed, std::uint32_t(met_.size() - 1), true};
    else others_.emplace(std::string(kelas), met_.size() - 1);
    return met_.size() - 1;
}

// Looks up the bytes as stored first, which saves trimming for a spelling already met; padded and
// trimmed forms share one entry. The reference points into met_, so use it before another class is
// added.
Ratio& FigureTally::class_of(std::string_view NO_KELAS) {
    std::uint64_t packed = 0;
    const bool packs = pack(NO_KELAS, packed);
    if (const Known* place = packs ? known_place(packed) : nullptr; place && place->used)
        return met_[place->at].second;
    // May fill the free place found above, which is why the place is looked up anew afterwards.
    const std::size_t at = class_at(trim_view(NO_KELAS), true);
    // The stored bytes kept too, unless they are the code itself, now kept.
    if (Known* place = packs ? known_place(packed) : nullptr; place && !place->used)
        *place = {packed, std::uint32_t(at), true};
    return met_[at].second;
}

void FigureTally::add(std::string_view NO_KELAS, char KEHADIRAN, int JUM_LULUS, int LULUS_SEMU,
                      std::string_view grades) {
    // Every candidate counts as registered, whatever the attendance; only "H" counts as present
    // and reaches the headline figures.
    ++f_.daftar;
    if (KEHADIRAN == ' ') ++unkeyed_;
    if (KEHADIRAN == 'H') {
        ++f_.hadir;
        if (LULUS_SEMU == 1) ++lulus_;
        add_headline(grades);
    }
    const int main = pass_count_columns(KEHADIRAN, JUM_LULUS, LULUS_SEMU, 0).main;
    if (main == COL_TIDAK_HADI) ++f_.absent;
    else if (main == COL_L0) ++f_.passed[0];
    else if (main >= 1 && main <= 12) ++f_.passed[std::size_t(main)];

    Ratio own;
    // Guards against a grades text shorter or longer than the subject list.
    const std::size_t n = std::min(f_.subjects.size(), grades.size());
    for (std::size_t s = 0; s < n; ++s) {
        const char g = grades[s];
        // Skips blanks, "T" and codes outside the scheme. Grades "1", blank, "3", "T" thus add 4
        // points over 2 entries, an average of 2.00.
        if (g < lowest_ || g > '9') continue;
        add_grade(f_.subjects[s].gpmp, g);
        if (g == '0') ++f_.subjects[s].aplus;
        else ++f_.subjects[s].grades[std::size_t(g - '1')];
        add_grade(own, g);
    }
    f_.gps.num += own.num;
    f_.gps.den += own.den;
    // Asked for even when no grade counted, so the class is then met with an empty ratio.
    Ratio& k = class_of(NO_KELAS);
    k.num += own.num;
    k.den += own.den;
}

void FigureTally::add_headline(std::string_view grades) {
    // The worst grade value among the subjects entered for; a "T" or a
    // code the scheme lacks is worse than any (10).
    int worst = -1;
    // Set by code 9 alone; a "T" spoils the limits below but is not counted as a failure.
    bool fails = false;
    const std::size_t n = std::min(f_.subjects.size(), grades.size());
    for (std::size_t s = 0; s < n; ++s) {
        const char g = grades[s];
        if (g == ' ') continue;
        const int value = g >= lowest_ && g <= '9' ? g - '0' : 10;
        worst = std::max(worst, value);
        fails = fails || value == 9;
    }
    Headline& h = f_.headline;
    // Without this test a candidate with only blanks, whose worst stays -1, would pass every
    // limit. Worst 6 counts for min_c_semua and lulus_semua but not semua_a.
    if (worst >= 0) {  // entered for a subject at least
        h.semua_a += worst <= 2;
        h.min_c_semua += worst <= 6;
        h.lulus_semua += worst <= 8;
    }
    h.gagal_min_satu += fails;
    if (f_.scheme != GradeScheme::APLUS_G) return;  // a 1A-9G set has no A+ and no certificate rule
    h.semua_a_plus += worst == 0;
    auto passes = [&](std::size_t s) { return s < n && grade_passes(grades[s], f_.scheme); };
    h.layak_sijil += passes(bahasa_melayu_) && passes(sejarah_);
}

// Call once, after the last add: the collected figures are moved out.
SetFigures FigureTally::figures() {
    SetFigures f = std::move(f_);
    // Kept as a percentage ratio: 45 passes of 60 present give 4500/60, or 75.00.
    f.lulus_semua = {100 * lulus_, f.hadir};
    f.classes.reserve(classes_.size());
    for (const std::string& k : classes_) {
        // Looked up without adding: a listed class no candidate belongs to gets an empty ratio,
        // and one met but not listed is left out, though its grades remain in the overall GPS.
        const std::size_t at = class_at(trim_view(k), false);
        f.classes.push_back({trim(k), at < met_.size() ? met_[at].second : Ratio{}});
    }
    return f;
}

SetFigures set_figures(const std::vector<ResultRecord>& records,
                       const std::vector<SubjectRow>& subjects,
                       const std::vector<std::string>& classes, GradeScheme s) {
    FigureTally t(subjects, classes, s);
    for (const ResultRecord& r : records)
        t.add(r.NO_KELAS, r.KEHADIRAN, r.result.JUM_LULUS, r.result.LULUS_SEMU, r.grades);
    return t.figures();
}

// Equal ratios share a rank and the next one skips ahead: 2.5, 1.9, 2.5, 3.0 rank 2, 1, 2, 4.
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
    // Stable, so equal ranks keep their list order: ranks 2, 1, 2, 4 give positions 1, 0, 2, 3.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return ranks[a] < ranks[b]; });
    return order;
}
