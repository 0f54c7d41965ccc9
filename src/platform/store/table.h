// The table store: dBASE III tables in work areas, each opened under an
// alias, and indexes that give a table its controlling order.
//
// Handles and work areas. The program opens a table into a holder
// (OpenTable, db_open), which closes it when it goes, and hands the
// table's handle (TableRef) to whatever works on it: its operations are
// the db_ operations of the same names on that table. A table belongs to
// the thread that opened it; a call on it from another thread stops the
// program with a message (when NDEBUG is not set), so that work handed
// to other threads is given plain data, never a table.
//
// The db_ operations themselves work on the current work area, the xBase
// way: db_use opens a table in a new work area, which becomes the current
// one, and db_select makes another current by its alias; without one they
// do nothing and return blank, 0 or false. They define what each
// operation does and are tested as such; no code above the store selects
// a table by its alias.
//
// Names. A table is opened by the name as typed; ".DBF" is added when the
// name has no extension. Every file name is looked up without regard to
// letter case in its directory and "\" separates directories like "/"
// (see platform/file_io.h); a drive prefix such as "A:" has no meaning of
// its own here and is part of the name. Field names and aliases are
// matched without regard to case and are significant to 10 characters.
//
// Values. db_get returns a field's bytes exactly as stored (C fields blank
// padded on the right, N fields right-aligned); stripping blanks is the
// caller's business. db_put cuts a longer value to the field and pads a
// shorter one: C fields (and D, L, M) on the right, N and F fields on the
// left (right-aligned).
//
// Record pointer. As in xBase: skipping past the last record leaves the
// table at its end: db_eof() is true, db_recno() is db_reccount() + 1 and
// every field reads blank. Skipping before the first record leaves the
// table on its first record with db_bof() true. No filter hides records
// marked deleted.
//
// Durability. Changes are held in memory and reach the file on
// db_commit, db_close and db_pack. A record that has been committed
// survives a crash of the program or the machine (data and record count
// are synced). Changed records are written in place with one sync; new
// records reach the disk before the header counts them, so a crash leaves
// a well-formed table in which only a record whose commit had not
// returned may be torn. Creating a table and packing one replace the file
// whole (written aside, then renamed), so a crash leaves the old table or
// the new one. A write that fails (disk full, ...) is reported: the
// function returns false and, when "err" is given, puts a Malay message
// there for the caller's alert box; the bytes it had changed are written
// back, so the file stays as last committed unless that too fails, and
// the changes stay pending for a retry.
//
// Sharing. Each table is opened exclusively (an advisory lock on the
// file): a table that is open in another work area or another process is
// refused, and so is creating a table over such a file. A table opened
// with db_use_read_only holds a shared lock instead: any number of work
// areas and processes may read it at once, while opening it for writing
// or replacing it is refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/store/file_io.h"

// One field of a table layout. Names longer than 10 characters are cut.
struct FieldDef {
    std::string name;
    char type = 'C';  // 'C' text, 'N' number; 'D', 'L', 'F', 'M' are read too
    int width = 1;
    int decimals = 0;
};

// Values for db_create_filled: one text per field, in field order.
using RecordValues = std::vector<std::string>;

// Creates an empty table with the fields given, replacing an existing
// file (which must not be open). The table is not opened.
bool db_create(const std::string& file, const std::vector<FieldDef>& fields,
               std::string* err = nullptr);
// Like db_create, with records already in it (values cut or padded as by
// db_put; missing values blank). The file appears complete or not at all.
// A name that is a link is treated as `links` says (see file_io.h).
bool db_create_filled(const std::string& file, const std::vector<FieldDef>& fields,
                      const std::vector<RecordValues>& records, std::string* err = nullptr,
                      fileio::Links links = fileio::Links::Follow);

// Opens a table in a new work area under an alias and makes it current,
// positioned on its first record. Refuses an alias already in use, a
// file that is missing, locked or not a dBASE III table.
bool db_use(const std::string& file, const std::string& alias, std::string* err = nullptr);
// What an open makes of an end mark (0x1A) in place of a record's
// deletion flag. A table of the program's own ends its records there
// (Ends): it is what a commit of appended records cut short by a crash
// leaves (see write_changes in table.cpp). A table read as another
// program wrote it, or without its writer, keeps every record its header
// counts (Kept): the mark is then a damaged flag, which db_bad_flag finds.
enum class EndMarks { Ends, Kept };
// db_use for a table that is only read: opened read-only under a shared
// lock; a table open for writing elsewhere is refused.
bool db_use_read_only(const std::string& file, const std::string& alias, std::string* err = nullptr,
                      EndMarks marks = EndMarks::Ends);
