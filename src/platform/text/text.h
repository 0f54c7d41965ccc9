// Text helpers every layer uses: blanks trimmed, padding and centring in
// a fixed width, letters made upper case, the number a field's text
// begins with, and UTF-8 read into characters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

// Leading and trailing blanks removed: what the tables' fixed-width values
// are compared by.
std::string trim(std::string_view text);
// trim without a copy: the part of "text" it would keep.
inline std::string_view trim_view(std::string_view text) {
    const auto b = text.find_first_not_of(' ');
    if (b == std::string_view::npos) return {};
    return text.substr(b, text.find_last_not_of(' ') - b + 1);
}
// Leading and trailing blanks, tabs and carriage returns removed: how a
// line of the settings file and a printer value are read.
std::string strip(std::string_view text);

// Cut to the width or padded with blanks on the right.
std::string pad_right(std::string_view text, std::size_t width);
// Centred in the width (the odd blank on the right), or cut to it.
std::string centre(std::string_view text, std::size_t width);
std::string repeat(char ch, std::size_t count);
// ASCII letters made upper case.
std::string upper(std::string_view text);
// The text as a message quotes it: each NUL byte written "\0".
std::string nul_shown(std::string_view text);

// The characters of a text that is UTF-8 by the standard's rules (no
// overlong forms, no surrogates, nothing past U+10FFFF); false, and
// `out` incomplete, when it is not. A text without bytes from 0x80 on
// is UTF-8 and ASCII alike.
bool decode_utf8(std::string_view text, std::u32string* out);
// decode_utf8's answer without the characters: what a file of unknown
// encoding is told by, in no more memory than it takes.
bool valid_utf8(std::string_view text);
// The number of bytes of the first `chars` characters of a UTF-8 text
// (the whole text when it has fewer).
std::size_t utf8_prefix(std::string_view text, std::size_t chars);

// A text of at most seven bytes (a short code, or a code field as
// stored) as one number, different for different texts and never all
// ones: its length is part of it, so that codes are compared and looked
// up without a call. From four bytes on, the first four and the last four
// (overlapping below eight) are read by two loads, not a byte at a time:
// it is asked for every field of every record in some passes.
inline std::uint64_t packed_code(std::string_view text) {
    const std::size_t n = text.size();
    if (n < 4) {
        std::uint64_t key = n;
        for (char c : text) key = key << 8 | static_cast<unsigned char>(c);
        return key;
    }
    std::uint32_t first, last;
    std::memcpy(&first, text.data(), 4);
    std::memcpy(&last, text.data() + n - 4, 4);
    // The bytes of "last" that "first" does not hold are its high ones.
    return std::uint64_t(n) << 56 | (std::uint64_t(last) >> (8 * (8 - n))) << 32 | first;
}

// The whole number a text begins with: leading blanks skipped, then a "-"
// or "+" when `sign` allows one, then at most `digits` digits; 0 when no
// digit follows. What a numeric field's stored text means.
// Inline: the analyses read it for every field of every record.
inline long leading_number(std::string_view text, int digits = 9, bool sign = true) {
    std::size_t i = text.find_first_not_of(' ');
    if (i == std::string_view::npos) return 0;
    const bool negative = sign && text[i] == '-';
    if (sign && (text[i] == '-' || text[i] == '+')) ++i;
    long n = 0;
    for (int read = 0; i < text.size() && text[i] >= '0' && text[i] <= '9' && read < digits; ++i, ++read)
        n = n * 10 + (text[i] - '0');
    return negative ? -n : n;
}
