#include "support/demo_set.h"

#include <cstdio>
#include <fstream>

#include "platform/store/store.h"
#include "platform/term/term.h"
#include "platform/term/term_headless.h"
#include "shell/shell.h"
#include "support/autopilot.h"
#include "support/sample_board.h"

int make_demo_set_here(const std::string& settings) {
    std::ofstream("RAPORIX.CFG") << settings;
    std::string err;
    if (!write_sample_board(".", 2, 60, 2001, &err)) {
        std::fprintf(stderr, "%s\n", err.c_str());
        return -1;
    }
    AutopilotPlan plan;
    plan.set_name = "DEMO01";
    plan.scheme = GradeScheme::A1_G9;
    plan.centre_dirs = {"PUSAT1/", "PUSAT2/"};
    plan.seed = 2001;
    plan.max_keys = 100000;
    Autopilot secretary(plan);
    run_headless(secretary, APPSTART);
    db_close_all();
    if (secretary.reached_main_menu()) return secretary.saved();
    std::fprintf(stderr, "Set DEMO01 tidak lengkap (%d calon disimpan).\n%s", secretary.saved(),
                 screen_text().c_str());
    return -1;
}
