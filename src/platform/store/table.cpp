#include "platform/store/table.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include "platform/store/file_io.h"
#include "platform/store/table_area.h"
#include "platform/text/text.h"

namespace {

struct WorkAreas {
    std::vector<std::unique_ptr<Table>> open;
    Table* current = nullptr;
};

// Constant-initialised: every db_ call starts here, without a guard.
constinit WorkAreas work_areas;

WorkAreas& areas() { return work_areas; }

bool fail(std::string* err, const std::string& message) {
    if (err) *err = message;
    return false;
}

Table* find_area(const std::string& alias) {
    DbfNameKey packed;
    if (dbf_pack_name(alias, packed)) {
        for (auto& t : areas().open)
            if (t->alias_packed == packed) return t.get();
        return nullptr;
    }
    const std::string key = dbf_name_key(alias);
    for (auto& t : areas().open) {
        if (t->alias_key == key) return t.get();
    }
    return nullptr;
}

// Index of a field by name, -1 when the table has none.
int field_index(const Table& t, const std::string& name) { return dbf_field_index(t.head, name); }

const DbfField* field_at(const Table* t, int pos) {
    if (!t || pos < 1 || pos > static_cast<int>(t->head.fields.size())) return nullptr;
    return &t->head.fields[static_cast<std::size_t>(pos - 1)];
}

const char* current_record(Table& t) { return t.at_end() ? t.blank.data() : t.record(t.recno); }

std::string_view field_view(Table& t, const DbfField& f) {
    return {current_record(t) + f.offset, static_cast<std::size_t>(f.width)};
}

std::string read_field(Table& t, const DbfField& f) { return std::string(field_view(t, f)); }

bool write_field(Table& t, const DbfField& f, std::string_view value) {
    if (t.at_end() || t.read_only) return false;
    // A view of this table's own records is copied first: fitting a value
    // blanks the field before it is written.
    const char* begin = t.data.data();
    if (std::less_equal<const char*>{}(begin, value.data()) &&
        std::less<const char*>{}(value.data(), begin + t.data.size())) {
        const std::string copy(value);
        return write_field(t, f, copy);
    }
    dbf_fit(f, value, t.record(t.recno) + f.offset);
    t.touch(t.recno);
    if (t.order && order_depends_on(*t.order, static_cast<int>(&f - t.head.fields.data()) + 1))
        order_refresh(t);
    return true;
}

// Reads exactly n bytes at offset through the file layer (where a test's
// fault hook may fail it); false at an early end or an error.
bool read_at(int fd, const std::string& path, char* buf, std::size_t n, std::uint64_t offset) {
    while (n > 0) {
        const long got = fileio::read_at(fd, path, buf, n, offset);
        if (got <= 0) return false;
        buf += got;
        n -= static_cast<std::size_t>(got);
        offset += static_cast<std::uint64_t>(got);
    }
    return true;
}

std::string read_only_message(const Table& t) {
    return "Fail " + t.path + " hanya boleh dibaca: perubahan tidak dapat disimpan.";
}

// The whole file of a table: header, records, end mark.
std::string file_image(const DbfHeader& head, std::uint32_t count, const char* records) {
    std::string image = head.bytes;
    dbf_stamp(image, count);
    image.append(records, std::size_t(count) * head.record_len);
    image.push_back(kDbfEnd);
    return image;
}

std::uint64_t records_end(const Table& t) {
    return t.head.header_len + std::uint64_t(t.disk_count) * t.head.record_len;
}

void committed(Table& t, std::uint64_t size) {
    t.disk_count = t.count;
    t.disk_size = size;
    t.changed.clear();
}

using Run = ChangedRun;

// The most room for the bytes a commit overwrites that a table keeps
// between commits.
constexpr std::size_t kCommitRoomKept = 1 << 16;

const std::vector<Run>& changed_runs(Table& t) {
    t.settle_changed();
    std::vector<Run>& runs = t.commit_runs;
    runs.clear();
    for (std::uint32_t i : t.changed) {
        if (!runs.empty() && runs.back().last == i) runs.back().last = i + 1;
        else runs.push_back({i, i + 1});
    }
    return runs;
}

std::size_t run_bytes(const Table& t, const Run& r) {
    return std::size_t(r.last - r.first) * t.head.record_len;
}

std::uint64_t run_offset(const Table& t, const Run& r) {
    return t.head.header_len + std::uint64_t(r.first) * t.head.record_len;
}

// The file's bytes where a commit writes, to put back when it fails.
struct Undo {
    explicit Undo(std::vector<char>& room) : records(room) {}
    std::vector<char>& records;  // of the changed records, run after run
    std::string end_byte;       // after the committed records, when the file has one
    std::size_t runs_tried = 0;
    bool head_tried = false;
};

bool read_undo(Table& t, const std::vector<Run>& runs, Undo& u, std::string* err) {
    u.records.resize(t.changed.size() * t.head.record_len);
    for (std::size_t r = 0, at = 0; r < runs.size(); at += run_bytes(t, runs[r]), ++r) {
        if (!read_at(t.fd, t.path, u.records.data() + at, run_bytes(t, runs[r]), run_offset(t, runs[r])))
            return fail(err, fileio::message(EIO, t.path, "dibaca"));
    }
    const std::uint64_t end = records_end(t);
    if (t.count > t.disk_count && t.disk_size > end) {
        u.end_byte.resize(1);
        if (!read_at(t.fd, t.path, u.end_byte.data(), 1, end)) u.end_byte.clear();
    }
    return true;
}

// Best effort: the failure reported is the one that stopped the commit.
void put_back(Table& t, const std::vector<Run>& runs, const Undo& u) {
    for (std::size_t r = 0, at = 0; r < u.runs_tried; at += run_bytes(t, runs[r]), ++r)
        fileio::write_at(t.fd, t.path, u.records.data() + at, run_bytes(t, runs[r]),
                         run_offset(t, runs[r]), nullptr);
    if (u.head_tried)
        fileio::write_at(t.fd, t.path, t.head.bytes.data(), kDbfLanguageAt + 1, 0, nullptr);
    if (t.count > t.disk_count) {
        if (!u.end_byte.empty())
            fileio::write_at(t.fd, t.path, u.end_byte.data(), 1, records_end(t), nullptr);
        fileio::truncate(t.fd, t.path, t.disk_size, nullptr);
    }
    fileio::sync_data(t.fd, t.path, nullptr);
}

// Changed records only: they are written over the old ones and synced
// once; the record count stays, so the header needs no sync of its own (a
// new date rides in the same sync). A crash in the middle can tear a
// record, but only one whose commit never returned: the file keeps its
// size and count, a well-formed table. Appended records: written after
// the committed ones (with any changed records) and synced, and only then
// does the header's count cover them, synced too, so the count never runs
// ahead of the records on disk.
bool write_changes(Table& t, const std::vector<Run>& runs, const std::string& head, Undo& u,
                   std::string* err) {
    const std::size_t rl = t.head.record_len;
    bool ok = true;
    while (ok && u.runs_tried < runs.size()) {
        const Run& r = runs[u.runs_tried++];
        ok = fileio::write_at(t.fd, t.path, t.data.data() + std::size_t(r.first) * rl,
                              run_bytes(t, r), run_offset(t, r), err);
    }
    const bool appending = t.count > t.disk_count;
    // The header is written up to the count (8 bytes), or on to the
    // language driver when the file's differs (a table of another program).
    const std::size_t head_end = head[kDbfLanguageAt] == t.head.bytes[kDbfLanguageAt]
                                     ? (appending ? 8 : 4)
                                     : kDbfLanguageAt + 1;
    // Without an append the count stays: only the date (and the language
    // driver) can change.
    if (ok && !appending && head.compare(1, head_end - 1, t.head.bytes, 1, head_end - 1) != 0) {
        u.head_tried = true;
        ok = fileio::write_at(t.fd, t.path, head.data() + 1, head_end - 1, 1, err);
    }
    // The old end mark stays in front of the appended records until the
    // count covers them: readers that go by the mark rather than the count
    // (python3-dbfread does) never see records of a commit that died, and
    // between the count and the mark this store goes by the mark too (see
    // open_table).
    const std::size_t from = std::size_t(t.disk_count) * rl;
    if (ok && appending)
        ok = fileio::write_at(t.fd, t.path, t.data.data() + from + 1, t.data.size() - from - 1,
                              records_end(t) + 1, err);
    ok = ok && fileio::sync_data(t.fd, t.path, err);
    if (ok && appending) {
        u.head_tried = true;
        ok = fileio::write_at(t.fd, t.path, head.data(), head_end, 0, err) &&
             fileio::write_at(t.fd, t.path, t.data.data() + from, 1, records_end(t), err) &&
             fileio::sync(t.fd, t.path, err);
    }
    return ok;
}

// Writes the changes in place, with no more syncs than the file's safety
// needs. On failure the file's bytes as committed are put back wherever a
// write began, and the changes stay pending so that a later commit can
// retry them.
bool commit(Table& t, std::string* err) {
    const std::vector<Run>& runs = changed_runs(t);
    Undo undo(t.commit_undo);
    if (!read_undo(t, runs, undo, err)) return false;
    std::string& head = t.commit_head;
    head.assign(t.head.bytes, 0, 32);
    dbf_stamp(head, t.count);
    if (!write_changes(t, runs, head, undo, err)) {
        put_back(t, runs, undo);
        return false;
    }
    const std::uint64_t size =
        t.count > t.disk_count ? t.head.header_len + std::uint64_t(t.data.size()) : t.disk_size;
    t.head.bytes.replace(0, head.size(), head);
    committed(t, size);
    return true;
}

bool flush(Table& t, std::string* err) {
    if (!t.dirty()) return true;
    if (t.read_only) return fail(err, read_only_message(t));
    const bool ok = commit(t, err);
    // The room of a commit of many records goes back; that of a few stays
    // for the next.
    if (t.commit_undo.capacity() > kCommitRoomKept) std::vector<char>().swap(t.commit_undo);
    return ok;
}

// Refuses to replace a file that some work area or process has open.
bool check_not_in_use(const std::string& path, std::string* err) {
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);  // a FIFO must not hold it up
    if (fd < 0) return true;
    bool free = fileio::lock_exclusive(fd);
    close(fd);
    if (!free) return fail(err, "Fail " + path + " sedang digunakan dan tidak dapat diganti.");
    return true;
}

