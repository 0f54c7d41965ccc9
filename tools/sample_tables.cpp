// Writes sample registration tables of the examination board:
//   sample_tables OUT CENTRES CANDIDATES SEED
// gives OUT/PUSAT1 ... OUT/PUSATn, each with SPM2K_C.dbf and SPM2K_M.dbf.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/sample_board.h"

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "guna: %s DIREKTORI BIL_PUSAT BIL_CALON BENIH\n", argv[0]);
        return 2;
    }
    const int centres = std::atoi(argv[2]);
    const int candidates = std::atoi(argv[3]);
    const unsigned long long seed = std::strtoull(argv[4], nullptr, 10);
    if (centres < 1 || centres > 9 || candidates < 1 || candidates > 9999) {
        std::fprintf(stderr, "Bilangan pusat 1 hingga 9, bilangan calon 1 hingga 9999.\n");
        return 2;
    }
    std::string err;
    if (!write_sample_board(argv[1], centres, candidates, seed, &err)) {
        std::fprintf(stderr, "%s\n", err.c_str());
        return 1;
    }
    std::printf("%d pusat, %d calon setiap satu, ditulis di %s\n", centres, candidates, argv[1]);
    return 0;
}
