/*
 * Holds shared helpers for formatted text, code-page conversion, string editing, paths and
 * folders, and stored passwords. Narrow and wide forms of formatting, replacing and splitting
 * share templates, and paths usually pass through longPath before they reach a file call. The
 * functions that create, remove or move paths return 0 or a system error code, while a conversion
 * or password function that fails gives an empty string. Password storage builds on the
 * conversions, and unprotectPassword reads both the prefixed form and the one that encryptString
 * writes.
 */
#include "common/foundation/Utility.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <memory>
#include <new>
#include <sstream>

#include "common/foundation/CAes.h"
#include "common/foundation/CMD5.h"
#include "platform/crypt/ProtectedData.h"
#include "platform/fs/FileSystem.h"
#include "platform/knownfolders/KnownFolders.h"
#include "platform/text/Text.h"
#include "platform/win/LastError.h"

namespace {

// Formatting grows its buffer only for long output; past this size a failure is no longer a
// matter of room (an encoding error, say), and the text is given up.
const size_t kMaxFormatSize = size_t(1) << 26;

// The two overloads report a short buffer differently: vsnprintf returns the length it needed,
// vswprintf a negative number. formatWith therefore has a growth step for each.
int formatInto(char* buffer, size_t size, const char* format, va_list args) {
    return std::vsnprintf(buffer, size, format, args);
}

int formatInto(wchar_t* buffer, size_t size, const wchar_t* format, va_list args) {
    return std::vswprintf(buffer, size, format, args);
}

template <class Char>
std::basic_string<Char> formatWith(const Char* format, va_list args) {
    if (!format) return std::basic_string<Char>();
    size_t size = 1024;
    for (;;) {
        std::unique_ptr<Char[]> buffer(new (std::nothrow) Char[size]);
        if (!buffer) return std::basic_string<Char>();
        // Every attempt walks a fresh copy of the list: one that was used once cannot be used again.
        va_list attempt;
        va_copy(attempt, args);
        const int result = formatInto(buffer.get(), size, format, attempt);
        va_end(attempt);
        // Narrow text of 3000 characters gets exactly 3001 on the second attempt; the same wide
        // text goes from 1024 through 2048 to 4096.
        if (result < 0) {
            size *= 2;
        } else if (static_cast<size_t>(result) >= size) {
            size = static_cast<size_t>(result) + 1;
        } else {
            return std::basic_string<Char>(buffer.get());
        }
        if (size > kMaxFormatSize) return std::basic_string<Char>();
    }
}

std::wstring multiByteToWide(UINT codePage, const std::string& text) {
    if (text.empty()) return std::wstring();
    // Length -1 includes the terminating zero, so needed counts it and the buffer holds a complete
    // C string. The result ends at the first zero inside the text, which decryptString relies on.
    const int needed = MultiByteToWideChar(codePage, 0, text.c_str(), -1, nullptr, 0);
    if (needed <= 0) return std::wstring();
    std::unique_ptr<wchar_t[]> buffer(new (std::nothrow) wchar_t[needed]());
    if (!buffer) return std::wstring();
    if (MultiByteToWideChar(codePage, 0, text.c_str(), -1, buffer.get(), needed) == 0) return std::wstring();
    return std::wstring(buffer.get());
}

std::string wideToMultiByte(UINT codePage, const std::wstring& text) {
    if (text.empty()) return std::string();
    const int needed = WideCharToMultiByte(codePage, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (needed <= 0) return std::string();
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[needed]());
    if (!buffer) return std::string();
    if (WideCharToMultiByte(codePage, 0, text.c_str(), -1, buffer.get(), needed, nullptr, nullptr) == 0) {
        return std::string();
    }
    return std::string(buffer.get());
}

// Paths reach the file calls with the "\\?\" prefix, unless they are network paths or already
// prefixed (both have "\" as their second character).
std::wstring longPath(const std::wstring& path) {
    // "C:\data" has ':' there and becomes "\\?\C:\data", while "\\host\share" is returned
    // unchanged.
    if (path.size() >= 2 && path[1] == L'\\') return path;
    return L"\\\\?\\" + path;
}

// Paths of one to three characters are drives: they exist when the drive has a root folder.
bool isShortDrivePath(const std::wstring& path) { return !path.empty() && path.size() <= 3; }

bool driveExists(const std::wstring& path) {
    // GetDriveTypeW wants the root with its backslash, so "C:" is asked as "C:\".
    const UINT type = GetDriveTypeW((path + L"\\").c_str());
    return type != DRIVE_UNKNOWN && type != DRIVE_NO_ROOT_DIR;
}

template <class String>
String replaceAllIn(const String& text, const String& search, const String& replacement) {
    String result = text;
    // An empty search text would be found at every position without end.
    if (search.empty()) return result;
    typename String::size_type at = 0;
    while ((at = result.find(search, at)) != String::npos) {
        result.replace(at, search.size(), replacement);
        // The search goes on behind the inserted text; replacing "'" with "''" would otherwise
        // find its own output for ever.
        at += replacement.size();
    }
    return result;
}

template <class String>
void splitInto(const String& text, std::vector<String>& pieces, const String& delimiter) {
    if (delimiter.empty()) {
        pieces.push_back(text);
        return;
    }
    typename String::size_type start = 0;
    typename String::size_type at;
    while ((at = text.find(delimiter, start)) != String::npos) {
        pieces.push_back(text.substr(start, at - start));
        start = at + delimiter.size();
    }
    // The rest after the last delimiter is a piece even when empty: "a,,b," gives "a", "", "b" and
    // "". Pieces are added to the vector without clearing it.
    pieces.push_back(text.substr(start));
}

}  // namespace

