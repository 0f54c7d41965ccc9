// The school figures of a working file set: GPS (the school's average
// grade), GPMP (each subject's average grade), the GPS of each class, the
// candidates registered and present, and the share who passed every
// subject. Grades count by their grade value, the digit: "1" (1A) = 1 to
// "9" (9G) = 9 in a 1A-9G set, "0" (A+) = 0 to "9" (G) = 9 in an A+-G
// set, so a smaller average is better. Pure: result-table records
// in, figures out; every average is kept as the exact fraction it comes
// from and written with two decimals only at the end.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "analysis/analyses.h"
#include "fileset/fields.h"

// num / den, exactly. A den of 0 is no figure at all (nothing was counted).
struct Ratio {
    long long num = 0, den = 0;
    bool operator==(const Ratio&) const = default;
};

// Two decimals, the hundredth rounded half away from zero (the analyses'
// percentage text); "0.00" for a den of 0.
std::string ratio_text(Ratio r);
// Negative when a is the smaller fraction, 0 when equal, positive when
// larger; a ratio without a figure comes after every one with a figure.
int compare_ratio(Ratio a, Ratio b);
// now - before with its sign ("+0.25", "-1.10", "0.00"), rounded as
// ratio_text; "" when either has no figure.
std::string difference_text(Ratio now, Ratio before);

// A subject of the set subject table. Its graded entries are the codes
// of the set's scheme but "T" ("1" to "9", or "0" to "9") of its subject
// field; ambil is their number.
struct SubjectFigure {
    std::string code;  // KOD_MP, trimmed, as stored (code page 437)
    std::string name;  // NAMA_MP, trimmed, as stored
    Ratio gpmp;        // sum of the grades / number of graded entries
    std::array<long long, 9> grades{};  // entries of "1" ... "9"
    long long aplus = 0;                // entries of "0" (A+-G only)
    long long ambil() const { return gpmp.den; }
};

// The entries of each grade of the scheme, best first (as grade_labels).
std::vector<long long> grade_counts(const SubjectFigure& m, GradeScheme s);

// The headline figures: candidates with Kehadiran "H" counted by the
// grades of the subjects they entered for (the fields that are not
// blank). A "T" or a code the scheme lacks is neither a pass nor in any
// band, so it keeps a candidate out of the first four; a candidate with
// no subject entered for is in none of them.
struct Headline {
    long long semua_a = 0;         // every subject in the A band (A+, A, A-; 1A, 2A)
    long long semua_a_plus = 0;    // every subject A+ (A+-G only, as layak_sijil)
    long long min_c_semua = 0;     // every subject C (6C) or better
    long long lulus_semua = 0;     // every subject passed (E, 8E or better)
    long long gagal_min_satu = 0;  // a G (9G) in at least one subject
    long long layak_sijil = 0;     // 1103 and 1249 both "0" to "8"
    bool operator==(const Headline&) const = default;
};

// (9 - GPS) / 9 x 100, exactly; no figure for a GPS without one.
Ratio gps_percent(Ratio gps);

struct ClassFigure {
    std::string kelas;  // the class code, trimmed
    Ratio gps;          // over the graded entries of the class's candidates
};

struct SetFigures {
    GradeScheme scheme = GradeScheme::A1_G9;
    long long daftar = 0;  // records of the result table
    long long hadir = 0;   // records with Kehadiran "H"
    Ratio lulus_semua;     // per cent of hadir with LULUS_SEMU 1: 100 x count / hadir
    Ratio gps;             // over every graded entry of every subject
    std::vector<SubjectFigure> subjects;  // set subject table order
    std::vector<ClassFigure> classes;     // class list order
    // Candidates who sat, by subjects passed (index 0 to 12, stored
    // Jum_Lulus, as the pass-count analysis counts them), and those absent.
    std::array<long long, 13> passed{};
    long long absent = 0;
    Headline headline;
};

// A set is complete when its result table has records and every one has
// its attendance keyed (Kehadiran not blank).
bool set_complete(const std::vector<ResultRecord>& records);
// Records whose Kehadiran is blank.
long long unkeyed_count(const std::vector<ResultRecord>& records);

// The figures gathered one result-table record at a time, so that a
// set's records need not be held.
class FigureTally {
public:
    FigureTally(const std::vector<SubjectRow>& subjects, const std::vector<std::string>& classes,
                GradeScheme s = GradeScheme::A1_G9);
    // A record: its No_Kelas and Kehadiran as stored, its stored Jum_Lulus
    // and LULUS_SEMU, and grades[s] the value of the field of subject s
    // (blank where there is none).
    void add(std::string_view NO_KELAS, char KEHADIRAN, int JUM_LULUS, int LULUS_SEMU,
             std::string_view grades);
    // Records whose Kehadiran is blank.
    long long unkeyed() const { return unkeyed_; }
    // Ends the tally: its figures, taken out of it.
    SetFigures figures();

private:
    // Where a class code (packed: see known_) is or may go in known_;
    // nullptr when the few places tried are taken by others.
    struct Known;
    Known* known_place(std::uint64_t packed);
    // The place in met_ of the class of a code already trimmed, made
    // when `add` and it is new; met_.size() for none.
    std::size_t class_at(std::string_view kelas, bool add);
    Ratio& class_of(std::string_view NO_KELAS);
    // The headline figures of a candidate present.
    void add_headline(std::string_view grades);

    SetFigures f_;
    char lowest_;  // the best grade code of the scheme: "1" or "0"
    // Where 1103 and 1249 are among the subjects; npos for none.
    std::size_t bahasa_melayu_, sejarah_;
    std::vector<std::string> classes_;
    long long lulus_ = 0, unkeyed_ = 0;
    // Every class met, its code trimmed, with its figure, in the order met.
    std::vector<std::pair<std::string, Ratio>> met_;
    // A class's place in met_ by a code of fewer than eight bytes (a class
    // field's bytes as stored, or a code trimmed) packed into a number:
    // its length, then the bytes. A table of open addressing, so that a
    // record finds its class without a text hashed or a memory allocated
    // for each set's classes; longer codes, and those that find no place,
    // are kept by their text in others_.
    struct Known {
        std::uint64_t packed = 0;
        std::uint32_t at = 0;
        bool used = false;
    };
    std::array<Known, 128> known_{};
    std::unordered_map<std::string, std::size_t> others_;
};

// The figures of a set: records of the result table with grades[i] of
// subject i of `subjects` (DAPAT_SUB order), the set subject rows, the
// class list. Of a record it reads NO_KELAS, KEHADIRAN, the stored
// JUM_LULUS and LULUS_SEMU, and the grades. Every record counts, one
// marked deleted too. A subject whose code is blank has no field (all its
// grades read blank), as in the analyses.
SetFigures set_figures(const std::vector<ResultRecord>& records,
                       const std::vector<SubjectRow>& subjects,
                       const std::vector<std::string>& classes,
                       GradeScheme s = GradeScheme::A1_G9);

// The rank of each GPS among them, best (smallest) first: 1 + the number
// of strictly better ones, so ties share a rank (1, 2, 2, 4). Sets
// without graded entries rank after all others.
std::vector<int> gps_ranks(const std::vector<Ratio>& gps);
// Positions ordered by rank; equal ranks keep their order.
std::vector<std::size_t> rank_order(const std::vector<int>& ranks);
