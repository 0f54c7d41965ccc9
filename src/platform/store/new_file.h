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
#include <string_view>
#include <vector>

// The first bytes of the files the subcommands write, by which an
// existing file under an output's name is known to be one they may
// replace.
inline constexpr std::string_view PDF_MAGIC = "%PDF-";
inline constexpr std::string_view XLSX_MAGIC = "PK\x03\x04";

// Whether a new file may take the name `path`: false with a Malay
// message when it must not, because the name is one of `tables` (the
// tables being read, as typed), ends in ".DBF" or ".TMP" (the names of
// tables and index files), stands for something that is not a regular
// file, or for a file whose first bytes are not `magic` ("" takes any
// regular file). A symbolic link is allowed: it is replaced itself.
bool may_replace(const std::string& path, std::string_view magic,
                 const std::vector<std::string>& tables, std::string* err);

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
    // final name. With `taken`, the final name must be free: a file that
    // has it by then is left alone, and *taken is set (false, no message).
    bool finish(std::string* err, bool* taken = nullptr);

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
