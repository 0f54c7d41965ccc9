#include "fileset/transfer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "platform/store/store.h"
#include "platform/term/term.h"
#include "platform/text/text.h"
#include "platform/work/side_by_side.h"
#include "ui/window.h"

namespace {

constexpr int SLOTS = 12;

// Candidate table fields copied into the result table's fields of the
// same name (Lisan_BM stays blank): the counts of either scheme, of which
// a set's two tables hold the same ones; the others are in neither.
constexpr std::array<const char*, 37> COPIED = {
    "NAMA_CAL",   "NO_KP",     "T_LAHIR",   "JANTINA",   "KETURUNAN",  "AGAMA",
    "NO_PUSAT",   "NO_CALON",  "NO_KELAS",  "KEHADIRAN", "BIL_A1",     "BIL_A2",
    "JUM_A",      "BIL_B3",    "BIL_B4",    "JUM_B",     "BIL_C5",     "BIL_C6",
    "JUM_C",      "BIL_D7",    "BIL_E8",    "JUM_DE",    "BIL_G9",     "JUM_LULUS",
    "LULUS_SEMU", "LULUS_BM",  "BIL_APLUS", "BIL_A",     "BIL_AMINUS", "BIL_BPLUS",
    "BIL_B",      "BIL_CPLUS", "BIL_C",     "BIL_D",     "BIL_E",      "BIL_G",
    "LAYAKSIJIL"};

// A subject code (at most 4 characters) with its length as one number,
// different for different codes: the key of its result-table field.
std::uint64_t code_key(std::string_view code) {
    std::uint64_t k = code.size();
    for (char c : code) k = k << 8 | static_cast<unsigned char>(c);
    return k;
}

// The subject fields ("MP_" + code) of the result table, found by code
// in a small open-addressed table keyed by code_key: a look-up costs a
// few instructions, not a search by name.
class SubjectFields {
public:
    SubjectFields() : slots_(16) {}
    // Finds the fields of the result table.
    void read(TableRef results) {
        std::vector<std::pair<std::uint64_t, FieldSlice>> found;
        for (int pos = 1; pos <= results.field_count(); ++pos) {
            const std::string name = results.field_name(pos);  // upper case
            if (name.size() > 3 && name.size() <= 7 && name.starts_with("MP_"))
                found.emplace_back(code_key(std::string_view(name).substr(3)), FieldSlice(results, pos));
        }
        std::size_t size = 16;
        while (size < 2 * found.size()) size *= 2;
        slots_.assign(size, Slot{});
        for (const auto& [key, field] : found) {  // the first field of a name wins
            std::size_t i = home(key);
            while (slots_[i].key != 0 && slots_[i].key != key) i = next(i);
            if (slots_[i].key == 0) slots_[i] = {key, field};
        }
    }
    // The field of a subject code, compared as field names are (without
    // regard to case); nullptr when the table has none.
    const FieldSlice* of(std::string_view code) const {
        if (code.empty()) return nullptr;
        std::uint64_t key = code.size();
        for (char c : code) key = key << 8 | static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - 32 : c);
        for (std::size_t i = home(key); slots_[i].key != 0; i = next(i))
            if (slots_[i].key == key) return &slots_[i].field;
        return nullptr;
    }

private:
    struct Slot {
        std::uint64_t key = 0;  // 0: free
        FieldSlice field;
    };
    std::size_t home(std::uint64_t key) const {
        return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 40) & (slots_.size() - 1);
    }
    std::size_t next(std::size_t i) const { return (i + 1) & (slots_.size() - 1); }
    std::vector<Slot> slots_;
};

// The result field of each subject slot's code, remembered by the slot's
// bytes as stored (the code is a function of them): the candidates share
// a few codes, so most slots are known without trimming and looking up.
class SlotFields {
public:
    explicit SlotFields(const SubjectFields& fields) : fields_(fields) {}
    // The field of the code in a slot of at most seven bytes.
    const FieldSlice* of(std::string_view slot) {
        const std::uint64_t raw = packed_code(slot);
        Known& k = known_[(raw * 0x9E3779B97F4A7C15ull) >> 56];
        if (!k.used || k.raw != raw) k = {true, raw, fields_.of(trim_view(trim_view(slot).substr(0, 4)))};
        return k.field;
    }

private:
    struct Known {
        bool used = false;
        std::uint64_t raw = 0;
        const FieldSlice* field = nullptr;
    };
    const SubjectFields& fields_;
    std::array<Known, 256> known_{};  // room enough that a set's codes seldom share a place
};

// Bytes copied as they are from a candidate record into a result record:
// adjacent fields of equal widths in both tables, one run each.
struct Run {
    std::size_t from, to, width;
};

// How a result record is made from a candidate record, worked out once:
// the copied fields as runs of bytes, and the fields that must be laid in
// again (a number stored with blanks after it, or a field whose width
// differs in the two tables) cut and padded as db_put does.
struct Plan {
    std::vector<Run> runs;
    std::vector<std::pair<FieldSlice, FieldSlice>> numbers, refit;  // (from, to)
    std::array<FieldSlice, SLOTS> code{}, grade{};
    FieldSlice jum_mp;  // in TM_SPM
    std::string blank;  // a blank result record
    SubjectFields subjects;
};

