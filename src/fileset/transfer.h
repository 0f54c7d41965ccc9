#pragma once

// Appends one result-table record for every candidate, then closes the
// candidate table.
void PINDAHDATA();
