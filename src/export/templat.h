// The subcommand "raporix templat": an empty candidate sheet CALON.xlsx
// for a centre's directory, to be filled in a spreadsheet and read as
// the centre's source by the new-set dialog.
#pragma once

#include <string>
#include <vector>

// The arguments after the subcommand's name ([DIREKTORI], default the
// current directory); returns the exit status: 0 written (its path
// printed), 1 it could not be written or the subject master not read,
// 2 usage, a directory that is not there, or a candidate sheet there
// already (nothing written).
int templat_main(const std::vector<std::string>& args);