Plan make_plan(TableRef candidates, TableRef results) {
    Plan p;
    auto field = [](TableRef t, const std::string& name) { return FieldSlice(t, t.field_pos(name)); };
    std::array<FieldSlice, COPIED.size() + 1> from{}, to{};
    for (std::size_t i = 0; i < COPIED.size(); ++i) from[i] = field(candidates, COPIED[i]);
    from.back() = p.jum_mp = field(candidates, "JUM_MP");
    for (int i = 0; i < SLOTS; ++i) {
        p.code[i] = field(candidates, "M_Pel_" + std::to_string(i + 1));
        p.grade[i] = field(candidates, "G_PEL_" + std::to_string(i + 1));
    }
    for (std::size_t i = 0; i < COPIED.size(); ++i) to[i] = field(results, COPIED[i]);
    to.back() = field(results, "JUM_MP");
    p.blank = results.blank_record();
    p.subjects.read(results);
    for (std::size_t i = 0; i < from.size(); ++i) {
        const FieldSlice &f = from[i], &t = to[i];
        if (t.width == 0) continue;
        if (f.width != t.width || f.numeric != t.numeric) {
            p.refit.emplace_back(f, t);
            continue;
        }
        if (t.numeric) p.numbers.emplace_back(f, t);
        if (!p.runs.empty() && p.runs.back().from + p.runs.back().width == f.at &&
            p.runs.back().to + p.runs.back().width == t.at)
            p.runs.back().width += t.width;
        else
            p.runs.push_back({f.at, t.at, t.width});
    }
    return p;
}

// The candidate's number of filled slots, 0 to 12.
int filled_slots(std::string_view jum_mp) {
    std::string_view v = trim_view(jum_mp);
    if (!v.empty() && v[0] == '+') v.remove_prefix(1);
    int n = 0;
    std::from_chars(v.data(), v.data() + v.size(), n);
    return std::clamp(n, 0, SLOTS);
}

// The result record of a candidate record, made in rec.
void make_result(const Plan& p, SlotFields& slots, std::string_view candidate, char* rec) {
    std::memcpy(rec, p.blank.data(), p.blank.size());
    for (const Run& r : p.runs) std::memcpy(rec + r.to, candidate.data() + r.from, r.width);
    // A number the candidate table holds with blanks after it is
    // right-aligned, as writing it field by field does.
    for (const auto& [f, t] : p.numbers)
        if (candidate[f.at + f.width - 1] == ' ') t.put(rec, f.of(candidate));
    for (const auto& [f, t] : p.refit) t.put(rec, f.of(candidate));
    const int subjects = filled_slots(p.jum_mp.of(candidate));
    for (int i = 0; i < subjects; ++i) {
        const std::string_view slot = p.code[i].of(candidate);
        const FieldSlice* field =
            slot.size() <= 7 ? slots.of(slot) : p.subjects.of(trim_view(trim_view(slot).substr(0, 4)));
        if (!field) continue;
        // A grade of one byte into a field of one byte, as the rest of
        // them: no cutting or padding to work out.
        if (field->width == 1 && p.grade[i].width == 1 && !field->numeric) rec[field->at] = candidate[p.grade[i].at];
        else field->put(rec, p.grade[i].of(candidate));
    }
}

bool transfer(TableRef candidate_table, TableRef results, std::string* err) {
    if (!candidate_table || !results) {
        *err = "Jadual calon atau jadual keputusan tidak dibuka.";
        return false;
    }
    Plan p = make_plan(candidate_table, results);
    // The entry loop leaves the candidates in candidate-key order; a table
    // still in record order is put in that order here.
    if (candidate_table.index_key().empty() &&
        !candidate_table.index_on_fields(
            {candidate_table.field_pos("No_Pusat"), candidate_table.field_pos("No_Calon")},
            "TM_SPM->No_Pusat+TM_SPM->No_Calon", "temp.TMP", err))
        return false;
    // The candidates in that order, read where they lie.
    const std::span<const std::uint32_t> order = candidate_table.order();
    const char* candidates = candidate_table.records().data();
    const std::size_t length = candidate_table.record_view().size();
    const std::size_t result_length = p.blank.size();
    // Records made apart from each other, so a second thread makes the
    // second half of them (each part with its own remembered slots).
    auto make = [&](char* results) {
        in_halves(order.size(), [&](int, std::size_t first, std::size_t end) {
            SlotFields slots(p.subjects);
            for (std::size_t i = first; i < end; ++i)
                make_result(p, slots, {candidates + (order[i] - 1) * length, length},
                            results + i * result_length);
        });
    };
    if (!results.append_built(order.size(), make, err)) return false;
    // The results must be on disk before the keyed set counts as complete.
    return results.commit(err);
}

}  // namespace

void PINDAHDATA(OpenSet& set) {
    std::string err;
    if (!transfer(set.candidates.get(), set.results.get(), &err)) AL_BOX(err, 1, {}, 1, 10, 5, 18, 74);
    set.candidates.close();
}
