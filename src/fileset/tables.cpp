/*
 * Lays down the fields of a set's tables, creates the files, works out the keys that order them
 * and derives their names from the set's name. A builder takes a layout function's list and hands
 * it to the store, either as an empty table or, through create_and_open, with its records and
 * opened under its alias. The grade scheme decides which count and grade fields a layout has;
 * later it is read back from those same field names to choose the ranking key. Field names
 * therefore tie layouts, scheme detection and keys together: a name changed in one must be changed
 * in the others.
 */
#include "fileset/tables.h"

#include <algorithm>
#include <charconv>
#include <cctype>
#include <cstring>

#include "fileset/fields.h"
#include "platform/text/text.h"

namespace {

// The per-candidate counts in file order: sixteen N2 in a 1A-9G set.
void add_counts(std::vector<FieldDef>& f, GradeScheme s) {
    // The A+-G list carries a type and width for each field; the 1A-9G list holds names only, so
    // N2 is supplied here.
    if (s == GradeScheme::APLUS_G) {
        for (const TableField& t : COUNT_FIELDS_APLUS)
            f.push_back({std::string(t.name), t.type, int(t.width)});
        return;
    }
    for (std::string_view name : COUNT_FIELDS) f.push_back({std::string(name), 'N', 2});
}

template <std::size_t N>
std::vector<FieldDef> layout_of(const std::array<TableField, N>& fields) {
    std::vector<FieldDef> f;
    for (const TableField& t : fields) f.push_back({std::string(t.name), t.type, int(t.width)});
    return f;
}

void add_texts(std::vector<FieldDef>& f, std::initializer_list<const char*> names, int width) {
    for (const char* name : names) f.push_back({name, 'C', width});
}

// Creates a table already holding its records, then opens it under the
// alias (the record values are worked out before the file is touched).
bool create_and_open(const std::vector<FieldDef>& layout, const std::vector<RecordValues>& records,
                     const std::string& file, const std::string& alias, OpenTable* out,
                     std::string* err) {
    // The open is tried only after the creation succeeded, so err tells of the step that failed.
    return db_create_filled(file, layout, records, err) && db_open(file, alias, out, err);
}

// Whether an element of the list is the N bytes at value.
template <std::size_t N>
bool listed(const std::vector<std::string>& list, const char* value) {
    // The length is compared first, so memcmp does not read past a shorter element.
    for (const std::string& e : list)
        if (e.size() == N && std::memcmp(e.data(), value, N) == 0) return true;
    return false;
}

// Text already wider than the width is returned whole, not cut; rank_key_into has to allow for
// that.
std::string right_aligned(std::string text, std::size_t width) {
    if (text.size() < width) text.insert(0, width - text.size(), ' ');
    return text;
}

// Trimming lets the blank-padded name of a WorkingFileSet give the same file as the name typed.
// With prefix "TM", "DATA/SPM.DBF" becomes "DATA/" + "TM" + "SPM" + ".DBF".
std::string derived(const std::string& name, const char* prefix) {
    const std::string n = trim(name);
    return FILEPATH(n) + prefix + FILEBASE(n) + ".DBF";
}

}  // namespace

// For a 1A-9G set the widths add up to 204: 72 for the nine opening fields, 84 for the codes, 2
// for Jum_MP, 12 for the grades, 2 for the two texts and 32 for the counts. The deletion flag of a
// DBF record makes it 205.
std::vector<FieldDef> candidate_layout(GradeScheme s) {
    std::vector<FieldDef> f = {{"NAMA_CAL", 'C', 40}, {"No_Kp", 'C', 12},   {"T_Lahir", 'C', 6},
                               {"Jantina", 'C', 1},   {"Keturunan", 'C', 1}, {"Agama", 'C', 1},
                               {"No_Pusat", 'C', 5},  {"No_Calon", 'C', 4},  {"No_Kelas", 'C', 2}};
    for (int i = 1; i <= 12; ++i) f.push_back({"M_Pel_" + std::to_string(i), 'C', 7});
    f.push_back({"Jum_MP", 'N', 2});
    for (int i = 1; i <= 12; ++i) f.push_back({"G_PEL_" + std::to_string(i), 'C', 1});
    add_texts(f, {"Kehadiran", "Lisan_BM"}, 1);
    add_counts(f, s);
    return f;
}