// What a table's header claims, checked as db_use checks it, without
// reading its records and without a lock: for refusing a table before
// it is read into memory.
struct TableShape {
    long records = 0;     // the header's record count
    long record_len = 0;  // bytes a record, its deletion flag included
};
bool db_shape(const std::string& file, TableShape* shape, std::string* err = nullptr);
// Makes the work area of the alias current; false when no table is open
// under it (the current work area then stays as it was).
bool db_select(const std::string& alias);
bool db_used(const std::string& alias);
// The current work area's alias as given to db_use ("" when none).
std::string db_alias();
// The file of the current work area as found on disk.
std::string db_file();

// Commits and closes; the alias becomes free. The work area goes even when
// the commit fails (the failure is reported). Closing the current work
// area leaves none current.
bool db_close(const std::string& alias, std::string* err = nullptr);
bool db_close_all(std::string* err = nullptr);
// How many tables are open: the tests' check that nothing was left open.
std::size_t db_tables_open();
// Renames the file of the table open under "alias" over "to" (".DBF"
// added as by db_use), which it replaces as fileio::rename_over does; the
// table stays open under its alias, by the new name. False with a
// message, the table as it was, when the rename fails.
bool db_rename(const std::string& alias, const std::string& to, std::string* err = nullptr);
// Writes the current table's changes to the file and syncs them.
bool db_commit(std::string* err = nullptr);
// Whether the current table takes changes: false, with a Malay message,
// for one opened only for reading (its file or directory would not let
// it be written) or none.
bool db_writable(std::string* err = nullptr);
// Whether some record of the current table is marked deleted.
bool db_any_deleted();
// The first record of the current table whose deletion flag is neither
// blank nor "*" (a damaged table); 0 when there is none.
long db_bad_flag();
// Forgets the current table's changes since the last commit (after one
// that failed, say): records appended since are gone and changed ones
// read as the file has them; goes to the top. False, with a message, when
// the file cannot be read back.
bool db_discard(std::string* err = nullptr);

// Fields of the current table; positions are 1-based. db_field_pos is 0
// for a name the table lacks.
int db_field_count();
int db_field_pos(const std::string& name);
std::string db_field_name(int pos);  // upper case, as matched
char db_field_type(int pos);
int db_field_width(int pos);
int db_field_decimals(int pos);

// Field values of the current record. An unknown field reads "" and a
// write to it returns false.
std::string db_get(const std::string& name);
std::string db_get(int pos);
// The same bytes as db_get(pos) without a copy, for loops over many
// records: they stay valid until the table gains or loses records (an
// append, pack or discard) or is closed, and change with a db_put.
std::string_view db_get_view(int pos);
// The whole current record as stored, its deletion flag first (blanks at
// the end of the table), valid as db_get_view; FieldSlice finds a field in
// it. For passes over many records that read many fields of each.
std::string_view db_record_view();
// Every record of the current table one after another, each as
// db_record_view shows it, valid as db_get_view: for passes that read
// every record in place.
std::string_view db_records();
// Where a field's bytes start within the record (0 for none).
int db_field_offset(int pos);
// A field's place in db_record_view of the current table, found once.
class TableRef;
struct FieldSlice {
    std::size_t at = 0, width = 0;  // width 0: no such field, reads ""
    bool numeric = false;           // N or F: right-aligned
    FieldSlice() = default;
    explicit FieldSlice(int pos)
        : at(static_cast<std::size_t>(db_field_offset(pos))),
          width(static_cast<std::size_t>(db_field_width(pos))),
          numeric(db_field_type(pos) == 'N' || db_field_type(pos) == 'F') {}
    // The same for the field of the table given, in its record_view.
    FieldSlice(TableRef table, int pos);
    std::string_view of(std::string_view record) const { return record.substr(at, width); }
    // Lays a value into the field of a record being built (for
    // db_append_record), cut or padded as db_put does; nothing for no field.
    void put(char* record, std::string_view value) const;
};
bool db_put(const std::string& name, const std::string& value);
bool db_put(int pos, std::string_view value);
// Numbers: db_getn reads the leading integer of a field, 0 when blank or
// not a number; db_putn writes right-aligned with the field's decimals,
// all "*" when the number does not fit.
long db_getn(const std::string& name);
bool db_putn(const std::string& name, long value);

