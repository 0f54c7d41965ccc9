// The demo sets, as the demo working directory holds them: the board
// tables of sample centres and the sets made from them (DEMO01 graded 1A
// to 9G, DEMO25 graded A+ to G), made in the current directory by keying
// every candidate through the program's own screens.
#pragma once

#include <string>

// Writes RAPORIX.CFG with the given text, the centres' tables and DEMO01;
// the candidates saved, or -1 (with what the screen showed on standard
// error) when the set was not completed. With saved_today, also the
// centres PUSAT3 and PUSAT4 of a season graded A+ to G and their set
// DEMO25, whose candidates saved go there.
int make_demo_set_here(const std::string& settings, int* saved_today = nullptr);
