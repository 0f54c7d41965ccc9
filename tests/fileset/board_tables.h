// Test helpers for the fileset tests: the examination board's
// registration tables of a centre, written with the table store, and the
// subject master the set builders read.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/dbf_tools.h"
#include "platform/store/table.h"

namespace boardtest {

struct Candidate {
    std::string centre, number, kp, name = "CALON", klass = "5A";
    std::string sex = "1", race = "1", religion = "1", born = "830101";
    bool deleted = false;  // marked deleted ("*") by the board
};

struct Subject {
    std::string kp, code;
    bool deleted = false;
};

// The board's candidate layout: the fields the import relies on, a name
// wider than the candidate table's, and a field of its own that nobody
// reads.
inline std::vector<FieldDef> board_candidates() {
    return {{"ALAMAT", 'C', 20},  {"NAMA_CAL", 'C', 50}, {"NO_KP", 'C', 12},
            {"T_LAHIR", 'C', 6},  {"JANTINA", 'C', 1},   {"KETURUNAN", 'C', 1},
            {"AGAMA", 'C', 1},    {"NO_PUSAT", 'C', 5},  {"NO_CALON", 'C', 4},
            {"NO_KELAS", 'C', 2}};
}

inline std::vector<FieldDef> board_subjects() {
    return {{"NO_KP", 'C', 12}, {"KERTAS", 'C', 2}, {"MP", 'C', 4}};
}

inline RecordValues candidate_values(const Candidate& c) {
    return {"JALAN 1", c.name,   c.kp,     c.born,  c.sex,
            c.race,    c.religion, c.centre, c.number, c.klass};
}

// Marks the records of the table that `deleted` says, in record order.
template <class Record>
void mark_deleted(const std::string& file, const std::vector<Record>& records) {
    auto marked = [](const Record& r) { return r.deleted; };
    if (std::none_of(records.begin(), records.end(), marked)) return;
    std::string err;
    OpenTable table;
    ASSERT_TRUE(db_open(file, "MARKED", &table, &err)) << err;
    for (std::size_t i = 0; i < records.size(); ++i)
        if (records[i].deleted) table->go_to(long(i) + 1), table->mark_deleted();
    ASSERT_TRUE(table.close(&err)) << err;
}

// Writes dir + "SPM2K_C.dbf" and dir + "SPM2K_M.dbf" (the directory is
// made when missing; "" is the current directory), the subject table with
// the fields given (NO_KP, KERTAS and MP, of any widths).
inline void make_board(const std::string& dir, const std::vector<Candidate>& candidates,
                       const std::vector<Subject>& subjects,
                       const std::vector<FieldDef>& subject_fields = board_subjects()) {
    if (!dir.empty()) std::filesystem::create_directories(fileio::host_name(dir));
    std::vector<RecordValues> c, m;
    for (const auto& x : candidates) c.push_back(candidate_values(x));
    for (const auto& s : subjects) m.push_back({s.kp, "01", s.code});
    std::string err;
    ASSERT_TRUE(db_create_filled(dir + "SPM2K_C.dbf", board_candidates(), c, &err)) << err;
    ASSERT_TRUE(db_create_filled(dir + "SPM2K_M.dbf", subject_fields, m, &err)) << err;
    mark_deleted(dir + "SPM2K_C.dbf", candidates);
    mark_deleted(dir + "SPM2K_M.dbf", subjects);
}

using dbftest::write_flag;

// Every value of one field of the table, in its controlling order,
// blanks kept.
inline std::vector<std::string> column(TableRef table, const std::string& field) {
    std::vector<std::string> out;
    EXPECT_TRUE(table);
    for (table.go_top(); !table.eof(); table.skip()) out.push_back(table.get(field));
    return out;
}

}  // namespace boardtest
