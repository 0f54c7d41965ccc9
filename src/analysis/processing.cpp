#include "analysis/processing.h"

void ANAL_SPM() {}
void PROSESSEMU(const WorkingFileSet&) {}
