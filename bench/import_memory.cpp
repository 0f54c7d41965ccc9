// Peak memory of the import on the largest board tables it accepts: nine
// centres, each a candidate table of 9 999 candidates with the widest
// fields that fit in 8 MB, and a subject table of as many records as fit
// in 8 MB (at most 199 980), every identity card number its own (the
// worst case for the subject look-up). Also a table claiming 29 million records, which
// must be refused at once. Peak memory is the kernel's high-water mark
// (VmHWM), reset after the tables are written; the goal is under 100 MB.
// Usage: bench_import_memory [identity card width] (default 12)
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fileset/datamp.h"
#include "fileset/import.h"
#include "fileset/tables.h"
#include "platform/store/table.h"
#include "memory.h"

namespace fs = std::filesystem;

namespace {


std::string number(long n, int width) {
    std::string s = std::to_string(n);
    return std::string(static_cast<std::size_t>(std::max<int>(0, width - int(s.size()))), '0') + s;
}

constexpr long TABLE_BYTES = 8L << 20;  // the most records a board table may hold

// One centre: candidates 1 to 9 999, identity card numbers of kp_width
// characters, and as many subject records as TABLE_BYTES holds, numbers
// running over the candidates and past them, each code of four
// characters (the most a code may have) in a field as wide as fits.
bool write_centre(const std::string& dir, int centre, int kp_width, std::string* err) {
    fs::create_directories(dir);
    const int rest = int(TABLE_BYTES / 9999) - 1 - kp_width;  // all but the flag and NO_KP
    const int wide = (rest - 1) / 7;
    std::vector<FieldDef> cf = {{"NAMA_CAL", 'C', wide},  {"NO_KP", 'C', kp_width},
                                {"T_LAHIR", 'C', wide},   {"JANTINA", 'C', wide},
                                {"KETURUNAN", 'C', wide}, {"AGAMA", 'C', wide},
                                {"NO_PUSAT", 'C', wide},  {"NO_CALON", 'C', wide},
                                {"NO_KELAS", 'C', rest - 7 * wide}};
    std::vector<RecordValues> c;
    for (long n = 1; n <= 9999; ++n)
        c.push_back({std::string(40, 'N'), number(n, kp_width), "830101", "1", "1", "1",
                     "JA10" + std::to_string(centre), number(n, 4), "5A"});
    if (!db_create_filled(dir + "SPM2K_C.dbf", cf, c, err)) return false;
    const int mp_width = std::max(1, int(TABLE_BYTES / 199980) - 1 - kp_width);
    const long records = std::min(199980L, TABLE_BYTES / (1 + kp_width + mp_width));
    std::vector<RecordValues> m;
    for (long n = 0; n < records; ++n)
        m.push_back({number(n % 199980 + 1, kp_width), number(1100 + n % 40, 4)});
    return db_create_filled(dir + "SPM2K_M.dbf", {{"NO_KP", 'C', kp_width}, {"MP", 'C', mp_width}},
                            m, err);
}

// A subject table whose header claims 29 million records, its records a
// hole in a sparse file.
bool write_claiming(const std::string& dir, std::string* err) {
    fs::create_directories(dir);
    if (!db_create_filled(dir + "SPM2K_M.dbf", {{"NO_KP", 'C', 12}, {"MP", 'C', 61}}, {}, err))
        return false;
    const long count = 29000000;
    std::fstream f(dir + "SPM2K_M.dbf", std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(4);
    for (int b = 0; b < 4; ++b) f.put(static_cast<char>(count >> (8 * b) & 0xFF));
    f.close();
    fs::resize_file(dir + "SPM2K_M.dbf", 97 + 74ull * count);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const int kp_width = argc > 1 ? std::atoi(argv[1]) : 12;
    if (kp_width < 1 || kp_width > 255) {
        std::fprintf(stderr, "usage: bench_import_memory [identity card width 1-255]\n");
        return 2;
    }
    char tmpl[] = "/tmp/raporix-import-memory-XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    fs::current_path(tmpl);
    std::string err;
    // The tables are written by a child, so that what it held is not
    // counted here.
    const pid_t writer = fork();
    if (writer == 0) {
        bool ok = write_subject_master(&err) && write_centre("p1/", 1, kp_width, &err);
        for (int k = 2; ok && k <= 9; ++k)
            fs::copy("p1", "p" + std::to_string(k), fs::copy_options::recursive);
        ok = ok && write_claiming("claim/", &err) &&
             db_create_filled("claim/SPM2K_C.dbf", {{"NO_KP", 'C', 12}}, {}, &err);
        if (!ok) std::fprintf(stderr, "%s\n", err.c_str());
        _exit(ok ? 0 : 1);
    }
    int status = 1;
    if (writer < 0 || waitpid(writer, &status, 0) != writer || status != 0) return 1;
    std::printf("before the import: %ld MB\n", status_kb("VmRSS") / 1024);
    bool ok = true;

    reset_peak();
    const auto t0 = std::chrono::steady_clock::now();
    OpenSet set;
    ok = BINASPM("p1/SPM2K_C.dbf", "p1/SPM2K_M.dbf", "SPM01", "DATAMP.DBF", "TMSPM01.DBF", set, &err);
    const TableRef candidates = set.candidates.get();
    for (int k = 2; ok && k <= 9; ++k) {
        const std::string d = "p" + std::to_string(k) + "/";
        ok = SALINDATA(candidates, d + "SPM2K_C.dbf", d + "SPM2K_M.dbf", &err);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (!ok) std::fprintf(stderr, "import failed: %s\n", err.c_str());
    std::printf("nine centres of 9 999 candidates (identity card C%d): %ld candidates, %.1f s, "
                "peak %ld MB\n",
                kp_width, candidates.reccount(), seconds, status_kb("VmHWM") / 1024);

    reset_peak();
    const auto t1 = std::chrono::steady_clock::now();
    const bool refused = !SALINDATA(candidates, "claim/SPM2K_C.dbf", "claim/SPM2K_M.dbf", &err);
    std::printf("a table claiming 29 000 000 records: %s in %.3f s, peak %ld MB\n  %s\n",
                refused ? "refused" : "IMPORTED",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - t1).count(),
                status_kb("VmHWM") / 1024, err.c_str());
    set.close();
    fs::current_path("/");
    fs::remove_all(tmpl);
    return ok && refused ? 0 : 1;
}
