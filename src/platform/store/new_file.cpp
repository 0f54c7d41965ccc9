/*
 * Decides whether an output may take a given name, and writes that output under a temporary name
 * until it is complete. may_replace only inspects what is on disk and changes nothing. A NewFile
 * goes through open, any number of writes and then finish; bytes gather in pending_ and flush
 * moves them to offset written_. An fd_ of zero or more means the temporary file still belongs to
 * the object, so the destructor removes it unless finish succeeded.
 */
#include "platform/store/new_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/store/file_io.h"

namespace {
constexpr std::size_t PIECE = 1 << 16;

bool refuse(std::string* err, const std::string& path, const std::string& why) {
    if (err) *err = "Fail keluaran " + path + " tidak ditulis: " + why + ".";
    return false;
}

// Only s is folded to upper case, so end must be given in capitals.
bool ends_with_any_case(const std::string& s, std::string_view end) {
    if (s.size() < end.size()) return false;
    for (std::size_t i = 0; i < end.size(); ++i) {
        const char c = s[s.size() - end.size() + i];
        if ((c >= 'a' && c <= 'z' ? c - 32 : c) != end[i]) return false;
    }
    return true;
}

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether the entry `st` is one of the tables, under its own name or at
// the end of its links.
bool one_of(const struct stat& st, const std::vector<std::string>& tables) {
    for (const std::string& t : tables) {
        const std::string file = fileio::resolve(fileio::with_default_ext(t, ".DBF"));
        struct stat own, target;
        // Device and inode are compared, not spelling, so another path or a hard link to a table
        // matches too.
        if ((lstat(file.c_str(), &own) == 0 && same_file(own, st)) ||
            (stat(file.c_str(), &target) == 0 && same_file(target, st)))
            return true;
    }
    return false;
}

// Whether the regular file begins with `magic`; -1 when it cannot be read.
int begins_with(const std::string& path, std::string_view magic) {
    const int fd = fileio::open_existing(path, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -1;
    // A file shorter than magic leaves zero bytes at the tail, so "%PD" compares unequal to
    // "%PDF-" and gives 0, not -1.
    std::string head(magic.size(), '\0');
    const long n = fileio::read_at(fd, path, head.data(), head.size(), 0);
    // close may overwrite errno, from which may_replace builds its message.
    const int e = errno;
    close(fd);
    errno = e;
    return n < 0 ? -1 : head == magic;
}

}  // namespace

bool may_replace(const std::string& path, std::string_view magic,
                 const std::vector<std::string>& tables, std::string* err) {
    if (ends_with_any_case(path, ".DBF") || ends_with_any_case(path, ".TMP"))
        return refuse(err, path, "nama yang berakhir dengan .DBF atau .TMP ialah nama jadual atau fail indeks");
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return true;  // a new name, or one the write will report
    // Must come before the symbolic link test, which would otherwise accept a link that is itself
    // the name of a table.
    if (one_of(st, tables)) return refuse(err, path, "fail itu salah satu jadual yang sedang dibaca");
    if (S_ISLNK(st.st_mode)) return true;
    if (S_ISDIR(st.st_mode)) return refuse(err, path, "nama itu ialah direktori");
    if (!S_ISREG(st.st_mode)) return refuse(err, path, "nama itu bukan fail biasa (peranti, FIFO atau soket)");
    if (magic.empty()) return true;
    const int begins = begins_with(path, magic);
    if (begins < 0) {
        if (err) *err = fileio::message(errno, path, "diperiksa");
        return false;
    }
    const char* kind = magic == XLSX_MAGIC ? "buku kerja XLSX" : "PDF";
    return begins == 1 || refuse(err, path, std::string("fail yang sedia ada itu bukan ") + kind);
}

NewFile::NewFile(std::string path) : path_(std::move(path)) {
    const std::size_t slash = path_.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : path_.substr(0, slash + 1);
    // With process id 42, "out/a.pdf" gives "out/.~a.pdf.42"; staying in one directory lets the
    // rename work within one file system.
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
    // On failure pending_ and written_ stay as they were, so a repeated flush writes the same
    // bytes at the same offset.
    if (!fileio::write_at(fd_, path_, pending_.data(), pending_.size(), written_, err)) return false;
    written_ += pending_.size();
    pending_.clear();
    return true;
}

bool NewFile::write(const void* data, std::size_t n, std::string* err) {
    pending_.append(static_cast<const char*>(data), n);
    // The whole buffer goes out, not just PIECE bytes: 65000 held plus 1000 new writes 66000.
    return pending_.size() < PIECE || flush(err);
}

bool NewFile::finish(std::string* err, bool* taken) {
    if (fd_ < 0) return false;
    if (!taken) fileio::keep_mode_of(path_, fd_);
    // The order matters: renaming before the sync could let a crash leave the final name on
    // incomplete data.
    if (!flush(err) || !fileio::sync(fd_, path_, err) ||
        !(taken ? fileio::rename_new(aside_, path_, taken, err) : fileio::rename_over(aside_, path_, err)))
        return false;
    close(fd_);
    // The temporary name is gone by now, so the destructor must find nothing to discard.
    fd_ = -1;
    return true;
}
