// Table store speed, in a temporary directory: appends records of the
// candidate layout, reads them back and builds the candidate-key index;
// then the grade entry form's save (one candidate's record changed and
// committed) over a table of 100 000 candidates.
//   bench_table_store [RECORDS [SAVES]]   (default 1 000 000 and 2 000)
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "fileset/tables.h"
#include "platform/store/file_io.h"
#include "platform/store/table.h"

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
    const std::size_t w = static_cast<std::size_t>(width);
    return std::string(w - std::min(s.size(), w), '0') + s;
}

// Appends candidates to the table.
void fill(TableRef t, long records) {
    for (long i = 0; i < records; ++i) {
        t.append_blank();
        t.put("NAMA_CAL", "CALON NOMBOR " + std::to_string(i));
        t.put("No_Kp", "83" + digits(i, 10));
        t.put("Jantina", i % 2 ? "1" : "2");
        t.put("Keturunan", std::to_string(1 + i % 5));
        // Centres and numbers out of key order, so the index has work.
        t.put("No_Pusat", "JA" + std::to_string(101 + (i * 7) % 9));
        t.put("No_Calon", digits((i * 7919) % 10000, 4));
        t.put("No_Kelas", std::string{'5', static_cast<char>('A' + i % 6)});
        for (int s = 1; s <= 8; ++s)
            t.put(std::string("M_Pel_") + std::to_string(s), std::to_string(1100 + s));
        t.putn("Jum_MP", 8);
    }
}

// One save as the entry form makes it: attendance, the result counts and
// the grades of a candidate's record, then the commit.
bool save(TableRef t, long recno, unsigned seed, std::string* err) {
    t.go_to(recno);
    t.put("Kehadiran", "1");
    for (const char* count : {"Bil_A1", "Bil_A2", "Jum_A", "Bil_B3", "Jum_Lulus"})
        t.putn(count, static_cast<long>(seed % 9));
    for (int s = 1; s <= 8; ++s)
        t.put(std::string("G_PEL_") + std::to_string(s),
              std::string(1, static_cast<char>('1' + (seed + s) % 9)));
    return t.commit(err);
}

// The candidate order, its key made a string for each record as
// candidate_key makes it.
bool index_by_candidate_key(TableRef t, const std::string& index_file, std::string* err) {
    return t.index_on([t](std::string& key) { key = candidate_key_of(t); }, KEY_TM_SPM, index_file, err);
}

// Saves to random candidates of a table of "records" under the candidate
// order. The parts are timed from the fault hook, which is called just
// before each write and each sync starts; the sync is the last step of a
// commit of changed records.
bool change_and_commit(long records, long saves) {
    std::string err;
    OpenTable held;
    if (!check(BINAFAIL("TMSAVE", &err) && db_open("TMSAVE", "SAVE", &held, &err), err)) return false;
    const TableRef t = held.get();
    fill(t, records);
    if (!check(t.commit(&err) && index_by_candidate_key(t, "save.tmp", &err), err)) return false;
    Clock::duration syncing{}, writing{};
    Clock::time_point write_start, sync_start;
    long syncs = 0, writes = 0;
    fileio::set_fault_hook([&](fileio::Op op, const std::string&) {
        if (op == fileio::Op::Write && writes++ == syncs) write_start = Clock::now();
        if (op == fileio::Op::Sync) ++syncs, sync_start = Clock::now();
        return 0;
    });
    std::mt19937 rng(2);
    const auto start = Clock::now();
    bool ok = true;
    for (long i = 0; i < saves && ok; ++i) {
        const long recno = 1 + static_cast<long>(rng() % static_cast<unsigned long>(records));
        ok = check(save(t, recno, rng(), &err), err);
        syncing += Clock::now() - sync_start;
        writing += sync_start - write_start;
    }
    const auto total = Clock::now() - start;
    fileio::set_fault_hook({});
    held.close();
    auto us = [&](Clock::duration d) {
        return std::chrono::duration<double, std::micro>(d).count() / saves;
    };
    std::printf("change one record + commit, %ld-record table, %ld saves:\n", records, saves);
    std::printf("  %.1f us per save: sync %.1f us (%.0f%%), the rest %.1f us (of it the write "
                "%.1f us); %.2f syncs and %.2f writes a save\n",
                us(total), us(syncing), 100.0 * us(syncing) / us(total), us(total - syncing),
                us(writing), double(syncs) / saves, double(writes) / saves);
    return ok && syncs == saves;
}

}  // namespace

int main(int argc, char** argv) {
    const long records = argc > 1 ? std::atol(argv[1]) : 1000000;
    const long saves = argc > 2 ? std::atol(argv[2]) : 2000;
    char tmpl[] = "/tmp/raporix-bench-XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    const std::filesystem::path dir = tmpl;
    std::filesystem::current_path(dir);
    std::string err;
    int rc = 1;

    OpenTable held;
    if (check(BINAFAIL("TMBENCH", &err) && db_open("TMBENCH", TM_SPM, &held, &err), err)) {
        const TableRef t = held.get();
        auto start = Clock::now();
        fill(t, records);
        if (check(t.commit(&err), err)) {
            report("append + commit", records, start);

            start = Clock::now();
            long read = 0, total = 0;
            for (t.go_top(); !t.eof(); t.skip()) {
                total += t.getn("Jum_MP") + static_cast<long>(t.get("NAMA_CAL").size());
                ++read;
            }
            report("read back (2 fields each)", read, start);

            start = Clock::now();
            if (check(index_by_candidate_key(t, INDEX_CANDIDATES, &err), err)) {
                report("index on candidate key", records, start);
                start = Clock::now();
                long walked = 0;
                for (t.go_top(); !t.eof(); t.skip()) ++walked;
                report("walk in index order", walked, start);
                rc = read == records && walked == records && total > 0 ? 0 : 1;
            }
        }
    }
    held.close();
    if (rc == 0 && !change_and_commit(100000, saves)) rc = 1;
    std::filesystem::current_path("/");
    std::filesystem::remove_all(dir);
    return rc;
}
