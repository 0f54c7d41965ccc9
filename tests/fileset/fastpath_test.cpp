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
    OpenTable held;
    ASSERT_TRUE(db_open(centre_file(1, "SPM2K_C.dbf"), "C", &held));
    TableRef c = held.get();
    c.go_to(1);
    const std::string shared = c.get("NO_KP");
    c.go_to(2);
    c.put("NO_KP", shared);
    c.mark_deleted();
    c.go_to(3);
    c.put("NO_KP", "");
    c.go_to(4);
    const std::string many = "999999999999";
    c.put("NO_KP", many);
    ASSERT_TRUE(held.close());
    ASSERT_TRUE(db_open(centre_file(1, "SPM2K_M.dbf"), "M", &held));
    const TableRef m = held.get();
    auto add = [m](const std::string& kp, const char* code, bool deleted) {
        ASSERT_TRUE(m.append_blank());
        m.put("NO_KP", kp);
        m.put("MP", code);
        if (deleted) m.mark_deleted();
    };
    int n = 0;
    for (const char* code : {"1103", "1119", "1223", "1249", "1449", "1511", "3472", "3756",
                             "4531", "4541", "5226", "6354", "2215", "1225"})
        add(many, code, ++n > 12);
    for (const char* code : {"1103", "4531"}) add("", code, false);
    add(shared, "9999", true);
    ASSERT_TRUE(held.close());
}

// The import of one centre read plainly: for every candidate in candidate
// order, the subject table from its first record in index order.
void plain_import(TableRef ref, int k) {
    std::string err;
    OpenTable subjects_held, candidates_held;
    ASSERT_TRUE(db_open(centre_file(k, "SPM2K_M.dbf"), "P_MP", &subjects_held, &err)) << err;
    const TableRef mp = subjects_held.get();
    ASSERT_TRUE(mp.index_on([mp](std::string& key) { key = mp.get("NO_KP") + mp.get("MP"); }, "",
                            "PMP.TMP", &err));
    ASSERT_TRUE(db_open(centre_file(k, "SPM2K_C.dbf"), "P_C", &candidates_held, &err)) << err;
    const TableRef c = candidates_held.get();
    ASSERT_TRUE(c.index_on([c](std::string& key) { key = c.get("NO_PUSAT") + c.get("NO_CALON"); },
                           "", "PC.TMP", &err));
    for (c.go_top(); !c.eof(); c.skip()) {
        if (c.deleted()) continue;
        ASSERT_TRUE(ref.append_blank());
        for (const char* f : COPIED) ref.put(f, c.get(f));
        std::array<std::string, 12> work;
        work.fill("    ");
        int n = 1;
        for (mp.go_top(); !mp.eof() && n <= 12; mp.skip())
            if (!mp.deleted() && mp.get("NO_KP") == c.get("NO_KP"))
                work[std::size_t(n++ - 1)] = mp.get("MP");
        ref.put("Jum_MP", std::to_string(n - 1));
        for (int i = 0; i < 12; ++i) ref.put("M_Pel_" + std::to_string(i + 1), work[std::size_t(i)]);
    }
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
    // The season as the program imports it, the candidate table and the
    // subject master left open in the set.
    void import_all() {
        std::string err;
        ASSERT_TRUE(BINASPM(centre_file(1, "SPM2K_C.dbf"), centre_file(1, "SPM2K_M.dbf"), "SPM01",
                            "DATAMP.DBF", "TMSPM01.DBF", set, &err))
            << err;
        for (int k = 2; k <= CENTRES; ++k)
            ASSERT_TRUE(SALINDATA(tm(), centre_file(k, "SPM2K_C.dbf"), centre_file(k, "SPM2K_M.dbf"),
                                  &err))
                << err;
    }
    TableRef tm() const { return set.candidates.get(); }

    OpenSet set;
};

TEST_F(FastPath, ImportEqualsTheScanOfTheWholeSubjectTablePerCandidate) {
    import_all();
    ASSERT_TRUE(set.candidates.close());
    std::string err;
    ASSERT_TRUE(BINAFAIL("REF.DBF", &err)) << err;
    OpenTable ref;
    ASSERT_TRUE(db_open("REF.DBF", "REF", &ref, &err)) << err;
    for (int k = 1; k <= CENTRES; ++k) plain_import(ref.get(), k);
    ASSERT_TRUE(ref.close());

    const std::string got = undated("TMSPM01.DBF"), want = undated("REF.DBF");
    ASSERT_GT(want.size(), 180u * 100);
    EXPECT_TRUE(got == want) << "the candidate tables differ";
}

