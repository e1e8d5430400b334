/*
 * Reads a text value in at most two queries, checks its type and cuts it at the first zero,
 * changing the caller's text only on success.
 */
#include "common/session/RegistryText.h"

#include <vector>

namespace {

const DWORD kFirstReadBytes = 260;

}  // namespace

bool readRegistryText(HKEY root, const std::wstring& subKey, const std::wstring& valueName,
                      std::wstring& text) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, subKey.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
    std::vector<BYTE> data(kFirstReadBytes);
    DWORD type = 0;
    DWORD size = static_cast<DWORD>(data.size());
    LONG result = RegQueryValueExW(key, valueName.c_str(), nullptr, &type, data.data(), &size);
    if (result == ERROR_MORE_DATA) {
        // The failed query left the needed byte count in size; a value of 600 bytes gets a
        // 600-byte buffer.
        data.assign(size, 0);
        result = RegQueryValueExW(key, valueName.c_str(), nullptr, &type, data.data(), &size);
    }
    RegCloseKey(key);
    if (result != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return false;
    const wchar_t* units = reinterpret_cast<const wchar_t*>(data.data());
    // Stored text may lack its closing zero, so the count of whole units bounds the search.
    const size_t count = size / sizeof(wchar_t);
    size_t length = 0;
    while (length < count && units[length] != L'\0') ++length;
    text.assign(units, length);
    return true;
}
