#include "analysis/analyses.h"

#include <algorithm>
#include <cstring>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <unordered_map>
#include <utility>

#include "analysis/flat_index.h"
#include "analysis/set_tables.h"
#include "platform/text/text.h"
#include "platform/work/side_by_side.h"

namespace {

// Field positions, checked while compiling: a misspelt name does not build.
template <std::size_t N>
constexpr std::size_t must_find(const std::array<TableField, N>& fields, std::string_view name) {
    auto i = field_index(fields, name);
    if (i == N) throw std::logic_error("no such field");
    return i;
}
consteval std::size_t P(std::string_view name) { return must_find(PANGKAT_FIELDS, name); }
consteval std::size_t A(std::string_view name) { return must_find(AGREGAT_FIELDS, name); }

template <std::size_t N>
[[gnu::always_inline]] inline void put(AnalysisRow<N>& row, const std::array<TableField, N>& fields,
                                       std::size_t field, std::string_view text) {
    // Always inlined: the tables' copies are alike byte for byte, and
    // folded into one they confuse the compiler's bounds warnings.
    row.texts[field] = cut_to_field(text, fields[field].width);
}

// ------------------------------------------------------ reading records

[[gnu::noinline]] int any_number_in(std::string_view v) { return leading_number(v); }

// The leading integer of a number field, as db_getn reads it; the usual
// two-digit field without a look at each byte's kind, and without a call
// (it is read for every record).
[[gnu::always_inline]] inline int number_in(std::string_view v) {
    if (v.size() == 2) {
        // One branch, taken alike for one digit or two (no guess to miss).
        const unsigned tens = unsigned(v[0]) - '0', ones = unsigned(v[1]) - '0';
        const bool two = tens < 10;
        if ((ones < 10) & (two | (v[0] == ' '))) return int((two ? tens * 10 : 0) + ones);
    }
    return any_number_in(v);
}

// A record as each analysis reads it, from either source: a ResultRecord
// made beforehand, or a result-table record read where it lies.
struct HeldRecord {
    const ResultRecord& r;
    int CandidateResult::*top;  // the count the 1A-count table goes by
    std::string_view NO_KELAS() const { return r.NO_KELAS; }
    char KETURUNAN() const { return r.KETURUNAN; }
    char JANTINA() const { return r.JANTINA; }
    char KEHADIRAN() const { return r.KEHADIRAN; }
    int top_count() const { return r.result.*top; }
    int JUM_LULUS() const { return r.result.JUM_LULUS; }
    int LULUS_SEMU() const { return r.result.LULUS_SEMU; }
    int LULUS_BM() const { return r.result.LULUS_BM; }
    int JUM_MP() const { return r.JUM_MP; }
    std::size_t grade_count() const { return r.grades.size(); }
    char grade(std::size_t s) const { return r.grades[s]; }
};

struct TableRecord {
    const ResultView& v;
    ResultView::Field top;  // the count the 1A-count table goes by
    const char* rec;
    std::string_view text(ResultView::Field f) const { return {rec + f.at, f.width}; }
    char code(ResultView::Field f) const { return f.width ? rec[f.at] : ' '; }
    std::string_view NO_KELAS() const { return text(v.NO_KELAS); }
    char KETURUNAN() const { return code(v.KETURUNAN); }
    char JANTINA() const { return code(v.JANTINA); }
    char KEHADIRAN() const { return code(v.KEHADIRAN); }
    int top_count() const { return number_in(text(top)); }
    int JUM_LULUS() const { return number_in(text(v.JUM_LULUS)); }
    int LULUS_SEMU() const { return number_in(text(v.LULUS_SEMU)); }
    int LULUS_BM() const { return number_in(text(v.LULUS_BM)); }
    int JUM_MP() const { return number_in(text(v.JUM_MP)); }
    std::size_t grade_count() const { return v.grades.size(); }
    char grade(std::size_t s) const { return code(v.grades[s]); }
};

std::size_t record_count(const std::vector<ResultRecord>& records) { return records.size(); }
std::size_t record_count(const ResultView& v) { return v.count; }

// Records begin to end (0-based, end excluded) of either source.
struct Range {
    std::size_t begin = 0, end = 0;
};

template <class Fn>
void each_record(const std::vector<ResultRecord>& records, GradeScheme s, Range range, Fn&& fn) {
    int CandidateResult::*top =
        s == GradeScheme::APLUS_G ? &CandidateResult::BIL_APLUS : &CandidateResult::BIL_A1;
    for (std::size_t i = range.begin; i < range.end; ++i) fn(HeldRecord{records[i], top});
}

template <class Fn>
void each_record(const ResultView& v, GradeScheme, Range range, Fn&& fn) {
    const ResultView::Field top = v.scheme == GradeScheme::APLUS_G ? v.BIL_APLUS : v.BIL_A1;
    const char* rec = v.records + range.begin * v.record_len;
    for (std::size_t i = range.begin; i < range.end; ++i, rec += v.record_len)
        fn(TableRecord{v, top, rec});
}

// A tally of every record, counted in two halves side by side:
// count(half, range, tally) adds the records of the range to the tally,
// half 0 or 1 saying which one's own state to use. The second half is
// counted on a second thread into a tally of its own; it reads only the
// records and writes only that tally and its half's state, and has ended
// before the two tallies are added (tally.add).
template <class Records, class Tally, class Count>
Tally count_in_halves(const Records& records, const Tally& blank, Count&& count) {
    std::array<Tally, 2> halves{blank, blank};
    in_halves(record_count(records), [&](int half, std::size_t first, std::size_t end) {
        count(std::size_t(half), Range{first, end}, halves[std::size_t(half)]);
    });
    halves[0].add(halves[1]);
    return std::move(halves[0]);
}

// Position of a trimmed class code in the class list (first equal entry),
// -1 when it is not listed. Codes of up to seven bytes (every class code
// of a result table) are packed into a number; longer ones are looked up
// as text.
class ClassIndex {
public:
    explicit ClassIndex(const std::vector<std::string>& classes) {
        for (std::size_t i = 0; i < classes.size(); ++i) {
            if (auto key = packed(classes[i])) {
                if (!short_.find(*key)) short_[*key] = int(i);
            } else {
                long_.try_emplace(classes[i], int(i));
            }
        }
    }
    // Asked for every record: a field as stored, up to seven bytes, is
    // remembered with its answer, so that the few codes of a table are
    // trimmed and looked up once each.
    [[gnu::always_inline]] int operator()(std::string_view NO_KELAS) {
        if (NO_KELAS.size() > 7) return find(NO_KELAS);
        const std::uint64_t raw = packed_code(NO_KELAS);
        const Remembered& r = remembered_[(raw * 0x9E3779B97F4A7C15ull) >> 58];
        return r.used && r.raw == raw ? r.position : remember(NO_KELAS, raw);
    }

private:
    [[gnu::noinline]] int remember(std::string_view NO_KELAS, std::uint64_t raw) {
        Remembered& r = remembered_[(raw * 0x9E3779B97F4A7C15ull) >> 58];
        r = {true, raw, find(NO_KELAS)};
        return r.position;
    }
    int find(std::string_view NO_KELAS) const {
        const std::string_view code = trim_view(NO_KELAS);
        if (auto key = packed(code)) {
            const int* at = short_.find(*key);
            return at ? *at : -1;
        }
        auto at = long_.find(code);
        return at == long_.end() ? -1 : at->second;
    }
    struct Remembered {
        bool used = false;
        std::uint64_t raw = 0;
        int position = -1;
    };
    std::array<Remembered, 64> remembered_{};
    static std::optional<std::uint64_t> packed(std::string_view code) {
        if (code.size() > 7) return std::nullopt;
        return packed_code(code);
    }
    FlatIndex<int> short_;
    std::unordered_map<std::string_view, int> long_;
};

// ------------------------------------------------------------ pass count

using PassTally = std::array<long long, PASS_COLUMNS + 1>;  // columns 1 to 16

// Field of each pass-count column.
constexpr std::array<std::size_t, PASS_COLUMNS + 1> PASS_FIELD{
    PANGKAT_FIELDS.size(),
    P("L1"), P("L2"), P("L3"), P("L4"), P("L5"), P("L6"), P("L7"), P("L8"), P("L9"),
    P("L10"), P("L11"), P("L12"), P("L0"), P("LULUS_SEMU"), P("LULUS_BM"), P("TIDAK_HADI")};

long long sat(const PassTally& t) {
    long long n = 0;
    for (int c = 1; c <= COL_L0; ++c) n += t[c];
    return n;
}

PangkatRow pangkat_count_row(std::string_view nokelas, std::string_view label,
                             const PassTally& t) {
    PangkatRow row;
    auto set = [&](std::size_t f, std::string_view text) { put(row, PANGKAT_FIELDS, f, text); };
    set(P("NoKelas"), nokelas);
    set(P("Keturunan"), label);
    for (int c = 1; c <= PASS_COLUMNS; ++c) set(PASS_FIELD[c], count_text(t[c]));
    set(P("AMBIL"), count_text(sat(t)));
    set(P("DAFTAR"), count_text(sat(t) + t[COL_TIDAK_HADI]));
    return row;
}

// Columns 1 to 15 over those who sat; absent, sat and entered stay blank.
PangkatRow pangkat_percent_row(const PassTally& total) {
    PangkatRow row;
    auto set = [&](std::size_t f, std::string_view text) { put(row, PANGKAT_FIELDS, f, text); };
    set(P("NoKelas"), "1");
    set(P("Keturunan"), "Peratus");
    for (int c = 1; c < COL_TIDAK_HADI; ++c)
        set(PASS_FIELD[c], percentage_text(total[c], sat(total)));
    return row;
}

template <class Tally>
void add_tally(Tally& to, const Tally& from) {
    for (std::size_t i = 0; i < to.size(); ++i) to[i] += from[i];
}

// Without a branch: a record of no column (main 0) counts in column 0,
// which no row reads.
void add_pass(PassTally& t, const PassColumns& cols) {
    ++t[cols.main];
    t[COL_LULUS_SEMU] += cols.lulus_semu;
    t[COL_LULUS_BM] += cols.lulus_bm;
}

// ------------------------------------------------------------- 1A count

using GroupTally = std::array<long long, RACE_SEX_ROWS>;

// The pattern text is a one-to-one function of (BIL_A1, JUM_MP), so the
// pair, packed into a number, stands for it while records are counted.
std::uint64_t pattern_key(int bil_a1, int jum_mp) {
    return std::uint64_t(std::uint32_t(bil_a1)) << 32 | std::uint32_t(jum_mp);
}

using PatternTally = std::array<long long, RACE_SEX_ROWS + 1>;  // the last: no row of ours

// Records counted by A1 pattern and race/sex row: pairs of BIL_A1 and
// JUM_MP of 0 to 15 each (every pair of a candidate's twelve subjects)
// straight in a table, others by their pattern_key.
class PatternCounts {
public:
    PatternCounts() : small_(SMALL * SMALL) {}
    PatternTally& operator[](std::pair<int, int> p) {
        if (unsigned(p.first) < SMALL && unsigned(p.second) < SMALL)
            return small_[std::size_t(p.first) * SMALL + std::size_t(p.second)];
        return others_[pattern_key(p.first, p.second)];
    }
    void add(const PatternCounts& other) {
        for (std::size_t i = 0; i < small_.size(); ++i) add_tally(small_[i], other.small_[i]);
        other.others_.each([&](std::uint64_t key, const PatternTally& t) { add_tally(others_[key], t); });
    }
    // fn(BIL_A1, JUM_MP, tally) for each pair of some record.
    template <class Fn>
    void each(Fn&& fn) const {
        for (std::size_t i = 0; i < small_.size(); ++i)
            if (small_[i] != PatternTally{}) fn(int(i / SMALL), int(i % SMALL), small_[i]);
        others_.each([&](std::uint64_t key, const PatternTally& t) {
            if (t != PatternTally{}) fn(int(std::uint32_t(key >> 32)), int(std::uint32_t(key)), t);
        });
    }

private:
    static constexpr unsigned SMALL = 16;
    std::vector<PatternTally> small_;
    FlatIndex<PatternTally> others_;
};

// The pattern list of the counted records.
std::vector<std::string> GET_A1(const PatternCounts& counts, GradeScheme s) {
    std::vector<std::string> patterns;
    counts.each([&](int bil_a1, int jum_mp, const PatternTally&) {
        patterns.push_back(a1_pattern(bil_a1, jum_mp, s));
    });
    sort_a1_patterns(patterns);
    return patterns;
}

AgregatRow agregat_row(const std::string& pattern, const GroupTally& groups) {
    static constexpr std::array<std::size_t, RACE_SEX_ROWS> GROUP_FIELD{
        A("Melayu_L"), A("Melayu_P"), A("Cina_L"),  A("Cina_P"),  A("India_L"),
        A("India_P"),  A("Lain_L"),   A("Lain_P"),  A("Asing_L"), A("Asing_P")};
    AgregatRow row;
    auto set = [&](std::size_t f, std::string_view text) { put(row, AGREGAT_FIELDS, f, text); };
    long long sex_sum[2] = {0, 0};
    for (int g = 0; g < RACE_SEX_ROWS; ++g) {
        set(GROUP_FIELD[g], count_text(groups[g]));
        sex_sum[g % 2] += groups[g];
    }
    set(A("Bil_A"), pattern);
    set(A("Jumlah"), count_text(sex_sum[0] + sex_sum[1]));
    set(A("Jum_L"), count_text(sex_sum[0]));
    set(A("Jum_P"), count_text(sex_sum[1]));
    return row;
}

// --------------------------------------------------------- subject grade

using GradeTally = std::array<long long, MAX_GRADE_TALLIES + 1>;  // tally indexes 1 on

// Where a scheme's subject grade row keeps each value: the field of each
// grade by tally index (the last two G and TH), and of each band sum with
// the tally indexes first to last it adds up.
struct GredPlaces {
    int tallies;
    std::array<std::size_t, MAX_GRADE_TALLIES + 1> grade;
    struct Band {
        std::size_t field;
        int first, last;
    };
    std::array<Band, 4> bands;  // A, B, C, DE
    std::size_t nokelas, kod, nama, keturunan, daftar, ambil, lulus, peratus;
};

template <std::size_t N>
consteval GredPlaces places_of(const std::array<TableField, N>& fields,
                               std::array<std::string_view, N - 12> grades,
                               std::array<int, 8> bands) {
    GredPlaces p{};
    p.tallies = int(grades.size());
    p.grade[0] = N;
    for (std::size_t i = 0; i < grades.size(); ++i) p.grade[i + 1] = must_find(fields, grades[i]);
    const std::array<std::string_view, 4> band_fields{"Jum_A", "Jum_B", "Jum_C", "Jum_DE"};
    for (std::size_t b = 0; b < 4; ++b)
        p.bands[b] = GredPlaces::Band{must_find(fields, band_fields[b]), bands[2 * b], bands[2 * b + 1]};
    p.nokelas = must_find(fields, "NoKelas");
    p.kod = must_find(fields, "Kod_MP");
    p.nama = must_find(fields, "MATAPELAJA");
    p.keturunan = must_find(fields, "Keturunan");
    p.daftar = must_find(fields, "DAFTAR");
    p.ambil = must_find(fields, "AMBIL");
    p.lulus = must_find(fields, "LULUS");
    p.peratus = must_find(fields, "Peratus");
    return p;
}

constexpr GredPlaces PLACES = places_of(
    GRED_FIELDS, {"A1", "A2", "B3", "B4", "C5", "C6", "D7", "E8", "G9", "TH"},
    {1, 2, 3, 4, 5, 6, 7, 8});
constexpr GredPlaces PLACES_APLUS = places_of(
    GRED_FIELDS_APLUS, {"APLUS", "A", "AMINUS", "BPLUS", "B", "CPLUS", "C", "D", "E", "G", "TH"},
    {1, 3, 4, 5, 6, 7, 8, 9});

// A subject grade row of a scheme as it is made.
struct GredMaker {
    const GredPlaces& at;
    std::span<const TableField> fields;
    GredRow row;
    void set(std::size_t field, std::string_view text) {
        row.texts[field] = cut_to_field(text, fields[field].width);
    }
};

GredMaker gred_maker(GradeScheme s) {
    if (s == GradeScheme::APLUS_G) return {PLACES_APLUS, GRED_FIELDS_APLUS, {}};
    return {PLACES, GRED_FIELDS, {}};
}

struct GradeSums {
    long long ambil = 0, daftar = 0, lulus = 0;
};

// Every grade but the last (G) passes; TH is not sat.
GradeSums grade_sums(const GradeTally& t, int tallies) {
    GradeSums s;
    for (int g = 1; g <= tallies - 2; ++g) s.lulus += t[g];
    s.ambil = s.lulus + t[tallies - 1];
    s.daftar = s.ambil + t[tallies];
    return s;
}

struct SubjectLabel {
    std::string_view code, name;
};

GredMaker gred_row_head(GradeScheme s, std::string_view nokelas, const SubjectLabel& subject,
                        std::string_view label) {
    GredMaker m = gred_maker(s);
    m.set(m.at.nokelas, nokelas);
    m.set(m.at.kod, subject.code);
    m.set(m.at.nama, subject.name);
    m.set(m.at.keturunan, label);
    return m;
}

// A race/sex, "Jumlah" or class row; class rows leave the band sums blank.
GredRow gred_count_row(GradeScheme s, std::string_view nokelas, const SubjectLabel& subject,
                       std::string_view label, const GradeTally& t, bool bands) {
    GredMaker m = gred_row_head(s, nokelas, subject, label);
    const int n = m.at.tallies;
    for (int g = 1; g <= n; ++g) m.set(m.at.grade[g], count_text(t[g]));
    if (bands)
        for (const auto& band : m.at.bands) {
            long long sum = 0;
            for (int g = band.first; g <= band.last; ++g) sum += t[g];
            m.set(band.field, count_text(sum));
        }
    GradeSums sums = grade_sums(t, n);
    m.set(m.at.ambil, count_text(sums.ambil));
    m.set(m.at.daftar, count_text(sums.daftar));
    m.set(m.at.lulus, count_text(sums.lulus));
    m.set(m.at.peratus, percentage_text(sums.lulus, sums.ambil));
    return std::move(m.row);
}

// Each grade but TH and the passes over those who sat the subject.
GredRow gred_percent_row(GradeScheme s, const SubjectLabel& subject, const GradeTally& total) {
    GredMaker m = gred_row_head(s, "1", subject, "Peratus");
    const int n = m.at.tallies;
    GradeSums sums = grade_sums(total, n);
    for (int g = 1; g < n; ++g) m.set(m.at.grade[g], percentage_text(total[g], sums.ambil));
    m.set(m.at.lulus, percentage_text(sums.lulus, sums.ambil));
    return std::move(m.row);
}

}  // namespace

