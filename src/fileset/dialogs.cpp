#include "fileset/dialogs.h"

// The set dialogs arrive with the table store; until then both dialogs
// return a cancelled set.
WorkingFileSet BUKAFAIL() { return {}; }
WorkingFileSet BUKAOLDFAI() { return {}; }
