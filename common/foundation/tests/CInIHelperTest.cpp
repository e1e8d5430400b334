/*
 * Exercises CInIHelper on a real ini file in a fresh folder that the drive map presents as C:.
 * Tests either write the file's text directly and read it through the helper, or write through the
 * helper and look at both the values read back and the raw text. The defaults passed to the reads
 * mostly differ from the expected values, so a value that was not found shows up as a mismatch.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <locale>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/foundation/CInIHelper.h"
#include "tools/testkit/TempDir.h"

namespace {

// Drive C: is a fresh folder holding the ini file of each test.
class IniFixture : public ::testing::Test {
protected:
    IniFixture() : drives("ZIVRA_DRIVES", "C=" + dir.path()) {}
    void content(const std::string& text) { ASSERT_TRUE(testkit::writeFile(dir.sub("test.ini"), text)); }

    // The order of these members matters: drives is built from dir.path(), so dir has to be
    // declared, and thereby constructed, before it.
    testkit::TempDir dir;
    testkit::ScopedEnv drives;
    CInIHelper ini{L"C:\\test.ini"};
};

// 32-bit reads of numbers past the range are the platform's affair.
const int kUnchecked = -999999;

struct ValueCase {
    const char* name;
    std::string value;  // as written in the file
    // kUnchecked here leaves out the 32-bit read of the case.
    int asInt;
    int64_t asInt64;
    std::wstring asString;
};

class IniValue : public IniFixture, public ::testing::WithParamInterface<ValueCase> {};

TEST_P(IniValue, ReadsAsEachKind) {
    const ValueCase& c = GetParam();
    content("[S]\nk=" + c.value + "\n");
    // The default 77 is no case's expected value, so falling back to it would fail. A key that is
    // present but empty must read as 0, not as the default.
    if (c.asInt != kUnchecked) {
        EXPECT_EQ(c.asInt, ini.readInt(L"S", L"k", 77));
    }
    EXPECT_EQ(c.asInt64, ini.readInt64(L"S", L"k", 77));
    EXPECT_EQ(c.asString, ini.readString(L"S", L"k", L"default"));
}

// Numbers are read from their leading digits, so "12ab" gives 12 and "abc" gives 0. 9000000000 is
// past the 32-bit limit of 2147483647 but fits 64 bits; the twenty-digit number is past
// 9223372036854775807 as well and gives 0 rather than the nearest limit. The string read returns
// the digits unchanged in both cases.
INSTANTIATE_TEST_SUITE_P(
    Values, IniValue,
    ::testing::Values(ValueCase{"Number", "42", 42, 42, L"42"},
                      ValueCase{"Negative", "-17", -17, -17, L"-17"},
                      ValueCase{"LettersOnly", "abc", 0, 0, L"abc"},
                      ValueCase{"DigitsThenLetters", "12ab", 12, 12, L"12ab"},
                      ValueCase{"Large64", "9000000000", kUnchecked, 9000000000ll, L"9000000000"},
                      ValueCase{"TwentyDigitsOutOfRange", "12345678901234567890", kUnchecked, 0,
                                L"12345678901234567890"},
                      ValueCase{"Empty", "", 0, 0, L""}),
    [](const ::testing::TestParamInfo<ValueCase>& info) { return std::string(info.param.name); });

TEST_F(IniFixture, MissingFileOrKeyGivesTheDefaults) {
    EXPECT_EQ(5, ini.readInt(L"S", L"k", 5));
    EXPECT_EQ(-9000000000ll, ini.readInt64(L"S", L"k", -9000000000ll));
    EXPECT_EQ(L"dflt", ini.readString(L"S", L"k", L"dflt"));
    // Reading must not create the file.
    EXPECT_FALSE(std::filesystem::exists(dir.sub("test.ini")));
    content("[S]\nother=1\n");
    EXPECT_EQ(5, ini.readInt(L"S", L"k", 5));
    EXPECT_EQ(123456789012ll, ini.readInt64(L"S", L"k", 123456789012ll));
    // The key exists, but in section S; a lookup in T must not find it.
    EXPECT_EQ(L"dflt", ini.readString(L"T", L"other", L"dflt"));
}

TEST_F(IniFixture, LongStringIsCutAt1023) {
    content("[S]\nk=" + std::string(2000, 'x') + "\n");
    EXPECT_EQ(std::wstring(1023, L'x'), ini.readString(L"S", L"k", L""));
}

TEST_F(IniFixture, WritesCreateFileAndReadBack) {
    struct Case {
        int value;
        std::string text;
    };
    for (const Case& c : {Case{10000, "10000"}, Case{-5, "-5"}, Case{0, "0"}}) {
        // The three values go to the same key, so each pass also checks that the former value is
        // replaced.
        ini.writeInt(L"Numbers", L"n", c.value);
        EXPECT_EQ(c.value, ini.readInt(L"Numbers", L"n", 1));
        EXPECT_NE(std::string::npos, testkit::readFile(dir.sub("test.ini")).find("n=" + c.text)) << c.value;
    }
    ini.writeString(L"Texts", L"t", L"h\u00e9llo w\u00f6rld");
    EXPECT_EQ(L"h\u00e9llo w\u00f6rld", ini.readString(L"Texts", L"t", L""));
}

// A global locale that groups thousands, as a user's locale may.
struct ThousandsGrouping : std::numpunct<wchar_t> {
    wchar_t do_thousands_sep() const override { return L','; }
    // The character's value, not its digit, is the group size; the last size repeats, so 1234567
    // is shown as 1,234,567.
    std::string do_grouping() const override { return "\3"; }
};

TEST_F(IniFixture, TypedWritersKeepTheClassicFormWhateverTheGlobalLocale) {
    // The call returns the former global locale, kept for putting it back; the new locale owns the
    // facet and deletes it.
    const std::locale before =
        std::locale::global(std::locale(std::locale::classic(), new ThousandsGrouping));
    // A stream takes the global locale when it is constructed, so this one has to be made after
    // the change.
    std::wostringstream grouped;
    grouped << 1234567;
    EXPECT_EQ(L"1,234,567", grouped.str()) << "the global locale groups";
    EXPECT_EQ(L"1234567", valueToWString(1234567));
    EXPECT_EQ(L"-9000000000", valueToWString(-9000000000ll));
    EXPECT_EQ(L"text", valueToWString(std::wstring(L"text")));
    ini.writeBool(L"S", L"on", true);
    ini.writeBool(L"S", L"off", false);
    ini.writeValue(L"S", L"big", 1234567);
    ini.writeValue(L"S", L"gone", std::wstring(L"was here"));
    ini.writeValue(L"S", L"gone", std::wstring());
    // Restored before the checks, since the global locale would otherwise reach the tests that
    // follow in this process.
    std::locale::global(before);
    const std::string file = testkit::readFile(dir.sub("test.ini"));
    EXPECT_NE(std::string::npos, file.find("on=1")) << file;
    EXPECT_NE(std::string::npos, file.find("off=0")) << file;
    EXPECT_NE(std::string::npos, file.find("big=1234567")) << file;
    // Writing an empty text leaves an empty value behind, so the read gives that and not the
    // default.
    EXPECT_EQ(L"", ini.readString(L"S", L"gone", L"default"));
    EXPECT_TRUE(ini.readValue(L"S", L"on", false));
}

TEST_F(IniFixture, ThreadsSharingOneObjectKeepEveryValue) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // Each thread has its own section but shares the file and the helper. An update lost
        // between threads shows as -1 below, which no i * t can be; thread 3 writes 72 under k24,
        // for instance.
        threads.emplace_back([this, t] {
            for (int i = 0; i < 25; ++i)
                ini.writeInt(L"T" + std::to_wstring(t), L"k" + std::to_wstring(i), i * t);
        });
    }
    for (auto& th : threads) th.join();
    for (int t = 0; t < 4; ++t) {
        for (int i = 0; i < 25; ++i) {
            EXPECT_EQ(i * t, ini.readInt(L"T" + std::to_wstring(t), L"k" + std::to_wstring(i), -1))
                << t << " " << i;
        }
    }
}

}  // namespace

namespace {

TEST_F(IniFixture, SeveralKeysOfOneSectionChangeTogetherAndTheRestStays) {
    content("[USERINFO]\r\nusername=old\r\nAccountGuid=guid-1\r\n[OTHER]\r\nkeep=1\r\n");
    // The file spells the key "username"; it must be matched without regard to case and replaced.
    ASSERT_TRUE(ini.writeStrings(L"USERINFO", {{L"UserName", L"alice"}, {L"PassWord", L"CIPHER"}}));
    EXPECT_EQ(L"alice", ini.readString(L"USERINFO", L"UserName", L""));
    EXPECT_EQ(L"CIPHER", ini.readString(L"USERINFO", L"PassWord", L""));
    EXPECT_EQ(L"guid-1", ini.readString(L"USERINFO", L"AccountGuid", L""));
    EXPECT_EQ(1, ini.readInt(L"OTHER", L"keep", 0));
    const std::string text = testkit::readFile(dir.sub("test.ini"));
    EXPECT_EQ(std::string::npos, text.find("old"));
    // Leaving out the first letter finds either spelling; equal first and last positions mean a
    // single occurrence.
    EXPECT_EQ(text.find("sername="), text.rfind("sername=")) << "the key is replaced, not added twice";

    // A new file and a new section are made; a value that would write another key fails whole.
    CInIHelper fresh(L"C:\\fresh.ini");
    ASSERT_TRUE(fresh.writeStrings(L"S", {{L"a", L"1"}, {L"b", L"2"}}));
    EXPECT_EQ(2, fresh.readInt(L"S", L"b", 0));
    // The line break in the second value would add a key c of its own. The whole call is refused,
    // so a keeps 1 although its new value was fine.
    EXPECT_FALSE(fresh.writeStrings(L"S", {{L"a", L"3"}, {L"b", L"x\r\nc=4"}}));
    EXPECT_EQ(1, fresh.readInt(L"S", L"a", 0));
    EXPECT_EQ(0, fresh.readInt(L"S", L"c", 0));
}

}  // namespace
