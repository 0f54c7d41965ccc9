// A name from the file system or the command line as text: bytes that
// are UTF-8 as they stand, others read as code page 437, the code page of
// the tables and of the systems their names come from; for the PDF and
// the workbook, which take UTF-8 only.
#pragma once

#include <string>
#include <string_view>

#include "platform/term/term.h"

inline bool valid_utf8_name(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        const std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return false;
        i += n;
    }
    return true;
}

inline std::string name_text(const std::string& bytes) {
    return valid_utf8_name(bytes) ? bytes : cp437_to_utf8(bytes);
}
