// Windows and boxes every screen uses: the alert box, saved screen
// regions, shadows, the exploding box of the banner, the key-wait
// marquee and the text and colour routines they are built from.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "platform/term/term.h"

// A saved rectangle of the screen that knows where it came from.
struct SavedWindow {
    int top = 0, left = 0, bottom = 0, right = 0;
    std::vector<Cell> cells;  // row by row
};

SavedWindow WIN_SAVE(int top = 0, int left = 0, int bottom = 24, int right = 79);
void WIN_REST(const SavedWindow& w);

// Shows a message with a row of buttons and returns the number of the
// button chosen with Enter. Style 1 " OK  ", 2 " YA  "/" TIDAK ",
// 3 " YA  "/" TIDAK "/" BATAL "; a non-empty button list replaces them.
// The message is wrapped to the box; a line end in it starts a new line.
int AL_BOX(const std::string& message, int style = 1,
           const std::vector<std::string>& buttons = {}, int selected = 1,
           int top = 10, int left = 20, int bottom = 18, int right = 60,
           bool shadow = true);

constexpr Attr SHADOW_ATTR = 7;
void BOXSHADOW(int top, int left, int bottom, int right);

// Grows a framed box from a start cell to its final size, one frame a step.
int C_EXPLODE(int top, int left, int bottom, int right,
              std::optional<int> start_row = std::nullopt,
              std::optional<int> start_col = std::nullopt,
              int pause = 0, int frame_style = 2, const std::string& colour = "");
std::string C_BOXCHAR(int style);

// A text turning round in a frame until a key is pressed; the key is
// consumed (last_key() tells which).
void MOVELEFT(int row = 22, int col = 20,
              const std::string& text = "PRESS ANY KEY TO CONTINUE...");

void AL_COLORS();
std::array<std::string, 5> COL_SPLIT(const std::string& colour);
std::array<std::string, 5> COL_SPLIT();
std::vector<std::string> SPL_INTO_L(const std::string& text, int width, int most_lines = -1);
std::vector<int> SPA_SPACIN(const std::vector<std::string>& buttons, int left, int right);
