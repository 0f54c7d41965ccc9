#include "fileset/import.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fileset/fields.h"
#include "fileset/tables.h"
#include "platform/store/store.h"

namespace {

constexpr std::size_t SLOTS = 12;
// Jum_MP as text: the number of filled slots.
constexpr std::array<std::string_view, SLOTS + 1> COUNT_TEXT = {
    "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"};
constexpr int SLOT_WIDTH = 7;  // M_Pel_1 ... M_Pel_12

// The board candidate fields copied into the candidate table's fields of
// the same name.
constexpr std::array<const char*, 9> COPIED = field_names(BOARD_CANDIDATE_FIELDS);

// Subject codes of each identity card number as stored (exact bytes), in
// index order, at most twelve. The numbers come in ascending byte order,
// as the index has them, each with its run of codes, so a number is found
// by binary search. Kept compact, for a subject table of 200 000 numbers
// of their own: every number has the width of the NO_KP field, every
// code the first bytes of MP that a subject slot holds.
struct SubjectsByKp {
    std::size_t kp_width = 0, code_width = 0;
    std::string numbers;              // number g at g * kp_width
    std::vector<std::uint32_t> first;  // number g's codes: first[g] to first[g + 1]
    std::string codes;                 // code c at c * code_width

    std::size_t groups() const { return first.size(); }
    std::string_view number(std::size_t g) const {
        return std::string_view(numbers).substr(g * kp_width, kp_width);
    }
    std::size_t codes_of(std::size_t g) const {
        return (g + 1 < first.size() ? first[g + 1] : codes.size() / code_width) - first[g];
    }
    void add(std::string_view kp, std::string_view code) {
        if (first.empty() || number(groups() - 1) != kp) {
            first.push_back(static_cast<std::uint32_t>(codes.size() / code_width));
            numbers.append(kp);
        }
        if (codes_of(groups() - 1) < SLOTS) codes.append(code.substr(0, code_width));
    }
    // The codes of a number one after another, code_width bytes each.
    std::string_view of(std::string_view kp) const {
        if (kp.size() != kp_width || first.empty()) return {};
        std::size_t lo = 0, hi = groups();
        while (lo < hi) {
            const std::size_t mid = (lo + hi) / 2;
            if (number(mid) < kp) lo = mid + 1;
            else hi = mid;
        }
        if (lo == groups() || number(lo) != kp) return {};
        return std::string_view(codes).substr(first[lo] * code_width, codes_of(lo) * code_width);
    }
};

bool fail(std::string* err, const std::string& message) {
    if (err) *err = message;
    return false;
}

// What a board table may claim. Candidate numbers have four digits, so a
// centre has at most 9 999 candidates, each with at most 20 subject
// records. The records of one table are read into memory whole: beyond
// 8 MB (some 40 bytes a record of a full subject table) a table cannot
// be a board's, and the import keeps under 100 MB whatever it reads.
struct BoardLimits {
    long records;
    const char* what;  // the records, as the refusal names them
};
constexpr BoardLimits CANDIDATE_LIMITS{9999, "calon"};
constexpr BoardLimits SUBJECT_LIMITS{9999L * 20, "rekod mata pelajaran"};
constexpr long BOARD_BYTES_MAX = 8L << 20;

std::string refused(const std::string& file, const std::string& why) {
    return "Fail " + file + " tidak diterima: " + why + ".";
}

// Opens a board table for reading once its header has been checked
// against the limits; a missing file is named as the user gave it.
bool open_board(const std::string& file, const std::string& alias, const BoardLimits& limits,
                std::string* err) {
    if (!fileio::exists(file)) return fail(err, "Fail " + file + " tidak wujud.");
    TableShape shape;
    if (!db_shape(file, &shape, err)) return false;
    if (shape.records > limits.records)
        return fail(err, refused(file, "kepalanya menyatakan " + std::to_string(shape.records) +
                                           " " + limits.what + ", lebih daripada " +
                                           std::to_string(limits.records)));
    if (shape.records * shape.record_len > BOARD_BYTES_MAX)
        return fail(err, refused(file, "rekodnya mengambil lebih daripada " +
                                           std::to_string(BOARD_BYTES_MAX >> 20) + " MB"));
    return db_use_read_only(file, alias, err);
}

// Positions of the named character fields of the current table.
template <std::size_t N>
bool text_fields(const std::string& file, const std::array<const char*, N>& names,
                 std::array<int, N>& pos, std::string* err) {
    for (std::size_t i = 0; i < N; ++i) {
        pos[i] = db_field_pos(names[i]);
        if (pos[i] == 0) return fail(err, "Fail " + file + " tiada medan " + names[i] + ".");
        if (db_field_type(pos[i]) != 'C')
            return fail(err, "Medan " + std::string(names[i]) + " dalam fail " + file +
                                 " bukan medan aksara.");
    }
    return true;
}

// Reads the board subject table once, in "MP99.TMP" order (identity card
// number, then subject code), so that each number's records come
// together and in the order a scan from the first record meets them.
bool read_subjects(const std::string& file, SubjectsByKp& by_kp, std::string* err) {
    if (!open_board(file, MP_99, SUBJECT_LIMITS, err)) return false;
    std::array<int, 2> pos{};
    bool ok = text_fields(file, field_names(BOARD_SUBJECT_FIELDS), pos, err) &&
              db_index_on_fields({pos[0], pos[1]}, KEY_MP_99, INDEX_BOARD_SUBJECTS, err);
    if (ok) {
        by_kp.kp_width = static_cast<std::size_t>(db_field_width(pos[0]));
        by_kp.code_width = static_cast<std::size_t>(std::min(db_field_width(pos[1]), SLOT_WIDTH));
    }
    // A number's records are adjacent: it is compared once, when it changes.
    for (; ok && !db_eof(); db_skip()) by_kp.add(db_get_view(pos[0]), db_get_view(pos[1]));
    db_close(MP_99);
    return ok;
}

using CopiedPositions = std::array<int, COPIED.size()>;

// Opens the board candidate table in "Index.TMP" order (centre number,
// then candidate number) with the positions of the copied fields; it is
// left open only when all went well.
bool open_candidates(const std::string& file, CopiedPositions& pos, std::string* err) {
    if (!open_board(file, SPM_C, CANDIDATE_LIMITS, err)) return false;
    const int centre = 6, number = 7;  // positions in COPIED
    if ((db_reccount() > 0 || fail(err, refused(file, "tiada calon"))) &&
        text_fields(file, COPIED, pos, err) &&
        db_index_on_fields({pos[centre], pos[number]}, KEY_SPM_C, INDEX_BOARD_CANDIDATES, err))
        return true;
    db_close(SPM_C);
    return false;
}

// Appends the candidates of the open board table, in its order and each
// joined to its subjects, to TM_SPM and commits them; the board table is
// closed. Each record is made whole, then appended. When the file refuses
// them they are dropped again, so that the table stays as the file has it
// and a later commit cannot bring in a centre half or twice.
bool append_candidates(const CopiedPositions& from, const SubjectsByKp& by_kp, std::string* err) {
    if (!db_select(TM_SPM)) {
        db_close(SPM_C);
        return fail(err, "Jadual calon TM_SPM tidak dibuka.");
    }
    std::array<FieldSlice, COPIED.size()> to{};
    for (std::size_t i = 0; i < COPIED.size(); ++i) to[i] = FieldSlice(db_field_pos(COPIED[i]));
    std::array<FieldSlice, SLOTS> slot{};
    for (std::size_t i = 0; i < SLOTS; ++i) slot[i] = FieldSlice(db_field_pos("M_Pel_" + std::to_string(i + 1)));
    const FieldSlice jum_mp(db_field_pos("Jum_MP"));
    const std::string blank = db_blank_record();
    std::string record;
    const int kp = 1;  // position in COPIED
    db_select(SPM_C);
    std::array<FieldSlice, COPIED.size()> in{};
    for (std::size_t i = 0; i < COPIED.size(); ++i) in[i] = FieldSlice(from[i]);
    const long count = db_reccount();
    db_select(TM_SPM);
    db_reserve(count);
    bool ok = true;
    db_select(SPM_C);
    for (db_go_top(); !db_eof(); db_skip()) {
        const std::string_view board = db_record_view();
        record = blank;
        for (std::size_t i = 0; i < COPIED.size(); ++i) to[i].put(record.data(), in[i].of(board));
        const std::string_view codes = by_kp.of(in[kp].of(board));
        const std::size_t n = codes.size() / by_kp.code_width;
        for (std::size_t i = 0; i < n; ++i)
            slot[i].put(record.data(), codes.substr(i * by_kp.code_width, by_kp.code_width));
        jum_mp.put(record.data(), COUNT_TEXT[n]);
        db_select(TM_SPM);
        if (!(ok = db_append_record(record, err))) break;
        db_select(SPM_C);
    }
    db_close(SPM_C);
    db_select(TM_SPM);
    if (ok && db_commit(err)) return true;
    db_discard();
    return false;
}

}  // namespace