// Adds a blank record at the end and makes it current.
bool db_append_blank(std::string* err = nullptr);
// Appends a record given whole, as db_record_view shows one (deletion
// flag, then every field's bytes as stored), and makes it current: for
// loops that build every field of each record they append. A record of
// another length is refused.
bool db_append_record(std::string_view record, std::string* err = nullptr);
// Appends n records made in place, the last of them current: build gets
// room for them at the end of the table, one after another as
// db_records shows them, and must write every byte of each (starting
// from db_blank_record); it may share the work among threads that touch
// nothing else of the store. For steps that make many records whole.
bool db_append_built(std::size_t n, const std::function<void(char* records)>& build,
                     std::string* err = nullptr);
// The current table's blank record (a blank deletion flag and blank
// fields), to build a record in.
std::string db_blank_record();
// Makes room in memory for that many more records, so that a loop that
// knows how many it will append does not move the table as it grows.
void db_reserve(long records);

// Movement, in the controlling order when an index is in force.
void db_go_top();
void db_go_bottom();
// Goes to record number n; outside 1..reccount the table is at its end
// and the result is false.
bool db_go_to(long n);
void db_skip(long n = 1);
bool db_eof();
bool db_bof();
long db_recno();
long db_reccount();
// From the first record, the first one for which "test" (called with the
// table current and on that record) is true; false, at the end, when
// there is none.
bool db_locate(const std::function<bool()>& test);

// Deletion mark of the current record; a pack removes marked records.
void db_delete();
void db_recall();
bool db_deleted();
// Removes marked records, replacing the file whole; goes to the top.
bool db_pack(std::string* err = nullptr);

// Indexes. db_index_on orders the current table by "key" (called with the
// table current and on each record in turn) and writes the order to the
// file "index_file" (no extension added; found without regard to case,
// replaced when present; held instead while an IndexFileBatch lives).
// The index becomes the controlling order at once, positioned on its
// first record; equal keys keep record order.
// While it is in force, appended records and changed keys take their
// place in the order (the file keeps the order as it was built; its
// format is described in index.cpp). On failure the table keeps the
// order it had.
bool db_index_on(std::function<std::string()> key, const std::string& key_text,
                 const std::string& index_file, std::string* err = nullptr);
// The same with a key that writes itself into the buffer it is given (one
// the index keeps), so that no string is made for each record.
bool db_index_on(std::function<void(std::string& key)> key, const std::string& key_text,
                 const std::string& index_file, std::string* err = nullptr);
// db_index_on with the key the values of the fields (positions as from
// db_field_pos, 0 for none) one after another, exactly as stored: the
// key of every candidate and board order, read straight from the records.
bool db_index_on_fields(const std::vector<int>& fields, const std::string& key_text,
                        const std::string& index_file, std::string* err = nullptr);
// Index files put off. While an IndexFileBatch lives, an index built
// under a file name keeps that file in memory, the latest of each name
// (without regard to case) taking the place of the one before, and
// db_write_held_indexes writes each held file once: for work that builds
// orders under the same names again and again, of which only the last of
// each is left on disk (nothing reads an index file back). A batch made
// while another lives joins that one; what a batch still holds when it
// ends is dropped.
class IndexFileBatch {
public:
    IndexFileBatch();
    ~IndexFileBatch();
    IndexFileBatch(const IndexFileBatch&) = delete;
    IndexFileBatch& operator=(const IndexFileBatch&) = delete;

private:
    bool owner_;
};
// Writes the index files the open batch holds and forgets them; true,
// doing nothing, without a batch. On failure the rest are still written
// and the first message goes to err.
bool db_write_held_indexes(std::string* err = nullptr);
// The record numbers of the current table in the order in force, one
// after another (empty in record order): with db_records, for passes
// that read every record in index order in place. Valid until the order
// or the records change.
std::span<const std::uint32_t> db_order();
// The key text of the order in force, "" in record order.
std::string db_index_key();
// Returns the current table to record order; the record stays current.
void db_clear_order();

// ------------------------------------------------------------ handles

struct Table;  // an open table of the store (inside the store only)

