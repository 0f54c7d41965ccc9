/*
 * Turns the figures of the sets into rows of text and hands each row to a callback, so that every
 * output shares the same columns and number formats. One consumer gathers the rows into sections,
 * the other joins them into tab-separated lines. Both lean on the order of the calls: section
 * numbers only rise, and each section opens with its header.
 */
#include "summary/sections.h"

#include <algorithm>

#include "analysis/grade.h"
#include "platform/term/term.h"

namespace {

// A stored text in UTF-8. Printable ASCII is the same in code page 437,
// and nearly every code, name and class is nothing else.
std::string utf8_of(std::string_view stored) {
    // Where char is signed, the bytes from 0x80 up are negative and fail the first test; where it
    // is unsigned they fail the second. One such byte, or a control character, sends the whole
    // text through the conversion.
    for (const char c : stored)
        if (c < ' ' || c > '~') return cp437_to_utf8(stored);
    return std::string(stored);
}

}  // namespace

bool one_scheme(const std::vector<SetSummary>& sets) {
    // front() is reached only inside the predicate, which an empty list never calls.
    return std::all_of(sets.begin(), sets.end(),
                       [&](const SetSummary& s) { return s.figures.scheme == sets.front().figures.scheme; });
}

void each_summary_row(const std::vector<SetSummary>& sets, bool ranking,
                      const std::function<void(int section, const std::vector<std::string>& cells)>& row) {
    std::vector<std::string> cells;
    // The views may point into temporaries such as a std::to_string result: these live until the
    // emit call ends, and their text is copied into cells before row is called.
    auto emit = [&](int section, std::initializer_list<std::string_view> values) {
        cells.resize(values.size());
        std::size_t i = 0;
        for (std::string_view v : values) cells[i++].assign(v);
        row(section, cells);
    };
    std::vector<Ratio> gps;
    for (const SetSummary& set : sets) gps.push_back(set.figures.gps);
    // ranks[i] belongs to sets[i] whatever order the lines are shown in. GPS 2.50, 1.80, 2.50 give
    // ranks 2, 1, 2 and, with ranking, the order 1, 0, 2.
    const std::vector<int> ranks = gps_ranks(gps);
    std::vector<std::size_t> order(sets.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    if (ranking) order = rank_order(ranks);
    if (ranking)
        emit(0, {"set", "sekolah", "daftar", "hadir", "gps", "lulus_semua", "kedudukan"});
    else
        emit(0, {"set", "sekolah", "daftar", "hadir", "gps", "lulus_semua"});
    for (std::size_t i : order) {
        const SetFigures& f = sets[i].figures;
        const std::string daftar = std::to_string(f.daftar), hadir = std::to_string(f.hadir),
                          g = ratio_text(f.gps), lulus = ratio_text(f.lulus_semua);
        if (ranking)
            emit(0, {sets[i].arg, sets[i].school, daftar, hadir, g, lulus, std::to_string(ranks[i])});
        else
            emit(0, {sets[i].arg, sets[i].school, daftar, hadir, g, lulus});
    }
    emit(1, {"set", "kod_mp", "nama_mp", "ambil", "gpmp"});
    // This section and the two after it keep the order given, even with ranking.
    for (const SetSummary& set : sets)
        for (const SubjectFigure& m : set.figures.subjects)
            emit(1, {set.arg, utf8_of(m.code), utf8_of(m.name), std::to_string(m.ambil()),
                     ratio_text(m.gpmp)});
    emit(2, {"set", "kelas", "ambil", "gps"});
    for (const SetSummary& set : sets)
        for (const ClassFigure& k : set.figures.classes)
            emit(2, {set.arg, utf8_of(k.kelas), std::to_string(k.gps.den), ratio_text(k.gps)});
    emit(3, {"set", "skema", "hadir", "semua_a", "semua_a_plus", "min_c_semua", "bil_lulus_semua",
             "gagal_min_satu", "layak_sijil", "gps_peratus"});
    for (const SetSummary& set : sets) {
        const SetFigures& f = set.figures;
        const Headline& h = f.headline;
        const bool aplus = f.scheme == GradeScheme::APLUS_G;
        // Puts "-" in place of the figure rather than dropping the cell, so that rows of both
        // schemes have as many cells as the header.
        auto only_aplus = [&](std::string figure) { return aplus ? figure : std::string("-"); };
        emit(3, {set.arg, scheme_name(f.scheme), std::to_string(f.hadir), std::to_string(h.semua_a),
                 only_aplus(std::to_string(h.semua_a_plus)), std::to_string(h.min_c_semua),
                 std::to_string(h.lulus_semua), std::to_string(h.gagal_min_satu),
                 only_aplus(std::to_string(h.layak_sijil)), only_aplus(ratio_text(gps_percent(f.gps)))});
    }
}

std::array<Section, SUMMARY_SECTIONS> summary_sections(const std::vector<SetSummary>& sets, bool ranking) {
    std::array<Section, SUMMARY_SECTIONS> out;
    each_summary_row(sets, ranking, [&](int section, const std::vector<std::string>& cells) {
        Section& s = out[std::size_t(section)];
        // An empty header marks the first row of a section, which works because every header row
        // has cells.
        if (s.header.empty()) s.header = cells;
        else s.rows.push_back(cells);
    });
    return out;
}

bool write_summary_tsv(std::FILE* out, const std::vector<SetSummary>& sets, bool ranking) {
    std::string lines;  // written out each time it holds 64 kB
    bool ok = true;
    auto write = [&] {
        // After one failed write nothing more is written and ok stays false; the remaining rows
        // are still made, then dropped.
        ok = ok && std::fwrite(lines.data(), 1, lines.size(), out) == lines.size();
        lines.clear();
    };
    int last = 0;
    each_summary_row(sets, ranking, [&](int section, const std::vector<std::string>& cells) {
        // last starts at 0, so no blank line comes before the first section.
        if (section != last) lines.push_back('\n');
        last = section;
        for (std::size_t i = 0; i < cells.size(); ++i) lines.append(i ? "\t" : "").append(cells[i]);
        lines.push_back('\n');
        if (lines.size() >= 1 << 16) write();
    });
    // Writes the remainder under 64 kB. The stream is not flushed here, so the caller has to do
    // that to learn of a late failure.
    write();
    return ok;
}
