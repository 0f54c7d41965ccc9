#include "platform/store/file_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace fileio {

bool each_entry(const std::string& dir, const std::function<void(const char* name)>& fn) {
    struct Closer {
        DIR* d;
        ~Closer() {
            if (d) closedir(d);
        }
    } open_dir{opendir(dir.empty() ? "." : dir.c_str())};
    if (!open_dir.d) return false;
    while (dirent* e = readdir(open_dir.d)) fn(e->d_name);
    return true;
}

namespace {

struct InstalledHook {
    FaultHook hook;
    Asked asked = Asked::Changes;
};
InstalledHook& fault_hook() {
    static InstalledHook installed;
    return installed;
}

// The open SyncBatch's notes: files and directories to sync, each once,
// in the order first noted.
struct PutOff {
    bool files_too = true;
    std::vector<std::string> files, dirs;
};
std::unique_ptr<PutOff>& open_batch() {
    static std::unique_ptr<PutOff> batch;
    return batch;
}
PutOff* put_off() { return open_batch().get(); }

void note(std::vector<std::string>& list, const std::string& path) {
    if (std::find(list.begin(), list.end(), path) == list.end()) list.push_back(path);
}

// True when the open batch takes this file sync over.
bool file_sync_put_off(const std::string& path) {
    PutOff* b = put_off();
    if (!b || !b->files_too) return false;
    note(b->files, path);
    return true;
}

// 0 when the operation may go ahead, else the errno it fails with.
int injected(Op op, const std::string& path) {
    const InstalledHook& h = fault_hook();
    const bool asked = (op != Op::Open && op != Op::Read) || h.asked == Asked::ChangesOpensReads;
    return h.hook && asked ? h.hook(op, path) : 0;
}

// An open that succeeded, unless the hook fails it: then the file is
// closed again and -1 returned with the hook's errno.
int opened(int fd, const std::string& path) {
    if (fd < 0) return fd;
    const int e = injected(Op::Open, path);
    if (e == 0) return fd;
    close(fd);
    errno = e;
    return -1;
}

bool fail(std::string* err, int e, const std::string& path, const std::string& action) {
    if (err) *err = message(e, path, action);
    return false;
}

bool same_ignoring_case(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto up = [](unsigned char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; };
        if (up(a[i]) != up(b[i])) return false;
    }
    return true;
}

// The entry of "dir" that "part" names: the exact one when present,
// otherwise the first entry equal to it without regard to case; empty
// when there is none.
std::string match_in_dir(const std::string& dir, const std::string& part) {
    struct stat st;
    std::string exact = (dir.empty() ? "" : dir) + part;
    if (lstat(exact.c_str(), &st) == 0) return part;
    std::vector<std::string> found;
    each_entry(dir, [&](const char* name) {
        if (same_ignoring_case(name, part)) found.emplace_back(name);
    });
    if (found.empty()) return {};
    return *std::min_element(found.begin(), found.end());
}

std::string dir_of(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// ------------------------------------------------------------ power cut
//
// What the disk does not hold yet, noted only in power-cut mode: for each
// file (by device and inode) the bytes its unsynced writes and
// truncations replaced, through a descriptor of its own; and, in order,
// every create, rename and remove whose directory has not been synced
// since, with a descriptor of a file it took a name from.

using FileId = std::pair<dev_t, ino_t>;

struct Replaced {
    std::uint64_t old_size, offset;
    std::string old_bytes;  // what stood at offset, up to old_size
};

struct Unsynced {
    int fd = -1;
    std::vector<Replaced> undo;
};

struct NameChange {
    enum Kind { Created, CreatedDir, Renamed, Removed } kind;
    FileId dir;
    std::string path, from;  // from: the old name of a rename
    int kept = -1;           // the file the name stood for before (rename over, remove)
};

struct PowerCut {
    bool on = false;
    std::map<FileId, Unsynced> files;
    std::vector<NameChange> names;
};

PowerCut& power() {
    static PowerCut p;
    return p;
}

bool id_of_fd(int fd, FileId& id) {
    struct stat st;
    if (fstat(fd, &st) != 0) return false;
    id = {st.st_dev, st.st_ino};
    return true;
}

bool id_of_dir(const std::string& path, FileId& id) {
    struct stat st;
    if (stat(dir_of(path).c_str(), &st) != 0) return false;
    id = {st.st_dev, st.st_ino};
    return true;
}

std::string read_all(int fd, std::uint64_t from, std::uint64_t to) {
    std::string bytes(to > from ? to - from : 0, '\0');
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = pread(fd, bytes.data() + done, bytes.size() - done, off_t(from + done));
        if (n <= 0) break;
        done += std::size_t(n);
    }
    bytes.resize(done);
    return bytes;
}