std::span<const TableField> gred_fields(GradeScheme s) {
    if (s == GradeScheme::APLUS_G) return GRED_FIELDS_APLUS;
    return GRED_FIELDS;
}

std::vector<std::string> DAPAT_KELA(const std::vector<std::string>& NO_KELAS) {
    std::vector<std::string> classes;
    classes.reserve(NO_KELAS.size());
    for (const auto& code : NO_KELAS) classes.emplace_back(trim_view(code));
    return classes;
}

std::vector<std::string> DAPAT_SUB(const std::vector<SubjectRow>& subjects) {
    return GET_NAMAKO(subjects).codes;
}

SubjectNames GET_NAMAKO(const std::vector<SubjectRow>& subjects) {
    SubjectNames out;
    for (const auto& s : subjects) {
        out.codes.emplace_back(trim_view(s.KOD_MP));
        out.names.emplace_back(trim_view(s.NAMA_MP));
    }
    return out;
}

namespace {

// The pass counts: a tally per race/sex row and per class, with one more
// of each for records of no race/sex row or no listed class, which count
// there, unread, without a branch.
struct PassCounts {
    std::array<PassTally, RACE_SEX_ROWS + 1> groups{};
    std::vector<PassTally> by_class;
    void add(const PassCounts& other) {
        for (std::size_t g = 0; g < groups.size(); ++g) add_tally(groups[g], other.groups[g]);
        for (std::size_t c = 0; c < by_class.size(); ++c) add_tally(by_class[c], other.by_class[c]);
    }
};

// Grade counts of each subject by race/sex row and class together while
// the records are counted: for each pair of a race/sex row and a class,
// one row of 16 counts (by tally index, 0 for no grade) per subject, with
// one row more of each for records of no race/sex row or no listed class,
// which no table row reads. Every count lands somewhere, so none needs a
// branch; the rows of the table are sums of these.
struct GradeCounts {
    std::size_t subjects, groups = RACE_SEX_ROWS + 1, classes;
    std::vector<std::uint32_t> counts;
    GradeCounts(std::size_t n_subjects, std::size_t n_classes)
        : subjects(n_subjects), classes(n_classes + 1), counts(n_subjects * groups * classes * 16) {}
    // The pair of race/sex row g (RACE_SEX_ROWS for none) and class k (the
    // class count for none).
    std::size_t pair(std::size_t g, std::size_t k) const { return g * classes + k; }
    std::size_t pairs() const { return groups * classes; }
    // The counts of a pair, subject s 16 * s on: a record's lie together.
    std::uint32_t* row(std::size_t pair) { return counts.data() + pair * subjects * 16; }
    void add(const GradeCounts& other) {
        for (std::size_t i = 0; i < counts.size(); ++i) counts[i] += other.counts[i];
    }
    // The tallies of subject s, race/sex row or class k.
    GradeTally tally(std::size_t s, std::size_t k) const {
        GradeTally t{};
        auto add = [&](std::size_t g, std::size_t c) {
            const std::uint32_t* n = &counts[((g * classes + c) * subjects + s) * 16];
            for (int i = 1; i <= MAX_GRADE_TALLIES; ++i) t[i] += n[i];
        };
        if (k < RACE_SEX_ROWS)
            for (std::size_t c = 0; c < classes; ++c) add(k, c);
        else
            for (std::size_t g = 0; g < groups; ++g) add(g, k - RACE_SEX_ROWS);
        return t;
    }
};

// The subject fields of every result record, when they lie one after
// another, one byte each, in subject-list order (as the result table is
// made): where the first one is in a record.
std::optional<std::size_t> grades_in_a_row(const ResultView& v, std::size_t n_subjects) {
    if (v.grades.size() != n_subjects) return std::nullopt;
    for (std::size_t s = 0; s < v.grades.size(); ++s)
        if (v.grades[s].width != 1 || v.grades[s].at != v.grades[0].at + s) return std::nullopt;
    return v.grades.empty() ? std::nullopt : std::optional(v.grades[0].at);
}

// Grades counted sixteen subjects at a time: for each pair of a race/sex
// row and a class, a byte per subject and grade code, all sixteen
// compared with a code and added to at once; a pair's bytes go into its
// GradeCounts row (and start again) before they can overflow, after 255
// records of it, and at the end of a walk. TALLIES codes of the scheme,
// fixed while compiling so that the comparisons are laid out in full.
using Bytes16 = std::uint8_t __attribute__((vector_size(16)));

template <std::size_t TALLIES>
class GradeBytes {
public:
    GradeBytes(std::size_t n_subjects, std::size_t pairs, std::string_view codes)
        : subjects_(n_subjects), chunks_((n_subjects + 15) / 16),
          bytes_(pairs * chunks_ * TALLIES, Bytes16{}), since_(pairs) {
        for (std::size_t i = 0; i < TALLIES; ++i)
            code_[i] = Bytes16{} + std::uint8_t(codes[i]);  // tally index i + 1
    }
    // Bytes read from the first subject field of a record on.
    std::size_t reach() const { return 16 * chunks_; }
    // The grades of a record of the pair, its reach() bytes read whole:
    // those past the last subject are counted too, but never read out.
    void count(const char* grades, std::size_t pair, GradeCounts& counts) {
        Bytes16* at = bytes_.data() + pair * chunks_ * TALLIES;
        for (std::size_t j = 0; j < chunks_; ++j, at += TALLIES) {
            Bytes16 v;
            std::memcpy(&v, grades + 16 * j, sizeof v);
            // A byte that matches is all ones: taking it away adds one.
            for (std::size_t i = 0; i < TALLIES; ++i) at[i] -= Bytes16(v == code_[i]);
        }
        if (++since_[pair] == 255) flush(pair, counts);
    }
    void flush_all(GradeCounts& counts) {
        for (std::size_t pair = 0; pair < since_.size(); ++pair) flush(pair, counts);
    }

private:
    void flush(std::size_t pair, GradeCounts& counts) {
        std::uint32_t* row = counts.row(pair);
        Bytes16* at = bytes_.data() + pair * chunks_ * TALLIES;
        for (std::size_t j = 0; j < chunks_; ++j, at += TALLIES)
            for (std::size_t i = 0; i < TALLIES; ++i) {
                for (std::size_t lane = 0; lane < 16 && 16 * j + lane < subjects_; ++lane)
                    row[(16 * j + lane) * 16 + i + 1] += at[i][lane];
                at[i] = Bytes16{};
            }
        since_[pair] = 0;
    }
    std::size_t subjects_, chunks_;
    std::vector<Bytes16> bytes_;      // [pair][chunk][tally index - 1]
    std::vector<std::uint8_t> since_;  // records of each pair since its last flush
    std::array<Bytes16, TALLIES> code_{};  // each grade code in every byte
};

// What one half of a walk keeps besides its counts: the class look-up,
// which remembers its answers, and the grade bytes.
template <std::size_t TALLIES>
struct HalfWalk {
    ClassIndex class_of;
    GradeBytes<TALLIES> bytes;
};

// How the grades of a record are read: where the subject fields of the
// result table lie one after another (as the table is made), sixteen at
// a time (GradeBytes); otherwise subject by subject.
struct GradeReader {
    std::vector<char> counted;  // a subject with a code has a field to read
    std::array<std::uint8_t, 256> tally_index{};  // grade_tally_index of each byte
    std::optional<std::size_t> in_a_row;  // where the first subject field lies
    const char* end = nullptr;  // the end of the records read in place

