#pragma once
// Stateless helpers of the core library: formatting, code-page conversion, path texts, file-system
// calls on Windows-form paths, well-known folders and the stored-password cipher.
//
// File-system helpers return Win32 error codes (0 on success). Paths longer than the classic limit
// are reached by giving every absolute path the "\\?\" prefix; paths of one to three characters are
// treated as drives.
#include <cstdarg>
#include <cstdint>
#include <string>
#include <vector>

#include "common/foundation/FoundationExport.h"

// Formatting, printf style. A failed allocation gives an empty text.
FOUNDATION_API std::string formatString(const char* format, ...) __attribute__((format(printf, 1, 2)));
FOUNDATION_API std::string formatStringV(const char* format, va_list args);
FOUNDATION_API std::wstring formatWString(const wchar_t* format, ...);
FOUNDATION_API std::wstring formatWStringV(const wchar_t* format, va_list args);

// Code pages. Each conversion stops at the first zero character; a failure gives an empty text.
FOUNDATION_API std::wstring ansiToWString(const std::string& text);
FOUNDATION_API std::wstring utf8ToWString(const std::string& text);
FOUNDATION_API std::string wstringToAnsi(const std::wstring& text);
FOUNDATION_API std::string wstringToUtf8(const std::wstring& text);
// Only the 26 ASCII letters change, whatever the locale.
FOUNDATION_API std::wstring toLowerW(const std::wstring& text);
FOUNDATION_API std::string toUpperA(const std::string& text);

// A decimal integer read the way a stream extraction reads it: leading white space skipped, an
// optional sign, the digits up to the first other character. 0 when the text does not start with a
// number; the nearest limit when the number does not fit.
FOUNDATION_API int wstringToInt(const std::wstring& text);
// The same for 64-bit numbers.
FOUNDATION_API int64_t wstringToInt64(const std::wstring& text);
// The decimal text of the number, as a wide string stream writes it (counters and type numbers of
// folder listings and notifications).
FOUNDATION_API std::wstring intToWString(const int32_t& value);

// Path texts; no file-system access.
FOUNDATION_API std::wstring getFileName(const std::wstring& path);
FOUNDATION_API std::wstring getParentPath(const std::wstring& path);
FOUNDATION_API std::wstring getFileExtension(const std::wstring& path);
FOUNDATION_API std::wstring toWindowsPath(const std::wstring& path);
FOUNDATION_API std::wstring trimSuffix(const std::wstring& text, const std::wstring& suffix);
FOUNDATION_API std::string replaceAll(const std::string& text, const std::string& search,
                                      const std::string& replacement);
FOUNDATION_API std::wstring replaceAll(const std::wstring& text, const std::wstring& search,
                                       const std::wstring& replacement);
// Appends the pieces (empty ones included) to the vector without clearing it. An empty
// delimiter appends the whole text as the only piece.
FOUNDATION_API void splitString(const std::string& text, std::vector<std::string>& pieces,
                                const std::string& delimiter);
FOUNDATION_API void splitString(const std::wstring& text, std::vector<std::wstring>& pieces,
                                const std::wstring& delimiter);

// File system.
FOUNDATION_API int createDirectories(const std::wstring& path);
// createDirectories for a folder of the user's data: every level it makes is private from its
// first moment (0700), and the folder itself, when it was there already, is made private too.
// Levels that were there above it are left as they are.
FOUNDATION_API int createOwnerOnlyDirectories(const std::wstring& path);
FOUNDATION_API int createDirectory(const std::wstring& path);
FOUNDATION_API int removePath(const std::wstring& path);
FOUNDATION_API int movePath(const std::wstring& existingPath, const std::wstring& newPath);
// All bits set on failure.
FOUNDATION_API uint64_t getFileSize(const std::wstring& path);
FOUNDATION_API bool isDirectory(const std::wstring& path);
FOUNDATION_API bool isPathExist(const std::wstring& path);
FOUNDATION_API bool isDriveRoot(const std::wstring& path);

// Well-known folders, in Windows form.
FOUNDATION_API std::wstring getLocalAppDataPath();
FOUNDATION_API std::wstring getSystemDirectoryPath();
FOUNDATION_API std::wstring getCurrentDirectoryPath();

// The stored-password cipher: upper-case hexadecimal cipher text of the text's ANSI form, and back.
// A text that does not decrypt gives an empty result.
FOUNDATION_API std::wstring encryptString(const std::wstring& plain);
FOUNDATION_API std::wstring decryptString(const std::wstring& cipher);
// The stored form of the sign-in password: sealed for the current user by the platform's data
// protection (a key of the user's own, authenticated encryption), written "P2:" and upper-case
// hexadecimal. The older form (encryptString's, under a key built into the program) is recovered
// by anyone who has the program, so it is only ever read. Empty in, empty out; empty when the
// password cannot be sealed.
FOUNDATION_API std::wstring protectPassword(const std::wstring& plain);
// The password of a stored value of either form; empty when it cannot be opened (another user's,
// changed, or no password at all).
FOUNDATION_API std::wstring unprotectPassword(const std::wstring& stored);
// Whether a stored value is in the sealed form.
FOUNDATION_API bool isProtectedPassword(const std::wstring& stored);

// The MD5 digest of the bytes of a zero-terminated text, as 32 lower-case hexadecimal digits.
FOUNDATION_API std::wstring getMD5String(const char* text);