std::uint64_t size_of(int fd) {
    struct stat st;
    return fstat(fd, &st) == 0 ? std::uint64_t(st.st_size) : 0;
}

// Before a write of n bytes at offset, or a truncation (n 0) to offset.
void note_change(int fd, std::uint64_t offset, std::uint64_t n, bool truncating) {
    PowerCut& p = power();
    FileId id;
    if (!p.on || !id_of_fd(fd, id)) return;
    Unsynced& u = p.files[id];
    // An open of its own, not a dup: a dup would share the file's lock and
    // keep it after the table is closed, refusing its next open.
    if (u.fd < 0) u.fd = open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_RDWR | O_CLOEXEC);
    if (u.fd < 0) u.fd = dup(fd);
    const std::uint64_t size = size_of(fd);
    const std::uint64_t from = std::min(offset, size);
    const std::uint64_t to = truncating ? size : std::min(offset + n, size);
    u.undo.push_back({size, from, read_all(fd, from, to)});
}

void note_synced(int fd) {
    PowerCut& p = power();
    FileId id;
    if (!p.on || !id_of_fd(fd, id)) return;
    auto it = p.files.find(id);
    if (it == p.files.end()) return;
    close(it->second.fd);
    p.files.erase(it);
}

// Before a create, rename or remove of `path`.
void note_name(NameChange::Kind kind, const std::string& path, const std::string& from = {}) {
    PowerCut& p = power();
    NameChange c{kind, {}, path, from};
    if (!p.on || !id_of_dir(path, c.dir)) return;
    if (kind == NameChange::Renamed || kind == NameChange::Removed)
        c.kept = open(path.c_str(), O_RDONLY | O_CLOEXEC);  // -1: no file under the name
    p.names.push_back(std::move(c));
}

void note_dir_synced(const std::string& dir) {
    PowerCut& p = power();
    struct stat st;
    if (!p.on || stat(dir.c_str(), &st) != 0) return;
    const FileId id{st.st_dev, st.st_ino};
    std::erase_if(p.names, [&](const NameChange& c) {
        if (c.dir != id) return false;
        if (c.kept >= 0) close(c.kept);
        return true;
    });
}

// The file under `path` made again with the bytes of `kept`.
void put_back(const std::string& path, int kept) {
    const std::string bytes = read_all(kept, 0, size_of(kept));
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return;
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = pwrite(fd, bytes.data() + done, bytes.size() - done, off_t(done));
        if (n <= 0) break;
        done += std::size_t(n);
    }
    close(fd);
}

void undo_name(const NameChange& c) {
    switch (c.kind) {
    case NameChange::Created: unlink(c.path.c_str()); break;
    case NameChange::CreatedDir: {
        std::error_code ignored;
        std::filesystem::remove_all(c.path, ignored);
        break;
    }
    case NameChange::Renamed:
        std::rename(c.path.c_str(), c.from.c_str());
        if (c.kept >= 0) put_back(c.path, c.kept);
        break;
    case NameChange::Removed:
        if (c.kept >= 0) put_back(c.path, c.kept);
        break;
    }
}

}  // namespace

void set_power_cut_mode(bool on) { power().on = on; }

void power_cut() {
    PowerCut& p = power();
    // The files' contents first, so that a name put back gets the bytes
    // its file had on disk.
    for (auto& [id, u] : p.files) {
        for (auto r = u.undo.rbegin(); r != u.undo.rend(); ++r) {
            if (!r->old_bytes.empty() &&
                pwrite(u.fd, r->old_bytes.data(), r->old_bytes.size(), off_t(r->offset)) < 0)
                continue;
            if (ftruncate(u.fd, off_t(r->old_size)) != 0) continue;
        }
        close(u.fd);
    }
    p.files.clear();
    for (auto c = p.names.rbegin(); c != p.names.rend(); ++c) {
        undo_name(*c);
        if (c->kept >= 0) close(c->kept);
    }
    p.names.clear();
}

