// FindFirstFileW and its kin: the entries of one folder that match a pattern.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/fs/FileSystem.h"
#include "platform/fs/FsInternal.h"
#include "platform/text/Text.h"
#include "platform/win/Handle.h"
#include "platform/win/LastError.h"

namespace {

// Windows wildcards without regard to case: "*" any run, "?" one character.
bool matchesFrom(const std::wstring& pattern, size_t p, const std::wstring& name, size_t n) {
    while (p < pattern.size()) {
        wchar_t c = pattern[p];
        // A run of stars counts as one. A star that ends the pattern takes whatever is left of the
        // name, even nothing, so the search can stop there.
        if (c == L'*') {
            while (p < pattern.size() && pattern[p] == L'*') ++p;
            if (p == pattern.size()) return true;
            // The star is tried with each possible length by matching the rest of the pattern at
            // every later position. For "a*c" and "abc" the rest "c" fails at "b" (k = 1) and fits
            // at "c" (k = 2). k may reach name.size(), so the star can also swallow the whole
            // name.
            for (size_t k = n; k <= name.size(); ++k)
                if (matchesFrom(pattern, p, name, k)) return true;
            return false;
        }
        // Pattern is left but the name is used up. "?" fails here too, since it needs a real
        // character.
        if (n >= name.size()) return false;
        if (c != L'?' && zplat::foldCase(c) != zplat::foldCase(name[n])) return false;
        ++p;
        ++n;
    }
    // Without a star at its end the pattern has to cover the whole name: "ab" does not match
    // "abc".
    return n == name.size();
}

// The pattern is tried as written first, then with its ending cut off for names without a dot. For
// "*.*" and "readme" the first try fails for want of a dot, and the second matches with "*".
bool matches(const std::wstring& pattern, const std::wstring& name) {
    if (matchesFrom(pattern, 0, name, 0)) return true;
    // "x.*" also takes names without an extension ("*.*" thus takes every name), and "x." takes
    // only names without one, as the Windows rules have it.
    if (pattern.size() >= 2 && pattern.compare(pattern.size() - 2, 2, L".*") == 0 &&
        name.find(L'.') == std::wstring::npos)
        return matchesFrom(pattern.substr(0, pattern.size() - 2), 0, name, 0);
    if (pattern.size() >= 2 && pattern.back() == L'.' && name.find(L'.') == std::wstring::npos)
        return matchesFrom(pattern.substr(0, pattern.size() - 1), 0, name, 0);
    return false;
}

using FoundEntry = zplat::fsdetail::FolderEntry;

// One running search behind a find handle. It holds a snapshot of the matching names taken when
// the search began, so entries created later do not show up. Attributes, times and sizes are read
// afresh as each entry is handed out.
class FileSearch : public zplat::HandleObject {
public:
    FileSearch(std::string folder, std::vector<FoundEntry> entries)
        : folder_(std::move(folder)), entries_(std::move(entries)) {}

    // The next entry that still exists, or false at the end.
    bool next(WIN32_FIND_DATAW& data) {
        while (position_ < entries_.size()) {
            // The position moves on before the entry is examined, so an entry that has vanished is
            // passed over once and the loop cannot stall on it.
            const FoundEntry& e = entries_[position_++];
            std::string path = zplat::fsdetail::entryPath(folder_, e.linuxName);
            zplat::fsdetail::EntryFacts facts;
            if (!zplat::fsdetail::entryFacts(path, facts)) continue;  // gone since the search began
            const struct stat& st = facts.st;
            std::memset(&data, 0, sizeof(data));
            data.dwFileAttributes = facts.attributes;
            data.ftCreationTime = zplat::fsdetail::toFileTime(facts.creationTime);
            data.ftLastAccessTime = zplat::fsdetail::toFileTime(zplat::fsdetail::fileTimeOf(st.st_atim));
            data.ftLastWriteTime = zplat::fsdetail::toFileTime(zplat::fsdetail::fileTimeOf(st.st_mtim));
            // Folders report size 0. The 64-bit size is split over two fields: 5 GiB is
            // 0x140000000, which gives high 1 and low 0x40000000.
            uint64_t size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
            data.nFileSizeHigh = static_cast<DWORD>(size >> 32);
            data.nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFFu);
            // A longer name is cut so that the terminator still fits in the field.
            size_t length = std::min<size_t>(e.name.size(), MAX_PATH - 1);
            wmemcpy(data.cFileName, e.name.c_str(), length);
            data.cFileName[length] = L'\0';
            return true;
        }
        return false;
    }

private:
    std::string folder_;
    std::vector<FoundEntry> entries_;
    size_t position_ = 0;
};

}  // namespace

