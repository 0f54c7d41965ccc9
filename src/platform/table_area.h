// Inside the table store: a work area's open table, shared by table.cpp
// and index.cpp. Callers use platform/table.h.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/dbf_format.h"

// A controlling order: record numbers sorted by (key, record number).
struct TableOrder {
    std::function<std::string()> key;
    std::string text;
    std::vector<std::string> keys;   // key of record n at n - 1
    std::vector<std::uint32_t> seq;  // record numbers in order
    std::size_t pos = 0;             // of the current record in seq; seq.size() at the end
};

struct Table {
    std::string alias;
    std::string alias_key;  // upper case, 10 characters
    std::string path;
    int fd = -1;
    bool read_only = false;
    DbfHeader head;
    // Every record in memory, followed by the end mark 0x1A.
    std::vector<char> data;
    std::uint32_t count = 0;       // records held
    std::uint32_t disk_count = 0;  // records the file's header holds
    std::uint64_t disk_size = 0;   // the file's size as last committed
    std::uint32_t dirty_lo = UINT32_MAX, dirty_hi = 0;  // changed records [lo, hi), 0-based
    long recno = 1;                // count + 1 at the end
    bool bof = false;
    std::string blank;             // a blank record, read at the end
    std::optional<TableOrder> order;

    bool at_end() const { return recno < 1 || recno > static_cast<long>(count); }
    char* record(long n) { return data.data() + (n - 1) * static_cast<std::size_t>(head.record_len); }
    void touch(long n) {
        dirty_lo = std::min<std::uint32_t>(dirty_lo, static_cast<std::uint32_t>(n - 1));
        dirty_hi = std::max<std::uint32_t>(dirty_hi, static_cast<std::uint32_t>(n));
    }
};

// The current work area's table; nullptr when none.
Table* current_table();

// Order upkeep (index.cpp).
std::size_t order_find(const TableOrder& o, std::uint32_t recno);
// Puts the current record at its key's place after an append or a change.
void order_refresh(Table& t);
// Computes every key afresh (after a pack).
void order_rebuild(Table& t);
