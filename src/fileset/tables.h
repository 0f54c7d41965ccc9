// The tables of a working file set: their layouts, aliases, index files
// and keys, the builders that create them, and the file names derived
// from a set name.
//
// A set is named by the user with an optional drive, directory and
// extension. Its path part ends at the last "\" or "/"; its base follows
// that (or, without one, the first colon) up to the first full stop. The
// derived tables lie beside the result table: path + prefix + base +
// ".DBF". The subject master is DATAMP.DBF in the current directory.
#pragma once

#include <string>
#include <optional>
#include <string_view>
#include <vector>

#include "fileset/fields.h"
#include "fileset/fileset.h"
#include "platform/store/store.h"

// ------------------------------------------------ aliases

inline constexpr char WORKFAIL[] = "WORKFAIL";        // result table
inline constexpr char TM_SPM[] = "TM_SPM";            // candidate table
inline constexpr char MP_WORKFAIL[] = "MP_WORKFAIL";  // set subject table
inline constexpr char MP_TM_SPM[] = "MP_TM_SPM";      // subject master
inline constexpr char KELAS_NO[] = "KELAS_NO";        // class table
inline constexpr char PangkatFAIL[] = "PangkatFAIL";  // pass-count table
inline constexpr char GredFAIL[] = "GredFAIL";        // subject grade table
inline constexpr char AgregatFAIL[] = "AgregatFAIL";  // 1A-count table
inline constexpr char SPM_C[] = "SPM_C";              // board candidate table
inline constexpr char MP_99[] = "MP_99";              // board subject table

// ------------------------------------------------ layouts

// TM_SPM: 52 fields, 205-byte records (A+-G: 54 fields, 208 bytes).
std::vector<FieldDef> candidate_layout(GradeScheme s = GradeScheme::A1_G9);
// WORKFAIL: 27 fixed fields, "MP_" + code (C1) per subject in list order,
// then Jum_MP; 109 bytes plus one per subject (A+-G: 29 fixed fields,
// 112 bytes plus one per subject).
std::vector<FieldDef> result_layout(const std::vector<std::string>& codes,
                                    GradeScheme s = GradeScheme::A1_G9);
// MP_WORKFAIL and the subject master: KOD_MP C7, NAMA_MP C34, KUMPULAN C1.
std::vector<FieldDef> subject_layout();
// KELAS_NO: No_Kelas C2, NamaKelas C10.
std::vector<FieldDef> class_layout();
// PangkatFAIL: 20 fields, 101-byte records.
std::vector<FieldDef> pass_count_layout();
// GredFAIL: 22 fields, 140-byte records (A+-G: 23 fields, 145 bytes).
std::vector<FieldDef> grade_layout(GradeScheme s = GradeScheme::A1_G9);
// AgregatFAIL: 14 fields, 52-byte records.
std::vector<FieldDef> a1_count_layout();
// The board's "SPM2K_C.dbf" and "SPM2K_M.dbf" as the system relies on them.
std::vector<FieldDef> board_candidate_layout();
std::vector<FieldDef> board_subject_layout();

// ------------------------------------------------ index files and keys

// "Index.TMP" and "index.tmp" are one file: names compare without case.
inline constexpr char INDEX_CANDIDATES[] = "temp.TMP";         // TM_SPM, candidate order
inline constexpr char INDEX_BOARD_SUBJECTS[] = "MP99.TMP";     // MP_99
inline constexpr char INDEX_BOARD_CANDIDATES[] = "Index.TMP";  // SPM_C, candidate order
inline constexpr char INDEX_RESULTS[] = "index.tmp";           // WORKFAIL, either order

inline constexpr char KEY_TM_SPM[] = "TM_SPM->No_Pusat+TM_SPM->No_Calon";
inline constexpr char KEY_MP_99[] = "MP_99->No_KP+MP_99->MP";
inline constexpr char KEY_SPM_C[] = "SPM_C->No_Pusat+SPM_C->No_Calon";
inline constexpr char KEY_WORKFAIL_CANDIDATE[] = "WORKFAIL->NO_PUSAT+WORKFAIL->NO_CALON";
inline constexpr char KEY_WORKFAIL_RANKING[] = "str(12 - WORKFAIL->Bil_A1)+str(12-WORKFAIL->Bil_A2)";
inline constexpr char KEY_WORKFAIL_RANKING_APLUS[] =
    "str(12 - WORKFAIL->BIL_APLUS)+str(12-WORKFAIL->BIL_A)+str(12-WORKFAIL->BIL_AMINUS)";

