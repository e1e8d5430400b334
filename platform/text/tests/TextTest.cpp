/*
 * Pins down the text conversions between UTF-8, UTF-16 and wide strings, the Windows-style
 * conversion calls, two case-blind string orders and the 64-bit number formats. Most tests walk a
 * table or list of inputs and attach a label or the input itself, so that a mismatch names its
 * row. The expected wide texts count on a wchar_t that holds a whole code point: an emoji is one
 * unit there and two in UTF-16. The tests share no state of their own, but GetLastError must be
 * read straight after the call under test, before another call can replace the value.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "platform/text/Text.h"
#include "platform/win/LastError.h"

namespace {

// The two texts are string objects rather than pointers so that a row can carry an embedded NUL;
// such a row has to be built with an explicit length.
struct Utf8Case {
    const char* name;
    std::string utf8;
    std::wstring wide;
};

// Both the UTF-8 and the ANSI conversion are held to the same expected text, which makes the ANSI
// code page behave as UTF-8 here.
TEST(TextTest, Utf8DecodesAndReplacesInvalidInput) {
    // The rows fix how many U+FFFD come out. A sequence that starts well but is cut short gives
    // one: E2 82 followed by x becomes U+FFFD and x. Bytes that cannot form a valid start count
    // one by one: C0 AF gives two, ED A0 80 three, F4 90 80 80 four.
    const std::vector<Utf8Case> cases = {
        {"ascii", "abc", L"abc"},
        {"two byte", "\xC3\xA9", L"\u00E9"},
        {"three byte", "\xE2\x82\xAC", L"\u20AC"},
        {"four byte", "\xF0\x9F\x98\x80", L"\U0001F600"},
        {"embedded nul", std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
        {"lone continuation", "a\x80z", L"a\uFFFDz"},
        {"overlong slash", "\xC0\xAF", L"\uFFFD\uFFFD"},
        {"encoded surrogate", "\xED\xA0\x80", L"\uFFFD\uFFFD\uFFFD"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", L"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"truncated at end", "ab\xE2\x82", L"ab\uFFFD"},
        {"truncated then ascii", "\xE2\x82x", L"\uFFFDx"},
        {"invalid byte FF", "\xFF", L"\uFFFD"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(zplat::utf8ToWide(c.utf8), c.wide) << c.name;
        EXPECT_EQ(zplat::ansiToWide(c.utf8), c.wide) << c.name;
    }
}

// Going out and back must give the same text in each encoding. The list covers the empty text, one
// to four byte characters and U+10FFFF, the highest code point.
TEST(TextTest, RoundTripsThroughEveryForm) {
    const std::vector<std::wstring> texts = {
        L"", L"plain", L"\u00C4rger \u00FCber \u00DF", L"\u65E5\u672C", L"\U0001F600 smile", L"\U0010FFFF"};
    for (const auto& w : texts) {
        EXPECT_EQ(zplat::utf8ToWide(zplat::wideToUtf8(w)), w);
        EXPECT_EQ(zplat::ansiToWide(zplat::wideToAnsi(w)), w);
        EXPECT_EQ(zplat::utf16ToWide(zplat::wideToUtf16(w)), w);
        // This trip starts and ends in UTF-16, so the direct UTF-8 to UTF-16 path is covered
        // without passing through wide text.
        EXPECT_EQ(zplat::utf8ToUtf16(zplat::utf16ToUtf8(zplat::wideToUtf16(w))), zplat::wideToUtf16(w));
    }
    // A round trip alone would miss two errors that cancel out, so the units are checked too:
    // 0x1F600 - 0x10000 = 0xF600, whose upper ten bits 0x3D give D83D and lower ten bits 0x200
    // give DE00.
    EXPECT_EQ(zplat::wideToUtf16(L"\U0001F600"), std::u16string(u"\xD83D\xDE00"));
}

// Going out of wide or UTF-16 text, a unit that is no character becomes U+FFFD, which is EF BF BD
// in UTF-8, and its neighbours stay as they are.
TEST(TextTest, InvalidWideAndUtf16BecomeReplacement) {
    std::wstring loneSurrogate(1, static_cast<wchar_t>(0xD800));
    // One past U+10FFFF, the smallest value that is too large to be a code point.
    std::wstring tooBig(1, static_cast<wchar_t>(0x110000));
    EXPECT_EQ(zplat::wideToUtf8(loneSurrogate), "\xEF\xBF\xBD");
    EXPECT_EQ(zplat::wideToUtf8(tooBig), "\xEF\xBF\xBD");
    // A pair stored as two wide units is joined.
    std::wstring pair = {static_cast<wchar_t>(0xD83D), static_cast<wchar_t>(0xDE00)};
    EXPECT_EQ(zplat::wideToUtf8(pair), "\xF0\x9F\x98\x80");
    // The second half of a surrogate pair with no first half before it.
    std::u16string lone16(1, static_cast<char16_t>(0xDC00));
    EXPECT_EQ(zplat::utf16ToWide(lone16), L"\uFFFD");
    EXPECT_EQ(zplat::utf16ToUtf8(u"x" + lone16 + u"y"), "x\xEF\xBF\xBDy");
    EXPECT_TRUE(zplat::isValidUtf8("ok \xC3\xA9"));
    // C3 announces a two-byte character, so a text that ends right after it is not valid.
    EXPECT_FALSE(zplat::isValidUtf8("bad \xC3"));
}

// The one-pass decoder gives what the code-page call gives for the same bytes: ASCII runs,
// sequences cut by the end or by a zero, overlongs, surrogates, values past U+10FFFF.
TEST(TextTest, Utf8ToWideOfBytesMatchesTheCodePageCall) {
    // Gives the reference text through a size query followed by the conversion. Empty input
    // returns early because the call reports a length of 0 as an error. The '#' filling would show
    // up in the comparison if a unit were counted but not written.
    auto viaCodePage = [](const std::string& bytes) {
        if (bytes.empty()) return std::wstring();
        const int n = static_cast<int>(bytes.size());
        const int needed = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), n, nullptr, 0);
        std::wstring out(static_cast<size_t>(needed), L'#');
        EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, bytes.data(), n, &out[0], needed), needed);
        return out;
    };
    std::vector<std::string> cases = {
        "",
        "plain ascii only",
        "h\xC3\xA9llo \xE4\xB8\xAD \xF0\x9F\x98\x80 end",
        std::string("zero\0inside\0", 12),
        std::string("cut \xE4\xB8\0after", 12),
        "cut at the end \xF0\x9F\x98",
        "lone \x80 continuation and \xFF byte",
        "overlong \xC0\xAF and \xE0\x80\xAF",
        "surrogate \xED\xA0\x80 encoded",
        "past the range \xF4\x90\x80\x80 and \xF5\x80",
        "\xC3",
    };
    // The fixed seed makes each run try the same 300 texts, so a failure can be repeated. Lengths
    // run from 0 to 39.
    std::mt19937 random(7);
    for (int i = 0; i < 300; ++i) {
        std::string bytes(random() % 40, ' ');
        // About one byte in four is 0x80 or above. That mixes ASCII runs with broken sequences,
        // and a zero byte can turn up as well.
        for (char& c : bytes) c = static_cast<char>(random() % 4 == 0 ? 0x80 + random() % 0x80 : random() % 0x80);
        cases.push_back(bytes);
    }
    // The conversion into a text that is reused: whatever it held before, longer or shorter, it
    // holds the same text afterwards.
    std::wstring reused = L"what the text held before, longer than most cases";
    for (const std::string& bytes : cases) {
        // Pointer with length, whole string and reused output are three ways in, and each must
        // agree with the reference for the same bytes.
        EXPECT_EQ(zplat::utf8ToWide(bytes.data(), bytes.size()), viaCodePage(bytes)) << bytes;
        EXPECT_EQ(zplat::utf8ToWide(bytes), viaCodePage(bytes)) << bytes;
        zplat::utf8ToWideInto(bytes.data(), bytes.size(), reused);
        EXPECT_EQ(reused, viaCodePage(bytes)) << bytes;
    }
    // A null pointer is accepted when the length is 0, and the reused text must then end up empty
    // instead of keeping the last case.
    EXPECT_EQ(zplat::utf8ToWide(nullptr, 0), L"");
    zplat::utf8ToWideInto(nullptr, 0, reused);
    EXPECT_EQ(reused, L"");
}

// Covers the counting rules of the call: what a length of -1 adds, what a size query returns and
// how a short buffer fails.
TEST(TextTest, MultiByteToWideCharCountsLikeWindows) {
    const char* src = "h\xC3\xA9llo";  // 5 characters, 6 bytes
    // Size query with -1 includes the terminating NUL.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, src, -1, nullptr, 0), 6);
    // With an explicit length no NUL is counted or written.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, src, 6, nullptr, 0), 5);
    wchar_t buf[8];
    std::fill(std::begin(buf), std::end(buf), L'#');
    // The result is 6 because the five characters are followed by the NUL, which is why buf can be
    // read as a terminated string on the next line.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, src, -1, buf, 8), 6);
    EXPECT_EQ(std::wstring(buf), L"h\u00E9llo");
    std::fill(std::begin(buf), std::end(buf), L'#');
    // Five units of room are enough for an explicit length, since no NUL is added. The '#' left in
    // buf[5] shows that nothing was written past them.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, src, 6, buf, 5), 5);
    EXPECT_EQ(buf[5], L'#');
    // Too small a buffer.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, src, -1, buf, 5), 0);
    // With -1 the text needs six units and the buffer offers five.
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    // Invalid bytes become U+FFFD unless the caller asks to fail.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "a\xFF", 2, buf, 8), 2);
    EXPECT_EQ(buf[1], L'\uFFFD');
    // The same bytes that were just converted with a replacement now fail as a whole, and the last
    // error differs from that of a short buffer.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "a\xFF", 2, buf, 8), 0);
    EXPECT_EQ(GetLastError(), 1113u);
}

// Each row breaks one argument rule and must return 0.
TEST(TextTest, ConversionCallsRejectBadArguments) {
    wchar_t w[4];
    char m[4];
    struct Case {
        const char* name;
        int result;
    };
    // The calls run while the list is being built, so by the time the loop checks the results the
    // last error belongs to the final row. That is why one call is repeated below before its error
    // is read.
    const std::vector<Case> cases = {
        {"null source", MultiByteToWideChar(CP_UTF8, 0, nullptr, -1, w, 4)},
        {"zero length", MultiByteToWideChar(CP_UTF8, 0, "a", 0, w, 4)},
        {"length below -1", MultiByteToWideChar(CP_UTF8, 0, "a", -2, w, 4)},
        {"null output with size", MultiByteToWideChar(CP_UTF8, 0, "a", 1, nullptr, 4)},
        {"unknown code page", MultiByteToWideChar(1252, 0, "a", 1, w, 4)},
        {"wide null source", WideCharToMultiByte(CP_UTF8, 0, nullptr, -1, m, 4, nullptr, nullptr)},
        {"wide negative output", WideCharToMultiByte(CP_UTF8, 0, L"a", 1, m, -1, nullptr, nullptr)},
        {"utf8 with default char", WideCharToMultiByte(CP_UTF8, 0, L"a", 1, m, 4, "?", nullptr)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.result, 0) << c.name;
    }
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, nullptr, -1, w, 4), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(TextTest, WideCharToMultiByteCountsLikeWindows) {
    const wchar_t* src = L"\u20ACx";  // 4 bytes in UTF-8
    // Three bytes for U+20AC, one for x and one for the NUL that -1 includes; the explicit length
    // of 2 on the next line drops the NUL and gives 4.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, src, -1, nullptr, 0, nullptr, nullptr), 5);
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, src, 2, nullptr, 0, nullptr, nullptr), 4);
    char buf[8] = {};
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, src, -1, buf, 8, nullptr, nullptr), 5);
    EXPECT_STREQ(buf,
                 "\xE2\x82\xAC"
                 "x");
    // A multi-byte character is never split: 3 bytes of room are too few for 4.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, src, 2, buf, 3, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    // The ANSI page takes a default character for what cannot be written.
    std::wstring bad = {L'a', static_cast<wchar_t>(0xDC00)};
    // Starts as FALSE so that the check below proves the call set it.
    BOOL used = FALSE;
    // CP_ACP accepts a default character, whereas CP_UTF8 refuses one in the bad-argument rows
    // above. The lone surrogate turns into '?', so two units give two bytes.
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, bad.c_str(), 2, buf, 8, "?", &used), 2);
    EXPECT_EQ(std::string(buf, 2), "a?");
    EXPECT_TRUE(used);
    // With this flag the lone surrogate makes the call fail instead of being replaced.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, bad.c_str(), 2, buf, 8, nullptr, nullptr),
              0);
    EXPECT_EQ(GetLastError(), 1113u);
}

// Digit runs compare by value and letters without regard to case. In x9y against x10a, 9 is less
// than 10 and settles the order before y and a are looked at.
TEST(TextTest, StrCmpLogicalWSortsLikeTheShell) {
    struct Case {
        const wchar_t* a;
        const wchar_t* b;
        int sign;
    };
    const std::vector<Case> cases = {
        {L"file2", L"file10", -1},
        {L"file10", L"file2", 1},
        {L"File2", L"file2", 0},
        {L"abc", L"ABD", -1},
        {L"a", L"a1", -1},
        {L"x9y", L"x10a", -1},
        {L"", L"", 0},
        {L"", L"a", -1},
        {L"1", L"a", -1},
        {L"report 2020-12", L"report 2020-3", 1},
        {L"99999999999999999999999", L"100000000000000000000000", -1},  // beyond 64 bits
        {L"\u00E4b", L"\u00C4a", 1},
        // Spaces and punctuation before digits, digits before letters.
        {L"a_b", L"a1", -1},
        {L"a~", L"a0", -1},
        {L"a b", L"ab", -1},
        {L"x-1", L"x1", -1},
        {L"9", L"_", 1},
        {L"z", L"\u00E9", -1},
        {L"\u00AB", L"a", -1},  // a non-ASCII quotation mark is punctuation
    };
    for (const auto& c : cases) {
        int r = StrCmpLogicalW(c.a, c.b);
        // The size of the result is not part of what is tested, so it is cut down to -1, 0 or 1
        // first.
        int sign = r < 0 ? -1 : (r > 0 ? 1 : 0);
        EXPECT_EQ(sign, c.sign) << zplat::wideToUtf8(c.a) << " vs " << zplat::wideToUtf8(c.b);
    }
    // Leading zeros: equal value, still a total order (never 0 for different names).
    EXPECT_NE(StrCmpLogicalW(L"a01", L"a1"), 0);
    // Swapping the arguments must flip the sign, or a sort using this order could give
    // inconsistent results.
    EXPECT_EQ(StrCmpLogicalW(L"a01", L"a1"), -StrCmpLogicalW(L"a1", L"a01"));
    // The zeros matter only between equal values: 01 against 2 is decided by 1 being less than 2.
    EXPECT_LT(StrCmpLogicalW(L"a01", L"a2"), 0);
}

// Unlike the logical order, digits compare as plain characters here, so file10 comes before file2
// because '1' is less than '2'.
TEST(TextTest, StrCmpIWIgnoresCase) {
    struct Case {
        const wchar_t* a;
        const wchar_t* b;
        int sign;
    };
    const std::vector<Case> cases = {
        {L"Hello", L"hELLO", 0},   {L"abc", L"abd", -1},
        {L"abcd", L"abc", 1},      {L"\u00E9t\u00E9", L"\u00C9T\u00C9", 0},
        {L"file10", L"file2", -1},  // plain, not digit-aware
    };
    for (const auto& c : cases) {
        int r = StrCmpIW(c.a, c.b);
        int sign = r < 0 ? -1 : (r > 0 ? 1 : 0);
        EXPECT_EQ(sign, c.sign) << zplat::wideToUtf8(c.a) << " vs " << zplat::wideToUtf8(c.b);
    }
}

// The format macros are joined to the surrounding literals at compile time. The values are the
// 64-bit limits or need more than 32 bits, so a format that is too narrow would print something
// else.
TEST(TextTest, SixtyFourBitFormatsArePortable) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%" ZPRId64 "/%" ZPRIu64 "/%" ZPRIx64, static_cast<int64_t>(INT64_MIN),
                  static_cast<uint64_t>(UINT64_MAX), static_cast<uint64_t>(0xABCDEF0123ULL));
    EXPECT_STREQ(buf, "-9223372036854775808/18446744073709551615/abcdef0123");
    wchar_t wbuf[64];
    // The 64 counts wide characters, not bytes. 1 << 40 is 1099511627776.
    std::swprintf(wbuf, 64, L"%" ZWPRId64 L" %" ZWPRIu64, static_cast<long long>(-5),
                  static_cast<unsigned long long>(1ULL << 40));
    EXPECT_STREQ(wbuf, L"-5 1099511627776");
    // The smallest value has no positive counterpart in 64 bits, so formatting by negating first
    // would overflow.
    EXPECT_EQ(zplat::formatInt64(INT64_MIN), "-9223372036854775808");
    EXPECT_EQ(zplat::formatUInt64W(UINT64_MAX), L"18446744073709551615");
}

}  // namespace
