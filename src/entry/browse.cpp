#include "entry/browse.h"

void PAMERDATA() {}
void EDIT_DATA(const WorkingFileSet&) {}
