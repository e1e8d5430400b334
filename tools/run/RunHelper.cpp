// zivra_run_helper: what the run command asks of the registry store.
//   install-folder <Windows folder>  records the install folder as the installer does ("AppPath"
//                                    of the setting key, HKEY_CURRENT_USER)
//   wait-shown <seconds>             waits until the window the program recorded ("hWnd") is
//                                    shown; exit code 0 then, 1 when the time ran out
//   wait-titled <seconds> <title>    waits until a window of the user's programs with exactly that
//                                    title is shown (the main window once signed in); 0 or 1 as above
//   remember-signin <user id> <name> <password>
//                                    gives the user the remembered sign-in a previous run with
//                                    "remember password" and "sign in automatically" leaves: the
//                                    last user, the name, the sealed password, both options on and
//                                    a normal end, written through the program's own accessors
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "common/foundation/Utility.h"
#include "platform/messages/Window.h"
#include "platform/registry/Registry.h"
#include "platform/text/Text.h"
#include "zivra/ui_kit/RegistryAccess.h"
#include "zivra/ui_kit/UserConfig.h"

namespace {

using Vessa::kSettingKey;

int recordInstallFolder(const std::string& folderText) {
    const std::wstring folder = zplat::utf8ToWide(folderText);
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kSettingKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                        nullptr) != 0)
        return 1;
    const LONG result =
        RegSetValueExW(key, L"AppPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                       static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    return result == 0 ? 0 : 1;
}

HWND recordedWindow() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kSettingKey, 0, KEY_QUERY_VALUE, &key) != 0) return nullptr;
    wchar_t text[32] = {};
    DWORD size = sizeof text - sizeof(wchar_t);
    DWORD type = 0;
    const LONG result = RegQueryValueExW(key, L"hWnd", nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
    RegCloseKey(key);
    if (result != 0) return nullptr;
    return reinterpret_cast<HWND>(static_cast<uintptr_t>(std::wcstoul(text, nullptr, 10)));
}

int waitShown(int seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        HWND window = recordedWindow();
        if (window != nullptr && IsWindow(window) && IsWindowVisible(window)) return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return 1;
}

struct TitleSearch {
    std::wstring title;
    bool found = false;
};

BOOL matchTitle(HWND window, LPARAM lParam) {
    TitleSearch* search = reinterpret_cast<TitleSearch*>(lParam);
    wchar_t text[256] = {};
    GetWindowTextW(window, text, 256);
    if (search->title == text && IsWindowVisible(window)) {
        search->found = true;
        return FALSE;
    }
    return TRUE;
}

int waitTitled(int seconds, const std::string& title) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    TitleSearch search;
    search.title = zplat::utf8ToWide(title);
    while (std::chrono::steady_clock::now() < end) {
        EnumWindows(matchTitle, reinterpret_cast<LPARAM>(&search));
        if (search.found) return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return 1;
}

int rememberSignIn(const std::string& userId, const std::string& name, const std::string& password) {
    if (userId.empty() || userId.find_first_not_of("0123456789") != std::string::npos) return 2;
    if (Vessa::writeRegistryValue(Vessa::kSettingKey, L"UserID", zplat::utf8ToWide(userId)) != 0) return 1;
    const std::wstring config = Vessa::getUserConfigPath();
    if (config.empty() || createOwnerOnlyDirectories(getParentPath(config)) != 0) return 1;
    const std::wstring sealed = protectPassword(zplat::utf8ToWide(password));
    if (sealed.empty()) return 1;
    Vessa::setUserInfoConfig(L"UserName", zplat::utf8ToWide(name));
    Vessa::setUserInfoConfig(L"PassWord", sealed);
    Vessa::setUserInfoConfig(L"RemPassWord", static_cast<int64_t>(1));
    Vessa::setUserInfoConfig(L"AutoLogin", static_cast<int64_t>(1));
    Vessa::setUserInfoConfig(L"IsLogOut", static_cast<int64_t>(0));
    return Vessa::getUserInfoConfig<std::wstring>(L"PassWord", L"") == sealed ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "install-folder" && argc == 3) return recordInstallFolder(argv[2]);
    if (command == "wait-shown" && argc == 3) return waitShown(std::atoi(argv[2]));
    if (command == "wait-titled" && argc == 4) return waitTitled(std::atoi(argv[2]), argv[3]);
    if (command == "remember-signin" && argc == 5) return rememberSignIn(argv[2], argv[3], argv[4]);
    std::fprintf(stderr,
                 "usage: zivra_run_helper install-folder <folder> | wait-shown <seconds> |\n"
                 "       wait-titled <seconds> <title> | remember-signin <user id> <name> <password>\n");
    return 2;
}
