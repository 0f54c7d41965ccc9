// The three analyses of a working file set, worked out in memory from the
// records of the result table: the pass-count table, the 1A-count table
// and the subject grade table. Each gives its rows exactly as they are
// stored: one text per field, already cut to the field's width, in the
// table's field order and in the row order the viewers and reports read.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/grade.h"

// One record of the result table as the analyses need it.
struct ResultRecord {
    std::string NO_KELAS;    // as stored; the analyses trim it
    char KETURUNAN = ' ';
    char JANTINA = ' ';
    char KEHADIRAN = ' ';
    CandidateResult result;  // the sixteen stored result fields, never recomputed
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
struct ResultView {
    struct Field {
        std::size_t at = 0, width = 0;
    };
    const char* records = nullptr;
    std::size_t count = 0, record_len = 0;
    Field NO_KELAS, KETURUNAN, JANTINA, KEHADIRAN, JUM_MP;
    Field BIL_A1, JUM_LULUS, LULUS_SEMU, LULUS_BM;
    std::vector<Field> grades;  // field "MP_" + code of subject i of the list
};

// One row of the set subject table.
struct SubjectRow {
    std::string KOD_MP;
    std::string NAMA_MP;
};

// A field of an analysis table: its name as stored and its width.
struct TableField {
    std::string_view name;
    std::size_t width;
};

inline constexpr std::array<TableField, 20> PANGKAT_FIELDS{{
    {"NoKelas", 1},    {"Keturunan", 9},  {"L12", 5},        {"L11", 5},
    {"L10", 5},        {"L9", 5},         {"L8", 5},         {"L7", 5},
    {"L6", 5},         {"L5", 5},         {"L4", 5},         {"L3", 5},
    {"L2", 5},         {"L1", 5},         {"L0", 5},         {"TIDAK_HADI", 5},
    {"LULUS_SEMU", 5}, {"Lulus_BM", 5},   {"AMBIL", 5},      {"DAFTAR", 5},
}};

inline constexpr std::array<TableField, 14> AGREGAT_FIELDS{{
    {"Bil_A", 12},   {"Jumlah", 3},  {"Melayu_L", 3}, {"Melayu_P", 3}, {"Cina_L", 3},
    {"Cina_P", 3},   {"India_L", 3}, {"India_P", 3},  {"Lain_L", 3},   {"Lain_P", 3},
    {"Asing_L", 3},  {"Asing_P", 3}, {"Jum_L", 3},    {"Jum_P", 3},
}};

inline constexpr std::array<TableField, 22> GRED_FIELDS{{
    {"NoKelas", 1}, {"Kod_MP", 4}, {"MATAPELAJA", 34}, {"Keturunan", 9}, {"A1", 5},
    {"A2", 5},      {"Jum_A", 5},  {"B3", 5},          {"B4", 5},        {"Jum_B", 5},
    {"C5", 5},      {"C6", 5},     {"Jum_C", 5},       {"D7", 5},        {"E8", 5},
    {"Jum_DE", 5},  {"G9", 5},     {"TH", 5},          {"DAFTAR", 5},    {"AMBIL", 5},
    {"LULUS", 5},   {"Peratus", 6},
}};

// Position of a field in its table's field list, compared without regard
// to case; fields.size() when there is none.
template <std::size_t N>
constexpr std::size_t field_index(const std::array<TableField, N>& fields, std::string_view name) {
    auto upper = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; };
    for (std::size_t i = 0; i < N; ++i) {
        std::string_view f = fields[i].name;
        if (f.size() != name.size()) continue;
        std::size_t k = 0;
        while (k < f.size() && upper(f[k]) == upper(name[k])) ++k;
        if (k == f.size()) return i;
    }
    return N;
}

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
using GredRow = AnalysisRow<GRED_FIELDS.size()>;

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

// Pass-count table: the ten race/sex rows, "Jumlah", "Peratus", then one
// row per class in class-list order. Records whose race or sex code is not
// ours stay out of the race/sex rows (and so out of "Jumlah" and
// "Peratus") but count in their class row.
std::vector<PangkatRow> ANAL_PANGK(const std::vector<ResultRecord>& records,
                                   const std::vector<std::string>& classes);
std::vector<PangkatRow> ANAL_PANGK(const ResultView& records, const std::vector<std::string>& classes);

// The distinct A1 patterns of the records, in descending character order.
std::vector<std::string> GET_A1(const std::vector<ResultRecord>& records);
std::vector<std::string> GET_A1(const ResultView& records);

// 1-based position of the last entry equal to `pattern`, 0 when absent.
int GET_NA1(std::string_view pattern, const std::vector<std::string>& patterns);

// 1A-count table: one row per pattern of GET_A1, in its order.
std::vector<AgregatRow> ANAL_AGREG(const std::vector<ResultRecord>& records);
std::vector<AgregatRow> ANAL_AGREG(const ResultView& records);

// Subject grade table: for each subject of the set subject table in order,
// the ten race/sex rows, "Jumlah", "Peratus", then one row per class.
// Counted from the grade fields; attendance plays no part. A grade that is
// not one of the ten codes is skipped, and a subject with a blank code (one
// the subject master lacks) has no field to read, so all its counts are 0.
std::vector<GredRow> ANAL_SUBJE(const std::vector<ResultRecord>& records,
                                const std::vector<SubjectRow>& subjects,
                                const std::vector<std::string>& classes);
std::vector<GredRow> ANAL_SUBJE(const ResultView& records, const std::vector<SubjectRow>& subjects,
                                const std::vector<std::string>& classes);