    GradeReader(const SubjectNames& named, GradeScheme s, const std::optional<std::size_t>& first,
                const char* records_end) {
        for (const auto& code : named.codes) counted.push_back(!code.empty());
        for (int c = 0; c < 256; ++c)
            tally_index[std::size_t(c)] = std::uint8_t(grade_tally_index(char(c), s));
        if (std::find(counted.begin(), counted.end(), 0) == counted.end()) in_a_row = first;
        end = records_end;
    }

    template <class Record, class Bytes>
    void count(const Record& r, std::size_t pair, Bytes&, GradeCounts& counts) const {
        std::uint32_t* row = counts.row(pair);
        const std::size_t n = std::min(r.grade_count(), counted.size());
        for (std::size_t s = 0; s < n; ++s)
            ++row[s * 16 + (counted[s] ? tally_index[static_cast<unsigned char>(r.grade(s))] : 0)];
    }
    template <std::size_t TALLIES>
    void count(const TableRecord& r, std::size_t pair, GradeBytes<TALLIES>& bytes,
               GradeCounts& counts) const {
        // The last records may lie too near the end to be read sixteen at a time.
        if (in_a_row && r.rec + *in_a_row + bytes.reach() <= end)
            return bytes.count(r.rec + *in_a_row, pair, counts);
        count<TableRecord, GradeBytes<TALLIES>>(r, pair, bytes, counts);
    }
};

const char* records_end(const ResultView& v) { return v.records + v.count * v.record_len; }
const char* records_end(const std::vector<ResultRecord>&) { return nullptr; }

std::optional<std::size_t> grades_in_a_row(const std::vector<ResultRecord>&, std::size_t) {
    return std::nullopt;
}

}  // namespace