// The subject fields follow the order of "codes", and a code listed twice gives two fields of one
// name. A DBF field name holds ten characters, so "MP_" leaves seven for the code, the width of
// KOD_MP.
std::vector<FieldDef> result_layout(const std::vector<std::string>& codes, GradeScheme s) {
    std::vector<FieldDef> f = {{"No_Pusat", 'C', 5}, {"No_Calon", 'C', 4}, {"No_Kelas", 'C', 2},
                               {"NAMA_CAL", 'C', 40}, {"No_Kp", 'C', 12},  {"T_Lahir", 'C', 6}};
    add_texts(f, {"Jantina", "Keturunan", "Agama", "Kehadiran", "Lisan_BM"}, 1);
    add_counts(f, s);
    for (const std::string& code : codes) f.push_back({"MP_" + code, 'C', 1});
    f.push_back({"Jum_MP", 'N', 2});
    return f;
}

std::vector<FieldDef> subject_layout() {
    return {{"KOD_MP", 'C', 7}, {"NAMA_MP", 'C', 34}, {"KUMPULAN", 'C', 1}};
}

std::vector<FieldDef> class_layout() { return {{"No_Kelas", 'C', 2}, {"NamaKelas", 'C', 10}}; }

std::vector<FieldDef> pass_count_layout() { return layout_of(PANGKAT_FIELDS); }

std::vector<FieldDef> grade_layout(GradeScheme s) {
    return s == GradeScheme::APLUS_G ? layout_of(GRED_FIELDS_APLUS) : layout_of(GRED_FIELDS);
}

std::vector<FieldDef> a1_count_layout() { return layout_of(AGREGAT_FIELDS); }

std::vector<FieldDef> board_candidate_layout() { return layout_of(BOARD_CANDIDATE_FIELDS); }

std::vector<FieldDef> board_subject_layout() { return layout_of(BOARD_SUBJECT_FIELDS); }

// The counts are taken from 12 so that ascending text order puts the highest count first. Seven A1
// and two A2 give 5 and 10, each padded to ten; a blank sorts before a digit, so 5 comes before
// 10. This holds for counts from 0 to 12: beyond that the minus sign would sort after the single
// digits.
std::string ranking_key(int BIL_A1, int BIL_A2) {
    return right_aligned(std::to_string(12 - BIL_A1), 10) +
           right_aligned(std::to_string(12 - BIL_A2), 10);
}

// Must give the same text as ranking_key for the same counts, since rank_key_of and index_results
// take their 1A-9G keys from here.
void rank_key_into(TableRef t, std::string& key) {
    const int a1 = static_cast<int>(t.getn("Bil_A1")), a2 = static_cast<int>(t.getn("Bil_A2"));
    // Each number right-aligned in ten, written in place.
    char digits[2][16];
    // Sixteen bytes hold any difference that an int count can give, so the error code of to_chars
    // is not looked at.
    const auto end1 = std::to_chars(digits[0], digits[0] + 16, 12L - a1).ptr;
    const auto end2 = std::to_chars(digits[1], digits[1] + 16, 12L - a2).ptr;
    const std::size_t n1 = std::size_t(end1 - digits[0]), n2 = std::size_t(end2 - digits[1]);
    // A count of 1000000012 gives -1000000000, eleven characters; 10 - n1 would then wrap round,
    // being unsigned.
    if (n1 > 10 || n2 > 10) {
        key = ranking_key(a1, a2);  // wider than its place: as ranking_key has it
        return;
    }
    // A string handed in again for the next record keeps its storage, so filling it anew need not
    // allocate.
    key.assign(20, ' ');
    // The first number ends at index 9 and the second at index 19: "5" goes to index 9, "10" to
    // indexes 18 and 19.
    key.replace(10 - n1, n1, digits[0], n1);
    key.replace(20 - n2, n2, digits[1], n2);
}

std::string ranking_key(int BIL_APLUS, int BIL_A, int BIL_AMINUS) {
    return right_aligned(std::to_string(12 - BIL_APLUS), 10) +
           right_aligned(std::to_string(12 - BIL_A), 10) +
           right_aligned(std::to_string(12 - BIL_AMINUS), 10);
}

// The key is thirty characters, three numbers against the two of a 1A-9G set, so keys of the two
// schemes do not compare with each other.
void rank_key_into_aplus(TableRef t, std::string& key) {
    key = ranking_key(static_cast<int>(t.getn("BIL_APLUS")), static_cast<int>(t.getn("BIL_A")),
                      static_cast<int>(t.getn("BIL_AMINUS")));
}

const char* ranking_key_text(GradeScheme s) {
    return s == GradeScheme::APLUS_G ? KEY_WORKFAIL_RANKING_APLUS : KEY_WORKFAIL_RANKING;
}

std::string candidate_key_of(TableRef t) { return t.get("No_Pusat") + t.get("No_Calon"); }

std::string rank_key_of(TableRef t) {
    std::string key;
    if (table_scheme(t) == GradeScheme::APLUS_G) rank_key_into_aplus(t, key);
    else rank_key_into(t, key);
    return key;
}

