// The program's tables as the independent reader sees them: Debian's
// python3-dbfread, run on tests/support/read_tables.py.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace tablereader {

struct Field {
    std::string name;
    char type = 'C';
    int width = 0;
    int decimals = 0;
};

// Fields, then the records not marked deleted and those marked deleted,
// each value as the hex of its bytes. Not ok, with why, when the reader
// did not run or could not read the table.
struct Table {
    bool ok = false;
    std::string why;
    std::vector<Field> fields;
    std::vector<std::vector<std::string>> live, deleted;
};
Table read(const std::string& path);

// Each table (path, the records it must hold) read whole; the problems
// found, one line each. `work_dir` takes the reader's list and output.
std::vector<std::string> check_counts(const std::vector<std::pair<std::string, long>>& tables,
                                      const std::string& work_dir);

}  // namespace tablereader
