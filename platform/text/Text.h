#pragma once
// Text conversions. UTF-8 is the ANSI code page here; wide strings hold UTF-32 (wchar_t is 32-bit).
// Invalid input (broken UTF-8, lone surrogates, values past U+10FFFF) becomes U+FFFD.
#include <cinttypes>
#include <string>

#include "platform/Export.h"
#include "platform/win/WinTypes.h"

#define CP_ACP 0
#define CP_OEMCP 1
#define CP_UTF8 65001
#define MB_ERR_INVALID_CHARS 0x00000008
#define WC_ERR_INVALID_CHARS 0x00000080

// Portable 64-bit formats: "%" ZPRId64 in place of "%I64d". The wide forms go into swprintf formats.
#define ZPRId64 PRId64
#define ZPRIu64 PRIu64
#define ZPRIx64 PRIx64
#define ZPRIX64 PRIX64
#define ZWPRId64 L"lld"
#define ZWPRIu64 L"llu"
#define ZWPRIx64 L"llx"
#define ZWPRIX64 L"llX"

namespace zplat {

ZPLAT_API std::string wideToUtf8(const std::wstring& s);
ZPLAT_API std::wstring utf8ToWide(const std::string& s);
// The n bytes at p (zero bytes included), without a copy of them first.
ZPLAT_API std::wstring utf8ToWide(const char* p, size_t n);
// The same text into out, which keeps its storage when the text fits.
ZPLAT_API void utf8ToWideInto(const char* p, size_t n, std::wstring& out);
ZPLAT_API std::string wideToAnsi(const std::wstring& s);
ZPLAT_API std::wstring ansiToWide(const std::string& s);
ZPLAT_API std::u16string wideToUtf16(const std::wstring& s);
ZPLAT_API std::wstring utf16ToWide(const std::u16string& s);
ZPLAT_API std::string utf16ToUtf8(const std::u16string& s);
ZPLAT_API std::u16string utf8ToUtf16(const std::string& s);

// True when the bytes are well-formed UTF-8 (no overlongs, no surrogates, nothing past U+10FFFF).
ZPLAT_API bool isValidUtf8(const std::string& s);

// Decimal text of 64-bit numbers, the same on every platform.
ZPLAT_API std::string formatInt64(int64_t v);
ZPLAT_API std::string formatUInt64(uint64_t v);
ZPLAT_API std::wstring formatInt64W(int64_t v);
ZPLAT_API std::wstring formatUInt64W(uint64_t v);

// Simple case folding of one character (the ASCII and Latin/Greek/Cyrillic letters towupper knows).
ZPLAT_API wchar_t foldCase(wchar_t c);

}  // namespace zplat

// Windows semantics: cbMultiByte/cchWideChar of -1 means "up to and including the terminating NUL"
// (the count then includes it); a zero output size asks for the size needed. Returns 0 with
// ERROR_INSUFFICIENT_BUFFER when the output is too small, ERROR_INVALID_PARAMETER for bad arguments,
// 1113 (no Unicode translation) for invalid input when the ERR_INVALID_CHARS flag is set.
ZPLAT_API int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multiByte, int cbMultiByte,
                                  LPWSTR wideChar, int cchWideChar);
ZPLAT_API int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wideChar, int cchWideChar,
                                  LPSTR multiByte, int cbMultiByte, LPCSTR defaultChar,
                                  BOOL* usedDefaultChar);

// Compares as the shell sorts names: case-insensitive, runs of digits compared by value.
// Returns <0, 0 or >0.
ZPLAT_API int StrCmpLogicalW(LPCWSTR a, LPCWSTR b);
// Case-insensitive comparison; <0, 0 or >0.
ZPLAT_API int StrCmpIW(LPCWSTR a, LPCWSTR b);