std::string formatString(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string result = formatStringV(format, args);
    va_end(args);
    return result;
}

// formatWith reads only copies of args, so the list itself stays unused; ending it is left to the
// caller.
std::string formatStringV(const char* format, va_list args) { return formatWith(format, args); }

std::wstring formatWString(const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    std::wstring result = formatWStringV(format, args);
    va_end(args);
    return result;
}

std::wstring formatWStringV(const wchar_t* format, va_list args) { return formatWith(format, args); }

std::wstring ansiToWString(const std::string& text) { return multiByteToWide(CP_ACP, text); }
// The text up to its first zero, as multiByteToWide gives it, decoded in one pass without the
// counting pass and the copies of the code-page call: this runs for every name of every listing.
std::wstring utf8ToWString(const std::string& text) {
    const void* zero = std::memchr(text.data(), 0, text.size());
    const size_t length = zero != nullptr ? static_cast<const char*>(zero) - text.data() : text.size();
    return zplat::utf8ToWide(text.data(), length);
}
std::string wstringToAnsi(const std::wstring& text) { return wideToMultiByte(CP_ACP, text); }
std::string wstringToUtf8(const std::wstring& text) { return wideToMultiByte(CP_UTF8, text); }

// Only A to Z change, independent of the locale; other letters, such as Ä, stay as they are.
std::wstring toLowerW(const std::wstring& text) {
    std::wstring result = text;
    for (auto& c : result) {
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    }
    return result;
}

std::string toUpperA(const std::string& text) {
    std::string result = text;
    for (auto& c : result) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return result;
}

// A path without a backslash gives an empty name, not the whole text; "C:\dir\" also gives an
// empty one.
std::wstring getFileName(const std::wstring& path) {
    const auto at = path.rfind(L'\\');
    return at == std::wstring::npos ? std::wstring() : path.substr(at + 1);
}

// "C:\dir" gives "C:", without the backslash, which createLevels then treats as a drive and so
// ends its climb.
std::wstring getParentPath(const std::wstring& path) {
    const auto at = path.rfind(L'\\');
    return at == std::wstring::npos ? std::wstring() : path.substr(0, at);
}

std::wstring getFileExtension(const std::wstring& path) {
    const auto at = path.rfind(L'.');
    return at == std::wstring::npos ? std::wstring() : path.substr(at + 1);
}

std::wstring toWindowsPath(const std::wstring& path) {
    std::wstring result = path;
    for (auto& c : result) {
        if (c == L'/') c = L'\\';
    }
    return result;
}

std::wstring trimSuffix(const std::wstring& text, const std::wstring& suffix) {
    if (text.empty() || suffix.empty()) return text;
    // Only the last occurrence is looked at, and it is removed once: trimming ".tmp" from
    // "a.tmp.tmp" leaves "a.tmp".
    const auto at = text.rfind(suffix);
    if (at != std::wstring::npos && text.size() >= suffix.size() && at == text.size() - suffix.size()) {
        return text.substr(0, at);
    }
    return text;
}

