// The client version record and the check of an offered version against the installed one in
// the registry (the machine's value first, then the user's).
#include <gtest/gtest.h>

#include <string>

#include "platform/registry/Registry.h"
#include "platform/text/Text.h"
#include "zivra/ui_kit/ClientVersion.h"
#include "zivra/ui_kit/RegistryAccess.h"
#include "zivra/ui_kit/tests/support/UiKitTestEnv.h"

namespace {

using Vessa::ClientVersion;

TEST(ClientVersionTest, NumbersOfAVersionText) {
    struct Case {
        const wchar_t* text;
        int parsed;
        uint32_t numbers[6];  // major, minor, patch, buildHigh, buildLow, extra
    };
    const Case cases[] = {
        {L"2.1.3.20220324", 0, {2, 1, 3, 20, 22, 0}},
        {L"2.1.3.2022", 0, {2, 1, 3, 20, 22, 0}},
        {L"2.1.3.9999", 0, {2, 1, 3, 99, 99, 0}},
        {L"2.1.3.10000", 0, {2, 1, 3, 10, 0, 0}},
        {L"2.1.3.5", 0, {2, 1, 3, 0, 5, 0}},
        {L"1.2.3.4.5", 0, {1, 2, 3, 0, 4, 5}},
        {L"1.2.3.4.5.6", 0, {1, 2, 3, 0, 4, 5}},
        {L"2.1", 0, {2, 1, 0, 0, 0, 0}},
        {L"7", 0, {7, 0, 0, 0, 0, 0}},
        {L"1..2", 0, {1, 0, 2, 0, 0, 0}},
        {L".", 0, {0, 0, 0, 0, 0, 0}},
        // Past the int range an entry reads as the largest int, as the runtime's conversion does.
        {L"99999999999.1", 0, {2147483647u, 1, 0, 0, 0, 0}},
        {L"2.1.3.99999999999", 0, {2, 1, 3, 21, 47, 0}},
        {L"2.1a", -1, {0, 0, 0, 0, 0, 0}},
        {L"v2.1", -1, {0, 0, 0, 0, 0, 0}},
        {L"-1.0", -1, {0, 0, 0, 0, 0, 0}},
        {L" 2.1", -1, {0, 0, 0, 0, 0, 0}},
        {L"", -1, {0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        ClientVersion v(c.text);
        EXPECT_EQ(v.text, c.text);
        EXPECT_EQ(v.parse(), c.parsed) << zplat::wideToUtf8(c.text);
        const uint32_t got[6] = {v.major, v.minor, v.patch, v.buildHigh, v.buildLow, v.extra};
        for (int i = 0; i < 6; ++i) EXPECT_EQ(got[i], c.numbers[i]) << zplat::wideToUtf8(c.text) << " #" << i;
    }
    // A dot beyond position 100 ends the entries.
    const std::wstring far = L"1." + std::wstring(99, L'0') + L"2.3";
    ClientVersion v(far);
    EXPECT_EQ(v.major, 1u);
    EXPECT_EQ(v.minor, 2u) << "the entry before the far dot is read";
    EXPECT_EQ(v.patch, 0u);
}

TEST(ClientVersionTest, TheFirstDifferingNumberDecides) {
    struct Case {
        const wchar_t* left;
        const wchar_t* right;
        bool less;
    };
    const Case cases[] = {
        {L"2.1.3", L"2.1.4", true},        {L"2.1.4", L"2.1.3.9999", false},
        {L"2.1.3.9999", L"2.1.4", true},   {L"2.1.3", L"2.1.3.0", false},
        {L"2.1.3.0", L"2.1.3", false},     {L"1.9", L"1.10", true},
        {L"2.1.3.5", L"2.1.3.1.9", false}, {L"2.1.3.4.4", L"2.1.3.4.5", true},
        {L"2.1a", L"0.0.1", true},         {L"4294967295", L"1", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClientVersion(c.left) < ClientVersion(c.right), c.less)
            << zplat::wideToUtf8(c.left) << " < " << zplat::wideToUtf8(c.right);
}

// A registry of the test's own.
class MainVersionTest : public ::testing::Test {
protected:
    static void store(HKEY root, const wchar_t* version) {
        if (version != nullptr) {
            ASSERT_TRUE(uikit_test::setText(root, L"MainVersion", version));
            return;
        }
        HKEY key = nullptr;
        if (RegOpenKeyExW(root, Vessa::kSettingKey, 0, KEY_SET_VALUE, &key) == 0) {
            RegDeleteValueW(key, L"MainVersion");
            RegCloseKey(key);
        }
    }

private:
    uikit_test::UiKitEnvironment env_;
};

TEST_F(MainVersionTest, OfferedVersionsAgainstTheInstalledOne) {
    struct Case {
        const char* offered;
        const wchar_t* machine;  // nullptr: no value
        const wchar_t* user;
        bool newer;
    };
    const Case cases[] = {
        // A letter prefix: one lower-case "v" goes; the build is cut to four digits.
        {"v2.1.3.20220324", L"2.1.3.2022", nullptr, false},
        {"v2.1.3.20230324", L"2.1.3.2022", nullptr, true},
        {"V2.2", L"2.1", nullptr, false},
        {"vv2.2", L"2.1", nullptr, false},
        // A long fourth entry.
        {"2.1.3.99999999999", L"2.1.3.2146", nullptr, true},
        {"2.1.3.99999999999", L"2.1.3.2148", nullptr, false},
        // Fewer entries, more entries, equal ones.
        {"2.1.4", L"2.1.3.9999", nullptr, true},
        {"2.1.3.1", L"2.1.3", nullptr, true},
        {"2.1.3", L"2.1.3.0", nullptr, false},
        {"2.1.3", L"2.1.3", nullptr, false},
        {"3", L"2.9.9.9999", nullptr, true},
        {"2.1.3.4.6", L"2.1.3.4.5", nullptr, true},
        // Text that is no number counts as 0.0.0.
        {"2.1a", L"0.0.0", nullptr, false},
        {"2.2", L"2.1a", nullptr, true},
        {"2.2", L"", nullptr, true},
        {"", L"", nullptr, false},
        {"", L"1.0", nullptr, false},
        // The machine's value first, the user's when the machine has none.
        {"2.2", nullptr, L"2.1", true},
        {"2.2", nullptr, L"2.3", false},
        {"2.2", L"2.3", L"2.1", false},
        {"2.2", L"2.1", L"2.3", true},
        // Nothing installed in either hive: never newer.
        {"9.9", nullptr, nullptr, false},
    };
    for (const Case& c : cases) {
        store(HKEY_LOCAL_MACHINE, c.machine);
        store(HKEY_CURRENT_USER, c.user);
        EXPECT_EQ(Vessa::getMainVersion(c.offered), c.newer)
            << c.offered << " against " << (c.machine ? zplat::wideToUtf8(c.machine) : "-") << " / "
            << (c.user ? zplat::wideToUtf8(c.user) : "-");
    }
}

}  // namespace
