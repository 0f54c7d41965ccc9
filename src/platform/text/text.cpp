#include "platform/text/text.h"

#include <cctype>

namespace {
std::string_view strip_view(std::string_view text, const char* chars) {
    const auto b = text.find_first_not_of(chars);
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
    std::size_t left = (width - text.size()) / 2;
    std::string s(left, ' ');
    s += text;
    s.resize(width, ' ');
    return s;
}

std::string repeat(char ch, std::size_t count) { return std::string(count, ch); }

std::string upper(std::string_view text) {
    std::string s(text);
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
