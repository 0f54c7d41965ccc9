// Table store speed: appends records of the candidate layout, reads them
// back and builds the candidate-key index, in a temporary directory.
//   bench_table_store [RECORDS]   (default 1 000 000)
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fileset/tables.h"
#include "platform/table.h"

namespace {

using Clock = std::chrono::steady_clock;

void report(const char* what, long records, Clock::time_point since) {
    const double s = std::chrono::duration<double>(Clock::now() - since).count();
    std::printf("%-34s %9ld records %8.3f s %12.0f records/s\n", what, records, s, records / s);
}

bool check(bool ok, const std::string& err) {
    if (!ok) std::fprintf(stderr, "%s\n", err.c_str());
    return ok;
}

std::string digits(long n, int width) {
    std::string s = std::to_string(n);
    return std::string(static_cast<std::size_t>(width) - std::min<std::size_t>(s.size(), width), '0') + s;
}

}  // namespace

int main(int argc, char** argv) {
    const long records = argc > 1 ? std::atol(argv[1]) : 1000000;
    char tmpl[] = "/tmp/raporix-bench-XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    const std::filesystem::path dir = tmpl;
    std::filesystem::current_path(dir);
    std::string err;
    int rc = 1;

    if (check(BINAFAIL("TMBENCH", &err) && db_use("TMBENCH", TM_SPM, &err), err)) {
        auto start = Clock::now();
        for (long i = 0; i < records; ++i) {
            db_append_blank();
            db_put("NAMA_CAL", "CALON NOMBOR " + std::to_string(i));
            db_put("No_Kp", "83" + digits(i, 10));
            db_put("Jantina", i % 2 ? "1" : "2");
            db_put("Keturunan", std::to_string(1 + i % 5));
            // Centres and numbers out of key order, so the index has work.
            db_put("No_Pusat", "JA" + std::to_string(101 + (i * 7) % 9));
            db_put("No_Calon", digits((i * 7919) % 10000, 4));
            db_put("No_Kelas", "5" + std::string(1, static_cast<char>('A' + i % 6)));
            for (int s = 1; s <= 8; ++s) db_put("M_Pel_" + std::to_string(s), std::to_string(1100 + s));
            db_putn("Jum_MP", 8);
        }
        if (check(db_commit(&err), err)) {
            report("append + commit", records, start);

            start = Clock::now();
            long read = 0, total = 0;
            for (db_go_top(); !db_eof(); db_skip()) {
                total += db_getn("Jum_MP") + static_cast<long>(db_get("NAMA_CAL").size());
                ++read;
            }
            report("read back (2 fields each)", read, start);

            start = Clock::now();
            if (check(db_index_on(candidate_key, KEY_TM_SPM, INDEX_CANDIDATES, &err), err)) {
                report("index on candidate key", records, start);
                start = Clock::now();
                long walked = 0;
                for (db_go_top(); !db_eof(); db_skip()) ++walked;
                report("walk in index order", walked, start);
                rc = read == records && walked == records && total > 0 ? 0 : 1;
            }
        }
    }
    db_close_all();
    std::filesystem::current_path("/");
    std::filesystem::remove_all(dir);
    return rc;
}
