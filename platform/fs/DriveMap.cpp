/*
 * Translates paths between the Windows form with a drive letter and the Linux form, through a map
 * from letters to folders. The map comes from ZIVRA_DRIVES or, when that is unset or empty, from
 * the home folder; it lives in one shared state behind a mutex, and lookups compare it with the
 * environment before they copy from it. Towards Linux, a path is first split into letter and
 * parts, then the parts are matched with the names on disk without regard to case. Towards
 * Windows, the longest root that holds the path gives the letter.
 */
#include "platform/fs/DriveMap.h"

#include <dirent.h>
#include <limits.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "platform/fs/FsInternal.h"
#include "platform/text/Text.h"
#include "platform/win/LastError.h"

namespace zplat {
namespace {

// The mutex guards all the other fields. Callers copy out what they need and let go of it, so no
// reference into the maps leaves the lock.
struct DriveMapState {
    std::mutex mutex;
    bool loaded = false;
    bool hadVariable = false;
    std::string variable;  // the value the map was built from
    std::string home;      // the home folder the default map was built from
    std::map<wchar_t, MappedDrive> drives;
    std::map<wchar_t, std::string> realRoots;  // roots with symbolic links resolved, for reverse lookup
};

// Made on first use and not deleted, so the map can still be asked while static objects are being
// destroyed.
DriveMapState& state() {
    static DriveMapState* s = new DriveMapState();
    return *s;
}

// Changes A to Z only, whatever the locale; bytes of UTF-8 sequences pass through unchanged.
std::string lowerAscii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

std::string trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return std::string();
    size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

// Leaves type untouched when the word is unknown, so the caller may read it only after a true
// result.
bool typeOfWord(const std::string& word, UINT& type) {
    std::string w = lowerAscii(word);
    if (w == "fixed")
        type = DRIVE_FIXED;
    else if (w == "removable")
        type = DRIVE_REMOVABLE;
    else if (w == "network" || w == "remote")
        type = DRIVE_REMOTE;
    else if (w == "cdrom")
        type = DRIVE_CDROM;
    else if (w == "ramdisk")
        type = DRIVE_RAMDISK;
    else
        return false;
    return true;
}

// Gives the name in the table's spelling, not the user's: "fat32" becomes "FAT32".
bool fileSystemOfWord(const std::string& word, std::wstring& name) {
    static const char* const known[] = {"NTFS", "FAT32", "FAT", "exFAT", "ReFS", "CDFS", "UDF", "Linux"};
    for (const char* k : known) {
        if (lowerAscii(word) == lowerAscii(k)) {
            name = utf8ToWide(k);
            return true;
        }
    }
    return false;
}

// A lone "/" stays, so the root folder does not turn into an empty string: "/srv/c//" gives
// "/srv/c", "//" gives "/".
std::string withoutTrailingSlash(std::string s) {
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

// "C=/srv/c;D=/media/d:removable:FAT32"; malformed entries are left out.
std::map<wchar_t, MappedDrive> parseMap(const std::string& text) {
    std::map<wchar_t, MappedDrive> drives;
    size_t start = 0;
    // The last entry has no ";" after it: end is then text.size(), start becomes one more, and the
    // loop ends.
    while (start <= text.size()) {
        size_t end = text.find(';', start);
        if (end == std::string::npos) end = text.size();
        std::string entry = trim(text.substr(start, end - start));
        start = end + 1;
        // The shortest entry that passes has a letter, "=" and one more character. The "=" must
        // follow the letter at once, so "C =/srv" is left out.
        if (entry.size() < 3 || entry[1] != '=') continue;
        char letter = entry[0];
        if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
        if (letter < 'A' || letter > 'Z') continue;
        MappedDrive drive;
        drive.letter = static_cast<wchar_t>(letter);
        std::string folder = entry.substr(2);
        // Options come last; a folder may itself hold ":" so only known words are taken off.
        for (;;) {
            // Options are taken from the right: "/media/d:removable:FAT32" loses "FAT32", then
            // "removable", and "/media/d" stays. "/mnt/a:b" stops at "b" and keeps its colon. With
            // two words of the same kind the left one wins, since it is read last.
            size_t colon = folder.rfind(':');
            if (colon == std::string::npos) break;
            std::string word = trim(folder.substr(colon + 1));
            UINT type;
            std::wstring fs;
            if (typeOfWord(word, type))
                drive.type = type;
            else if (fileSystemOfWord(word, fs))
                drive.fileSystem = fs;
            else
                break;
            folder.erase(colon);
        }
        folder = trim(folder);
        // Only absolute folders are taken, so a drive does not depend on the current folder.
        if (folder.empty() || folder[0] != '/') continue;
        drive.root = withoutTrailingSlash(folder);
        // A later entry for the same letter replaces the earlier one.
        drives[drive.letter] = drive;
    }
    return drives;
}

// The user's home folder: HOME when it names an existing folder, else the account's; "/" when
// neither does.
std::string homeFolder() {
    const char* home = std::getenv("HOME");
    struct stat st;
    if (home != nullptr && home[0] == '/' && stat(home, &st) == 0 && S_ISDIR(st.st_mode))
        return withoutTrailingSlash(home);
    struct passwd entry;
    struct passwd* found = nullptr;
    // The strings of the account entry lie in this buffer, so the folder is copied into the result
    // before the function returns.
    char buffer[4096];
    if (getpwuid_r(geteuid(), &entry, buffer, sizeof(buffer), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && found->pw_dir[0] == '/' && stat(found->pw_dir, &st) == 0 &&
        S_ISDIR(st.st_mode))
        return withoutTrailingSlash(found->pw_dir);
    return "/";
}

// Without a map of the user's own, C: is the home folder (the drive whose changes the journal
// records and whose folders the user picks), and Z: the rest of the machine, a drive without a
// change journal, so the system's own folders (the temporary folder, the program's) still have a
// Windows form.
std::map<wchar_t, MappedDrive> defaultMap(const std::string& home) {
    std::map<wchar_t, MappedDrive> drives;
    MappedDrive c;
    c.letter = L'C';
    c.root = home;
    drives[L'C'] = c;
    // When the home folder is "/", C: already covers the whole machine and a second letter would
    // name the same folders.
    if (home != "/") {
        MappedDrive z;
        z.letter = L'Z';
        z.root = "/";
        z.fileSystem = L"Linux";
        drives[L'Z'] = z;
    }
    return drives;
}

// Brings the map up to date with the environment; the caller holds the mutex.
void refreshLocked(DriveMapState& s, bool force) {
    // An empty variable counts as unset and gives the default map.
    const char* value = std::getenv("ZIVRA_DRIVES");
    bool has = value != nullptr && *value != '\0';
    std::string text = has ? std::string(value) : std::string();
    // HOME matters only to the default map; with a map from the variable it is left empty here, so
    // a change of HOME does not cause a rebuild.
    const char* homeValue = has ? nullptr : std::getenv("HOME");
    std::string home = homeValue != nullptr ? homeValue : std::string();
    // Only the two environment texts are compared. A change on disk, such as a root's symbolic
    // link pointing elsewhere, goes unnoticed until force is set or one of the texts changes.
    if (!force && s.loaded && has == s.hadVariable && text == s.variable && home == s.home) return;
    s.loaded = true;
    s.hadVariable = has;
    s.variable = text;
    s.home = home;
    s.drives = has ? parseMap(text) : defaultMap(homeFolder());
    s.realRoots.clear();
    for (const auto& d : s.drives) {
        char buffer[PATH_MAX];
        // A root that cannot be resolved, for example because it does not exist yet, stays in
        // drives but has no entry in realRoots.
        if (realpath(d.second.root.c_str(), buffer) != nullptr) s.realRoots[d.first] = buffer;
    }
}

bool isSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// Expects a single part, already split at the separators, so these are not looked for. With
// wildcards set, "*" and "?" are let through.
bool hasForbiddenCharacter(const std::wstring& part, bool wildcards) {
    for (wchar_t c : part) {
        if (c < 32) return true;
        switch (c) {
            case L'<':
            case L'>':
            case L':':
            case L'"':
            case L'|':
                return true;
            case L'*':
            case L'?':
                if (!wildcards) return true;
                break;
            default:
                break;
        }
    }
    return false;
}

// The Windows form of the current folder, taken apart.
DWORD currentFolder(fsdetail::WindowsPath& out) {
    char buffer[PATH_MAX];
    if (getcwd(buffer, sizeof(buffer)) == nullptr) return setLastErrorFromErrno();
    std::wstring w = linuxToWindowsPath(buffer);
    if (w.empty()) return ERROR_PATH_NOT_FOUND;
    out.letter = w[0];
    out.parts.clear();
    // Skips the letter, the colon and the backslash. At the drive's root the text is just these
    // three characters, and parts stays empty.
    size_t start = 3;
    while (start < w.size()) {
        size_t end = w.find(L'\\', start);
        if (end == std::wstring::npos) end = w.size();
        if (end > start) out.parts.push_back(w.substr(start, end - start));
        start = end + 1;
    }
    return ERROR_SUCCESS;
}

// Prefix match on whole path parts: "/a/b" holds "/a/b" and "/a/b/c", not "/a/bc".
bool holds(const std::string& root, const std::string& path, size_t& restStart) {
    // "/" needs its own case: it already ends in the slash that the general case expects after the
    // root.
    if (root == "/") {
        restStart = 1;
        return !path.empty() && path[0] == '/';
    }
    if (path.compare(0, root.size(), root) != 0) return false;
    if (path.size() == root.size()) {
        restStart = path.size();
        return true;
    }
    if (path[root.size()] != '/') return false;
    // For root "/home/u" and path "/home/u/docs" the slash is at 7, so the rest starts at 8 with
    // "docs".
    restStart = root.size() + 1;
    return true;
}

// Takes the part of the path below the drive's root. Leading, repeated and trailing slashes
// vanish: "a//b/" on C gives "C:\a\b", and an empty rest gives "C:\".
std::wstring windowsFormOf(wchar_t letter, const std::string& rest) {
    std::wstring result;
    result += letter;
    result += L":\\";
    std::wstring tail = utf8ToWide(rest);
    std::wstring cleaned;
    for (wchar_t c : tail) {
        if (c == L'/') {
            if (!cleaned.empty() && cleaned.back() != L'\\') cleaned += L'\\';
        } else {
            cleaned += c;
        }
    }
    while (!cleaned.empty() && cleaned.back() == L'\\') cleaned.pop_back();
    return result + cleaned;
}

// The entry of a folder whose name equals the part without regard to case.
bool isAscii(const char* s, size_t& length) {
    // The loop runs to the end even after a byte beyond ASCII, because the caller needs the full
    // length too.
    length = 0;
    bool ascii = true;
    for (; s[length] != '\0'; ++length)
        if (static_cast<unsigned char>(s[length]) >= 0x80) ascii = false;
    return ascii;
}

// Both texts must have at least length characters; the caller compares the lengths first.
bool equalAsciiNoCase(const char* a, const char* b, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
        if (x != y) return false;
    }
    return true;
}

// The entry of a folder whose name equals the part without regard to case. Every missing name
// costs a scan of its folder, so ASCII names (the common case) are compared without conversion.
bool findNoCase(const std::string& folder, const std::wstring& part, std::string& found) {
    DIR* dir = opendir(folder.empty() ? "/" : folder.c_str());
    if (dir == nullptr) return false;
    // Closes the folder on each way out of the function.
    std::unique_ptr<DIR, int (*)(DIR*)> guard(dir, closedir);
    std::string narrow = wideToUtf8(part);
    size_t partLength = 0;
    bool partAscii = isAscii(narrow.c_str(), partLength);
    while (struct dirent* entry = readdir(dir)) {
        size_t length = 0;
        bool ascii = isAscii(entry->d_name, length);
        if (ascii && partAscii) {
            if (length != partLength || !equalAsciiNoCase(entry->d_name, narrow.c_str(), length)) continue;
        } else {
            // Bytes are not enough once one of the names goes beyond ASCII, so both are compared
            // as wide text.
            std::wstring name = utf8ToWide(entry->d_name);
            if (name.size() != part.size() || StrCmpIW(name.c_str(), part.c_str()) != 0) continue;
        }
        // Gives the spelling on disk. If several names differ only in case, the first one that
        // readdir returns wins.
        found = entry->d_name;
        return true;
    }
    return false;
}

std::string joinLinux(const std::string& folder, const std::string& name) {
    if (folder == "/") return "/" + name;
    return folder + "/" + name;
}

}  // namespace

// Returns copies in the order of the letters, which is the order of the map.
std::vector<MappedDrive> mappedDrives() {
    DriveMapState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    refreshLocked(s, false);
    std::vector<MappedDrive> result;
    for (const auto& d : s.drives) result.push_back(d.second);
    return result;
}

// Takes the letter in either case. The drive is left untouched when the letter is not mapped.
bool findMappedDrive(wchar_t letter, MappedDrive& drive) {
    if (letter >= L'a' && letter <= L'z') letter = static_cast<wchar_t>(letter - L'a' + L'A');
    DriveMapState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    refreshLocked(s, false);
    auto it = s.drives.find(letter);
    if (it == s.drives.end()) return false;
    drive = it->second;
    return true;
}

// Rebuilds the map even when the environment is unchanged, which picks up changes on disk such as
// a home folder or link target that is different now.
void reloadDriveMap() {
    DriveMapState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    refreshLocked(s, true);
}

// Gives an empty string for a relative path and for one that no drive holds.
std::wstring linuxToWindowsPath(const std::string& linuxPath) {
    if (linuxPath.empty() || linuxPath[0] != '/') return std::wstring();
    std::map<wchar_t, MappedDrive> drives;
    std::map<wchar_t, std::string> realRoots;
    {
        // The maps are copied so that the lock is not held during the file system calls below.
        DriveMapState& s = state();
        std::lock_guard<std::mutex> lock(s.mutex);
        refreshLocked(s, false);
        drives = s.drives;
        realRoots = s.realRoots;
    }
    auto best = [](const std::map<wchar_t, std::string>& roots, const std::string& path, wchar_t& letter,
                   size_t& restStart) {
        size_t bestLength = 0;
        bool found = false;
        for (const auto& r : roots) {
            size_t rest = 0;
            // The longest root wins: with C at "/home/u" and Z at "/", the path "/home/u/docs" is
            // held by both, and length 7 beats 1, giving "C:\docs". For equal roots the first
            // letter wins, since only a longer one replaces it.
            if (holds(r.second, path, rest) && (!found || r.second.size() > bestLength)) {
                found = true;
                bestLength = r.second.size();
                letter = r.first;
                restStart = rest;
            }
        }
        return found;
    };
    std::map<wchar_t, std::string> roots;
    for (const auto& d : drives) roots[d.first] = d.second.root;
    wchar_t letter = 0;
    size_t restStart = 0;
    if (best(roots, linuxPath, letter, restStart))
        return windowsFormOf(letter, linuxPath.substr(std::min(restStart, linuxPath.size())));
    // The path may reach a drive through a symbolic link on either side (/tmp vs /private/tmp).
    char buffer[PATH_MAX];
    // realpath fails for a path that does not exist; the path as given is then used. This point is
    // reached only when no drive has "/" as its root, since that root holds every absolute path.
    std::string real = realpath(linuxPath.c_str(), buffer) != nullptr ? std::string(buffer) : linuxPath;
    if (best(realRoots, real, letter, restStart))
        return windowsFormOf(letter, real.substr(std::min(restStart, real.size())));
    // Covers roots that have no entry in realRoots because they could not be resolved when the map
    // was built.
    if (best(roots, real, letter, restStart))
        return windowsFormOf(letter, real.substr(std::min(restStart, real.size())));
    return std::wstring();
}

// On failure linuxPath keeps its old value. Success does not mean that the path exists, only that
// it has a place under a mapped drive.
DWORD windowsToLinuxPath(const std::wstring& windowsPath, std::string& linuxPath) {
    fsdetail::ResolvedPath resolved;
    DWORD error = fsdetail::resolvePath(windowsPath, resolved);
    if (error == ERROR_SUCCESS) linuxPath = resolved.linuxPath;
    return error;
}

// For callers that need no reason: an empty string stands for any failure.
std::string windowsToLinuxPath(const std::wstring& windowsPath) {
    std::string result;
    if (windowsToLinuxPath(windowsPath, result) != ERROR_SUCCESS) return std::string();
    return result;
}

namespace fsdetail {

// Works on the text and asks the system only for the current folder. It does not check that the
// letter is mapped; that comes in resolveParsed. On an error out may be partly filled and must not
// be used.
DWORD parseWindowsPath(const std::wstring& input, bool wildcards, WindowsPath& out) {
    out = WindowsPath();
    if (input.empty()) return ERROR_PATH_NOT_FOUND;
    std::wstring path = input;
    bool prefixed = false;
    if (path.size() >= 4 && isSeparator(path[0]) && isSeparator(path[1]) &&
        (path[2] == L'?' || path[2] == L'.') && isSeparator(path[3])) {
        // "\\?\C:\..." is the long form of "C:\..."; "\\?\UNC\..." and devices ("\\.\") have no
        // place in the drive map.
        if (path[2] == L'.') return ERROR_PATH_NOT_FOUND;
        path = path.substr(4);
        prefixed = true;
        if (path.size() < 2 || path[1] != L':')
            return path.empty() ? ERROR_INVALID_NAME : ERROR_PATH_NOT_FOUND;
    } else if (path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1])) {
        return ERROR_PATH_NOT_FOUND;  // a network share
    }

