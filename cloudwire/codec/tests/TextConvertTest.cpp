// The conversions are internal to the library; the codec tests link their own copy of them.
#include <gtest/gtest.h>

#include <string>

#include "cloudwire/codec/TextConvert.h"

namespace {

TEST(TextConvertTest, RoundTripsAndStopsAtZero) {
    struct Case {
        std::string utf8;
        std::wstring wide;
    } cases[] = {
        {"", L""},
        {"plain", L"plain"},
        {"\xc3\xa4\xe4\xb8\xad\xf0\x9f\x98\x80", L"\u00e4\u4e2d\U0001F600"},
        {std::string("ab\0cd", 5), L"ab"},  // a conversion stops at the first zero
    };
    for (const Case& c : cases) {
        EXPECT_EQ(utf8ToUnicode(c.utf8), c.wide);
        EXPECT_EQ(ansiToUnicode(c.utf8), c.wide);  // the ANSI code page is UTF-8 here
        const std::string back = c.utf8.substr(0, c.utf8.find('\0'));
        EXPECT_EQ(unicodeToUtf8(c.wide), back);
        EXPECT_EQ(unicodeToAnsi(c.wide), back);
    }
    EXPECT_EQ(unicodeToUtf8(std::wstring(L"x\0y", 3)), "x");
}

TEST(TextConvertTest, BrokenInputNeverThrows) {
    // Broken UTF-8 and lone surrogates give replacement characters, never an exception.
    EXPECT_NO_THROW(utf8ToUnicode("\xff\xfe\xc3"));
    EXPECT_FALSE(utf8ToUnicode("a\xff").empty());
    EXPECT_NO_THROW(unicodeToUtf8(std::wstring(1, static_cast<wchar_t>(0xD800))));
    EXPECT_NO_THROW(unicodeToUtf8(std::wstring(1, static_cast<wchar_t>(0x7FFFFFFF))));
}

TEST(TextConvertTest, Int64Text) {
    struct Case {
        std::string text;
        int64_t value;
    } toNumber[] = {
        {"", 0},
        {" 12ab", 12},
        {"-7", -7},
        {"+9", 9},
        {std::string(20, '9'), 0},
        {"abc", 0},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", 0},
        {"\t\n42", 42},
        {"0x10", 0},
    };
    for (const Case& c : toNumber) EXPECT_EQ(stringToInt64(c.text), c.value) << c.text;
    EXPECT_EQ(int64ToString(0), "0");
    EXPECT_EQ(int64ToString(-42), "-42");
    EXPECT_EQ(int64ToString(INT64_MIN), "-9223372036854775808");
    EXPECT_EQ(int64ToString(1234567890123LL), "1234567890123");
}

}  // namespace