// How many of a file's first bytes its header check takes: the header
// length its first 32 declare when the file is that long, else those 32
// (or the whole file when shorter).
std::uint64_t header_span(const std::string& first32, std::uint64_t size) {
    const std::uint32_t declared = dbf_declared_header_len(first32);
    return declared > first32.size() && declared <= size ? declared : first32.size();
}

// Reads and checks the header of the open file "fd" of "size" bytes.
bool read_header(int fd, std::uint64_t size, const std::string& path, DbfHeader* head,
                 std::string* err) {
    std::string bytes(std::min<std::uint64_t>(size, 32), '\0');
    if (!read_at(fd, path, bytes.data(), bytes.size(), 0))
        return fail(err, fileio::message(EIO, path, "dibaca"));
    const std::uint64_t span = header_span(bytes, size);
    if (span > bytes.size()) {
        bytes.resize(span);
        if (!read_at(fd, path, bytes.data() + 32, span - 32, 32))
            return fail(err, fileio::message(EIO, path, "dibaca"));
    }
    return dbf_read_header(bytes, size, path, head, err);
}

// A table file up to this size is read with one call, header and records
// together (most tables of a set are a few kilobytes); a larger one in
// place, header first.
constexpr std::uint64_t kReadWhole = 64 * 1024;

// Reads and checks the header of the open table file of "size" bytes
// into t.head and its records into t.data, with a byte to spare after them.
bool read_table(Table& t, std::uint64_t size, std::string* err) {
    if (size > kReadWhole) {
        if (!read_header(t.fd, size, t.path, &t.head, err)) return false;
        const std::size_t bytes = std::size_t(t.head.count) * t.head.record_len;
        t.data.resize(bytes + 1);
        return read_at(t.fd, t.path, t.data.data(), bytes, t.head.header_len) ||
               fail(err, fileio::message(EIO, t.path, "dibaca"));
    }
    t.data.resize(size + 1);
    if (!read_at(t.fd, t.path, t.data.data(), size, 0)) return fail(err, fileio::message(EIO, t.path, "dibaca"));
    std::string head(t.data.data(), std::min<std::uint64_t>(size, 32));
    head.assign(t.data.data(), header_span(head, size));
    if (!dbf_read_header(head, size, t.path, &t.head, err)) return false;
    // The header's check has made sure the file holds every record counted.
    const std::size_t bytes = std::size_t(t.head.count) * t.head.record_len;
    t.data.erase(t.data.begin(), t.data.begin() + t.head.header_len);
    t.data.resize(bytes + 1);
    return true;
}

