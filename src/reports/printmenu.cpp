#include "reports/printmenu.h"

void MENU_CETAK() {}
