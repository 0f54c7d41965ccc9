// Test helpers for the table store: a fresh temporary current directory
// per test, raw file access, and Debian's independent dBASE readers and
// writers (python3-dbfread, python3-dbf) run through /usr/bin/python3.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/store/file_io.h"
#include "platform/store/table.h"

namespace dbftest {

// Runs each test in a directory of its own, made current, and leaves no
// table open and no fault injector behind.
class InTempDir : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/raporix-test-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
    }
    void TearDown() override {
        db_close_all();
        fileio::set_fault_hook({});
        std::filesystem::current_path(old_);
        std::filesystem::remove_all(dir_);
    }
    std::string dir_;
    std::filesystem::path old_;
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

struct ReadField {
    std::string name;
    char type;
    int width;
    int decimals;
};

// What python3-dbfread sees in a table: fields, then the records not
// marked deleted and those marked deleted, each value as hex of its bytes.
struct ReadTable {
    bool ok = false;
    std::vector<ReadField> fields;
    std::vector<std::vector<std::string>> live, deleted;
};

inline ReadTable dbfread(const std::string& path) {
    static const char* script = R"(
import sys, binascii
try:
    from dbfread import DBF
except ImportError:
    print("python3-dbfread is missing: apt-get install -y python3-dbfread"); sys.exit(2)
t = DBF(sys.argv[1], encoding='cp437', raw=True)
for f in t.fields:
    print('F', f.name, f.type, f.length, f.decimal_count)
def row(tag, r):
    print(tag, ' '.join(binascii.hexlify(v).decode() or '-' for v in r.values()))
for r in t: row('L', r)
for r in t.deleted: row('D', r)
)";
    ReadTable t;
    std::istringstream out(run_python(script, "'" + path + "'", &t.ok));
    std::string line;
    while (std::getline(out, line)) {
        std::istringstream in(line);
        std::string tag;
        in >> tag;
        if (tag == "F") {
            ReadField f;
            in >> f.name >> f.type >> f.width >> f.decimals;
            t.fields.push_back(f);
        } else if (tag == "L" || tag == "D") {
            std::vector<std::string> values;
            for (std::string v; in >> v;) values.push_back(v == "-" ? "" : v);
            (tag == "L" ? t.live : t.deleted).push_back(values);
        }
    }
    return t;
}

}  // namespace dbftest