// The race/sex row of a record's codes by table look-ups, without a
// branch to guess wrong (the codes vary from record to record at random):
// RACE_SEX_ROWS for codes of no row of ours.
class RaceSexRow {
public:
    RaceSexRow() {
        for (int c = 0; c < 256; ++c) {
            race_[std::size_t(c)] = std::uint8_t(race_index(char(c)));
            sex_[std::size_t(c)] = std::uint8_t(sex_index(char(c)));
        }
        // Index i is given by the code '0' + i, as race_index and sex_index read it.
        for (int r = 0; r < 6; ++r)
            for (int x = 0; x < 3; ++x) {
                const int row = race_sex_row(char('0' + r), char('0' + x));
                row_[std::size_t(r * 3 + x)] = std::uint8_t(row < 0 ? RACE_SEX_ROWS : row);
            }
    }
    std::size_t operator()(char KETURUNAN, char JANTINA) const {
        return row_[race_[static_cast<unsigned char>(KETURUNAN)] * 3u +
                    sex_[static_cast<unsigned char>(JANTINA)]];
    }

private:
    std::array<std::uint8_t, 256> race_{}, sex_{};
    std::array<std::uint8_t, 6 * 3> row_{};
};

// Everything the three analyses count, with the class and subject lists
// and the scheme they were counted by. `class_of` is the one part a walk
// changes: each half has its own.
struct ResultCounts::Tallies {
    std::vector<std::string> classes;
    SubjectNames subjects;
    GradeScheme scheme;
    PassCounts pass;
    PatternCounts patterns;
    GradeCounts grades;

