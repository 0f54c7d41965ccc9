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
#include "platform/text/text.h"

namespace {

constexpr std::size_t SLOTS = 12;
// Jum_MP as text: the number of filled slots.
constexpr std::array<std::string_view, SLOTS + 1> COUNT_TEXT = {
    "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"};
// A subject code has at most four characters (the result table's field
// of a subject is "MP_" + its code); its slot (M_Pel_1 ... M_Pel_12)
// holds seven.
constexpr std::size_t CODE_MAX = 4;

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

// From 8 bytes on, the bytes after the last whole word are taken with
// the word that ends the number, as same_bytes does.
std::uint64_t hash_bytes(const char* p, std::size_t n) {
    constexpr std::uint64_t MIX = 0x9E3779B97F4A7C15ull;
    std::uint64_t h = n;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) h = (h ^ word_at(p + i)) * MIX;
    if (i < n && n >= 8)
        h = (h ^ word_at(p + n - 8)) * MIX;
    else
        for (; i < n; ++i) h = (h ^ static_cast<unsigned char>(p[i])) * MIX;
    return h ^ h >> 29;
}

// A subject code's CODE_MAX bytes as one number that compares as the
// bytes do (the first the highest).
std::uint32_t code_order(const char* bytes) {
    static_assert(sizeof(std::uint32_t) == CODE_MAX);
    std::uint32_t c;
    std::memcpy(&c, bytes, sizeof c);
    return __builtin_bswap32(c);
}

// The ASCII letters among four bytes made upper case, all four at once:
// a byte below 0x80 from "a" to "z" loses its 0x20.
std::uint32_t upper_case(std::uint32_t w) {
    const std::uint32_t low = w & 0x7F7F7F7Fu;
    const std::uint32_t from_a = low + 0x1F1F1F1Fu;  // 0x80 set from "a" (0x61) on
    const std::uint32_t past_z = low + 0x05050505u;  // 0x80 set past "z" (0x7A)
    return w ^ ((from_a ^ past_z) & ~w & 0x80808080u) >> 2;
}

// The subject code in a field of the board's subject table as the set
// keeps it: the blanks around it removed and its letters upper case (so
// that "abcd" and "ABCD" are one subject), left-aligned in CODE_MAX
// bytes; false when it is longer than that. A field of CODE_MAX bytes
// without blanks at its ends, the usual one, is taken as it is.
bool subject_code(const char* field, std::size_t width, char* code) {
    std::uint32_t w = 0x20202020u;  // four blanks
    if (width == CODE_MAX && field[0] != ' ' && field[CODE_MAX - 1] != ' ') {
        std::memcpy(&w, field, CODE_MAX);
    } else {
        std::size_t b = 0, e = width;
        while (b < e && field[b] == ' ') ++b;
        while (e > b && field[e - 1] == ' ') --e;
        if (e - b > CODE_MAX) return false;
        std::memcpy(&w, field + b, e - b);
    }
    w = upper_case(w);
    std::memcpy(code, &w, CODE_MAX);
    return true;
}

