/*
 * Exercises the run that rebuilds a file set's class table and its three analysis tables from the
 * stored result table. A fixture writes small candidate lists to real table files in the working
 * directory, opens them together as one set, and starts the run through a headless terminal or by
 * a direct call. What came out is then read back through the store, by an independent reader, or
 * as raw bytes compared between runs. Further tests make chosen file operations fail and check
 * which tables changed, what the message says and how an interrupted swap is ended. The run needs
 * make_set first, since it works on the tables held in open_.
 */
#include "analysis/processing.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>

#include "platform/text/text.h"
#include "support/dbf_tools.h"
#include "support/headless.h"
#include "support/set_tables.h"
#include "analysis/analyses.h"
#include "analysis/grade.h"
#include "analysis/set_tables.h"
#include "fileset/set_state.h"
#include "fileset/tables.h"
#include "platform/store/file_io.h"
#include "platform/term/keys.h"
#include "platform/store/table.h"

using namespace dbftest;

namespace {

// ------------------------------------------------------------- fixtures

// A candidate of the result table. grades holds one code per subject
// field of the fixture (blank: not taken). The stored result fields are
// the rule's for the grades taken unless `stored` says otherwise.
struct Candidate {
    // make_set splits this: the first character becomes KETURUNAN and the second JANTINA, so it
    // must hold two characters.
    std::string race_sex;  // "11" Melayu(L) ... "52" Asing(P)
    std::string kelas;
    char hadir = 'H';
    // Matched to the subject fields by position. A string shorter than the field list leaves the
    // remaining fields blank, so "T3" with three fields fills two of them.
    std::string grades;
    // Set this to make the stored counts disagree with the grades, which shows which of the two
    // sources a table is counted from.
    std::optional<CandidateResult> stored = std::nullopt;
    // When not given, the number of non-blank characters in grades is used. A 'T' counts towards
    // it too.
    std::optional<int> jum_mp = std::nullopt;
};

// Record order follows list order, and the class table lists classes by first appearance, so the
// place of a block in a list decides the expected row order.
std::vector<Candidate> times(int n, const Candidate& c) {
    return std::vector<Candidate>(std::size_t(n), c);
}

std::vector<Candidate> joined(std::initializer_list<std::vector<Candidate>> parts) {
    std::vector<Candidate> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Members not named here keep the defaults of CandidateResult. In the two LULUS arguments the
// tests use 1 for a pass and 2 for none: stored_counts(9, 2, 1) adds to L9 and LULUS_BM but not to
// LULUS_SEMU.
CandidateResult stored_counts(int JUM_LULUS, int LULUS_SEMU, int LULUS_BM, int BIL_A1 = 0) {
    CandidateResult r;
    r.JUM_LULUS = JUM_LULUS;
    r.LULUS_SEMU = LULUS_SEMU;
    r.LULUS_BM = LULUS_BM;
    r.BIL_A1 = BIL_A1;
    return r;
}

// The analysis and class tables as the working file set lays them out,
// written out here on their own.
std::vector<FieldDef> c5(std::initializer_list<const char*> names) {
    std::vector<FieldDef> f;
    for (const char* n : names) f.push_back({n, 'C', 5});
    return f;
}

std::vector<FieldDef> pangkat_layout() {
    std::vector<FieldDef> f{{"NoKelas", 'N', 1}, {"Keturunan", 'C', 9}};
    // Eighteen counts of five characters, with the 1 and 9 before them and the one-byte deletion
    // mark of a record, give the 101 bytes checked later: 1 + 1 + 9 + 90.
    for (auto& d : c5({"L12", "L11", "L10", "L9", "L8", "L7", "L6", "L5", "L4", "L3", "L2", "L1",
                       "L0", "TIDAK_HADI", "LULUS_SEMU", "Lulus_BM", "AMBIL", "DAFTAR"}))
        f.push_back(d);
    return f;
}

std::vector<FieldDef> gred_layout() {
    std::vector<FieldDef> f{
        {"NoKelas", 'N', 1}, {"Kod_MP", 'C', 4}, {"MATAPELAJA", 'C', 34}, {"Keturunan", 'C', 9}};
    // Seventeen fields of five characters follow 48 characters of keys and names. With Peratus at
    // six and the deletion mark the record is 48 + 85 + 6 + 1 = 140 bytes. Peratus alone is wide
    // enough for "100.00".
    for (auto& d : c5({"A1", "A2", "Jum_A", "B3", "B4", "Jum_B", "C5", "C6", "Jum_C", "D7", "E8",
                       "Jum_DE", "G9", "TH", "DAFTAR", "AMBIL", "LULUS"}))
        f.push_back(d);
    f.push_back({"Peratus", 'C', 6});
    return f;
}

std::vector<FieldDef> agregat_layout() {
    std::vector<FieldDef> f{{"Bil_A", 'C', 12}};
    // Thirteen counts of three characters after the 12 of Bil_A, plus the deletion mark, make a
    // record of 52 bytes.
    for (const char* n : {"Jumlah", "Melayu_L", "Melayu_P", "Cina_L", "Cina_P", "India_L",
                          "India_P", "Lain_L", "Lain_P", "Asing_L", "Asing_P", "Jum_L", "Jum_P"})
        f.push_back({n, 'C', 3});
    return f;
}

const std::vector<FieldDef> KELAS{{"No_Kelas", 'C', 2}, {"NamaKelas", 'C', 10}};
const std::vector<FieldDef> SUBJECTS{
    {"KOD_MP", 'C', 7}, {"NAMA_MP", 'C', 34}, {"KUMPULAN", 'C', 1}};

// The first code carries trailing blanks on purpose of the data: it goes into the subject table as
// it stands, while the field name made from it must come out as MP_1103.
const std::vector<SubjectRow> BM_MT{{"1103   ", "Bahasa Melayu"}, {"1449", "Matematik"}};

// The class table and the analysis tables, in the order a run writes
// them: the class list first, as the analysis counts by it.
struct Output {
    // Also the name the tests give to the fault hooks and the byte comparisons, relative to the
    // working directory.
    const char* file;
    const char* alias;
    OpenTable OpenSet::*held;  // where the open set holds it
};
// The order is relied on: one test pairs OUTPUTS[0] to OUTPUTS[3] with their layouts by position.
const std::vector<Output> OUTPUTS{{"K_SPM01.DBF", "KELAS_NO", &OpenSet::classes},
                                  {"P_SPM01.DBF", "PangkatFAIL", &OpenSet::pass_counts},
                                  {"A_SPM01.DBF", "AgregatFAIL", &OpenSet::a1_counts},
                                  {"G_SPM01.DBF", "GredFAIL", &OpenSet::grades}};

// A field's values as stored, by upper-case field name.
using Row = std::map<std::string, std::string>;

std::string rtrim(std::string s) {
    // For a string of blanks only, find_last_not_of returns npos, and npos + 1 wraps to 0, so the
    // whole string is erased and the result is empty.
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

// The file without the last-update date of its header (bytes 1 to 3).
std::string undated(std::string bytes) {
    // Without this, two runs on either side of midnight would compare as different although their
    // records are equal. The size test covers a file too short to hold a header.
    for (int i = 1; i <= 3 && i < int(bytes.size()); ++i) bytes[std::size_t(i)] = 0;
    return bytes;
}

// Declared ahead because the fixture's processed_then_changed uses it, while its definition needs
// helpers that read better next to the tests.
std::vector<Candidate> forty_two();

// Keeps the names of the set in set_ and its open tables in open_. open_ holds nothing until
// make_set fills it or a test opens tables into it one by one, as the tests of a new set do.
class ProcessingRun : public InTempDir {
protected:
    void SetUp() override {
        InTempDir::SetUp();
        set_ = file_set_of("SPM01");
    }
    // The set's tables go before the store forgets them.
    void TearDown() override {
        open_.close();
        InTempDir::TearDown();
    }

    // Writes the set's tables with the store (the result table with a
    // field for each of field_codes, by default the subjects' codes) and
    // opens them into open_ as a set is open at the main menu (what was
    // open there is closed first). The class table holds a class of no candidate
    // and the analysis tables are empty, as a new set leaves them.
    void make_set(const std::vector<SubjectRow>& subjects, const std::vector<Candidate>& candidates,
                  std::optional<std::vector<std::string>> field_codes = std::nullopt,
                  GradeScheme scheme = GradeScheme::A1_G9) {
        // The ASSERT macros used below return from make_set only, not from the test that called
        // it, and they require this function to return void.
        open_.close();
        std::vector<std::string> codes;
        // Trimmed because the code becomes part of a field name; padding in the subject row must
        // not reach it.
        for (const auto& s : subjects) codes.push_back(trim(s.KOD_MP));
        // Giving field_codes lets the result table and the subject table disagree, for instance a
        // subject without a grade field or a grade field without a subject.
        const auto fields = field_codes.value_or(codes);
        const auto layout = result_layout(fields, scheme);
        std::vector<RecordValues> records;
        int n = 0;
        for (const auto& c : candidates) {
            std::string taken;
            // Only blanks are dropped, so "T" and letters that are no grade count as taken: "56A"
            // gives 3, "C " style padding such as "1 " gives 1.
            for (char g : c.grades)
                if (g != ' ') taken += g;
            const int jum_mp = c.jum_mp.value_or(int(taken.size()));
            // The A1_G9 rule is given the grades with blanks removed. The other call is given them
            // unstripped together with the field codes, since there each character must stay in
            // line with its subject.
            const CandidateResult r = c.stored.value_or(
                scheme == GradeScheme::A1_G9
                    ? candidate_result(taken, jum_mp)
                    : candidate_result(c.grades, fields, jum_mp, scheme));
            // Values are collected by upper-case field name first and put in layout order
            // afterwards, so this block need not follow the order of the fields in the file.
            Row v{{"NO_PUSAT", "A1234"},
                  {"NO_CALON", pad_right(std::to_string(++n), 4)},
                  {"NO_KELAS", c.kelas},
                  {"NAMA_CAL", "CALON " + std::to_string(n)},
                  {"JANTINA", c.race_sex.substr(1, 1)},
                  {"KETURUNAN", c.race_sex.substr(0, 1)},
                  {"KEHADIRAN", std::string(1, c.hadir)},
                  {"JUM_MP", std::to_string(jum_mp)}};
            // The fields come from the scheme's own list of names and member pointers, so the
            // stored counts fit whichever scheme the layout was made for.
            for (const auto& [name, member] : result_fields(scheme))
                v[upper(std::string(name))] = std::to_string(r.*member);
            // Stops at the shorter of the two lists; a subject field beyond the end of the grade
            // string gets no entry here and is written blank below.
            for (std::size_t s = 0; s < fields.size() && s < c.grades.size(); ++s)
                v["MP_" + fields[s]] = std::string(1, c.grades[s]);
            RecordValues values;
            // A layout field with no entry in v is stored as an empty value, which keeps the
            // number of values equal to the number of fields.
            for (const auto& f : layout)
                values.push_back(v.count(upper(f.name)) ? v[upper(f.name)] : "");
            records.push_back(values);
        }
        std::vector<RecordValues> subject_rows;
        // KOD_MP is stored untrimmed, so the run has to match a padded code in this table to the
        // trimmed one in the field name.
        for (const auto& s : subjects) subject_rows.push_back({s.KOD_MP, s.NAMA_MP, "1"});

        ASSERT_TRUE(db_create_filled("SPM01.DBF", layout, records));
        ASSERT_TRUE(db_create_filled(set_.subject_file, SUBJECTS, subject_rows));
        // No candidate is in class ZZ. A full run must drop it, while the analysis pass on its own
        // must still write a row for it, and both are tested.
        ASSERT_TRUE(db_create_filled(set_.class_file, KELAS, {{"ZZ"}}));
        ASSERT_TRUE(BINA_PANGK(set_.passcount_file));
        // This is the one analysis table whose layout depends on the grade scheme; the other two
        // are made without it.
        ASSERT_TRUE(BINA_GRED(set_.grade_file, nullptr, scheme));
        ASSERT_TRUE(BINA_AGREG(set_.a1count_file));
        open_ = settest::open_existing(set_);
        // Checked here because the tests dereference these handles without asking again.
        for (OpenTable OpenSet::*t : {&OpenSet::results, &OpenSet::classes, &OpenSet::subjects,
                                      &OpenSet::pass_counts, &OpenSet::a1_counts, &OpenSet::grades})
            ASSERT_TRUE(open_.*t);
    }

    static std::string upper(std::string s) {
        // The cast is needed because toupper is undefined for a negative value, which a plain char
        // above 127 can be.
        for (auto& ch : s) ch = char(std::toupper(static_cast<unsigned char>(ch)));
        return s;
    }

    // The processing run as the main menu starts it; Enter answers its alert.
    void proses() {
        HeadlessTerminal term;
        // run_keys gives true when the body returns by itself and false when the script runs out
        // while it still waits for a key, so this also checks that one Enter is enough.
        ASSERT_TRUE(run_keys(term, {K_ENTER}, [&] { PROSESSEMU(open_); }));
    }

    // Every record of the table given, read through the store.
    static std::vector<Row> rows(TableRef t) {
        // Reads by record number from 1 to reccount, so an index in force does not change the
        // order. It moves the current record of the table, which matters to a test that looks at
        // the position afterwards.
        std::vector<Row> out;
        EXPECT_TRUE(t) << "table not open";
        for (long r = 1; r <= t.reccount(); ++r) {
            t.go_to(r);
            Row& row = out.emplace_back();
            for (int f = 1; f <= t.field_count(); ++f) row[t.field_name(f)] = t.get(f);
        }
        return out;
    }
    static std::vector<Row> rows(const OpenTable& t) { return rows(t.get()); }

    static std::vector<std::string> column(const std::vector<Row>& rows, const std::string& field) {
        std::vector<std::string> out;
        // Only trailing blanks go; a leading one is part of the compared text, as in the expected
        // code " 1103".
        for (const auto& r : rows) out.push_back(rtrim(r.at(field)));
        return out;
    }

    std::map<std::string, std::string> files() const {
        std::map<std::string, std::string> out;
        // Keyed by file name so that two snapshots can be compared whole or table by table.
        for (const auto& o : OUTPUTS) out[o.file] = undated(read_file(o.file));
        return out;
    }
    // The set processed, then a change to what every table holds (a new
    // class, another 1A count); the tables as the processing left them.
    std::map<std::string, std::string> processed_then_changed() {
        // The snapshot is taken before the change, so a later run that succeeds must produce
        // something different from it and one that changes nothing must still match it.
        make_set(BM_MT, forty_two());
        proses();
        const auto old_files = files();
        const TableRef results = open_.results.get();
        results.go_to(1);
        // The two edits together touch all four tables: the new class 9Z alters the class list and
        // the rows made per class, and the 1A count of 4 alters the pattern table. Tests that
        // expect each table to differ after a run depend on this.
        results.put("No_Kelas", "9Z");
        results.put("Bil_A1", "4");
        // EXPECT rather than ASSERT, since an ASSERT cannot be used in a function that returns a
        // value.
        EXPECT_TRUE(results.commit());
        return old_files;
    }

    WorkingFileSet set_;
    OpenSet open_;  // the set's tables, as the main menu holds them
};

std::vector<std::string> labels_then(std::vector<std::string> tail) {
    // The fixed rows come first: ten race/sex groups, then Jumlah at index 10 and Peratus at index
    // 11. Class rows start at index 12, and tests that index rows directly rely on that.
    std::vector<std::string> out(RACE_SEX_LABELS.begin(), RACE_SEX_LABELS.end());
    out.insert(out.end(), {"Jumlah", "Peratus"});
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
}

// Expected texts (trailing blanks removed) of fields of the row whose
// KETURUNAN is `row`, among the rows of one subject when `subject` is given.
struct Expect {
    std::string row;
    std::vector<std::pair<std::string, std::string>> fields;
};

void expect_cells(const std::vector<Row>& rows, const std::vector<Expect>& cells,
                  const std::optional<std::string>& subject = std::nullopt) {
    // Compares only the fields listed and only the first row that matches. A missing row ends the
    // helper at once, leaving the later cells unchecked.
    for (const auto& c : cells) {
        // KOD_MP is looked up only when a subject was given, because the pass-count table has no
        // such field and at() would throw. An empty string is a real subject here: it selects the
        // rows of the subject with a blank code.
        auto at = std::find_if(rows.begin(), rows.end(), [&](const Row& r) {
            return rtrim(r.at("KETURUNAN")) == c.row &&
                   (!subject || rtrim(r.at("KOD_MP")) == *subject);
        });
        ASSERT_NE(at, rows.end()) << "no row " << c.row << " " << subject.value_or("");
        for (const auto& [field, text] : c.fields)
            EXPECT_EQ(rtrim(at->at(field)), text)
                << subject.value_or("") << " " << c.row << "." << field;
    }
}

// 40 sat and 2 absent among the race/sex groups. The ten Melayu(L)
// candidates failed both subjects by their grades, but their stored counts
// say nine passed: the pass-count table follows the stored counts, the
// subject grade table the grades.
std::vector<Candidate> forty_two() {
    // 43 records in all. Present in a known group are 10 + 27 + 1 + 2 = 40, absent are the two of
    // India(L), and the last one has race code 7, so it is missing from the group rows and from
    // Jumlah but is counted under class C.
    return joined({
        times(10, {"11", "5A", 'H', "99", stored_counts(9, 2, 1)}),
        times(27, {"22", "5B", 'H', "12"}),
        times(2, {"31", "5A", 'X', "TT"}),
        times(1, {"42", "C ", 'H', "TT"}),  // present, absent from every subject
        times(2, {"51", "5B", 'H', "9T"}),
        times(1, {"71", " C", 'H', "1 "}),  // race code not ours: its class row only
    });
}

// ---------------------------------------------------------------- tests

TEST(ClassList, TrimsKeepsFirstAppearanceAndComparesExactly) {
    // A blank class is a class of its own, listed once as "", and letter case counts, so "5A" and
    // "5a" both stay.
    EXPECT_EQ(class_list({"5A", " 5B", "5A ", "  ", "5a", "5B", ""}),
              (std::vector<std::string>{"5A", "5B", "", "5a"}));
    // runs of one class, a blank one first, the same class again after others
    EXPECT_EQ(class_list({"", " ", "5A", "5A", " 5A", "4B", "4B", "5A", "", "4B "}),
              (std::vector<std::string>{"", "5A", "4B"}));
    EXPECT_TRUE(class_list({}).empty());
}

// The candidate table after an import: slots 1..Jum_MP filled; what lies
// beyond Jum_MP is not looked at.
TEST_F(ProcessingRun, NewSetListsSubjectsAndClassesInOrderOfFirstAppearance) {
    // One candidate as registered: the class, the number of slots in use and the subject codes in
    // the slots.
    struct Registered {
        std::string kelas;
        int jum_mp;
        std::vector<std::string> slots;
    };
    // Traced by hand: 9999 lies in slot 4 of a candidate with Jum_MP 3 and 4531 in slot 1 of one
    // with Jum_MP 0, so neither is listed. The empty slot is skipped, 1103 and 1449 are listed
    // once each, and 1119X comes out as 1119. That leaves five subjects and the classes 5A, B and
    // blank.
    const std::vector<Registered> registered{
        {"5A", 3, {" 1103  ", "1449", "1511", "9999"}},
        {"B ", 3, {"", "1449", "3472"}},
        {"5A", 2, {"1103", "1119X"}},
        {"  ", 0, {"4531"}},
    };
    const auto layout = candidate_layout();
    std::vector<RecordValues> records;
    for (const auto& c : registered) {
        // Only the fields the listing needs are filled; the loop over the layout below leaves the
        // rest empty.
        Row v{{"NO_KELAS", c.kelas}, {"JUM_MP", std::to_string(c.jum_mp)}};
        for (std::size_t i = 0; i < c.slots.size(); ++i)
            v["M_PEL_" + std::to_string(i + 1)] = c.slots[i];
        RecordValues values;
        for (const auto& f : layout)
            values.push_back(v.count(upper(f.name)) ? v[upper(f.name)] : "");
        records.push_back(values);
    }
    ASSERT_TRUE(db_create_filled(set_.candidate_file, layout, records));
    ASSERT_TRUE(db_create_filled("DATAMP.DBF", SUBJECTS,
                                 {{"1119", "Bahasa Inggeris", "1"},
        {" 1103", "Bahasa Melayu", "1"}, {"1449", "Matematik", "2"}, {"1511", "Sains", "3"},
                                  {"9999", "Tiada", "9"}}));
    // The subject master and the candidate table must both be open before the two listing calls,
    // which are handed their open tables and not the file names.
    ASSERT_TRUE(SETNAMAMP("DATAMP.DBF", &open_.master));
    ASSERT_TRUE(db_open(set_.candidate_file, "TM_SPM", &open_.candidates));

    std::string err;
    // Writes the class table and leaves it open in open_.classes.
    ASSERT_TRUE(ANAL_NOKEL(open_.candidates.get(), set_.class_file, &open_.classes, &err)) << err;
    // Makes two files: the set subject table, which it leaves open in open_.subjects, and the
    // empty result table SPM01.DBF, which is checked further down by the independent reader.
    ASSERT_TRUE(ANAL_SB(open_.candidates.get(), open_.master.get(), set_.name, set_.subject_file,
                        &open_.subjects, &err))
        << err;

    EXPECT_EQ(open_.classes->alias(), "KELAS_NO");
    EXPECT_EQ(open_.subjects->alias(), "MP_WORKFAIL");
    EXPECT_EQ(column(rows(open_.classes), "NO_KELAS"), (std::vector<std::string>{"5A", "B", ""}));
    const auto subjects = rows(open_.subjects);
    EXPECT_EQ(
        column(subjects, "KOD_MP"),
        (std::vector<std::string>{" 1103", "1449", "1511", "3472", "1119"}));  // 3472: no master row
    EXPECT_EQ(column(subjects, "NAMA_MP"),
              (std::vector<std::string>{"Bahasa Melayu", "Matematik", "Sains", "TIADA DALAM DATAMP",
                                        "Bahasa Inggeris"}));
    const ReadTable result = dbfread("SPM01.DBF");
    ASSERT_TRUE(result.ok);
    // 27 fields stand before the grades, then one grade field for each of the five subjects, then
    // JUM_MP last. The grade fields therefore have indexes 27 to 31.
    ASSERT_EQ(result.fields.size(), 27u + 5u + 1u);
    std::vector<std::string> grade_fields;
    for (std::size_t i = 27; i < 32; ++i) grade_fields.push_back(result.fields[i].name);
    EXPECT_EQ(grade_fields,
              (std::vector<std::string>{"MP_1103", "MP_1449", "MP_1511", "MP_3472", "MP_1119"}));
    EXPECT_EQ(result.fields.back().name, "JUM_MP");
    EXPECT_TRUE(result.live.empty());
}

TEST_F(ProcessingRun, PassCountTableHoldsTheStoredCounts) {
    make_set(BM_MT, forty_two());
    proses();
    const auto p = rows(open_.pass_counts);
    EXPECT_EQ(column(p, "KETURUNAN"), labels_then({"5A", "5B", "C"}));
    // NoKelas tells the kinds of row apart: 1 for the twelve fixed rows, 2 for each class row.
    EXPECT_EQ(column(p, "NOKELAS"),
              (std::vector<std::string>{"1", "1", "1", "1", "1", "1", "1", "1", "1", "1", "1", "1",
                                        "2", "2", "2"}));
    // Percentages are taken over AMBIL, 40, and not over DAFTAR, 42: L9 is 10/40 = 25.00, L2 is
    // 27/40 = 67.50, L0 is 3/40 = 7.50 and LULUS_BM is 37/40 = 92.50. Columns that are no share of
    // those who sat stay blank in the Peratus row. Class C shows L1 as 1 while Jumlah shows 0,
    // because that candidate has race code 7.
    expect_cells(p, {
        {"Melayu(L)", {{"L9", "10"}, {"L0", "0"}, {"AMBIL", "10"}, {"LULUS_BM", "10"},
                       {"LULUS_SEMU", "0"}}},
        {"Cina(P)", {{"L2", "27"}, {"LULUS_SEMU", "27"}}},
        {"India(L)", {{"TIDAK_HADI", "2"}, {"DAFTAR", "2"}, {"AMBIL", "0"}, {"L0", "0"}}},
        {"Lain(P)", {{"L0", "1"}}},
        {"Asing(L)", {{"L0", "2"}, {"LULUS_BM", "0"}}},
        {"Asing(P)", {{"L12", "0"}, {"DAFTAR", "0"}}},
        {"Jumlah", {{"AMBIL", "40"}, {"DAFTAR", "42"}, {"TIDAK_HADI", "2"}, {"L9", "10"},
                    {"L2", "27"}, {"L1", "0"}, {"L0", "3"}, {"LULUS_SEMU", "27"},
                    {"LULUS_BM", "37"}}},
        {"Peratus", {{"L9", "25.00"}, {"L2", "67.50"}, {"L0", "7.50"}, {"L12", "0.00"},
                     {"LULUS_SEMU", "67.50"}, {"LULUS_BM", "92.50"}, {"TIDAK_HADI", ""},
                     {"AMBIL", ""}, {"DAFTAR", ""}}},
        {"5A", {{"L9", "10"}, {"TIDAK_HADI", "2"}, {"AMBIL", "10"}, {"DAFTAR", "12"}}},
        {"5B", {{"L2", "27"}, {"L0", "2"}, {"AMBIL", "29"}, {"LULUS_SEMU", "27"}}},
        {"C", {{"L0", "1"}, {"L1", "1"}, {"AMBIL", "2"}, {"LULUS_BM", "1"}}},
    });
    // stored as text: counts left-aligned, NoKelas right-aligned in one digit
    EXPECT_EQ(p[10].at("AMBIL"), "40   ");
    EXPECT_EQ(p[12].at("NOKELAS"), "2");

    // the same candidates' grades: the Melayu(L) ten failed Bahasa Melayu
    expect_cells(rows(open_.grades),
                 {{"Melayu(L)", {{"G9", "10"}, {"LULUS", "0"}}},
                  {"Cina(P)", {{"A1", "27"}}},
                  {"India(L)", {{"TH", "2"}}},
                  {"C", {{"A1", "1"}}},
                  {"Jumlah", {{"A1", "27"}}}},
                 "1103");
    // ZZ is gone and C is present once, although one of its two candidates belongs to no race/sex
    // group.
    EXPECT_EQ(column(rows(open_.classes), "NO_KELAS"), (std::vector<std::string>{"5A", "5B", "C"}));
}

TEST_F(ProcessingRun, HundredPerCentIsCutInFiveCharacterFieldsOnly) {
    // Everyone has A1 in the first subject and B3 in the second, so each percentage is either 0 or
    // 100.
    make_set(BM_MT, times(3, {"12", "4D", 'H', "13"}));
    proses();
    // "100.00" needs six characters. A count field has five and keeps "100.0"; the PERATUS field
    // of the grade table has six and keeps the full text.
    expect_cells(rows(open_.pass_counts),
                 {{"Peratus", {{"LULUS_SEMU", "100.0"}, {"L2", "100.0"}, {"L1", "0.00"}}}});
    const auto g = rows(open_.grades);
    expect_cells(g,
                 {{"Peratus", {{"A1", "100.0"}, {"LULUS", "100.0"}}},
                  {"Jumlah", {{"PERATUS", "100.00"}}},
                  {"Melayu(P)", {{"PERATUS", "100.00"}}},
                  {"4D", {{"PERATUS", "100.00"}}},
                  {"Cina(L)", {{"PERATUS", "0.00"}}}},
                 "1103");
    expect_cells(g, {{"Peratus", {{"B3", "100.0"}, {"A1", "0.00"}}}}, "1449");
}

TEST_F(ProcessingRun, SubjectGradeTableCountsTheGradeFields) {
    // 9999 is not in the subject master (blank code and name in the set
    // subject table); the result table has no field for 1511.
    const std::vector<SubjectRow> subjects{
        {"1103", "Bahasa Melayu"}, {"1449", "Matematik"}, {"", ""}, {"1511", "Sains"}};
    // Grades line up with the three field codes at the end: "1 1" is A1 in 1103, nothing in 1449
    // and a grade in 9999. 9999 has a field but no code in the subject table, and 1511 has a code
    // but no field.
    make_set(subjects,
             {
                 {"11", "5A", 'H', "1 1"},
                 {"11", "5A", 'X', "9 1"},  // absent from the examination, counted by its grades
                 {"11", "5B", 'H', "T3"},
                 {"22", "5C", 'H', " Z"},  // no grade in 1103; "Z" is no grade at all
             },
             std::vector<std::string>{"1103", "1449", "9999"});
    proses();
    const auto g = rows(open_.grades);
    // Four subjects with fifteen rows each: twelve fixed ones and the classes 5A, 5B and 5C.
    ASSERT_EQ(g.size(), 4u * 15u);
    const std::vector<std::string> one_subject = labels_then({"5A", "5B", "5C"});
    for (std::size_t s = 0; s < 4; ++s) {
        // The rows of one subject stand together, in the order of the subject table, so subject s
        // fills rows 15 * s to 15 * s + 14.
        std::vector<Row> part(g.begin() + long(15 * s), g.begin() + long(15 * (s + 1)));
        EXPECT_EQ(column(part, "KETURUNAN"), one_subject) << s;
        EXPECT_EQ(column(part, "KOD_MP"), std::vector<std::string>(15, trim(subjects[s].KOD_MP)));
        EXPECT_EQ(column(part, "MATAPELAJA"), std::vector<std::string>(15, subjects[s].NAMA_MP));
    }
    // Melayu(L) has '1', '9' and 'T' in this subject: DAFTAR 3, less one TH gives AMBIL 2, of
    // which one passed, so 1/2 = 50.00. A group with nobody in it gives 0.00. JUM_A is filled in
    // group rows but blank in the Peratus and class rows.
    expect_cells(g,
                 {{"Melayu(L)", {{"A1", "1"}, {"G9", "1"}, {"TH", "1"}, {"AMBIL", "2"},
                                 {"DAFTAR", "3"}, {"LULUS", "1"}, {"PERATUS", "50.00"},
                                 {"JUM_A", "1"}, {"JUM_B", "0"}}},
                  {"Cina(P)", {{"DAFTAR", "0"}, {"PERATUS", "0.00"}}},
                  {"Jumlah", {{"AMBIL", "2"}, {"DAFTAR", "3"}, {"PERATUS", "50.00"}}},
                  {"Peratus", {{"A1", "50.00"}, {"G9", "50.00"}, {"LULUS", "50.00"},
                               {"A2", "0.00"}, {"TH", ""}, {"JUM_A", ""}, {"AMBIL", ""},
                               {"PERATUS", ""}}},
                  {"5A", {{"A1", "1"}, {"G9", "1"}, {"JUM_A", ""}}},
                  {"5B", {{"TH", "1"}, {"DAFTAR", "1"}}},
                  {"5C", {{"DAFTAR", "0"}, {"PERATUS", "0.00"}}}},
                 "1103");
    // The 'Z' adds to no column, not even DAFTAR, so the only candidate counted is the one with
    // '3'.
    expect_cells(g,
                 {{"Melayu(L)", {{"B3", "1"}, {"DAFTAR", "1"}}},
                  {"Cina(P)", {{"DAFTAR", "0"}}},
                  {"5C", {{"DAFTAR", "0"}}},
                  {"Jumlah", {{"DAFTAR", "1"}}}},
                 "1449");
    // no code: nothing to read, so zeros, though the table has MP_9999
    expect_cells(g, {{"Melayu(L)", {{"A1", "0"}}}, {"Jumlah", {{"DAFTAR", "0"}}},
                     {"5A", {{"A1", "0"}}}},
                 "");
    // A subject without a grade field still gets its full block of rows, with zeros, and its
    // percentage is 0.00 rather than a division by zero.
    expect_cells(g, {{"Melayu(L)", {{"DAFTAR", "0"}}}, {"Peratus", {{"LULUS", "0.00"}}}}, "1511");
}

TEST_F(ProcessingRun, OneACountRowsFollowThePatternOrder) {
    // Grades are left blank because this table is counted from the stored Bil_A1 and Jum_MP alone.
    auto with = [](const char* race_sex, int bil_a1, int jum_mp, char hadir = 'H') {
        return Candidate{race_sex, "5A", hadir, "", stored_counts(0, 2, 2, bil_a1), jum_mp};
    };
    // The rows come out in falling text order of the pattern, not in numeric order. The 1A count
    // is padded to two digits but the subject count is not, so "/9MP" stands above "/1MP", and
    // "/1MP" above "/12MP" and "/10MP", since 'M' sorts after the digits.
    make_set(BM_MT, {with("11", 3, 9), with("22", 3, 10), with("11", 3, 12), with("31", 3, 1),
                     with("41", 9, 11), with("52", 9, 1), with("11", 9, 10), with("11", 3, 9),
                     with("32", 3, 9), with("21", 0, 2, 'X'), with("61", 3, 9)});
    proses();
    const auto a = rows(open_.a1_counts);
    EXPECT_EQ(column(a, "BIL_A"),
              (std::vector<std::string>{"09(A1)/1MP", "09(A1)/11MP", "09(A1)/10MP", "03(A1)/9MP",
                                        "03(A1)/1MP", "03(A1)/12MP", "03(A1)/10MP", "00(A1)/2MP"}));
    // Row 3 is "03(A1)/9MP". Four candidates have this pattern: two Melayu(L), one India(P) and
    // one of race code 6, who is left out of Jumlah too, hence 3.
    const Row& nine = a[3];
    EXPECT_EQ(rtrim(nine.at("MELAYU_L")), "2");
    EXPECT_EQ(rtrim(nine.at("INDIA_P")), "1");
    EXPECT_EQ(rtrim(nine.at("CINA_L")), "0");
    EXPECT_EQ(rtrim(nine.at("JUMLAH")), "3");  // race code 6 is no group of ours
    EXPECT_EQ(rtrim(nine.at("JUM_L")), "2");
    EXPECT_EQ(rtrim(nine.at("JUM_P")), "1");
    EXPECT_EQ(rtrim(a[7].at("CINA_L")), "1");  // absent, counted like the others
}

TEST_F(ProcessingRun, EmptyResultTableGivesTheFixedRowsOnly) {
    // With no candidates there are no classes either, so the ZZ of the fixture has to disappear
    // and no class rows are written.
    make_set(BM_MT, {});
    proses();
    const auto p = rows(open_.pass_counts);
    EXPECT_EQ(column(p, "KETURUNAN"), labels_then({}));
    expect_cells(p, {{"Jumlah", {{"L0", "0"}, {"DAFTAR", "0"}}},
                     {"Peratus", {{"L12", "0.00"}, {"LULUS_BM", "0.00"}, {"AMBIL", ""}}}});
    EXPECT_TRUE(rows(open_.a1_counts).empty());
    EXPECT_TRUE(rows(open_.classes).empty());
    const auto g = rows(open_.grades);
    // Two subjects with the twelve fixed rows each. Row 12 is therefore the first of the second
    // subject and row 23 its Peratus row.
    ASSERT_EQ(g.size(), 24u);
    EXPECT_EQ(rtrim(g[12].at("KOD_MP")), "1449");
    EXPECT_EQ(rtrim(g[23].at("KETURUNAN")), "Peratus");
}

TEST_F(ProcessingRun, AnIndependentReaderSeesTheTablesAsTheStoreDoes) {
    make_set(BM_MT, forty_two());
    proses();
    const std::vector<std::pair<Output, std::vector<FieldDef>>> expected{
        {OUTPUTS[0], KELAS},
        {OUTPUTS[1], pangkat_layout()},
        {OUTPUTS[2], agregat_layout()},
        {OUTPUTS[3], gred_layout()}};
    for (const auto& [out, layout] : expected) {
        SCOPED_TRACE(out.file);
        // Reads the file apart from the store, so an error the store makes alike in writing and
        // reading would still show.
        const ReadTable t = dbfread(out.file);
        ASSERT_TRUE(t.ok);
        ASSERT_EQ(t.fields.size(), layout.size());
        for (std::size_t i = 0; i < layout.size(); ++i) {
            // Names are in upper case in the file, whatever the case in the layout.
            EXPECT_EQ(t.fields[i].name, upper(layout[i].name));
            EXPECT_EQ(t.fields[i].type, layout[i].type);
            EXPECT_EQ(t.fields[i].width, layout[i].width);
        }
        EXPECT_TRUE(t.deleted.empty());
        // The dot binds tighter than .*, so this takes out.held first and applies it to open_.
        const auto stored = rows(open_.*out.held);
        // Must hold before the loops below index both lists with the same row number.
        ASSERT_EQ(t.live.size(), stored.size());
        for (std::size_t r = 0; r < stored.size(); ++r)
            for (std::size_t i = 0; i < layout.size(); ++i)
                EXPECT_EQ(t.live[r][i], hex(stored[r].at(upper(layout[i].name)))) << r << " " << i;
    }
    // record lengths of the layouts: 101, 140 and 52 bytes
    for (const auto& [file, length] :
         {std::pair{"P_SPM01.DBF", 101}, {"G_SPM01.DBF", 140}, {"A_SPM01.DBF", 52}}) {
        // Bytes 10 and 11 of the header hold the record length, low byte first. The casts matter:
        // 140 does not fit a signed char and would otherwise be read as a negative number.
        const std::string b = read_file(file);
        EXPECT_EQ(int(static_cast<unsigned char>(b[10]) | static_cast<unsigned char>(b[11]) << 8),
                  length)
            << file;
    }
}

TEST_F(ProcessingRun, RunningTwiceGivesTheSameTables) {
    make_set(BM_MT, forty_two());
    // The first run starts from empty tables and a class table holding ZZ, the second from the
    // finished ones. Equal bytes show that rows are replaced and not added to.
    proses();
    const auto first = files();
    proses();
    EXPECT_EQ(files(), first);
}

// The four tables a run replaces keep their permissions.
TEST_F(ProcessingRun, TheTablesItReplacesKeepTheirPermissions) {
    make_set(BM_MT, forty_two());
    // Set before the run, as the run puts new files in the place of these four and has to carry
    // the mode over.
    for (const Output& o : OUTPUTS) ASSERT_EQ(chmod(o.file, 0600), 0) << o.file;
    proses();
    for (const Output& o : OUTPUTS) {
        // The keyword struct is needed here, because stat is also the name of the function called
        // on the next line.
        struct stat st {};
        ASSERT_EQ(stat(o.file, &st), 0);
        // The mask keeps the permission bits and drops the file type that st_mode holds as well.
        EXPECT_EQ(st.st_mode & 07777, 0600u) << o.file;
    }
}

TEST_F(ProcessingRun, AnalysisPassIntoEmptyTablesWritesWhatTheRunWrites) {
    make_set(BM_MT, forty_two());
    // ANAL2_NOKE writes the class table by its file name, so the set lets go of it first and opens
    // the new one afterwards. The analysis pass then finds the real classes and not ZZ.
    open_.classes.close();
    ASSERT_TRUE(ANAL2_NOKE(open_.results.get(), set_.class_file));
    ASSERT_TRUE(db_open(set_.class_file, "KELAS_NO", &open_.classes));
    HeadlessTerminal term;
    ASSERT_TRUE(run_keys(term, {}, [&] { ANAL_SPM(open_); }));  // reads no key
    const auto appended = files();
    proses();
    EXPECT_EQ(files(), appended);
}

// The small A+-G set of the analyses' own tests, by hand: subjects
// 1103, 1249 and 1449.
const std::vector<SubjectRow> BM_SEJ_MT{
    {"1103", "Bahasa Melayu"}, {"1249", "Sejarah"}, {"1449", "Matematik"}};

std::vector<Candidate> aplus_seven() {
    // By hand for 1103, in record order: 0, 0, 2, 5, 7, T and 9. The last candidate has race code
    // 6, so the 9 is in the 5A row but not in Jumlah. The 'A' in 1449 is no grade, though it does
    // count towards Jum_MP.
    return {{"11", "5A", 'H', "001"}, {"12", "5A", 'H', "0T9"}, {"21", "5A", 'H', "234"},
            {"22", "5B", 'H', "56A"}, {"31", "5B", 'H', "78T"}, {"12", "5B", 'X', "TTT"},
            {"61", "5A", 'H', "900"}};
}

TEST_F(ProcessingRun, AnAPlusSetGetsTablesOfItsScheme) {
    make_set(BM_SEJ_MT, aplus_seven(), std::nullopt, GradeScheme::APLUS_G);
    proses();
    const ReadTable g = dbfread("G_SPM01.DBF");
    ASSERT_TRUE(g.ok);
    std::vector<std::string> names, want;
    for (const auto& f : g.fields) names.push_back(f.name);
    // The expected names come from the field list of this scheme, put in upper case as they are in
    // the file.
    for (const auto& f : GRED_FIELDS_APLUS) want.push_back(upper(std::string(f.name)));
    EXPECT_EQ(names, want);
    const std::string bytes = read_file("G_SPM01.DBF");
    EXPECT_EQ(int(static_cast<unsigned char>(bytes[10]) | static_cast<unsigned char>(bytes[11]) << 8),
              145);
    const auto rows_g = rows(open_.grades);
    // Three subjects, each with twelve fixed rows and the classes 5A and 5B.
    ASSERT_EQ(rows_g.size(), 3u * 14u);
    // In Jumlah six are registered and one is TH, so AMBIL is 5 and APLUS is 2/5 = 40.00. Class 5A
    // also counts the candidate of race code 6: four took the subject and three passed, which
    // gives 75.00.
    expect_cells(rows_g,
                 {{"Jumlah", {{"APLUS", "2"}, {"AMINUS", "1"}, {"JUM_A", "3"}, {"TH", "1"},
                              {"DAFTAR", "6"}, {"AMBIL", "5"}, {"LULUS", "5"}}},
                  {"Peratus", {{"APLUS", "40.00"}, {"G", "0.00"}, {"TH", ""}, {"LULUS", "100.0"}}},
                  {"5A", {{"APLUS", "2"}, {"G", "1"}, {"JUM_A", ""}, {"PERATUS", "75.00"}}}},
                 "1103");
    // Of the grades 1, 9, 4, A, T and T in the known groups three count as taken and two of them
    // pass: 2/3 = 66.67. Class 5A has 1, 9, 4 and 0, so three passes.
    expect_cells(rows_g,
                 {{"Cina(P)", {{"DAFTAR", "0"}}},  // a letter is no grade
                  {"Jumlah", {{"A", "1"}, {"B", "1"}, {"G", "1"}, {"TH", "2"}, {"PERATUS", "66.67"}}},
                  {"5A", {{"APLUS", "1"}, {"A", "1"}, {"LULUS", "3"}}}},
                 "1449");
    EXPECT_EQ(column(rows(open_.a1_counts), "BIL_A"),
              (std::vector<std::string>{"02(A+)/3MP", "01(A+)/3MP", "00(A+)/3MP"}));
    // Passes by candidate are 3, 1, 3, 2 and 2 for those present in a known group, which puts two
    // in L3 and two in L2.
    expect_cells(rows(open_.pass_counts), {{"Jumlah", {{"L3", "2"}, {"L2", "2"}, {"LULUS_BM", "5"}}}});

    // The analysis pass into empty tables writes the same.
    const auto run = files();
    // Starts again from empty analysis tables, because the pass adds to what is there while the
    // run replaces it.
    make_set(BM_SEJ_MT, aplus_seven(), std::nullopt, GradeScheme::APLUS_G);
    open_.classes.close();
    ASSERT_TRUE(ANAL2_NOKE(open_.results.get(), set_.class_file));
    ASSERT_TRUE(db_open(set_.class_file, "KELAS_NO", &open_.classes));
    std::string err;
    ASSERT_TRUE(analysis_pass(open_, &err)) << err;
    open_.close();
    EXPECT_EQ(files(), run);
}

TEST_F(ProcessingRun, AGradeTableOfTheOtherSchemeIsRefusedBeforeAnyRowIsWritten) {
    // Both directions are tried: a table of the A1 scheme in an A+ set and the reverse.
    for (GradeScheme set_scheme : {GradeScheme::APLUS_G, GradeScheme::A1_G9}) {
        const GradeScheme other =
            set_scheme == GradeScheme::APLUS_G ? GradeScheme::A1_G9 : GradeScheme::APLUS_G;
        SCOPED_TRACE(scheme_name(set_scheme));
        make_set(BM_SEJ_MT, aplus_seven(), std::nullopt, set_scheme);
        // The grade table is swapped for an empty one of the other layout under the same file name
        // and alias, so nothing but its fields gives the mismatch away.
        open_.grades.close();
        ASSERT_TRUE(BINA_GRED(set_.grade_file, nullptr, other));
        ASSERT_TRUE(db_open(set_.grade_file, "GredFAIL", &open_.grades));
        std::string err;
        EXPECT_FALSE(analysis_pass(open_, &err));
        EXPECT_EQ(err, "Jadual analisis subjek tidak mengikut skema gred " +
                           std::string(scheme_name(set_scheme)) + " set ini.");
        // The two tables ahead of the grade table must be empty as well, which holds only if the
        // scheme is checked before the first row is saved.
        for (const OpenTable* t : {&open_.pass_counts, &open_.a1_counts, &open_.grades})
            EXPECT_TRUE(rows(*t).empty()) << (*t)->alias();
        // The processing run makes the table anew, of the set's scheme.
        ASSERT_TRUE(rebuild_analysis(open_, &err)) << err;
        ASSERT_TRUE(open_.grades);
        // field_pos gives 0 for a name the table does not have, so a value other than 0 shows that
        // the field of the set's scheme is there.
        EXPECT_NE(open_.grades->field_pos(set_scheme == GradeScheme::APLUS_G ? "APLUS" : "A1"), 0);
        EXPECT_EQ(rows(open_.grades).size(), 3u * 14u);
    }
}

TEST_F(ProcessingRun, ANewSetTakesTheSchemeOfItsCandidateTable) {
    for (GradeScheme scheme : {GradeScheme::APLUS_G, GradeScheme::A1_G9}) {
        SCOPED_TRACE(scheme_name(scheme));
        // On the second turn the tables of the first are still open and are about to be written
        // anew under the same names.
        open_.close();
        // The scheme is given only to this layout. ANAL_SB gets no such argument and has to tell
        // it from the open candidate table.
        const auto layout = candidate_layout(scheme);
        Row v{{"NO_KELAS", "5A"}, {"JUM_MP", "2"}, {"M_PEL_1", "1103"}, {"M_PEL_2", "1249"}};
        RecordValues values;
        for (const auto& f : layout) values.push_back(v.count(upper(f.name)) ? v[upper(f.name)] : "");
        ASSERT_TRUE(db_create_filled(set_.candidate_file, layout, {values}));
        ASSERT_TRUE(db_create_filled("DATAMP.DBF", SUBJECTS,
                                     {{"1103", "Bahasa Melayu", "1"}, {"1249", "Sejarah", "1"}}));
        ASSERT_TRUE(SETNAMAMP("DATAMP.DBF", &open_.master));
        ASSERT_TRUE(db_open(set_.candidate_file, "TM_SPM", &open_.candidates));
        std::string err;
        ASSERT_TRUE(ANAL_SB(open_.candidates.get(), open_.master.get(), set_.name,
                            set_.subject_file, &open_.subjects, &err))
            << err;
        const ReadTable result = dbfread("SPM01.DBF");
        ASSERT_TRUE(result.ok);
        std::vector<std::string> names;
        for (const auto& f : result.fields) names.push_back(f.name);
        const std::vector<FieldDef> want = result_layout({"1103", "1249"}, scheme);
        ASSERT_EQ(names.size(), want.size());
        // Whole names are compared in order; the three counts after this state directly that
        // fields of the other scheme are absent.
        for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(names[i], upper(want[i].name));
        const bool aplus = scheme == GradeScheme::APLUS_G;
        EXPECT_EQ(std::count(names.begin(), names.end(), "BIL_APLUS"), aplus ? 1 : 0);
        EXPECT_EQ(std::count(names.begin(), names.end(), "LAYAKSIJIL"), aplus ? 1 : 0);
        EXPECT_EQ(std::count(names.begin(), names.end(), "BIL_A1"), aplus ? 0 : 1);
    }
}

TEST_F(ProcessingRun, AClassEmptiedByEditingLeavesEveryTable) {
    make_set(BM_MT, forty_two());
    proses();
    // move class 5B into 5A, and the last candidate to a new class 4K
    const TableRef results = open_.results.get();
    // Edits by record number while the run's output from before is still in place, so stale rows
    // of 5B would be noticed.
    for (long r = 1; r <= results.reccount(); ++r) {
        results.go_to(r);
        if (trim(results.get("No_Kelas")) == "5B") results.put("No_Kelas", "5A");
    }
    // The last record is the candidate of race code 7, one of the two in class C.
    results.go_to(results.reccount());
    results.put("No_Kelas", "4K");
    ASSERT_TRUE(results.commit());

    proses();
    // 4K comes last because it first appears in the last record.
    EXPECT_EQ(column(rows(open_.classes), "NO_KELAS"), (std::vector<std::string>{"5A", "C", "4K"}));
    EXPECT_EQ(column(rows(open_.pass_counts), "KETURUNAN"), labels_then({"5A", "C", "4K"}));
    const auto g = rows(open_.grades);
    const auto labels = column(g, "KETURUNAN");
    EXPECT_EQ(std::count(labels.begin(), labels.end(), "5B"), 0);
    // One row for each of the two subjects.
    EXPECT_EQ(std::count(labels.begin(), labels.end(), "4K"), 2);
    // 5A now has its own 12 and the 29 of 5B, 41 in all. C and 4K have one each, the latter
    // although its candidate is in no race/sex group.
    expect_cells(rows(open_.pass_counts),
                 {{"5A", {{"DAFTAR", "41"}}}, {"C", {{"DAFTAR", "1"}}}, {"4K", {{"DAFTAR", "1"}}}});
}

TEST_F(ProcessingRun, AGradeEditChangesOnlyTheSubjectGradeTable) {
    make_set(BM_MT, forty_two());
    proses();
    const auto before = files();
    open_.results->go_to(1);
    // Changes a '9' to a '1' without bringing the stored results into line, so only what is
    // counted from the grade fields may move.
    open_.results->put("MP_1449", "1");  // the stored counts stay as they were
    ASSERT_TRUE(open_.results->commit());
    proses();
    const auto after = files();
    EXPECT_EQ(after.at("P_SPM01.DBF"), before.at("P_SPM01.DBF"));
    EXPECT_EQ(after.at("A_SPM01.DBF"), before.at("A_SPM01.DBF"));
    EXPECT_EQ(after.at("K_SPM01.DBF"), before.at("K_SPM01.DBF"));
    EXPECT_NE(after.at("G_SPM01.DBF"), before.at("G_SPM01.DBF"));
}

TEST_F(ProcessingRun, AnalysisRowsGoToTheTableGivenAndOneNotOpenIsNamed) {
    make_set(BM_MT, forty_two());
    // One row of each kind with a single text set, enough to find it again after saving.
    PangkatRow pass;
    pass.texts[1] = "Ujian";  // Keturunan
    AgregatRow a1;
    a1.texts[0] = "Ujian";
    GredRow grade;
    grade.texts[3] = "Ujian";  // Keturunan
    // Pairs an alias and its place in the set with the call that saves into it, so that the three
    // kinds of row go through the same checks.
    struct Case {
        const char* alias;
        OpenTable OpenSet::*held;
        std::function<bool(TableRef, std::string*)> save;
    };
    const Case cases[] = {
        {"PangkatFAIL", &OpenSet::pass_counts,
         [&](TableRef t, std::string* e) { return SAVEPANGKA(t, {pass}, e); }},
        {"AgregatFAIL", &OpenSet::a1_counts,
         [&](TableRef t, std::string* e) { return SAVEAGREGA(t, {a1}, e); }},
        {"GredFAIL", &OpenSet::grades,
         [&](TableRef t, std::string* e) { return SAVEGRED(t, {grade}, e); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alias);
        const TableRef given = (open_.*c.held).get();
        const std::size_t before = rows(given).size();
        std::string err;
        // A TableRef that refers to no table must give false and a message with the alias, not
        // touch some other open table.
        EXPECT_FALSE(c.save(TableRef(), &err));
        EXPECT_EQ(err, std::string("Jadual ") + c.alias + " tidak dibuka.");
        ASSERT_TRUE(c.save(given, &err)) << err;
        // no other table of the set is written
        EXPECT_EQ(rows(open_.subjects).size(), BM_MT.size());
        EXPECT_EQ(rows(open_.results).size(), forty_two().size());
        const auto after = rows(given);
        // Exactly one row is added at the end; what stood before it stays.
        ASSERT_EQ(after.size(), before + 1);
        // Looks through all fields of the row because the text is in a different field in each of
        // the three tables.
        EXPECT_TRUE(std::any_of(after.back().begin(), after.back().end(),
                                [](const auto& field) { return rtrim(field.second) == "Ujian"; }));
    }
}

TEST_F(ProcessingRun, RowOrderIsRecordOrderWhateverIndexIsInForce) {
    make_set(BM_MT, forty_two());
    const TableRef results = open_.results.get();
    // The key is the second character of the class, turned round: 'B' gives 189, 'A' 190 and a
    // blank 223, so the index order would be 5B, 5A, C. The expected 5A, 5B, C can come only from
    // record order.
    ASSERT_TRUE(results.index_on(
        [&](std::string& key) { key.assign(1, char(255 - results.get("No_Kelas")[1])); },
        "reversed class", "index.tmp"));
    proses();
    EXPECT_EQ(column(rows(open_.classes), "NO_KELAS"), (std::vector<std::string>{"5A", "5B", "C"}));
}

// The set holds the four it replaced open again, under their aliases.
void expect_outputs_open(const OpenSet& set) {
    // Checks the alias as well as the handle, since messages and later lookups name a table by it.
    for (const auto& o : OUTPUTS) {
        ASSERT_TRUE(set.*o.held) << o.alias;
        EXPECT_EQ((set.*o.held)->alias(), o.alias);
    }
}

TEST_F(ProcessingRun, LeavesTheTablesOpenAndItsInputsAsTheyWere) {
    make_set(BM_MT, forty_two());
    // Compared whole, header date included, because these two files must not be written at all.
    const std::string results = read_file("SPM01.DBF"), subjects = read_file("MPSPM01.DBF");
    open_.subjects->go_to(1);
    proses();
    expect_outputs_open(open_);
    // The result table ends past its last record, having been read to the end; the run does not
    // put it back to a record.
    EXPECT_TRUE(open_.results->eof());
    // neither the result table nor the set subject table is written
    EXPECT_EQ(read_file("SPM01.DBF"), results);
    EXPECT_EQ(read_file("MPSPM01.DBF"), subjects);
}

TEST_F(ProcessingRun, StatusBoxShowsWhileTheTablesAreWritten) {
    make_set(BM_MT, forty_two());
    reset_screen();
    // Gives the screen known contents, so that cells that were not restored or were blanked too
    // far can be told from untouched ones.
    paint_pattern();
    set_colour("GR+/B");
    const Screen painted = screen();
    // the screen as it stands when the pass-count table is put in place
    std::optional<Screen> writing;
    // The hook returns 0, so no operation fails. It serves only as a way to look at the screen in
    // the middle of the run.
    fileio::set_fault_hook([&](fileio::Op op, const std::string& path) {
        if (op == fileio::Op::Rename && path.find("P_SPM01") != std::string::npos)
            writing = screen();
        return 0;
    });
    HeadlessTerminal term;
    term.record_frames();
    // Esc does not close the alert: the script runs out with the alert up
    ASSERT_FALSE(run_keys(term, {K_ESC}, [&] { PROSESSEMU(open_); }));
    ASSERT_TRUE(writing.has_value());
    // The same box must be on the first recorded frame and on the screen during the rename, so it
    // stays up while the tables are put in place.
    for (const Screen& s : {*writing, term.frames().front()}) {
        const Attr blinking = make_attr(15, 4, true);
        EXPECT_TRUE(shows(s, 12, 21, "Proses analisa data sedang bejalan ....", blinking));
        EXPECT_EQ(char_at(s, 11, 19), 218);  // single frame
        EXPECT_EQ(char_at(s, 13, 61), 217);
        EXPECT_TRUE(rect_attr(s, 5, 15, 10, 64, make_attr(15, 1)));
        EXPECT_TRUE(rect_attr(s, 11, 19, 13, 20, make_attr(15, 4)));
        EXPECT_EQ(s.cells[5][65], painted.cells[5][65]);  // saved to column 70, blanked to 64
    }
    const Screen& alert = term.final_screen();
    bool found = false;
    // Searches a range of rows, so that the check does not depend on the exact line of the text
    // inside the alert.
    for (int r = 10; r <= 18; ++r)
        found = found || text_at(alert, r, 19, 51).find("Data sudah diproses semula !") !=
                             std::string::npos;
    EXPECT_TRUE(found) << screen_text();
    EXPECT_NE(text_at(alert, 16, 19, 51).find(" OK "), std::string::npos);
}

TEST_F(ProcessingRun, AlertWaitsForEnterThenTheScreenComesBack) {
    make_set(BM_MT, forty_two());
    reset_screen();
    paint_pattern();
    set_colour("GR+/B");
    const Screen painted = screen();
    HeadlessTerminal term;
    ASSERT_TRUE(run_keys(term, {K_ESC, K_LEFT, K_ENTER}, [&] { PROSESSEMU(open_); }));
    // Shows that Esc and the left arrow were read and did not close the alert; otherwise keys
    // would be left over.
    EXPECT_TRUE(term.script_empty());
    EXPECT_TRUE(same_cells(screen(), painted));
    EXPECT_EQ(get_colour(), "GR+/B");
}

TEST_F(ProcessingRun, AnalysisPassShowsTheBoxAndPutsTheScreenBack) {
    make_set(BM_MT, forty_two());
    reset_screen();
    paint_pattern();
    set_colour("W/N");
    const Screen painted = screen();
    HeadlessTerminal term;
    term.record_frames();
    ASSERT_TRUE(run_keys(term, {}, [&] { ANAL_SPM(open_); }));
    ASSERT_FALSE(term.frames().empty());
    EXPECT_TRUE(shows(term.frames().front(), 12, 21, "Proses analisa data sedang bejalan ....",
                      make_attr(15, 4, true)));
    EXPECT_TRUE(same_cells(screen(), painted));
    EXPECT_EQ(get_colour(), "W/N");
    // the pass takes its classes from the class table as it stands
    EXPECT_EQ(column(rows(open_.pass_counts), "KETURUNAN"), labels_then({"ZZ"}));
}

// Files left in the working directory whose names end so.
std::vector<std::string> ending(const std::string& suffix) {
    std::vector<std::string> out;
    // Looks only at the working directory itself, not below it, and gives the names in no fixed
    // order.
    for (const auto& e : std::filesystem::directory_iterator("."))
        if (e.path().filename().string().ends_with(suffix)) out.push_back(e.path().filename());
    return out;
}

// A run that fails before its swap leaves the four tables as they were,
// whichever of them failed and however, names that table and says that
// nothing changed; nothing is left beside them and all four are open.
TEST_F(ProcessingRun, AFailureBeforeTheSwapLeavesAllFourAsTheyWere) {
    struct Case {
        fileio::Op op;
        int error;
        const char* why;
    };
    // Creating, writing and syncing the new file are the steps tried, each with an error code and
    // the Malay words expected for it in the message.
    const Case cases[] = {{fileio::Op::Create, ENOSPC, "cakera penuh"},
                          {fileio::Op::Write, ENOSPC, "cakera penuh"},
                          {fileio::Op::Sync, EIO, "ralat cakera"}};
    // Four tables by three faults make twelve rounds, each on a freshly made set.
    for (const Output& failing : OUTPUTS)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(failing.file) + " " + c.why);
            const auto old_files = processed_then_changed();
            // The new table is written under this name next to the old one, so a fault on exactly
            // this path hits one table and no other.
            const std::string aside = std::string(failing.file) + ".PROSES";
            fileio::set_fault_hook([&](fileio::Op op, const std::string& path) {
                return op == c.op && path == aside ? c.error : 0;
            });
            std::string err;
            EXPECT_FALSE(rebuild_analysis(open_, &err));
            // Taken off before the checks. The hook refers to locals of this round, so it must not
            // outlive them.
            fileio::set_fault_hook({});
            EXPECT_NE(err.find(std::string(failing.file) + " tidak dapat"), std::string::npos) << err;
            EXPECT_NE(err.find(c.why), std::string::npos) << err;
            // The user is told the name of the table, not that of the file written aside.
            EXPECT_EQ(err.find(".PROSES"), std::string::npos) << err;
            EXPECT_NE(err.find("Tiada jadual yang diubah."), std::string::npos) << err;
            EXPECT_EQ(files(), old_files);
            EXPECT_TRUE(ending(".PROSES").empty());
            EXPECT_TRUE(ending(".TUKAR").empty());
            // After a failure the set must be usable as before, with the four handles open under
            // their aliases.
            expect_outputs_open(open_);
        }
}

// Every table of the working directory, as its bytes.
std::map<std::string, std::string> every_table() {
    std::map<std::string, std::string> out;
    // A file written aside, such as K_SPM01.DBF.PROSES, has the extension .PROSES and is therefore
    // left out.
    for (const auto& e : std::filesystem::directory_iterator("."))
        if (e.path().extension() == ".DBF") out[e.path().filename()] = read_file(e.path());
    return out;
}

// A table that cannot be opened during a run (a disk error) is named in
// Malay and nothing saved is lost: the class table read back before the
// swap leaves every table as it was; the pass-count table opened again
// after it leaves the new analyses whole, as a run without a fault makes
// them, and the set's other tables untouched.
TEST_F(ProcessingRun, ATableThatCannotBeOpenedMidRunIsToldAndNothingSavedIsLost) {
    struct Case {
        const char* opened;  // the file whose open fails
        const char* shown;
        // Decides which half of the checks applies: everything unchanged, or the four tables new
        // and the rest unchanged.
        bool before_swap;
    };
    const Case cases[] = {
        {"K_SPM01.DBF.PROSES", "K_SPM01.DBF tidak dapat dibuka: ralat cakera.", true},
        {"P_SPM01.DBF", "Fail P_SPM01.DBF tidak dapat dibuka: ralat cakera.", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.opened);
        const auto old_files = processed_then_changed();
        const auto before = every_table();
        fileio::set_fault_hook(
            [&](fileio::Op op, const std::string& path) {
                // Matching the end of the path separates the two cases: the open of
                // "P_SPM01.DBF.PROSES" does not end in "P_SPM01.DBF" and goes through, so only the
                // open under the final name fails.
                return op == fileio::Op::Open && path.ends_with(c.opened) ? EIO : 0;
            },
            fileio::Asked::ChangesOpensReads);
        std::string err;
        EXPECT_FALSE(rebuild_analysis(open_, &err));
        fileio::set_fault_hook({});
        EXPECT_NE(err.find(c.shown), std::string::npos) << err;
        EXPECT_EQ(err.find(".PROSES"), std::string::npos) << err;
        EXPECT_TRUE(ending(".PROSES").empty());
        EXPECT_TRUE(ending(".TUKAR").empty());
        // No journal may be left in either case: before the swap none is needed, and after it the
        // swap is complete although a table failed to open.
        EXPECT_FALSE(swap_pending(set_));
        if (c.before_swap) {
            EXPECT_NE(err.find("Tiada jadual yang diubah."), std::string::npos) << err;
            EXPECT_EQ(every_table(), before);
            continue;
        }
        auto after = every_table();
        for (const auto& o : OUTPUTS) {
            // The changed class and 1A count make each new table differ from the snapshot. Each is
            // then taken out of the map, so that the loop after this compares only the tables the
            // run does not replace.
            EXPECT_NE(undated(after.at(o.file)), old_files.at(o.file)) << o.file;
            after.erase(o.file);
        }
        for (const auto& [file, bytes] : after) EXPECT_EQ(bytes, before.at(file)) << file;
        const auto made = files();
        EXPECT_FALSE(open_.pass_counts);  // the open that failed
        // The failed open left this handle empty, so the table is opened by hand before the set is
        // processed again.
        ASSERT_TRUE(db_open(set_.passcount_file, "PangkatFAIL", &open_.pass_counts));
        ASSERT_TRUE(rebuild_analysis(open_, &err)) << err;
        // A second run without a fault gives the same bytes, which shows that the first had
        // written complete tables.
        EXPECT_EQ(files(), made);
    }
}

// A swap that stops at one of its renames (the journal made) is ended
// by the next opening of the set: then all four are the new ones, as a
// run without a fault makes them.
TEST_F(ProcessingRun, ASwapCutShortIsEndedOnOpeningWithAllFourNew) {
    for (const Output& failing : OUTPUTS) {
        SCOPED_TRACE(failing.file);
        const auto old_files = processed_then_changed();
        // Fails just the rename reported under the table's final name, so each round stops the
        // swap at a different one of the four.
        fileio::set_fault_hook([&](fileio::Op op, const std::string& path) {
            return op == fileio::Op::Rename && path == failing.file ? EIO : 0;
        });
        std::string err;
        EXPECT_FALSE(rebuild_analysis(open_, &err));
        fileio::set_fault_hook({});
        EXPECT_NE(err.find("apabila set ini dibuka semula"), std::string::npos) << err;
        // Here the failure does leave the swap pending, which is what the next opening goes by
        // when it ends it.
        EXPECT_TRUE(swap_pending(set_));
        expect_outputs_open(open_);

        // The set is closed first because ending the swap replaces files that it holds open.
        open_.close();
        ASSERT_TRUE(finish_swap_together(set_, &err)) << err;
        EXPECT_FALSE(swap_pending(set_));
        EXPECT_TRUE(ending(".PROSES").empty());
        const auto finished = files();
        // Comparing all four with the snapshot rules out a mix of old and new tables.
        for (const auto& o : OUTPUTS) EXPECT_NE(finished.at(o.file), old_files.at(o.file)) << o.file;
        // the same four a run without a fault makes
        open_ = settest::open_existing(set_);
        ASSERT_TRUE(rebuild_analysis(open_, &err)) << err;
        EXPECT_EQ(files(), finished);
    }
}

TEST_F(ProcessingRun, AFailedRunSaysWhatWentWrongInsteadOfDone) {
    make_set(BM_MT, forty_two());
    // Each rename fails, so the run stops at the first one it tries, and the message is expected
    // to name the class table.
    fileio::set_fault_hook(
        [](fileio::Op op, const std::string&) { return op == fileio::Op::Rename ? EIO : 0; });
    HeadlessTerminal term;
    // No keys are given, so false means that the run is waiting in an alert and its text is still
    // on the screen.
    ASSERT_FALSE(run_keys(term, {}, [&] { PROSESSEMU(open_); }));  // waits in its alert
    const std::string shown = screen_text();
    EXPECT_EQ(shown.find("Data sudah diproses semula !"), std::string::npos);
    EXPECT_NE(shown.find("K_SPM01"), std::string::npos) << shown;
}

TEST_F(ProcessingRun, MissingTablesAreReportedNotTouched) {
    make_set(BM_MT, forty_two());
    open_.grades.close();
    std::string err;
    EXPECT_FALSE(analysis_pass(open_, &err));
    EXPECT_NE(err.find("GredFAIL"), std::string::npos) << err;
    // The pass-count table is open and could have been written; no row in it shows that the tables
    // are checked before the first one is saved.
    EXPECT_EQ(rows(open_.pass_counts).size(), 0u);
    open_.results.close();
    EXPECT_FALSE(rebuild_analysis(open_, &err));
    EXPECT_NE(err.find("WORKFAIL"), std::string::npos) << err;
    // The refused run must not have closed the tables it would have replaced.
    EXPECT_TRUE(open_.pass_counts);
}

}  // namespace
