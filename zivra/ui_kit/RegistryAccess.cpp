/*
 * Reads, writes and deletes registry values. Reads share readValueText, which fetches the raw data
 * and cuts them at the first NUL; the public readers then append the text or parse a number from
 * it. Writes share writeValue, which creates the key when needed and closes it again. Errors come
 * back as Win32 codes, except from getUserId, which answers 0.
 */
#include "zivra/ui_kit/RegistryAccess.h"

#include <algorithm>
#include <locale>
#include <sstream>
#include <vector>

namespace Vessa {

const wchar_t* const kSettingKey = L"SOFTWARE\\Halvern\\ZivraApp\\Zivra\\Setting";
const wchar_t* const kRunKey = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";

LONG deleteRegistryValue(const std::wstring& key, const std::wstring& valueName) {
    // Without this an empty key name would hand the user hive itself to RegDeleteTreeW.
    if (key.empty()) return ERROR_SUCCESS;
    if (valueName.empty()) return RegDeleteTreeW(HKEY_CURRENT_USER, key.c_str());
    HKEY opened = nullptr;
    LONG result = RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_SET_VALUE, &opened);
    if (result != ERROR_SUCCESS) return result;
    result = RegDeleteValueW(opened, valueName.c_str());
    RegCloseKey(opened);
    return result;
}

namespace {

constexpr DWORD kFirstBufferBytes = 260;

// The value's data as text up to its first NUL; Win32 error of the read.
LONG readValueText(HKEY root, const std::wstring& subKey, const std::wstring& valueName, std::wstring& text) {
    HKEY key = nullptr;
    LONG result = RegOpenKeyExW(root, subKey.c_str(), 0, KEY_QUERY_VALUE, &key);
    if (result != ERROR_SUCCESS) return result;
    std::vector<BYTE> buffer(kFirstBufferBytes, 0);
    DWORD size = static_cast<DWORD>(buffer.size());
    result = RegQueryValueExW(key, valueName.c_str(), nullptr, nullptr, buffer.data(), &size);
    // Data longer than 260 bytes (129 characters and a NUL) need a second read with the size the
    // first call reported; if the value has grown again meanwhile, that error is answered.
    if (result == ERROR_MORE_DATA) {
        buffer.assign(size, 0);
        result = RegQueryValueExW(key, valueName.c_str(), nullptr, nullptr, buffer.data(), &size);
    }
    RegCloseKey(key);
    if (result != ERROR_SUCCESS) return result;
    // Stored data need not end in a NUL, so the scan is bounded by whole units: 7 bytes give 3
    // characters at most.
    const size_t units = std::min<size_t>(size, buffer.size()) / sizeof(wchar_t);
    const wchar_t* data = reinterpret_cast<const wchar_t*>(buffer.data());
    size_t length = 0;
    while (length < units && data[length] != L'\0') ++length;
    text.assign(data, length);
    return ERROR_SUCCESS;
}

LONG writeValue(HKEY root, const std::wstring& subKey, const std::wstring& valueName, DWORD type,
                const BYTE* data, DWORD size) {
    HKEY key = nullptr;
    LONG result = RegCreateKeyExW(root, subKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE,
                                  nullptr, &key, nullptr);
    if (result != ERROR_SUCCESS) return result;
    result = RegSetValueExW(key, valueName.c_str(), 0, type, data, size);
    RegCloseKey(key);
    return result;
}

}  // namespace

LONG writeRegistryText(HKEY root, const std::wstring& subKey, const std::wstring& valueName,
                       const std::wstring& text) {
    // The store keeps texts as wchar_t units: the size counts them with their NUL.
    return writeValue(root, subKey, valueName, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                      static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

LONG readRegistryString(HKEY root, const std::wstring& subKey, const std::wstring& valueName,
                        std::wstring& text) {
    std::wstring value;
    LONG result = readValueText(root, subKey, valueName, value);
    if (result == ERROR_SUCCESS) text += value;
    return result;
}

LONG readRegistryDword(HKEY root, const std::wstring& subKey, const std::wstring& valueName, DWORD& value) {
    std::wstring text;
    LONG result = readValueText(root, subKey, valueName, text);
    if (result != ERROR_SUCCESS) return result;
    std::wistringstream in(text);
    in.imbue(std::locale::classic());
    unsigned long long number = 0;
    // 64 bits hold a value such as 4294967296, so that it can be seen as too large; the peek stops
    // "-1", which an unsigned read would wrap. In both cases value keeps what it had and the
    // answer is still success, so callers should preset it.
    if (in.peek() != L'-' && in >> number && number <= 0xFFFFFFFFull) value = static_cast<DWORD>(number);
    return ERROR_SUCCESS;
}

LONG writeRegistryValue(const std::wstring& subKey, const std::wstring& valueName,
                        const std::wstring& value) {
    return writeRegistryText(HKEY_CURRENT_USER, subKey, valueName, value);
}

LONG writeRegistryValue(const std::wstring& subKey, const std::wstring& valueName, int value) {
    return writeRegistryText(HKEY_CURRENT_USER, subKey, valueName, std::to_wstring(value));
}

// The argument's type picks the overload: an int 5 goes to the user hive as text "5", a DWORD 5 to
// the machine hive as four bytes, where writing normally needs administrator rights.
LONG writeRegistryValue(const std::wstring& subKey, const std::wstring& valueName, DWORD value) {
    return writeValue(HKEY_LOCAL_MACHINE, subKey, valueName, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                      sizeof(value));
}

int64_t getUserId() {
    // Cloud ids are 64-bit: a 32-bit read would send users with large ids to nobody's settings.
    std::wstring text;
    if (readValueText(HKEY_CURRENT_USER, kSettingKey, L"UserID", text) != ERROR_SUCCESS) return 0;
    std::wistringstream in(text);
    in.imbue(std::locale::classic());
    int64_t id = 0;
    // A number beyond 64 bits fails the extraction and counts as no user, like a negative one.
    if (!(in >> id) || id < 0) return 0;
    return id;
}

}  // namespace Vessa
