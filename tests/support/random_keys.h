// Random keys through the whole program: a headless terminal that makes
// up each key as the program asks for it, weighted toward the keys the
// screens use (with Esc rare enough to get deep), and checks the screen
// at every key wait: the cursor on the screen, every cell a valid one,
// the start menu, main menu and view menu over an untouched SKRIN
// background, and F2 (the editor's help) leaving the screen as it was.
//
// The working directory is a demo one, made as tools/make_demo.cpp makes
// it, printing to a FAIL: directory. Shared by the random-key test and
// tools/random_keys.cpp; no test framework in here.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace randomkeys {

// A demo working directory in the current one: settings with a school
// and a FAIL: printer, two centres of sample board tables and the
// completed set DEMO01 keyed through the screens. False, with why, when
// the set could not be made.
bool make_demo_here(int per_centre, std::uint64_t seed, std::string* why);

// Print jobs written to the FAIL: directory of the demo settings.
long printed_files();

// What the checks saw: key waits at each of these screens.
enum Seen { START_MENU, MAIN_MENU, VIEW_MENU, FORM, EDITOR, HELP, F2_BACK, SEEN_KINDS };
const char* seen_name(int k);

struct Outcome {
    long keys = 0;
    long checks = 0;
    long program_runs = 0;
    std::array<long, SEEN_KINDS> seen{};
    std::string failure;  // empty when every check held
};

// Feeds the keys to the program, started again whenever the keys end it.
Outcome feed(std::uint64_t seed, long keys, unsigned watchdog_s = 0);
// The same in a child process, so that a crash or a hang (the watchdog's
// SIGALRM) is reported rather than taking the caller down.
Outcome feed_in_child(std::uint64_t seed, long keys, unsigned watchdog_s);

}  // namespace randomkeys
