// What the working directory must hold before the first screen: the
// subject master DATAMP.DBF.
#pragma once

#include <string>
#include <vector>

// Removes the temporary files that writers now gone left in the working
// directory and writes DATAMP.DBF when it is missing. Returns the
// problems found, one Malay message each, for the start-up to show
// (before those of the settings file).
std::vector<std::string> start_up_files();
