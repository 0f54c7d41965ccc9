/*
 * Looks at tables by way of a Python script run as a child process, whose printed lines carry the
 * results back. run_reader starts it and gathers its output; read turns the dump of one table into
 * fields and records, while check_counts hands over a list of tables and keeps the complaints.
 */
#include "support/table_reader.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace tablereader {
namespace {

const char* const PYTHON = "/usr/bin/python3";

// Runs the reader; its standard output and error, and whether it ended well.
bool run_reader(const std::string& mode, const std::string& arg, std::string* out) {
    if (access(PYTHON, X_OK) != 0) {
        *out = std::string(PYTHON) + " tiada: apt-get install -y python3 python3-dbfread";
        return false;
    }
    // The script's error output joins its standard output, so a Python traceback ends up in the
    // reason given to the caller.
    const std::string cmd = std::string(PYTHON) + " -W ignore '" RAPORIX_SOURCE_DIR
                            "/tests/support/read_tables.py' " + mode + " '" + arg + "' 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) {
        *out = "tidak dapat menjalankan " + cmd;
        return false;
    }
    char buf[4096];
    while (std::size_t n = fread(buf, 1, sizeof buf, p)) out->append(buf, n);
    return pclose(p) == 0;
}

}  // namespace

Table read(const std::string& path) {
    Table t;
    std::string out;
    t.ok = run_reader("dump", path, &out);
    if (!t.ok) t.why = out;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream in(line);
        std::string tag;
        in >> tag;
        if (tag == "F") {
            Field f;
            in >> f.name >> f.type >> f.width >> f.decimals;
            t.fields.push_back(f);
        } else if (tag == "L" || tag == "D") {
            std::vector<std::string> values;
            // An empty value comes as "-", since >> skips blanks and would otherwise move the
            // later values up a field.
            for (std::string v; in >> v;) values.push_back(v == "-" ? "" : v);
            (tag == "L" ? t.live : t.deleted).push_back(values);
        }
    }
    return t;
}

std::vector<std::string> check_counts(const std::vector<std::pair<std::string, long>>& tables,
                                      const std::string& work_dir) {
    // The block below closes the file, so the list is fully written before the reader opens it.
    const std::string listing = work_dir + "/dbfread.list";
    {
        std::ofstream l(listing);
        for (const auto& [path, count] : tables) l << count << " " << path << "\n";
    }
    std::string out;
    const bool ran = run_reader("count", listing, &out);
    std::vector<std::string> problems;
    bool done = false;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("BAD ", 0) == 0) problems.push_back(line.substr(4));
        if (line.rfind("DONE ", 0) == 0) done = true;
    }
    // An exit status of 0 is not enough: without the DONE line, output cut short could pass for a
    // run with no problems.
    if (!ran || !done) problems.push_back("python3-dbfread tidak berjalan: " + out);
    return problems;
}

}  // namespace tablereader