bool index_by_candidate(TableRef t, const std::string& key_text, const std::string& index_file,
                        std::string* err) {
    return t.index_on_fields({t.field_pos("No_Pusat"), t.field_pos("No_Calon")}, key_text,
                             index_file, err);
}

// Candidate order needs no scheme, as both result layouts have No_Pusat and No_Calon. The ranking
// callbacks hold their own copy of the TableRef and read whichever record is current when they are
// called. Both orders are written to the same index file, under different key texts.
bool index_results(TableRef results, CandidateOrder order, std::string* err) {
    if (order == CandidateOrder::Number)
        return results.index_on_fields({results.field_pos("No_Pusat"), results.field_pos("No_Calon")},
                                       KEY_WORKFAIL_CANDIDATE, INDEX_RESULTS, err);
    if (table_scheme(results) == GradeScheme::APLUS_G)
        return results.index_on([results](std::string& key) { rank_key_into_aplus(results, key); },
                                KEY_WORKFAIL_RANKING_APLUS, INDEX_RESULTS, err);
    return results.index_on([results](std::string& key) { rank_key_into(results, key); },
                            KEY_WORKFAIL_RANKING, INDEX_RESULTS, err);
}

bool BINAFAIL(const std::string& file, std::string* err, GradeScheme s) {
    return db_create(file, candidate_layout(s), err);
}

bool BINA_ANAFA(const std::vector<std::string>& codes, const std::string& file, std::string* err,
                GradeScheme s) {
    return db_create(file, result_layout(codes, s), err);
}

bool BINA_PANGK(const std::string& file, std::string* err) {
    return db_create(file, pass_count_layout(), err);
}

bool BINA_GRED(const std::string& file, std::string* err, GradeScheme s) {
    return db_create(file, grade_layout(s), err);
}

bool BINA_AGREG(const std::string& file, std::string* err) {
    return db_create(file, a1_count_layout(), err);
}

// The search moves the master's current record, so a caller that relies on its position must set
// it again. All records are gathered before the file is created, and "missing" is filled even when
// the creation then fails.
bool BINA_MP(TableRef master, const std::vector<std::string>& codes, const std::string& file,
             OpenTable* out, std::string* err, std::vector<std::string>* missing) {
    // Checked before anything else: on this failure "missing" keeps what it held and no file is
    // created.
    if (!master) {
        if (err) *err = "Jadual induk mata pelajaran DATAMP.DBF tidak dibuka.";
        return false;
    }
    if (missing) missing->clear();
    std::vector<RecordValues> records;
    for (const std::string& code : codes) {
        // Only the stored code is trimmed; an entry of "codes" with blanks around it would match
        // nothing. On success the record found is current, and the next line copies its fields.
        if (master.locate([&] { return trim(master.get("KOD_MP")) == code; })) {
            records.push_back({master.get("KOD_MP"), master.get("NAMA_MP"), master.get("KUMPULAN")});
            continue;
        }
        // The code stays, so that every analysis, picker and report has it.
        records.push_back({code, NOT_IN_MASTER, ""});
        if (missing) missing->push_back(code);
    }
    return create_and_open(subject_layout(), records, file, MP_WORKFAIL, out, err);
}

bool BINA_NOKEL(const std::vector<std::string>& classes, const std::string& file, OpenTable* out,
                std::string* err) {
    std::vector<RecordValues> records;
    // Only No_Kelas is given a value here; NamaKelas gets none.
    for (const std::string& c : classes) records.push_back({c});
    return create_and_open(class_layout(), records, file, KELAS_NO, out, err);
}

bool SETNAMAMP(const std::string& file, OpenTable* out, std::string* err) {
    return db_open(file, MP_TM_SPM, out, err, true);
}

// The match is exact, letter case and blanks included: "5A" is not found in a list that holds only
// "5A ".
bool KELASWUJUD(const std::vector<std::string>& list, std::string_view value) {
    // Codes are a few characters long: for each length up to eight the
    // comparison is one of a fixed number of bytes, which compiles to a
    // load and a compare (no call) for each element.
    switch (value.size()) {
    // Kept apart from listed because an empty string_view may carry a null pointer, which memcmp
    // must not be given even for zero bytes.
    case 0: return std::any_of(list.begin(), list.end(), [](const std::string& e) { return e.empty(); });
    case 1: return listed<1>(list, value.data());
    case 2: return listed<2>(list, value.data());
    case 3: return listed<3>(list, value.data());
    case 4: return listed<4>(list, value.data());
    case 5: return listed<5>(list, value.data());
    case 6: return listed<6>(list, value.data());
    case 7: return listed<7>(list, value.data());
    case 8: return listed<8>(list, value.data());
    default: return std::find(list.begin(), list.end(), value) != list.end();
    }
}

