/*
 * Runs tables of inputs through the string helpers for trimming, padding and reading numbers, and
 * compares what they return.
 */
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
