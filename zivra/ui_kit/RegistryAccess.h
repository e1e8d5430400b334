#pragma once
// The registry values the main program shares with its installer, services and plug-ins, under
// the one setting key of the system.
#include <cstdint>
#include <string>

#include "platform/registry/Registry.h"

namespace Vessa {

// "SOFTWARE\Halvern\ZivraApp\Zivra\Setting"
extern const wchar_t* const kSettingKey;
// "SOFTWARE\Microsoft\Windows\CurrentVersion\Run": the user's automatic start entries.
extern const wchar_t* const kRunKey;

// Win32 error (0 on success); on success the value's text, up to its first NUL, is appended to
// text. The value's type plays no part: its data are read as text.
LONG readRegistryString(HKEY root, const std::wstring& subKey, const std::wstring& valueName,
                        std::wstring& text);
// Win32 error of the read (0 when the value was read); value is set only when the value's text
// starts with an unsigned decimal number that fits 32 bits.
LONG readRegistryDword(HKEY root, const std::wstring& subKey, const std::wstring& valueName, DWORD& value);

// Text and int: REG_SZ under HKEY_CURRENT_USER (the int as signed decimal text); DWORD: REG_DWORD
// under HKEY_LOCAL_MACHINE. The key is created when missing. Win32 error, 0 on success.
LONG writeRegistryValue(const std::wstring& subKey, const std::wstring& valueName, const std::wstring& value);
LONG writeRegistryValue(const std::wstring& subKey, const std::wstring& valueName, int value);
LONG writeRegistryValue(const std::wstring& subKey, const std::wstring& valueName, DWORD value);
// The text as REG_SZ under the root; the key is created when missing. Win32 error, 0 on success.
LONG writeRegistryText(HKEY root, const std::wstring& subKey, const std::wstring& valueName, const std::wstring& text);

// Nothing when the key is empty; an empty value name deletes the whole key tree under
// HKEY_CURRENT_USER, else the value. The Win32 error code.
LONG deleteRegistryValue(const std::wstring& key, const std::wstring& valueName);

// The cloud user id of the last signed-in user ("UserID" under HKEY_CURRENT_USER, decimal text);
// 0 when missing, unreadable or not a positive 64-bit number.
int64_t getUserId();

}  // namespace Vessa
