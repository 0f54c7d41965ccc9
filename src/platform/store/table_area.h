// Inside the table store: a work area's open table, shared by table.cpp
// and index.cpp. Callers use platform/table.h.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/store/dbf_format.h"
#include "platform/store/table.h"

// The keys of an order, record n's at n - 1, side by side in one block
// rather than one allocation each. A key changed to another length is
// put at the end of the block; the block is packed again once more than
// half of it is such leftovers.
class OrderKeys {
public:
    std::size_t size() const { return start_.size(); }
    std::string_view operator[](std::size_t i) const { return {bytes_.data() + start_[i], length_[i]}; }
    void reserve(std::size_t keys, std::size_t bytes) {
        start_.reserve(keys);
        length_.reserve(keys);
        bytes_.reserve(bytes);
    }
    // Makes these the keys: n of one width, key i written at its place
    // by fill(i, place), with no call per key.
    template <class Fill>
    void assign_fixed(std::size_t n, std::size_t width, Fill&& fill) {
        bytes_.assign(n * width, ' ');
        start_.resize(n);
        length_.assign(n, static_cast<std::uint32_t>(width));
        for (std::size_t i = 0; i < n; ++i) {
            start_[i] = i * width;
            fill(i, bytes_.data() + i * width);
        }
        live_ = n * width;
    }
    void push_back(std::string_view key) {
        start_.push_back(bytes_.size());
        length_.push_back(static_cast<std::uint32_t>(key.size()));
        bytes_.append(key);
        live_ += key.size();
    }
    void set(std::size_t i, std::string_view key) {
        if (key.size() == length_[i]) {
            std::copy(key.begin(), key.end(), bytes_.begin() + static_cast<long>(start_[i]));
            return;
        }
        live_ += key.size() - length_[i];
        start_[i] = bytes_.size();
        length_[i] = static_cast<std::uint32_t>(key.size());
        bytes_.append(key);
        if (bytes_.size() > 2 * live_ + 4096) pack();
    }

private:
    void pack() {
        std::string packed;
        packed.reserve(live_);
        for (std::size_t i = 0; i < size(); ++i) {
            const std::string_view k = (*this)[i];
            start_[i] = packed.size();
            packed.append(k);
        }
        bytes_ = std::move(packed);
    }

    std::string bytes_;
    std::vector<std::uint64_t> start_;
    std::vector<std::uint32_t> length_;
    std::size_t live_ = 0;  // bytes of the keys themselves
};

// A controlling order: record numbers sorted by (key, record number).
struct TableOrder {
    std::function<void(std::string& key)> key;  // writes the current record's key
    // Set when the key is the values of these fields (positions) alone, so
    // that writing any other field leaves the order as it is.
    std::optional<std::vector<int>> key_fields;
    std::string text;
    OrderKeys keys;
    std::vector<std::uint32_t> seq;  // record numbers in order
    std::size_t pos = 0;             // of the current record in seq; seq.size() at the end
};

// Adjacent changed records of a table's file, written with one call:
// [first, last), 0-based.
struct ChangedRun {
    std::uint32_t first, last;
};

struct Table {
    std::thread::id owner;  // the thread that opened it, the only one to use it
    std::uint64_t serial = 0;  // which opening this is: none is ever reused
    std::string alias;
    std::string alias_key;  // upper case, 10 characters
    std::optional<DbfNameKey> alias_packed;  // alias_key packed, for finding the area
    std::string path;
    int fd = -1;
    bool read_only = false;
    DbfHeader head;
    // Every record in memory, followed by the end mark 0x1A.
    std::vector<char> data;
    std::uint32_t count = 0;       // records held
    std::uint32_t disk_count = 0;  // records the file's header holds
    std::uint64_t disk_size = 0;   // the file's size as last committed
    // Records of the file changed since the last commit (0-based; a record
    // may repeat until settle_changed). Records from disk_count on are new
    // and are all written on commit.
    std::vector<std::uint32_t> changed;
    long recno = 1;                // count + 1 at the end
    bool bof = false;
    std::string blank;             // a blank record, read at the end
    std::optional<TableOrder> order;
    // Kept from one commit to the next, so that committing a record or two
    // allocates nothing: the runs of changed records, the file's bytes
    // under them (put back when a write fails) and the new header.
    std::vector<ChangedRun> commit_runs;
    std::vector<char> commit_undo;
    std::string commit_head;

    bool at_end() const { return recno < 1 || recno > static_cast<long>(count); }
    char* record(long n) { return data.data() + (n - 1) * static_cast<std::size_t>(head.record_len); }
    void touch(long n) {
        const auto i = static_cast<std::uint32_t>(n - 1);
        if (i >= disk_count || (!changed.empty() && changed.back() == i)) return;
        changed.push_back(i);
        // Edits that wander between records never make the list outgrow the table.
        if (changed.size() > 2 * std::size_t(disk_count) + 64) settle_changed();
    }
    // Sorts the changed records, each once.
    void settle_changed() {
        std::sort(changed.begin(), changed.end());
        changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
    }
    bool dirty() const { return !changed.empty() || count != disk_count; }
};

// The current work area's table; nullptr when none.
Table* current_table();
// Its handle, for the db_ operations on the current work area.
inline TableRef current_ref() { return TableRef(current_table()); }
// Makes t (nullptr: none) the current work area's table; the one before.
Table* make_current(Table* t);

// Order upkeep (index.cpp).
std::size_t order_find(const TableOrder& o, std::uint32_t recno);
// Puts the current record at its key's place after an append or a change.
void order_refresh(Table& t);
// Whether writing the field at "pos" can change the order's key.
bool order_depends_on(const TableOrder& o, int pos);
// Computes every key afresh (after a pack).
void order_rebuild(Table& t);
