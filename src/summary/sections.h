// The four sections of a summary as rows of text: one line per set, one
// per subject of each set, one per class of each set, and the headline
// figures of each set. The same rows give the tab-separated output and
// (the first three) the summary sheet of a workbook.
#pragma once

#include <array>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "summary/figures.h"

// A set as named on the command line, with its school and its figures.
struct SetSummary {
    std::string arg;     // the name as given
    std::string base;    // the result table's file name on disk up to its first full stop
    std::string school;  // SEKOLAH of the set's RAPORIX.CFG, UTF-8; "" when none
    SetFigures figures;
};

// Whether every set is graded on one scale (none or one set: true).
bool one_scheme(const std::vector<SetSummary>& sets);

struct Section {
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;  // texts in UTF-8
};

// Calls row(section, cells) for the header and then each row of section
// 0, 1, 2 and 3 in turn (cells in UTF-8; the vector is reused from call to
// call). Sets in the order given; with `ranking` the set lines go by GPS,
// best first, and end with their rank (kedudukan). The headline figures
// a 1A-9G set has not (A+, the certificate, the GPS per cent) are "-".
void each_summary_row(const std::vector<SetSummary>& sets, bool ranking,
                      const std::function<void(int section, const std::vector<std::string>& cells)>& row);

// The same rows gathered.
inline constexpr std::size_t SUMMARY_SECTIONS = 4;
std::array<Section, SUMMARY_SECTIONS> summary_sections(const std::vector<SetSummary>& sets, bool ranking);

// The sections as tab-separated lines, a blank line between sections,
// written to `out` as they are made (a state's schools make megabytes);
// false when a write fails.
bool write_summary_tsv(std::FILE* out, const std::vector<SetSummary>& sets, bool ranking);
