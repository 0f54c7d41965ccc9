// libFuzzer target for the board-table reader and the import.
//
// An input is a centre's two board tables: a 2-byte little-endian prefix
// whose low 15 bits give the length of the candidate table SPM2K_C.dbf,
// that many bytes, and the subject table SPM2K_M.dbf in the rest. The top
// bit of the prefix chooses the import: clear, SALINDATA into a candidate
// table that already holds a first centre; set, BINASPM as the first
// centre of a new set. Whatever the bytes, the centre is imported or
// refused with a message, a refused centre leaves the candidate table as
// it was, on disk and in the store, and no board table stays open.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "fileset/datamp.h"
#include "fileset/open_set.h"
#include "fileset/import.h"
#include "support/sample_board.h"
#include "fileset/tables.h"
#include "platform/store/file_io.h"
#include "platform/store/table.h"

namespace {

const char* const CANDIDATES = "TMSPM01.DBF";  // holds the first centre
const char* const NEW_SET = "TMBARU.DBF";       // made by BINASPM
const char* const BOARD_C = "papan/SPM2K_C.dbf";
const char* const BOARD_M = "papan/SPM2K_M.dbf";
const char* const MASTER = "DATAMP.DBF";

[[noreturn]] void broken(const std::string& what) {
    std::fprintf(stderr, "import_fuzz: %s\n", what.c_str());
    std::abort();
}

void check(bool ok, const std::string& what) {
    if (!ok) broken(what);
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_file(const std::string& path, const std::uint8_t* data, std::size_t n) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(n));
    check(out.good(), "cannot write " + path);
}

// Whether a table holds the file open: an open of it cannot take the
// exclusive lock.
bool held(const char* file) {
    const int fd = open(file, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    const bool free = fileio::lock_exclusive(fd);
    close(fd);
    return !free;
}

void open_first_centre(OpenSet& set) {
    std::string err;
    check(db_open(CANDIDATES, TM_SPM, &set.candidates, &err), err);
    check(db_open(MASTER, MP_TM_SPM, &set.master, &err), err);
}

// The state every input starts from: a working directory (in memory when
// /dev/shm is there, since every table write is synced) with the subject
// master and a candidate table holding one sample centre, open in `open`.
struct Start {
    std::string candidates;  // the bytes of CANDIDATES
    long count = 0;
    OpenSet open;

    Start() {
        std::filesystem::path base = std::filesystem::is_directory("/dev/shm")
                                         ? std::filesystem::path("/dev/shm")
                                         : std::filesystem::temp_directory_path();
        std::string dir = (base / "raporix-fuzz-XXXXXX").string();
        check(mkdtemp(dir.data()) != nullptr, "no working directory");
        std::filesystem::current_path(dir);
        static std::string made;
        made = dir;
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(made, ignored);
        });
        std::filesystem::create_directories("papan");
        std::string err;
        check(write_subject_master(&err), err);
        check(write_sample_board(".", 1, 3, 1, &err), err);
        OpenSet first;
        check(BINASPM("PUSAT1/SPM2K_C.dbf", "PUSAT1/SPM2K_M.dbf", "SPM01", MASTER,
                      CANDIDATES, first, &err),
              err);
        check(first.close(&err), err);
        candidates = read_file(CANDIDATES);
        open_first_centre(open);
        count = open.candidates->reccount();
    }
};

// Back to the first centre alone after an import that went in.
void restore(Start& s) {
    std::string err;
    check(s.open.close(&err), err);
    std::ofstream(CANDIDATES, std::ios::binary | std::ios::trunc) << s.candidates;
    open_first_centre(s.open);
}

void into_first_centre(Start& s) {
    std::string err;
    const TableRef candidates = s.open.candidates.get();
    const bool imported = SALINDATA(candidates, BOARD_C, BOARD_M, &err);
    check(!held(BOARD_C) && !held(BOARD_M), "a board table left open");
    check(held(CANDIDATES), "the candidate table closed");
    if (imported) {
        check(candidates.reccount() >= s.count, "candidates lost by an import");
        return restore(s);
    }
    check(!err.empty(), "a centre refused without a message");
    check(candidates.reccount() == s.count, "a refused centre changed the candidate table in the store");
    check(read_file(CANDIDATES) == s.candidates, "a refused centre changed " + std::string(CANDIDATES));
}

void as_new_set(Start& s) {
    std::string err;
    check(s.open.close(&err), err);
    OpenSet made;
    const bool imported = BINASPM(BOARD_C, BOARD_M, "BARU", MASTER, NEW_SET, made, &err);
    check(!held(BOARD_C) && !held(BOARD_M), "a board table left open");
    if (imported) {
        check(made.candidates && made.master && held(NEW_SET) && held(MASTER),
              "a new set without its tables open");
    } else {
        check(!err.empty(), "a first centre refused without a message");
        check(!made.candidates && !made.master && !held(NEW_SET) && !held(MASTER),
              "a refused first centre left tables open");
    }
    check(made.close(&err), err);
    std::remove(NEW_SET);
    check(read_file(CANDIDATES) == s.candidates, "a new set changed another set's table");
    open_first_centre(s.open);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Start start;
    if (size < 2) return 0;
    const std::size_t prefix = data[0] | std::size_t(data[1]) << 8;
    const bool new_set = (prefix & 0x8000) != 0;
    const std::size_t c_len = std::min(prefix & 0x7FFF, size - 2);
    write_file(BOARD_C, data + 2, c_len);
    write_file(BOARD_M, data + 2 + c_len, size - 2 - c_len);
    if (new_set) as_new_set(start);
    else into_first_centre(start);
    return 0;
}