// Subject codes of each identity card number (the number's exact bytes),
// each as subject_code makes it, in code order, at most twelve. The
// numbers come in ascending byte order, as the index has them, each with
// its run of codes; a number is then found through a hash table of the
// numbers. Kept compact, for a subject table of 200 000 numbers of their
// own: every number has the width of the NO_KP field.
struct SubjectsByKp {
    static constexpr std::size_t code_width = CODE_MAX;
    std::size_t kp_width = 0;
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
    enum class Added { Yes, Twice, TooMany };
    // kp is kp_width bytes, code code_width. The codes of a number come in
    // the order of their bytes as the board stored them, nearly always
    // that of the codes made of them: each goes in at its place among the
    // number's codes (kept in order), most often last, and the same code
    // would be the one before that place.
    Added add(const char* kp, const char* code) {
        if (first.empty() || !same_bytes(number(groups() - 1), kp, kp_width)) {
            first.push_back(code_count);
            numbers.append(kp, kp_width);
        }
        const std::size_t held = code_count - first.back();
        const std::size_t from = std::size_t(first.back()) * code_width;
        const std::uint32_t key = code_order(code);
        std::size_t at = held;
        while (at > 0 && code_order(codes.data() + from + (at - 1) * code_width) > key) --at;
        if (at > 0 && code_order(codes.data() + from + (at - 1) * code_width) == key)
            return Added::Twice;
        if (held == SLOTS) return Added::TooMany;
        codes.append(code, code_width);
        ++code_count;
        if (at < held) {
            char* place = codes.data() + from + at * code_width;
            std::memmove(place + code_width, place, (held - at) * code_width);
            std::memcpy(place, code, code_width);
        }
        return Added::Yes;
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

// A candidate as a refusal names one: by candidate and centre number, or
// by identity card number. The refusals are kept short: the alert box
// shows three lines, and the file's name may take most of one.
std::string candidate_named(std::string_view centre, std::string_view number) {
    return "calon " + trim(number) + " pusat " + trim(centre);
}
std::string kp_named(std::string_view kp) {
    const std::string t = trim(kp);
    return "No. K/P " + (t.empty() ? std::string("(kosong)") : t);
}

// The last part of a file's name: the other table of a centre lies beside it.
std::string last_part(const std::string& file) {
    return file.substr(file.find_last_of("/\\") + 1);
}

// A deletion flag other than blank or "*" (a 0x1A, say, which would end
// the records early for some readers): the table is damaged.
std::string bad_flag(const std::string& file, std::uint32_t record, char flag,
                     const std::string& whose) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    const auto b = static_cast<unsigned char>(flag);
    return refused(file, "tanda hapus rekod " + std::to_string(record) + " (" + whose +
                             ") ialah bait 0x" + HEX[b >> 4] + HEX[b & 15] +
                             ", bukan kosong atau \"*\"");
}

// Opens a board table for reading once its header has been checked
// against the limits, with every record its header counts; a missing
// file is named as the user gave it.
bool open_board(const std::string& file, const std::string& alias, const BoardLimits& limits,
                OpenTable* out, std::string* err) {
    if (const std::string kind = fileio::not_a_file(file); !kind.empty())
        return fail(err, refused(file, "nama itu ialah " + kind + ", bukan fail biasa"));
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
    return db_open(file, alias, out, err, true, EndMarks::Kept);
}

// Positions of the named character fields of the board table.
template <std::size_t N>
bool text_fields(TableRef board, const std::string& file, const std::array<const char*, N>& names,
                 std::array<int, N>& pos, std::string* err) {
    for (std::size_t i = 0; i < N; ++i) {
        pos[i] = board.field_pos(names[i]);
        if (pos[i] == 0) return fail(err, "Fail " + file + " tiada medan " + names[i] + ".");
        if (board.field_type(pos[i]) != 'C')
            return fail(err, "Medan " + std::string(names[i]) + " dalam fail " + file +
                                 " bukan medan aksara.");
    }
    return true;
}

// The board subject table's records in "MP99.TMP" order, where they lie.
struct SubjectRecords {
    std::span<const std::uint32_t> order;
    const char* records;
    std::size_t length;
    FieldSlice kp, mp;
    const char* at(std::size_t i) const { return records + (order[i] - 1) * length; }
    std::string_view kp_of(std::size_t i) const { return kp.of({at(i), length}); }
};

// Why the subject record at i of the order cannot go in: its number has
// this subject already, or twelve others.
std::string not_added(const std::string& file, const SubjectRecords& s, std::size_t i,
                      SubjectsByKp::Added added, const char* code) {
    const std::string who = kp_named(s.kp_of(i));
    if (added == SubjectsByKp::Added::Twice)
        return refused(file, "mata pelajaran " + trim({code, CODE_MAX}) + " dua kali bagi " + who);
    std::size_t count = SLOTS;  // and the records of the number from i on
    for (std::size_t j = i; j < s.order.size() && s.kp_of(j) == s.kp_of(i); ++j)
        count += s.at(j)[0] == ' ';
    return refused(file, who + " mempunyai " + std::to_string(count) +
                             " mata pelajaran, lebih daripada " + std::to_string(SLOTS));
}

std::string code_too_long(const std::string& file, const SubjectRecords& s, std::size_t i) {
    return refused(file, "kod mata pelajaran lebih daripada " + std::to_string(CODE_MAX) +
                             " aksara bagi " + kp_named(s.kp_of(i)) + ": \"" +
                             trim(s.mp.of({s.at(i), s.length})) + "\"");
}

// Takes every subject record that the board did not mark deleted, in
// order; false, with the refusal, at the first that cannot go in.
bool take_subjects(const std::string& file, const SubjectRecords& s, SubjectsByKp& by_kp,
                   std::string* err) {
    // A number's records are adjacent: it is compared once, when it
    // changes. The records are read where they lie, each fetched a
    // little ahead, since the order jumps about the table.
    constexpr std::size_t AHEAD = 16;
    for (std::size_t i = 0; i < s.order.size(); ++i) {
        if (i + AHEAD < s.order.size()) __builtin_prefetch(s.at(i + AHEAD));
        const char* record = s.at(i);
        if (record[0] != ' ') {
            if (record[0] == '*') continue;
            return fail(err, bad_flag(file, s.order[i], record[0], kp_named(s.kp_of(i))));
        }
        char code[CODE_MAX];
        if (!subject_code(record + s.mp.at, s.mp.width, code))
            return fail(err, code_too_long(file, s, i));
        if (const auto added = by_kp.add(record + s.kp.at, code); added != SubjectsByKp::Added::Yes)
            return fail(err, not_added(file, s, i, added, code));
    }
    by_kp.index();
    return true;
}

// Reads the board subject table once, in "MP99.TMP" order (identity card
// number, then subject code), so that each number's records come
// together and in the order a scan from the first record meets them.
bool read_subjects(const std::string& file, SubjectsByKp& by_kp, std::string* err) {
    OpenTable board;
    if (!open_board(file, MP_99, SUBJECT_LIMITS, &board, err)) return false;
    const TableRef t = board.get();
    std::array<int, 2> pos{};
    bool ok = text_fields(t, file, field_names(BOARD_SUBJECT_FIELDS), pos, err) &&
              t.index_on_fields({pos[0], pos[1]}, KEY_MP_99, INDEX_BOARD_SUBJECTS, err);
    if (ok) {
        by_kp.kp_width = static_cast<std::size_t>(t.field_width(pos[0]));
        by_kp.reserve(std::size_t(t.reccount()));
        const SubjectRecords s{t.order(), t.records().data(), t.record_view().size(),
                               FieldSlice(t, pos[0]), FieldSlice(t, pos[1])};
        ok = take_subjects(file, s, by_kp, err);
    }
    return ok;
}

using CopiedPositions = std::array<int, COPIED.size()>;

constexpr int KP = 1, CENTRE = 6, NUMBER = 7;  // positions in COPIED

// Records of a table by the bytes of one field: the first two records
// that share them.
class Repeats {
public:
    Repeats(std::size_t n, const char* records, std::size_t length, const FieldSlice& field)
        : records_(records), length_(length), field_(field) {
        std::size_t size = 16;
        while (size < 2 * n) size *= 2;
        table_.assign(size, 0);
    }
    // The record noted before with the bytes of record n, or 0 when there
    // is none (n is then noted).
    std::uint32_t note(std::uint32_t n) {
        const char* bytes = of(n);
        for (std::size_t i = hash_bytes(bytes, field_.width);; ++i) {
            std::uint32_t& slot = table_[i & (table_.size() - 1)];
            if (slot == 0) {
                slot = n;
                return 0;
            }
            if (same_bytes(of(slot), bytes, field_.width)) return slot;
        }
    }

private:
    const char* of(std::uint32_t n) const { return records_ + (n - 1) * length_ + field_.at; }
    const char* records_;
    std::size_t length_;
    FieldSlice field_;
    std::vector<std::uint32_t> table_;
};

// The open board candidate table's records in "Index.TMP" order, where
// they lie, and the fields a refusal names a candidate by.
struct CandidateRecords {
    std::span<const std::uint32_t> order;
    const char* records;
    std::size_t length;
    FieldSlice kp, centre, number;
    const char* at(std::uint32_t n) const { return records + (n - 1) * length; }
    std::string_view of(const FieldSlice& f, std::uint32_t n) const {
        return {at(n) + f.at, f.width};
    }
    bool same(const FieldSlice& f, std::uint32_t a, std::uint32_t b) const {
        return same_bytes(at(a) + f.at, at(b) + f.at, f.width);
    }
    std::string who(std::uint32_t n) const { return candidate_named(of(centre, n), of(number, n)); }
};

// Records a and b (in that order) share an identity card number.
std::string shared_kp(const std::string& file, const CandidateRecords& c, std::uint32_t a,
                      std::uint32_t b) {
    const std::string both = c.same(c.centre, a, b)
                                 ? "calon " + trim(c.of(c.number, a)) + " dan " + c.who(b)
                                 : c.who(a) + " dan " + c.who(b);
    return refused(file, kp_named(c.of(c.kp, b)) + " bagi dua " + both);
}

// Each deletion flag blank or "*"; among the candidates not marked
// deleted, no candidate number twice in the centre and no identity card
// number for two (each would get the other's subjects). The first
// candidate in order, 0 for none, goes to *first.
bool check_records(const std::string& file, const CandidateRecords& c, std::uint32_t* first,
                   std::string* err) {
    Repeats numbers_of_kp(c.order.size(), c.records, c.length, c.kp);
    std::uint32_t last = 0;
    for (const std::uint32_t n : c.order) {
        const char flag = *c.at(n);
        if (flag == '*') continue;
        if (flag != ' ') return fail(err, bad_flag(file, n, flag, c.who(n)));
        // The order puts a candidate number's records of a centre together
        // (the numbers differ far more often than the centres).
        if (last && c.same(c.number, last, n) && c.same(c.centre, last, n))
            return fail(err, refused(file, c.who(n) + " dua kali (rekod " + std::to_string(last) +
                                               " dan " + std::to_string(n) + ")"));
        if (const std::uint32_t other = numbers_of_kp.note(n))
            return fail(err, shared_kp(file, c, other, n));
        if (!*first) *first = n;
        last = n;
    }
    return true;
}

// The board candidates in index order, checked before any goes in (see
// check_records); then that there are candidates, and subject records
// that NO_KP can join them to.
bool check_candidates(TableRef board, const std::string& file, const std::string& subjects,
                      const CopiedPositions& pos, const SubjectsByKp& by_kp, std::string* err) {
    const CandidateRecords c{board.order(), board.records().data(), board.record_view().size(),
                             FieldSlice(board, pos[KP]), FieldSlice(board, pos[CENTRE]),
                             FieldSlice(board, pos[NUMBER])};
    std::uint32_t first = 0;
    if (!check_records(file, c, &first, err)) return false;
    if (!first) return fail(err, refused(file, "tiada calon"));
    // Subject records no candidate can be joined to: every candidate, the
    // first named, would have none.
    const std::string none =
        ", maka tiada calon (seperti " + c.who(first) + ") mendapat mata pelajaran";
    if (c.kp.width != by_kp.kp_width)
        return fail(err, refused(subjects, "NO_KP selebar " + std::to_string(by_kp.kp_width) +
                                               ", dalam " + last_part(file) + " " +
                                               std::to_string(c.kp.width) + none));
    if (by_kp.groups() == 0) return fail(err, refused(subjects, "tiada rekod" + none));
    return true;
}

// Opens the board candidate table in "Index.TMP" order (centre number,
// then candidate number) with the positions of the copied fields and
// checks its candidates against themselves and the subject records read
// from "subjects"; it is left open in "board" only when all went well.
bool open_candidates(const std::string& file, const std::string& subjects,
                     const SubjectsByKp& by_kp, CopiedPositions& pos, OpenTable* board,
                     std::string* err) {
    if (!open_board(file, SPM_C, CANDIDATE_LIMITS, board, err)) return false;
    const TableRef t = board->get();
    if (text_fields(t, file, COPIED, pos, err) &&
        t.index_on_fields({pos[CENTRE], pos[NUMBER]}, KEY_SPM_C, INDEX_BOARD_CANDIDATES, err) &&
        check_candidates(t, file, subjects, pos, by_kp, err))
        return true;
    board->close();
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
// joined to its subjects, to the candidate table and commits them; the
// board table is closed. Each record is made whole, then appended. When
// the file refuses them they are dropped again, so that the table stays
// as the file has it and a later commit cannot bring in a centre half or
// twice.
bool append_candidates(TableRef table, OpenTable& board_table, const CopiedPositions& from,
                       const SubjectsByKp& by_kp, std::string* err) {
    if (!table) {
        board_table.close();
        return fail(err, "Jadual calon TM_SPM tidak dibuka.");
    }
    auto field = [table](const std::string& name) { return FieldSlice(table, table.field_pos(name)); };
    std::array<FieldSlice, COPIED.size()> to{};
    for (std::size_t i = 0; i < COPIED.size(); ++i) to[i] = field(COPIED[i]);
    std::array<FieldSlice, SLOTS> slot{};
    for (std::size_t i = 0; i < SLOTS; ++i) slot[i] = field("M_Pel_" + std::to_string(i + 1));
    const std::string blank = table.blank_record();
    // Jum_MP of each number of filled slots, laid in as db_put does.
    const FieldSlice jum_mp = field("Jum_MP");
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

    const TableRef b = board_table.get();
    std::array<FieldSlice, COPIED.size()> in{};
    for (std::size_t i = 0; i < COPIED.size(); ++i) in[i] = FieldSlice(b, from[i]);
    const std::vector<Run> runs = copied_runs(in, to);
    const FieldSlice kp = in[KP];
    const std::span<const std::uint32_t> order = b.order();
    const char* board = b.records().data();
    const std::size_t length = b.record_view().size();

    table.reserve(long(order.size()));
    std::string record;
    bool ok = true;
    for (std::uint32_t n : order) {
        const char* candidate = board + (n - 1) * length;
        if (*candidate == '*') continue;  // marked deleted by the board
        record = blank;
        char* rec = record.data();
        for (const Run& r : runs) std::memcpy(rec + r.to, candidate + r.from, r.width);
        const std::string_view codes = by_kp.of({candidate + kp.at, kp.width});
        const std::size_t filled = codes.size() / code_width;
        for (std::size_t i = 0; i < filled; ++i)
            std::memcpy(rec + slot[i].at, codes.data() + i * code_width, slot_width[i]);
        count_field[filled].copy(rec + jum_mp.at, jum_mp.width);
        if (!(ok = table.append_record(record, err))) break;
    }
    board_table.close();
    if (ok && table.commit(err)) return true;
    table.discard();
    return false;
}

}  // namespace

bool SALINDATA(TableRef candidate_table, const std::string& candidates,
               const std::string& subjects, std::string* err) {
    SubjectsByKp by_kp;
    CopiedPositions from{};
    OpenTable board;
    return read_subjects(subjects, by_kp, err) &&
           open_candidates(candidates, subjects, by_kp, from, &board, err) &&
           append_candidates(candidate_table, board, from, by_kp, err);
}

bool make_candidate_table(const std::string& master, const std::string& candidate_table,
                          GradeScheme scheme, OpenSet& set,
                          const std::function<bool(TableRef table, std::string* err)>& append,
                          std::string* err, bool* not_created) {
    if (not_created) *not_created = false;
    if (!BINAFAIL(candidate_table, err, scheme)) {
        if (not_created) *not_created = true;
        return false;
    }
    if (SETNAMAMP(master, &set.master, err) &&
        db_open(candidate_table, TM_SPM, &set.candidates, err) && append(set.candidates.get(), err))
        return true;
    // The candidate table made here goes again: a set is never left with
    // a part of its first centre.
    set.candidates.close();
    set.master.close();
    fileio::remove_file(fileio::resolve(fileio::with_default_ext(candidate_table, ".DBF")), nullptr);
    return false;
}

bool BINASPM(const std::string& candidates, const std::string& subjects, const std::string&,
             const std::string& master, const std::string& candidate_table, OpenSet& set,
             std::string* err, bool* not_created, GradeScheme scheme) {
    if (not_created) *not_created = false;
    SubjectsByKp by_kp;
    CopiedPositions from{};
    OpenTable board;  // still open when the appending is never reached
    if (!read_subjects(subjects, by_kp, err) ||
        !open_candidates(candidates, subjects, by_kp, from, &board, err))
        return false;
    return make_candidate_table(
        master, candidate_table, scheme, set,
        [&](TableRef table, std::string* e) { return append_candidates(table, board, from, by_kp, e); },
        err, not_created);
}