// Opens the file of a table by its name as typed (".DBF" added when it has
// none), read-write or (read_only) for reading, and gives its size; t.path
// becomes the file found. False with a message. Opened without waiting,
// so that a FIFO or device under a table's name is refused, never waited
// on; a regular file reads and writes the same either way.
bool open_file(Table& t, const std::string& typed, std::uint64_t* size, std::string* err) {
    const int flags = O_CLOEXEC | O_NONBLOCK | (t.read_only ? O_RDONLY : O_RDWR);
    t.fd = fileio::open_typed(fileio::with_default_ext(typed, ".DBF"), flags, &t.path);
    if (t.fd < 0 && !t.read_only && (errno == EACCES || errno == EROFS || errno == EPERM)) {
        t.fd = open(t.path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        t.read_only = true;
    }
    if (t.fd < 0) {
        if (errno == ENOENT) return fail(err, "Fail " + t.path + " tidak wujud.");
        return fail(err, fileio::message(errno, t.path, "dibuka"));
    }
    struct stat st;
    if (fstat(t.fd, &st) != 0 || S_ISDIR(st.st_mode))
        return fail(err, fileio::message(EISDIR, t.path, "dibuka"));
    if (!S_ISREG(st.st_mode))
        return fail(err, "Fail " + t.path + " tidak dapat dibuka: bukan fail biasa.");
    *size = static_cast<std::uint64_t>(st.st_size);
    return true;
}

// A commit of appended records that a crash cut short, found on an
// exclusive opening (the header counts records after an end mark): the
// file is put back as it was before that commit, its count the records
// before the mark and nothing after the mark, so that every reader of
// the file, not only this store, finds it whole. Best effort: when the
// file cannot be written now, the records read are right all the same
// and the next commit writes the count.
void finish_cut_commit(Table& t) {
    std::string head(t.head.bytes, 0, 32);
    dbf_stamp(head, t.count);
    const std::uint64_t end = records_end(t) + 1;
    if (fileio::write_at(t.fd, t.path, head.data() + 4, 4, 4, nullptr) &&
        fileio::truncate(t.fd, t.path, end, nullptr) && fileio::sync(t.fd, t.path, nullptr)) {
        t.head.bytes.replace(4, 4, head, 4, 4);
        t.disk_size = end;
    }
}

// Opens the table's file, exclusively or (shared) read-only under a
// shared lock, and reads it whole.
bool open_table(Table& t, const std::string& typed, bool shared, EndMarks marks, std::string* err) {
    t.read_only = shared;
    std::uint64_t size = 0;
    if (!open_file(t, typed, &size, err)) return false;
    if (!(shared ? fileio::lock_shared(t.fd) : fileio::lock_exclusive(t.fd)))
        return fail(err, "Fail " + t.path + " sedang digunakan dan tidak dapat dibuka.");
    if (!read_table(t, size, err)) return false;

    t.count = t.disk_count = t.head.count;
    std::size_t bytes = std::size_t(t.count) * t.head.record_len;
    // The records end at the count or at an end mark in place of a
    // deletion flag, whichever comes first: a commit that died after
    // writing the count but before the mark's place appended nothing.
    bool cut = false;
    for (std::uint32_t n = 0; marks == EndMarks::Ends && n < t.count; ++n)
        if (t.data[std::size_t(n) * t.head.record_len] == kDbfEnd) {
            t.count = t.disk_count = n;
            bytes = std::size_t(n) * t.head.record_len;
            t.data.resize(bytes + 1);
            cut = true;
            break;
        }
    t.data[bytes] = kDbfEnd;
    t.disk_size = size;
    t.blank.assign(t.head.record_len, ' ');
    if (cut && !t.read_only) finish_cut_commit(t);
    return true;
}

void set_position(Table& t, long recno, bool bof) {
    t.recno = recno;
    t.bof = bof;
    if (t.order) t.order->pos = t.at_end() ? t.order->seq.size() : order_find(*t.order, recno);
}

void go_end(Table& t) {
    t.recno = static_cast<long>(t.count) + 1;
    t.bof = false;
    if (t.order) t.order->pos = t.order->seq.size();
}

}  // namespace

