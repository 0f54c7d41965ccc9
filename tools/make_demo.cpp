// Makes a demo working directory:
//   make_demo DIR
// DIR gets RAPORIX.CFG with a sample school, the subject master, the
// board tables of two sample centres of a season graded 1A to 9G
// (DIR/PUSAT1, DIR/PUSAT2) with their completed set DEMO01, and of two
// of a season graded A+ to G (DIR/PUSAT3, DIR/PUSAT4) with DEMO25, each
// built by keying every candidate through the program's own screens.
#include <cstdio>
#include <filesystem>

#include "support/demo_set.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "guna: %s DIREKTORI\n", argv[0]);
        return 2;
    }
    namespace fs = std::filesystem;
    fs::create_directories(argv[1]);
    fs::current_path(argv[1]);
    int saved_today = 0;
    const int saved = make_demo_set_here("# Tetapan RAPORIX. Satu tetapan sebaris: NAMA = nilai\n"
                                         "SEKOLAH = SMK Seri Contoh, 43000 Kajang, Selangor\n"
                                         "PENCETAK = FAIL:CETAKAN\n"
                                         "KERTAS = A4\n",
                                         &saved_today);
    if (saved < 0) return 1;
    std::printf("Direktori demo %s: set DEMO01 dengan %d calon, set DEMO25 dengan %d calon.\n",
                argv[1], saved, saved_today);
    return 0;
}
