// Key numbers as the keyboard reports them to every screen.
#pragma once

// Named keys take codes below 32 and one negative number, so they share an int with typed
// characters; a typed Ctrl-D, code 4, is the same value as K_RIGHT.
constexpr int K_CTRL_RIGHT = 2;
constexpr int K_HOME = 1;
constexpr int K_PGDN = 3;
constexpr int K_RIGHT = 4;
constexpr int K_UP = 5;
constexpr int K_END = 6;
constexpr int K_DEL = 7;
constexpr int K_BS = 8;
constexpr int K_TAB = 9;
constexpr int K_ENTER = 13;
constexpr int K_PGUP = 18;
constexpr int K_LEFT = 19;
constexpr int K_INS = 22;
constexpr int K_CTRL_END = 23;
constexpr int K_DOWN = 24;
constexpr int K_CTRL_LEFT = 26;
constexpr int K_ESC = 27;
constexpr int K_CTRL_HOME = 29;
constexpr int K_CTRL_PGDN = 30;
constexpr int K_CTRL_PGUP = 31;
constexpr int K_F2 = -1;