    Tallies(const std::vector<std::string>& class_list, const std::vector<SubjectRow>& subject_rows,
            GradeScheme s)
        : classes(class_list), subjects(GET_NAMAKO(subject_rows)), scheme(s),
          grades(subject_rows.size(), class_list.size()) {
        pass.by_class.assign(classes.size() + 1, PassTally{});
    }
    void add(const Tallies& other) {
        pass.add(other.pass);
        patterns.add(other.patterns);
        grades.add(other.grades);
    }
    // One record into each analysis' counts.
    template <class Record, class Walk>
    [[gnu::always_inline]] void count(const Record& r, const RaceSexRow& race_sex,
                                      const GradeReader& reader, Walk& walk) {
        const std::size_t g = race_sex(r.KETURUNAN(), r.JANTINA());
        const int c = walk.class_of(r.NO_KELAS());
        const std::size_t k = c < 0 ? classes.size() : std::size_t(c);
        const PassColumns cols =
            pass_count_columns(r.KEHADIRAN(), r.JUM_LULUS(), r.LULUS_SEMU(), r.LULUS_BM());
        add_pass(pass.groups[g], cols);
        add_pass(pass.by_class[k], cols);
        ++patterns[{r.top_count(), r.JUM_MP()}][g];
        reader.count(r, grades.pair(g, k), walk.bytes, grades);
    }
};