    std::wstring rest;
    if (path.size() >= 2 && path[1] == L':') {
        wchar_t letter = path[0];
        if (letter >= L'a' && letter <= L'z') letter = static_cast<wchar_t>(letter - L'a' + L'A');
        if (letter < L'A' || letter > L'Z') return ERROR_INVALID_NAME;
        rest = path.substr(2);
        if (rest.empty() || !isSeparator(rest[0])) {
            // "C:name" is relative to the current folder when it lies on that drive, else to the root.
            if (prefixed) return ERROR_INVALID_NAME;
            // With the current folder at "C:\work", "C:a" becomes "C:\work\a", while "D:a" becomes
            // "D:\a".
            WindowsPath current;
            if (currentFolder(current) == ERROR_SUCCESS && current.letter == letter) out = current;
        }
        out.letter = letter;
    } else if (isSeparator(path[0])) {
        // A path such as "\a" takes only the drive from the current folder, not its parts.
        WindowsPath current;
        DWORD error = currentFolder(current);
        if (error != ERROR_SUCCESS) return error;
        out.letter = current.letter;
        rest = path;
    } else {
        // The parts of the current folder go in first, so the pieces below are added to them and
        // ".." can climb out of them.
        DWORD error = currentFolder(out);
        if (error != ERROR_SUCCESS) return error;
        rest = path;
    }

