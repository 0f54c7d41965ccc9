#include "fileset/import.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <span>
#include <string_view>
#include <vector>

#include "fileset/fields.h"
#include "fileset/tables.h"
#include "platform/store/store.h"

namespace {

constexpr int SLOTS = 12;

// The board candidate fields copied into the candidate table's fields of
// the same name.
constexpr std::array<const char*, 9> COPIED = field_names(BOARD_CANDIDATE_FIELDS);

// Subject codes of each identity card number as stored (exact bytes), in
// index order, at most twelve. The numbers come in ascending byte order,
// as the index has them, each with its run of codes, so a number is found
// by binary search.
struct SubjectsByKp {
    struct Group {
        std::string kp;
        std::size_t first = 0, count = 0;  // in codes
    };
    std::vector<Group> groups;
    std::vector<std::string> codes;

    std::span<const std::string> of(std::string_view kp) const {
        auto it = std::lower_bound(groups.begin(), groups.end(), kp,
                                   [](const Group& g, std::string_view k) { return g.kp < k; });
        if (it == groups.end() || it->kp != kp) return {};
        return {codes.data() + it->first, it->count};
    }
};

bool fail(std::string* err, const std::string& message) {
    if (err) *err = message;
    return false;
}

// Opens a board table; a missing file is named as the user gave it.
bool open_board(const std::string& file, const std::string& alias, std::string* err) {
    if (!fileio::exists(file)) return fail(err, "Fail " + file + " tidak wujud.");
    return db_use(file, alias, err);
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
    if (!open_board(file, MP_99, err)) return false;
    std::array<int, 2> pos{};
    bool ok = text_fields(file, field_names(BOARD_SUBJECT_FIELDS), pos, err) &&
              db_index_on_fields({pos[0], pos[1]}, KEY_MP_99, INDEX_BOARD_SUBJECTS, err);
    // A number's records are adjacent: it is looked up once, when it changes.
    auto& groups = by_kp.groups;
    for (; ok && !db_eof(); db_skip()) {
        const std::string_view kp = db_get_view(pos[0]);
        if (groups.empty() || groups.back().kp != kp)
            groups.push_back({std::string(kp), by_kp.codes.size(), 0});
        if (groups.back().count < SLOTS) {
            by_kp.codes.emplace_back(db_get_view(pos[1]));
            ++groups.back().count;
        }
    }
    db_close(MP_99);
    return ok;
}

using CopiedPositions = std::array<int, COPIED.size()>;

// Opens the board candidate table in "Index.TMP" order (centre number,
// then candidate number) with the positions of the copied fields; it is
// left open only when all went well.
bool open_candidates(const std::string& file, CopiedPositions& pos, std::string* err) {
    if (!open_board(file, SPM_C, err)) return false;
    const int centre = 6, number = 7;  // positions in COPIED
    if (text_fields(file, COPIED, pos, err) &&
        db_index_on_fields({pos[centre], pos[number]}, KEY_SPM_C, INDEX_BOARD_CANDIDATES, err))
        return true;
    db_close(SPM_C);
    return false;
}

// Appends the candidates of the open board table, in its order and each
// joined to its subjects, to TM_SPM and commits them; the board table is
// closed. When the file refuses them they are dropped again, so that the
// table stays as the file has it and a later commit cannot bring in a
// centre half or twice.
bool append_candidates(const CopiedPositions& from, const SubjectsByKp& by_kp, std::string* err) {
    if (!db_select(TM_SPM)) {
        db_close(SPM_C);
        return fail(err, "Jadual calon TM_SPM tidak dibuka.");
    }
    CopiedPositions to{};
    for (std::size_t i = 0; i < COPIED.size(); ++i) to[i] = db_field_pos(COPIED[i]);
    std::array<int, SLOTS> slot{};
    for (int i = 0; i < SLOTS; ++i) slot[i] = db_field_pos("M_Pel_" + std::to_string(i + 1));
    const int jum_mp = db_field_pos("Jum_MP");
    const std::string blank_code(4, ' ');
    const int kp = 1;  // position in COPIED
    // Views of the board record stay as they are while TM_SPM grows.
    std::array<std::string_view, COPIED.size()> values;
    db_select(SPM_C);
    const long count = db_reccount();
    db_select(TM_SPM);
    db_reserve(count);
    bool ok = true;
    db_select(SPM_C);
    for (db_go_top(); !db_eof(); db_skip()) {
        for (std::size_t i = 0; i < COPIED.size(); ++i) values[i] = db_get_view(from[i]);
        const auto codes = by_kp.of(values[kp]);
        db_select(TM_SPM);
        if (!(ok = db_append_blank(err))) break;
        for (std::size_t i = 0; i < COPIED.size(); ++i) db_put(to[i], values[i]);
        for (int i = 0; i < SLOTS; ++i)
            db_put(slot[i], i < static_cast<int>(codes.size()) ? std::string_view(codes[i]) : blank_code);
        db_put(jum_mp, std::to_string(codes.size()));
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
             const std::string& master, const std::string& candidate_table, std::string* err) {
    SubjectsByKp by_kp;
    CopiedPositions from{};
    if (!read_subjects(subjects, by_kp, err) || !open_candidates(candidates, from, err)) return false;
    if (!BINAFAIL(candidate_table, err)) {
        db_close(SPM_C);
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
