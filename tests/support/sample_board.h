// Sample registration tables of the examination board, for trying the
// program, for tests and for benchmarks: realistic and the same for the
// same seed.
#pragma once

#include <cstdint>
#include <string>

// Writes, for each centre k from 1 to `centres`, the directory
// dir/PUSATk with "SPM2K_C.dbf" (one record per candidate, in shuffled
// order) and "SPM2K_M.dbf" (one record per candidate and subject, in
// shuffled order). Every candidate takes Bahasa Melayu and 6 to 12
// subjects in all, drawn from the subject master; names, sex, race and
// religion follow plausible proportions; the classes are a handful of
// codes "5A", "5B", ... Centre k is numbered "JA" + (100 + k). Values depend
// on the seed alone (the tables' last-update date is the day written).
bool write_sample_board(const std::string& dir, int centres, int per_centre, std::uint64_t seed,
                        std::string* err = nullptr);

// The same for a season graded A+ to G: centres first to first +
// centres - 1 (dir/PUSATk, centre "JA" + (100 + k)), every candidate with
// today's core subjects and 6 to 12 in all.
bool write_todays_sample_board(const std::string& dir, int first, int centres, int per_centre,
                               std::uint64_t seed, std::string* err = nullptr);
