// The key of stored passwords is read once per process, so the test needs a process of its own, as
// CTest gives every test.
#include <gtest/gtest.h>

#include <string>

#include "common/foundation/CAes.h"
#include "platform/registry/Registry.h"
#include "tools/testkit/TempDir.h"

namespace {

const wchar_t kSettingKey[] = L"SOFTWARE\\Halvern\\ZivraApp\\Zivra\\Setting";

void writeKey(const std::wstring& value) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kSettingKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key, L"PasswordKey", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                             static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

TEST(CAesPasswordKeyTest, AnInstallationMayReplaceTheKey) {
    testkit::TempDir registry;
    testkit::ScopedEnv env("ZIVRA_REGISTRY_DIR", registry.path());
    zplat::reopenRegistry();

    EXPECT_EQ(CAes::readPasswordKey(), CAes::defaultPasswordKey());  // no setting: the default

    writeKey(L"Installation-Key-0123");
    EXPECT_EQ(CAes::readPasswordKey(), "Installation-Key-0123");
    EXPECT_EQ(CAes::passwordKey(), "Installation-Key-0123");
    const std::string cipher = CAes(CAes::passwordKey()).encrypt("secret");
    EXPECT_NE(cipher, CAes(CAes::defaultPasswordKey()).encrypt("secret"));

    writeKey(L"Changed-Later");
    EXPECT_EQ(CAes::passwordKey(), "Installation-Key-0123");  // read once per process

    writeKey(L"");
    EXPECT_EQ(CAes::readPasswordKey(), CAes::defaultPasswordKey());  // an empty value is no key
    zplat::reopenRegistry();
}

}  // namespace