std::string replaceAll(const std::string& text, const std::string& search, const std::string& replacement) {
    return replaceAllIn(text, search, replacement);
}

std::wstring replaceAll(const std::wstring& text, const std::wstring& search,
                        const std::wstring& replacement) {
    return replaceAllIn(text, search, replacement);
}

void splitString(const std::string& text, std::vector<std::string>& pieces, const std::string& delimiter) {
    splitInto(text, pieces, delimiter);
}

void splitString(const std::wstring& text, std::vector<std::wstring>& pieces, const std::wstring& delimiter) {
    splitInto(text, pieces, delimiter);
}

namespace {

// The missing levels of the path, parents first. Owner-only levels are private from their first
// moment; the folder itself (leaf), when it was there already, is made private too.
int createLevels(const std::wstring& path, bool ownerOnly, bool leaf) {
    if (path.empty()) return ERROR_PATH_NOT_FOUND;
    // The recursion ends here for a path that climbs to its drive; a drive is checked, never
    // created.
    if (isShortDrivePath(path)) return driveExists(path) ? 0 : static_cast<int>(ERROR_PATH_NOT_FOUND);
    const std::wstring prefixed = longPath(path);
    const DWORD attributes = GetFileAttributesW(prefixed.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        // A file where the folder should be is no folder.
        if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return static_cast<int>(ERROR_ALREADY_EXISTS);
        // A folder of an earlier run is made private as well; one that is not ours stays usable.
        if (ownerOnly && leaf) zplat::restrictToOwner(path);
        return 0;
    }
    const DWORD error = GetLastError();
    // Only a missing path leads to creation; another error, such as denied access, is returned as
    // it is.
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) return static_cast<int>(error);
    const std::wstring parent = getParentPath(path);
    if (parent.empty()) return ERROR_PATH_NOT_FOUND;
    // For "C:\a\b" with only the drive present, the calls climb to "C:", then "C:\a" is made, then
    // "C:\a\b". Passing false for leaf leaves parents that already exist with their access rights.
    const int parentResult = createLevels(parent, ownerOnly, false);
    if (parentResult != 0) return parentResult;
    if (ownerOnly ? zplat::createOwnerOnlyFolder(path) : CreateDirectoryW(prefixed.c_str(), nullptr) != FALSE)
        return 0;
    // Saved at once, since the attribute query below can overwrite the last error.
    const DWORD createError = GetLastError();
    // Someone else may have made the folder meanwhile: that is success, a file is not (nor, for
    // a private folder, a link).
    const DWORD now = GetFileAttributesW(prefixed.c_str());
    const bool folderNow = now != INVALID_FILE_ATTRIBUTES && (now & FILE_ATTRIBUTE_DIRECTORY);
    if (ownerOnly) {
        if (folderNow && !(now & FILE_ATTRIBUTE_REPARSE_POINT)) return 0;
        // A failure must not return 0, which callers read as success.
        return static_cast<int>(createError != 0 ? createError : ERROR_ACCESS_DENIED);
    }
    if ((createError == ERROR_ALREADY_EXISTS || createError == ERROR_FILE_EXISTS) && folderNow) return 0;
    return static_cast<int>(createError);
}

}  // namespace

int createDirectories(const std::wstring& path) { return createLevels(path, false, true); }

int createOwnerOnlyDirectories(const std::wstring& path) { return createLevels(path, true, true); }

// One level only, unlike createDirectories: a missing parent or an already existing folder is an
// error here.
int createDirectory(const std::wstring& path) {
    if (path.empty()) return ERROR_PATH_NOT_FOUND;
    if (isShortDrivePath(path)) return driveExists(path) ? 0 : static_cast<int>(ERROR_PATH_NOT_FOUND);
    if (CreateDirectoryW(longPath(path).c_str(), nullptr)) return 0;
    return static_cast<int>(GetLastError());
}

