// Random keys on demand:
//   random_keys [KEYS [SEED]]
// makes a demo working directory under /tmp and feeds KEYS random keys
// (1 000 000 unless given) through the whole program in a child process,
// checking the screen at every key; a crash, a hang (no key finished in
// 10 seconds) or a failed check is reported with the last keys and the
// screen. Exit status 1 on failure.
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "support/random_keys.h"

#include "support/temp_dir.h"

int main(int argc, char** argv) {
    const long keys = argc > 1 ? std::atol(argv[1]) : 1000000;
    const std::uint64_t seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1;
    WorkDir dir("raporix-keys", true);
    std::string why;
    if (!randomkeys::make_demo_here(30, 2001, &why)) {
        std::fprintf(stderr, "%s\n", why.c_str());
        return 2;
    }
    const randomkeys::Outcome o = randomkeys::feed_in_child(seed, keys, 10);
    std::printf("%ld kekunci, %ld semakan, program dimulakan %ld kali, direktori %s\n", o.keys, o.checks,
                o.program_runs, dir.path.c_str());
    for (int k = 0; k < randomkeys::SEEN_KINDS; ++k)
        std::printf("%s%s %ld", k ? ", " : "", randomkeys::seen_name(k), o.seen[std::size_t(k)]);
    std::printf("\n");
    if (!o.failure.empty()) {
        std::printf("GAGAL: %s\n", o.failure.c_str());
        dir.keep = true;
        return 1;
    }
    std::printf("%ld fail cetakan\n", randomkeys::printed_files());
    return 0;
}
