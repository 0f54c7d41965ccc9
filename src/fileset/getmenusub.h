// The subject list that the subject pickers offer.
#pragma once

#include <string>
#include <vector>

// "Semua Subjek", then for every record of MP_WORKFAIL in table order its
// KOD_MP as stored followed by NAMA_MP stripped of blanks. Leaves
// MP_WORKFAIL current at its end; only the first entry when it is not open.
std::vector<std::string> GETMENUSUB();
