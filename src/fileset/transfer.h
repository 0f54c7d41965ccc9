#pragma once

#include "fileset/open_set.h"

// Appends one result-table record for every candidate of the set, then
// closes its candidate table.
void PINDAHDATA(OpenSet& set);
