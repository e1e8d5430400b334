#pragma once
// The private-profile (ini file) calls. Section and key names are matched without regard to case;
// values come back trimmed and without one pair of surrounding quotes. Files are read with or
// without a UTF-8 or UTF-16 byte-order mark, and a UTF-16LE file stays UTF-16LE when written.
// A write changes only the lines it must and replaces the file whole (lock file, then a temporary
// file renamed over it), so every call is atomic towards other threads and processes.
// File names are Windows paths; a bare file name lies in the Windows folder.
#include "platform/Export.h"
#include "platform/win/WinTypes.h"

// The value into the buffer; a longer value is cut to size-1 characters and size-1 is returned.
// A null section lists the section names, a null key the keys of the section: each name ends with
// a zero and the list with a second zero; a list that does not fit is cut and size-2 is returned.
// A missing key or file gives the default (null: empty).
ZPLAT_API DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR buffer,
                                         DWORD size, LPCWSTR fileName);
// The number at the start of the value (optional sign, decimal digits), 0 when it does not start
// with one, the default when the key or file is missing.
ZPLAT_API UINT GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, int defaultValue, LPCWSTR fileName);
// Writes key=value, creating the file and the section when missing. A null value deletes the key,
// a null key deletes the section. Names and values with line breaks, and keys with "=", are
// refused (87).
ZPLAT_API BOOL WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR fileName);
// The lines "key=value" of a section, each ended by a zero, the list by a second zero; cut as the
// lists above.
ZPLAT_API DWORD GetPrivateProfileSectionW(LPCWSTR section, LPWSTR buffer, DWORD size, LPCWSTR fileName);
// Replaces the content of a section by the given "key=value" lines (each ended by a zero, the list
// by a second zero).
ZPLAT_API BOOL WritePrivateProfileSectionW(LPCWSTR section, LPCWSTR lines, LPCWSTR fileName);
// The section names, as GetPrivateProfileStringW with a null section.
ZPLAT_API DWORD GetPrivateProfileSectionNamesW(LPWSTR buffer, DWORD size, LPCWSTR fileName);
