// The application shell: start-up, banner, start menu and main menu.
#pragma once

#include <string>

#include "fileset/open_set.h"
#include "settings/settings.h"

// Program entry: start-up files and settings, banner, then the start
// menu loop. Returns when the user ends the program.
void APPSTART();
void SYS_LOGO();
// The start menu; the settings read at start-up go to the print menu.
void PILIHAN(Settings& settings);
// The main menu's description line.
void MESEJ_FUNG(const std::string& text);
int TINDAKAN();
// The main menu over the open set, whose tables every action is handed.
void MENU(OpenSet& set, Settings& settings);
int SUBMENU(const WorkingFileSet& set);

// Closes every table still open (none, once the open set is let go).
void close_all_tables();
// The program's end: every table closed, the screen cleared in the colour
// in force at start-up, the cursor at the top-left corner.
void end_program();
