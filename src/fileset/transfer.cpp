#include "fileset/transfer.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>
#include <unordered_map>

#include "platform/store/store.h"
#include "platform/term/term.h"
#include "platform/text/text.h"
#include "ui/window.h"

namespace {

constexpr int SLOTS = 12;

// Candidate table fields copied into the result table's fields of the
// same name (Lisan_BM stays blank).
constexpr std::array<const char*, 26> COPIED = {
    "NAMA_CAL", "NO_KP",  "T_LAHIR", "JANTINA", "KETURUNAN", "AGAMA",     "NO_PUSAT",
    "NO_CALON", "NO_KELAS", "KEHADIRAN", "BIL_A1", "BIL_A2", "JUM_A",   "BIL_B3",
    "BIL_B4",   "JUM_B",  "BIL_C5",  "BIL_C6",  "JUM_C",     "BIL_D7",    "BIL_E8",
    "JUM_DE",   "BIL_G9", "JUM_LULUS", "LULUS_SEMU", "LULUS_BM"};

// Field positions of both tables, looked up once for the whole transfer.
struct Positions {
    std::array<FieldSlice, COPIED.size()> from{};  // in TM_SPM's records
    std::array<int, COPIED.size()> to{};
    std::array<FieldSlice, SLOTS> code{}, grade{};
    FieldSlice jum_from;
    int jum_to = 0;
    std::unordered_map<std::uint64_t, int> subject;  // code_key -> "MP_" + code field, 0 if none
};

// A subject code (at most 4 characters) with its length as one number,
// different for different codes: the key of its result-table field.
std::uint64_t code_key(std::string_view code) {
    std::uint64_t k = code.size();
    for (char c : code) k = k << 8 | static_cast<unsigned char>(c);
    return k;
}

Positions find_positions() {
    Positions p;
    db_select("TM_SPM");
    for (std::size_t i = 0; i < COPIED.size(); ++i) p.from[i] = FieldSlice(db_field_pos(COPIED[i]));
    for (int i = 0; i < SLOTS; ++i) {
        p.code[i] = FieldSlice(db_field_pos("M_Pel_" + std::to_string(i + 1)));
        p.grade[i] = FieldSlice(db_field_pos("G_PEL_" + std::to_string(i + 1)));
    }
    p.jum_from = FieldSlice(db_field_pos("JUM_MP"));
    db_select("WORKFAIL");
    for (std::size_t i = 0; i < COPIED.size(); ++i) p.to[i] = db_field_pos(COPIED[i]);
    p.jum_to = db_field_pos("JUM_MP");
    return p;
}

// The result-table field of a subject code (current table: WORKFAIL).
int subject_field(Positions& p, std::string_view code) {
    auto [it, added] = p.subject.try_emplace(code_key(code), 0);
    if (added) it->second = db_field_pos("MP_" + std::string(code));
    return it->second;
}

// The candidate record's values, read while TM_SPM is current: views of
// its record, which stays as it is while WORKFAIL is written.
struct Candidate {
    std::array<std::string_view, COPIED.size()> values;
    std::array<std::string_view, SLOTS> codes, grades;
    int subjects = 0;
    std::string_view jum_mp;
};

void read_candidate(const Positions& p, Candidate& c) {
    const std::string_view record = db_record_view();
    for (std::size_t i = 0; i < COPIED.size(); ++i) c.values[i] = p.from[i].of(record);
    c.jum_mp = p.jum_from.of(record);
    c.subjects = std::clamp(static_cast<int>(db_getn("JUM_MP")), 0, SLOTS);
    for (int i = 0; i < c.subjects; ++i) {
        c.codes[i] = trim_view(trim_view(p.code[i].of(record)).substr(0, 4));
        c.grades[i] = p.grade[i].of(record);
    }
}

void write_result(Positions& p, const Candidate& c) {
    for (std::size_t i = 0; i < COPIED.size(); ++i) db_put(p.to[i], c.values[i]);
    for (int i = 0; i < c.subjects; ++i) {
        if (int field = subject_field(p, c.codes[i])) db_put(field, c.grades[i]);
    }
    db_put(p.jum_to, c.jum_mp);
}

bool transfer(std::string* err) {
    if (!db_used("TM_SPM") || !db_used("WORKFAIL")) {
        *err = "Jadual calon atau jadual keputusan tidak dibuka.";
        return false;
    }
    Positions p = find_positions();
    db_select("TM_SPM");
    // The entry loop leaves the candidates in candidate-key order; a table
    // still in record order is put in that order here.
    if (db_index_key().empty() &&
        !db_index_on_fields({db_field_pos("No_Pusat"), db_field_pos("No_Calon")},
                            "TM_SPM->No_Pusat+TM_SPM->No_Calon", "temp.TMP", err))
        return false;
    const long count = db_reccount();
    db_select("WORKFAIL");
    db_reserve(count);
    db_select("TM_SPM");
    Candidate c;
    for (db_go_top(); !db_eof(); db_skip()) {
        read_candidate(p, c);
        db_select("WORKFAIL");
        if (!db_append_blank(err)) return false;
        write_result(p, c);
        db_select("TM_SPM");
    }
    // The results must be on disk before the keyed set counts as complete.
    db_select("WORKFAIL");
    return db_commit(err);
}

}  // namespace

void PINDAHDATA() {
    std::string err;
    if (!transfer(&err)) AL_BOX(err, 1, {}, 1, 10, 5, 18, 74);
    db_close("TM_SPM");
}
