// The in-memory analysis pass (pass-count, 1A-count and subject grade
// tables) over a state-sized set of synthetic candidates.
// Usage: bench_analysis [candidates] [subjects]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "analysis/analyses.h"

namespace {

// The fixed seed makes repeated runs with the same arguments measure the same records. Class
// numbers run from 1 to `classes`, matching the codes main() builds.
std::vector<ResultRecord> synthetic_records(int count, int subjects, int classes) {
    std::mt19937 rng{2001};
    std::uniform_int_distribution<int> race{1, 6}, sex{1, 2}, cls{0, classes - 1};
    std::uniform_int_distribution<int> grade{0, 10}, taken{6, std::min(subjects, 12)};
    const std::string codes = "123456789T";
    std::vector<ResultRecord> records(count);
    for (auto& r : records) {
        r.NO_KELAS = std::to_string(cls(rng) + 1);
        r.KETURUNAN = char('0' + race(rng));  // "6" now and then: outside the table
        r.JANTINA = char('0' + sex(rng));
        r.KEHADIRAN = rng() % 50 == 0 ? 'X' : 'H';
        // the candidate takes the first `n` subjects, Bahasa Melayu first
        int n = taken(rng);
        // One slot per subject, in the order of main()'s subject list; a blank marks a subject not
        // taken.
        r.grades.assign(subjects, ' ');
        std::string own;
        for (int s = 0; s < n; ++s) {
            // The draw runs from 0 to 10 and the remainder folds 10 onto 0, so '1' comes up in 2
            // of 11 draws and each other code in 1.
            char g = r.KEHADIRAN == 'X' ? 'T' : codes[grade(rng) % 10];
            r.grades[s] = g;
            own += g;
        }
        r.JUM_MP = n;
        // `own` leaves out the blanks, so its length equals `n`.
        r.result = candidate_result(own, n);
    }
    return records;
}

}  // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int n_subjects = argc > 2 ? std::atoi(argv[2]) : 15;
    // atoi gives 0 for text that is no number, so such arguments end here too.
    if (count <= 0 || n_subjects <= 0) {
        std::fprintf(stderr, "usage: bench_analysis [candidates] [subjects]\n");
        return 2;
    }
    const int n_classes = 40;

    auto records = synthetic_records(count, n_subjects, n_classes);
    std::vector<SubjectRow> subjects;
    for (int s = 0; s < n_subjects; ++s)
        subjects.push_back({std::to_string(1103 + s), "Subjek " + std::to_string(s + 1)});
    std::vector<std::string> class_codes;
    for (int c = 1; c <= n_classes; ++c) class_codes.push_back(std::to_string(c));
    const auto classes = DAPAT_KELA(class_codes);

    double best = 1e100;
    std::size_t rows = 0;
    // The fastest run counts, as the one least disturbed by other load.
    for (int run = 0; run < 5; ++run) {
        auto start = std::chrono::steady_clock::now();
        auto pangkat = ANAL_PANGK(records, classes);
        auto agregat = ANAL_AGREG(records);
        auto gred = ANAL_SUBJE(records, subjects, classes);
        // Read while the three tables still exist, so freeing them is not timed.
        std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
        rows = pangkat.size() + agregat.size() + gred.size();
    }
    // `best` is in seconds: 0.05 with 100000 candidates prints 50.0 ms and 2000000 candidates/s.
    std::printf("analysis pass: %d candidates x %d subjects, %zu rows, best of 5: %.1f ms, "
                "%.0f candidates/s\n",
                count, n_subjects, rows, best * 1e3, count / best);
    return 0;
}