void set_fault_hook(FaultHook hook, Asked asked) { fault_hook() = {std::move(hook), asked}; }

std::string host_name(const std::string& typed) {
    std::string name = typed;
    std::replace(name.begin(), name.end(), '\\', '/');
    return name;
}

std::string resolve(const std::string& typed) {
    const std::string name = host_name(typed);
    std::string out;  // the resolved directories so far, ending in "/"
    bool matching = true;
    std::size_t i = 0;
    while (i < name.size()) {
        std::size_t slash = name.find('/', i);
        std::size_t end = slash == std::string::npos ? name.size() : slash;
        std::string part = name.substr(i, end - i);
        if (matching && !part.empty() && part != "." && part != "..") {
            std::string found = match_in_dir(out, part);
            if (found.empty()) matching = false;
            else part = found;
        }
        out += part;
        if (slash == std::string::npos) break;
        out += '/';
        i = slash + 1;
    }
    return out;
}

int open_typed(const std::string& typed, int flags, std::string* path) {
    // A name that opens as typed has every part matched exactly, which is
    // the match resolve prefers; only a part missing as typed needs a search.
    *path = host_name(typed);
    int fd = open(path->c_str(), flags);
    if (fd >= 0 || errno != ENOENT) return opened(fd, *path);
    std::string resolved = resolve(typed);
    if (resolved == *path) {
        errno = ENOENT;
        return -1;
    }
    *path = std::move(resolved);
    return opened(open(path->c_str(), flags), *path);
}

int open_existing(const std::string& path, int flags) {
    return opened(open(path.c_str(), flags & ~O_CREAT), path);
}

long read_at(int fd, const std::string& path, void* data, std::size_t n, std::uint64_t offset) {
    if (int e = injected(Op::Read, path)) {
        errno = e;
        return -1;
    }
    for (;;) {
        const ssize_t got = pread(fd, data, n, static_cast<off_t>(offset));
        if (got >= 0 || errno != EINTR) return got;
    }
}

