// Framed pick lists, description lines, edge arrows and the help screen.
#pragma once

#include <optional>
#include <string>
#include <vector>

// A framed, shadowed pick list with a title. Nothing (and nothing drawn)
// when the list is missing or longer than 21 entries; otherwise the
// number of the chosen entry, 0 on Esc.
std::optional<int> BOXMENU(const std::string& title,
                           const std::optional<std::vector<std::string>>& entries,
                           int top = 5, int left = 20, const std::string& colour = "",
                           int right = 60);
void MESEJ_FUNG(const std::string& text);
void ANAL_MESEJ(int number);
void LABEL_ARRO();
void BANTUAN();
