// The process's memory as the kernel counts it, for the benchmarks.
#pragma once

#include <cstdlib>
#include <fstream>
#include <string>

// Resets the high-water mark VmHWM to the memory in use now.
inline void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// A figure of /proc/self/status in kB ("VmRSS", "VmHWM", ...).
inline long status_kb(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + key.size());
    return 0;
}
