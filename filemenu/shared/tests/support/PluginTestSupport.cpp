/*
 * Builds the surroundings a plug-in expects from an installed client, on a drive and registry that
 * belong to the test. PluginFolders makes the folders first, then points the local application
 * data variable at them and writes AppPath through writeSetting. Later calls add Config.ini files
 * or drive C files, creating the parent folders before each write.
 */
#include "filemenu/shared/tests/support/PluginTestSupport.h"

#include <filesystem>

#include "tools/testkit/TestWindow.h"

namespace plugintest {

void writeRegistryText(HKEY root, const std::wstring& keyName, const std::wstring& name,
                       const std::wstring& text) {
    HKEY key = nullptr;
    // A failed create ends only this helper: the assertion is recorded and the caller goes on.
    ASSERT_EQ(0,
              RegCreateKeyExW(root, keyName.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr));
    // The size is in bytes and counts the terminating null: the 9 characters of "C:\zivra\" are
    // stored as 10.
    RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
}

void deleteRegistryValue(HKEY root, const std::wstring& keyName, const std::wstring& name) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, keyName.c_str(), 0, KEY_SET_VALUE, &key) != 0) return;
    RegDeleteValueW(key, name.c_str());
    RegCloseKey(key);
}

void writeSetting(const std::wstring& name, const std::wstring& text) {
    writeRegistryText(HKEY_CURRENT_USER, L"SOFTWARE\\Halvern\\ZivraApp\\Zivra\\Setting", name, text);
}

PluginFolders::PluginFolders(std::function<std::string(const std::string&)> linuxPathOnC)
    : linuxPathOnC_(std::move(linuxPathOnC)) {
    std::filesystem::create_directories(linuxPathOnC_(std::string(kLocalAppData) + "/Zivra"));
    std::filesystem::create_directories(linuxPathOnC_("zivra"));
    localAppDataEnv_ =
        std::make_unique<testkit::ScopedEnv>("ZIVRA_LOCALAPPDATA", linuxPathOnC_(kLocalAppData));
    testkit::useTemporaryRuntimeFolder();
    writeSetting(L"AppPath", L"C:\\zivra\\");
}

std::string PluginFolders::localAppData(const std::string& relative) const {
    return linuxPathOnC_(std::string(kLocalAppData) + "/" + relative);
}

void PluginFolders::writeUserConfig(int64_t userId, const std::string& content) const {
    const std::string id = std::to_string(userId);
    const std::string path = localAppData("Zivra/UserData/" + id + "/" + id + "/Config.ini");
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    ASSERT_TRUE(testkit::writeFile(path, content));
}

bool PluginTest::writeOnC(const std::string& relative, const std::string& content) const {
    const std::string path = onC(relative);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    return testkit::writeFile(path, content);
}

// folders_ is declared last in the class, so drives_ and the registry folder already exist when
// its constructor calls back into onC and writes AppPath.
PluginTest::PluginTest() : folders_([this](const std::string& relative) { return onC(relative); }) {}

}  // namespace plugintest