// ---- subject grade table ----------------------------------------------

using Tally = std::array<long, 11>;  // index 1 to 10 as the grade codes

// Appends one row of the subject grade table given from a tally: a
// race/sex, total or class row.
void put_count_row(TableRef t_ref, const std::string& nokelas, const std::string& code,
                   const std::string& name, const std::string& label, const Tally& t, bool bands) {
    const TableRef r = t_ref;
    ASSERT_TRUE(r.append_blank());
    r.put("NoKelas", nokelas);
    r.put("Kod_MP", code);
    r.put("MATAPELAJA", name);
    r.put("Keturunan", label);
    const char* grade_fields[] = {"", "A1", "A2", "B3", "B4", "C5", "C6", "D7", "E8", "G9", "TH"};
    for (int g = 1; g <= 10; ++g) r.put(grade_fields[g], count_text(t[std::size_t(g)]));
    if (bands) {
        r.put("Jum_A", count_text(t[1] + t[2]));
        r.put("Jum_B", count_text(t[3] + t[4]));
        r.put("Jum_C", count_text(t[5] + t[6]));
        r.put("Jum_DE", count_text(t[7] + t[8]));
    }
    long lulus = 0;
    for (int g = 1; g <= 8; ++g) lulus += t[std::size_t(g)];
    const long ambil = lulus + t[9];
    r.put("AMBIL", count_text(ambil));
    r.put("DAFTAR", count_text(ambil + t[10]));
    r.put("LULUS", count_text(lulus));
    r.put("Peratus", percentage_text(lulus, ambil));
}

// The subject grade table worked out with one pass over the result table
// per subject of the set subject table, appended to "ref".
void plain_subject_analysis(const OpenSet& set, TableRef ref, const std::vector<std::string>& classes) {
    const TableRef subjects = set.subjects.get(), results = set.results.get();
    for (subjects.go_top(); !subjects.eof(); subjects.skip()) {
        const std::string code = trim(subjects.get("KOD_MP")), name = trim(subjects.get("NAMA_MP"));
        std::vector<Tally> groups(10, Tally{}), by_class(classes.size(), Tally{});
        const int field = code.empty() ? 0 : results.field_pos("MP_" + code);
        for (results.go_top(); !results.eof(); results.skip()) {
            const std::string grade = field ? results.get(field) : "";
            const auto at = std::string_view("123456789T").find(grade);
            if (grade.size() != 1 || at == std::string_view::npos) continue;
            const std::string race = results.get("KETURUNAN"), sex = results.get("JANTINA");
            if (race >= "1" && race <= "5" && (sex == "1" || sex == "2"))
                ++groups[std::size_t((race[0] - '1') * 2 + (sex[0] - '1'))][at + 1];
            for (std::size_t c = 0; c < classes.size(); ++c)
                if (classes[c] == trim(results.get("NO_KELAS"))) ++by_class[c][at + 1];
        }
        Tally total{};
        for (int g = 0; g < 10; ++g) {
            put_count_row(ref, "1", code, name, std::string(RACE_SEX_LABELS[std::size_t(g)]),
                          groups[std::size_t(g)], true);
            for (std::size_t i = 1; i <= 10; ++i) total[i] += groups[std::size_t(g)][i];
        }
        put_count_row(ref, "1", code, name, "Jumlah", total, true);
        ASSERT_TRUE(ref.append_blank());
        ref.put("NoKelas", "1");
        ref.put("Kod_MP", code);
        ref.put("MATAPELAJA", name);
        ref.put("Keturunan", "Peratus");
        long ambil = 0;
        for (std::size_t i = 1; i <= 9; ++i) ambil += total[i];
        const char* grade_fields[] = {"A1", "A2", "B3", "B4", "C5", "C6", "D7", "E8", "G9"};
        for (std::size_t i = 0; i < 9; ++i)
            ref.put(grade_fields[i], percentage_text(total[i + 1], ambil));
        ref.put("LULUS", percentage_text(ambil - total[9], ambil));
        for (std::size_t c = 0; c < classes.size(); ++c)
            put_count_row(ref, "2", code, name, classes[c], by_class[c], false);
    }
}

