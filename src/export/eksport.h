// The subcommand "raporix eksport": each working file set named, every
// table of it, as an XLSX workbook (or CSV files) beside the set.
#pragma once

#include <string>
#include <vector>

// The arguments after the subcommand's name; returns the exit status:
// 0 done, 1 a set or table could not be read or written, 2 usage or
// an output's name refused.
int eksport_main(const std::vector<std::string>& args);
