/*
 * Makes a directory with a unique name and removes it on destruction; WorkDir also changes into
 * it.
 */
#include "support/temp_dir.h"

#include <stdlib.h>

#include <stdexcept>
#include <system_error>

TempDir::TempDir(const std::string& prefix, bool in_memory) {
    namespace fs = std::filesystem;
    const fs::path base = in_memory && fs::is_directory("/dev/shm") ? fs::path("/dev/shm")
                                                                    : fs::temp_directory_path();
    // mkdtemp writes over the six X's in place, so name holds the real path afterwards.
    std::string name = (base / (prefix + "-XXXXXX")).string();
    if (!mkdtemp(name.data())) throw std::runtime_error("no temporary directory");
    path = name;
}

TempDir::~TempDir() {
    std::error_code ignored;
    if (!keep) std::filesystem::remove_all(path, ignored);
}

WorkDir::WorkDir(const std::string& prefix, bool in_memory)
    : TempDir(prefix, in_memory), previous(std::filesystem::current_path()) {
    std::filesystem::current_path(path);
}

WorkDir::~WorkDir() {
    std::error_code ignored;
    // Runs before the base destructor, so the directory is left before it is removed.
    std::filesystem::current_path(previous, ignored);
}
