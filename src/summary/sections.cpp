#include "summary/sections.h"

#include "platform/cp437.h"

std::array<Section, 3> summary_sections(const std::vector<SetSummary>& sets, bool ranking) {
    std::array<Section, 3> out;
    Section& s = out[0];
    s.header = {"set", "sekolah", "daftar", "hadir", "gps", "lulus_semua"};
    std::vector<Ratio> gps;
    for (const SetSummary& set : sets) gps.push_back(set.figures.gps);
    const std::vector<int> ranks = gps_ranks(gps);
    std::vector<std::size_t> order(sets.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    if (ranking) {
        s.header.push_back("kedudukan");
        order = rank_order(ranks);
    }
    for (std::size_t i : order) {
        const SetFigures& f = sets[i].figures;
        auto& row = s.rows.emplace_back(std::vector<std::string>{
            sets[i].arg, sets[i].school, std::to_string(f.daftar), std::to_string(f.hadir),
            ratio_text(f.gps), ratio_text(f.lulus_semua)});
        if (ranking) row.push_back(std::to_string(ranks[i]));
    }

    out[1].header = {"set", "kod_mp", "nama_mp", "ambil", "gpmp"};
    out[2].header = {"set", "kelas", "ambil", "gps"};
    for (const SetSummary& set : sets) {
        for (const SubjectFigure& m : set.figures.subjects)
            out[1].rows.push_back({set.arg, cp437_to_utf8(m.code), cp437_to_utf8(m.name),
                                   std::to_string(m.ambil()), ratio_text(m.gpmp)});
        for (const ClassFigure& k : set.figures.classes)
            out[2].rows.push_back({set.arg, cp437_to_utf8(k.kelas), std::to_string(k.gps.den),
                                   ratio_text(k.gps)});
    }
    return out;
}

std::string sections_tsv(const std::array<Section, 3>& sections) {
    std::string out;
    auto line = [&](const std::vector<std::string>& cells) {
        for (std::size_t i = 0; i < cells.size(); ++i) out.append(i ? "\t" : "").append(cells[i]);
        out.push_back('\n');
    };
    for (std::size_t i = 0; i < sections.size(); ++i) {
        if (i) out.push_back('\n');
        line(sections[i].header);
        for (const auto& row : sections[i].rows) line(row);
    }
    return out;
}
