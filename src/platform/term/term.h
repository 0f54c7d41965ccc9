// The terminal side of the platform, as the layers above use it: the
// program's screen of code page 437 cells and colour strings, the key
// numbers, the keyboard, speaker and clock behind the Terminal interface,
// and code page 437 in Unicode. The two sides of the interface
// (term_ncurses.h for the real terminal, term_headless.h for tests) are
// included by name where one is installed.
#pragma once

#include "platform/term/cp437.h"
#include "platform/term/keys.h"
#include "platform/term/screen.h"
#include "platform/term/terminal.h"