Table* current_table() { return areas().current; }

Table* make_current(Table* t) { return std::exchange(areas().current, t); }

bool db_create(const std::string& file, const std::vector<FieldDef>& fields, std::string* err) {
    return db_create_filled(file, fields, {}, err);
}

bool db_create_filled(const std::string& file, const std::vector<FieldDef>& fields,
                      const std::vector<RecordValues>& records, std::string* err,
                      fileio::Links links) {
    DbfHeader head;
    if (!dbf_make_header(fields, &head, err)) return false;
    const std::string path = fileio::resolve(fileio::with_default_ext(file, ".DBF"));
    if (!check_not_in_use(path, err)) return false;
    std::vector<char> data(records.size() * head.record_len, ' ');
    for (std::size_t r = 0; r < records.size(); ++r) {
        char* rec = data.data() + r * head.record_len;
        for (std::size_t i = 0; i < head.fields.size() && i < records[r].size(); ++i)
            dbf_fit(head.fields[i], records[r][i], rec + head.fields[i].offset);
    }
    return fileio::replace_whole(
        path, file_image(head, static_cast<std::uint32_t>(records.size()), data.data()), nullptr,
        err, true, links);
}

namespace {

// A table opened for a holder is reached through its handle only, so its
// alias (its name in messages and index keys) need not be free; one
// opened into a work area is selected by its alias, which must be.
bool use(const std::string& file, const std::string& alias, bool shared, EndMarks marks,
         std::string* err, bool for_holder = false) {
    auto t = std::make_unique<Table>();
    t->alias = alias;
    t->alias_key = dbf_name_key(alias);
    if (DbfNameKey packed; dbf_pack_name(t->alias_key, packed)) t->alias_packed = packed;
    if (t->alias_key.empty()) return fail(err, "Nama alias kosong.");
    if (!for_holder && find_area(alias))
        return fail(err, "Alias " + t->alias_key + " sudah digunakan.");
    // The file (and its lock) goes with a table that is not kept: one that
    // fails to open, or one that runs out of memory on the way.
    struct CloseUnlessKept {
        Table& table;
        bool kept = false;
        ~CloseUnlessKept() {
            if (!kept && table.fd >= 0) close(table.fd);
        }
    } guard{*t};
    if (!open_table(*t, file, shared, marks, err)) return false;
    t->recno = 1;
    t->owner = std::this_thread::get_id();
    static std::uint64_t openings = 0;
    t->serial = ++openings;
    Table* const opened = t.get();
    areas().open.push_back(std::move(t));
    guard.kept = true;
    areas().current = opened;
    return true;
}

}  // namespace

bool db_use(const std::string& file, const std::string& alias, std::string* err) {
    return use(file, alias, false, EndMarks::Ends, err);
}

bool db_use_read_only(const std::string& file, const std::string& alias, std::string* err,
                      EndMarks marks) {
    return use(file, alias, true, marks, err);
}

bool db_shape(const std::string& file, TableShape* shape, std::string* err) {
    Table t;
    t.read_only = true;
    std::uint64_t size = 0;
    const bool ok = open_file(t, file, &size, err) && read_header(t.fd, size, t.path, &t.head, err);
    if (t.fd >= 0) close(t.fd);
    if (ok) *shape = {long(t.head.count), long(t.head.record_len)};
    return ok;
}