bool SUB_WUJUD(const std::vector<std::string>& list, std::string_view value) {
    return KELASWUJUD(list, value);
}

// Letter case is ignored because the markers are written both ways, "Bil_A1" and "BIL_A1".
std::optional<GradeScheme> scheme_of_fields(const std::vector<std::string>& names) {
    auto has = [&](std::string_view wanted) {
        return std::any_of(names.begin(), names.end(), [&](const std::string& n) {
            // Equal length is needed first: it keeps std::equal within "wanted" and stops a longer
            // name from matching by its beginning.
            return n.size() == wanted.size() &&
                   std::equal(n.begin(), n.end(), wanted.begin(), [](char a, char b) {
                       // toupper is undefined for a negative value other than EOF, which a plain
                       // char above 127 may be; hence the cast.
                       return std::toupper(static_cast<unsigned char>(a)) ==
                              std::toupper(static_cast<unsigned char>(b));
                   });
        });
    };
    const bool old_marker = has("BIL_A1"), new_marker = has("BIL_APLUS");
    // Equal flags mean both markers or neither, and neither case tells the scheme.
    if (old_marker == new_marker) return std::nullopt;
    return new_marker ? GradeScheme::APLUS_G : GradeScheme::A1_G9;
}

// Gives an answer for a table with no marker at all, so it suits tables already known to belong to
// a set. For a result table not yet checked, result_scheme can refuse.
GradeScheme table_scheme(TableRef t) {
    return t.field_pos("BIL_APLUS") != 0 ? GradeScheme::APLUS_G : GradeScheme::A1_G9;
}

std::string unknown_scheme_message(const std::string& file) {
    const std::size_t sep = file.find_last_of("\\/");
    const std::string name = sep == std::string::npos ? file : file.substr(sep + 1);
    return "Set ini tidak dikenali: tiada medan BIL_A1 atau BIL_APLUS dalam " + name + ".";
}

// On failure "s" keeps the value it had.
bool result_scheme(TableRef table, const std::string& file, GradeScheme& s, std::string* err) {
    std::vector<std::string> names;
    // Field positions run from 1 to field_count inclusive; 0 is what field_pos gives for a field
    // that is not there.
    for (int pos = 1; pos <= table.field_count(); ++pos) names.push_back(table.field_name(pos));
    const auto found = scheme_of_fields(names);
    if (!found) {
        if (err) *err = unknown_scheme_message(file);
        return false;
    }
    s = *found;
    return true;
}

std::string FILEPATH(const std::string& name) {
    const std::size_t sep = name.find_last_of("\\/");
    return sep == std::string::npos ? std::string() : name.substr(0, sep + 1);
}

// The path is taken off before the full stop is looked for, so dots in directory names do no harm:
// "../SET/SPM.2000.DBF" gives "SPM". The colon counts only when there is no separator: "C:SPM.DBF"
// gives "SPM" too. Without a full stop, find returns npos and substr keeps the whole base.
std::string FILEBASE(const std::string& name) {
    std::string base = name;
    if (std::size_t sep = name.find_last_of("\\/"); sep != std::string::npos)
        base = name.substr(sep + 1);
    else if (std::size_t colon = name.find(':'); colon != std::string::npos)
        base = name.substr(colon + 1);
    return base.substr(0, base.find('.'));
}

std::string DAPATTMFAI(const std::string& name) { return derived(name, "TM"); }
std::string DAPATMPFAI(const std::string& name) { return derived(name, "MP"); }
std::string DAPATKELAS(const std::string& name) { return derived(name, "K_"); }
std::string DAPATPANGK(const std::string& name) { return derived(name, "P_"); }
std::string DAPATGREDF(const std::string& name) { return derived(name, "G_"); }
std::string DAPATAGREG(const std::string& name) { return derived(name, "A_"); }
std::string DAPATT_MP(const std::string&) { return "DATAMP.DBF"; }

// Works on names alone: "open" is set although no table has been opened or looked for on disk.
WorkingFileSet file_set_of(const std::string& typed) {
    WorkingFileSet set;
    set.open = true;
    // A name of 40 characters or more is kept whole, so the field is at least 40 long, not exactly
    // 40.
    set.name = typed.size() < 40 ? typed + std::string(40 - typed.size(), ' ') : typed;
    set.subject_file = DAPATMPFAI(typed);
    set.candidate_file = DAPATTMFAI(typed);
    set.master_file = DAPATT_MP(typed);
    set.passcount_file = DAPATPANGK(typed);
    set.grade_file = DAPATGREDF(typed);
    set.a1count_file = DAPATAGREG(typed);
    set.class_file = DAPATKELAS(typed);
    return set;
}
