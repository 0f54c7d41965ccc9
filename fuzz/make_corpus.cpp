// Writes the seed corpus of import_fuzz: sample board tables of one
// centre with a few candidates each, in the fuzz target's input layout
// (see import_fuzz.cpp). Usage: make_corpus DIR
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/sample_board.h"

namespace {

// Binary mode keeps the table bytes exact; a file that cannot be opened gives an empty string, not
// an error.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_corpus DIR\n");
        return 2;
    }
    namespace fs = std::filesystem;
    const fs::path out = argv[1];
    const fs::path scratch = fs::temp_directory_path() / "raporix-corpus";
    fs::create_directories(out);
    struct Seed {
        int candidates;
        std::uint64_t seed;
        bool new_set;
        bool deleted = false;  // the first record of each table marked deleted
    };
    // The third and last seeds make the same board and differ only in the deletion marks.
    const Seed seeds[] = {{1, 1, false}, {2, 2, false}, {4, 3, false}, {3, 4, true}, {4, 3, false, true}};
    for (const Seed& s : seeds) {
        fs::remove_all(scratch);
        std::string err;
        if (!write_sample_board(scratch.string(), 1, s.candidates, s.seed, &err)) {
            std::fprintf(stderr, "%s\n", err.c_str());
            return 1;
        }
        std::string c = read_file(scratch / "PUSAT1/SPM2K_C.dbf");
        std::string m = read_file(scratch / "PUSAT1/SPM2K_M.dbf");
        // Bytes 8 and 9 of a DBF header give its length, low byte first, which is also the offset
        // of the first record; that record's first byte is its deletion flag. Bytes 0x61 0x01
        // would put it at 353.
        if (s.deleted)
            for (std::string* t : {&c, &m})
                (*t)[std::size_t(static_cast<unsigned char>((*t)[8]) | static_cast<unsigned char>((*t)[9]) << 8)] = '*';
        // The size must stay below 0x8000, as the top bit is the import choice: 0x0123 bytes with
        // new_set give 0x8123, written as 0x23 0x81.
        const std::size_t prefix = c.size() | (s.new_set ? 0x8000 : 0);
        std::string input{static_cast<char>(prefix & 0xFF), static_cast<char>(prefix >> 8)};
        input += c + m;
        // The suffix keeps papan-4-3 and papan-4-3-hapus from overwriting each other.
        const std::string name = "papan-" + std::to_string(s.candidates) + "-" +
                                 std::to_string(s.seed) + (s.new_set ? "-baru" : "") +
                                 (s.deleted ? "-hapus" : "");
        std::ofstream(out / name, std::ios::binary) << input;
    }
    fs::remove_all(scratch);
    return 0;
}
