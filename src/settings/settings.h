// The settings file RAPORIX.CFG of the working directory: one
// "NAME = value" line a setting, "#" starts a comment line.
#pragma once

#include <string>
#include <vector>

#include "platform/print/print.h"

struct Settings {
    // SEKOLAH, printed under every report title: in code page 437, a
    // character it lacks as "?".
    std::string school;
    std::string school_text;  // SEKOLAH as written, UTF-8: what ringkasan and eksport show
    std::string printer;  // PENCETAK: where print jobs go
    pdf::Paper paper = pdf::Paper::A4;  // KERTAS: the page of the PDF beside each job
};

constexpr std::size_t SCHOOL_NAME_MAX = 60;  // characters, not bytes
extern const char* const SETTINGS_FILE;

// The settings a read of the file gave, and the problems found there,
// one Malay message each, for the caller to show.
struct LoadedSettings {
    Settings settings;
    std::vector<std::string> problems;
};

// Reads the settings file of the given directory (found without regard
// to case); writes a commented one when it is missing.
LoadedSettings load_settings(const std::string& dir = ".");
// Reads the settings file again, as a print job starts, so that a changed
// setting counts without a restart; a missing file gives the defaults and
// is not written.
LoadedSettings reload_settings(const std::string& dir = ".");
// Parses the text of a settings file, UTF-8 when all of it is valid
// UTF-8 and code page 437 otherwise; the problems are appended.
Settings parse_settings(const std::string& text, std::vector<std::string>& problems);

// Shows the problems (of the start-up or of the settings file read
// again) in one alert, none when there are none: the first five, each
// from a line of its own and cut to three lines, then how many more.
// The box is as tall as its text.
void tell_problems(const std::vector<std::string>& problems);

// The school name of the settings, as the reports print it.
std::string GET_SEKOLA(const Settings& settings);
