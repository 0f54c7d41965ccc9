#pragma once

#include "fileset/open_set.h"
#include "settings/settings.h"

// The print menu and its reports, on the tables of the open set, printed
// with the settings in force, which it reads again as each report is
// chosen.
void MENU_CETAK(const OpenSet& set, Settings& settings);
