// Working file sets made on disk for the summary and export tests, and
// the program run as a command with its exit status and output.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/dbf_tools.h"
#include "support/set_tables.h"
#include "fileset/tables.h"

namespace summarytest {

using settest::Values;

struct Subject {
    std::string code;  // the subject field's code
    std::string KOD_MP, NAMA_MP;  // its record in the set subject table
};

struct SetSpec {
    std::string name;  // as typed: "SPM01", "B/SPM02"
    std::vector<Subject> subjects;
    std::vector<std::string> classes;
    std::vector<Values> results;
    std::vector<Values> candidates;  // the candidate table
};

inline void create(const std::string& file, const std::vector<FieldDef>& layout,
                   const std::vector<Values>& rows) {
    std::vector<RecordValues> records;
    for (const Values& v : rows) records.push_back(settest::record_of(layout, v));
    std::string err;
    ASSERT_TRUE(db_create_filled(file, layout, records, &err)) << err;
}

// All seven tables of the set, the three analysis tables empty.
inline void make_set(const SetSpec& s) {
    const WorkingFileSet set = file_set_of(s.name);
    std::vector<std::string> codes;
    std::vector<Values> subjects, classes;
    for (const Subject& m : s.subjects) {
        codes.push_back(m.code);
        subjects.push_back({{"KOD_MP", m.KOD_MP}, {"NAMA_MP", m.NAMA_MP}, {"KUMPULAN", "1"}});
    }
    for (const std::string& k : s.classes) classes.push_back({{"No_Kelas", k}});
    create(s.name, result_layout(codes), s.results);
    create(set.subject_file, subject_layout(), subjects);
    create(set.class_file, class_layout(), classes);
    create(set.candidate_file, candidate_layout(), s.candidates);
    ASSERT_TRUE(BINA_PANGK(set.passcount_file));
    ASSERT_TRUE(BINA_GRED(set.grade_file));
    ASSERT_TRUE(BINA_AGREG(set.a1count_file));
}

inline void write_settings(const std::string& dir, const std::string& school) {
    dbftest::write_file(dir + "/RAPORIX.CFG", "# tetapan\nSEKOLAH = " + school + "\n");
}

// A result-table record: class, attendance, LULUS_SEMU and grades by code.
inline Values result(const std::string& kelas, const std::string& hadir, int lulus_semua,
                     const std::vector<std::pair<std::string, std::string>>& grades) {
    Values v{{"No_Kelas", kelas}, {"Kehadiran", hadir}, {"LULUS_SEMU", std::to_string(lulus_semua)}};
    for (const auto& [code, g] : grades) v.push_back({"MP_" + code, g});
    return v;
}

// The crafted set worked out by hand in the tests: three subjects and one
// the subject master lacked (a blank code in the set subject table, a
// field of its own in the result table); classes A, 5B, 5C.
inline SetSpec crafted(const std::string& name) {
    SetSpec s;
    s.name = name;
    s.subjects = {{"1103", "1103", "Bahasa Melayu"},
                  {"1449", "1449", "Matematik"},
                  {"1511", "1511", "Sains"},
                  {"9999", "", ""}};
    s.classes = {"A", "5B", "5C"};
    s.results = {
        result("A", "H", 2, {{"1103", "1"}, {"1449", "2"}, {"1511", "T"}, {"9999", "1"}}),
        result(" A", "H", 1, {{"1103", "3"}, {"1449", "X"}, {"1511", "4"}}),
        result("5B", "H", 2, {{"1103", "9"}, {"1449", "5"}}),
        result("5C", "X", 2, {{"1103", "T"}, {"1449", "T"}, {"1511", "T"}}),
        result("5B", "H", 1, {{"1103", "2"}, {"1449", "2"}, {"1511", "2"}}),
        result("5C", "H", 2, {{"1103", "t"}, {"1511", "0"}}),
    };
    for (auto& r : s.results) r.push_back({"NAMA_CAL", "CALON"});
    s.candidates = {{{"NAMA_CAL", "ALI"}, {"No_Kelas", "5A"}, {"Jum_MP", "3"}}};
    return s;
}

// Writes a record's deletion flag by hand: byte 0 of record n (from 1).
inline void write_flag(const std::string& file, std::uint32_t n, char flag) {
    std::string b = dbftest::read_file(file);
    auto u16 = [&](std::size_t at) {
        return std::size_t(std::uint8_t(b[at]) | std::uint8_t(b[at + 1]) << 8);
    };
    b.at(u16(8) + (n - 1) * u16(10)) = flag;
    dbftest::write_file(file, b);
}

struct Outcome {
    int status = -1;
    std::string out, err;
};

// The program with these arguments (each quoted for the shell), from the
// current directory.
inline Outcome run_program(const std::vector<std::string>& args) {
    std::string cmd = "'" RAPORIX_BINARY "'";
    for (const std::string& a : args) cmd += " '" + a + "'";
    cmd += " >run.out 2>run.err </dev/null";
    Outcome r;
    const int rc = std::system(cmd.c_str());
    r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    r.out = dbftest::read_file("run.out");
    r.err = dbftest::read_file("run.err");
    std::remove("run.out");
    std::remove("run.err");
    return r;
}

}  // namespace summarytest
