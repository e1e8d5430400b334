/*
 * Provides the Win32 module calls on top of dlopen. LoadLibraryW first looks for a built-in
 * module, whose exports are addresses registered in this process, and otherwise loads a file from
 * the install folder after checking owner and mode of both folder and file. Both kinds get numeric
 * handles from one table, which GetProcAddress, FreeLibrary and the handle lookups consult.
 * entryLock() is taken before the table's lock and held around loading, unloading and DllMain; the
 * table's lock is not recursive and must be free whenever DllMain or GetProcAddress is called.
 */
#include "platform/loader/Loader.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <grp.h>
#include <link.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "platform/fs/DriveMap.h"
#include "platform/loader/LoaderInternal.h"
#include "platform/process/Process.h"
#include "platform/text/Text.h"
#include "platform/win/LastError.h"

namespace {

// A module with no file behind it: export names mapped to addresses. It has no use count and is
// never unloaded.
struct BuiltinModule {
    std::map<std::string, void*> exports;
};

struct LoadedLibrary {
    void* library = nullptr;  // dlopen handle
    int fd = -1;              // kept open while loaded, so the name it was loaded by stays its own
    dev_t device = 0;
    ino_t inode = 0;
    // Loads and counted GetModuleHandleExW calls not yet matched by FreeLibrary. The library is
    // unloaded when this falls to 0.
    int uses = 0;
    std::wstring name;         // the file name in the install folder
    std::wstring windowsPath;  // where it was loaded from, in Windows form
    // Load address as dladdr reports it, which GetModuleHandleExW compares when it looks a module
    // up by address. Null when it could not be found.
    const void* base = nullptr;
};

// Module handles are numbers that are never given out twice, so a stale handle fails with 6
// instead of reaching a library loaded later.
struct ModuleTable {
    // Guards all the other members. A function that holds it must not call another one that takes
    // it, such as registerSystemExport or GetProcAddress.
    std::mutex lock;
    std::map<std::wstring, uintptr_t> builtinByName;  // lower-case name -> handle
    std::map<uintptr_t, BuiltinModule> builtins;
    std::map<uintptr_t, LoadedLibrary> libraries;
    // Shared by both maps and raised by 0x10 per new module, so 0x4d000 is followed by 0x4d010 and
    // no number is in both maps.
    uintptr_t next = 0x4d000;
};

// Built on first use, so initializers in other source files can register exports before this
// file's own statics have run.
ModuleTable& table() {
    static ModuleTable* t = new ModuleTable;  // never destroyed: libraries may be freed at exit
    return *t;
}

// Entry points run one at a time, as under the Windows loader lock; an entry point that loads
// another library takes it again on its own thread.
std::recursive_mutex& entryLock() {
    static std::recursive_mutex* m = new std::recursive_mutex;
    return *m;
}

// The load address of the object a dlopen handle stands for.
const void* baseOfLibrary(void* library) {
    struct link_map* map = nullptr;
    Dl_info info;
    // l_ld points at the dynamic section inside the mapped object, so dladdr on it finds that
    // object. GetModuleHandleExW also takes its address from dladdr, which makes the two
    // comparable.
    if (dlinfo(library, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr || dladdr(map->l_ld, &info) == 0) return nullptr;
    return info.dli_fbase;
}

// GetModuleFileNameW of a loaded library: its path in Windows form.
bool loadedModuleName(HMODULE module, std::wstring* name) {
    ModuleTable& t = table();
    std::lock_guard<std::mutex> hold(t.lock);
    auto found = t.libraries.find(reinterpret_cast<uintptr_t>(module));
    if (found == t.libraries.end()) return false;
    *name = found->second.windowsPath;
    return true;
}

// Changes only A to Z, so the result does not depend on the locale. Table keys and the names
// looked up must both pass through it.
std::wstring lowerAscii(std::wstring text) {
    for (wchar_t& c : text) {
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    }
    return text;
}

// Accepts both kinds of slash: C:\app\Plug.dll gives Plug.dll. A path ending in a slash gives an
// empty name, which loadOutsideLibrary rejects.
std::wstring fileNameOf(const std::wstring& path) {
    const size_t cut = path.find_last_of(L"\\/");
    return cut == std::wstring::npos ? path : path.substr(cut + 1);
}

// Held under the table's lock.
uintptr_t builtinHandle(ModuleTable& t, const std::wstring& name) {
    const std::wstring key = lowerAscii(name);
    auto found = t.builtinByName.find(key);
    if (found != t.builtinByName.end()) return found->second;
    const uintptr_t handle = t.next;
    t.next += 0x10;
    t.builtinByName[key] = handle;
    t.builtins[handle];
    return handle;
}

bool inGroup(const char* group, const std::vector<gid_t>& groups) {
    struct group entry;
    struct group* found = nullptr;
    std::vector<char> buffer(16384);
    if (getgrnam_r(group, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return false;
    for (gid_t g : groups) {
        if (g == found->gr_gid) return true;
    }
    return false;
}

// shell32's administrator test: the root user, or a member of the groups that may become root.
BOOL WINAPI_IsUserAnAdmin() {
    if (geteuid() == 0) return TRUE;
    std::vector<gid_t> groups;
    // The first call only asks for the number. If the second fails with -1, max turns that into an
    // empty list instead of a huge size.
    const int count = getgroups(0, nullptr);
    if (count > 0) {
        groups.resize(static_cast<size_t>(count));
        groups.resize(static_cast<size_t>(std::max(0, getgroups(count, groups.data()))));
    }
    groups.push_back(getegid());
    // The account's groups too, which a process started before a group change does not carry.
    struct passwd entry;
    struct passwd* user = nullptr;
    std::vector<char> buffer(16384);
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &user) == 0 && user != nullptr) {
        int n = 64;
        std::vector<gid_t> list(static_cast<size_t>(n));
        // With too little room the call returns -1 and puts the needed number in n. For 70 groups
        // the list grows from 64 to 70 and the second call fills it.
        if (getgrouplist(user->pw_name, user->pw_gid, list.data(), &n) == -1) {
            list.resize(static_cast<size_t>(n));
            getgrouplist(user->pw_name, user->pw_gid, list.data(), &n);
        }
        // Drops the unused tail: with 5 groups, 59 zero entries would otherwise count as group id
        // 0.
        list.resize(static_cast<size_t>(std::max(0, n)));
        groups.insert(groups.end(), list.begin(), list.end());
    }
    return inGroup("sudo", groups) || inGroup("wheel", groups) ? TRUE : FALSE;
}

struct BuiltinsAtStart {
    BuiltinsAtStart() {
        // Comes before the lock below, because registerSystemExport takes the same lock itself.
        zplat::registerSystemExport(L"shell32.dll", "IsUserAnAdmin",
                                    reinterpret_cast<void*>(&WINAPI_IsUserAnAdmin));
        ModuleTable& t = table();
        std::lock_guard<std::mutex> hold(t.lock);
        builtinHandle(t, L"ntdll.dll");  // its calls come from the journal module
    }
} builtinsAtStart;

// True when neither group nor others can write and the owner is root or the effective user: mode
// 0755 passes, 0775 does not. The folder is checked as well as the file, since whoever can write
// to a folder can replace what is in it.
bool trustworthy(const struct stat& info) {
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) return false;
    return info.st_uid == 0 || info.st_uid == geteuid();
}

// The entry of the folder that matches the name, exactly or else without regard to letter case.
std::string entryName(int folder, const std::string& name) {
    struct stat info;
    // An exact match wins over one that differs in case. A symbolic link counts as a match here
    // and is then refused by O_NOFOLLOW in the caller's open.
    if (fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) return name;
    // closedir also closes the descriptor it works on, and the caller still needs folder for
    // openat, so the listing gets a copy.
    const int copy = dup(folder);
    if (copy < 0) return name;
    DIR* listing = fdopendir(copy);
    if (listing == nullptr) {
        close(copy);
        return name;
    }
    const std::wstring wanted = lowerAscii(zplat::utf8ToWide(name));
    // Without a match the name comes back as asked, and the caller's open then fails with ENOENT.
    std::string match = name;
    while (struct dirent* entry = readdir(listing)) {
        if (lowerAscii(zplat::utf8ToWide(entry->d_name)) == wanted) {
            match = entry->d_name;
            break;
        }
    }
    closedir(listing);
    return match;
}

// Returns with one use already counted, for a new library as for one loaded before. It does not
// call DllMain; LoadLibraryW does that once the table's lock is free.
HMODULE loadOutsideLibrary(const std::wstring& fileName) {
    const std::string folderPath = zplat::installFolder();
    const std::string name = zplat::wideToUtf8(fileName);
    if (folderPath.empty() || name.empty() || name == "." || name == "..") {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    const int folder = open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    struct stat folderInfo;
    if (fstat(folder, &folderInfo) != 0 || !trustworthy(folderInfo)) {
        close(folder);
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    const std::string entry = entryName(folder, name);
    const int fd = openat(folder, entry.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    // Saved before close(), which may change errno.
    const int openError = errno;
    close(folder);
    if (fd < 0) {
        SetLastError(openError == ENOENT ? static_cast<DWORD>(ERROR_MOD_NOT_FOUND) : static_cast<DWORD>(ERROR_ACCESS_DENIED));
        return nullptr;
    }
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || !trustworthy(info)) {
        close(fd);
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    ModuleTable& t = table();
    std::lock_guard<std::mutex> hold(t.lock);
    // Compared by device and inode, not by name, so another spelling or a hard link gives the same
    // handle. The new descriptor is closed because the record already holds one.
    for (auto& loaded : t.libraries) {
        if (loaded.second.device == info.st_dev && loaded.second.inode == info.st_ino) {
            close(fd);
            ++loaded.second.uses;
            return reinterpret_cast<HMODULE>(loaded.first);
        }
    }
    // Loaded through the descriptor that was checked, so a file swapped in after the check is
    // never the one that runs.
    const std::string viaDescriptor = "/proc/self/fd/" + std::to_string(fd);
    void* library = dlopen(viaDescriptor.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        close(fd);
        SetLastError(ERROR_BAD_EXE_FORMAT);
        return nullptr;
    }
    for (auto& loaded : t.libraries) {
        if (loaded.second.library == library) {
            // The loader matched the name of another file loaded earlier: never hand that one out.
            dlclose(library);
            close(fd);
            SetLastError(ERROR_ACCESS_DENIED);
            return nullptr;
        }
    }
    const uintptr_t handle = t.next;
    t.next += 0x10;
    LoadedLibrary& record = t.libraries[handle];
    record.library = library;
    record.fd = fd;
    record.device = info.st_dev;
    record.inode = info.st_ino;
    record.uses = 1;
    record.name = zplat::utf8ToWide(entry);
    const std::string linuxPath = folderPath + (folderPath.back() == '/' ? "" : "/") + entry;
    record.windowsPath = zplat::linuxToWindowsPath(linuxPath);
    // A path with no Windows form is stored in its Linux form, so the name is not left empty.
    if (record.windowsPath.empty()) record.windowsPath = zplat::utf8ToWide(linuxPath);
    record.base = baseOfLibrary(library);
    return reinterpret_cast<HMODULE>(handle);
}

// The library's entry point, if it has one.
DllMainFunction entryPoint(HMODULE module) {
    // Takes the table's lock through GetProcAddress, so the caller must not hold it.
    return reinterpret_cast<DllMainFunction>(GetProcAddress(module, "DllMain"));
}

// Unloads a library whose last use went (the table's lock is not held).
void unload(uintptr_t handle, bool detach) {
    // detach is false when DllMain refused the attach; such a library gets no detach call.
    if (detach) {
        if (DllMainFunction main = entryPoint(reinterpret_cast<HMODULE>(handle)))
            main(reinterpret_cast<HMODULE>(handle), DLL_PROCESS_DETACH, nullptr);
    }
    // Taken only now, because DllMain may itself call functions that need this lock.
    ModuleTable& t = table();
    std::lock_guard<std::mutex> hold(t.lock);
    auto loaded = t.libraries.find(handle);
    if (loaded == t.libraries.end()) return;
    dlclose(loaded->second.library);
    close(loaded->second.fd);
    t.libraries.erase(loaded);
}

struct NameSourceAtStart {
    NameSourceAtStart() { zplat::setModuleFileNameSource(&loadedModuleName); }
} nameSourceAtStart;

}  // namespace

namespace zplat {

// A non-empty ZIVRA_INSTALL_DIR wins. Otherwise a program at /opt/app/run gives /opt/app, and one
// at /run gives /. An empty result makes loading fail with ERROR_MOD_NOT_FOUND.
std::string installFolder() {
    const char* forced = std::getenv("ZIVRA_INSTALL_DIR");
    if (forced != nullptr && *forced != '\0') return forced;
    const std::string program = ownExecutablePath();
    const size_t cut = program.find_last_of('/');
    if (cut == std::string::npos) return std::string();
    return cut == 0 ? std::string("/") : program.substr(0, cut);
}

// Creates the module with its first export; registering the same export again replaces the
// address. Module names ignore ASCII case, export names do not.
void registerSystemExport(const std::wstring& module, const std::string& name, void* address) {
    ModuleTable& t = table();
    std::lock_guard<std::mutex> hold(t.lock);
    t.builtins[builtinHandle(t, module)].exports[name] = address;
}

}  // namespace zplat

HMODULE LoadLibraryW(LPCWSTR fileName) {
    if (fileName == nullptr || *fileName == L'\0') {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // A folder in the request is dropped, so outside libraries come only from the install folder.
    const std::wstring name = fileNameOf(fileName);
    {
        ModuleTable& t = table();
        std::lock_guard<std::mutex> hold(t.lock);
        // Built-in modules go first, so a file of the same name in the install folder is not
        // loaded.
        auto builtin = t.builtinByName.find(lowerAscii(name));
        if (builtin != t.builtinByName.end()) {
            SetLastError(ERROR_SUCCESS);
            return reinterpret_cast<HMODULE>(builtin->second);
        }
    }
    // Held until DllMain has returned, so another thread loading the same library waits for its
    // set-up to finish.
    std::lock_guard<std::recursive_mutex> entries(entryLock());
    int usesBefore = 0;
    HMODULE module = loadOutsideLibrary(name);
    if (module == nullptr) return nullptr;
    {
        ModuleTable& t = table();
        std::lock_guard<std::mutex> hold(t.lock);
        // A library just loaded has 1 use, which gives 0 here; a repeated load gives 1 or more and
        // skips DllMain.
        usesBefore = t.libraries[reinterpret_cast<uintptr_t>(module)].uses - 1;
    }
    if (usesBefore == 0) {
        DllMainFunction main = entryPoint(module);
        if (main != nullptr && !main(module, DLL_PROCESS_ATTACH, nullptr)) {
            unload(reinterpret_cast<uintptr_t>(module), false);
            SetLastError(ERROR_DLL_INIT_FAILED);
            return nullptr;
        }
    }
    // Written last, since the search for a DllMain that does not exist leaves ERROR_PROC_NOT_FOUND
    // behind.
    SetLastError(ERROR_SUCCESS);
    return module;
}

HMODULE LoadLibraryA(LPCSTR fileName) {
    if (fileName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return LoadLibraryW(zplat::utf8ToWide(fileName).c_str());
}

FARPROC GetProcAddress(HMODULE module, LPCSTR procName) {
    if (procName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    ModuleTable& t = table();
    std::lock_guard<std::mutex> hold(t.lock);
    const uintptr_t handle = reinterpret_cast<uintptr_t>(module);
    auto builtin = t.builtins.find(handle);
    if (builtin != t.builtins.end()) {
        auto found = builtin->second.exports.find(procName);
        if (found == builtin->second.exports.end() || found->second == nullptr) {
            SetLastError(ERROR_PROC_NOT_FOUND);
            return nullptr;
        }
        SetLastError(ERROR_SUCCESS);
        return reinterpret_cast<FARPROC>(found->second);
    }
    auto loaded = t.libraries.find(handle);
    if (loaded == t.libraries.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    void* address = dlsym(loaded->second.library, procName);
    // dlsym also finds what the library's own dependencies define; an export is the library's own.
    struct link_map* own = nullptr;
    struct link_map* holder = nullptr;
    Dl_info info;
    // holder is the object that contains the address. When it is not the library's own link map,
    // the symbol came from a dependency and counts as not found.
    if (address == nullptr || dlinfo(loaded->second.library, RTLD_DI_LINKMAP, &own) != 0 ||
        dladdr1(address, &info, reinterpret_cast<void**>(&holder), RTLD_DL_LINKMAP) == 0 || holder != own) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    SetLastError(ERROR_SUCCESS);
    return reinterpret_cast<FARPROC>(address);
}

BOOL FreeLibrary(HMODULE module) {
    std::lock_guard<std::recursive_mutex> entries(entryLock());
    const uintptr_t handle = reinterpret_cast<uintptr_t>(module);
    bool last = false;
    {
        ModuleTable& t = table();
        std::lock_guard<std::mutex> hold(t.lock);
        if (t.builtins.count(handle) != 0) {
            SetLastError(ERROR_SUCCESS);
            return TRUE;
        }
        auto loaded = t.libraries.find(handle);
        if (loaded == t.libraries.end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        last = --loaded->second.uses == 0;
    }
    // The table's lock was released above, since unload looks up DllMain through GetProcAddress.
    // entryLock() is still held, so no other load or free runs in between.
    if (last) unload(handle, true);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

// Finds a module without counting a use. A null name gives a null handle with ERROR_SUCCESS, and
// moduleBase takes that null handle for the program itself.
HMODULE GetModuleHandleW(LPCWSTR moduleName) {
    if (moduleName == nullptr) {
        SetLastError(ERROR_SUCCESS);
        return nullptr;
    }
    const std::wstring wanted = lowerAscii(fileNameOf(moduleName));
    ModuleTable& t = table();
    std::lock_guard<std::mutex> hold(t.lock);
    auto builtin = t.builtinByName.find(wanted);
    if (builtin != t.builtinByName.end()) return reinterpret_cast<HMODULE>(builtin->second);
    for (const auto& loaded : t.libraries) {
        if (lowerAscii(loaded.second.name) == wanted) return reinterpret_cast<HMODULE>(loaded.first);
    }
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

BOOL GetModuleHandleExW(DWORD flags, LPCWSTR moduleName, HMODULE* module) {
    if (module == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *module = nullptr;
    if (!(flags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS)) {
        *module = GetModuleHandleW(moduleName);
        // Null for a null name means the program and is no failure.
        if (*module == nullptr && moduleName != nullptr) return FALSE;
    } else {
        // With this flag moduleName is not text but an address inside the wanted module.
        Dl_info info;
        if (moduleName == nullptr || dladdr(moduleName, &info) == 0) {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return FALSE;
        }
        ModuleTable& t = table();
        std::lock_guard<std::mutex> hold(t.lock);
        for (const auto& loaded : t.libraries) {
            if (loaded.second.base == info.dli_fbase) *module = reinterpret_cast<HMODULE>(loaded.first);
        }
        if (*module == nullptr) {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return FALSE;
        }
    }
    if (*module != nullptr && !(flags & (GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT | GET_MODULE_HANDLE_EX_FLAG_PIN))) {
        ModuleTable& t = table();
        std::lock_guard<std::mutex> hold(t.lock);
        // A use counted here needs its own FreeLibrary. Built-in modules are not in this map and
        // stay uncounted.
        auto loaded = t.libraries.find(reinterpret_cast<uintptr_t>(*module));
        if (loaded != t.libraries.end()) ++loaded->second.uses;
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

namespace zplat {

// Counts libraries, not their uses, and leaves built-in modules out.
size_t loadedLibraryCount() {
    ModuleTable& t = table();
    std::lock_guard<std::mutex> hold(t.lock);
    return t.libraries.size();
}

// A null module stands for the program. Built-in modules have no load address and give
// ERROR_INVALID_HANDLE, as unknown handles do; error is written only on that path.
const void* moduleBase(HMODULE module, DWORD* error) {
    if (module == nullptr) {
        // Worked out on the first call and then reused. dlclose just gives back the reference; the
        // program stays mapped, so the address stays valid.
        static const void* program = [] {
            void* self = dlopen(nullptr, RTLD_NOW);
            const void* base = self != nullptr ? baseOfLibrary(self) : nullptr;
            if (self != nullptr) dlclose(self);
            return base;
        }();
        return program;
    }
    ModuleTable& t = table();
    std::lock_guard<std::mutex> hold(t.lock);
    auto loaded = t.libraries.find(reinterpret_cast<uintptr_t>(module));
    if (loaded == t.libraries.end()) {
        if (error != nullptr) *error = ERROR_INVALID_HANDLE;
        return nullptr;
    }
    return loaded->second.base;
}

}  // namespace zplat
