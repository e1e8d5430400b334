// A second process for the registry tests: it works on the same stores through the same calls.
//   registry_helper expect-text <key> <name> <text>   exit 0 when HKCU <key> <name> holds <text>
//   registry_helper set-dword <key> <name> <number>   writes a REG_DWORD under HKCU
//   registry_helper load <fd> <prefix> <count>        waits for a byte on <fd>, then creates
//                                                     Software\Load\<prefix><i> with v=<prefix>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/registry/Registry.h"
#include "platform/text/Text.h"

namespace {

int expectText(const std::wstring& path, const std::wstring& name, const std::wstring& text) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return 2;
    wchar_t buffer[260];
    DWORD size = sizeof(buffer);
    LONG e = RegQueryValueExW(key, name.c_str(), nullptr, nullptr, reinterpret_cast<LPBYTE>(buffer), &size);
    RegCloseKey(key);
    if (e != ERROR_SUCCESS) return 3;
    return std::wstring(buffer, size / sizeof(wchar_t) - 1) == text ? 0 : 4;
}

int setDword(const std::wstring& path, const std::wstring& name, DWORD value) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return 2;
    LONG e =
        RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
    RegCloseKey(key);
    return e == ERROR_SUCCESS ? 0 : 3;
}

int load(int fd, const std::wstring& prefix, int count) {
    char c;
    if (read(fd, &c, 1) != 1) return 2;
    for (int i = 0; i < count; ++i) {
        std::wstring path = L"Software\\Load\\" + prefix + std::to_wstring(i);
        HKEY key = nullptr;
        if (RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr) != ERROR_SUCCESS)
            return 3;
        LONG e = RegSetValueExW(key, L"v", 0, REG_SZ, reinterpret_cast<const BYTE*>(prefix.c_str()),
                                static_cast<DWORD>((prefix.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(key);
        if (e != ERROR_SUCCESS) return 4;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 64;
    std::string command = argv[1];
    auto arg = [&](int i) { return zplat::utf8ToWide(i < argc ? argv[i] : ""); };
    if (command == "expect-text" && argc == 5) return expectText(arg(2), arg(3), arg(4));
    if (command == "set-dword" && argc == 5)
        return setDword(arg(2), arg(3), static_cast<DWORD>(std::atol(argv[4])));
    if (command == "load" && argc == 5) return load(std::atoi(argv[2]), arg(3), std::atoi(argv[4]));
    return 64;
}
