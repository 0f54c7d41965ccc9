// What the working directory must hold before the first screen: the
// subject master DATAMP.DBF and the settings file RAPORIX.CFG.
#pragma once

#include <string>
#include <vector>

// Removes the temporary files that writers now gone left in the working
// directory, writes DATAMP.DBF when it is missing and loads the settings
// (writing a commented settings file when there is none). Returns the
// problems found, one Malay message each, for the start-up to show.
std::vector<std::string> start_up_files();
