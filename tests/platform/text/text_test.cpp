#include <gtest/gtest.h>

#include <string>

#include "platform/text/text.h"

TEST(Text, TrimTakesBlanksOnlyAndStripTabsAndCarriageReturnsToo) {
    struct Case {
        const char* in;
        const char* trimmed;
        const char* stripped;
    } cases[] = {
        {"  5A ", "5A", "5A"},          {"", "", ""},
        {"   ", "", ""},                {"\t5A\r", "\t5A\r", "5A"},
        {" a b ", "a b", "a b"},        {" \tFAIL:X \t", "\tFAIL:X \t", "FAIL:X"},
    };
    for (const Case& c : cases) {
        // The quotes make leading and trailing blanks visible in a failure message.
        SCOPED_TRACE(std::string("'") + c.in + "'");
        EXPECT_EQ(trim(c.in), c.trimmed);
        EXPECT_EQ(trim_view(c.in), c.trimmed);
        EXPECT_EQ(strip(c.in), c.stripped);
    }
}

TEST(Text, PadCentreRepeatAndUpper) {
    EXPECT_EQ(pad_right("abc", 5), "abc  ");
    // The width is exact: longer text is cut on the right, not left to overflow.
    EXPECT_EQ(pad_right("abcdef", 4), "abcd");
    EXPECT_EQ(centre("ab", 5), " ab  ");  // the odd blank on the right
    EXPECT_EQ(centre("abcdef", 4), "abcd");
    EXPECT_EQ(repeat('=', 3), "===");
    EXPECT_EQ(upper("Fail:cetakan 5a"), "FAIL:CETAKAN 5A");
}

TEST(Text, LeadingNumberOfAFieldsText) {
    struct Case {
        const char* in;
        int digits;
        bool sign;
        // The last case has 18 digits, so a long must have 64 bits here.
        long want;
    } cases[] = {
        {" 7", 9, true, 7},        {"12", 9, true, 12},       {"  ", 9, true, 0},
        {"", 9, true, 0},          {"-3", 9, true, -3},       {"+4", 9, true, 4},
        {"-3", 9, false, 0},       {"0042", 9, false, 42},    {"12a3", 9, true, 12},
        {"x1", 9, true, 0},        {"1234567890", 9, true, 123456789},
        {"123456789012345678901", 18, true, 123456789012345678},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("'") + c.in + "'");
        // Reading stops after the given number of digits: ten digits with a limit of 9 give
        // 123456789. Without sign, "-3" stops at the minus and gives 0.
        EXPECT_EQ(leading_number(c.in, c.digits, c.sign), c.want);
    }
}

// What a UTF-8 text holds, and the texts that are not UTF-8: the bytes of
// code page 437 letters, cut sequences, overlong forms, surrogates.
// valid_utf8 says the same without decoding.
TEST(Text, DecodeUtf8TakesOnlyWellFormedUtf8) {
    struct Case {
        const char* bytes;
        bool valid;
        std::u32string chars;
    } cases[] = {
        {"", true, U""},
        {"SMK Seri", true, U"SMK Seri"},
        {"Caf\xC3\xA9 \xE2\x80\x93 \xF0\x9F\x98\x80", true, U"Caf\u00E9 \u2013 \U0001F600"},
        {"\x7F\xC2\x80\xDF\xBF\xEF\xBF\xBF\xF4\x8F\xBF\xBF", true, U"\x7F\u0080\u07FF\uFFFF\U0010FFFF"},
        {"Caf\x82", false, {}},                   // code page 437's e-acute
        {"SMK \x82 \xC3\xA9", false, {}},         // the two mixed
        {"\xC3", false, {}},                      // cut at the end
        {"\xE2\x80 x", false, {}},                // cut inside
        {"\xC0\xAF", false, {}},                  // overlong "/"
        {"\xE0\x80\xAF", false, {}},              // overlong, three bytes
        {"\xED\xA0\x80", false, {}},              // a surrogate
        {"\xF4\x90\x80\x80", false, {}},          // past U+10FFFF
        {"\xF8\x88\x80\x80\x80", false, {}},      // five bytes
        {"\x80", false, {}},                      // a lone continuation
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        std::u32string got;
        EXPECT_EQ(decode_utf8(c.bytes, &got), c.valid);
        EXPECT_EQ(valid_utf8(c.bytes), c.valid);
        if (c.valid) {
            EXPECT_EQ(got, c.chars);
        }
    }
}

TEST(Text, Utf8PrefixCountsCharactersNotBytes) {
    const std::string text = "\xC3\xA9t\xE2\x80\x93\xF0\x9F\x98\x80!";  // e-acute t en-dash emoji !
    const std::size_t want[] = {0, 2, 3, 6, 10, 11, 11};
    for (std::size_t n = 0; n < std::size(want); ++n) EXPECT_EQ(utf8_prefix(text, n), want[n]) << n;
    EXPECT_EQ(utf8_prefix("", 3), 0u);
}
