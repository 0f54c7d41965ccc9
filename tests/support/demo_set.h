// The demo set, as the demo working directory holds it: the board tables
// of two sample centres (PUSAT1, PUSAT2) and the set DEMO01, made in the
// current directory by keying every candidate through the program's own
// screens.
#pragma once

#include <string>

// Writes RAPORIX.CFG with the given text, the centres' tables and DEMO01;
// the candidates saved, or -1 (with what the screen showed on standard
// error) when the set was not completed.
int make_demo_set_here(const std::string& settings);
