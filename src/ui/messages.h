// The screen pieces the menus and views share: the program's background
// screen, the framed pick list, the result-view description line, the
// edge arrows of the views and the help screen of the editor.
#pragma once

#include <optional>
#include <string>
#include <vector>

// The background of every menu and view: the title lines and a
// double frame from row 2 to row 23.
void SKRIN();
// A framed, shadowed pick list with a title, scrolling through any number
// of entries. Nothing (and nothing drawn) when the list is missing;
// otherwise the number of the chosen entry, 0 on Esc.
std::optional<int> BOXMENU(const std::string& title,
                           const std::optional<std::vector<std::string>>& entries,
                           int top = 5, int left = 20, const std::string& colour = "",
                           int right = 60);
// The processing run's message of step 1 to 4; in a set graded A+ to G
// step 2 names the A+ grades it counts.
void ANAL_MESEJ(int number, bool aplus_scheme = false);
void LABEL_ARRO();
// The editor's help, with the grades of the set's scheme.
void BANTUAN(bool aplus_scheme = false);