    std::vector<std::wstring> pieces;
    size_t start = 0;
    while (start <= rest.size()) {
        size_t end = start;
        while (end < rest.size() && !isSeparator(rest[end])) ++end;
        // Doubled or trailing separators and an empty rest give empty pieces, which the next loop
        // skips.
        pieces.push_back(rest.substr(start, end - start));
        start = end + 1;
    }
    for (size_t i = 0; i < pieces.size(); ++i) {
        std::wstring part = pieces[i];
        bool last = i + 1 == pieces.size();
        if (part.empty() || part == L".") continue;
        if (part == L"..") {
            // At the drive's root ".." has no effect: "C:\a\..\..\b" gives "C:\b".
            if (!out.parts.empty()) out.parts.pop_back();
            continue;
        }
        // Windows drops trailing dots and blanks of names in paths without the long prefix.
        if (!prefixed && !(last && wildcards)) {
            while (!part.empty() && (part.back() == L'.' || part.back() == L' ')) part.pop_back();
            // A name of dots and blanks alone, such as "...", is empty by now and drops out.
            if (part.empty()) continue;
        }
        // Wildcards may stand only in the last piece: "C:\a*\b" is refused even for a pattern.
        if (hasForbiddenCharacter(part, wildcards && last)) return ERROR_INVALID_NAME;
        out.parts.push_back(part);
    }
    return ERROR_SUCCESS;
}

// Only a drive's root ends in a backslash, "C:\"; with parts it is "C:\a\b".
std::wstring formatWindowsPath(const WindowsPath& path) {
    std::wstring result;
    result += path.letter;
    result += L":\\";
    for (size_t i = 0; i < path.parts.size(); ++i) {
        if (i > 0) result += L'\\';
        result += path.parts[i];
    }
    return result;
}

namespace {
// Uses the first partCount parts, which must not be more than there are; resolvePattern leaves out
// the last one this way. With none, the result is the drive's root folder.
DWORD resolveParsed(const WindowsPath& parsed, size_t partCount, ResolvedPath& out) {
    if (!findMappedDrive(parsed.letter, out.drive)) return ERROR_PATH_NOT_FOUND;
    out.isDriveRoot = partCount == 0;
    out.lastPart = partCount == 0 ? std::wstring() : parsed.parts[partCount - 1];
    // A path that exists as written is what the walk below would find: every part of it exists
    // with that very name. One look then does instead of one a part.
    std::string exact = out.drive.root;
    for (size_t i = 0; i < partCount; ++i) exact = joinLinux(exact, wideToUtf8(parsed.parts[i]));
    // lstat looks at the link itself, so a symbolic link whose target is missing still counts as
    // an existing name.
    struct stat whole;
    if (partCount > 0 && lstat(exact.c_str(), &whole) == 0) {
        out.linuxPath = exact;
        return ERROR_SUCCESS;
    }
    std::string current = out.drive.root;
    bool matching = true;  // stop looking for names once a part does not exist
    for (size_t i = 0; i < partCount; ++i) {
        std::string name = wideToUtf8(parsed.parts[i]);
        std::string candidate = joinLinux(current, name);
        if (matching) {
            struct stat st;
            if (lstat(candidate.c_str(), &st) != 0) {
                std::string found;
                // Only a missing name is worth a search; after other errors, such as a folder that
                // may not be entered, the remaining parts are taken as written.
                if (errno == ENOENT && findNoCase(current, parsed.parts[i], found)) {
                    candidate = joinLinux(current, found);
                } else {
                    matching = false;
                }
            }
        }
        // Parts that do not exist are still appended, so a new file gets a path: with "docs" on
        // disk below "/home/u", "C:\Docs\new\x" gives "/home/u/docs/new/x".
        current = candidate;
    }
    out.linuxPath = current;
    return ERROR_SUCCESS;
}
}  // namespace

DWORD resolvePath(const std::wstring& path, ResolvedPath& out) {
    WindowsPath parsed;
    DWORD error = parseWindowsPath(path, false, parsed);
    if (error != ERROR_SUCCESS) return error;
    return resolveParsed(parsed, parsed.parts.size(), out);
}

// Splits a search such as "C:\Docs\*.txt" into the resolved folder and the pattern "*.txt". The
// pattern is not looked up on disk. A trailing separator, or a path that comes down to the drive's
// root, leaves no pattern and gives ERROR_FILE_NOT_FOUND.
DWORD resolvePattern(const std::wstring& pattern, ResolvedPath& folder, std::wstring& lastPattern) {
    if (!pattern.empty() && isSeparator(pattern.back())) return ERROR_FILE_NOT_FOUND;
    WindowsPath parsed;
    DWORD error = parseWindowsPath(pattern, true, parsed);
    if (error != ERROR_SUCCESS) return error;
    if (parsed.parts.empty()) return ERROR_FILE_NOT_FOUND;
    lastPattern = parsed.parts.back();
    return resolveParsed(parsed, parsed.parts.size() - 1, folder);
}

// Works on the text alone: "/a/b" gives "/a", "/a" gives "/", and a name without a slash gives
// ".".
std::string parentOf(const std::string& linuxPath) {
    size_t slash = linuxPath.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return linuxPath.substr(0, slash);
}

// ENOENT does not tell which part is missing, but Windows does: the file is missing when its
// parent is a folder, else the path is. stat follows links, so a link to a folder counts as one.
DWORD missingPathError(const std::string& linuxPath) {
    struct stat st;
    std::string parent = parentOf(linuxPath);
    if (stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return ERROR_FILE_NOT_FOUND;
    return ERROR_PATH_NOT_FOUND;
}

DWORD errorForPath(int err, const std::string& linuxPath) {
    if (err == ENOENT) return missingPathError(linuxPath);
    if (err == ENOTDIR) return ERROR_PATH_NOT_FOUND;
    return win32ErrorFromErrno(err);
}

// Compares device and inode, so a root is recognised by whichever path it was reached. The roots
// are read on the first call and kept; this object does not see later changes of the map. Roots
// that stat cannot read are left out.
bool DriveRoots::holds(const struct stat& st) {
    if (!taken_) {
        taken_ = true;
        for (const MappedDrive& d : mappedDrives()) {
            struct stat root;
            if (stat(d.root.c_str(), &root) == 0) roots_.emplace_back(root.st_dev, root.st_ino);
        }
    }
    for (const auto& r : roots_)
        if (r.first == st.st_dev && r.second == st.st_ino) return true;
    return false;
}

// Makes the same comparison as DriveRoots::holds but reads the map and the roots afresh on each
// call, so it follows changes at the cost of up to one stat per drive.
bool isMappedDriveRoot(const struct stat& st) {
    for (const MappedDrive& d : mappedDrives()) {
        struct stat root;
        if (stat(d.root.c_str(), &root) == 0 && root.st_dev == st.st_dev && root.st_ino == st.st_ino)
            return true;
    }
    return false;
}

}  // namespace fsdetail
}  // namespace zplat
