#pragma once

#include "fileset/open_set.h"

// The print menu and its reports, on the tables of the open set.
void MENU_CETAK(const OpenSet& set);
