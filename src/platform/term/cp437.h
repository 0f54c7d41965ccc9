// Code page 437 and its Unicode characters, in both directions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

char32_t cp437_to_unicode(unsigned char ch);
std::optional<unsigned char> unicode_to_cp437(char32_t ch);
std::string cp437_to_utf8(std::string_view bytes);
void append_utf8(std::string& out, char32_t ch);