bool exists(const std::string& typed) {
    struct stat st;
    return !typed.empty() && stat(resolve(typed).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string not_a_file(const std::string& typed) {
    struct stat st;
    if (typed.empty() || stat(resolve(typed).c_str(), &st) != 0) return {};
    switch (st.st_mode & S_IFMT) {
    case S_IFREG: return {};
    case S_IFDIR: return "direktori";
    case S_IFIFO: return "FIFO";
    case S_IFCHR:
    case S_IFBLK: return "peranti";
    case S_IFSOCK: return "soket";
    default: return "fail khas";
    }
}

std::string with_default_ext(const std::string& typed, const std::string& ext) {
    std::size_t last = host_name(typed).rfind('/');
    std::size_t start = last == std::string::npos ? 0 : last + 1;
    if (typed.find('.', start) != std::string::npos) return typed;
    return typed + ext;
}

std::string message(int err, const std::string& path, const std::string& action) {
    std::string why;
    switch (err) {
    case ENOSPC:
    case EDQUOT: why = "cakera penuh"; break;
    case EACCES:
    case EPERM: why = "tiada kebenaran"; break;
    case EROFS: why = "cakera hanya boleh dibaca"; break;
    case ENOENT: why = "fail atau direktori tidak wujud"; break;
    case ENOTDIR: why = "direktori tidak wujud"; break;
    case EISDIR: why = "nama itu ialah direktori"; break;
    case EIO: why = "ralat cakera"; break;
    case EMFILE:
    case ENFILE: why = "terlalu banyak fail dibuka"; break;
    case ENAMETOOLONG: why = "nama fail terlalu panjang"; break;
    case EFBIG: why = "fail melebihi had saiz fail yang dibenarkan"; break;
    case ENOMEM: why = "memori tidak mencukupi"; break;
    case ELOOP: why = "terlalu banyak pautan simbolik"; break;
    default: why = "ralat sistem " + std::to_string(err); break;
    }
    return "Fail " + path + " tidak dapat " + action + ": " + why + ".";
}

bool write_at(int fd, const std::string& path, const void* data, std::size_t n,
              std::uint64_t offset, std::string* err) {
    if (int e = injected(Op::Write, path)) return fail(err, e, path, "ditulis");
    note_change(fd, offset, n, false);
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        ssize_t done = pwrite(fd, p, n, static_cast<off_t>(offset));
        if (done < 0) {
            if (errno == EINTR) continue;
            return fail(err, errno, path, "ditulis");
        }
        if (done == 0) return fail(err, ENOSPC, path, "ditulis");
        p += done;
        n -= static_cast<std::size_t>(done);
        offset += static_cast<std::uint64_t>(done);
    }
    return true;
}

bool sync(int fd, const std::string& path, std::string* err) {
    if (file_sync_put_off(path)) return true;
    if (int e = injected(Op::Sync, path)) return fail(err, e, path, "disimpan ke cakera");
    if (fsync(fd) != 0) return fail(err, errno, path, "disimpan ke cakera");
    note_synced(fd);
    return true;
}

bool sync_data(int fd, const std::string& path, std::string* err) {
    if (file_sync_put_off(path)) return true;
    if (int e = injected(Op::Sync, path)) return fail(err, e, path, "disimpan ke cakera");
    if (fdatasync(fd) != 0) return fail(err, errno, path, "disimpan ke cakera");
    note_synced(fd);
    return true;
}

bool truncate(int fd, const std::string& path, std::uint64_t size, std::string* err) {
    if (int e = injected(Op::Truncate, path)) return fail(err, e, path, "ditulis");
    note_change(fd, size, 0, true);
    if (ftruncate(fd, static_cast<off_t>(size)) != 0) return fail(err, errno, path, "ditulis");
    return true;
}

namespace {
// Makes the creates, renames and removes in `dir` durable. The hook is
// told, but a failure changes nothing for the caller: the change is made
// already.
void sync_dir(const std::string& dir) {
    injected(Op::SyncDir, dir);
    int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        if (fsync(dfd) == 0) note_dir_synced(dir);
        close(dfd);
    }
}

// The same for the directory of `path`, or noted in the open batch.
void sync_dir_of(const std::string& path) {
    if (PutOff* b = put_off()) return note(b->dirs, dir_of(path));
    sync_dir(dir_of(path));
}

// A noted file, opened again by name: a sync reaches the file's data
// whatever descriptor asks for it. A file removed since needs none.
bool sync_noted(const std::string& path, std::string* err) {
    if (int e = injected(Op::Sync, path)) return fail(err, e, path, "disimpan ke cakera");
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT || fail(err, errno, path, "disimpan ke cakera");
    const bool ok = fsync(fd) == 0 || fail(err, errno, path, "disimpan ke cakera");
    if (ok) note_synced(fd);
    close(fd);
    return ok;
}

bool rename_noted(const std::string& from, const std::string& to) {
    note_name(NameChange::Renamed, to, from);
    if (std::rename(from.c_str(), to.c_str()) == 0) return true;
    const int e = errno;
    if (power().on) power().names.pop_back();  // nothing was renamed
    errno = e;
    return false;
}
}  // namespace

SyncBatch::SyncBatch(bool files_too) : owner_(!put_off()) {
    if (owner_) open_batch() = std::make_unique<PutOff>(PutOff{files_too, {}, {}});
}

SyncBatch::~SyncBatch() {
    if (owner_) open_batch().reset();
}

bool sync_put_off(std::string* err) {
    PutOff* b = put_off();
    if (!b) return true;
    bool ok = true;
    for (const std::string& f : b->files) {
        std::string why;
        if (!sync_noted(f, &why) && ok) {
            ok = false;
            if (err) *err = why;
        }
    }
    for (const std::string& d : b->dirs) sync_dir(d);
    b->files.clear();
    b->dirs.clear();
    b->files_too = false;
    return ok;
}

