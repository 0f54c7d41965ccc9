// Inside the sheet reader: the two formats' readers and what they share
// (keeping a row, the messages' shape). Not for the layers above.
#pragma once

#include <string>
#include <string_view>

#include "platform/sheet/sheet.h"

namespace sheet {

// What a reader needs besides the bytes: the file's last part for the
// messages, the limits, and where rows and a message go.
struct Target {
    std::string name;
    const SheetLimits& limits;
    SheetRows* out;
    std::string* err;

    // False, with the message "<name> <why>".
    bool fail(const std::string& why) const;
    // Keeps a row that holds a non-empty cell (its trailing empty cells
    // dropped); false with a message once the rows pass the limit.
    bool keep(SheetRow&& row) const;
    // False with a message when a non-empty cell lies beyond the limit's
    // last column (0 for column A).
    bool column_fits(std::size_t row, std::size_t column) const;
};

// A size limit as a message writes it: "64 MB", or bytes when it is no
// whole number of megabytes.
std::string size_text(std::size_t bytes);

bool read_xlsx_bytes(std::string_view bytes, const Target& t);
// The workbook of an open descriptor (the zip is read from it as it is
// needed); the descriptor is closed in any case.
bool read_xlsx_fd(int fd, const Target& t);
bool read_csv(std::string_view bytes, const Target& t);

}  // namespace sheet
