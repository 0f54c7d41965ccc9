#include "support/demo_set.h"

#include <cstdio>
#include <fstream>

#include "platform/store/store.h"
#include "platform/term/term.h"
#include "platform/term/term_headless.h"
#include "shell/shell.h"
#include "support/autopilot.h"
#include "support/sample_board.h"

namespace {

// Keys a whole season through the program's own screens, from "Fail Baru"
// to the main menu; the candidates saved, or -1 with what the screen
// showed.
int key_season(const std::string& name, GradeScheme scheme, std::vector<std::string> centres,
               std::uint64_t seed) {
    AutopilotPlan plan;
    plan.set_name = name;
    plan.scheme = scheme;
    plan.centre_dirs = std::move(centres);
    plan.seed = seed;
    plan.max_keys = 100000;
    Autopilot secretary(plan);
    run_headless(secretary, APPSTART);
    if (secretary.reached_main_menu()) return secretary.saved();
    std::fprintf(stderr, "Set %s tidak lengkap (%d calon disimpan).\n%s", name.c_str(),
                 secretary.saved(), screen_text().c_str());
    return -1;
}

}  // namespace

int make_demo_set_here(const std::string& settings, int* saved_today) {
    std::ofstream("RAPORIX.CFG") << settings;
    std::string err;
    if (!write_sample_board(".", 2, 60, 2001, &err) ||
        (saved_today && !write_todays_sample_board(".", 3, 2, 75, 2025, &err))) {
        std::fprintf(stderr, "%s\n", err.c_str());
        return -1;
    }
    // DEMO01 last: the index files left in the directory are its own, as
    // in a demo directory that holds it alone.
    if (saved_today) {
        *saved_today = key_season("DEMO25", GradeScheme::APLUS_G, {"PUSAT3/", "PUSAT4/"}, 2025);
        if (*saved_today < 0) return -1;
    }
    return key_season("DEMO01", GradeScheme::A1_G9, {"PUSAT1/", "PUSAT2/"}, 2001);
}