int removePath(const std::wstring& path) {
    if (path.empty()) return ERROR_PATH_NOT_FOUND;
    // Drive roots are never removed.
    if (isShortDrivePath(path)) return ERROR_ACCESS_DENIED;
    const std::wstring prefixed = longPath(path);
    const DWORD attributes = GetFileAttributesW(prefixed.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return static_cast<int>(GetLastError());
    // RemoveDirectoryW takes only empty folders, so a folder with content is left alone and the
    // error returned.
    const BOOL done = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? RemoveDirectoryW(prefixed.c_str())
                                                              : DeleteFileW(prefixed.c_str());
    return done ? 0 : static_cast<int>(GetLastError());
}

int movePath(const std::wstring& existingPath, const std::wstring& newPath) {
    if (existingPath.empty() || newPath.empty()) return ERROR_PATH_NOT_FOUND;
    if (MoveFileW(longPath(existingPath).c_str(), longPath(newPath).c_str())) return 0;
    return static_cast<int>(GetLastError());
}

uint64_t getFileSize(const std::wstring& path) {
    // All bits set means failure, which keeps 0 free for a file that is really empty.
    if (path.empty()) return ~uint64_t(0);
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(longPath(path).c_str(), GetFileExInfoStandard, &data)) return ~uint64_t(0);
    // The high half is widened before the shift, as a 32-bit value cannot be shifted by 32. High 1
    // and low 5 give 4294967301.
    return (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

bool isDirectory(const std::wstring& path) {
    if (path.empty()) return false;
    const DWORD attributes = GetFileAttributesW(longPath(path).c_str());
    // INVALID_FILE_ATTRIBUTES has all bits set, the directory bit included, so it has to be ruled
    // out first.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool isPathExist(const std::wstring& path) {
    if (path.empty()) return false;
    if (isShortDrivePath(path)) return driveExists(path);
    return GetFileAttributesW(longPath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Judges the form alone: "C:", "c:\" and "C:/" pass whether or not the drive exists.
bool isDriveRoot(const std::wstring& path) {
    if (path.size() != 2 && path.size() != 3) return false;
    const wchar_t letter = path[0];
    if (!((letter >= L'a' && letter <= L'z') || (letter >= L'A' && letter <= L'Z'))) return false;
    if (path[1] != L':') return false;
    return path.size() == 2 || path[2] == L'\\' || path[2] == L'/';
}

std::wstring getLocalAppDataPath() {
    wchar_t buffer[MAX_PATH] = {};
    if (!SHGetSpecialFolderPathW(nullptr, buffer, CSIDL_LOCAL_APPDATA, FALSE)) return std::wstring();
    std::wstring path = buffer;
    while (!path.empty() && path.back() == L'\\') path.pop_back();
    return path;
}

std::wstring getSystemDirectoryPath() {
    wchar_t buffer[MAX_PATH] = {};
    UINT length = GetSystemWow64DirectoryW(buffer, MAX_PATH);
    // The second call is used only where the first one is not implemented; another failure falls
    // to the check below and gives an empty text.
    if (length == 0 && GetLastError() == ERROR_CALL_NOT_IMPLEMENTED)
        length = GetSystemDirectoryW(buffer, MAX_PATH);
    // A length of MAX_PATH or more is the size needed, not text in the buffer.
    if (length == 0 || length >= MAX_PATH) return std::wstring();
    return std::wstring(buffer, length) + L"\\";
}

std::wstring getCurrentDirectoryPath() {
    wchar_t buffer[MAX_PATH] = {};
    const DWORD length = GetCurrentDirectoryW(MAX_PATH, buffer);
    if (length == 0) return std::wstring();
    if (length < MAX_PATH) return std::wstring(buffer, length);
    // The result is the size needed, terminating zero included.
    std::unique_ptr<wchar_t[]> larger(new (std::nothrow) wchar_t[length]());
    if (!larger) return std::wstring();
    const DWORD again = GetCurrentDirectoryW(length, larger.get());
    // The directory can change between the two calls; if the new one needs more room, the buffer
    // is not used.
    if (again == 0 || again >= length) return std::wstring();
    return std::wstring(larger.get(), again);
}

std::wstring getMD5String(const char* text) {
    if (!text) return std::wstring();
    CMD5 digest;
    digest.update(text, static_cast<unsigned>(std::strlen(text)));
    return ansiToWString(digest.toString());
}

// Has to stay the mirror of decryptString, with the same code page and key, or texts already
// stored can no longer be read.
std::wstring encryptString(const std::wstring& plain) {
    if (plain.empty()) return std::wstring();
    CAes aes(CAes::passwordKey());
    return ansiToWString(aes.encrypt(wstringToAnsi(plain)));
}

std::wstring decryptString(const std::wstring& cipher) {
    if (cipher.empty()) return std::wstring();
    CAes aes(CAes::passwordKey());
    // The conversion ends at the first zero byte, which drops the cipher's zero padding.
    return ansiToWString(aes.decrypt(wstringToAnsi(cipher)));
}

namespace {

// Marks texts sealed by protectPassword. Its length is written as 3 in isProtectedPassword and
// unprotectPassword, so the three change together.
const wchar_t kProtectedPrefix[] = L"P2:";

int hexValue(wchar_t c) {
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    return -1;
}

}  // namespace

// A text shorter than the prefix compares unequal, so it needs no length check.
bool isProtectedPassword(const std::wstring& stored) { return stored.compare(0, 3, kProtectedPrefix) == 0; }

std::wstring protectPassword(const std::wstring& plain) {
    if (plain.empty()) return std::wstring();
    std::string bytes = zplat::wideToUtf8(plain);
    // The blob only points into bytes, which therefore has to live, unchanged, until the call is
    // over.
    DATA_BLOB in{static_cast<DWORD>(bytes.size()), reinterpret_cast<BYTE*>(&bytes[0])};
    DATA_BLOB out{0, nullptr};
    const BOOL sealed =
        CryptProtectData(&in, L"Zivra sign-in", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out);
    // Overwritten before the result is checked, so that this plain copy is cleared on failure too.
    std::fill(bytes.begin(), bytes.end(), '\0');
    if (!sealed) return std::wstring();
    static const wchar_t digits[] = L"0123456789ABCDEF";
    std::wstring text = kProtectedPrefix;
    for (DWORD i = 0; i < out.cbData; ++i) {
        // High half first, as unprotectPassword reads it: byte 0xAF becomes "AF".
        text += digits[out.pbData[i] >> 4];
        text += digits[out.pbData[i] & 0x0f];
    }
    LocalFree(out.pbData);
    return text;
}

// An empty result can mean that nothing was stored or that the text is damaged or cannot be
// unsealed; callers cannot tell these apart.
std::wstring unprotectPassword(const std::wstring& stored) {
    if (stored.empty()) return std::wstring();
    if (!isProtectedPassword(stored)) return decryptString(stored);
    const std::wstring hex = stored.substr(3);
    if (hex.size() % 2 != 0) return std::wstring();
    std::string bytes;
    for (size_t i = 0; i < hex.size(); i += 2) {
        const int high = hexValue(hex[i]), low = hexValue(hex[i + 1]);
        if (high < 0 || low < 0) return std::wstring();
        // The digits "4A" give (4 << 4) | 10 = 74.
        bytes += static_cast<char>((high << 4) | low);
    }
    DATA_BLOB in{static_cast<DWORD>(bytes.size()), reinterpret_cast<BYTE*>(&bytes[0])};
    DATA_BLOB out{0, nullptr};
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return std::wstring();
    std::string plain(reinterpret_cast<const char*>(out.pbData), out.cbData);
    // The plain bytes are overwritten while the memory is still ours, before LocalFree; the same
    // is done to plain below once it is converted.
    std::fill(out.pbData, out.pbData + out.cbData, static_cast<BYTE>(0));
    LocalFree(out.pbData);
    const std::wstring password = zplat::utf8ToWide(plain);
    std::fill(plain.begin(), plain.end(), '\0');
    return password;
}

// Reads a leading number and ignores what follows: "12abc" gives 12, "abc" gives 0, and a value
// beyond int is held at its limit, so "99999999999" gives 2147483647.
int wstringToInt(const std::wstring& text) {
    std::wistringstream stream(text);
    int value = 0;
    stream >> value;
    return value;
}

// Same rules as wstringToInt but with 64-bit limits, so "99999999999" keeps its value here.
int64_t wstringToInt64(const std::wstring& text) {
    std::wistringstream stream(text);
    long long value = 0;
    stream >> value;
    return static_cast<int64_t>(value);
}

std::wstring intToWString(const int32_t& value) {
    std::wostringstream stream;
    stream << value;
    return stream.str();
}
