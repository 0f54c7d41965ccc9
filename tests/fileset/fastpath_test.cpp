// The fast paths of a season against the plain reading of the tables: the
// import's grouped subject look-up against a scan of the whole subject
// table for every candidate, the transfer's records made whole against
// field-by-field puts, the single-pass subject grade analysis against one
// pass over the result table per subject, and the analyses reading the
// result table in place against records read field by field. Both sides
// write their tables through the store, which must then hold the same
// bytes.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <random>
#include <tuple>

#include "analysis/analyses.h"
#include "analysis/grade.h"
#include "analysis/processing.h"
#include "analysis/set_tables.h"
#include "fileset/datamp.h"
#include "fileset/import.h"
#include "platform/text/text.h"
#include "support/sample_board.h"
#include "fileset/tables.h"
#include "fileset/transfer.h"
#include "support/dbf_tools.h"
#include "support/set_tables.h"

namespace {

constexpr std::array<const char*, 9> COPIED = {"NAMA_CAL", "NO_KP",    "T_LAHIR",
                                               "JANTINA",  "KETURUNAN", "AGAMA",
                                               "NO_PUSAT", "NO_CALON", "NO_KELAS"};
constexpr int CENTRES = 3;

std::string centre_file(int k, const char* name) {
    return "board/PUSAT" + std::to_string(k) + "/" + name;
}

// A table's bytes with its last-update date (bytes 1 to 3) blanked.
std::string undated(const std::string& file) {
    std::string bytes = dbftest::read_file(file);
    if (bytes.size() >= 4) bytes.replace(1, 3, 3, '\0');
    return bytes;
}

// Awkward records in centre 1: a candidate marked deleted that shares
// another's identity card number, one blank number with blank subject
// records, one number with twelve subjects and two more marked deleted,
// and a subject record marked deleted.
void add_awkward_numbers() {
    ASSERT_TRUE(db_use(centre_file(1, "SPM2K_C.dbf"), "C"));
    db_go_to(1);
    const std::string shared = db_get("NO_KP");
    db_go_to(2);
    db_put("NO_KP", shared);
    db_delete();
    db_go_to(3);
    db_put("NO_KP", "");
    db_go_to(4);
    const std::string many = "999999999999";
    db_put("NO_KP", many);
    ASSERT_TRUE(db_close("C"));
    ASSERT_TRUE(db_use(centre_file(1, "SPM2K_M.dbf"), "M"));
    auto add = [](const std::string& kp, const char* code, bool deleted) {
        ASSERT_TRUE(db_append_blank());
        db_put("NO_KP", kp);
        db_put("MP", code);
        if (deleted) db_delete();
    };
    int n = 0;
    for (const char* code : {"1103", "1119", "1223", "1249", "1449", "1511", "3472", "3756",
                             "4531", "4541", "5226", "6354", "2215", "1225"})
        add(many, code, ++n > 12);
    for (const char* code : {"1103", "4531"}) add("", code, false);
    add(shared, "9999", true);
    ASSERT_TRUE(db_close("M"));
}

// The import of one centre read plainly: for every candidate in candidate
// order, the subject table from its first record in index order.
void plain_import(int k) {
    std::string err;
    ASSERT_TRUE(db_use(centre_file(k, "SPM2K_M.dbf"), "P_MP", &err)) << err;
    ASSERT_TRUE(db_index_on([] { return db_get("NO_KP") + db_get("MP"); }, "", "PMP.TMP", &err));
    ASSERT_TRUE(db_use(centre_file(k, "SPM2K_C.dbf"), "P_C", &err)) << err;
    ASSERT_TRUE(db_index_on([] { return db_get("NO_PUSAT") + db_get("NO_CALON"); }, "", "PC.TMP",
                            &err));
    for (db_go_top(); !db_eof(); db_select("P_C"), db_skip()) {
        if (db_deleted()) continue;
        ASSERT_TRUE(db_select("REF"));
        ASSERT_TRUE(db_append_blank());
        for (const char* f : COPIED) db_put(f, settest::value_in("P_C", f));
        std::array<std::string, 12> work;
        work.fill("    ");
        int n = 1;
        ASSERT_TRUE(db_select("P_MP"));
        for (db_go_top(); !db_eof() && n <= 12; db_skip())
            if (!db_deleted() && db_get("NO_KP") == settest::value_in("P_C", "NO_KP"))
                work[std::size_t(n++ - 1)] = db_get("MP");
        db_select("REF");
        db_put("Jum_MP", std::to_string(n - 1));
        for (int i = 0; i < 12; ++i) db_put("M_Pel_" + std::to_string(i + 1), work[std::size_t(i)]);
    }
    db_close("P_C");
    db_close("P_MP");
}

class FastPath : public dbftest::InTempDir {
protected:
    void SetUp() override {
        InTempDir::SetUp();
        std::string err;
        ASSERT_TRUE(write_subject_master(&err)) << err;
        ASSERT_TRUE(write_sample_board("board", CENTRES, 60, 11, &err)) << err;
        add_awkward_numbers();
    }
    // The season as the program imports it, TM_SPM and MP_TM_SPM left open.
    void import_all() {
        std::string err;
        ASSERT_TRUE(BINASPM(centre_file(1, "SPM2K_C.dbf"), centre_file(1, "SPM2K_M.dbf"), "SPM01",
                            "DATAMP.DBF", "TMSPM01.DBF", &err))
            << err;
        for (int k = 2; k <= CENTRES; ++k)
            ASSERT_TRUE(SALINDATA(centre_file(k, "SPM2K_C.dbf"), centre_file(k, "SPM2K_M.dbf"), &err))
                << err;
    }
};

TEST_F(FastPath, ImportEqualsTheScanOfTheWholeSubjectTablePerCandidate) {
    import_all();
    ASSERT_TRUE(db_close(TM_SPM));
    std::string err;
    ASSERT_TRUE(BINAFAIL("REF.DBF", &err)) << err;
    ASSERT_TRUE(db_use("REF.DBF", "REF", &err)) << err;
    for (int k = 1; k <= CENTRES; ++k) plain_import(k);
    ASSERT_TRUE(db_close("REF"));

    const std::string got = undated("TMSPM01.DBF"), want = undated("REF.DBF");
    ASSERT_GT(want.size(), 180u * 100);
    EXPECT_TRUE(got == want) << "the candidate tables differ";
}

// ---- subject grade table ----------------------------------------------

using Tally = std::array<long, 11>;  // index 1 to 10 as the grade codes

// Appends one row of the subject grade table (the current table) from a
// tally: a race/sex, total or class row.
void put_count_row(const std::string& nokelas, const std::string& code, const std::string& name,
                   const std::string& label, const Tally& t, bool bands) {
    ASSERT_TRUE(db_append_blank());
    db_put("NoKelas", nokelas);
    db_put("Kod_MP", code);
    db_put("MATAPELAJA", name);
    db_put("Keturunan", label);
    const char* grade_fields[] = {"", "A1", "A2", "B3", "B4", "C5", "C6", "D7", "E8", "G9", "TH"};
    for (int g = 1; g <= 10; ++g) db_put(grade_fields[g], count_text(t[std::size_t(g)]));
    if (bands) {
        db_put("Jum_A", count_text(t[1] + t[2]));
        db_put("Jum_B", count_text(t[3] + t[4]));
        db_put("Jum_C", count_text(t[5] + t[6]));
        db_put("Jum_DE", count_text(t[7] + t[8]));
    }
    long lulus = 0;
    for (int g = 1; g <= 8; ++g) lulus += t[std::size_t(g)];
    const long ambil = lulus + t[9];
    db_put("AMBIL", count_text(ambil));
    db_put("DAFTAR", count_text(ambil + t[10]));
    db_put("LULUS", count_text(lulus));
    db_put("Peratus", percentage_text(lulus, ambil));
}

// The subject grade table worked out with one pass over WORKFAIL per
// subject of MP_WORKFAIL, appended to the table open as "REF".
void plain_subject_analysis(const std::vector<std::string>& classes) {
    for (db_select(MP_WORKFAIL), db_go_top(); !db_eof(); db_select(MP_WORKFAIL), db_skip()) {
        const std::string code = trim(db_get("KOD_MP")), name = trim(db_get("NAMA_MP"));
        std::vector<Tally> groups(10, Tally{}), by_class(classes.size(), Tally{});
        db_select(WORKFAIL);
        const int field = code.empty() ? 0 : db_field_pos("MP_" + code);
        for (db_go_top(); !db_eof(); db_skip()) {
            const std::string grade = field ? db_get(field) : "";
            const auto at = std::string_view("123456789T").find(grade);
            if (grade.size() != 1 || at == std::string_view::npos) continue;
            const std::string race = db_get("KETURUNAN"), sex = db_get("JANTINA");
            if (race >= "1" && race <= "5" && (sex == "1" || sex == "2"))
                ++groups[std::size_t((race[0] - '1') * 2 + (sex[0] - '1'))][at + 1];
            for (std::size_t c = 0; c < classes.size(); ++c)
                if (classes[c] == trim(db_get("NO_KELAS"))) ++by_class[c][at + 1];
        }
        db_select("REF");
        Tally total{};
        for (int g = 0; g < 10; ++g) {
            put_count_row("1", code, name, std::string(RACE_SEX_LABELS[std::size_t(g)]),
                          groups[std::size_t(g)], true);
            for (std::size_t i = 1; i <= 10; ++i) total[i] += groups[std::size_t(g)][i];
        }
        put_count_row("1", code, name, "Jumlah", total, true);
        ASSERT_TRUE(db_append_blank());
        db_put("NoKelas", "1");
        db_put("Kod_MP", code);
        db_put("MATAPELAJA", name);
        db_put("Keturunan", "Peratus");
        long ambil = 0;
        for (std::size_t i = 1; i <= 9; ++i) ambil += total[i];
        const char* grade_fields[] = {"A1", "A2", "B3", "B4", "C5", "C6", "D7", "E8", "G9"};
        for (std::size_t i = 0; i < 9; ++i)
            db_put(grade_fields[i], percentage_text(total[i + 1], ambil));
        db_put("LULUS", percentage_text(ambil - total[9], ambil));
        for (std::size_t c = 0; c < classes.size(); ++c)
            put_count_row("2", code, name, classes[c], by_class[c], false);
    }
}

// The result table of the imported season with random grades in each
// candidate's subjects, blanks, "T" and codes that are no grade among
// them, and a few race codes that are not ours.
void fill_results(std::uint32_t seed) {
    std::mt19937 rng(seed);
    const std::string grades = "123456789123456789TT X";
    std::string err;
    ASSERT_TRUE(db_use("SPM01.DBF", WORKFAIL, &err)) << err;
    ASSERT_TRUE(db_select(TM_SPM));
    for (db_go_top(); !db_eof(); db_select(TM_SPM), db_skip()) {
        ASSERT_TRUE(db_select(WORKFAIL));
        ASSERT_TRUE(db_append_blank());
        for (const char* f : {"NO_PUSAT", "NO_CALON", "NO_KELAS", "JANTINA", "KETURUNAN"})
            db_put(f, settest::value_in(TM_SPM, f));
        if (rng() % 23 == 0) db_put("KETURUNAN", "7");
        const long filled = std::stol("0" + trim(settest::value_in(TM_SPM, "Jum_MP")));
        for (long i = 1; i <= filled; ++i) {
            const std::string code = trim(settest::value_in(TM_SPM, "M_Pel_" + std::to_string(i)));
            db_put("MP_" + code, std::string(1, grades[rng() % grades.size()]));
        }
    }
    ASSERT_TRUE(db_commit(&err)) << err;
}

// Rows appended field by field to the table open under the alias: a
// blank record, then each text put by its field's name.
template <std::size_t N>
void put_rows(const char* alias, const std::vector<AnalysisRow<N>>& rows,
              const std::array<TableField, N>& fields) {
    ASSERT_TRUE(db_select(alias));
    for (const auto& row : rows) {
        ASSERT_TRUE(db_append_blank());
        for (std::size_t i = 0; i < N; ++i)
            if (!row.texts[i].empty()) db_put(std::string(fields[i].name), row.texts[i]);
    }
}

TEST_F(FastPath, SubjectGradeTableEqualsOnePassPerSubject) {
    import_all();
    std::string err;
    ASSERT_TRUE(ANAL_NOKEL("KELAS01.DBF", &err)) << err;
    ASSERT_TRUE(ANAL_SB("SPM01.DBF", "MPSPM01.DBF", &err)) << err;
    fill_results(5);
    std::vector<std::string> classes;
    ASSERT_TRUE(db_select(KELAS_NO));
    for (db_go_top(); !db_eof(); db_skip()) classes.push_back(trim(db_get("No_Kelas")));
    ASSERT_GT(classes.size(), 1u);

    // The analysis pass appends to empty tables; the processing run
    // replaces them whole.
    using Make = bool (*)(const std::string&, std::string*);
    const std::tuple<Make, const char*, const char*> empty[] = {
        {BINA_PANGK, "P_SPM01.DBF", PangkatFAIL},
        {[](const std::string& f, std::string* e) { return BINA_GRED(f, e); }, "G_SPM01.DBF",
         GredFAIL},
        {BINA_AGREG, "A_SPM01.DBF", AgregatFAIL}};
    for (const auto& [make, file, alias] : empty) {
        ASSERT_TRUE(make(file, &err)) << err;
        ASSERT_TRUE(db_use(file, alias, &err)) << err;
    }
    ASSERT_TRUE(analysis_pass(&err)) << err;
    WorkingFileSet set;
    set.passcount_file = "P2.DBF";
    set.grade_file = "G2.DBF";
    set.a1count_file = "A2.DBF";
    set.class_file = "KELAS01.DBF";
    ASSERT_TRUE(rebuild_analysis(set, &err)) << err;

    ASSERT_TRUE(BINA_GRED("REF.DBF", &err)) << err;
    ASSERT_TRUE(db_use("REF.DBF", "REF", &err)) << err;
    plain_subject_analysis(classes);
    // The pass-count and 1A-count rows put field by field, against the
    // records the analysis pass makes whole and the run's new tables.
    std::vector<SubjectRow> subjects;
    ResultView view;
    ASSERT_TRUE(db_table(MP_WORKFAIL));
    read_subject_rows(db_table(MP_WORKFAIL), &subjects);
    ASSERT_TRUE(read_results(db_table(WORKFAIL), DAPAT_SUB(subjects), &view, &err)) << err;
    ASSERT_TRUE(BINA_PANGK("REFP.DBF", &err)) << err;
    ASSERT_TRUE(db_use("REFP.DBF", "REFP", &err)) << err;
    put_rows("REFP", ANAL_PANGK(view, classes), PANGKAT_FIELDS);
    ASSERT_TRUE(BINA_AGREG("REFA.DBF", &err)) << err;
    ASSERT_TRUE(db_use("REFA.DBF", "REFA", &err)) << err;
    put_rows("REFA", ANAL_AGREG(view), AGREGAT_FIELDS);
    EXPECT_GT(db_reccount(), 0);
    ASSERT_TRUE(db_select("REFP"));
    EXPECT_GT(db_reccount(), 12);
    ASSERT_TRUE(db_close_all(&err)) << err;
    for (const auto& [pass, run, ref] : {std::tuple{"P_SPM01.DBF", "P2.DBF", "REFP.DBF"},
                                         std::tuple{"A_SPM01.DBF", "A2.DBF", "REFA.DBF"}}) {
        const std::string rows = undated(ref);
        EXPECT_TRUE(undated(pass) == rows) << pass;
        EXPECT_TRUE(undated(run) == rows) << run;
    }

    const std::string want = undated("REF.DBF");
    ASSERT_GT(want.size(), 10000u);
    EXPECT_TRUE(undated("G_SPM01.DBF") == want) << "analysis pass";
    EXPECT_TRUE(undated("G2.DBF") == want) << "processing run";
}

// ---- transfer ------------------------------------------------------

// Keys every candidate of TM_SPM at random: attendance, the slots'
// grades and the sixteen counts (some of them blank), as the entry pass
// could leave them.
void key_candidates(std::uint32_t seed) {
    std::mt19937 rng(seed);
    const std::string grades = "123456789T ";
    ASSERT_TRUE(db_select(TM_SPM));
    for (db_go_top(); !db_eof(); db_skip()) {
        db_put("Kehadiran", rng() % 9 == 0 ? "X" : "H");
        for (int i = 1; i <= 12; ++i) db_put("G_PEL_" + std::to_string(i), std::string(1, grades[rng() % grades.size()]));
        for (const auto& [name, member] : RESULT_FIELDS)
            if (rng() % 17 != 0) db_putn(std::string(name), long(rng() % 13));
    }
    std::string err;
    ASSERT_TRUE(db_commit(&err)) << err;
}

// The transfer as its steps read: for every candidate in candidate order,
// a blank result record, each copied field put by name, then each slot's
// grade into the field of its code.
void plain_transfer() {
    const char* copied[] = {"NAMA_CAL", "NO_KP",     "T_LAHIR", "JANTINA", "KETURUNAN", "AGAMA",
                            "NO_PUSAT", "NO_CALON",  "NO_KELAS", "KEHADIRAN", "BIL_A1",  "BIL_A2",
                            "JUM_A",    "BIL_B3",    "BIL_B4",  "JUM_B",   "BIL_C5",    "BIL_C6",
                            "JUM_C",    "BIL_D7",    "BIL_E8",  "JUM_DE",  "BIL_G9",    "JUM_LULUS",
                            "LULUS_SEMU", "LULUS_BM", "JUM_MP"};
    ASSERT_TRUE(db_select(TM_SPM));
    ASSERT_TRUE(db_index_on(candidate_key, "", "PT.TMP"));
    for (db_go_top(); !db_eof(); db_select(TM_SPM), db_skip()) {
        ASSERT_TRUE(db_select("REF"));
        ASSERT_TRUE(db_append_blank());
        for (const char* f : copied) db_put(f, settest::value_in(TM_SPM, f));
        const long filled = std::clamp(std::stol("0" + trim(settest::value_in(TM_SPM, "Jum_MP"))), 0L, 12L);
        for (long i = 1; i <= filled; ++i) {
            const std::string code = trim(settest::value_in(TM_SPM, "M_Pel_" + std::to_string(i))).substr(0, 4);
            db_put("MP_" + trim(code), settest::value_in(TM_SPM, "G_PEL_" + std::to_string(i)));
        }
    }
}

// Rewrites some subject slots of TM_SPM in other stored forms of the
// same code (a blank before it, letters after its four characters), so
// that one code comes in many byte patterns, told apart by any byte.
void vary_slot_forms(std::uint32_t seed) {
    std::mt19937 rng(seed);
    const char* forms[] = {" %s", "%sZZ", "%s  Q", "  %s"};
    ASSERT_TRUE(db_select(TM_SPM));
    for (db_go_top(); !db_eof(); db_skip()) {
        if (rng() % 3 != 0) continue;
        for (int i = 1; i <= 12; ++i) {
            const std::string slot = "M_Pel_" + std::to_string(i);
            const std::string code = trim(db_get(slot));
            if (code.empty() || rng() % 2) continue;
            char form[16];
            std::snprintf(form, sizeof form, forms[rng() % 4], code.c_str());
            db_put(slot, form);
        }
    }
    std::string err;
    ASSERT_TRUE(db_commit(&err)) << err;
}

// Copies of TM_SPM's records appended until it holds n: enough that the
// transfer shares its records among threads.
void grow_candidates(long n) {
    ASSERT_TRUE(db_select(TM_SPM));
    const long had = db_reccount();
    for (long i = had; i < n; ++i) {
        db_go_to(1 + i % had);
        ASSERT_TRUE(db_append_record(std::string(db_record_view())));
    }
    std::string err;
    ASSERT_TRUE(db_commit(&err)) << err;
}

TEST_F(FastPath, TransferEqualsFieldByFieldPuts) {
    import_all();
    grow_candidates(5000);
    key_candidates(9);
    std::string err;
    ASSERT_TRUE(ANAL_SB("SPM01.DBF", "MPSPM01.DBF", &err)) << err;
    vary_slot_forms(4);
    // The subject list is the same whatever form a code is stored in.
    ASSERT_TRUE(db_close(MP_WORKFAIL));
    ASSERT_TRUE(ANAL_SB("SPM02.DBF", "MPSPM02.DBF", &err)) << err;
    ASSERT_TRUE(db_close(MP_WORKFAIL));
    EXPECT_TRUE(undated("MPSPM02.DBF") == undated("MPSPM01.DBF"));
    std::filesystem::copy_file("SPM01.DBF", "REF.DBF");
    ASSERT_TRUE(db_use("SPM01.DBF", WORKFAIL, &err)) << err;
    PINDAHDATA();
    ASSERT_TRUE(db_use("TMSPM01.DBF", TM_SPM, &err)) << err;
    ASSERT_TRUE(db_use("REF.DBF", "REF", &err)) << err;
    plain_transfer();
    ASSERT_TRUE(db_close_all(&err)) << err;

    const std::string want = undated("REF.DBF");
    ASSERT_GT(want.size(), 180u * 120);
    EXPECT_TRUE(undated("SPM01.DBF") == want) << "the result tables differ";
}

// ---- analyses over the table in place -----------------------------------

// The records of WORKFAIL as the analyses take them, each field read by
// name.
std::vector<ResultRecord> plain_records(const std::vector<std::string>& codes) {
    std::vector<ResultRecord> records;
    db_select(WORKFAIL);
    for (db_go_top(); !db_eof(); db_skip()) {
        ResultRecord& r = records.emplace_back();
        r.NO_KELAS = db_get("NO_KELAS");
        r.KETURUNAN = db_get("KETURUNAN")[0];
        r.JANTINA = db_get("JANTINA")[0];
        r.KEHADIRAN = db_get("KEHADIRAN")[0];
        for (const auto& [name, member] : RESULT_FIELDS) r.result.*member = int(db_getn(std::string(name)));
        r.JUM_MP = int(db_getn("JUM_MP"));
        for (const auto& code : codes) r.grades += code.empty() ? ' ' : db_get("MP_" + code)[0];
    }
    return records;
}

TEST_F(FastPath, AnalysesInPlaceEqualTheRecordsReadByName) {
    import_all();
    key_candidates(3);
    std::string err;
    ASSERT_TRUE(ANAL_NOKEL("KELAS01.DBF", &err)) << err;
    ASSERT_TRUE(ANAL_SB("SPM01.DBF", "MPSPM01.DBF", &err)) << err;
    ASSERT_TRUE(db_use("SPM01.DBF", WORKFAIL, &err)) << err;
    PINDAHDATA();
    // Counts as another program may leave them: a sign, a number cut short.
    ASSERT_TRUE(db_select(WORKFAIL));
    db_go_to(3);
    db_put("Jum_Lulus", "-1");
    db_go_to(4);
    db_put("Bil_A1", "+2");

    std::vector<SubjectRow> subjects;
    ASSERT_TRUE(db_table(MP_WORKFAIL));
    read_subject_rows(db_table(MP_WORKFAIL), &subjects);
    const auto codes = DAPAT_SUB(subjects);
    ResultView view;
    ASSERT_TRUE(read_results(db_table(WORKFAIL), codes, &view, &err)) << err;
    const auto records = plain_records(codes);
    ASSERT_EQ(view.count, records.size());
    std::vector<std::string> kelas;
    ASSERT_TRUE(db_table(KELAS_NO));
    read_column(db_table(KELAS_NO), "No_Kelas", &kelas);
    const auto classes = DAPAT_KELA(kelas);

    EXPECT_TRUE(ANAL_PANGK(view, classes) == ANAL_PANGK(records, classes));
    EXPECT_TRUE(ANAL_AGREG(view) == ANAL_AGREG(records));
    EXPECT_EQ(GET_A1(view), GET_A1(records));
    EXPECT_TRUE(ANAL_SUBJE(view, subjects, classes) == ANAL_SUBJE(records, subjects, classes));
    EXPECT_GT(ANAL_AGREG(view).size(), 5u);
}

}  // namespace
