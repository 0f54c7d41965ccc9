// The printed reports. Each C_ routine reads the tables of the open set it
// is given (an empty handle: a table not open) and prints through the
// standard report run on the printer of the settings given, the school
// name of those settings under its title; its pages are laid out by a
// pure function of the table's rows (in stored order) that only writes
// into a PrintOut, so a layout is the same bytes whatever the printer.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "analysis/analyses.h"
#include "platform/store/store.h"
#include "reports/framework.h"

// ------------------------------------------------ pass counts

// By race and sex, and by class, from the pass-count table (PangkatFAIL).
void C_PANGKAT(TableRef pass_counts, Settings& settings);
void C_KPANGKAT(TableRef pass_counts, Settings& settings);
// The one page of either: both tables under the page head, then the foot.
void pangkat_page(PrintOut& out, const PageHead& head, const std::vector<PangkatRow>& rows,
                  bool by_class);

// The scheme of the open set, by the fields of its result table
// (WORKFAIL); 1A-9G when none is open.
GradeScheme set_scheme(TableRef results);

// ------------------------------------------------ 1A counts

// From the 1A-count table (AgregatFAIL); titled "ANALISIS BILANGAN A+"
// in an A+-G set (by its result table), whose rows count A+.
void C_AGREGAT(TableRef a1_counts, TableRef results, Settings& settings);
void agregat_page(PrintOut& out, const PageHead& head, const std::vector<AgregatRow>& rows,
                  GradeScheme s = GradeScheme::A1_G9);

// ------------------------------------------------ subject grades

// A row of the subject grade table as the reports print it: the fields
// they print by name, and the counts of the scheme's grade columns in
// print order (1A ... 9G, TH; or A+, A, A-, Jum A, B+, B, Jum B, C+, C,
// Jum C, D, E, Jum DE, G, TH), each as stored.
struct GradeLine {
    std::string NoKelas, Kod_MP, MATAPELAJA, Keturunan;
    std::vector<std::string> grades;
    std::string DAFTAR, AMBIL, LULUS;
};
struct GradeSheet {
    GradeScheme scheme = GradeScheme::A1_G9;
    std::vector<GradeLine> rows;  // in stored order
};

// The subject grade table (GredFAIL) read by field name; its scheme is
// A+-G when it has the field APLUS. False with a message when it is not
// open.
bool read_grade_sheet(TableRef grades, GradeSheet* out, std::string* err);

// Every subject, 24 to a page; one subject by race and sex; one subject by
// class; from the subject grade table. The subject comes with its name
// (the title) and its code.
void C_SUBJEK(TableRef grades, Settings& settings);
void C_SATUMP(TableRef grades, const std::string& name, const std::string& code,
              Settings& settings);
void C_KSATUMP(TableRef grades, const std::string& name, const std::string& code,
               Settings& settings);
void subjek_pages(PrintOut& out, const PageHead& head, const GradeSheet& sheet);
void satump_page(PrintOut& out, const PageHead& head, const GradeSheet& sheet,
                 const std::string& code);
void ksatump_page(PrintOut& out, const PageHead& head, const GradeSheet& sheet,
                  const std::string& code);

// The mean grade of a row as printed: 3 characters, one decimal; 0.0 when
// no candidate sat. Each grade counts by its grade value (A+ 0, 1A or A
// 1, ... 9G or G 9).
std::string mean_grade(const GradeLine& row, GradeScheme s);
// The same of a row of a 1A-9G table.
std::string mean_grade(const GredRow& row);

// ------------------------------------------------ candidate result list

// One candidate's block as the list prints it. In an A+-G set BIL_A1
// counts the grades A and BIL_A2 the grades A-, as in its result table.
struct CandidateLine {
    std::string NAMA_CAL;
    int JUM_LULUS = 0;
    int BIL_APLUS = 0;  // A+-G only
    int BIL_A1 = 0;
    int BIL_A2 = 0;
    std::string NO_PUSAT;
    std::string NO_CALON;
    std::vector<std::string> labels;  // GET_AGD, one per subject code
};

// The label of a stored grade: "(1A)" ... "(9G)", "(TH)"; in an A+-G set
// "(A+)", "(A) ", "(A-)" ... "(G) ", "(TH)"; 4 blanks for a blank,
// anything else as stored, padded with blanks to 4.
std::string grade_box(std::string_view stored, GradeScheme s = GradeScheme::A1_G9);
// The labels of the record the result table stands on for the codes, in
// order (4 blanks for a code the table has no field for), by the table's
// scheme.
std::vector<std::string> GET_AGD(TableRef results, const std::vector<std::string>& codes);

// From the result table, its subjects named by the set subject table.
// CandidateOrder::Number: candidate-number order, the range by candidate
// number; CandidateOrder::Ranking: ranking order (most 1A, then most 2A;
// or most A+, A, then A-), the range by rank position. The order stays in
// force on the result table.
void C_CALON(TableRef results, TableRef subjects, CandidateOrder order, const Range& range,
             Settings& settings);
// The subject code list: one sheet, a job of its own with its own
// readiness dialog.
void C_KODSUB(const std::vector<std::string>& codes, const std::vector<std::string>& names,
              Settings& settings);
// The pages of the list, 25 blocks a page (16 with more than 20 codes),
// numbered from 1; the counts in each block are those of the scheme.
void calon_pages(PrintOut& out, const PageHead& head, const std::vector<std::string>& codes,
                 const std::vector<CandidateLine>& candidates,
                 GradeScheme s = GradeScheme::A1_G9);
void kodsub_sheet(PrintOut& out, const std::vector<std::string>& codes,
                  const std::vector<std::string>& names);
