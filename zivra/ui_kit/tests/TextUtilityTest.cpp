/*
 * Checks the kit's text helpers by comparing their results with literal texts: sizes, prefixes,
 * trimming, case, numbers, e-mail addresses, random codes and GUIDs, then the defaults of the UI
 * records. Table tests run a list of cases through one helper and stream the input into the
 * message, so a failure names its row. Random results can't be compared with a literal, so their
 * shape and their uniqueness over many calls are checked instead. The locale test changes state of
 * the whole process and puts it back.
 */
#include <gtest/gtest.h>

#include <locale>
#include <set>

#include "zivra/ui_kit/TextUtility.h"
#include "zivra/ui_kit/UIRecords.h"

namespace {

TEST(TextUtilityTest, FileSizeTexts) {
    struct Case {
        int64_t bytes;
        const wchar_t* text;
    };
    // The unit is chosen from the byte count before rounding: 1048575 is still below 1048576, so
    // it stays in KB, and 1023.999 is then rounded to 1024.00. Plain bytes carry no decimals, and
    // a negative size gives the dashes.
    const Case cases[] = {{0, L"0 B"},
                          {1023, L"1023 B"},
                          {1024, L"1.00 KB"},
                          {1536, L"1.50 KB"},
                          {1048575, L"1024.00 KB"},
                          {1048576, L"1.00 MB"},
                          {1073741824, L"1.00 GB"},
                          {1099511627776LL, L"1.00 TB"},
                          {5LL * 1099511627776LL / 2, L"2.50 TB"},
                          {-1, L"- -"}};
    for (const Case& c : cases) EXPECT_EQ(c.text, Vessa::formatFileSize(c.bytes)) << c.bytes;
}

TEST(TextUtilityTest, SmallTextOperations) {
    EXPECT_EQ(L"def", Vessa::removePrefix(L"abcdef", L"abc"));
    EXPECT_EQ(L"xabc", Vessa::removePrefix(L"xabc", L"abc"));
    EXPECT_EQ(L"", Vessa::removePrefix(L"abc", L"abc"));
    EXPECT_EQ(L"a b", Vessa::trimString(L" \t a b \r\n"));
    EXPECT_EQ(L"ABC-Z\u00e4", Vessa::toUpperCase(L"abC-z\u00e4"));
    // The smallest 64-bit value has no positive counterpart, so a conversion that negates first
    // and adds the sign later would overflow here.
    EXPECT_EQ(L"-9223372036854775808", Vessa::int64ToWString(INT64_MIN));
    EXPECT_EQ(L"text", Vessa::toWString(L"text"));
    EXPECT_EQ("-42", Vessa::intToString(-42));
    EXPECT_EQ(L"-42", Vessa::intToWstring(-42));
    EXPECT_EQ(L"0", Vessa::intToWstring(0, L"ignored"));
}

// Numbers made text are read back (the rows keep sizes and times as text for sorting): plain
// digits also under a global locale that groups thousands, as a user's locale may.
TEST(TextUtilityTest, WholeNumbersAreUngroupedWhateverTheGlobalLocale) {
    // Groups digits by three with a comma, so a conversion that went through the global locale
    // would give 1,536,000 for 1536000.
    struct Grouping : std::numpunct<wchar_t> {
        wchar_t do_thousands_sep() const override { return L','; }
        std::string do_grouping() const override { return "\3"; }
    };
    // The new locale owns the facet and deletes it with its last reference, so no delete is
    // needed. The previous global locale is kept for putting back.
    const std::locale before = std::locale::global(std::locale(std::locale::classic(), new Grouping));
    const std::wstring size = Vessa::int64ToWString(1536000);
    const std::wstring time = Vessa::int64ToWString(133570000000000000LL);
    // Restored before the expectations, so that neither a failure message nor a later test works
    // under the grouping locale.
    std::locale::global(before);
    EXPECT_EQ(L"1536000", size);
    EXPECT_EQ(L"133570000000000000", time);
}

TEST(TextUtilityTest, EmailAddressesMatchAsAWhole) {
    struct Case {
        const wchar_t* text;
        bool valid;
    };
    // Blanks at either end, capitals in the domain, a plus sign and an ending such as .com.cnn are
    // refused: the pattern must cover the whole text, not find an address within it.
    const Case cases[] = {
        {L"john.doe-1_x@example.com", true},
        {L"a@b.cn", true},
        {L"a@mail.com.cn", true},
        {L"a@Example.com", false},
        {L"a@example.info", false},
        {L" a@example.com", false},
        {L"a@example.com ", false},
        {L"a@example", false},
        {L"@example.com", false},
        {L"a@b.com.cnn", false},
        {L"a+b@example.com", false},
    };
    for (const Case& c : cases) EXPECT_EQ(c.valid, Vessa::isValidEmail(c.text)) << c.text;
}

TEST(TextUtilityTest, RandomCodesHoldEveryClass) {
    const std::wstring symbols = L"-+.!@#$^&*";
    std::set<std::wstring> seen;
    for (int i = 0; i < 2000; ++i) {
        const std::wstring code = Vessa::generateRandomString();
        ASSERT_EQ(8u, code.size());
        bool digit = false, letter = false, symbol = false;
        for (wchar_t ch : code) {
            digit |= ch >= L'0' && ch <= L'9';
            letter |= (ch >= L'a' && ch <= L'z') || (ch >= L'A' && ch <= L'Z');
            symbol |= symbols.find(ch) != std::wstring::npos;
        }
        EXPECT_TRUE(digit && letter && symbol) << code;
        seen.insert(code);
    }
    // A set drops duplicates, so a single repeated code would leave fewer than 2000 entries.
    EXPECT_EQ(2000u, seen.size());
}

TEST(TextUtilityTest, GuidsAreVersion4InLowerCaseText) {
    const std::wstring guid = Vessa::createGuid();
    ASSERT_EQ(36u, guid.size());
    // In the 8-4-4-4-12 layout index 14 holds the version digit, and index 19 holds the variant,
    // which is one of 8, 9, a or b.
    EXPECT_EQ(L'4', guid[14]);
    for (size_t i : {8u, 13u, 18u, 23u}) EXPECT_EQ(L'-', guid[i]);
    EXPECT_NE(std::wstring::npos, std::wstring(L"89ab").find(guid[19]));
    for (wchar_t ch : guid)
        EXPECT_TRUE(ch == L'-' || (ch >= L'0' && ch <= L'9') || (ch >= L'a' && ch <= L'f'));
    const std::string narrow = Vessa::createGuidA();
    EXPECT_EQ(36u, narrow.size());
    // Narrowing character by character loses nothing, as the loop above accepts just hyphens and
    // ASCII hex digits.
    EXPECT_NE(std::string(guid.begin(), guid.end()), narrow);
}

TEST(UIRecordsTest, RecordDefaults) {
    Vessa::ShareMemberItem member;
    EXPECT_EQ(0, member.id);
    EXPECT_EQ(L"viewer", member.role);
    Vessa::NoticeInfo notice;
    EXPECT_EQ(1, notice.type);
    Vessa::UIFileNode node;
    EXPECT_EQ(nullptr, node.userContext);
    Vessa::UIFileNode copy = node;
    EXPECT_EQ(node.fileInfo.id, copy.fileInfo.id);
}

}  // namespace
