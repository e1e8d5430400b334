/*
 * Answers the Windows questions for special folders, temporary folder, user name and computer name
 * from the Linux environment. For a folder, a source is chosen first (a ZIVRA_ variable, else a
 * Linux or Windows-form default), then brought into Windows form, and only then copied out under
 * the counting rules of the call. An empty Windows path means that no mapped drive holds the
 * folder, and the callers turn it into an error or an empty result. The code keeps no cache: the
 * environment is read again on each call, so a changed variable takes effect at once.
 */
#include "platform/knownfolders/KnownFolders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/fs/DriveMap.h"
#include "platform/text/Text.h"
#include "platform/win/LastError.h"

namespace {

// An unset variable and an empty one look the same to the callers; dnsDomain() needs the
// difference and therefore calls getenv itself.
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

// HOME wins, then the password entry of the effective user, and "/" as the last resort, so the
// result is never empty.
std::string homeFolder() {
    std::string home = environment("HOME");
    if (!home.empty()) return home;
    struct passwd entry;
    struct passwd* found = nullptr;
    // The strings of the entry point into this buffer, so the folder is copied into the returned
    // string before the buffer goes.
    std::vector<char> buffer(16384);
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr)
        return found->pw_dir;
    return "/";
}

// A relative value is ignored like a missing one: XDG_DATA_HOME=data still gives .local/share
// below the home folder.
std::string xdgFolder(const char* variable, const char* fallbackBelowHome) {
    std::string value = environment(variable);
    if (!value.empty() && value[0] == '/') return value;
    return homeFolder() + "/" + fallbackBelowHome;
}

