#include "fileset/import.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <span>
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

// Bytes of a field of a given width, compared and hashed eight at a
// time: identity card numbers are compared for every subject record.
std::uint64_t word_at(const char* p) {
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

// From 8 bytes on, the last word overlaps the one before (no byte loop
// for the 12 of an identity card number).
bool same_bytes(const char* a, const char* b, std::size_t n) {
    if (n < 8) return std::memcmp(a, b, n) == 0;
    for (std::size_t i = 0; i + 8 < n; i += 8)
        if (word_at(a + i) != word_at(b + i)) return false;
    return word_at(a + n - 8) == word_at(b + n - 8);
}

std::uint64_t hash_bytes(const char* p, std::size_t n) {
    constexpr std::uint64_t MIX = 0x9E3779B97F4A7C15ull;
    std::uint64_t h = n;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) h = (h ^ word_at(p + i)) * MIX;
    for (; i < n; ++i) h = (h ^ static_cast<unsigned char>(p[i])) * MIX;
    return h ^ h >> 29;
}

// Subject codes of each identity card number as stored (exact bytes), in
// index order, at most twelve. The numbers come in ascending byte order,
// as the index has them, each with its run of codes; a number is then
// found through a hash table of the numbers. Kept compact, for a subject
// table of 200 000 numbers of their own: every number has the width of
// the NO_KP field, every code the first bytes of MP that a subject slot
// holds.
struct SubjectsByKp {
    std::size_t kp_width = 0, code_width = 0;
    std::string numbers;              // number g at g * kp_width
    std::vector<std::uint32_t> first;  // number g's codes: first[g] to first[g + 1]
    std::string codes;                 // code c at c * code_width
    std::uint32_t code_count = 0;
    std::vector<std::uint32_t> table;  // g + 1 at the slot of number g's hash; 0 free

    std::size_t groups() const { return first.size(); }
    const char* number(std::size_t g) const { return numbers.data() + g * kp_width; }
    std::size_t codes_of(std::size_t g) const {
        return (g + 1 < first.size() ? first[g + 1] : code_count) - first[g];
    }
    void reserve(std::size_t records) {
        numbers.reserve(records * kp_width);
        first.reserve(records);
        codes.reserve(records * code_width);
    }
    // kp is kp_width bytes, code at least code_width.
    void add(const char* kp, const char* code) {
        if (first.empty() || !same_bytes(number(groups() - 1), kp, kp_width)) {
            first.push_back(code_count);
            numbers.append(kp, kp_width);
        }
        if (code_count - first.back() < SLOTS) {
            codes.append(code, code_width);
            ++code_count;
        }
    }
    std::size_t slot_of(const char* kp) const { return hash_bytes(kp, kp_width) & (table.size() - 1); }
    // After the last add: the hash table of the numbers.
    void index() {
        std::size_t size = 16;
        while (size < 2 * groups()) size *= 2;
        table.assign(size, 0);
        for (std::size_t g = 0; g < groups(); ++g) {
            std::size_t i = slot_of(number(g));
            while (table[i]) i = (i + 1) & (table.size() - 1);
            table[i] = static_cast<std::uint32_t>(g + 1);
        }
    }
    // The codes of a number one after another, code_width bytes each.
    std::string_view of(std::string_view kp) const {
        if (kp.size() != kp_width || table.empty()) return {};
        for (std::size_t i = slot_of(kp.data()); table[i]; i = (i + 1) & (table.size() - 1)) {
            const std::size_t g = table[i] - 1;
            if (same_bytes(number(g), kp.data(), kp_width))
                return std::string_view(codes).substr(first[g] * code_width, codes_of(g) * code_width);
        }
        return {};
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
        by_kp.reserve(std::size_t(db_reccount()));
        // A number's records are adjacent: it is compared once, when it
        // changes. The records are read where they lie, each fetched a
        // little ahead, since the order jumps about the table.
        const std::span<const std::uint32_t> order = db_order();
        const char* records = db_records().data();
        const std::size_t length = db_record_view().size();
        const std::size_t kp = FieldSlice(pos[0]).at, mp = FieldSlice(pos[1]).at;
        constexpr std::size_t AHEAD = 16;
        for (std::size_t i = 0; i < order.size(); ++i) {
            if (i + AHEAD < order.size()) __builtin_prefetch(records + (order[i + AHEAD] - 1) * length);
            const char* record = records + (order[i] - 1) * length;
            by_kp.add(record + kp, record + mp);
        }
        by_kp.index();
    }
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

// Bytes copied as they are from a board record into a candidate record:
// the copied fields, cut to the candidate table's width (the record they
// go into is blank, which pads them), adjacent ones joined into one run.
struct Run {
    std::size_t from, to, width;
};

std::vector<Run> copied_runs(const std::array<FieldSlice, COPIED.size()>& in,
                             const std::array<FieldSlice, COPIED.size()>& to) {
    std::vector<Run> runs;
    for (std::size_t i = 0; i < COPIED.size(); ++i) {
        const std::size_t width = std::min(in[i].width, to[i].width);
        if (!runs.empty() && runs.back().width == in[i].at - runs.back().from &&
            runs.back().width == to[i].at - runs.back().to && width == in[i].width && width == to[i].width)
            runs.back().width += width;
        else if (width > 0)
            runs.push_back({in[i].at, to[i].at, width});
    }
    return runs;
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
    const std::string blank = db_blank_record();
    // Jum_MP of each number of filled slots, laid in as db_put does.
    const FieldSlice jum_mp(db_field_pos("Jum_MP"));
    std::array<std::string, SLOTS + 1> count_field;
    for (std::size_t n = 0; n <= SLOTS; ++n) {
        std::string r = blank;
        jum_mp.put(r.data(), COUNT_TEXT[n]);
        count_field[n] = r.substr(jum_mp.at, jum_mp.width);
    }
    // Each slot takes a code's bytes, as many as it holds.
    const std::size_t code_width = by_kp.code_width;
    std::array<std::size_t, SLOTS> slot_width{};
    for (std::size_t i = 0; i < SLOTS; ++i) slot_width[i] = std::min(slot[i].width, code_width);

    db_select(SPM_C);
    std::array<FieldSlice, COPIED.size()> in{};
    for (std::size_t i = 0; i < COPIED.size(); ++i) in[i] = FieldSlice(from[i]);
    const std::vector<Run> runs = copied_runs(in, to);
    const FieldSlice kp = in[1];  // NO_KP
    const std::span<const std::uint32_t> order = db_order();
    const char* board = db_records().data();
    const std::size_t length = db_record_view().size();

    db_select(TM_SPM);
    db_reserve(long(order.size()));
    std::string record;
    bool ok = true;
    for (std::uint32_t n : order) {
        const char* candidate = board + (n - 1) * length;
        record = blank;
        char* rec = record.data();
        for (const Run& r : runs) std::memcpy(rec + r.to, candidate + r.from, r.width);
        const std::string_view codes = by_kp.of({candidate + kp.at, kp.width});
        const std::size_t filled = codes.size() / code_width;
        for (std::size_t i = 0; i < filled; ++i)
            std::memcpy(rec + slot[i].at, codes.data() + i * code_width, slot_width[i]);
        count_field[filled].copy(rec + jum_mp.at, jum_mp.width);
        if (!(ok = db_append_record(record, err))) break;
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
