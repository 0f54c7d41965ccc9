// The record editor over a large result table: opening it and paging
// through, keystrokes handled per second. Keys come one at a time (each
// after the window was drawn, as a user types) or typed ahead (drawing
// skipped while keys wait). A second, 10-record table shows that the
// cost does not grow with the table.
// Usage: bench_editor [records] [keys]
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "entry/editor.h"
#include "fileset/tables.h"
#include "platform/term/keys.h"
#include "platform/store/table.h"
#include "platform/term/term_headless.h"

namespace {

bool make_table(const std::string& file, int records, const std::vector<std::string>& codes) {
    const std::vector<FieldDef> layout = result_layout(codes);
    std::vector<RecordValues> rows;
    rows.reserve(static_cast<std::size_t>(records));
    for (int i = 0; i < records; ++i) {
        RecordValues r(layout.size());
        r[0] = "AB123";
        r[1] = std::to_string(i % 10000);
        r[3] = "CALON " + std::to_string(i + 1);
        r[11] = std::to_string(i % 13);
        rows.push_back(std::move(r));
    }
    std::string err;
    if (!db_create_filled(file, layout, rows, &err)) {
        std::fprintf(stderr, "%s\n", err.c_str());
        return false;
    }
    return true;
}

// Seconds to run the editor over the script of keys, Esc added.
double run(TableRef results, const std::vector<int>& keys, bool one_at_a_time) {
    HeadlessTerminal term;
    for (int k : keys) term.add_key(k, one_at_a_time ? 1 : 0);
    term.add_key(K_ESC, one_at_a_time ? 1 : 0);
    const auto t0 = std::chrono::steady_clock::now();
    run_headless(term, [results] {
        results.go_top();
        BROWSE(results, 3, 1, 23, 78);
    });
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void report(TableRef results, const char* what, int records, const std::vector<int>& keys) {
    for (bool one : {true, false}) {
        const double s = run(results, keys, one);
        std::printf("%-28s %7d records  %-14s %6zu keys  %8.3f s  %10.0f keys/s\n", what, records,
                    one ? "one at a time" : "typed ahead", keys.size() + 1, s,
                    static_cast<double>(keys.size() + 1) / s);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int records = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int n_keys = argc > 2 ? std::atoi(argv[2]) : 2000;
    if (records <= 0 || n_keys <= 0) {
        std::fprintf(stderr, "usage: bench_editor [records] [keys]\n");
        return 2;
    }
    char tmpl[] = "/tmp/raporix-bench-XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    const auto old = std::filesystem::current_path();
    std::filesystem::current_path(tmpl);

    std::vector<std::string> codes;
    for (int s = 0; s < 15; ++s) codes.push_back(std::to_string(1103 + s));
    const std::vector<int> pages(static_cast<std::size_t>(n_keys), K_PGDN);
    std::vector<int> mixed;
    for (int i = 0; i < n_keys; ++i)
        mixed.push_back(i % 4 == 3 ? K_RIGHT : i % 8 < 4 ? K_DOWN : K_UP);

    for (int n : {records, 10}) {
        const std::string file = "R" + std::to_string(n) + ".DBF";
        OpenTable results;
        if (!make_table(file, n, codes) || !db_open(file, WORKFAIL, &results)) return 1;
        report(results.get(), "open, then PgDn", n, pages);
        report(results.get(), "open, then Down/Up/Right", n, mixed);
        report(results.get(), "open and leave", n, {});
    }
    std::filesystem::current_path(old);
    std::filesystem::remove_all(tmpl);
    return 0;
}