bool rename_over(const std::string& from, const std::string& to, std::string* err) {
    if (int e = injected(Op::Rename, to)) return fail(err, e, to, "diganti");
    if (!rename_noted(from, to)) return fail(err, errno, to, "diganti");
    sync_dir_of(to);
    return true;
}

bool remove_file(const std::string& path, std::string* err) {
    if (int e = injected(Op::Remove, path)) return fail(err, e, path, "dihapus");
    note_name(NameChange::Removed, path);
    if (unlink(path.c_str()) != 0 && errno != ENOENT) return fail(err, errno, path, "dihapus");
    sync_dir_of(path);
    return true;
}

void discard_file(const std::string& path) {
    note_name(NameChange::Removed, path);
    unlink(path.c_str());
}

int create_new(const std::string& path, std::string* err) {
    if (int e = injected(Op::Create, path)) {
        fail(err, e, path, "dicipta");
        errno = e;
        return -1;
    }
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int e = errno;
        fail(err, e, path, "dicipta");
        errno = e;
        return -1;
    }
    note_name(NameChange::Created, path);
    return fd;
}

int create_unique(std::string* path, std::string* err) {
    if (int e = injected(Op::Create, *path)) {
        fail(err, e, *path, "dicipta");
        errno = e;
        return -1;
    }
    const int fd = mkostemp(path->data(), O_CLOEXEC);
    if (fd < 0) {
        const int e = errno;
        fail(err, e, *path, "dicipta");
        errno = e;
        return -1;
    }
    note_name(NameChange::Created, *path);
    return fd;
}

void sync_name(const std::string& path) { sync_dir_of(path); }

bool rename_new(const std::string& from, const std::string& to, bool* taken, std::string* err) {
    *taken = false;
    if (int e = injected(Op::Rename, to)) return fail(err, e, to, "dicipta");
    note_name(NameChange::Renamed, to, from);
    int done = renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
    if (done != 0 && (errno == EINVAL || errno == ENOSYS)) {
        // A file system without the flag: look first, then rename.
        struct stat st;
        if (lstat(to.c_str(), &st) == 0) errno = EEXIST;
        else done = std::rename(from.c_str(), to.c_str());
    }
    if (done != 0) {
        const int e = errno;
        if (power().on) power().names.pop_back();  // nothing was renamed
        if (e == EEXIST) return *taken = true, false;
        return fail(err, e, to, "dicipta");
    }
    sync_dir_of(to);
    return true;
}

bool make_directory(const std::string& path, std::string* err) {
    if (int e = injected(Op::MakeDir, path)) return fail(err, e, path, "dicipta");
    if (mkdir(path.c_str(), 0777) != 0) {
        if (errno == EEXIST) return true;
        return fail(err, errno, path, "dicipta");
    }
    note_name(NameChange::CreatedDir, path);
    sync_dir_of(path);
    return true;
}