bool db_select(const std::string& alias) {
    Table* t = find_area(alias);
    if (t) areas().current = t;
    return t != nullptr;
}

bool db_used(const std::string& alias) { return find_area(alias) != nullptr; }

std::string db_alias() { return areas().current ? areas().current->alias : std::string(); }

std::string db_file() { return areas().current ? areas().current->path : std::string(); }

namespace {

// Commits and closes the table; its work area goes.
bool close_table(Table* t, std::string* err) {
    bool ok = flush(*t, err);
    close(t->fd);
    auto& open = areas().open;
    if (areas().current == t) areas().current = nullptr;
    for (auto it = open.begin(); it != open.end(); ++it) {
        if (it->get() == t) {
            open.erase(it);
            break;
        }
    }
    return ok;
}

}  // namespace

bool db_close(const std::string& alias, std::string* err) {
    Table* t = find_area(alias);
    return !t || close_table(t, err);
}

std::size_t db_tables_open() { return areas().open.size(); }

bool db_close_all(std::string* err) {
    bool ok = true;
    while (!areas().open.empty()) {
        std::string one;
        if (!db_close(areas().open.front()->alias, &one) && ok) {
            ok = false;
            if (err) *err = one;
        }
    }
    return ok;
}

bool TableRef::commit(std::string* err) const {
    Table* t = checked();
    return t ? flush(*t, err) : fail(err, "Tiada jadual dipilih.");
}

bool TableRef::writable(std::string* err) const {
    Table* t = checked();
    if (!t) return fail(err, "Tiada jadual dipilih.");
    return !t->read_only || fail(err, read_only_message(*t));
}

bool TableRef::any_deleted() const {
    Table* t = checked();
    if (!t) return false;
    for (std::uint32_t n = 1; n <= t->count; ++n)
        if (t->record(n)[0] == '*') return true;
    return false;
}

long TableRef::bad_flag() const {
    Table* t = checked();
    if (!t) return 0;
    for (std::uint32_t n = 1; n <= t->count; ++n)
        if (const char flag = t->record(n)[0]; flag != ' ' && flag != '*') return long(n);
    return 0;
}

bool TableRef::discard(std::string* err) const {
    Table* t = checked();
    if (!t) return fail(err, "Tiada jadual dipilih.");
    const std::size_t rl = t->head.record_len;
    t->settle_changed();
    for (std::uint32_t i : t->changed) {
        if (!read_at(t->fd, t->path, t->record(i + 1), rl, t->head.header_len + std::uint64_t(i) * rl))
            return fail(err, fileio::message(EIO, t->path, "dibaca"));
    }
    t->changed.clear();
    t->count = t->disk_count;
    t->data.resize(std::size_t(t->count) * rl + 1);
    t->data.back() = kDbfEnd;
    if (t->order) order_rebuild(*t);
    go_top();
    return true;
}

int TableRef::field_count() const {
    Table* t = checked();
    return t ? static_cast<int>(t->head.fields.size()) : 0;
}

int TableRef::field_pos(const std::string& name) const {
    Table* t = checked();
    return t ? field_index(*t, name) + 1 : 0;
}

std::string TableRef::field_name(int pos) const {
    const DbfField* f = field_at(checked(), pos);
    return f ? f->name : std::string();
}

char TableRef::field_type(int pos) const {
    const DbfField* f = field_at(checked(), pos);
    return f ? f->type : '\0';
}

int TableRef::field_offset(int pos) const {
    const DbfField* f = field_at(checked(), pos);
    return f ? f->offset : 0;
}

std::string_view TableRef::record_view() const {
    Table* t = checked();
    return t ? std::string_view(current_record(*t), t->head.record_len) : std::string_view();
}

std::string_view TableRef::records() const {
    Table* t = checked();
    return t ? std::string_view(t->data.data(), std::size_t(t->count) * t->head.record_len)
             : std::string_view();
}

int TableRef::field_width(int pos) const {
    const DbfField* f = field_at(checked(), pos);
    return f ? f->width : 0;
}

int TableRef::field_decimals(int pos) const {
    const DbfField* f = field_at(checked(), pos);
    return f ? f->decimals : 0;
}

// The operations that loops over records call, each made one function
// with what it calls (flatten), as the db_ operations below are.
[[gnu::flatten]] std::string TableRef::get(int pos) const {
    Table* t = checked();
    const DbfField* f = field_at(t, pos);
    return f ? read_field(*t, *f) : std::string();
}

[[gnu::flatten]] std::string_view TableRef::get_view(int pos) const {
    Table* t = checked();
    const DbfField* f = field_at(t, pos);
    return f ? field_view(*t, *f) : std::string_view();
}

[[gnu::flatten]] std::string TableRef::get(const std::string& name) const { return get(field_pos(name)); }

[[gnu::flatten]] bool TableRef::put(int pos, std::string_view value) const {
    Table* t = checked();
    const DbfField* f = field_at(t, pos);
    return f && write_field(*t, *f, value);
}

[[gnu::flatten]] bool TableRef::put(const std::string& name, const std::string& value) const {
    return put(field_pos(name), value);
}