// A handle to an open table; empty, it is as the db_ functions without a
// current work area (blank, 0, false). It stays valid until the table is
// closed. Each operation is the db_ function of the same name (delete and
// recall are mark_deleted and recall) applied to this table; index_on
// makes the table current while it computes the keys, so that a key
// written for the current work area reads this table, and puts the
// current work area back.
class TableRef {
public:
    TableRef() = default;
    explicit TableRef(Table* t) : t_(t) {}
    explicit operator bool() const { return t_ != nullptr; }
    bool operator==(const TableRef&) const = default;

    std::string alias() const;
    std::string file() const;
    // db_rename of this table.
    bool rename(const std::string& to, std::string* err = nullptr) const;
    bool commit(std::string* err = nullptr) const;
    bool writable(std::string* err = nullptr) const;
    bool any_deleted() const;
    long bad_flag() const;
    bool discard(std::string* err = nullptr) const;

    int field_count() const;
    int field_pos(const std::string& name) const;
    std::string field_name(int pos) const;
    char field_type(int pos) const;
    int field_width(int pos) const;
    int field_decimals(int pos) const;
    int field_offset(int pos) const;

    std::string get(const std::string& name) const;
    std::string get(int pos) const;
    std::string_view get_view(int pos) const;
    std::string_view record_view() const;
    std::string_view records() const;
    bool put(const std::string& name, const std::string& value) const;
    bool put(int pos, std::string_view value) const;
    long getn(const std::string& name) const;
    bool putn(const std::string& name, long value) const;

    bool append_blank(std::string* err = nullptr) const;
    bool append_record(std::string_view record, std::string* err = nullptr) const;
    bool append_built(std::size_t n, const std::function<void(char* records)>& build,
                      std::string* err = nullptr) const;
    std::string blank_record() const;
    void reserve(long records) const;

    void go_top() const;
    void go_bottom() const;
    bool go_to(long n) const;
    void skip(long n = 1) const;
    bool eof() const;
    bool bof() const;
    long recno() const;
    long reccount() const;
    // From the first record, the first one for which "test" is true.
    bool locate(const std::function<bool()>& test) const;

    void mark_deleted() const;
    void recall() const;
    bool deleted() const;
    bool pack(std::string* err = nullptr) const;

    bool index_on(std::function<void(std::string& key)> key, const std::string& key_text,
                  const std::string& index_file, std::string* err = nullptr) const;
    bool index_on_fields(const std::vector<int>& fields, const std::string& key_text,
                         const std::string& index_file, std::string* err = nullptr) const;
    std::span<const std::uint32_t> order() const;
    std::string index_key() const;
    void clear_order() const;

private:
    friend class OpenTable;
    // The table, once it is known to be called from its owner's thread.
    Table* checked() const;
    Table* t_ = nullptr;
};

inline FieldSlice::FieldSlice(TableRef table, int pos)
    : at(static_cast<std::size_t>(table.field_offset(pos))),
      width(static_cast<std::size_t>(table.field_width(pos))),
      numeric(table.field_type(pos) == 'N' || table.field_type(pos) == 'F') {}

// A table opened for its holder, closed (committed) when the holder lets
// it go: the owning side of a TableRef.
class OpenTable {
public:
    OpenTable() = default;
    OpenTable(OpenTable&& other) noexcept : table_(other.table_), serial_(other.serial_) {
        other.table_ = TableRef();
    }
    OpenTable& operator=(OpenTable&& other) noexcept;
    OpenTable(const OpenTable&) = delete;
    OpenTable& operator=(const OpenTable&) = delete;
    ~OpenTable() { close(); }

    TableRef get() const { return table_; }
    const TableRef* operator->() const { return &table_; }
    explicit operator bool() const { return bool(table_); }
    // Commits and closes now; false, with the message, when the commit fails
    // (the table is closed all the same).
    bool close(std::string* err = nullptr);

private:
    friend bool db_open(const std::string&, const std::string&, OpenTable*, std::string*, bool,
                        EndMarks);
    TableRef table_;
    std::uint64_t serial_ = 0;  // the opening held, told apart from a later one at the same place
};

// db_use (read_only: db_use_read_only) into a holder: the table opened in
// a work area of its own under the alias, which the holder closes. The
// current work area stays as it was. The alias names the table (in
// messages and index keys) and need not be free: the holder's handle,
// not the alias, reaches the table.
bool db_open(const std::string& file, const std::string& alias, OpenTable* out,
             std::string* err = nullptr, bool read_only = false, EndMarks marks = EndMarks::Ends);