namespace zplat {
namespace fsdetail {

// The two dot entries are mapped to real paths instead of being appended to the folder. The root
// is a special case so that "etc" in "/" gives "/etc" and not "//etc".
std::string entryPath(const std::string& folder, const std::string& linuxName) {
    if (linuxName == ".") return folder;
    if (linuxName == "..") return parentOf(folder);
    return (folder == "/" ? "/" : folder + "/") + linuxName;
}

namespace {
// Both listing functions feed their raw names through here, so they share the same filter. A null
// pattern takes every name that passes the first two tests.
void addListed(const char* linuxName, bool withDots, const std::wstring* pattern, std::vector<FolderEntry>& entries) {
    std::string n = linuxName;
    if ((n == "." || n == "..") && !withDots) return;
    if (n.find('\\') != std::string::npos) return;  // no Windows form for such a name
    // Both forms are kept: the Linux name, byte for byte, to build paths from, and the wide one
    // for matching, sorting and showing to the caller.
    FolderEntry e{n, utf8ToWide(n)};
    if (pattern == nullptr || matches(*pattern, e.name)) entries.push_back(std::move(e));
}

void sortListed(std::vector<FolderEntry>& entries) {
    // NTFS hands out "." and ".." first and then the names in order; so does this.
    std::sort(entries.begin(), entries.end(), [](const FolderEntry& a, const FolderEntry& b) {
        int rankA = a.linuxName == "." ? 0 : a.linuxName == ".." ? 1 : 2;
        int rankB = b.linuxName == "." ? 0 : b.linuxName == ".." ? 1 : 2;
        if (rankA != rankB) return rankA < rankB;
        int c = StrCmpIW(a.name.c_str(), b.name.c_str());
        // Names that differ only in case can stand side by side in a Linux folder. The exact
        // comparison settles such ties, so the order does not depend on how the folder was read.
        return c != 0 ? c < 0 : a.name < b.name;
    });
}
}  // namespace

// False means that opendir failed. Its errno is still in place then, and FindFirstFileW relies on
// that to choose its error code.
bool listFolder(const std::string& folder, bool withDots, const std::wstring* pattern,
                std::vector<FolderEntry>& entries) {
    entries.clear();
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return false;
    while (struct dirent* entry = readdir(dir)) addListed(entry->d_name, withDots, pattern, entries);
    closedir(dir);
    sortListed(entries);
    return true;
}

bool listFolderAt(int dirFd, bool withDots, std::vector<FolderEntry>& entries) {
    // Read through the open folder itself: no second open and close of it for watchers to see.
    entries.clear();
    // The read position belongs to the open folder and may stand anywhere after earlier reads, so
    // it is set back to the start. The descriptor stays open for the caller, with its position
    // moved.
    if (lseek(dirFd, 0, SEEK_SET) < 0) return false;
    // The kernel writes dirent64 records straight into this buffer, and they are read in place
    // through a cast, hence the alignment.
    alignas(8) char buffer[32768];
    for (;;) {
        const ssize_t n = getdents64(dirFd, buffer, sizeof(buffer));
        if (n < 0) {
            if (errno == EINTR) continue;
            // Entries gathered from earlier rounds stay in the vector, unsorted, so its contents
            // mean nothing when the result is false.
            return false;
        }
        if (n == 0) break;
        for (ssize_t at = 0; at < n;) {
            const struct dirent64* entry = reinterpret_cast<const struct dirent64*>(buffer + at);
            addListed(entry->d_name, withDots, nullptr, entries);
            // Records vary in length with the name, so the step comes from the record itself and
            // not from sizeof.
            at += entry->d_reclen;
        }
    }
    sortListed(entries);
    return true;
}

}  // namespace fsdetail
}  // namespace zplat