// The result table of the imported season (opened into the set) with
// random grades in each candidate's subjects, blanks, "T" and codes that
// are no grade among them, and a few race codes that are not ours.
void fill_results(OpenSet& set, std::uint32_t seed) {
    std::mt19937 rng(seed);
    const std::string grades = "123456789123456789TT X";
    std::string err;
    ASSERT_TRUE(db_open("SPM01.DBF", WORKFAIL, &set.results, &err)) << err;
    const TableRef candidates = set.candidates.get(), results = set.results.get();
    for (candidates.go_top(); !candidates.eof(); candidates.skip()) {
        ASSERT_TRUE(results.append_blank());
        for (const char* f : {"NO_PUSAT", "NO_CALON", "NO_KELAS", "JANTINA", "KETURUNAN"})
            results.put(f, candidates.get(f));
        if (rng() % 23 == 0) results.put("KETURUNAN", "7");
        const long filled = std::stol("0" + trim(candidates.get("Jum_MP")));
        for (long i = 1; i <= filled; ++i) {
            const std::string code = trim(candidates.get("M_Pel_" + std::to_string(i)));
            results.put("MP_" + code, std::string(1, grades[rng() % grades.size()]));
        }
    }
    ASSERT_TRUE(results.commit(&err)) << err;
}

// Rows appended field by field to the table given: a blank record, then
// each text put by its field's name.
template <std::size_t N>
void put_rows(TableRef table, const std::vector<AnalysisRow<N>>& rows,
              const std::array<TableField, N>& fields) {
    for (const auto& row : rows) {
        ASSERT_TRUE(table.append_blank());
        for (std::size_t i = 0; i < N; ++i)
            if (!row.texts[i].empty()) table.put(std::string(fields[i].name), row.texts[i]);
    }
}

