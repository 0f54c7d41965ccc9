#pragma once

#include "settings/settings.h"

// The print menu and its reports, printed with the settings in force,
// which it reads again as each report is chosen.
void MENU_CETAK(Settings& settings);
