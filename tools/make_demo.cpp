// Makes a demo working directory:
//   make_demo DIR
// DIR gets RAPORIX.CFG with a sample school, the subject master, the
// board tables of two sample centres (DIR/PUSAT1, DIR/PUSAT2) and the
// completed set DEMO01, built by keying every candidate through the
// program's own screens.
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
    const int saved = make_demo_set_here("# Tetapan RAPORIX. Satu tetapan sebaris: NAMA = nilai\n"
                                         "SEKOLAH = SMK Seri Contoh, 43000 Kajang, Selangor\n"
                                         "PENCETAK = FAIL:CETAKAN\n"
                                         "KERTAS = A4\n");
    if (saved < 0) return 1;
    std::printf("Direktori demo %s: set DEMO01 dengan %d calon.\n", argv[1], saved);
    return 0;
}