[[gnu::flatten]] long TableRef::getn(const std::string& name) const {
    return leading_number(get(name), 18);  // wider than any numeric field
}

[[gnu::flatten]] bool TableRef::putn(const std::string& name, long value) const {
    Table* t = checked();
    const DbfField* f = field_at(t, field_pos(name));
    if (!f) return false;
    std::string text = std::to_string(value);
    if (f->decimals > 0) text.append(1, '.').append(static_cast<std::size_t>(f->decimals), '0');
    if (text.size() > static_cast<std::size_t>(f->width))
        text.assign(static_cast<std::size_t>(f->width), '*');
    return write_field(*t, *f, text);
}

namespace {
// The record just put after the last one counts and becomes current,
// taking its place in the order in force.
bool took_appended(Table& t) {
    ++t.count;
    t.recno = static_cast<long>(t.count);
    t.bof = false;
    t.touch(t.recno);
    if (t.order) order_refresh(t);
    return true;
}
}  // namespace

[[gnu::flatten]] bool TableRef::append_blank(std::string* err) const {
    Table* t = checked();
    if (!t) return fail(err, "Tiada jadual dipilih.");
    if (t->read_only) return fail(err, read_only_message(*t));
    const std::size_t rl = t->head.record_len;
    if (t->count == UINT32_MAX) return fail(err, "Jadual " + t->alias_key + " sudah penuh.");
    // Room first: a table that cannot grow is left as it was.
    t->data.resize(t->data.size() + rl, ' ');
    t->data[t->data.size() - rl - 1] = ' ';
    t->data.back() = kDbfEnd;
    return took_appended(*t);
}

bool TableRef::append_record(std::string_view record, std::string* err) const {
    Table* t = checked();
    if (!t) return fail(err, "Tiada jadual dipilih.");
    if (t->read_only) return fail(err, read_only_message(*t));
    if (record.size() != t->head.record_len)
        return fail(err, "Rekod untuk jadual " + t->alias_key + " tidak sama panjang.");
    if (t->count == UINT32_MAX) return fail(err, "Jadual " + t->alias_key + " sudah penuh.");
    const char* begin = t->data.data();
    if (std::less_equal<const char*>{}(begin, record.data()) &&
        std::less<const char*>{}(record.data(), begin + t->data.size()))
        return append_record(std::string(record), err);  // a view of this table's own records
    // Room first: a table that cannot grow is left as it was.
    const std::size_t end_mark = t->data.size() - 1;
    t->data.resize(t->data.size() + record.size());
    std::copy(record.begin(), record.end(), t->data.begin() + long(end_mark));
    t->data.back() = kDbfEnd;
    return took_appended(*t);
}

bool TableRef::append_built(std::size_t n, const std::function<void(char* records)>& build,
                            std::string* err) const {
    Table* t = checked();
    if (!t) return fail(err, "Tiada jadual dipilih.");
    if (t->read_only) return fail(err, read_only_message(*t));
    if (n > UINT32_MAX - t->count) return fail(err, "Jadual " + t->alias_key + " sudah penuh.");
    if (n == 0) return true;
    reserve(long(n));  // where huge pages are to be had, the room is made of them
    const std::size_t end_mark = t->data.size() - 1;
    t->data.resize(end_mark + n * t->head.record_len + 1);
    build(t->data.data() + end_mark);
    t->data.back() = kDbfEnd;
    for (std::size_t i = 0; i < n; ++i) took_appended(*t);
    return true;
}

std::string TableRef::blank_record() const {
    Table* t = checked();
    return t ? t->blank : std::string();
}

void FieldSlice::put(char* record, std::string_view value) const {
    if (width > 0) dbf_fit(width, numeric, value, record + at);
}

bool db_rename(const std::string& alias, const std::string& to, std::string* err) {
    Table* t = find_area(alias);
    if (!t) return fail(err, "Alias " + dbf_name_key(alias) + " tidak dibuka.");
    return TableRef(t).rename(to, err);
}

bool TableRef::rename(const std::string& to, std::string* err) const {
    Table* t = checked();
    if (!t) return fail(err, "Jadual tidak dibuka.");
    const std::string path = fileio::resolve(fileio::with_default_ext(to, ".DBF"));
    if (!fileio::rename_over(t->path, path, err)) return false;
    t->path = path;
    return true;
}