TEST_F(FastPath, SubjectGradeTableEqualsOnePassPerSubject) {
    import_all();
    std::string err;
    ASSERT_TRUE(ANAL_NOKEL(tm(), "KELAS01.DBF", &set.classes, &err)) << err;
    ASSERT_TRUE(ANAL_SB(tm(), set.master.get(), "SPM01.DBF", "MPSPM01.DBF", &set.subjects, &err))
        << err;
    fill_results(set, 5);
    std::vector<std::string> classes;
    const TableRef k = set.classes.get();
    for (k.go_top(); !k.eof(); k.skip()) classes.push_back(trim(k.get("No_Kelas")));
    ASSERT_GT(classes.size(), 1u);

    // The analysis pass appends to empty tables; the processing run
    // replaces them whole.
    using Make = bool (*)(const std::string&, std::string*);
    const std::tuple<Make, const char*, const char*, OpenTable*> empty[] = {
        {BINA_PANGK, "P_SPM01.DBF", PangkatFAIL, &set.pass_counts},
        {[](const std::string& f, std::string* e) { return BINA_GRED(f, e); }, "G_SPM01.DBF",
         GredFAIL, &set.grades},
        {BINA_AGREG, "A_SPM01.DBF", AgregatFAIL, &set.a1_counts}};
    for (const auto& [make, file, alias, held] : empty) {
        ASSERT_TRUE(make(file, &err)) << err;
        ASSERT_TRUE(db_open(file, alias, held, &err)) << err;
    }
    ASSERT_TRUE(analysis_pass(set, &err)) << err;
    set.files.passcount_file = "P2.DBF";
    set.files.grade_file = "G2.DBF";
    set.files.a1count_file = "A2.DBF";
    set.files.class_file = "KELAS01.DBF";
    ASSERT_TRUE(rebuild_analysis(set, &err)) << err;

    ASSERT_TRUE(BINA_GRED("REF.DBF", &err)) << err;
    OpenTable ref, refp, refa;
    ASSERT_TRUE(db_open("REF.DBF", "REF", &ref, &err)) << err;
    plain_subject_analysis(set, ref.get(), classes);
    // The pass-count and 1A-count rows put field by field, against the
    // records the analysis pass makes whole and the run's new tables.
    std::vector<SubjectRow> subjects;
    ResultView view;
    ASSERT_TRUE(set.subjects);
    read_subject_rows(set.subjects.get(), &subjects);
    ASSERT_TRUE(read_results(set.results.get(), DAPAT_SUB(subjects), &view, &err)) << err;
    ASSERT_TRUE(BINA_PANGK("REFP.DBF", &err)) << err;
    ASSERT_TRUE(db_open("REFP.DBF", "REFP", &refp, &err)) << err;
    put_rows(refp.get(), ANAL_PANGK(view, classes), PANGKAT_FIELDS);
    ASSERT_TRUE(BINA_AGREG("REFA.DBF", &err)) << err;
    ASSERT_TRUE(db_open("REFA.DBF", "REFA", &refa, &err)) << err;
    put_rows(refa.get(), ANAL_AGREG(view), AGREGAT_FIELDS);
    EXPECT_GT(refa->reccount(), 0);
    EXPECT_GT(refp->reccount(), 12);
    ASSERT_TRUE(set.close(&err) && ref.close(&err) && refp.close(&err) && refa.close(&err)) << err;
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

// Keys every candidate of the candidate table at random: attendance, the
// slots' grades and the sixteen counts (some of them blank), as the entry
// pass could leave them.
void key_candidates(TableRef t, std::uint32_t seed) {
    std::mt19937 rng(seed);
    const std::string grades = "123456789T ";
    for (t.go_top(); !t.eof(); t.skip()) {
        t.put("Kehadiran", rng() % 9 == 0 ? "X" : "H");
        for (int i = 1; i <= 12; ++i) t.put("G_PEL_" + std::to_string(i), std::string(1, grades[rng() % grades.size()]));
        for (const auto& [name, member] : RESULT_FIELDS)
            if (rng() % 17 != 0) t.putn(std::string(name), long(rng() % 13));
    }
    std::string err;
    ASSERT_TRUE(t.commit(&err)) << err;
}

// The transfer as its steps read: for every candidate in candidate order,
// a blank result record, each copied field put by name, then each slot's
// grade into the field of its code.
void plain_transfer(TableRef candidates, TableRef ref) {
    const char* copied[] = {"NAMA_CAL", "NO_KP",     "T_LAHIR", "JANTINA", "KETURUNAN", "AGAMA",
                            "NO_PUSAT", "NO_CALON",  "NO_KELAS", "KEHADIRAN", "BIL_A1",  "BIL_A2",
                            "JUM_A",    "BIL_B3",    "BIL_B4",  "JUM_B",   "BIL_C5",    "BIL_C6",
                            "JUM_C",    "BIL_D7",    "BIL_E8",  "JUM_DE",  "BIL_G9",    "JUM_LULUS",
                            "LULUS_SEMU", "LULUS_BM", "JUM_MP"};
    const TableRef c = candidates;
    ASSERT_TRUE(c.index_on([c](std::string& key) { key = candidate_key_of(c); }, "", "PT.TMP"));
    for (c.go_top(); !c.eof(); c.skip()) {
        ASSERT_TRUE(ref.append_blank());
        for (const char* f : copied) ref.put(f, c.get(f));
        const long filled = std::clamp(std::stol("0" + trim(c.get("Jum_MP"))), 0L, 12L);
        for (long i = 1; i <= filled; ++i) {
            const std::string code = trim(c.get("M_Pel_" + std::to_string(i))).substr(0, 4);
            ref.put("MP_" + trim(code), c.get("G_PEL_" + std::to_string(i)));
        }
    }
}

// Rewrites some subject slots of the candidate table in other stored forms
// of the same code (a blank before it, letters after its four characters),
// so that one code comes in many byte patterns, told apart by any byte.
void vary_slot_forms(TableRef t, std::uint32_t seed) {
    std::mt19937 rng(seed);
    const char* forms[] = {" %s", "%sZZ", "%s  Q", "  %s"};
    for (t.go_top(); !t.eof(); t.skip()) {
        if (rng() % 3 != 0) continue;
        for (int i = 1; i <= 12; ++i) {
            const std::string slot = "M_Pel_" + std::to_string(i);
            const std::string code = trim(t.get(slot));
            if (code.empty() || rng() % 2) continue;
            char form[16];
            std::snprintf(form, sizeof form, forms[rng() % 4], code.c_str());
            t.put(slot, form);
        }
    }
    std::string err;
    ASSERT_TRUE(t.commit(&err)) << err;
}

// Copies of the candidate table's records appended until it holds n:
// enough that the transfer shares its records among threads.
void grow_candidates(TableRef t, long n) {
    const long had = t.reccount();
    for (long i = had; i < n; ++i) {
        t.go_to(1 + i % had);
        ASSERT_TRUE(t.append_record(std::string(t.record_view())));
    }
    std::string err;
    ASSERT_TRUE(t.commit(&err)) << err;
}

TEST_F(FastPath, TransferEqualsFieldByFieldPuts) {
    import_all();
    grow_candidates(tm(), 5000);
    key_candidates(tm(), 9);
    std::string err;
    ASSERT_TRUE(ANAL_SB(tm(), set.master.get(), "SPM01.DBF", "MPSPM01.DBF", &set.subjects, &err))
        << err;
    vary_slot_forms(tm(), 4);
    // The subject list is the same whatever form a code is stored in.
    ASSERT_TRUE(set.subjects.close());
    ASSERT_TRUE(ANAL_SB(tm(), set.master.get(), "SPM02.DBF", "MPSPM02.DBF", &set.subjects, &err))
        << err;
    ASSERT_TRUE(set.subjects.close());
    EXPECT_TRUE(undated("MPSPM02.DBF") == undated("MPSPM01.DBF"));
    std::filesystem::copy_file("SPM01.DBF", "REF.DBF");
    ASSERT_TRUE(db_open("SPM01.DBF", WORKFAIL, &set.results, &err)) << err;
    PINDAHDATA(set);
    OpenTable candidates, ref;
    ASSERT_TRUE(db_open("TMSPM01.DBF", TM_SPM, &candidates, &err)) << err;
    ASSERT_TRUE(db_open("REF.DBF", "REF", &ref, &err)) << err;
    plain_transfer(candidates.get(), ref.get());
    ASSERT_TRUE(set.close(&err) && candidates.close(&err) && ref.close(&err)) << err;

    const std::string want = undated("REF.DBF");
    ASSERT_GT(want.size(), 180u * 120);
    EXPECT_TRUE(undated("SPM01.DBF") == want) << "the result tables differ";
}

// ---- analyses over the table in place -----------------------------------

// The records of the result table as the analyses take them, each field
// read by name.
std::vector<ResultRecord> plain_records(TableRef t, const std::vector<std::string>& codes) {
    std::vector<ResultRecord> records;
    for (t.go_top(); !t.eof(); t.skip()) {
        ResultRecord& r = records.emplace_back();
        r.NO_KELAS = t.get("NO_KELAS");
        r.KETURUNAN = t.get("KETURUNAN")[0];
        r.JANTINA = t.get("JANTINA")[0];
        r.KEHADIRAN = t.get("KEHADIRAN")[0];
        for (const auto& [name, member] : RESULT_FIELDS) r.result.*member = int(t.getn(std::string(name)));
        r.JUM_MP = int(t.getn("JUM_MP"));
        for (const auto& code : codes) r.grades += code.empty() ? ' ' : t.get("MP_" + code)[0];
    }
    return records;
}

TEST_F(FastPath, AnalysesInPlaceEqualTheRecordsReadByName) {
    import_all();
    key_candidates(tm(), 3);
    std::string err;
    ASSERT_TRUE(ANAL_NOKEL(tm(), "KELAS01.DBF", &set.classes, &err)) << err;
    ASSERT_TRUE(ANAL_SB(tm(), set.master.get(), "SPM01.DBF", "MPSPM01.DBF", &set.subjects, &err))
        << err;
    ASSERT_TRUE(db_open("SPM01.DBF", WORKFAIL, &set.results, &err)) << err;
    PINDAHDATA(set);
    // Counts as another program may leave them: a sign, a number cut short.
    const TableRef results = set.results.get();
    results.go_to(3);
    results.put("Jum_Lulus", "-1");
    results.go_to(4);
    results.put("Bil_A1", "+2");

    std::vector<SubjectRow> subjects;
    ASSERT_TRUE(set.subjects);
    read_subject_rows(set.subjects.get(), &subjects);
    const auto codes = DAPAT_SUB(subjects);
    ResultView view;
    ASSERT_TRUE(read_results(results, codes, &view, &err)) << err;
    const auto records = plain_records(results, codes);
    ASSERT_EQ(view.count, records.size());
    std::vector<std::string> kelas;
    ASSERT_TRUE(set.classes);
    read_column(set.classes.get(), "No_Kelas", &kelas);
    const auto classes = DAPAT_KELA(kelas);

    EXPECT_TRUE(ANAL_PANGK(view, classes) == ANAL_PANGK(records, classes));
    EXPECT_TRUE(ANAL_AGREG(view) == ANAL_AGREG(records));
    EXPECT_EQ(GET_A1(view), GET_A1(records));
    EXPECT_TRUE(ANAL_SUBJE(view, subjects, classes) == ANAL_SUBJE(records, subjects, classes));
    EXPECT_GT(ANAL_AGREG(view).size(), 5u);
}

}  // namespace
