// Makes a demo working directory:
//   make_demo DIR
// DIR gets RAPORIX.CFG with a sample school, the subject master, the
// board tables of two sample centres (DIR/PUSAT1, DIR/PUSAT2) and the
// completed set DEMO01, built by keying every candidate through the
// program's own screens.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/sample_board.h"
#include "platform/term/screen.h"
#include "support/autopilot.h"
#include "shell/shell.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "guna: %s DIREKTORI\n", argv[0]);
        return 2;
    }
    namespace fs = std::filesystem;
    fs::create_directories(argv[1]);
    fs::current_path(argv[1]);
    std::ofstream("RAPORIX.CFG") << "# Tetapan RAPORIX. Satu tetapan sebaris: NAMA = nilai\n"
                                    "SEKOLAH = SMK Seri Contoh, 43000 Kajang, Selangor\n"
                                    "PENCETAK = FAIL:CETAKAN\n"
                                    "KERTAS = A4\n";
    std::string err;
    if (!write_sample_board(".", 2, 60, 2001, &err)) {
        std::fprintf(stderr, "%s\n", err.c_str());
        return 1;
    }
    AutopilotPlan plan;
    plan.set_name = "DEMO01";
    plan.centre_dirs = {"PUSAT1/", "PUSAT2/"};
    plan.seed = 2001;
    plan.max_keys = 100000;
    Autopilot secretary(plan);
    run_headless(secretary, APPSTART);
    if (!secretary.reached_main_menu()) {
        std::fprintf(stderr, "Set DEMO01 tidak lengkap (%d calon disimpan).\n%s", secretary.saved(),
                     screen_text().c_str());
        return 1;
    }
    std::printf("Direktori demo %s: set DEMO01 dengan %d calon.\n", argv[1], secretary.saved());
    return 0;
}
