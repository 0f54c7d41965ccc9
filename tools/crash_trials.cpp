// Crash trials on demand:
//   crash_trials [TRIALS [SEED [CANDIDATES_PER_CENTRE]]] [-p] [-v] [-k]
// kills the program with SIGKILL at chosen moments of generated seasons
// (import, saves, transfer, analysis, the editor's pack, the replacing of
// an old set) and checks what is left; -p makes each kill a cut of the
// power (what was not synced is lost too), -v tells every trial, -k keeps
// the trial directories. Exit status 1 when a trial failed.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/crash_trials.h"

int main(int argc, char** argv) {
    crashtrial::Config c;
    c.trials = 1000;
    c.seed = 1;
    std::vector<std::string> numbers;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "-v") c.log = [](const std::string& line) { std::printf("%s\n", line.c_str()); };
        else if (a == "-k") c.keep = true;
        else if (a == "-p") c.power_cut = true;
        else numbers.push_back(a);
    }
    if (numbers.size() > 0) c.trials = std::atoi(numbers[0].c_str());
    if (numbers.size() > 1) c.seed = std::strtoull(numbers[1].c_str(), nullptr, 10);
    if (numbers.size() > 2) c.per_centre = std::atoi(numbers[2].c_str());
    const crashtrial::Summary s = crashtrial::run_trials(c);
    for (const std::string& f : s.failures) std::printf("GAGAL %s\n", f.c_str());
    std::printf("%d percubaan (", s.trials);
    for (int k = 0; k < crashtrial::STAGES; ++k)
        std::printf("%s%s %d", k ? ", " : "", crashtrial::stage_name(crashtrial::Stage(k)), s.by_stage[k]);
    std::printf("), %d dibunuh, %d simpanan disemak, %d jadual dibaca dbfread, %zu kegagalan\n", s.killed,
                s.saves_checked, s.tables_read, s.failures.size());
    return s.failures.empty() ? 0 : 1;
}
