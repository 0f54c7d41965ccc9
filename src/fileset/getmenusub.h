// The subject list that the subject pickers offer.
#pragma once

#include <string>
#include <vector>

#include "platform/store/table.h"

// "Semua Subjek", then for every record of the set subject table in table
// order its KOD_MP as stored followed by NAMA_MP stripped of blanks. Leaves
// the table at its end; only the first entry when it is not open.
std::vector<std::string> GETMENUSUB(TableRef subjects);
