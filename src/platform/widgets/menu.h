// Prompt menus (prompts at fixed places, one highlighted) and pick lists
// (a scrolling list of texts in a rectangle).
#pragma once

#include <functional>
#include <string>
#include <vector>

struct MenuItem {
    int row = 0;
    int col = 0;
    std::string prompt;
    // Run every time the highlight lands on the entry, if given.
    std::function<void()> on_highlight;
};

// Program-wide: whether Up on the first entry and Down on the last go
// round to the other end. Off at start.
bool menu_wrap();
void set_menu_wrap(bool on);

// Writes the prompts in the standard colour of the current colour string,
// the highlighted one in the enhanced colour, and returns the number of
// the chosen entry, 0 on Esc. A start outside 1..n is brought inside.
// The cursor is left at row 23, column 0.
int prompt_menu(const std::vector<MenuItem>& items, int start = 1);

// Lists the texts in the rectangle (standard colour, the highlight in the
// enhanced colour) and returns the number of the chosen entry, 0 on Esc.
int pick_list(int top, int left, int bottom, int right,
              const std::vector<std::string>& items, int start = 1);
