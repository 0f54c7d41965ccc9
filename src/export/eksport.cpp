/*
 * Runs the export subcommand: eksport_main reads all the arguments, then hands the sets one at a
 * time to export_set. That function finds and locks the set, checks the output names and only then
 * writes a workbook or CSV files. A set that fails is reported on stderr and the next one is still
 * tried.
 */
#include "export/eksport.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "export/workbook.h"
#include "fileset/set_state.h"
#include "platform/text/text.h"

namespace {

const char* const USAGE = "Penggunaan: raporix eksport [--csv] SET...\n";

int usage_error(const std::string& why) {
    std::fprintf(stderr, "raporix eksport: %s\n%s", why.c_str(), USAGE);
    return 2;
}

// One set, read under its lock from start to end: 0 with the path
// written, 1 when it could not be read or written, 2 when an output's
// name is refused (nothing written).
int export_set(const std::string& arg, bool csv, std::string* out, std::string* err) {
    SetOnDisk set;
    SetReadLock lock;
    // find_set must come first, as it fills the `set` that the lock is taken on. The lock is a
    // local, so it is held until the function returns, writing included.
    if (!find_set(arg, &set, err) || !lock.take(set, err)) return 1;
    if (const std::string why = unfinished_work(set.result_file, trim(arg)); !why.empty()) {
        *err = why;
        return 1;
    }
    const std::vector<std::string> tables = set_table_files(set);
    if (csv) {
        *out = csv_dir_of(set);
        if (!csv_outputs_allowed(set, tables, err)) return 2;
        return write_csv_files(set, err) ? 0 : 1;
    }
    *out = set.dir + "/" + set.base + ".xlsx";
    // Checked before the figures are read, so that a refused name returns 2 with nothing written.
    if (!may_replace(*out, XLSX_MAGIC, tables, err)) return 2;
    SetSummary summary{arg, set.base, set_school(set), {}};
    if (!read_figures(set, lock.results(), false, &summary.figures, err)) return 1;
    return write_workbook(set, summary, *out, err) ? 0 : 1;
}

}  // namespace

int eksport_main(const std::vector<std::string>& args) {
    bool csv = false, options_end = false;
    std::vector<std::string> sets;
    for (const std::string& a : args) {
        // After "--" a name that starts with "-" is a set too; an empty argument counts as a set
        // and is left to export_set.
        if (options_end || a.empty() || a[0] != '-') sets.push_back(a);
        else if (a == "--") options_end = true;
        else if (a == "--csv") csv = true;
        else if (a == "-h" || a == "--help") return std::fputs(USAGE, stdout), 0;
        else return usage_error("pilihan " + a + " tidak dikenali.");
    }
    if (sets.empty()) return usage_error("tiada set fail diberi.");
    int status = 0;
    for (const std::string& s : sets) {
        std::string path, err;
        int done;
        try {
            done = export_set(s, csv, &path, &err);
        } catch (const std::bad_alloc&) {  // the set's tables and files went with the unwinding
            err = "Set fail " + trim(s) + " tidak dapat dieksport: memori tidak mencukupi.";
            done = 1;
        }
        if (done == 0) std::printf("%s\n", path.c_str());
        else std::fprintf(stderr, "raporix eksport: %s\n", err.c_str());
        // The highest status wins and a later success does not lower it: sets ending 0, 2, 1 give
        // 2.
        status = std::max(status, done);
    }
    return status;
}
