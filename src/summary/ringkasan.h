// The subcommand "raporix ringkasan": the school figures of one or more
// working file sets, as tab-separated text or as an A4 PDF with tables
// and charts.
#pragma once

#include <string>
#include <vector>

// The arguments after the subcommand's name; returns the exit status:
// 0 done, 1 a set could not be read or the PDF not written, 2 usage or
// the PDF's name refused.
int ringkasan_main(const std::vector<std::string>& args);
