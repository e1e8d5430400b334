/*
 * Works out which local path belongs to a transfer row and opens or shows that path through
 * Explorer. Names are checked before they are joined to a folder, and folders are normalised
 * before they are compared, so "." and ".." are resolved by then. localCopyOf builds on
 * isZivraCacheFolder to choose between one file and its whole folder, and openDownloadedFile asks
 * isRunnableFile whether to open a file or only to show it. The functions keep no state between
 * calls.
 */
#include "zivra/pages/transfers/TransTaskLocalFiles.h"

#include <cwctype>

#include "common/resources/LocalNameCheck.h"
#include "platform/fs/FileSystem.h"
#include "platform/knownfolders/KnownFolders.h"
#include "platform/shell/Shell.h"

namespace Vessa {

namespace {

const wchar_t kCachePrefix[] = L"zivraCache_";

std::wstring lower(std::wstring text) {
    for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

// The path normalised, without a trailing separator.
bool normalized(const std::wstring& path, std::wstring& out) {
    if (path.empty() || !normalizeLocalPath(path, out)) return false;
    while (out.size() > 3 && out.back() == L'\\') out.pop_back();
    return true;
}

// Exactly three characters, such as "C:\" or "C:/"; "C:" alone or "C:\a" does not match.
bool isDriveRootWithSeparator(const std::wstring& folder) {
    return folder.size() == 3 && std::iswalpha(folder[0]) && folder[1] == L':' &&
           (folder[2] == L'\\' || folder[2] == L'/');
}

}  // namespace

// "C:\" and "a.txt" give "C:\a.txt", and "C:\Down" and "a.txt" give "C:\Down\a.txt". The result is
// cleared first, so a refused name leaves it empty.
bool joinLocalName(const std::wstring& folder, const std::wstring& name, std::wstring& joined) {
    joined.clear();
    if (!isSafeLocalName(name)) return false;
    joined = isDriveRootWithSeparator(folder) ? folder + name : folder + L"\\" + name;
    return true;
}

bool isZivraCacheFolder(const std::wstring& folder) {
    wchar_t temp[MAX_PATH + 1] = {0};
    const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
    std::wstring tempFolder;
    std::wstring candidate;
    // A length above MAX_PATH means the path did not fit the buffer; like each other failure here,
    // it answers that this is no cache folder.
    if (length == 0 || length > MAX_PATH || !normalized(temp, tempFolder) || !normalized(folder, candidate))
        return false;
    const size_t slash = candidate.rfind(L'\\');
    if (slash == std::wstring::npos) return false;
    // A separator at index 2 belongs to the drive root and is kept: "C:\zivraCache_1" has the
    // parent "C:\", not "C:".
    const std::wstring parent = candidate.substr(0, slash == 2 ? 3 : slash);
    const std::wstring name = candidate.substr(slash + 1);
    // The parent is compared without regard to case, the prefix with it. The prefix alone, 11
    // characters, is not enough: something must follow it.
    return lower(parent) == lower(tempFolder) && name.compare(0, wcslen(kCachePrefix), kCachePrefix) == 0 &&
           name.size() > wcslen(kCachePrefix);
}

bool localCopyOf(const std::wstring& folder, const std::wstring& name, int fileType, bool partialFile,
                 std::wstring& path) {
    path.clear();
    std::wstring parent;
    if (!isSafeLocalName(name) || !normalized(folder, parent)) return false;
    // The test comes before the name is joined, so a file in a cache folder yields the folder even
    // while its partial file is being written.
    if (fileType == 1 && isZivraCacheFolder(parent)) {
        path = parent;
        return true;
    }
    std::wstring joined;
    if (makeSafeLocalPath(nullptr, parent, fileType == 1 && partialFile ? name + L".tmp" : name, joined) != 0)
        return false;
    path = joined;
    return true;
}

bool isRunnableFile(const std::wstring& path) {
    static const wchar_t* const kRunnable[] = {
        L"exe",     L"com", L"bat", L"cmd",  L"msi", L"scr",         L"pif",     L"cpl", L"lnk",
        L"url",     L"vbs", L"vbe", L"js",   L"jse", L"wsf",         L"wsh",     L"ps1", L"psm1",
        L"hta",     L"jar", L"sh",  L"bash", L"zsh", L"csh",         L"py",      L"pyw", L"pl",
        L"rb",      L"php", L"run", L"bin",  L"elf", L"appimage",    L"desktop", L"deb", L"rpm",
        L"command", L"reg", L"dll", L"so",   L"inf", L"application", L"gadget",
    };
    // Only the last component counts, so a dot in a folder's name is not taken for an extension.
    const size_t slash = path.find_last_of(L"\\/");
    std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
    // Windows drops trailing dots and blanks of a name: "setup.exe. " runs as "setup.exe".
    while (!name.empty() && (name.back() == L' ' || name.back() == L'.')) name.pop_back();
    const size_t dot = name.rfind(L'.');
    if (dot != std::wstring::npos) {
        // The text after the last dot decides, in lower case: "photo.jpg.EXE" gives "exe" and is
        // runnable.
        const std::wstring extension = lower(name.substr(dot + 1));
        for (const wchar_t* known : kRunnable) {
            if (extension == known) return true;
        }
    }
    return zplat::hasExecuteBit(path);
}

void showInFileManager(const std::wstring& path) {
    // One argument of the launcher, quoted so that it splits back into exactly itself.
    const std::wstring parameters = L" " + zplat::quoteCommandLineArgument(L"/select," + path);
    ShellExecuteW(nullptr, L"open", L"explorer.exe", parameters.c_str(), nullptr, SW_SHOWNORMAL);
}

bool openDownloadedFile(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    // The attribute is added to those already there and set before anything is launched, so the
    // opener finds the file read-only.
    if (!SetFileAttributesW(path.c_str(), attributes | FILE_ATTRIBUTE_READONLY)) return false;
    if (isRunnableFile(path)) {
        showInFileManager(path);
        return true;
    }
    const std::wstring parameters = zplat::quoteCommandLineArgument(path);
    ShellExecuteW(nullptr, L"open", L"explorer.exe", parameters.c_str(), nullptr, SW_SHOWNORMAL);
    return true;
}

}  // namespace Vessa
