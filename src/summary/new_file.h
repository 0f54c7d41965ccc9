// A file written under a temporary name beside its final one and put in
// place of the final name only when complete, so that a failure or a
// crash never leaves half a file under that name; it keeps the
// permissions of the file it replaces. The temporary file is locked
// while it is written (see fileio::remove_left_behind). Writes, the sync
// and the rename go through the file layer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class NewFile {
public:
    explicit NewFile(std::string path);
    ~NewFile();  // not finished: the temporary file goes
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    // Creates the temporary file ("." + "~" + name + "." + pid, beside).
    bool open(std::string* err);
    // Appends bytes (collected, written in large pieces).
    bool write(const void* data, std::size_t n, std::string* err);
    bool write(const std::string& s, std::string* err) { return write(s.data(), s.size(), err); }
    // Writes what is collected, syncs the file and renames it over the
    // final name.
    bool finish(std::string* err);

    const std::string& path() const { return path_; }
    // The temporary name, for a library that writes the file itself.
    const std::string& temporary() const { return aside_; }

private:
    bool flush(std::string* err);

    std::string path_, aside_;
    int fd_ = -1;
    std::uint64_t written_ = 0;
    std::string pending_;
};
