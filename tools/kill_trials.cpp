// Kill trials of editor sessions and of the subcommands, on demand:
//   kill_trials [EDITOR_TRIALS [SUBCOMMAND_TRIALS [SEED]]] [-p] [-v] [-k]
// ends each editor session with SIGKILL at a chosen file operation (-p:
// with a cut of the power there too) and each `eksport` or `ringkasan`
// run after a chosen delay, then opens the set again (or runs the
// subcommand again) and checks that the analyses agree with the result
// table and that nothing a writer put aside outlives it. -v tells every
// trial, -k keeps the trial directories. Exit status 1 when a trial failed.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/kill_trials.h"

int main(int argc, char** argv) {
    killtrial::Config c;
    c.editor_trials = 200;
    c.subcommand_trials = 100;
    std::vector<std::string> numbers;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "-v") c.log = [](const std::string& line) { std::printf("%s\n", line.c_str()); };
        else if (a == "-k") c.keep = true;
        else if (a == "-p") c.power_cut = true;
        else numbers.push_back(a);
    }
    if (numbers.size() > 0) c.editor_trials = std::atoi(numbers[0].c_str());
    if (numbers.size() > 1) c.subcommand_trials = std::atoi(numbers[1].c_str());
    if (numbers.size() > 2) c.seed = std::strtoull(numbers[2].c_str(), nullptr, 10);
    const killtrial::Summary s = killtrial::run_trials(c);
    for (const std::string& f : s.failures) std::printf("GAGAL %s\n", f.c_str());
    std::printf("%d percubaan editor, %d percubaan subperintah, %d dibunuh, %d diproses semula semasa "
                "dibuka, %d analisis dibandingkan, %d keluaran disemak, %d jadual dibaca dbfread, %zu "
                "kegagalan\n",
                s.editor_trials, s.subcommand_trials, s.killed, s.reprocessed, s.analyses_checked,
                s.outputs_checked, s.tables_read, s.failures.size());
    return s.failures.empty() ? 0 : 1;
}
