// Compiled as a source of the fileset library: the analysis lies above
// it, so this include must not be found (the build of this file fails).
#include "analysis/grade.h"

int upward_probe() { return GRADE_TALLIES; }
