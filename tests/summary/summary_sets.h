// Working file sets made on disk for the summary and export tests, and
// the program run as a command with its exit status and output.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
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
    GradeScheme scheme = GradeScheme::A1_G9;  // the layouts of its tables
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
    create(s.name, result_layout(codes, s.scheme), s.results);
    create(set.subject_file, subject_layout(), subjects);
    create(set.class_file, class_layout(), classes);
    create(set.candidate_file, candidate_layout(s.scheme), s.candidates);
    ASSERT_TRUE(BINA_PANGK(set.passcount_file));
    ASSERT_TRUE(BINA_GRED(set.grade_file, nullptr, s.scheme));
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

// An A+-G set worked out by hand in the tests, on Bahasa Melayu and
// Sejarah (the certificate's two) and two more; classes 5A, 5B. The
// comment of each candidate says which headline figures count it.
inline SetSpec crafted_aplus(const std::string& name) {
    SetSpec s;
    s.name = name;
    s.scheme = GradeScheme::APLUS_G;
    s.subjects = {{"1103", "1103", "Bahasa Melayu"},
                  {"1249", "1249", "Sejarah"},
                  {"1449", "1449", "Matematik"},
                  {"1511", "1511", "Sains"}};
    s.classes = {"5A", "5B"};
    auto four = [](const char* g) {
        std::vector<std::pair<std::string, std::string>> out;
        const char* codes[] = {"1103", "1249", "1449", "1511"};
        for (int i = 0; i < 4; ++i)
            if (g[i] != ' ') out.push_back({codes[i], std::string(1, g[i])});
        return out;
    };
    s.results = {
        result("5A", "H", 1, four("0000")),  // every A figure, C, passed, certificate
        result("5A", "H", 1, four("1201")),  // A band, C, passed, certificate
        result("5A", "H", 1, four("653 ")),  // C, passed, certificate; Sains not entered for
        result("5A", "H", 2, four("8970")),  // a G (Sejarah): no certificate
        result("5B", "H", 2, four("T000")),  // absent from Bahasa Melayu: in none
        result("5B", "H", 2, four("    ")),  // no subject at all: present, in none
        result("5B", "X", 2, four("TTTT")),  // absent: not present
        result("5B", "H", 2, four("21X9")),  // a G, certificate; "X" is no grade
    };
    for (auto& r : s.results) r.push_back({"NAMA_CAL", "CALON"});
    s.candidates = {{{"NAMA_CAL", "ALI"}, {"No_Kelas", "5A"}, {"Jum_MP", "4"}, {"Kehadiran", "H"},
                     {"M_Pel_1", "1103"}, {"G_PEL_1", "0"}, {"M_Pel_2", "1249"}, {"G_PEL_2", "T"},
                     {"M_Pel_3", "1449"}, {"G_PEL_3", "2"}, {"M_Pel_4", "1511"}, {"G_PEL_4", "X"},
                     {"BIL_APLUS", "1"}, {"LAYAKSIJIL", "2"}}};
    return s;
}

// Its sections of --tsv, each line after the set's name (see of_set).
inline const char* const APLUS_SET_LINE = "\tSMK Baharu\t8\t7\t2.57\t42.86\n";
inline const char* const APLUS_SUBJECTS =
    "\t1103\tBahasa Melayu\t5\t3.40\n"
    "\t1249\tSejarah\t6\t2.83\n"
    "\t1449\tMatematik\t5\t2.00\n"
    "\t1511\tSains\t5\t2.00\n";
inline const char* const APLUS_CLASSES = "\t5A\t15\t2.80\n\t5B\t6\t2.00\n";
inline const char* const APLUS_HEADLINE = "\tA+-G\t7\t2\t1\t3\t3\t2\t4\t71.43\n";

using dbftest::write_flag;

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

// The program run as run_program runs it, under a limit on one of its
// resources (setrlimit in the child, before the program starts). A
// status of 128 + the signal for a program killed by one.
inline Outcome run_limited(const std::vector<std::string>& args, int resource, rlim_t limit) {
    std::vector<std::string> words{RAPORIX_BINARY};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int in = open("/dev/null", O_RDONLY);
        const int out = open("run.out", O_WRONLY | O_CREAT | O_TRUNC, 0666);
        const int err = open("run.err", O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(126);
        for (int fd : {in, out, err}) close(fd);
        close_range(3, ~0U, 0);  // what the test's own runner left open counts against no limit
        const rlimit rl{limit, limit};
        if (setrlimit(resource, &rl) != 0) _exit(126);
        execv(argv[0], argv.data());
        _exit(127);
    }
    Outcome r;
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid)
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = dbftest::read_file("run.out");
    r.err = dbftest::read_file("run.err");
    std::remove("run.out");
    std::remove("run.err");
    return r;
}

// Makes the table hold copies of its first record, at least `bytes` of
// them, written directly (a table of many megabytes made in a moment).
inline void grow_table(const std::string& file, std::size_t bytes_wanted) {
    std::string bytes = dbftest::read_file(file);
    ASSERT_GE(bytes.size(), 32u);
    auto u16 = [&](int i) { return std::size_t(static_cast<unsigned char>(bytes[i])) |
                                   std::size_t(static_cast<unsigned char>(bytes[i + 1])) << 8; };
    const std::size_t header = u16(8), length = u16(10);
    ASSERT_GE(bytes.size(), header + length);
    const std::string record = bytes.substr(header, length);
    const auto records = std::uint32_t(bytes_wanted / length + 1);
    bytes.resize(header);
    for (int i = 0; i < 4; ++i) bytes[4 + i] = char(records >> (8 * i));
    bytes.reserve(header + std::size_t(records) * length + 1);
    for (std::uint32_t r = 0; r < records; ++r) bytes += record;
    bytes += '\x1a';
    dbftest::write_file(file, bytes);
}

// Everything under the current directory: each regular file's bytes, a
// link's target, "<dir>" or "<other>"; to show that nothing was written.
inline std::map<std::string, std::string> snapshot() {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> all;
    for (const auto& e : fs::recursive_directory_iterator(".")) {
        const std::string p = e.path().string();
        if (e.is_symlink()) all[p] = "-> " + fs::read_symlink(e.path()).string();
        else if (e.is_directory()) all[p] = "<dir>";
        else if (e.is_regular_file()) all[p] = dbftest::read_file(p);
        else all[p] = "<other>";
    }
    return all;
}

// The names of temporary files (".~...") under the current directory.
inline std::vector<std::string> temporaries() {
    std::vector<std::string> found;
    for (const auto& e : std::filesystem::recursive_directory_iterator("."))
        if (e.path().filename().string().rfind(".~", 0) == 0) found.push_back(e.path().string());
    return found;
}

}  // namespace summarytest
