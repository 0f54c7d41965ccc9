#include "entry/entry.h"

bool PROSESDATA(int) { return false; }
EntryState SEMAK_DATA() { return {}; }
