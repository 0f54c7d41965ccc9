// Field lists of the set's tables that the layouts share with the
// analyses: the sixteen per-candidate counts and the fields of the three
// analysis tables, each in file order.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

// The per-candidate counts of the candidate and result tables, N2 each.
inline constexpr std::array<std::string_view, 16> COUNT_FIELDS{
    "Bil_A1", "Bil_A2", "Jum_A",  "Bil_B3", "Bil_B4",    "Jum_B",      "Bil_C5",     "Bil_C6",
    "Jum_C",  "Bil_D7", "Bil_E8", "Jum_DE", "Bil_G9", "Jum_Lulus", "LULUS_SEMU", "Lulus_BM"};

// A field of a table: its name as stored, its width and its type.
struct TableField {
    std::string_view name;
    std::size_t width;
    char type = 'C';
};

// The grading scheme of a set. A1_G9: 1A ... 9G, sets of seasons up to
// 2008 and every set made before the scheme was asked. APLUS_G: A+ ... G,
// the seasons since 2009. The result table's field names mark it (Bil_A1
// or BIL_APLUS), so any reader of the tables can tell.
enum class GradeScheme { A1_G9, APLUS_G };

// The per-candidate counts of the candidate and result tables of an A+-G
// set, in file order: a count for each of the ten grades, the band sums,
// and whether the candidate may have the certificate.
inline constexpr std::array<TableField, 18> COUNT_FIELDS_APLUS{{
    {"BIL_APLUS", 2, 'N'}, {"BIL_A", 2, 'N'},      {"BIL_AMINUS", 2, 'N'}, {"Jum_A", 2, 'N'},
    {"BIL_BPLUS", 2, 'N'}, {"BIL_B", 2, 'N'},      {"Jum_B", 2, 'N'},      {"BIL_CPLUS", 2, 'N'},
    {"BIL_C", 2, 'N'},     {"Jum_C", 2, 'N'},      {"BIL_D", 2, 'N'},      {"BIL_E", 2, 'N'},
    {"Jum_DE", 2, 'N'},    {"BIL_G", 2, 'N'},      {"Jum_Lulus", 2, 'N'},  {"LULUS_SEMU", 2, 'N'},
    {"Lulus_BM", 2, 'N'},  {"LAYAKSIJIL", 1, 'N'},
}};

inline constexpr std::array<TableField, 20> PANGKAT_FIELDS{{
    {"NoKelas", 1, 'N'}, {"Keturunan", 9}, {"L12", 5},      {"L11", 5},
    {"L10", 5},          {"L9", 5},        {"L8", 5},       {"L7", 5},
    {"L6", 5},           {"L5", 5},        {"L4", 5},       {"L3", 5},
    {"L2", 5},           {"L1", 5},        {"L0", 5},       {"TIDAK_HADI", 5},
    {"LULUS_SEMU", 5},   {"Lulus_BM", 5},  {"AMBIL", 5},    {"DAFTAR", 5},
}};

inline constexpr std::array<TableField, 14> AGREGAT_FIELDS{{
    {"Bil_A", 12},   {"Jumlah", 3},  {"Melayu_L", 3}, {"Melayu_P", 3}, {"Cina_L", 3},
    {"Cina_P", 3},   {"India_L", 3}, {"India_P", 3},  {"Lain_L", 3},   {"Lain_P", 3},
    {"Asing_L", 3},  {"Asing_P", 3}, {"Jum_L", 3},    {"Jum_P", 3},
}};

inline constexpr std::array<TableField, 22> GRED_FIELDS{{
    {"NoKelas", 1, 'N'}, {"Kod_MP", 4}, {"MATAPELAJA", 34}, {"Keturunan", 9}, {"A1", 5},
    {"A2", 5},           {"Jum_A", 5},  {"B3", 5},          {"B4", 5},        {"Jum_B", 5},
    {"C5", 5},           {"C6", 5},     {"Jum_C", 5},       {"D7", 5},        {"E8", 5},
    {"Jum_DE", 5},       {"G9", 5},     {"TH", 5},          {"DAFTAR", 5},    {"AMBIL", 5},
    {"LULUS", 5},        {"Peratus", 6},
}};

// The subject grade table of an A+-G set: a column for each of its grades.
inline constexpr std::array<TableField, 23> GRED_FIELDS_APLUS{{
    {"NoKelas", 1, 'N'}, {"Kod_MP", 4}, {"MATAPELAJA", 34}, {"Keturunan", 9}, {"APLUS", 5},
    {"A", 5},            {"AMINUS", 5}, {"Jum_A", 5},       {"BPLUS", 5},     {"B", 5},
    {"Jum_B", 5},        {"CPLUS", 5},  {"C", 5},           {"Jum_C", 5},     {"D", 5},
    {"E", 5},            {"Jum_DE", 5}, {"G", 5},           {"TH", 5},        {"DAFTAR", 5},
    {"AMBIL", 5},        {"LULUS", 5},  {"Peratus", 6},
}};

// The fields of the board's "SPM2K_C.dbf" and "SPM2K_M.dbf" that the
// system relies on.
inline constexpr std::array<TableField, 9> BOARD_CANDIDATE_FIELDS{{
    {"NAMA_CAL", 40}, {"NO_KP", 12},   {"T_LAHIR", 6},  {"JANTINA", 1},  {"KETURUNAN", 1},
    {"AGAMA", 1},     {"NO_PUSAT", 5}, {"NO_CALON", 4}, {"NO_KELAS", 2},
}};
inline constexpr std::array<TableField, 2> BOARD_SUBJECT_FIELDS{{{"NO_KP", 12}, {"MP", 4}}};

// The names of a field list, as C strings (every name is a literal).
template <std::size_t N>
consteval std::array<const char*, N> field_names(const std::array<TableField, N>& fields) {
    std::array<const char*, N> names{};
    for (std::size_t i = 0; i < N; ++i) names[i] = fields[i].name.data();
    return names;
}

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
