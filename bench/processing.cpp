// The processing run ("4. Proses Semula") over a state-sized result table:
// the table is written with the store first (not timed), then PROSESSEMU
// reads it, works out the three analyses and the class list and puts the
// four tables in place, each whole. Runs in a temporary directory.
// Usage: bench_processing [candidates] [subjects]
#include "analysis/processing.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "analysis/grade.h"
#include "fileset/open_set.h"
#include "fileset/tables.h"
#include "platform/term/keys.h"
#include "platform/store/table.h"
#include "platform/term/term_headless.h"
#include "platform/text/text.h"

namespace {

// A result table as the transfer leaves it: `count` candidates in 40
// classes, each taking 6 to 12 of the subjects, Bahasa Melayu first.
bool write_result_table(const std::string& file, int count, const std::vector<std::string>& codes) {
    // The fixed seed repeats the same table for the same arguments and standard library, so
    // timings of two builds compare like with like. Adding, dropping or reordering a draw shifts
    // the values that follow it.
    std::mt19937 rng{2001};
    std::uniform_int_distribution<int> race{1, 6}, sex{1, 2}, cls{1, 40}, grade{0, 9};
    // The upper bound keeps codes[s] below within the list: 15 codes give 6 to 12 subjects, 8
    // codes give 6 to 8.
    std::uniform_int_distribution<int> taken{6, std::min<int>(int(codes.size()), 12)};
    const std::string grades = "123456789T";
    const auto layout = result_layout(codes);
    // Column positions by field name, so the rows don't depend on the order of the layout; at()
    // throws on a name the layout lacks.
    std::map<std::string, std::size_t> at;
    for (std::size_t i = 0; i < layout.size(); ++i) at[layout[i].name] = i;

    // Values start as empty strings, and a subject the candidate doesn't take keeps its empty MP_
    // field.
    std::vector<RecordValues> records(std::size_t(count), RecordValues(layout.size()));
    // The row number splits into centre and candidate number: n = 12345 gives A1001 and 2345, so
    // no two rows share the pair.
    for (int n = 0; n < count; ++n) {
        RecordValues& v = records[std::size_t(n)];
        auto set = [&](const std::string& field, std::string value) {
            v[at.at(field)] = std::move(value);
        };
        // About one candidate in 50 is absent, with T in each subject taken.
        const bool absent = rng() % 50 == 0;
        set("No_Pusat", "A" + std::to_string(1000 + n / 10000));
        set("No_Calon", std::to_string(n % 10000));
        set("No_Kelas", std::to_string(cls(rng)));
        set("NAMA_CAL", "CALON " + std::to_string(n + 1));
        set("Keturunan", std::to_string(race(rng)));  // "6" now and then: no group of ours
        set("Jantina", std::to_string(sex(rng)));
        set("Kehadiran", absent ? "X" : "H");
        const int subjects = taken(rng);
        std::string own;
        for (int s = 0; s < subjects; ++s) {
            const char g = absent ? 'T' : grades[std::size_t(grade(rng))];
            set("MP_" + codes[std::size_t(s)], std::string(1, g));
            own += g;
        }
        // Worked out from the same grades as were put in the MP_ fields, so the stored totals
        // agree with them.
        const CandidateResult r = candidate_result(own, subjects);
        for (const auto& [name, member] : RESULT_FIELDS)
            set(std::string(name), std::to_string(r.*member));
        set("Jum_MP", std::to_string(subjects));
    }
    std::string err;
    if (!db_create_filled(file, layout, records, &err)) {
        std::fprintf(stderr, "%s\n", err.c_str());
        return false;
    }
    return true;
}

// The set's tables written and opened into `open`.
bool open_set(OpenSet& open, const WorkingFileSet& set, int count, const std::vector<std::string>& codes) {
    std::vector<RecordValues> subjects;
    for (const auto& c : codes) subjects.push_back({c, "Subjek " + c, "1"});
    std::string err;
    const std::string name = trim(set.name);
    // The order matters: the tables are created before they are opened, and the chain stops at the
    // first failure, leaving its message in err.
    bool ok = write_result_table(name, count, codes) &&
              db_create_filled(set.subject_file, subject_layout(), subjects, &err) &&
              db_create(set.class_file, class_layout(), &err) &&
              BINA_PANGK(set.passcount_file, &err) && BINA_GRED(set.grade_file, &err) &&
              BINA_AGREG(set.a1count_file, &err) && db_open(name, WORKFAIL, &open.results, &err) &&
              db_open(set.class_file, KELAS_NO, &open.classes, &err) &&
              db_open(set.subject_file, MP_WORKFAIL, &open.subjects, &err) &&
              db_open(set.passcount_file, PangkatFAIL, &open.pass_counts, &err) &&
              db_open(set.a1count_file, AgregatFAIL, &open.a1_counts, &err) &&
              db_open(set.grade_file, GredFAIL, &open.grades, &err);
    open.files = set;
    // err is still empty when write_result_table failed, as that function prints its own message.
    if (!ok && !err.empty()) std::fprintf(stderr, "%s\n", err.c_str());
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int n_subjects = argc > 2 ? std::atoi(argv[2]) : 15;
    // atoi gives 0 for text that isn't a number, so such arguments end here too.
    if (count <= 0 || n_subjects <= 0 || n_subjects > 99) {
        std::fprintf(stderr, "usage: bench_processing [candidates] [subjects]\n");
        return 2;
    }
    // A writable array, because mkdtemp puts the real name in place of the X's; the same array
    // later names the directory to remove.
    char tmpl[] = "/tmp/raporix-bench-XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    const auto old_dir = std::filesystem::current_path();
    // The table names are relative, so this must come before open_set.
    std::filesystem::current_path(tmpl);

    std::vector<std::string> codes;
    for (int s = 0; s < n_subjects; ++s) codes.push_back(std::to_string(1103 + s));
    const WorkingFileSet set = file_set_of("SPM01");
    int rc = 0;
    OpenSet open;
    if (!open_set(open, set, count, codes)) {
        rc = 1;
    } else {
        HeadlessTerminal term;
        set_terminal(&term);
        double best = 1e100;
        // The runs share one open set, so from the second on the tables already hold the previous
        // run's output.
        for (int run = 0; run < 5; ++run) {
            // Queued before the clock starts, one key for each run's message.
            term.add_key(K_ENTER);  // answers "Data sudah diproses semula !"
            const auto start = std::chrono::steady_clock::now();
            PROSESSEMU(open);
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
            best = std::min(best, took.count());
        }
        // Detached while term still exists, since it is destroyed at the end of this block.
        set_terminal(nullptr);
        // With a best of 0.25 s, 100000 candidates print as 250.0 ms and 400000 candidates/s.
        std::printf(
            "processing run: %d candidates x %d subjects, %ld subject grade rows, "
            "best of 5: %.1f ms, %.0f candidates/s\n",
            count, n_subjects, open.grades->reccount(), best * 1e3, count / best);
    }
    // Reached after a failed open_set too, and ahead of the removal, so no table is still open
    // when its file goes.
    open.close();
    std::filesystem::current_path(old_dir);
    std::filesystem::remove_all(tmpl);
    return rc;
}
