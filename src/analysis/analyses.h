// The three analyses of a working file set, worked out in memory from the
// records of the result table: the pass-count table, the 1A-count table
// and the subject grade table. Each gives its rows exactly as they are
// stored: one text per field, already cut to the field's width, in the
// table's field order and in the row order the viewers and reports read.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/grade.h"
#include "fileset/fields.h"

// One record of the result table as the analyses need it.
struct ResultRecord {
    std::string NO_KELAS;    // as stored; the analyses trim it
    char KETURUNAN = ' ';
    char JANTINA = ' ';
    char KEHADIRAN = ' ';
    CandidateResult result;  // the stored result fields, never recomputed
    int JUM_MP = 0;
    // grades[i]: the value of field "MP_" + code of subject i of the subject
    // list (DAPAT_SUB order), blank where the table has no such field;
    // positions past the end read as blank.
    std::string grades;
};

// The result table's records where the table store holds them, read in
// place by the analyses (no copy of a record is made): `count` records of
// `record_len` bytes from `records` on, and where in a record each field
// the analyses read lies. A field of width 0 is one the table lacks; it
// reads blank, or 0 for a number. Numbers read as db_getn reads them.
// The scheme decides the grade codes counted and the count the 1A-count
// table goes by (BIL_A1, or BIL_APLUS in an A+-G set).
struct ResultView {
    struct Field {
        std::size_t at = 0, width = 0;
    };
    const char* records = nullptr;
    std::size_t count = 0, record_len = 0;
    Field NO_KELAS, KETURUNAN, JANTINA, KEHADIRAN, JUM_MP;
    Field BIL_A1, BIL_APLUS, JUM_LULUS, LULUS_SEMU, LULUS_BM;
    std::vector<Field> grades;  // field "MP_" + code of subject i of the list
    GradeScheme scheme = GradeScheme::A1_G9;
};

// One row of the set subject table.
struct SubjectRow {
    std::string KOD_MP;
    std::string NAMA_MP;
};

// A row as it is appended: texts[i] goes into field i of the table, so
// writing it is "append, then put each field's text". A blank field has an
// empty text.
template <std::size_t N>
struct AnalysisRow {
    std::array<std::string, N> texts;
    bool operator==(const AnalysisRow&) const = default;
};

using PangkatRow = AnalysisRow<PANGKAT_FIELDS.size()>;
using AgregatRow = AnalysisRow<AGREGAT_FIELDS.size()>;
// A subject grade row holds the fields of its scheme's table, in their
// order (gred_fields); a 1A-9G row leaves its last text empty.
using GredRow = AnalysisRow<GRED_FIELDS_APLUS.size()>;

// The fields of the subject grade table of a scheme, in file order.
std::span<const TableField> gred_fields(GradeScheme s);

// The class list: the class table's NO_KELAS values, trimmed, in table order.
std::vector<std::string> DAPAT_KELA(const std::vector<std::string>& NO_KELAS);

// The subject list: the set subject table's KOD_MP values, trimmed, in order.
std::vector<std::string> DAPAT_SUB(const std::vector<SubjectRow>& subjects);

// Codes and names of the set subject table, both trimmed, in table order.
struct SubjectNames {
    std::vector<std::string> codes;
    std::vector<std::string> names;
    bool operator==(const SubjectNames&) const = default;
};
SubjectNames GET_NAMAKO(const std::vector<SubjectRow>& subjects);

// What the three analyses count, in one walk over the records (split in
// two halves counted side by side): by race/sex row and class, each
// record's pass-count columns, its A1 pattern and its grades of the
// subjects of the set subject table; with the class list, subject list
// and scheme it was counted by. Held records are of the scheme given.
struct ResultCounts {
    struct Tallies;  // kept by the analyses
    std::shared_ptr<const Tallies> tallies;
};
ResultCounts count_results(const ResultView& records, const std::vector<SubjectRow>& subjects,
                           const std::vector<std::string>& classes);
ResultCounts count_results(const std::vector<ResultRecord>& records,
                           const std::vector<SubjectRow>& subjects,
                           const std::vector<std::string>& classes,
                           GradeScheme s = GradeScheme::A1_G9);

// Each analysis from the counts, or from records counted for it alone.
// Pass-count table: the ten race/sex rows, "Jumlah", "Peratus", then one
// row per class in class-list order. Records whose race or sex code is not
// ours stay out of the race/sex rows (and so out of "Jumlah" and
// "Peratus") but count in their class row.
std::vector<PangkatRow> ANAL_PANGK(const ResultCounts& counts);
std::vector<PangkatRow> ANAL_PANGK(const std::vector<ResultRecord>& records,
                                   const std::vector<std::string>& classes);
std::vector<PangkatRow> ANAL_PANGK(const ResultView& records, const std::vector<std::string>& classes);

// The distinct A1 patterns of the records, in descending character order
// ("03(A1)/9MP"; in an A+-G set by the count of A+: "03(A+)/9MP").
std::vector<std::string> GET_A1(const ResultCounts& counts);
std::vector<std::string> GET_A1(const std::vector<ResultRecord>& records,
                                GradeScheme s = GradeScheme::A1_G9);
std::vector<std::string> GET_A1(const ResultView& records);

// 1-based position of the last entry equal to `pattern`, 0 when absent.
int GET_NA1(std::string_view pattern, const std::vector<std::string>& patterns);

// 1A-count table: one row per pattern of GET_A1, in its order.
std::vector<AgregatRow> ANAL_AGREG(const ResultCounts& counts);
std::vector<AgregatRow> ANAL_AGREG(const std::vector<ResultRecord>& records,
                                   GradeScheme s = GradeScheme::A1_G9);
std::vector<AgregatRow> ANAL_AGREG(const ResultView& records);

// Subject grade table: for each subject of the set subject table in order,
// the ten race/sex rows, "Jumlah", "Peratus", then one row per class.
// Counted from the grade fields; attendance plays no part. A grade that is
// not one of the scheme's codes is skipped, and a subject with a blank code
// (one the subject master lacks) has no field to read, so all its counts
// are 0. The band sums: A 1A, 2A (A+, A, A-), B 3B, 4B (B+, B), C 5C, 6C
// (C+, C), DE 7D, 8E (D, E).
std::vector<GredRow> ANAL_SUBJE(const ResultCounts& counts);
std::vector<GredRow> ANAL_SUBJE(const std::vector<ResultRecord>& records,
                                const std::vector<SubjectRow>& subjects,
                                const std::vector<std::string>& classes,
                                GradeScheme s = GradeScheme::A1_G9);
std::vector<GredRow> ANAL_SUBJE(const ResultView& records, const std::vector<SubjectRow>& subjects,
                                const std::vector<std::string>& classes);
