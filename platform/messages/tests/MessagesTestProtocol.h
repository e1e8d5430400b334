#pragma once
// What the window tests and their helper process agree on: message numbers, the content of
// WM_COPYDATA blocks, and the registry value that carries the window handle between them.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/messages/WindowTypes.h"
#include "platform/registry/Registry.h"

namespace messagestest {

constexpr UINT kAdd = WM_USER + 1;       // answers wParam + lParam
constexpr UINT kHang = WM_USER + 2;      // stays in the procedure for a minute
constexpr UINT kCountMe = WM_USER + 3;   // posted: counted
constexpr UINT kHowMany = WM_USER + 4;   // answers the count
constexpr UINT kForeign = WM_USER + 77;  // what a process of another user tries to post
constexpr UINT kWhoSent = WM_USER + 5;     // answers the process that sent it
constexpr UINT kNotePoster = WM_USER + 6;  // posted: keeps the process that posted it
constexpr UINT kLastPoster = WM_USER + 7;  // answers the process kept by the last kNotePoster

// Byte j of the block with tag t; every tag gives other bytes, so a block that arrives mixed up
// or cut does not pass.
inline uint8_t blockByte(ULONG_PTR tag, size_t j) {
    return static_cast<uint8_t>(tag * 131u + j * 7u + (j >> 9));
}
inline void fillBlock(ULONG_PTR tag, void* data, size_t size) {
    auto* p = static_cast<uint8_t*>(data);
    for (size_t j = 0; j < size; ++j) p[j] = blockByte(tag, j);
}
inline bool blockMatches(ULONG_PTR tag, const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t j = 0; j < size; ++j)
        if (p[j] != blockByte(tag, j)) return false;
    return true;
}

// The main program's key and value for its window.
inline const wchar_t* settingKey() { return L"SOFTWARE\\Halvern\\ZivraApp\\Zivra\\Setting"; }

// Writes the handle as decimal text of its low 32 bits, as the main program does.
inline bool writeHandle(HWND h) {
    const std::wstring text =
        std::to_wstring(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(h) & 0xFFFFFFFFu));
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, settingKey(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return false;
    const LONG e = RegSetValueExW(key, L"hWnd", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                  static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    return e == ERROR_SUCCESS;
}

// Reads it back as an unsigned 32-bit number; null when missing.
inline HWND readHandle() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, settingKey(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return nullptr;
    wchar_t buffer[32] = {};
    DWORD size = sizeof buffer - sizeof(wchar_t);
    const LONG e = RegQueryValueExW(key, L"hWnd", nullptr, nullptr, reinterpret_cast<LPBYTE>(buffer), &size);
    RegCloseKey(key);
    if (e != ERROR_SUCCESS) return nullptr;
    const uint32_t number = static_cast<uint32_t>(std::wcstoul(buffer, nullptr, 10));
    return reinterpret_cast<HWND>(static_cast<uintptr_t>(number));
}

}  // namespace messagestest