bool SALINDATA(const std::string& candidates, const std::string& subjects, std::string* err) {
    SubjectsByKp by_kp;
    CopiedPositions from{};
    return read_subjects(subjects, by_kp, err) && open_candidates(candidates, from, err) &&
           append_candidates(from, by_kp, err);
}

bool BINASPM(const std::string& candidates, const std::string& subjects, const std::string&,
             const std::string& master, const std::string& candidate_table, std::string* err,
             bool* not_created) {
    if (not_created) *not_created = false;
    SubjectsByKp by_kp;
    CopiedPositions from{};
    if (!read_subjects(subjects, by_kp, err) || !open_candidates(candidates, from, err)) return false;
    if (!BINAFAIL(candidate_table, err)) {
        db_close(SPM_C);
        if (not_created) *not_created = true;
        return false;
    }
    if (SETNAMAMP(master, err) && db_use(candidate_table, TM_SPM, err) &&
        append_candidates(from, by_kp, err))
        return true;
    // The candidate table made here goes again: a set is never left with
    // a part of its first centre.
    db_close(SPM_C);
    db_close(TM_SPM);
    db_close(MP_TM_SPM);
    fileio::remove_file(fileio::resolve(fileio::with_default_ext(candidate_table, ".DBF")), nullptr);
    return false;
}
