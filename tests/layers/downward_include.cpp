// The twin of upward_include.cpp: a fileset source that includes its own
// folder and the table store below it, which must compile.
#include "fileset/tables.h"
#include "platform/store/store.h"

int downward_probe() { return static_cast<int>(db_tables_open() + sizeof(WorkingFileSet)); }
