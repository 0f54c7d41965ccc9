// The one temporary directory of the tests, trials and tools: fresh, of
// its own, and removed with everything in it at the end (unless kept).
#pragma once

#include <filesystem>
#include <string>

struct TempDir {
    // Under the system's temporary directory, or in memory (/dev/shm,
    // where syncs cost nothing and a killed process still leaves what it
    // wrote) when the system has it and `in_memory` asks for it. Throws
    // when no directory can be made.
    explicit TempDir(const std::string& prefix = "raporix", bool in_memory = false);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string operator/(const std::string& name) const { return path + "/" + name; }

    std::string path;
    bool keep = false;
};

// A temporary directory that is the current one for its life.
struct WorkDir : TempDir {
    explicit WorkDir(const std::string& prefix = "raporix", bool in_memory = false);
    ~WorkDir();

    std::filesystem::path previous;
};