// A folder of the user-dirs file ($XDG_CONFIG_HOME/user-dirs.dirs: XDG_DOCUMENTS_DIR="$HOME/Documents").
std::string userDir(const char* key, const char* fallbackBelowHome) {
    // If the file cannot be opened, the loop reads no line and the fallback is returned.
    std::ifstream in(xdgFolder("XDG_CONFIG_HOME", ".config") + "/user-dirs.dirs");
    std::string line;
    std::string prefix = std::string(key) + "=";
    while (std::getline(in, line)) {
        // The name must stand at the very start of the line, which also passes over lines
        // commented out with "#".
        if (line.compare(0, prefix.size(), prefix) != 0) continue;
        std::string value = line.substr(prefix.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        // With HOME=/home/a, the line XDG_MUSIC_DIR="$HOME/Songs" loses its quotes and becomes
        // /home/a/Songs.
        if (value.compare(0, 5, "$HOME") == 0) value = homeFolder() + value.substr(5);
        // A value that is still not absolute is passed over, and the search goes on with the
        // following lines.
        if (!value.empty() && value[0] == '/') return value;
    }
    return homeFolder() + "/" + fallbackBelowHome;
}

// Where a folder comes from: an override, else a Linux default, else a Windows-form default.
struct FolderSource {
    // The functions below fill just one of the two paths; windowsFormOf() looks at windowsPath
    // first and uses this one only when that is empty.
    std::string linuxPath;
    std::wstring windowsPath;
};

// The fallback is an argument, so it has been worked out, file reads included, even when the
// variable then replaces it.
FolderSource fromOverride(const char* variable, FolderSource fallback) {
    std::string value = environment(variable);
    if (value.empty()) return fallback;
    FolderSource source;
    // A Windows path ("D:\\data") is taken as it stands, anything else as a Linux folder.
    if (value.size() >= 2 && value[1] == ':')
        source.windowsPath = zplat::utf8ToWide(value);
    else
        source.linuxPath = value;
    return source;
}

FolderSource linuxDefault(const std::string& path) {
    FolderSource s;
    s.linuxPath = path;
    return s;
}

FolderSource windowsDefault(const std::wstring& path) {
    FolderSource s;
    s.windowsPath = path;
    return s;
}

std::wstring windowsFormOf(const FolderSource& source) {
    if (!source.windowsPath.empty()) {
        std::wstring w = source.windowsPath;
        // An override may use either slash and end in one: "D:/data/" becomes "D:\data". The limit
        // of three characters keeps the backslash of a drive root such as "D:\".
        for (wchar_t& c : w)
            if (c == L'/') c = L'\\';
        while (w.size() > 3 && w.back() == L'\\') w.pop_back();
        return w;
    }
    return zplat::linuxToWindowsPath(source.linuxPath);
}

std::wstring windowsFolder() {
    return windowsFormOf(fromOverride("ZIVRA_WINDOWS", windowsDefault(L"C:\\Windows")));
}

// An empty folder stays empty; adding the name would turn "not mapped" into a path like
// "\System32" that callers take for a real one.
std::wstring join(const std::wstring& folder, const wchar_t* name) {
    if (folder.empty()) return folder;
    return folder.back() == L'\\' ? folder + name : folder + L"\\" + name;
}

// The special folder in Windows form; false for a number this system does not know.
bool specialFolder(int csidl, std::wstring& result) {
    // A folder that is known but not mapped gives true with an empty result, so callers must check
    // both the return value and the text.
    switch (csidl) {
        case CSIDL_LOCAL_APPDATA:
            result = windowsFormOf(
                fromOverride("ZIVRA_LOCALAPPDATA", linuxDefault(xdgFolder("XDG_DATA_HOME", ".local/share"))));
            break;
        case CSIDL_APPDATA:
            result = windowsFormOf(
                fromOverride("ZIVRA_APPDATA", linuxDefault(xdgFolder("XDG_CONFIG_HOME", ".config"))));
            break;
        case CSIDL_PERSONAL:
            result = windowsFormOf(
                fromOverride("ZIVRA_DOCUMENTS", linuxDefault(userDir("XDG_DOCUMENTS_DIR", "Documents"))));
            break;
        case CSIDL_DESKTOP:
        // Both desktop numbers lead to the same folder, so one override serves both.
        case CSIDL_DESKTOPDIRECTORY:
            result = windowsFormOf(
                fromOverride("ZIVRA_DESKTOP", linuxDefault(userDir("XDG_DESKTOP_DIR", "Desktop"))));
            break;
        case CSIDL_MYPICTURES:
            result = windowsFormOf(
                fromOverride("ZIVRA_PICTURES", linuxDefault(userDir("XDG_PICTURES_DIR", "Pictures"))));
            break;
        case CSIDL_MYMUSIC:
            result =
                windowsFormOf(fromOverride("ZIVRA_MUSIC", linuxDefault(userDir("XDG_MUSIC_DIR", "Music"))));
            break;
        case CSIDL_MYVIDEO:
            result = windowsFormOf(
                fromOverride("ZIVRA_VIDEOS", linuxDefault(userDir("XDG_VIDEOS_DIR", "Videos"))));
            break;
        case CSIDL_TEMPLATES:
            result = windowsFormOf(
                fromOverride("ZIVRA_TEMPLATES", linuxDefault(userDir("XDG_TEMPLATES_DIR", "Templates"))));
            break;
        case CSIDL_PROFILE:
            result = windowsFormOf(fromOverride("ZIVRA_PROFILE", linuxDefault(homeFolder())));
            break;
        case CSIDL_INTERNET_CACHE:
            result = windowsFormOf(
                fromOverride("ZIVRA_CACHE", linuxDefault(xdgFolder("XDG_CACHE_HOME", ".cache"))));
            break;
        case CSIDL_COMMON_APPDATA:
            result = windowsFormOf(fromOverride("ZIVRA_COMMONAPPDATA", linuxDefault("/var/lib")));
            break;
        case CSIDL_WINDOWS:
            result = windowsFolder();
            break;
        case CSIDL_SYSTEM:
        case CSIDL_SYSTEMX86:  // one view of the system
            result = join(windowsFolder(), L"System32");
            break;
        case CSIDL_PROGRAM_FILES:
            result = windowsFormOf(fromOverride("ZIVRA_PROGRAMFILES", windowsDefault(L"C:\\Program Files")));
            break;
        case CSIDL_PROGRAM_FILESX86:
            result = windowsFormOf(
                fromOverride("ZIVRA_PROGRAMFILESX86", windowsDefault(L"C:\\Program Files (x86)")));
            break;
        case CSIDL_PROGRAM_FILES_COMMON:
            // Built from the same override as Program Files, so moving that folder moves this one
            // along.
            result =
                join(windowsFormOf(fromOverride("ZIVRA_PROGRAMFILES", windowsDefault(L"C:\\Program Files"))),
                     L"Common Files");
            break;
        default:
            // The result is left unchanged here; callers must not use it after false.
            return false;
    }
    return true;
}

// Windows' counting for folder texts: the length without the zero, or the size needed with it.
DWORD copyFolder(const std::wstring& text, LPWSTR buffer, DWORD size) {
    if (text.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return 0;
    }
    SetLastError(ERROR_SUCCESS);
    // For "C:\Windows", 10 characters long, a size of 10 returns 11 and writes nothing, while a
    // size of 11 copies the text and returns 10. A caller sees success by a result smaller than
    // its size.
    if (buffer == nullptr || size < text.size() + 1) return static_cast<DWORD>(text.size() + 1);
    wmemcpy(buffer, text.c_str(), text.size() + 1);
    return static_cast<DWORD>(text.size());
}

// Works from the end of the path upwards until it meets an existing folder, then creates the
// missing ones on the way back: for /a/b/c with only /a there, first /a/b and then /a/b/c.
bool makeFolders(const std::string& path) {
    if (path.empty()) return false;
    struct stat st;
    if (stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    size_t slash = path.rfind('/');
    // A slash at position 0 is the root, which needs no creating and ends the recursion.
    if (slash != std::string::npos && slash > 0 && !makeFolders(path.substr(0, slash))) return false;
    // EEXIST counts as success because another process may create the folder between the stat
    // above and this call.
    return mkdir(path.c_str(), 0777) == 0 || errno == EEXIST;
}

std::string hostName() {
    char buffer[256] = {0};
    // One byte less than the buffer is offered, so the last zero stays and the text is ended even
    // when the name fills the rest.
    if (gethostname(buffer, sizeof(buffer) - 1) != 0) return "localhost";
    return buffer;
}

std::string shortHostName() {
    std::string host = hostName();
    size_t dot = host.find('.');
    return dot == std::string::npos ? host : host.substr(0, dot);
}

std::string dnsDomain() {
    const char* value = std::getenv("ZIVRA_DNSDOMAIN");
    // A variable that is set but empty counts too: it says that there is no domain, whatever the
    // host name contains.
    if (value != nullptr) return value;
    std::string host = hostName();
    size_t dot = host.find('.');
    // A host name "pc.example.org" gives the domain "example.org"; one without a dot gives none.
    return dot == std::string::npos ? std::string() : host.substr(dot + 1);
}

}  // namespace

BOOL SHGetSpecialFolderPathW(HANDLE, LPWSTR path, int csidl, BOOL create) {
    if (path == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Creation can be asked for by the argument or by a flag within the folder number; the flag is
    // masked out below, since no case of specialFolder() would match with it.
    bool makeIt = create || (csidl & CSIDL_FLAG_CREATE);
    std::wstring folder;
    if (!specialFolder(csidl & ~CSIDL_FLAG_CREATE, folder)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (folder.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);  // no mapped drive holds it
        return FALSE;
    }
    // The call has no size argument, so the caller's buffer is taken to hold MAX_PATH characters,
    // the closing zero among them.
    if (folder.size() >= MAX_PATH) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    // The folder is created before the path is copied, so a failure leaves the caller's buffer
    // untouched.
    if (makeIt) {
        std::string linuxPath;
        DWORD error = zplat::windowsToLinuxPath(folder, linuxPath);
        if (error != ERROR_SUCCESS || !makeFolders(linuxPath)) {
            SetLastError(error != ERROR_SUCCESS ? error : zplat::win32ErrorFromErrno(errno));
            return FALSE;
        }
    }
    wmemcpy(path, folder.c_str(), folder.size() + 1);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

DWORD GetTempPathW(DWORD bufferLength, LPWSTR buffer) {
    std::string tmp = environment("TMPDIR");
    // A relative TMPDIR is replaced by /tmp, while ZIVRA_TEMP overrides both.
    FolderSource source =
        fromOverride("ZIVRA_TEMP", linuxDefault(tmp.empty() || tmp[0] != '/' ? "/tmp" : tmp));
    std::wstring folder = windowsFormOf(source);
    // The temporary path ends in a backslash, which windowsFormOf() has removed except at a drive
    // root; callers append file names directly.
    if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
    return copyFolder(folder, buffer, bufferLength);
}

UINT GetWindowsDirectoryW(LPWSTR buffer, UINT size) { return copyFolder(windowsFolder(), buffer, size); }

UINT GetSystemDirectoryW(LPWSTR buffer, UINT size) {
    return copyFolder(join(windowsFolder(), L"System32"), buffer, size);
}

// There is one view of the system and so no second system folder; a Windows without WOW64 answers
// in the same way.
UINT GetSystemWow64DirectoryW(LPWSTR, UINT) {
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return 0;
}

BOOL GetUserNameW(LPWSTR buffer, LPDWORD size) {
    if (size == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The override comes first, then the password entry of the effective user, and USER only when
    // no entry is found.
    std::string name = environment("ZIVRA_USERNAME");
    if (name.empty()) {
        struct passwd entry;
        struct passwd* found = nullptr;
        std::vector<char> scratch(16384);
        if (getpwuid_r(geteuid(), &entry, scratch.data(), scratch.size(), &found) == 0 && found != nullptr)
            name = found->pw_name;
        else
            name = environment("USER");
    }
    if (name.empty()) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    std::wstring wide = zplat::utf8ToWide(name);
    // The count includes the closing zero both on success and when the buffer is too small:
    // "alice" gives 6 either way. The computer name calls count differently on success.
    DWORD needed = static_cast<DWORD>(wide.size() + 1);
    if (buffer == nullptr || *size < needed) {
        *size = needed;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    wmemcpy(buffer, wide.c_str(), needed);
    *size = needed;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL GetComputerNameExW(COMPUTER_NAME_FORMAT format, LPWSTR buffer, LPDWORD size) {
    if (size == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string text;
    switch (format) {
        case ComputerNameNetBIOS:
        case ComputerNamePhysicalNetBIOS: {
            // A NetBIOS name has at most 15 characters and is in capitals: "workstation-number-7"
            // becomes "WORKSTATION-NUM". Only ASCII letters are changed.
            text = shortHostName().substr(0, 15);
            for (char& ch : text)
                if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
            break;
        }
        case ComputerNameDnsHostname:
        case ComputerNamePhysicalDnsHostname:
            text = shortHostName();
            break;
        case ComputerNameDnsDomain:
        case ComputerNamePhysicalDnsDomain:
            text = dnsDomain();
            break;
        case ComputerNameDnsFullyQualified:
        case ComputerNamePhysicalDnsFullyQualified: {
            // Asking dnsDomain() instead of using the host name as it stands lets the domain
            // override show in the full name too.
            std::string domain = dnsDomain();
            text = domain.empty() ? shortHostName() : shortHostName() + "." + domain;
            break;
        }
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
    }
    std::wstring wide = zplat::utf8ToWide(text);
    // A null buffer is a way to ask for the size; the answer includes the closing zero.
    if (buffer == nullptr || *size < wide.size() + 1) {
        *size = static_cast<DWORD>(wide.size() + 1);
        SetLastError(ERROR_MORE_DATA);
        return FALSE;
    }
    // On success the size is the length without the zero, one less than the size asked for above.
    wmemcpy(buffer, wide.c_str(), wide.size() + 1);
    *size = static_cast<DWORD>(wide.size());
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL GetComputerNameW(LPWSTR buffer, LPDWORD size) {
    if (size == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Has to be saved first, because the call below overwrites the size with the one needed.
    DWORD capacity = *size;
    if (GetComputerNameExW(ComputerNameNetBIOS, buffer, size)) return TRUE;
    // This older call reports a short buffer by another code than GetComputerNameExW, so the error
    // is translated; other errors pass through.
    if (GetLastError() == ERROR_MORE_DATA && *size > capacity) SetLastError(111);  // ERROR_BUFFER_OVERFLOW
    return FALSE;
}

namespace zplat {

std::string knownFolderLinuxPath(int csidl) {
    std::wstring folder;
    // An unknown number and a folder on no mapped drive both give an empty string. The creation
    // flag is only masked out here, and nothing is created.
    if (!specialFolder(csidl & ~CSIDL_FLAG_CREATE, folder) || folder.empty()) return std::string();
    return windowsToLinuxPath(folder);
}

// Goes straight to the XDG folder, so it needs no drive mapping and ZIVRA_LOCALAPPDATA does not
// move it.
std::string userDataFolder() { return xdgFolder("XDG_DATA_HOME", ".local/share") + "/zivra"; }

}  // namespace zplat