namespace {

template <std::size_t TALLIES, class Records>
ResultCounts count_results_of(const Records& records, const std::vector<SubjectRow>& subjects,
                              const std::vector<std::string>& classes, GradeScheme s) {
    using Tallies = ResultCounts::Tallies;
    const Tallies blank(classes, subjects, s);
    const GradeReader reader(blank.subjects, s, grades_in_a_row(records, subjects.size()),
                             records_end(records));
    const RaceSexRow race_sex;
    const HalfWalk<TALLIES> fresh{ClassIndex(classes),
                                  GradeBytes<TALLIES>(subjects.size(), blank.grades.pairs(), grade_codes(s))};
    std::array<HalfWalk<TALLIES>, 2> walks{fresh, fresh};
    return ResultCounts{std::make_shared<const Tallies>(
        count_in_halves(records, blank, [&](std::size_t half, Range range, Tallies& t) {
            HalfWalk<TALLIES>& walk = walks[half];
            each_record(records, s, range, [&](const auto& r) { t.count(r, race_sex, reader, walk); });
            walk.bytes.flush_all(t.grades);
        }))};
}

template <class Records>
ResultCounts count_by_scheme(const Records& records, const std::vector<SubjectRow>& subjects,
                             const std::vector<std::string>& classes, GradeScheme s) {
    if (s == GradeScheme::APLUS_G)
        return count_results_of<grade_tallies(GradeScheme::APLUS_G)>(records, subjects, classes, s);
    return count_results_of<grade_tallies(GradeScheme::A1_G9)>(records, subjects, classes, s);
}

// The 1A-count rows: the patterns GET_A1 lists, the records of each
// pattern counted in the row GET_NA1 gives it (asked once a pattern).
std::vector<AgregatRow> a1_count_rows(const PatternCounts& counts, GradeScheme s) {
    const std::vector<std::string> patterns = GET_A1(counts, s);
    std::vector<GroupTally> tally(patterns.size(), GroupTally{});
    counts.each([&](int bil_a1, int jum_mp, const PatternTally& t) {
        const int at = GET_NA1(a1_pattern(bil_a1, jum_mp, s), patterns);
        if (at > 0)
            for (int g = 0; g < RACE_SEX_ROWS; ++g) tally[std::size_t(at - 1)][g] += t[g];
    });
    std::vector<AgregatRow> rows;
    rows.reserve(patterns.size());
    for (std::size_t i = 0; i < patterns.size(); ++i) rows.push_back(agregat_row(patterns[i], tally[i]));
    return rows;
}

}  // namespace

