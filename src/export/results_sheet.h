// The results sheet KEPUTUSAN of a set: its candidates in the candidate
// sheet layout (fileset/sheet_layout.h), so that the sheet can go out,
// be corrected in a spreadsheet and come back in as a centre's source.
//
// The columns: the headers of SHEET_HEADERS as written; one column per
// subject, in the result table's field order, headed by its code and its
// name in the set subject table ("1103 BAHASA MELAYU"); then Jum MP,
// Lulus, Lulus Semua, Layak Sijil (A+-G sets only) and Gred Purata.
// One row per record of the result table in candidate order (No_Pusat
// then No_Calon, as stored; equal keys in record order), records marked
// deleted left out: they are candidates gone, whom no analysis counts.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "export/table_cells.h"
#include "fileset/sheet_layout.h"
#include "summary/set_reader.h"

struct ResultsColumn {
    std::string header;
    // Identifier: always a text cell ("0001" keeps its zeros); Average:
    // a number shown with two decimals.
    enum Kind { Identifier, Text, Number, Average } kind = Text;
};

// Whether a column of the layout holds an identifier (No Pusat, Angka
// Giliran, No KP, Kelas, Tarikh Lahir, Agama): a text cell, never a
// number, so that "0001" keeps its zeros.
bool sheet_identifier(SheetColumn c);

// How a column's cell is made from the current record: from the field
// at `field` of the result table (-1: it lacks the field, an empty cell)
// or, for Average, from every grade field.
struct ResultsSource {
    enum From { Text, Name, Sex, Race, Grade, Number, YesNo, Average } from = Text;
    int field = -1;
};

struct ResultsSheet {
    std::vector<ResultsColumn> columns;
    std::vector<ResultsSource> sources;  // one a column
    std::vector<int> grades;             // the grade fields (MP_ + code)
    std::vector<long> order;             // record numbers, candidate order
    ExportTable table;                   // the result table, open while the sheet lives
};

// Reads the set subject table's names, then opens the result table for
// export (see open_export_table) and finds the candidate order; the
// sheet closes it when it goes. The set's lock must be held. False with a
// Malay message naming the file.
bool open_results_sheet(const SetOnDisk& set, ResultsSheet* out, std::string* err);

// Calls row(cells) for every candidate, cells in column order: texts
// trimmed (the name of its trailing blanks only) and decoded from code
// page 437; Jantina "1"/"2" as "L"/"P", Keturunan "1".."5" as
// SHEET_RACES, other values as stored; grades as the scheme shows them,
// a subject not taken empty; Lulus Semua and Layak Sijil "Ya" (1) or
// "Tidak" (2); Gred Purata the mean grade value over the graded entries
// with two decimals (its text "2.33"), empty with none.
void each_results_row(const ResultsSheet& s, const std::function<void(const std::vector<CellValue>&)>& row);