namespace {

void toNarrow(const WIN32_FIND_DATAW& from, WIN32_FIND_DATAA& to) {
    std::memset(&to, 0, sizeof(to));
    to.dwFileAttributes = from.dwFileAttributes;
    to.ftCreationTime = from.ftCreationTime;
    to.ftLastAccessTime = from.ftLastAccessTime;
    to.ftLastWriteTime = from.ftLastWriteTime;
    to.nFileSizeHigh = from.nFileSizeHigh;
    to.nFileSizeLow = from.nFileSizeLow;
    std::wstring name = from.cFileName;
    std::string narrow = zplat::wideToUtf8(name);
    // Cut on a character boundary when the UTF-8 form is longer than the field.
    while (narrow.size() > MAX_PATH - 1) {
        // Shortening the wide name and converting again keeps the UTF-8 whole. With a field of 260
        // bytes, a name of 100 three-byte characters (300 bytes) ends up as 86 characters in 258
        // bytes.
        name.pop_back();
        narrow = zplat::wideToUtf8(name);
    }
    std::memcpy(to.cFileName, narrow.c_str(), narrow.size() + 1);
}

}  // namespace

HANDLE FindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW data) {
    if (pattern == nullptr || data == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    zplat::fsdetail::ResolvedPath folder;
    std::wstring last;
    // Splits the argument into the folder to read and the last part, which serves as the pattern.
    // Wildcards are thus applied to the names within one folder.
    DWORD error = zplat::fsdetail::resolvePattern(pattern, folder, last);
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return INVALID_HANDLE_VALUE;
    }
    std::vector<FoundEntry> entries;
    // As on Windows, a drive root has no "." and "..".
    if (!zplat::fsdetail::listFolder(folder.linuxPath, !folder.isDriveRoot, &last, entries)) {
        SetLastError(errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND
                                                         : zplat::win32ErrorFromErrno(errno));
        return INVALID_HANDLE_VALUE;
    }
    auto search = std::make_shared<FileSearch>(folder.linuxPath, std::move(entries));
    // Fails when nothing matched, and also when all matches vanished after the listing. No handle
    // has been registered yet, so the search object is simply freed on return.
    if (!search->next(*data)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    HANDLE h = zplat::registerHandle(search);
    SetLastError(ERROR_SUCCESS);
    return h;
}

BOOL FindNextFileW(HANDLE find, LPWIN32_FIND_DATAW data) {
    // The lookup is by type, so a handle of another kind is refused. The shared pointer keeps the
    // search alive until this call returns.
    std::shared_ptr<FileSearch> search = zplat::lookupHandleAs<FileSearch>(find);
    if (!search) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (data == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!search->next(*data)) {
        // This code marks the regular end of the search, which callers tell apart from a real
        // failure by the last error.
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

HANDLE FindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA data) {
    if (pattern == nullptr || data == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    WIN32_FIND_DATAW wide;
    HANDLE h = FindFirstFileW(zplat::utf8ToWide(pattern).c_str(), &wide);
    // The caller's structure is written on success only. The last error is the one that the wide
    // call set.
    if (h != INVALID_HANDLE_VALUE) toNarrow(wide, *data);
    return h;
}

BOOL FindNextFileA(HANDLE find, LPWIN32_FIND_DATAA data) {
    // Checked before the wide call, which would otherwise use up an entry that could not be
    // delivered.
    if (data == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    WIN32_FIND_DATAW wide;
    if (!FindNextFileW(find, &wide)) return FALSE;
    toNarrow(wide, *data);
    return TRUE;
}

BOOL FindClose(HANDLE find) {
    // CloseHandle takes other kinds of handle as well, so the type is checked first; a file handle
    // passed by mistake stays open.
    if (!zplat::lookupHandleAs<FileSearch>(find)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return CloseHandle(find);
}