ResultCounts count_results(const ResultView& records, const std::vector<SubjectRow>& subjects,
                           const std::vector<std::string>& classes) {
    return count_by_scheme(records, subjects, classes, records.scheme);
}

ResultCounts count_results(const std::vector<ResultRecord>& records,
                           const std::vector<SubjectRow>& subjects,
                           const std::vector<std::string>& classes, GradeScheme s) {
    return count_by_scheme(records, subjects, classes, s);
}

std::vector<PangkatRow> ANAL_PANGK(const ResultCounts& counts) {
    const auto& t = *counts.tallies;
    std::vector<PangkatRow> rows;
    rows.reserve(RACE_SEX_ROWS + 2 + t.classes.size());
    PassTally total{};
    for (int g = 0; g < RACE_SEX_ROWS; ++g) {
        rows.push_back(pangkat_count_row("1", RACE_SEX_LABELS[g], t.pass.groups[g]));
        for (int c = 1; c <= PASS_COLUMNS; ++c) total[c] += t.pass.groups[g][c];
    }
    rows.push_back(pangkat_count_row("1", "Jumlah", total));
    rows.push_back(pangkat_percent_row(total));
    for (std::size_t c = 0; c < t.classes.size(); ++c)
        rows.push_back(pangkat_count_row("2", t.classes[c], t.pass.by_class[c]));
    return rows;
}

