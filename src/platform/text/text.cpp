/*
 * Cuts, pads and recases byte strings, and reads UTF-8. Widths are counted in bytes, so one
 * character must be one byte for padding and centring to line up. lead_of classifies a first byte,
 * next_char uses it to take one whole character and advance the index, and decode_utf8 and
 * valid_utf8 repeat that until the text ends or a sequence fails. No state is kept between calls.
 */
#include "platform/text/text.h"

#include <cctype>

namespace {
std::string_view strip_view(std::string_view text, const char* chars) {
    const auto b = text.find_first_not_of(chars);
    // Empty text, or text made only of chars, ends here: substr at npos would throw.
    if (b == std::string_view::npos) return {};
    return text.substr(b, text.find_last_not_of(chars) - b + 1);
}
}  // namespace

std::string trim(std::string_view text) { return std::string(trim_view(text)); }

std::string strip(std::string_view text) { return std::string(strip_view(text, " \t\r")); }

std::string pad_right(std::string_view text, std::size_t width) {
    std::string s(text.substr(0, width));
    s.resize(width, ' ');
    return s;
}

std::string centre(std::string_view text, std::size_t width) {
    if (text.size() >= width) return std::string(text.substr(0, width));
    // Rounded down: 5 bytes in a width of 10 get 2 blanks on the left, and the resize adds 3 on
    // the right.
    std::size_t left = (width - text.size()) / 2;
    std::string s(left, ' ');
    s += text;
    s.resize(width, ' ');
    return s;
}

std::string repeat(char ch, std::size_t count) { return std::string(count, ch); }

std::string upper(std::string_view text) {
    std::string s(text);
    // toupper is undefined for negative values other than EOF, which a plain char from 0x80 on may
    // be, hence the cast.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string nul_shown(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\0') out += "\\0";
        else out += c;
    }
    return out;
}

namespace {
// The length of the sequence a lead byte starts and the smallest
// character it may encode (anything less is an overlong form); 0 for a
// byte that cannot start one.
struct Lead {
    int length;
    char32_t least;
    char32_t bits;
};
Lead lead_of(unsigned char b) {
    if (b < 0x80) return {1, 0, b};
    if ((b & 0xE0) == 0xC0) return {2, 0x80, char32_t(b & 0x1F)};
    if ((b & 0xF0) == 0xE0) return {3, 0x800, char32_t(b & 0x0F)};
    if ((b & 0xF8) == 0xF0) return {4, 0x10000, char32_t(b & 0x07)};
    return {0, 0, 0};
}
}  // namespace

namespace {
// The character at text[*i], *i moved past it; false when no valid
// sequence starts there.
bool next_char(std::string_view text, std::size_t* i, char32_t* out) {
    // Needs *i < text.size(). On false neither *i nor *out has changed.
    const Lead lead = lead_of(static_cast<unsigned char>(text[*i]));
    if (lead.length == 0 || text.size() - *i < std::size_t(lead.length)) return false;
    char32_t ch = lead.bits;
    for (int k = 1; k < lead.length; ++k) {
        const auto b = static_cast<unsigned char>(text[*i + k]);
        if ((b & 0xC0) != 0x80) return false;
        // Each further byte adds six bits: C3 A9 starts with 3 and gives 3 << 6 | 0x29 = 0xE9.
        ch = ch << 6 | (b & 0x3F);
    }
    if (ch < lead.least || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) return false;
    *out = ch;
    *i += lead.length;
    return true;
}
}  // namespace

bool decode_utf8(std::string_view text, std::u32string* out) {
    out->clear();
    char32_t ch;
    for (std::size_t i = 0; i < text.size();) {
        if (!next_char(text, &i, &ch)) return false;
        out->push_back(ch);
    }
    return true;
}

bool valid_utf8(std::string_view text) {
    char32_t ch;
    for (std::size_t i = 0; i < text.size();) {
        if (static_cast<unsigned char>(text[i]) < 0x80) ++i;  // the common case, at once
        else if (!next_char(text, &i, &ch)) return false;
    }
    return true;
}

std::size_t utf8_prefix(std::string_view text, std::size_t chars) {
    // Only bytes that start a character reach the countdown, so the loop stops at the start of
    // character chars + 1. For the bytes 61 C3 A9 62 and chars = 2 it returns 3. The text is not
    // checked for validity.
    for (std::size_t i = 0; i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && chars-- == 0) return i;
    return text.size();
}