bool lock_exclusive(int fd) {
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

bool lock_shared(int fd) {
    while (flock(fd, LOCK_SH | LOCK_NB) != 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

bool final_target(const std::string& name, std::string* target, std::string* err) {
    std::string path = name;
    for (int links = 0;; ++links) {
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
        if (links == 40) return fail(err, ELOOP, name, "diganti");
        std::string to(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        const ssize_t n = readlink(path.c_str(), to.data(), to.size());
        if (n < 0) return fail(err, errno, name, "diganti");
        to.resize(static_cast<std::size_t>(n));
        const std::size_t slash = path.rfind('/');
        path = to[0] == '/' || slash == std::string::npos ? to : path.substr(0, slash + 1) + to;
    }
    *target = path;
    return true;
}

namespace {
bool regular_file(const std::string& path, struct stat* st) {
    return stat(path.c_str(), st) == 0 && S_ISREG(st->st_mode);
}
}  // namespace

void keep_mode_of(const std::string& old, int fd) {
    struct stat st;
    if (!regular_file(old, &st)) return;
    // The group first: a change of group may clear the set-group-id bit.
    if (fchown(fd, static_cast<uid_t>(-1), st.st_gid) != 0) {
    }
    if (fchmod(fd, st.st_mode & 07777) != 0) {
    }
}

void keep_mode_of(const std::string& old, const std::string& fresh) {
    struct stat st;
    if (!regular_file(old, &st)) return;
    if (chown(fresh.c_str(), static_cast<uid_t>(-1), st.st_gid) != 0) {
    }
    if (chmod(fresh.c_str(), st.st_mode & 07777) != 0) {
    }
}

namespace {
// The file written aside by a whole-file replace, until it has its name:
// closed and removed on every way out, an exception too.
struct Aside {
    std::string path;
    int fd = -1;
    ~Aside() {
        if (fd < 0) return;
        close(fd);
        discard_file(path);
    }
};
}  // namespace

bool replace_whole(const std::string& name, const std::string& content, int* keep_fd,
                   std::string* err, bool durable, Links links) {
    static std::atomic<unsigned> serial = 0;
    // A linked file is replaced at its target, and the link stays.
    std::string path = name;
    if (links == Links::Follow && !final_target(name, &path, err)) return false;
    const std::string dir = dir_of(path);
    std::size_t slash = path.rfind('/');
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    Aside aside{(dir == "." && slash == std::string::npos ? "" : dir + "/") + ".~" + base + "." +
                std::to_string(getpid()) + "." + std::to_string(++serial)};

    if (int e = injected(Op::Create, path)) return fail(err, e, path, "dicipta");
    aside.fd = open(aside.path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (aside.fd < 0) return fail(err, errno, path, "dicipta");
    note_name(NameChange::Created, aside.path);
    lock_exclusive(aside.fd);  // a file nobody else knows yet: never refused
    keep_mode_of(path, aside.fd);
    if (!write_at(aside.fd, path, content.data(), content.size(), 0, err) ||
        (durable && !sync(aside.fd, path, err)))
        return false;
    if (int e = injected(Op::Rename, path)) return fail(err, e, path, "diganti");
    if (!rename_noted(aside.path, path)) return fail(err, errno, path, "diganti");
    const int fd = std::exchange(aside.fd, -1);  // the file has its name: it stays
    // The rename reaches the disk with the directory.
    if (durable) sync_dir_of(path);
    if (keep_fd) *keep_fd = fd;
    else close(fd);
    return true;
}

namespace {
// The process id a temporary file's name carries, 0 for none: ".~NAME.PID.N"
// (the last two parts numbers: a whole-file replace's) or ".~NAME.PID".
pid_t writer_named(const std::string& name) {
    if (name.size() < 5 || name.compare(0, 2, ".~") != 0) return 0;
    std::vector<long> numbers;  // the last parts that are numbers, from the end
    for (std::size_t end = name.size(); numbers.size() < 2;) {
        const std::size_t dot = name.rfind('.', end - 1);
        if (dot == std::string::npos || dot < 2 || dot + 1 == end || end - dot > 11) break;
        long n = 0;
        for (std::size_t i = dot + 1; i < end; ++i) {
            if (name[i] < '0' || name[i] > '9') {
                n = -1;
                break;
            }
            n = n * 10 + (name[i] - '0');
        }
        if (n < 0) break;
        numbers.push_back(n);
        end = dot;
    }
    const long id = numbers.size() == 2 ? numbers[1] : numbers.size() == 1 ? numbers[0] : 0;
    return id > 0 && id <= 0x7fffffff ? static_cast<pid_t>(id) : 0;
}

bool live_process(pid_t pid) { return pid != getpid() && (kill(pid, 0) == 0 || errno == EPERM); }

// Whether nobody holds the file's lock: a regular file, not a link,
// opened without waiting.
bool unlocked_regular(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    const bool free = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && lock_exclusive(fd);
    close(fd);
    return free;
}
}  // namespace

void remove_left_behind(const std::string& dir) {
    std::vector<std::string> gone;
    each_entry(dir, [&](const char* name) {
        const pid_t writer = writer_named(name);
        if (writer == 0 || live_process(writer)) return;
        const std::string path = (dir.empty() || dir == "." ? "" : dir + "/") + name;
        if (unlocked_regular(path)) gone.push_back(path);
    });
    for (const std::string& f : gone) remove_file(f, nullptr);
}

}  // namespace fileio