std::vector<PangkatRow> ANAL_PANGK(const std::vector<ResultRecord>& records,
                                   const std::vector<std::string>& classes) {
    return ANAL_PANGK(count_results(records, {}, classes));
}

std::vector<PangkatRow> ANAL_PANGK(const ResultView& records, const std::vector<std::string>& classes) {
    return ANAL_PANGK(count_results(records, {}, classes));
}

std::vector<std::string> GET_A1(const ResultCounts& counts) {
    return GET_A1(counts.tallies->patterns, counts.tallies->scheme);
}

std::vector<std::string> GET_A1(const std::vector<ResultRecord>& records, GradeScheme s) {
    return GET_A1(count_results(records, {}, {}, s));
}

std::vector<std::string> GET_A1(const ResultView& records) { return GET_A1(count_results(records, {}, {})); }

int GET_NA1(std::string_view pattern, const std::vector<std::string>& patterns) {
    for (std::size_t i = patterns.size(); i > 0; --i)
        if (patterns[i - 1] == pattern) return int(i);
    return 0;
}

std::vector<AgregatRow> ANAL_AGREG(const ResultCounts& counts) {
    return a1_count_rows(counts.tallies->patterns, counts.tallies->scheme);
}

std::vector<AgregatRow> ANAL_AGREG(const std::vector<ResultRecord>& records, GradeScheme s) {
    return ANAL_AGREG(count_results(records, {}, {}, s));
}

std::vector<AgregatRow> ANAL_AGREG(const ResultView& records) {
    return ANAL_AGREG(count_results(records, {}, {}));
}

std::vector<GredRow> ANAL_SUBJE(const ResultCounts& counts) {
    const auto& t = *counts.tallies;
    const std::size_t n_subjects = t.subjects.codes.size();
    const std::size_t per_subject = RACE_SEX_ROWS + t.classes.size();
    // tallies[s * per_subject + k]: k < 10 a race/sex group, else class k - 10
    std::vector<GradeTally> tallies(n_subjects * per_subject);
    for (std::size_t s = 0; s < n_subjects; ++s)
        for (std::size_t k = 0; k < per_subject; ++k) tallies[s * per_subject + k] = t.grades.tally(s, k);

    std::vector<GredRow> rows;
    rows.reserve(n_subjects * (per_subject + 2));
    for (std::size_t s = 0; s < n_subjects; ++s) {
        const SubjectLabel subject{t.subjects.codes[s], t.subjects.names[s]};
        const GradeTally* tally = &tallies[s * per_subject];
        GradeTally total{};
        for (int g = 0; g < RACE_SEX_ROWS; ++g) {
            rows.push_back(gred_count_row(t.scheme, "1", subject, RACE_SEX_LABELS[g], tally[g], true));
            for (int i = 1; i <= MAX_GRADE_TALLIES; ++i) total[i] += tally[g][i];
        }
        rows.push_back(gred_count_row(t.scheme, "1", subject, "Jumlah", total, true));
        rows.push_back(gred_percent_row(t.scheme, subject, total));
        for (std::size_t c = 0; c < t.classes.size(); ++c)
            rows.push_back(
                gred_count_row(t.scheme, "2", subject, t.classes[c], tally[RACE_SEX_ROWS + c], false));
    }
    return rows;
}

std::vector<GredRow> ANAL_SUBJE(const std::vector<ResultRecord>& records,
                                const std::vector<SubjectRow>& subjects,
                                const std::vector<std::string>& classes, GradeScheme s) {
    return ANAL_SUBJE(count_results(records, subjects, classes, s));
}

std::vector<GredRow> ANAL_SUBJE(const ResultView& records, const std::vector<SubjectRow>& subjects,
                                const std::vector<std::string>& classes) {
    return ANAL_SUBJE(count_results(records, subjects, classes));
}