// The keys of the current record of the table given: No_Pusat +
// No_Calon; the ranking key of its scheme (for a 1A-9G set 12 - Bil_A1,
// then 12 - Bil_A2, each right-aligned in ten), whose ascending order
// puts the most A1 grades first and, among equals, the most A2 grades.
std::string candidate_key_of(TableRef t);
std::string rank_key_of(TableRef t);
// The ranking key of a candidate's counts: 12 - BIL_A1 then 12 - BIL_A2,
// each right-aligned in ten.
std::string ranking_key(int BIL_A1, int BIL_A2);
// The ranking order of an A+-G set: most A+, then most A, then most A-;
// 12 - BIL_APLUS, 12 - BIL_A, 12 - BIL_AMINUS, each right-aligned in ten.
std::string ranking_key(int BIL_APLUS, int BIL_A, int BIL_AMINUS);
// The ranking keys of the current record of the table given, written
// into "key" (for the ranking order, no string made a record).
void rank_key_into(TableRef t, std::string& key);
void rank_key_into_aplus(TableRef t, std::string& key);
// The ranking key text of a scheme.
const char* ranking_key_text(GradeScheme s);
// Orders the table given by candidate_key_of (centre, then candidate
// number), the order written to "index_file".
bool index_by_candidate(TableRef t, const std::string& key_text, const std::string& index_file,
                        std::string* err = nullptr);
// The orders the candidate list and the candidate view offer.
enum class CandidateOrder { Number, Ranking };
// Builds "index.tmp" on the result table given in candidate-number order
// or ranking order (by the table's scheme); it stays in force.
bool index_results(TableRef results, CandidateOrder order, std::string* err = nullptr);

// ------------------------------------------------ builders

// Create the candidate table, the result table (fields for the subject
// codes in list order) and the empty analysis tables; none is opened.
bool BINAFAIL(const std::string& file, std::string* err = nullptr,
              GradeScheme s = GradeScheme::A1_G9);
bool BINA_ANAFA(const std::vector<std::string>& codes, const std::string& file,
                std::string* err = nullptr, GradeScheme s = GradeScheme::A1_G9);
bool BINA_PANGK(const std::string& file, std::string* err = nullptr);
bool BINA_GRED(const std::string& file, std::string* err = nullptr,
               GradeScheme s = GradeScheme::A1_G9);
bool BINA_AGREG(const std::string& file, std::string* err = nullptr);
// The name a set subject table gives a code that the master lacks.
inline constexpr char NOT_IN_MASTER[] = "TIADA DALAM DATAMP";
// Creates the set subject table with one record per code, in list order,
// copied from the first record of the subject master (open) whose
// KOD_MP, stripped of blanks, equals the code; a code the master lacks
// gets a record of its own, named NOT_IN_MASTER, and is put in "missing".
// Opens it into "out" as MP_WORKFAIL.
bool BINA_MP(TableRef master, const std::vector<std::string>& codes, const std::string& file,
             OpenTable* out, std::string* err = nullptr,
             std::vector<std::string>* missing = nullptr);
// Creates the class table with one record per class code, in list order;
// opens it into "out" as KELAS_NO.
bool BINA_NOKEL(const std::vector<std::string>& classes, const std::string& file, OpenTable* out,
                std::string* err = nullptr);
// Opens the subject master into "out" as MP_TM_SPM, only for reading:
// other copies of the program read it at the same time.
bool SETNAMAMP(const std::string& file, OpenTable* out, std::string* err = nullptr);
// True when some element of the list is exactly the value.
bool KELASWUJUD(const std::vector<std::string>& list, std::string_view value);
bool SUB_WUJUD(const std::vector<std::string>& list, std::string_view value);

// ------------------------------------------------ the set's scheme

// The scheme that a table's field names mark: APLUS_G with a field
// BIL_APLUS, A1_G9 with Bil_A1; nothing with both or neither.
std::optional<GradeScheme> scheme_of_fields(const std::vector<std::string>& names);
// The scheme of the table given, by its fields (A1_G9 unless it has
// BIL_APLUS; A1_G9 for none).
GradeScheme table_scheme(TableRef t);
// The scheme of the table given as a set's result table, read from
// "file": false, with "Set ini tidak dikenali: tiada medan BIL_A1 atau
// BIL_APLUS dalam NAMA.DBF." in err (NAMA the file's name), when its
// fields mark none or both.
bool result_scheme(TableRef table, const std::string& file, GradeScheme& s, std::string* err);
std::string unknown_scheme_message(const std::string& file);

// ------------------------------------------------ file names

// Everything up to and including the last "\" or "/"; "" when none.
std::string FILEPATH(const std::string& name);
// After the last "\" or "/", else after the first colon, else the whole
// name; then cut before its first full stop.
std::string FILEBASE(const std::string& name);
// The derived tables of a set name (blanks around it are ignored).
std::string DAPATTMFAI(const std::string& name);  // path + "TM" + base + ".DBF"
std::string DAPATMPFAI(const std::string& name);  // path + "MP" + base + ".DBF"
std::string DAPATKELAS(const std::string& name);  // path + "K_" + base + ".DBF"
std::string DAPATPANGK(const std::string& name);  // path + "P_" + base + ".DBF"
std::string DAPATGREDF(const std::string& name);  // path + "G_" + base + ".DBF"
std::string DAPATAGREG(const std::string& name);  // path + "A_" + base + ".DBF"
std::string DAPATT_MP(const std::string& name);   // always "DATAMP.DBF"

// An open set of the typed name: element 2 is the name blank-padded to
// 40, elements 3 to 9 the derived names.
WorkingFileSet file_set_of(const std::string& typed);
