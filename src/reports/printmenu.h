#pragma once

// The print menu and its reports.
void MENU_CETAK();
