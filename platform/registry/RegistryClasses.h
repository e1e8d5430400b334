#pragma once
// HKEY_CLASSES_ROOT: the merged view of the user's classes (HKCU\Software\Classes) over the
// machine's (HKLM\Software\Classes). A key of the view exists when either holds it; reading a
// value takes the user's first; keys and values are listed once each, the user's values before
// the machine's; a write goes to the user's key when it exists there, and a new key to the
// user's classes when its nearest existing parent is the user's, else to the machine's; deleting
// a key removes it from both.
#include "platform/registry/Registry.h"

namespace zplat {
namespace registry {

bool isClassesKey(HKEY key);
LONG classesOpen(HKEY key, LPCWSTR subKey, REGSAM access, PHKEY result);
LONG classesCreate(HKEY key, LPCWSTR subKey, REGSAM access, PHKEY result, LPDWORD disposition);
LONG classesQueryValue(HKEY key, LPCWSTR valueName, LPDWORD type, LPBYTE data, LPDWORD dataSize);
LONG classesSetValue(HKEY key, LPCWSTR valueName, DWORD type, const BYTE* data, DWORD dataSize);
LONG classesDeleteValue(HKEY key, LPCWSTR valueName);
LONG classesDeleteKey(HKEY key, LPCWSTR subKey);
LONG classesDeleteTree(HKEY key, LPCWSTR subKey);
LONG classesEnumKey(HKEY key, DWORD index, LPWSTR name, LPDWORD nameLength, LPFILETIME lastWriteTime);
LONG classesEnumValue(HKEY key, DWORD index, LPWSTR name, LPDWORD nameLength, LPDWORD type, LPBYTE data,
                      LPDWORD dataSize);

}  // namespace registry
}  // namespace zplat
