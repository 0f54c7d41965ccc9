// Test helpers for the table store: a fresh temporary current directory
// per test, raw file access, the independent reader (python3-dbfread) and
// an independent writer (python3-dbf) run through /usr/bin/python3.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/store/file_io.h"
#include "platform/store/table.h"
#include "support/table_reader.h"
#include "support/temp_dir.h"

namespace dbftest {

// Runs each test in a directory of its own, made current, and leaves no
// table open and no fault injector behind.
class InTempDir : public ::testing::Test {
protected:
    void SetUp() override {
        work_.emplace("raporix-test");
        dir_ = work_->path;
    }
    void TearDown() override { fileio::set_fault_hook({}); }
    // By now the fixture's own holders have closed their tables (its
    // members go before this); what is left is what the store's own tests
    // opened in work areas without a holder.
    ~InTempDir() override {
        db_close_all();
        work_.reset();
    }
    std::string dir_;

private:
    std::optional<WorkDir> work_;
};

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::uint32_t header_count(const std::string& path) {
    std::string b = read_file(path);
    if (b.size() < 8) return 0;
    auto u = [&](int i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(b[i])); };
    return u(4) | u(5) << 8 | u(6) << 16 | u(7) << 24;
}

inline std::string hex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

inline std::string unhex(const std::string& h) {
    std::string out;
    for (std::size_t i = 0; i + 1 < h.size(); i += 2)
        out += static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16));
    return out;
}

// Writes a record's deletion flag by hand: byte 0 of record n (from 1),
// which the store writes only as blank or "*".
inline void write_flag(const std::string& file, std::uint32_t n, char flag) {
    std::string b = read_file(file);
    auto u16 = [&](std::size_t at) {
        return std::size_t(std::uint8_t(b[at]) | std::uint8_t(b[at + 1]) << 8);
    };
    b.at(u16(8) + (n - 1) * u16(10)) = flag;
    write_file(file, b);
}

// Runs a Python script with Debian's interpreter; its standard output.
inline std::string run_python(const std::string& script, const std::string& args, bool* ok) {
    const std::string py = "/usr/bin/python3";
    if (access(py.c_str(), X_OK) != 0) {
        ADD_FAILURE() << "these tests need " << py
                      << " with python3-dbfread and python3-dbf (apt-get install -y "
                         "python3-dbfread python3-dbf)";
        *ok = false;
        return {};
    }
    static int serial = 0;
    const std::string base = "py" + std::to_string(getpid()) + "_" + std::to_string(++serial);
    write_file(base + ".py", script);
    const std::string cmd = py + " -W ignore " + base + ".py " + args + " > " + base + ".out 2>&1";
    int rc = std::system(cmd.c_str());
    std::string out = read_file(base + ".out");
    std::remove((base + ".py").c_str());
    std::remove((base + ".out").c_str());
    *ok = rc == 0;
    if (!*ok) ADD_FAILURE() << "python failed: " << cmd << "\n" << out;
    return out;
}

using ReadField = tablereader::Field;
using ReadTable = tablereader::Table;

// What python3-dbfread sees in a table (see support/table_reader.h); a
// reader that does not run fails the test.
inline ReadTable dbfread(const std::string& path) {
    ReadTable t = tablereader::read(path);
    if (!t.ok) ADD_FAILURE() << "python3-dbfread: " << t.why;
    return t;
}

// Rows of a table as python3-dbfread reads them (the live ones, or those
// marked deleted): field name to the value's bytes.
using ReadRows = std::vector<std::map<std::string, std::string>>;
inline ReadRows dbfread_rows(const std::string& path, bool deleted = false) {
    const ReadTable t = dbfread(path);
    ReadRows rows;
    for (const auto& values : deleted ? t.deleted : t.live) {
        auto& r = rows.emplace_back();
        for (std::size_t i = 0; i < values.size() && i < t.fields.size(); ++i)
            r[t.fields[i].name] = unhex(values[i]);
    }
    return rows;
}

}  // namespace dbftest