namespace {

// Asks for the memory from p on, n bytes, to be taken in huge pages where
// the system gives them (whole 2 MB pages inside it only): filling room
// made for many records then costs the kernel a fault per 2 MB rather
// than per 4 kB. Only a hint; nothing changes where it is not taken.
void prefer_huge_pages(const char* p, std::size_t n) {
#ifdef MADV_HUGEPAGE
    constexpr std::uintptr_t HUGE_PAGE = std::uintptr_t(2) << 20;
    const auto from = (reinterpret_cast<std::uintptr_t>(p) + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
    const auto to = (reinterpret_cast<std::uintptr_t>(p) + n) & ~(HUGE_PAGE - 1);
    if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#else
    (void)p;
    (void)n;
#endif
}

}  // namespace

void TableRef::reserve(long records) const {
    Table* t = checked();
    if (!t || records <= 0) return;
    // Grown by at least half again, so that room asked for centre by
    // centre still moves the table only a few times.
    const std::size_t needed = t->data.size() + std::size_t(records) * t->head.record_len;
    if (needed <= t->data.capacity()) return;
    t->data.reserve(std::max(needed, t->data.capacity() * 3 / 2));
    prefer_huge_pages(t->data.data(), t->data.capacity());
}

[[gnu::flatten]] void TableRef::go_top() const {
    Table* t = checked();
    if (!t) return;
    if (t->order) {
        const auto& seq = t->order->seq;
        set_position(*t, seq.empty() ? long(t->count) + 1 : long(seq.front()), t->count == 0);
    } else {
        set_position(*t, 1, t->count == 0);
    }
}

void TableRef::go_bottom() const {
    Table* t = checked();
    if (!t) return;
    if (t->count == 0) return set_position(*t, 1, true);
    set_position(*t, t->order ? long(t->order->seq.back()) : long(t->count), false);
}

[[gnu::flatten]] bool TableRef::go_to(long n) const {
    Table* t = checked();
    if (!t) return false;
    if (n < 1 || n > static_cast<long>(t->count)) {
        go_end(*t);
        return false;
    }
    set_position(*t, n, false);
    return true;
}

[[gnu::flatten]] void TableRef::skip(long n) const {
    Table* t = checked();
    if (!t || n == 0) return;
    const long size = static_cast<long>(t->count);
    if (!t->order) {
        const long from = t->at_end() ? size + 1 : t->recno;
        const long to = from + n;
        if (to > size) return go_end(*t);
        if (to < 1) return set_position(*t, 1, true);
        return set_position(*t, to, false);
    }
    const TableOrder& o = *t->order;
    const long from = t->at_end() ? size : static_cast<long>(o.pos);
    const long to = from + n;
    if (to >= size) return go_end(*t);
    if (to < 0) return set_position(*t, size == 0 ? 1 : long(o.seq.front()), true);
    t->order->pos = static_cast<std::size_t>(to);
    t->recno = long(o.seq[t->order->pos]);
    t->bof = false;
}

[[gnu::flatten]] bool TableRef::eof() const {
    Table* t = checked();
    return !t || t->at_end();
}

bool TableRef::bof() const {
    Table* t = checked();
    return !t || t->bof;
}

[[gnu::flatten]] long TableRef::recno() const {
    Table* t = checked();
    return t ? t->recno : 0;
}

long TableRef::reccount() const {
    Table* t = checked();
    return t ? static_cast<long>(t->count) : 0;
}

bool TableRef::locate(const std::function<bool()>& test) const {
    Table* t = checked();
    if (!t) return false;
    for (go_top(); !t->at_end(); skip(1))
        if (test()) return true;
    return false;
}

bool db_locate(const std::function<bool()>& test) {
    Table* t = current_table();
    if (!t) return false;
    const TableRef table(t);
    for (table.go_top(); !t->at_end(); table.skip(1)) {
        const bool hit = test();
        areas().current = t;  // the test may have selected another table
        if (hit) return true;
    }
    return false;
}

void TableRef::mark_deleted() const {
    Table* t = checked();
    if (!t || t->at_end() || t->read_only) return;
    t->record(t->recno)[0] = '*';
    t->touch(t->recno);
}

void TableRef::recall() const {
    Table* t = checked();
    if (!t || t->at_end() || t->read_only) return;
    t->record(t->recno)[0] = ' ';
    t->touch(t->recno);
}

bool TableRef::deleted() const {
    Table* t = checked();
    return t && !t->at_end() && t->record(t->recno)[0] == '*';
}

bool TableRef::pack(std::string* err) const {
    Table* t = checked();
    if (!t) return fail(err, "Tiada jadual dipilih.");
    if (t->read_only) return fail(err, read_only_message(*t));
    const std::size_t rl = t->head.record_len;
    std::vector<char> kept;
    kept.reserve(t->data.size());
    for (long n = 1; n <= static_cast<long>(t->count); ++n) {
        const char* rec = t->record(n);
        if (rec[0] != '*') kept.insert(kept.end(), rec, rec + rl);
    }
    const auto count = static_cast<std::uint32_t>(kept.size() / rl);
    int fd = -1;
    if (!fileio::replace_whole(t->path, file_image(t->head, count, kept.data()), &fd, err))
        return false;
    close(t->fd);
    t->fd = fd;
    kept.push_back(kDbfEnd);
    t->data = std::move(kept);
    t->count = count;
    dbf_stamp(t->head.bytes, count);
    committed(*t, t->data.size() + t->head.header_len);
    if (t->order) order_rebuild(*t);
    go_top();
    return true;
}

// ------------------------------------------------------------ handles

Table* TableRef::checked() const {
#ifndef NDEBUG
    if (t_ && t_->owner != std::this_thread::get_id()) {
        std::fprintf(stderr, "raporix: jadual %s digunakan dari benang lain daripada pemiliknya.\n",
                     t_->alias.c_str());
        std::abort();
    }
#endif
    return t_;
}

std::string TableRef::alias() const { return checked() ? t_->alias : std::string(); }
std::string TableRef::file() const { return checked() ? t_->path : std::string(); }

OpenTable& OpenTable::operator=(OpenTable&& other) noexcept {
    if (this != &other) {
        close();
        table_ = other.table_;
        serial_ = other.serial_;
        other.table_ = TableRef();
    }
    return *this;
}

bool OpenTable::close(std::string* err) {
    if (!table_) return true;
    Table* const t = table_.t_;
    // db_close_all may have closed it already (a harness that ends a run
    // with every table closed): the holder then has nothing left to close,
    // even when a table opened since has come to the same address.
    const auto& open = areas().open;
    const bool still_open = std::any_of(open.begin(), open.end(), [&](const auto& o) {
        return o.get() == t && o->serial == serial_;
    });
    if (still_open) table_.checked();  // the owner's thread only
    table_ = TableRef();
    return !still_open || close_table(t, err);
}

bool db_open(const std::string& file, const std::string& alias, OpenTable* out, std::string* err,
             bool read_only, EndMarks marks) {
    out->close();
    Table* const was = current_table();
    if (!use(file, alias, read_only, read_only ? marks : EndMarks::Ends, err, true)) return false;
    Table* const opened = make_current(was);
    out->table_ = TableRef(opened);
    out->serial_ = opened->serial;
    return true;
}

// The operations on the current work area: those of its handle, each
// made one function with it (flatten), so that the loops over records that
// call them cost what they did before there were handles.
[[gnu::flatten]] bool db_commit(std::string* err) {
    return current_ref().commit(err);
}
[[gnu::flatten]] bool db_writable(std::string* err) { return current_ref().writable(err); }
[[gnu::flatten]] bool db_any_deleted() { return current_ref().any_deleted(); }
[[gnu::flatten]] long db_bad_flag() { return current_ref().bad_flag(); }
[[gnu::flatten]] bool db_discard(std::string* err) { return current_ref().discard(err); }
[[gnu::flatten]] int db_field_count() { return current_ref().field_count(); }
[[gnu::flatten]] int db_field_pos(const std::string& name) { return current_ref().field_pos(name); }
[[gnu::flatten]] std::string db_field_name(int pos) { return current_ref().field_name(pos); }
[[gnu::flatten]] char db_field_type(int pos) { return current_ref().field_type(pos); }
[[gnu::flatten]] int db_field_width(int pos) { return current_ref().field_width(pos); }
[[gnu::flatten]] int db_field_decimals(int pos) { return current_ref().field_decimals(pos); }
[[gnu::flatten]] int db_field_offset(int pos) { return current_ref().field_offset(pos); }
[[gnu::flatten]] std::string db_get(const std::string& name) { return current_ref().get(name); }
[[gnu::flatten]] std::string db_get(int pos) { return current_ref().get(pos); }
[[gnu::flatten]] std::string_view db_get_view(int pos) { return current_ref().get_view(pos); }
[[gnu::flatten]] std::string_view db_record_view() { return current_ref().record_view(); }
[[gnu::flatten]] std::string_view db_records() { return current_ref().records(); }
[[gnu::flatten]] bool db_put(const std::string& name, const std::string& value) { return current_ref().put(name, value); }
[[gnu::flatten]] bool db_put(int pos, std::string_view value) { return current_ref().put(pos, value); }
[[gnu::flatten]] long db_getn(const std::string& name) { return current_ref().getn(name); }
[[gnu::flatten]] bool db_putn(const std::string& name, long value) { return current_ref().putn(name, value); }
[[gnu::flatten]] bool db_append_blank(std::string* err) { return current_ref().append_blank(err); }
[[gnu::flatten]] bool db_append_record(std::string_view record, std::string* err) {
    return current_ref().append_record(record, err);
}
[[gnu::flatten]] bool db_append_built(std::size_t n, const std::function<void(char* records)>& build, std::string* err) {
    return current_ref().append_built(n, build, err);
}
[[gnu::flatten]] std::string db_blank_record() { return current_ref().blank_record(); }
[[gnu::flatten]] void db_reserve(long records) { current_ref().reserve(records); }
[[gnu::flatten]] void db_go_top() { current_ref().go_top(); }
[[gnu::flatten]] void db_go_bottom() { current_ref().go_bottom(); }
[[gnu::flatten]] bool db_go_to(long n) { return current_ref().go_to(n); }
[[gnu::flatten]] void db_skip(long n) { current_ref().skip(n); }
[[gnu::flatten]] bool db_eof() { return current_ref().eof(); }
[[gnu::flatten]] bool db_bof() { return current_ref().bof(); }
[[gnu::flatten]] long db_recno() { return current_ref().recno(); }
[[gnu::flatten]] long db_reccount() { return current_ref().reccount(); }
[[gnu::flatten]] void db_delete() { current_ref().mark_deleted(); }
[[gnu::flatten]] void db_recall() { current_ref().recall(); }
[[gnu::flatten]] bool db_deleted() { return current_ref().deleted(); }
[[gnu::flatten]] bool db_pack(std::string* err) { return current_ref().pack(err); }
