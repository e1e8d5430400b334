/*
 * Exercises the registry readers and writers, the user id and the install path built on them. Each
 * test stores values under the program's settings key and reads them back through the helpers, or
 * through the raw registry calls where type and size matter. Helpers that return a status use
 * Windows error numbers, 0 being success.
 */
#include <gtest/gtest.h>

#include "zivra/ui_kit/InstallPath.h"
#include "zivra/ui_kit/RegistryAccess.h"
#include "zivra/ui_kit/tests/support/UiKitTestEnv.h"

namespace {

using uikit_test::setText;

class RegistryAccessTest : public ::testing::Test {
protected:
    uikit_test::UiKitEnvironment env_;
};

TEST_F(RegistryAccessTest, ReadStringAppendsAndRegrowsForLongValues) {
    const std::wstring longValue(200, L'x');
    ASSERT_TRUE(setText(HKEY_CURRENT_USER, L"Long", longValue));
    ASSERT_TRUE(setText(HKEY_CURRENT_USER, L"Short", L"Zivra"));
    std::wstring text = L"C:\\";
    EXPECT_EQ(0, Vessa::readRegistryString(HKEY_CURRENT_USER, Vessa::kSettingKey, L"Short", text));
    EXPECT_EQ(L"C:\\Zivra", text);
    // Reading appends to the text it is given, so without this the long value would follow
    // "C:\Zivra".
    text.clear();
    EXPECT_EQ(0, Vessa::readRegistryString(HKEY_CURRENT_USER, Vessa::kSettingKey, L"Long", text));
    EXPECT_EQ(longValue, text);
    text = L"kept";
    // 2 is "file not found", the same for a missing value and for a missing key. On either failure
    // the caller's text stays as it was.
    EXPECT_EQ(2, Vessa::readRegistryString(HKEY_CURRENT_USER, Vessa::kSettingKey, L"Missing", text));
    EXPECT_EQ(2, Vessa::readRegistryString(HKEY_CURRENT_USER, L"SOFTWARE\\Nowhere", L"Short", text));
    EXPECT_EQ(L"kept", text);
}

TEST_F(RegistryAccessTest, ReadDwordSetsOnlyForNumbers) {
    struct Case {
        const wchar_t* text;
        DWORD expected;
    };
    // 99 is the value held before the call, so seeing it again means nothing was set. Leading
    // blanks and trailing letters are tolerated (" 7x" gives 7). A negative number, or 4294967296,
    // which is one more than a DWORD holds, sets nothing, yet the call still returns 0.
    const Case cases[] = {{L"42", 42}, {L" 7x", 7}, {L"abc", 99},
                          {L"", 99},   {L"-3", 99}, {L"4294967296", 99}};
    for (const Case& c : cases) {
        ASSERT_TRUE(setText(HKEY_CURRENT_USER, L"Number", c.text));
        DWORD value = 99;
        EXPECT_EQ(0, Vessa::readRegistryDword(HKEY_CURRENT_USER, Vessa::kSettingKey, L"Number", value));
        EXPECT_EQ(c.expected, value) << c.text;
    }
}

TEST_F(RegistryAccessTest, WritersUseTheirHiveAndType) {
    ASSERT_EQ(0, Vessa::writeRegistryValue(Vessa::kSettingKey, L"Text", std::wstring(L"abc")));
    ASSERT_EQ(0, Vessa::writeRegistryValue(Vessa::kSettingKey, L"Int", -5));
    // The cast picks the overload: a DWORD goes to the machine hive as REG_DWORD, while an int
    // goes to the user hive as text.
    ASSERT_EQ(0, Vessa::writeRegistryValue(Vessa::kSettingKey, L"Dword", static_cast<DWORD>(0x12345678u)));
    struct Case {
        HKEY root;
        const wchar_t* name;
        DWORD type;
        DWORD size;
    };
    // Text sizes are in bytes and count the closing null: "abc" takes 4 characters and "-5" takes
    // 3.
    const Case cases[] = {{HKEY_CURRENT_USER, L"Text", REG_SZ, 4 * sizeof(wchar_t)},
                          {HKEY_CURRENT_USER, L"Int", REG_SZ, 3 * sizeof(wchar_t)},
                          {HKEY_LOCAL_MACHINE, L"Dword", REG_DWORD, 4}};
    for (const Case& c : cases) {
        HKEY key = nullptr;
        ASSERT_EQ(0, RegOpenKeyExW(c.root, Vessa::kSettingKey, 0, KEY_QUERY_VALUE, &key));
        DWORD type = 0, size = 0;
        // With a null data pointer the call reports only the type and the size.
        EXPECT_EQ(0, RegQueryValueExW(key, c.name, nullptr, &type, nullptr, &size));
        EXPECT_EQ(c.type, type) << c.name;
        EXPECT_EQ(c.size, size) << c.name;
        RegCloseKey(key);
    }
    std::wstring text;
    Vessa::readRegistryString(HKEY_CURRENT_USER, Vessa::kSettingKey, L"Int", text);
    EXPECT_EQ(L"-5", text);
}

TEST_F(RegistryAccessTest, UserIdIsA64BitDecimalText) {
    struct Case {
        const wchar_t* text;
        int64_t expected;
    };
    // 4294967296 does not fit 32 bits, and 9007199254740993 is 2^53 + 1, which a double would
    // round. The twenty nines exceed 64 bits and give 0, as do negative numbers and plain words.
    const Case cases[] = {{L"12345", 12345},
                          {L"4294967296", 4294967296LL},
                          {L"9007199254740993", 9007199254740993LL},
                          {L"0", 0},
                          {L"-3", 0},
                          {L"abc", 0},
                          {L"99999999999999999999", 0}};
    EXPECT_EQ(0, Vessa::getUserId());
    for (const Case& c : cases) {
        ASSERT_TRUE(setText(HKEY_CURRENT_USER, L"UserID", c.text));
        EXPECT_EQ(c.expected, Vessa::getUserId()) << c.text;
    }
}

TEST_F(RegistryAccessTest, InstallPathComesFromEitherHiveInWindowsForm) {
    struct Case {
        const wchar_t* machine;  // null: no value
        const wchar_t* user;
        const wchar_t* expected;
    };
    // The machine hive wins whenever its value exists, even when empty: that case gives an empty
    // path and not E:\Client\. The user hive counts only if the machine value is missing. Slashes
    // turn into backslashes and a path that is not empty ends in exactly one.
    const Case cases[] = {
        {L"C:\\Apps\\Client", nullptr, L"C:\\Apps\\Client\\"},
        {L"C:/Apps/Client/", nullptr, L"C:\\Apps\\Client\\"},
        {L"D:\\Client\\", L"E:\\Other", L"D:\\Client\\"},
        {nullptr, L"E:\\Client", L"E:\\Client\\"},
        {L"", L"E:\\Client", L""},
        {nullptr, nullptr, L""},
    };
    for (const Case& c : cases) {
        // Clears both hives before each case, since a null in the table means the value must be
        // absent and not left over from the case before.
        for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
            HKEY key = nullptr;
            if (RegOpenKeyExW(root, Vessa::kSettingKey, 0, KEY_SET_VALUE, &key) == 0) {
                RegDeleteValueW(key, L"AppPath");
                RegCloseKey(key);
            }
        }
        if (c.machine) {
            ASSERT_TRUE(setText(HKEY_LOCAL_MACHINE, L"AppPath", c.machine));
        }
        if (c.user) {
            ASSERT_TRUE(setText(HKEY_CURRENT_USER, L"AppPath", c.user));
        }
        EXPECT_EQ(c.expected, Vessa::getInstallPath()) << (c.machine ? c.machine : L"-");
    }
}

}  // namespace
