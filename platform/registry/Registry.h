#pragma once
// The registry: one store per hive shared by every process of the user (HKEY_CURRENT_USER in the
// user's data folder, HKEY_LOCAL_MACHINE in the machine folder; ZIVRA_REGISTRY_DIR moves both).
// Key and value names are matched without regard to case; the 32- and 64-bit views are one.
// Every call returns a Win32 error number (ERROR_SUCCESS, 2 missing, 5 access denied, 6 bad handle,
// 87 bad parameter, 234 more data, 259 no more items, 1018 key deleted).
// Texts are stored as given: REG_SZ data is wchar_t units, so sizes are in bytes of wchar_t.
#include <cstdint>
#include <string>

#include "platform/Export.h"
#include "platform/fs/FileSystem.h"
#include "platform/win/WinTypes.h"

#ifndef ERROR_KEY_DELETED
#define ERROR_KEY_DELETED 1018
#endif
#ifndef ERROR_BADKEY
#define ERROR_BADKEY 1010
#endif
#ifndef ERROR_CANTWRITE
#define ERROR_CANTWRITE 1013
#endif

struct HKEY__;
typedef HKEY__* HKEY;
typedef HKEY* PHKEY;
typedef DWORD REGSAM;

#define HKEY_CLASSES_ROOT (reinterpret_cast<HKEY>(static_cast<intptr_t>(static_cast<LONG>(0x80000000u))))
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<intptr_t>(static_cast<LONG>(0x80000001u))))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<intptr_t>(static_cast<LONG>(0x80000002u))))
#define HKEY_USERS (reinterpret_cast<HKEY>(static_cast<intptr_t>(static_cast<LONG>(0x80000003u))))

// Access rights.
#define KEY_QUERY_VALUE 0x0001u
#define KEY_SET_VALUE 0x0002u
#define KEY_CREATE_SUB_KEY 0x0004u
#define KEY_ENUMERATE_SUB_KEYS 0x0008u
#define KEY_NOTIFY 0x0010u
#define KEY_CREATE_LINK 0x0020u
#define KEY_WOW64_64KEY 0x0100u
#define KEY_WOW64_32KEY 0x0200u
#define KEY_READ 0x00020019u
#define KEY_WRITE 0x00020006u
#define KEY_EXECUTE KEY_READ
#define KEY_ALL_ACCESS 0x000F003Fu

// Value types.
#define REG_NONE 0u
#define REG_SZ 1u
#define REG_EXPAND_SZ 2u
#define REG_BINARY 3u
#define REG_DWORD 4u
#define REG_DWORD_BIG_ENDIAN 5u
#define REG_MULTI_SZ 7u
#define REG_QWORD 11u

// RegCreateKeyExW options and dispositions.
#define REG_OPTION_NON_VOLATILE 0x0000u
#define REG_OPTION_VOLATILE 0x0001u
#define REG_CREATED_NEW_KEY 1u
#define REG_OPENED_EXISTING_KEY 2u

ZPLAT_API LONG RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM access, PHKEY result);
ZPLAT_API LONG RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass, DWORD options,
                               REGSAM access, LPSECURITY_ATTRIBUTES security, PHKEY result,
                               LPDWORD disposition);
ZPLAT_API LONG RegCloseKey(HKEY key);
// data null: only the type and size; a buffer too small gives 234 and the size needed.
ZPLAT_API LONG RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                                LPDWORD dataSize);
ZPLAT_API LONG RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD reserved, DWORD type, const BYTE* data,
                              DWORD dataSize);
ZPLAT_API LONG RegDeleteValueW(HKEY key, LPCWSTR valueName);
// Deletes a key without subkeys (5 when it has some) and its values.
ZPLAT_API LONG RegDeleteKeyW(HKEY key, LPCWSTR subKey);
ZPLAT_API LONG RegDeleteKeyExW(HKEY key, LPCWSTR subKey, REGSAM access, DWORD reserved);
// Deletes a key with all its subkeys and values (null subKey: everything below the key).
ZPLAT_API LONG RegDeleteTreeW(HKEY key, LPCWSTR subKey);
// Subkeys in name order, values in the order they were first written.
ZPLAT_API LONG RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameLength, LPDWORD reserved,
                             LPWSTR keyClass, LPDWORD classLength, LPFILETIME lastWriteTime);
ZPLAT_API LONG RegEnumValueW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameLength, LPDWORD reserved,
                             LPDWORD type, LPBYTE data, LPDWORD dataSize);

namespace zplat {
// Closes the hive stores of this process, so that the next call opens them again under the
// current ZIVRA_REGISTRY_DIR (tests that move the folder).
ZPLAT_API void reopenRegistry();

// The file that holds a hive's store (HKEY_CURRENT_USER or HKEY_LOCAL_MACHINE; empty for others).
ZPLAT_API std::string registryHiveFile(HKEY hive);
// Whether this process may change a hive: its store, or the nearest folder that would hold it,
// is writable for the process's effective user. The machine hive is the administrators' one,
// and the calls that change the machine (services) ask this first.
ZPLAT_API bool registryHiveWritable(HKEY hive);
}  // namespace zplat
