// The candidate sheet: the one spreadsheet layout in which a centre's
// candidates (and any grades known) are read into a new set, and in
// which a set's results are written out again to be corrected and read
// back.
//
// Row 1 holds the headers, one candidate a row from row 2. A header is
// known by its key (sheet_header_key): letter case, blanks, "." and "_"
// do not count, and the columns may come in any order; headers that are
// not known are passed over. A subject column is headed by its code of
// four digits, optionally followed by anything (its name, say): "1103
// Bahasa Melayu". After the subject columns the results sheet adds
// derived columns, which reading passes over (they are recomputed).
#pragma once

#include <array>
#include <string>
#include <string_view>

enum class SheetColumn { Centre, Number, Name, Kp, Sex, Race, Class, Attendance, Birth, Religion };

struct SheetHeader {
    SheetColumn column;
    std::string_view written;  // as the results sheet and the template write it
    std::string_view also;     // another header read as this column, or empty
    bool required;
};

// In the order the results sheet and the template write them.
inline constexpr std::array<SheetHeader, 10> SHEET_HEADERS{{
    {SheetColumn::Centre, "No Pusat", "", true},
    {SheetColumn::Number, "Angka Giliran", "No Calon", true},
    {SheetColumn::Name, "Nama", "", true},
    {SheetColumn::Kp, "No KP", "", true},
    {SheetColumn::Sex, "Jantina", "", true},
    {SheetColumn::Race, "Keturunan", "Kaum", true},
    {SheetColumn::Class, "Kelas", "", true},
    {SheetColumn::Attendance, "Kehadiran", "", false},
    {SheetColumn::Birth, "Tarikh Lahir", "", false},
    {SheetColumn::Religion, "Agama", "", false},
}};

// The derived columns of the results sheet, after the subject columns.
inline constexpr std::string_view SHEET_SUBJECTS_TAKEN = "Jum MP";
inline constexpr std::string_view SHEET_PASSES = "Lulus";
inline constexpr std::string_view SHEET_PASSED_ALL = "Lulus Semua";
inline constexpr std::string_view SHEET_CERTIFICATE = "Layak Sijil";  // A+-G sets only
inline constexpr std::string_view SHEET_AVERAGE = "Gred Purata";

// The results sheet's name, first in the workbook of a set.
inline constexpr std::string_view RESULTS_SHEET = "KEPUTUSAN";
// The sheet a centre's candidates are read from: CALON.xlsx or
// CALON.csv in the centre's directory, the name in any letter case.
inline constexpr std::string_view SHEET_FILE_BASE = "CALON";
// The candidate number of the template's example row: reading skips the
// row before any check.
inline constexpr std::string_view SHEET_EXAMPLE_NUMBER = "CONTOH";

// Marks of a subject taken whose grade is not known yet ("x" or "/").
inline constexpr std::string_view SHEET_TAKEN_MARKS = "xX/";

// The words for the sex ("1" L, "2" P) and race codes ("1" to "5") as the
// results sheet writes them.
inline constexpr std::array<std::string_view, 2> SHEET_SEXES{"L", "P"};
inline constexpr std::array<std::string_view, 5> SHEET_RACES{"Melayu", "Cina", "India", "Lain", "Asing"};

// The header without blanks, ".", "_" and letter case: "No. K/P" and
// "NO_KP" are not one key ("NOK/P", "NOKP"), "no kp" and "NO_KP" are.
inline std::string sheet_header_key(std::string_view header) {
    std::string key;
    for (char c : header) {
        if (c == ' ' || c == '.' || c == '_' || c == '\t') continue;
        key += c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
    }
    return key;
}
