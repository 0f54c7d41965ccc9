// The processing run that rebuilds the analysis tables.
#pragma once

#include "fileset/fileset.h"

// Fills the three analysis tables from the result table.
void ANAL_SPM();
// Rebuilds the analysis tables of the set and says so.
void PROSESSEMU(const WorkingFileSet& set);
