#pragma once
// A machine of the test's own for the UI kit: drives C: and D: on fresh folders, a registry of
// its own, the local application data folder on C:, and the install folder "C:\Zivra\" (the one
// install folder of every test, since a process keeps the first it reads).
#include <sys/stat.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "platform/registry/Registry.h"
#include "platform/text/Text.h"
#include "tools/testkit/TempDir.h"
#include "tools/testkit/TempDrives.h"
#include "zivra/ui_kit/RegistryAccess.h"

namespace uikit_test {

inline void makeFolders(const std::string& path) {
    for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1))
        mkdir(path.substr(0, at).c_str(), 0755);
    mkdir(path.c_str(), 0755);
}

// Text as the error files hold it: FF FE and UTF-16LE units.
inline std::string utf16File(const std::wstring& text, bool withMark = true) {
    std::string bytes = withMark ? std::string("\xFF\xFE", 2) : std::string();
    for (char16_t unit : zplat::wideToUtf16(text)) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

inline bool setText(HKEY root, const std::wstring& name, const std::wstring& value) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(root, Vessa::kSettingKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) != 0)
        return false;
    LONG rc = RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                             static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    return rc == 0;
}

class UiKitEnvironment {
public:
    UiKitEnvironment()
        : drives_("C,D"),
          registry_("ZIVRA_REGISTRY_DIR", registryDir_.path()),
          localAppData_("ZIVRA_LOCALAPPDATA", drives_.path('C', "Users/me/AppData/Local")) {
        makeFolders(drives_.path('C', "Users/me/AppData/Local"));
        makeFolders(drives_.path('C', "Zivra/Language"));
        zplat::reopenRegistry();
    }
    ~UiKitEnvironment() { zplat::reopenRegistry(); }

    std::string c(const std::string& relative) const { return drives_.path('C', relative); }
    std::string d(const std::string& relative) const { return drives_.path('D', relative); }

    void setUser(int64_t id) { setText(HKEY_CURRENT_USER, L"UserID", zplat::formatInt64W(id)); }
    // The Linux folder of a user's Config.ini, created.
    std::string userFolder(int64_t id) {
        const std::string n = zplat::formatInt64(id);
        const std::string folder = c("Users/me/AppData/Local/Zivra/UserData/" + n + "/" + n);
        makeFolders(folder);
        return folder;
    }
    void useInstallFolder() { setText(HKEY_LOCAL_MACHINE, L"AppPath", L"C:\\Zivra"); }
    // The shipped language files, copied into the install folder.
    void installShippedLanguageFiles() {
        useInstallFolder();
        for (const char* name : {"Chinese.ini", "English.ini", "ChineseMsg.ini", "EnglishMsg.ini",
                                 "ChineseError.ini", "EnglishError.ini"}) {
            testkit::writeFile(c(std::string("Zivra/Language/") + name),
                               testkit::readFile(std::string(UI_KIT_LANGUAGE_DIR) + "/" + name));
        }
    }

private:
    testkit::TempDrives drives_;
    testkit::TempDir registryDir_;
    testkit::ScopedEnv registry_;
    testkit::ScopedEnv localAppData_;
};

}  // namespace uikit_test
