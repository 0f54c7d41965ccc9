// Reading the largest candidate sheet a centre may have: 9 999
// candidates of 10 subjects each with their grades, as a workbook (shared
// strings, as spreadsheet programs write them) and as a CSV file, read,
// checked and appended to a new candidate table, as the new-set dialog
// does. Time is wall-clock; peak memory is the kernel's high-water mark
// (VmHWM), reset after the sheets are written. Goals: under 1 second and
// under 100 MB for each.
// Usage: bench_candidate_sheet [candidates] (default 9999)
#include <sys/wait.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "entry/candidate_sheet.h"
#include "fileset/datamp.h"
#include "fileset/import.h"
#include "fileset/tables.h"
#include "platform/store/table.h"
#include "memory.h"

namespace fs = std::filesystem;

namespace {

constexpr int SUBJECTS = 10;
const char* const CODES[SUBJECTS] = {"1103", "1119", "1223", "1249", "1449",
                                     "1511", "3472", "4531", "4541", "4551"};
const char* const GRADES[] = {"A+", "A", "A-", "B+", "B", "C+", "C", "D", "E", "G"};

std::string digits(long n, int width) {
    std::string s = std::to_string(n);
    return std::string(std::size_t(std::max<int>(0, width - int(s.size()))), '0') + s;
}

// Row n's cells: centre, number, name, IC number, sex, race, class,
// attendance, then the grades.
std::vector<std::string> row_of(long n) {
    std::vector<std::string> r = {"JEA01", digits(n, 4), "NUR AISYAH BINTI " + std::to_string(n),
                                  "0803" + digits(n, 8), n % 2 ? "L" : "P",
                                  n % 5 == 0 ? "Cina" : "Melayu", "5" + std::string(1, char('A' + n % 6)),
                                  "H"};
    for (int s = 0; s < SUBJECTS; ++s) r.push_back(GRADES[(n + s) % 10]);
    return r;
}

std::vector<std::string> header() {
    std::vector<std::string> h = {"No Pusat", "Angka Giliran", "Nama",  "No KP",
                                  "Jantina",  "Keturunan",     "Kelas", "Kehadiran"};
    for (const char* c : CODES) h.push_back(c);
    return h;
}

bool write_xlsx(const std::string& path, long candidates) {
    lxw_workbook* wb = workbook_new(path.c_str());
    if (!wb) return false;
    lxw_worksheet* ws = workbook_add_worksheet(wb, "CALON");
    const auto put = [&](long row, const std::vector<std::string>& cells) {
        for (std::size_t c = 0; c < cells.size(); ++c)
            worksheet_write_string(ws, lxw_row_t(row), lxw_col_t(c), cells[c].c_str(), nullptr);
    };
    put(0, header());
    for (long n = 1; n <= candidates; ++n) put(n, row_of(n));
    return workbook_close(wb) == LXW_NO_ERROR;
}

bool write_csv(const std::string& path, long candidates) {
    std::ofstream out(path, std::ios::binary);
    const auto put = [&](const std::vector<std::string>& cells) {
        for (std::size_t c = 0; c < cells.size(); ++c) out << (c ? ";" : "") << cells[c];
        out << "\r\n";
    };
    put(header());
    for (long n = 1; n <= candidates; ++n) put(row_of(n));
    return bool(out);
}

// Reads, checks and appends the sheet to a new candidate table; the
// candidates appended, or -1.
long import_one(const std::string& sheet, const std::string& table) {
    std::string err;
    const SheetCheck check = check_candidate_sheet(sheet, GradeScheme::APLUS_G);
    if (check.fault_count) {
        std::fprintf(stderr, "%s: %zu faults, first: %s\n", sheet.c_str(), check.fault_count,
                     check.faults.empty() ? "" : check.faults[0].c_str());
        return -1;
    }
    OpenSet set;
    if (!make_candidate_table("DATAMP.DBF", table, GradeScheme::APLUS_G, set, check.append, &err)) {
        std::fprintf(stderr, "%s\n", err.c_str());
        return -1;
    }
    return set.candidates->reccount();
}

}  // namespace

int main(int argc, char** argv) {
    const long candidates = argc > 1 ? std::atol(argv[1]) : 9999;
    if (candidates < 1 || candidates > 9999) {
        std::fprintf(stderr, "usage: bench_candidate_sheet [candidates 1-9999]\n");
        return 2;
    }
    char tmpl[] = "/tmp/raporix-sheet-bench-XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    fs::current_path(tmpl);
    // The sheets are written by a child, so that what it held is not counted here.
    const pid_t writer = fork();
    if (writer == 0) {
        std::string err;
        const bool ok = write_subject_master(&err) && write_xlsx("CALON.xlsx", candidates) &&
                        write_csv("CALON.csv", candidates);
        if (!ok) std::fprintf(stderr, "the sheets could not be written %s\n", err.c_str());
        _exit(ok ? 0 : 1);
    }
    int status = 1;
    if (writer < 0 || waitpid(writer, &status, 0) != writer || status != 0) return 1;
    // Each sheet in a process of its own, so that neither counts what the
    // other left.
    int failed = 0;
    for (const char* sheet : {"CALON.xlsx", "CALON.csv"}) {
        const pid_t reader = fork();
        if (reader == 0) {
            reset_peak();
            const long before = status_kb("VmHWM");
            const auto t0 = std::chrono::steady_clock::now();
            const long n = import_one(sheet, std::string("TM") + sheet + ".DBF");
            const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            const double peak = double(status_kb("VmHWM")) / 1024;
            const bool met = n == candidates && s < 1 && peak < 100;
            std::printf("%-10s %7.0f kB  %ld candidates x %d subjects: %.3f s, peak %.1f MB (%.1f MB "
                        "before)%s\n",
                        sheet, double(fs::file_size(sheet)) / 1024, n, SUBJECTS, s, peak,
                        double(before) / 1024, met ? "" : "  GOAL MISSED");
            std::fflush(stdout);
            _exit(met ? 0 : 1);
        }
        failed += reader < 0 || waitpid(reader, &status, 0) != reader || status != 0;
    }
    fs::current_path("/");
    fs::remove_all(tmpl);
    return failed ? 1 : 0;
}
