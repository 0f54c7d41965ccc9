// The dialogs that create and open a working file set.
#pragma once

#include "fileset/fileset.h"

// New set: asks for the name, the centres and their directories, imports
// the candidates and builds every table of the set. Cancelled: open false.
WorkingFileSet BUKAFAIL();
// Existing set: asks for its name and opens its eight tables.
WorkingFileSet BUKAOLDFAI();
