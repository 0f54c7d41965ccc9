#include "summary/new_file.h"

#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/store/store.h"

namespace {
constexpr std::size_t PIECE = 1 << 16;
}

NewFile::NewFile(std::string path) : path_(std::move(path)) {
    const std::size_t slash = path_.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : path_.substr(0, slash + 1);
    // For "out/a.pdf" in process 42 this gives "out/.~a.pdf.42"; staying in the same directory
    // matters because a rename cannot cross file systems.
    aside_ = dir + ".~" + path_.substr(dir.size()) + "." + std::to_string(getpid());
}

NewFile::~NewFile() {
    if (fd_ < 0) return;
    close(fd_);
    fileio::discard_file(aside_);
}

bool NewFile::open(std::string* err) {
    fileio::discard_file(aside_);  // left by a run of this process id that died
    fd_ = fileio::create_new(aside_, nullptr);
    // Held while it is written, so that no later run takes it for one left behind.
    if (fd_ >= 0) return fileio::lock_exclusive(fd_), true;
    if (err) *err = fileio::message(errno, path_, "dicipta");  // named as the user knows it
    return false;
}

bool NewFile::flush(std::string* err) {
    if (pending_.empty()) return true;
    if (!fileio::write_at(fd_, path_, pending_.data(), pending_.size(), written_, err)) return false;
    written_ += pending_.size();
    pending_.clear();
    return true;
}

bool NewFile::write(const void* data, std::size_t n, std::string* err) {
    pending_.append(static_cast<const char*>(data), n);
    return pending_.size() < PIECE || flush(err);
}

bool NewFile::finish(std::string* err) {
    if (fd_ < 0) return false;
    fileio::keep_mode_of(path_, fd_);
    if (!flush(err) || !fileio::sync(fd_, path_, err) || !fileio::rename_over(aside_, path_, err))
        return false;
    close(fd_);
    fd_ = -1;
    return true;
}
