// The school figures of a working file set: GPS (the school's average
// grade), GPMP (each subject's average grade), the GPS of each class, the
// candidates registered and present, and the share who passed every
// subject. Grades count on the program's scale, "1" (1A) = 1 to "9"
// (9G) = 9, so a smaller average is better. Pure: result-table records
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

// A subject of the set subject table. Its graded entries are the values
// "1" to "9" of its subject field; ambil is their number.
struct SubjectFigure {
    std::string code;  // KOD_MP, trimmed, as stored (code page 437)
    std::string name;  // NAMA_MP, trimmed, as stored
    Ratio gpmp;        // sum of the grades / number of graded entries
    std::array<long long, 9> grades{};  // entries of "1" ... "9"
    long long ambil() const { return gpmp.den; }
};

struct ClassFigure {
    std::string kelas;  // the class code, trimmed
    Ratio gps;          // over the graded entries of the class's candidates
};

struct SetFigures {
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
    FigureTally(const std::vector<SubjectRow>& subjects, const std::vector<std::string>& classes);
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

    SetFigures f_;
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
                       const std::vector<std::string>& classes);

// The rank of each GPS among them, best (smallest) first: 1 + the number
// of strictly better ones, so ties share a rank (1, 2, 2, 4). Sets
// without graded entries rank after all others.
std::vector<int> gps_ranks(const std::vector<Ratio>& gps);
// Positions ordered by rank; equal ranks keep their order.
std::vector<std::size_t> rank_order(const std::vector<int>& ranks);
