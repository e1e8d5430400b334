/*
 * Starts programs detached from the caller, either by path as a given user account or from an
 * executable opened earlier, and finds the active session's user and running processes by name.
 * Both ways of starting meet in startChild, which prepares everything before the fork and learns
 * from the child's report whether the exec succeeded. For an opened executable the calls go
 * openExecutable, readExecutable, startExecutable: the handle keeps one descriptor, so the content
 * read and the program run come from the same open file even if the path is replaced in between.
 * Failures are reported through the last error, except in the lookups of users and processes,
 * which only return false or an empty result.
 */
#include "platform/process/SessionProcess.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>

#include "platform/fs/DriveMap.h"
#include "platform/process/ProcessInternal.h"
#include "platform/text/Text.h"
#include "platform/win/Handle.h"
#include "platform/win/LastError.h"

extern char** environ;

namespace {

// Last error of openExecutable when the open fails with ELOOP, as it does for a path that ends in
// a symbolic link.
constexpr DWORD kCantResolveFileName = 1921;

// Owns the descriptor, which is closed with the object. The path is kept only to become argv[0];
// the program itself is run through fd.
struct ExecutableObject : zplat::HandleObject {
    ExecutableObject(int f, std::string p) : fd(f), path(std::move(p)) {}
    ~ExecutableObject() override { ::close(fd); }
    int fd;
    std::string path;
};

// The uid and gid defaults are root's ids, so an account may be used only after accountOf returned
// true.
struct UserAccount {
    uint32_t uid = 0;
    gid_t gid = 0;
    std::string name;
    std::string home;
};

// The strings in entry point into buffer, so they are copied into account before the buffer goes.
// An unknown uid and a failed lookup both give false and leave account untouched.
bool accountOf(uint32_t uid, UserAccount& account) {
    std::vector<char> buffer(16384);
    struct passwd entry;
    struct passwd* found = nullptr;
    if (getpwuid_r(static_cast<uid_t>(uid), &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr)
        return false;
    account.uid = uid;
    account.gid = entry.pw_gid;
    account.name = entry.pw_name;
    account.home = entry.pw_dir != nullptr ? entry.pw_dir : "/";
    return true;
}

bool uidOfName(const std::string& name, uint32_t& uid) {
    std::vector<char> buffer(16384);
    struct passwd entry;
    struct passwd* found = nullptr;
    if (getpwnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
        return false;
    uid = static_cast<uint32_t>(found->pw_uid);
    return true;
}

// Linux appends " (deleted)" to the /proc exe link once the program's file is unlinked, for
// example by an update while it runs. Cutting it first lets "/opt/app/tool (deleted)" still give
// "tool".
std::string baseName(std::string path) {
    const std::string deleted = " (deleted)";
    if (path.size() > deleted.size() &&
        path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
        path.resize(path.size() - deleted.size());
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool sameNameIgnoringCase(const std::wstring& a, const std::wstring& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (zplat::foldCase(a[i]) != zplat::foldCase(b[i])) return false;
    }
    return true;
}

// The caller's environment with the user's own HOME, USER and LOGNAME.
std::vector<std::string> environmentFor(const UserAccount* account) {
    std::vector<std::string> env;
    // The prefixes include the "=", so HOMEPAGE=x is kept while HOME=x is dropped. The old entries
    // must go before the new ones are appended, or the program would see two values for one name.
    // Without an account the environment passes unchanged.
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
        const std::string entry = *e;
        if (account != nullptr &&
            (entry.rfind("HOME=", 0) == 0 || entry.rfind("USER=", 0) == 0 || entry.rfind("LOGNAME=", 0) == 0))
            continue;
        env.push_back(entry);
    }
    if (account != nullptr) {
        env.push_back("HOME=" + account->home);
        env.push_back("USER=" + account->name);
        env.push_back("LOGNAME=" + account->name);
    }
    return env;
}

// Forks and runs the program (by path, or the open file fd when fd >= 0) detached, with standard
// streams on /dev/null, as account when it is given and differs from the caller.
HANDLE startChild(const std::string& path, int fd, const std::vector<std::string>& arguments,
                  const UserAccount* account, DWORD* pid) {
    if (pid) *pid = 0;
    // The argument and environment arrays are built before the fork, because in a child of a
    // multithreaded process another thread's heap lock may stay held forever. argv and envp point
    // into these strings, so the stores must not change or go away before the exec.
    std::vector<std::string> argvStore;
    argvStore.push_back(path);
    argvStore.insert(argvStore.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& a : argvStore) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> envStore = environmentFor(account);
    std::vector<char*> envp;
    for (auto& e : envStore) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    // When the caller already is the user, the change is skipped: initgroups needs privilege even
    // for setting one's own groups.
    const bool changeUser = account != nullptr && geteuid() != static_cast<uid_t>(account->uid);
    const char* userName = account != nullptr ? account->name.c_str() : nullptr;

    using zplat::processdetail::ChildFailure;
    // Steps the child reports: 1 the change to the user, 2 the exec.
    int report[2];
    const pid_t child = zplat::processdetail::forkWithReport(report);
    if (child < 0) return nullptr;
    if (child == 0) {
        // The signal mask survives an exec, so signals blocked in the calling thread would
        // otherwise stay blocked in the program.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        setsid();
        int nul = ::open("/dev/null", O_RDWR);
        if (nul >= 0) {
            dup2(nul, 0);
            dup2(nul, 1);
            dup2(nul, 2);
            // If the caller runs with a standard stream closed, open may return 0, 1 or 2 itself;
            // closing it then would take away the stream just set up.
            if (nul > 2) ::close(nul);
        }
#ifdef SYS_close_range
        // Nothing of the caller's open files reaches the program.
        syscall(SYS_close_range, 3u, ~0u, 4u /* CLOSE_RANGE_CLOEXEC */);
#endif
        if (changeUser) {
            // The order matters: setting the groups and the gid needs root, which setuid gives up
            // for good. The final getuid check makes sure the program can't run under the old
            // user.
            if (initgroups(userName, account->gid) != 0 || setgid(account->gid) != 0 ||
                setuid(static_cast<uid_t>(account->uid)) != 0 ||
                getuid() != static_cast<uid_t>(account->uid))
                zplat::processdetail::failChild(report[1], {1, errno});
        }
        // Done after the change of user, so the home folder is entered with the user's own rights.
        // A home that can't be entered doesn't stop the start; the program then tries "/".
        if (account != nullptr && chdir(account->home.c_str()) != 0) {
            if (chdir("/") != 0) {
            }
        }
        if (fd >= 0) {
            fexecve(fd, argv.data(), envp.data());
        } else {
            execve(path.c_str(), argv.data(), envp.data());
        }
        // Reached only when the exec failed, since a successful one doesn't return.
        zplat::processdetail::failChild(report[1], {2, errno});
    }
    ChildFailure failure{0, 0};
    if (!zplat::processdetail::childExecuted(child, report, failure)) {
        // A failed change of user (step 1) gives ERROR_ACCESS_DENIED; a failed exec (step 2) gets
        // its error from errno.
        SetLastError(zplat::processdetail::errorOfChildFailure(failure, ERROR_ACCESS_DENIED));
        return nullptr;
    }
    HANDLE h = zplat::processdetail::registerChild(child);
    if (pid) *pid = static_cast<DWORD>(child);
    SetLastError(ERROR_SUCCESS);
    return h;
}

std::vector<std::string> narrow(const std::vector<std::wstring>& arguments) {
    std::vector<std::string> out;
    for (const auto& a : arguments) out.push_back(zplat::wideToUtf8(a));
    return out;
}

}  // namespace

namespace zplat {

// ZIVRA_SESSION_USER, when set, decides alone: "1000" is taken as a uid, a text with anything but
// a number is looked up as an account name, and an empty value means no session user. Otherwise
// the answer comes from systemd's file for seat0. uid may already be written when the result is
// false, so use it only after true.
bool activeSessionUser(uint32_t& uid, std::wstring& name) {
    const char* override = std::getenv("ZIVRA_SESSION_USER");
    if (override != nullptr) {
        const std::string text = override;
        if (text.empty()) return false;
        char* end = nullptr;
        const unsigned long number = std::strtoul(text.c_str(), &end, 10);
        if (end != nullptr && *end == '\0') {
            uid = static_cast<uint32_t>(number);
        } else if (!uidOfName(text, uid)) {
            return false;
        }
        name = userNameOf(uid);
        return !name.empty();
    }
    std::ifstream seat("/run/systemd/seats/seat0");
    std::string line;
    while (std::getline(seat, line)) {
        if (line.rfind("ACTIVE_UID=", 0) != 0) continue;
        char* end = nullptr;
        // 11 is the length of "ACTIVE_UID=", so "ACTIVE_UID=1000" is parsed from the "1". A value
        // without digits ends the search with false.
        const unsigned long number = std::strtoul(line.c_str() + 11, &end, 10);
        if (end == line.c_str() + 11) return false;
        uid = static_cast<uint32_t>(number);
        name = userNameOf(uid);
        return !name.empty();
    }
    return false;
}

// An unknown uid gives an empty name, which activeSessionUser takes as having no user.
std::wstring userNameOf(uint32_t uid) {
    UserAccount account;
    return accountOf(uid, account) ? utf8ToWide(account.name) : std::wstring();
}

// The effective uid, the same one startProcessAsUser checks for permission.
uint32_t currentUserId() { return static_cast<uint32_t>(geteuid()); }

std::vector<DWORD> findProcessesByName(const std::wstring& imageName) {
    std::vector<DWORD> found;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return found;
    while (struct dirent* entry = readdir(proc)) {
        char* end = nullptr;
        const unsigned long pid = std::strtoul(entry->d_name, &end, 10);
        // Keeps only entries that are entirely a number, the process folders; "self" or "meminfo"
        // stop the parse early.
        if (end == entry->d_name || *end != '\0' || pid == 0) continue;
        const std::string base = std::string("/proc/") + entry->d_name;
        std::string program;
        char link[4096];
        // The exe link can't be read for kernel threads or, without privilege, for other users'
        // processes. argv[0] from cmdline, up to its first NUL, stands in then; a process with
        // neither is skipped. readlink adds no NUL, hence the assign with a length.
        const ssize_t length = readlink((base + "/exe").c_str(), link, sizeof(link) - 1);
        if (length > 0) {
            program.assign(link, static_cast<size_t>(length));
        } else {
            std::ifstream cmdline(base + "/cmdline");
            std::getline(cmdline, program, '\0');
        }
        if (program.empty()) continue;
        if (sameNameIgnoringCase(utf8ToWide(baseName(program)), imageName))
            found.push_back(static_cast<DWORD>(pid));
    }
    closedir(proc);
    return found;
}

HANDLE startProcessAsUser(uint32_t uid, const std::wstring& program,
                          const std::vector<std::wstring>& arguments, DWORD* pid) {
    if (pid) *pid = 0;
    UserAccount account;
    if (!accountOf(uid, account)) {
        SetLastError(1332);  // ERROR_NONE_MAPPED: no such account
        return nullptr;
    }
    // Only the user itself, or root through a change of uid, may start a program as the user.
    if (geteuid() != static_cast<uid_t>(uid) && geteuid() != 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    const std::string path = zplat::processdetail::linuxProgramPath(program);
    if (path.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    return startChild(path, -1, narrow(arguments), &account, pid);
}

HANDLE openExecutable(const std::wstring& path) {
    std::string linuxPath;
    DWORD error = windowsToLinuxPath(path, linuxPath);
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return nullptr;
    }
    // O_NOFOLLOW refuses a link only as the last part of the path; links among the folders are
    // still followed.
    const int fd = ::open(linuxPath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        SetLastError(errno == ELOOP ? kCantResolveFileName : win32ErrorFromErrno(errno));
        return nullptr;
    }
    struct stat st;
    // Checks the opened descriptor, not the path, so the answer holds for the file that will run.
    // Folders also open with O_RDONLY and are turned away here.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    SetLastError(ERROR_SUCCESS);
    return registerHandle(std::make_shared<ExecutableObject>(fd, linuxPath));
}

BOOL readExecutable(HANDLE executable, std::string& content) {
    auto file = lookupHandleAs<ExecutableObject>(executable);
    if (!file) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    content.clear();
    char buffer[65536];
    off_t offset = 0;
    while (true) {
        // pread with an own offset leaves the descriptor's position alone, so each call reads from
        // the start. With full reads, 150000 bytes arrive as 65536, 65536 and 18928, then 0 ends
        // the loop. After an error content may hold the part read so far.
        const ssize_t n = pread(file->fd, buffer, sizeof buffer, offset);
        if (n < 0) {
            if (errno == EINTR) continue;
            setLastErrorFromErrno();
            return FALSE;
        }
        if (n == 0) break;
        content.append(buffer, static_cast<size_t>(n));
        offset += n;
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

HANDLE startExecutable(HANDLE executable, const std::vector<std::wstring>& arguments, DWORD* pid) {
    if (pid) *pid = 0;
    auto file = lookupHandleAs<ExecutableObject>(executable);
    if (!file) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // Files that came from Windows-shaped places (an unpacked package) carry no execute bit: the
    // owner's is set on the opened file itself, so the file that runs stays the one checked.
    struct stat st;
    if (fstat(file->fd, &st) == 0 && (st.st_mode & S_IXUSR) == 0) {
        // The mask drops the file type bits and keeps the permissions: 0644 becomes 0744. fchmod
        // succeeds only for the file's owner or a privileged caller; otherwise nothing is started.
        if (fchmod(file->fd, (st.st_mode & 07777) | S_IXUSR) != 0) {
            setLastErrorFromErrno();
            return nullptr;
        }
    }
    // With no account the program keeps the caller's user, environment and working folder.
    return startChild(file->path, file->fd, narrow(arguments), nullptr, pid);
}

}  // namespace zplat
