// Result viewing screens and the record editor.
#pragma once

#include "fileset/fileset.h"

void PAMERDATA();
void EDIT_DATA(const WorkingFileSet& set);
