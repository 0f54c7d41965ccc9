#include "analysis/analyses.h"

#include "platform/text/text.h"

#include <algorithm>
#include <map>
#include <stdexcept>
#include <unordered_map>
#include <utility>

namespace {

// Field positions, checked while compiling: a misspelt name does not build.
template <std::size_t N>
consteval std::size_t must_find(const std::array<TableField, N>& fields, std::string_view name) {
    auto i = field_index(fields, name);
    if (i == N) throw std::logic_error("no such field");
    return i;
}
consteval std::size_t P(std::string_view name) { return must_find(PANGKAT_FIELDS, name); }
consteval std::size_t A(std::string_view name) { return must_find(AGREGAT_FIELDS, name); }
consteval std::size_t G(std::string_view name) { return must_find(GRED_FIELDS, name); }

template <std::size_t N>
[[gnu::always_inline]] inline void put(AnalysisRow<N>& row, const std::array<TableField, N>& fields,
                                       std::size_t field, std::string_view text) {
    // Always inlined: the three tables' copies are alike byte for byte,
    // and folded into one they confuse the compiler's bounds warnings.
    row.texts[field] = cut_to_field(text, fields[field].width);
}

// Position of a trimmed class code in the class list (first equal entry),
// -1 when it is not listed.
class ClassIndex {
public:
    explicit ClassIndex(const std::vector<std::string>& classes) {
        for (std::size_t i = 0; i < classes.size(); ++i) position_.try_emplace(classes[i], int(i));
    }
    int operator()(std::string_view NO_KELAS) const {
        auto at = position_.find(trim_view(NO_KELAS));
        return at == position_.end() ? -1 : at->second;
    }

private:
    std::unordered_map<std::string_view, int> position_;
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

void add_pass(PassTally& t, const PassColumns& cols) {
    if (cols.main) ++t[cols.main];
    if (cols.lulus_semu) ++t[COL_LULUS_SEMU];
    if (cols.lulus_bm) ++t[COL_LULUS_BM];
}

// ------------------------------------------------------------- 1A count

using GroupTally = std::array<long long, RACE_SEX_ROWS>;

// The pattern text is a one-to-one function of (BIL_A1, JUM_MP), so the
// pair stands for it while records are counted.
using PatternKey = std::pair<int, int>;
PatternKey pattern_key(const ResultRecord& r) { return {r.result.BIL_A1, r.JUM_MP}; }

// A value for each pattern key met: the pairs of two-digit counts (all a
// record's N2 fields hold above zero) in a table, any others in a map.
template <class T>
class ByPattern {
public:
    explicit ByPattern(T blank) : blank_(blank), small_(SIDE * SIDE, blank) {}
    T& operator[](PatternKey k) {
        if (k.first >= 0 && k.first < SIDE && k.second >= 0 && k.second < SIDE)
            return small_[std::size_t(k.first * SIDE + k.second)];
        return other_.try_emplace(k, blank_).first->second;
    }
    // Each key whose value is not the blank one.
    template <class Fn>
    void each(Fn&& fn) const {
        for (int i = 0; i < SIDE * SIDE; ++i)
            if (small_[std::size_t(i)] != blank_) fn(PatternKey{i / SIDE, i % SIDE});
        for (const auto& [k, v] : other_)
            if (v != blank_) fn(k);
    }

private:
    static constexpr int SIDE = 100;
    T blank_;
    std::vector<T> small_;
    std::map<PatternKey, T> other_;
};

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

using GradeTally = std::array<long long, GRADE_TALLIES + 1>;  // tally indexes 1 to 10

// Field of each grade, by tally index.
constexpr std::array<std::size_t, GRADE_TALLIES + 1> GRADE_FIELD{
    GRED_FIELDS.size(), G("A1"), G("A2"), G("B3"), G("B4"), G("C5"),
    G("C6"),            G("D7"), G("E8"), G("G9"), G("TH")};

struct GradeSums {
    long long ambil = 0, daftar = 0, lulus = 0;
};

GradeSums grade_sums(const GradeTally& t) {
    GradeSums s;
    for (int g = 1; g <= 8; ++g) s.lulus += t[g];
    s.ambil = s.lulus + t[9];
    s.daftar = s.ambil + t[TALLY_TH];
    return s;
}

struct SubjectLabel {
    std::string_view code, name;
};

GredRow gred_row_head(std::string_view nokelas, const SubjectLabel& subject,
                      std::string_view label) {
    GredRow row;
    put(row, GRED_FIELDS, G("NoKelas"), nokelas);
    put(row, GRED_FIELDS, G("Kod_MP"), subject.code);
    put(row, GRED_FIELDS, G("MATAPELAJA"), subject.name);
    put(row, GRED_FIELDS, G("Keturunan"), label);
    return row;
}

// A race/sex, "Jumlah" or class row; class rows leave the band sums blank.
GredRow gred_count_row(std::string_view nokelas, const SubjectLabel& subject,
                       std::string_view label, const GradeTally& t, bool bands) {
    GredRow row = gred_row_head(nokelas, subject, label);
    auto set = [&](std::size_t f, std::string_view text) { put(row, GRED_FIELDS, f, text); };
    for (int g = 1; g <= GRADE_TALLIES; ++g) set(GRADE_FIELD[g], count_text(t[g]));
    if (bands) {
        set(G("Jum_A"), count_text(t[1] + t[2]));
        set(G("Jum_B"), count_text(t[3] + t[4]));
        set(G("Jum_C"), count_text(t[5] + t[6]));
        set(G("Jum_DE"), count_text(t[7] + t[8]));
    }
    GradeSums s = grade_sums(t);
    set(G("AMBIL"), count_text(s.ambil));
    set(G("DAFTAR"), count_text(s.daftar));
    set(G("LULUS"), count_text(s.lulus));
    set(G("Peratus"), percentage_text(s.lulus, s.ambil));
    return row;
}

// Each grade "1" to "9" and the passes over those who sat the subject.
GredRow gred_percent_row(const SubjectLabel& subject, const GradeTally& total) {
    GredRow row = gred_row_head("1", subject, "Peratus");
    GradeSums s = grade_sums(total);
    for (int g = 1; g <= 9; ++g)
        put(row, GRED_FIELDS, GRADE_FIELD[g], percentage_text(total[g], s.ambil));
    put(row, GRED_FIELDS, G("LULUS"), percentage_text(s.lulus, s.ambil));
    return row;
}

}  // namespace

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

std::vector<PangkatRow> ANAL_PANGK(const std::vector<ResultRecord>& records,
                                   const std::vector<std::string>& classes) {
    std::array<PassTally, RACE_SEX_ROWS> groups{};
    std::vector<PassTally> by_class(classes.size(), PassTally{});
    ClassIndex class_of(classes);
    for (const auto& r : records) {
        PassColumns cols = pass_count_columns(r.KEHADIRAN, r.result.JUM_LULUS,
                                              r.result.LULUS_SEMU, r.result.LULUS_BM);
        if (int row = race_sex_row(r.KETURUNAN, r.JANTINA); row >= 0) add_pass(groups[row], cols);
        if (int c = class_of(r.NO_KELAS); c >= 0) add_pass(by_class[c], cols);
    }

    std::vector<PangkatRow> rows;
    rows.reserve(RACE_SEX_ROWS + 2 + classes.size());
    PassTally total{};
    for (int g = 0; g < RACE_SEX_ROWS; ++g) {
        rows.push_back(pangkat_count_row("1", RACE_SEX_LABELS[g], groups[g]));
        for (int c = 1; c <= PASS_COLUMNS; ++c) total[c] += groups[g][c];
    }
    rows.push_back(pangkat_count_row("1", "Jumlah", total));
    rows.push_back(pangkat_percent_row(total));
    for (std::size_t c = 0; c < classes.size(); ++c)
        rows.push_back(pangkat_count_row("2", classes[c], by_class[c]));
    return rows;
}

std::vector<std::string> GET_A1(const std::vector<ResultRecord>& records) {
    ByPattern<char> seen(0);
    for (const auto& r : records) seen[pattern_key(r)] = 1;
    std::vector<std::string> patterns;
    seen.each([&](PatternKey k) { patterns.push_back(a1_pattern(k.first, k.second)); });
    sort_a1_patterns(patterns);
    return patterns;
}

int GET_NA1(std::string_view pattern, const std::vector<std::string>& patterns) {
    for (std::size_t i = patterns.size(); i > 0; --i)
        if (patterns[i - 1] == pattern) return int(i);
    return 0;
}

std::vector<AgregatRow> ANAL_AGREG(const std::vector<ResultRecord>& records) {
    const std::vector<std::string> patterns = GET_A1(records);
    std::vector<GroupTally> tally(patterns.size(), GroupTally{});
    // GET_NA1 is asked once a pattern: its answer is kept by the pair.
    ByPattern<int> position(-1);
    for (const auto& r : records) {
        const PatternKey key = pattern_key(r);
        int& at = position[key];
        if (at < 0) at = GET_NA1(a1_pattern(key.first, key.second), patterns);
        const int row = race_sex_row(r.KETURUNAN, r.JANTINA);
        if (row >= 0 && at > 0) ++tally[std::size_t(at - 1)][row];
    }
    std::vector<AgregatRow> rows;
    rows.reserve(patterns.size());
    for (std::size_t i = 0; i < patterns.size(); ++i) rows.push_back(agregat_row(patterns[i], tally[i]));
    return rows;
}

std::vector<GredRow> ANAL_SUBJE(const std::vector<ResultRecord>& records,
                                const std::vector<SubjectRow>& subjects,
                                const std::vector<std::string>& classes) {
    const SubjectNames named = GET_NAMAKO(subjects);
    const std::size_t n_subjects = subjects.size();
    const std::size_t per_subject = RACE_SEX_ROWS + classes.size();
    // tallies[s * per_subject + k]: k < 10 a race/sex group, else class k - 10
    std::vector<GradeTally> tallies(n_subjects * per_subject, GradeTally{});
    ClassIndex class_of(classes);

    for (const auto& r : records) {
        int group = race_sex_row(r.KETURUNAN, r.JANTINA);
        int cls = class_of(r.NO_KELAS);
        std::size_t n = std::min(r.grades.size(), n_subjects);
        for (std::size_t s = 0; s < n; ++s) {
            int index = grade_tally_index(r.grades[s]);
            if (index == 0 || named.codes[s].empty()) continue;
            GradeTally* subject = &tallies[s * per_subject];
            if (group >= 0) ++subject[group][index];
            if (cls >= 0) ++subject[RACE_SEX_ROWS + cls][index];
        }
    }

    std::vector<GredRow> rows;
    rows.reserve(n_subjects * (per_subject + 2));
    for (std::size_t s = 0; s < n_subjects; ++s) {
        const SubjectLabel subject{named.codes[s], named.names[s]};
        const GradeTally* t = &tallies[s * per_subject];
        GradeTally total{};
        for (int g = 0; g < RACE_SEX_ROWS; ++g) {
            rows.push_back(gred_count_row("1", subject, RACE_SEX_LABELS[g], t[g], true));
            for (int i = 1; i <= GRADE_TALLIES; ++i) total[i] += t[g][i];
        }
        rows.push_back(gred_count_row("1", subject, "Jumlah", total, true));
        rows.push_back(gred_percent_row(subject, total));
        for (std::size_t c = 0; c < classes.size(); ++c)
            rows.push_back(gred_count_row("2", subject, classes[c], t[RACE_SEX_ROWS + c], false));
    }
    return rows;
}
