/*
 * Runs child processes behind Win32 handles on Linux and answers the pipe, module name and console
 * calls. startProcess finds the program, prepares its memory, forks, and registers a ProcessObject
 * once the report pipe shows that the exec worked. Waits, GetExitCodeProcess and TerminateProcess
 * then go through that object, which collects the exit status once and keeps it under a lock. The
 * console calls share one ConsoleState, whose stream handles stand for descriptors 0 to 2.
 */
#include "platform/process/Process.h"

#include <atomic>
#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/fs/DriveMap.h"
#include "platform/fs/FileSystem.h"
#include "platform/process/ProcessInternal.h"
#include "platform/text/Text.h"
#include "platform/win/LastError.h"

namespace {

// A started child. Exit status is collected (waitpid) by whoever looks first; a handle closed
// before the child ended leaves a thread behind that collects it, so no zombie remains.
class ProcessObject : public zplat::Waitable {
public:
    explicit ProcessObject(pid_t pid) : pid_(pid) {
#ifdef SYS_pidfd_open
        // A pidfd becomes readable when the child ends, so a wait can sleep on it. Where the
        // kernel has none, pidfd_ stays -1 and waitForChange looks at short intervals instead.
        pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
        if (pidfd_ >= 0) fcntl(pidfd_, F_SETFD, FD_CLOEXEC);
#endif
    }

    // Closing the last handle does not end the child. If its status is still uncollected, a
    // detached thread waits for it.
    ~ProcessObject() override {
        if (pidfd_ >= 0) ::close(pidfd_);
        std::lock_guard<std::mutex> g(mutex_);
        if (!exited_) {
            // The thread gets a copy of the pid, because this object is gone by the time the child
            // ends.
            const pid_t pid = pid_;
            std::thread([pid] {
                int status;
                while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
                }
            }).detach();
        }
    }

    pid_t pid() const { return pid_; }

    // True once the child has ended; its exit code then stands.
    bool poll(DWORD* code) {
        std::lock_guard<std::mutex> g(mutex_);
        if (!exited_) {
            int status = 0;
            pid_t r;
            do {
                // With WNOHANG the call returns 0 while the child runs; nothing is then recorded
                // and the next look asks again.
                r = waitpid(pid_, &status, WNOHANG);
            } while (r < 0 && errno == EINTR);
            if (r == pid_) {
                exited_ = true;
                if (WIFEXITED(status)) {
                    code_ = static_cast<DWORD>(WEXITSTATUS(status));
                } else if (WIFSIGNALED(status)) {
                    // A child killed through terminate reports the code given there. Any other
                    // signal gives 128 plus its number, so a crash with SIGSEGV, 11, gives 139.
                    code_ = terminated_ && WTERMSIG(status) == SIGKILL
                                ? terminateCode_
                                : static_cast<DWORD>(128 + WTERMSIG(status));
                }
            } else if (r < 0) {
                // Collected elsewhere (someone else's waitpid): ended, result unknown.
                exited_ = true;
                code_ = ERROR_INVALID_FUNCTION;
            }
        }
        // The caller's variable is written only after the end, so a value it set beforehand
        // survives while the child runs.
        if (exited_ && code) *code = code_;
        return exited_;
    }

    bool terminate(UINT code) {
        // Held across the check and the kill, so poll cannot collect the child in between and free
        // its pid for another process.
        std::lock_guard<std::mutex> g(mutex_);
        if (exited_) return true;
        // ESRCH means that the process is already gone, which is what the caller wanted.
        if (kill(pid_, SIGKILL) != 0 && errno != ESRCH) return false;
        // The first call decides the exit code; a second one before the child is collected does
        // not change it.
        if (!terminated_) {
            terminated_ = true;
            terminateCode_ = code;
        }
        return true;
    }

    // The count goes from 0 to 1 when the child ends and never moves again.
    uint32_t changeCount() override { return poll(nullptr) ? 1 : 0; }
    DWORD tryAcquire() override { return poll(nullptr) ? WAIT_OBJECT_0 : WAIT_TIMEOUT; }
    void waitForChange(uint32_t seen, std::chrono::nanoseconds realTimeout) override {
        // A caller that has seen 1 knows of the end, and no further change will come to wait for.
        if (seen != 0) return;
        if (pidfd_ >= 0) {
            struct pollfd p = {pidfd_, POLLIN, 0};
            // Rounded up to whole milliseconds, 1500000 ns becoming 2 ms. Rounding down would turn
            // the last fraction into a poll of 0 and make the caller spin.
            long ms = static_cast<long>((realTimeout.count() + 999999) / 1000000);
            ::poll(&p, 1, static_cast<int>(ms > INT_MAX ? INT_MAX : ms));
        } else {
            // Without a pidfd this sleeps 5 ms at most and returns whether or not the child ended,
            // so the caller has to look again.
            const std::chrono::nanoseconds step = std::chrono::milliseconds(5);
            std::this_thread::sleep_for(realTimeout < step ? realTimeout : step);
        }
    }

private:
    pid_t pid_;
    int pidfd_ = -1;
    std::mutex mutex_;
    bool exited_ = false;
    bool terminated_ = false;
    DWORD terminateCode_ = 0;
    DWORD code_ = STILL_ACTIVE;
};

// Null with ERROR_INVALID_HANDLE for a handle that is unknown or of another kind. The value of
// GetCurrentProcess is not a table entry, so callers that accept it test for it first.
std::shared_ptr<ProcessObject> processOf(HANDLE h) {
    auto p = zplat::lookupHandleAs<ProcessObject>(h);
    if (!p) SetLastError(ERROR_INVALID_HANDLE);
    return p;
}

bool isExecutableFile(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// The program to run: a path as given, or a bare name found along PATH. 0 or the Win32 error.
DWORD resolveProgram(const std::string& program, std::string& path) {
    if (program.empty()) return ERROR_INVALID_PARAMETER;
    // A slash makes it a path, which is not searched for. A missing file gives
    // ERROR_FILE_NOT_FOUND; a folder or a file without execute permission gives
    // ERROR_ACCESS_DENIED.
    if (program.find('/') != std::string::npos) {
        struct stat st;
        if (stat(program.c_str(), &st) != 0)
            return errno == ENOENT || errno == ENOTDIR ? ERROR_FILE_NOT_FOUND
                                                       : zplat::win32ErrorFromErrno(errno);
        if (!S_ISREG(st.st_mode) || access(program.c_str(), X_OK) != 0) return ERROR_ACCESS_DENIED;
        path = program;
        return 0;
    }
    const char* env = std::getenv("PATH");
    std::string dirs = env ? env : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    // With "/a:/b" start runs 0, 3 and then 6, which is past the size of 5 and ends the loop.
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        // Relative entries are passed over like empty ones, since they too depend on the current
        // folder.
        std::string dir = dirs.substr(start, end - start);
        // An empty entry would mean the current folder: never searched, so a planted file there
        // cannot stand in for a system tool.
        if (!dir.empty() && dir[0] == '/') {
            std::string candidate = dir + "/" + program;
            if (isExecutableFile(candidate)) {
                path = candidate;
                return 0;
            }
        }
        start = end + 1;
    }
    return ERROR_FILE_NOT_FOUND;
}

using zplat::processdetail::writeAll;

// ---- console ----

// A standard stream of the process: also a stream handle, so that the file calls write it and a
// started program can be given it; never closed by its handle.
struct ConsoleStream : zplat::StreamHandle {
    explicit ConsoleStream(int f) : StreamHandle(f, true, false), fd(f) {}
    int fd;
};

struct ConsoleState {
    std::mutex mutex;
    HANDLE handles[3] = {nullptr, nullptr, nullptr};
    bool allocated = false;
    std::string title;
};

ConsoleState& console() {
    // Never deleted, so console calls made while the program is ending still find the state and
    // its mutex.
    static ConsoleState* state = new ConsoleState();
    return *state;
}

std::shared_ptr<ConsoleStream> streamOf(HANDLE h) {
    auto s = zplat::lookupHandleAs<ConsoleStream>(h);
    if (!s) SetLastError(ERROR_INVALID_HANDLE);
    return s;
}

// Terminal control characters in outside text would let it rewrite the terminal.
std::string withoutControls(const std::string& s) {
    std::string out;
    // Drops the escape and bell characters, among others, with which a title could end its own
    // sequence and begin another. Bytes from 0x80 up stay, so UTF-8 text remains whole.
    for (unsigned char c : s) {
        if (c >= 0x20 && c != 0x7F) out.push_back(static_cast<char>(c));
    }
    return out;
}

}  // namespace

namespace zplat {

HANDLE startProcess(const std::string& program, const std::vector<std::string>& arguments,
                    const StartOptions& options, DWORD* pid) {
    // Cleared first, so every failure below leaves 0 in it.
    if (pid) *pid = 0;
    std::string path;
    if (DWORD e = resolveProgram(program, path)) {
        SetLastError(e);
        return nullptr;
    }
    // Checked here to fail before the fork. The folder can still vanish or be closed to the new
    // account, which the child reports as step 1.
    if (!options.workingDirectory.empty()) {
        struct stat st;
        if (stat(options.workingDirectory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            SetLastError(ERROR_DIRECTORY);
            return nullptr;
        }
    }
    // Everything the child needs is prepared before fork: after it only plain system calls run.
    std::vector<std::string> argvStore;
    // The program sees its name as the caller gave it, not the path found along PATH.
    argvStore.push_back(program);
    argvStore.insert(argvStore.end(), arguments.begin(), arguments.end());
    // Pointers are taken only when argvStore is complete, because a growing vector moves its
    // strings.
    std::vector<char*> argv;
    for (auto& a : argvStore) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const char* dir = options.workingDirectory.empty() ? nullptr : options.workingDirectory.c_str();
    std::vector<char*> envp;
    for (const auto& e : options.environment) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    // The account's groups are looked up before fork: the child may only make plain system calls.
    std::vector<gid_t> groups;
    if (options.asUser) {
        // Only root can switch accounts. Anyone else may name just the account already in use, and
        // the child then leaves its ids and groups alone.
        if (geteuid() != 0 && options.userId != geteuid()) {
            SetLastError(1314);  // ERROR_PRIVILEGE_NOT_HELD
            return nullptr;
        }
        int count = 64;
        groups.resize(static_cast<size_t>(count));
        // If 64 places are too few, the call returns -1 and puts the number needed into count, so
        // the second call has room for all of them.
        if (getgrouplist(options.userName.c_str(), options.groupId, groups.data(), &count) == -1) {
            groups.resize(static_cast<size_t>(count));
            getgrouplist(options.userName.c_str(), options.groupId, groups.data(), &count);
        }
        groups.resize(static_cast<size_t>(count > 0 ? count : 0));
        if (groups.empty()) groups.push_back(options.groupId);
    }

    using processdetail::ChildFailure;
    // Steps the child reports: 1 the working folder, 2 the account or the exec, 3 the standard
    // streams.
    int report[2];
    const pid_t child = processdetail::forkWithReport(report);
    if (child < 0) return nullptr;
    if (child == 0) {
        // The signal mask and an ignored SIGPIPE both survive an exec. Without this reset the
        // program would inherit whatever the calling thread had blocked.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        struct sigaction dfl;
        std::memset(&dfl, 0, sizeof dfl);
        dfl.sa_handler = SIG_DFL;
        sigaction(SIGPIPE, &dfl, nullptr);
        // A new session has no controlling terminal. This comes before the streams are set, so a
        // standard input the caller asked for still replaces /dev/null.
        if (options.detach) {
            setsid();
            int nul = ::open("/dev/null", O_RDONLY);
            if (nul >= 0) {
                dup2(nul, 0);
                if (nul != 0) ::close(nul);
            }
        }
        // The standard streams asked for: each first moved above 2, so that setting one cannot
        // overwrite the source of another.
        const int streams[3] = {options.standardInput, options.standardOutput, options.standardError};
        int moved[3] = {-1, -1, -1};
        for (int i = 0; i < 3; ++i) {
            if (streams[i] < 0) continue;
            // If output were to go to descriptor 2 and error to 1, setting them directly would
            // overwrite one source before it was read. The copies close on exec, while the ones
            // dup2 makes stay open.
            moved[i] = fcntl(streams[i], F_DUPFD_CLOEXEC, 3);
            if (moved[i] < 0) processdetail::failChild(report[1], {3, errno});
        }
        for (int i = 0; i < 3; ++i) {
            if (moved[i] >= 0 && dup2(moved[i], i) < 0) processdetail::failChild(report[1], {3, errno});
        }
        // Nothing but the three streams reaches the program: every other descriptor of the caller
        // closes on exec (the report pipe keeps working until then).
#ifdef SYS_close_range
        if (syscall(SYS_close_range, 3u, ~0u, 4u /* CLOSE_RANGE_CLOEXEC */) != 0)
#endif
        {
            // Fallback for a kernel without the call or the flag: marks descriptors 3 to 65535 one
            // by one and ignores the errors for unused numbers.
            for (int fd = 3; fd < 65536; ++fd) fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
        // Groups and group id change while the process is still root; after setuid it would no
        // longer be allowed to change them.
        if (options.asUser && geteuid() == 0 &&
            (setgroups(groups.size(), groups.data()) != 0 || setgid(options.groupId) != 0 ||
             setuid(options.userId) != 0))
            processdetail::failChild(report[1], {2, EPERM});
        // Entered after the account switch, so the permissions of the new user decide and not
        // those of the caller.
        if (dir && chdir(dir) != 0) processdetail::failChild(report[1], {1, errno});
        if (options.replaceEnvironment) {
            execve(path.c_str(), argv.data(), envp.data());
        } else {
            execv(path.c_str(), argv.data());
        }
        // Reached only when the exec failed, since a successful one does not return.
        processdetail::failChild(report[1], {2, errno});
    }
    ChildFailure f{0, 0};
    // On failure the child has already been collected, so no ProcessObject may be made for its
    // pid.
    if (!processdetail::childExecuted(child, report, f)) {
        SetLastError(processdetail::errorOfChildFailure(f, ERROR_DIRECTORY));
        return nullptr;
    }
    HANDLE h = registerHandle(std::make_shared<ProcessObject>(child));
    if (pid) *pid = static_cast<DWORD>(child);
    SetLastError(ERROR_SUCCESS);
    return h;
}

HANDLE startProcess(const std::wstring& program, const std::vector<std::wstring>& arguments,
                    const StartOptions& options, DWORD* pid) {
    const std::string path = processdetail::linuxProgramPath(program);
    // Empty when the name was empty or a Windows path has no Linux counterpart.
    if (path.empty()) {
        if (pid) *pid = 0;
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    std::vector<std::string> args;
    for (const auto& a : arguments) args.push_back(wideToUtf8(a));
    return startProcess(path, args, options, pid);
}

DWORD processIdOf(HANDLE process) {
    // The pseudo handle is not in the handle table, so it is answered before the lookup.
    if (process == GetCurrentProcess()) return static_cast<DWORD>(getpid());
    auto p = processOf(process);
    return p ? static_cast<DWORD>(p->pid()) : 0;
}

std::string ownExecutablePath() {
    std::string buf(PATH_MAX, '\0');
    for (;;) {
        ssize_t n = readlink("/proc/self/exe", &buf[0], buf.size());
        if (n < 0) return std::string();
        // readlink cuts silently and adds no null. A result that fills the buffer may be
        // incomplete, so it is read again with twice the room.
        if (static_cast<size_t>(n) < buf.size()) {
            buf.resize(static_cast<size_t>(n));
            return buf;
        }
        buf.resize(buf.size() * 2);
    }
}

}  // namespace zplat

// A fixed value that needs no closing; GetCurrentThread has its own, so the two cannot be
// confused.
HANDLE GetCurrentProcess() { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)); }

HANDLE GetCurrentThread() { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2)); }

BOOL CreatePipe(PHANDLE read, PHANDLE write, LPSECURITY_ATTRIBUTES attributes, DWORD size) {
    if (read == nullptr || write == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *read = nullptr;
    *write = nullptr;
    int ends[2];
    // Closed on exec always: a program gets an end only as a standard stream it was given, so an
    // unrelated program started meanwhile cannot keep the pipe open.
    if (pipe2(ends, O_CLOEXEC) != 0) {
        zplat::setLastErrorFromErrno();
        return FALSE;
    }
    // Only a wish: if the kernel refuses the size, the pipe keeps its default and the call still
    // succeeds. Small requests are raised to 4096 bytes.
    if (size > 0) fcntl(ends[1], F_SETPIPE_SZ, static_cast<int>(size < 4096 ? 4096 : size));
    // Recorded on the handles only; the descriptors themselves close on exec either way.
    const bool inheritable = attributes != nullptr && attributes->bInheritHandle;
    *read = zplat::registerHandle(std::make_shared<zplat::StreamHandle>(ends[0], inheritable));
    *write = zplat::registerHandle(std::make_shared<zplat::StreamHandle>(ends[1], inheritable));
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode) {
    auto p = processOf(process);
    if (!p) return FALSE;
    if (!exitCode) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // poll leaves this value alone while the child runs, so STILL_ACTIVE is what the caller then
    // gets.
    DWORD code = STILL_ACTIVE;
    p->poll(&code);
    *exitCode = code;
    return TRUE;
}

BOOL TerminateProcess(HANDLE process, UINT exitCode) {
    // The own process ends at once, without exit handlers or destructors, as on Windows; this is
    // the way out of fault handlers, so it calls nothing that could wait for a lock.
    if (process == GetCurrentProcess()) _exit(static_cast<int>(exitCode));
    auto p = processOf(process);
    if (!p) return FALSE;
    if (!p->terminate(exitCode)) {
        zplat::setLastErrorFromErrno();
        return FALSE;
    }
    return TRUE;
}

namespace {
// Null until setModuleFileNameSource is called; until then only the null module has a name. Atomic
// because it may be set while another thread asks.
std::atomic<zplat::ModuleFileNameSource> moduleNameSource{nullptr};

// Returns the length without the null when the name fits. A cut name returns the full size with
// ERROR_INSUFFICIENT_BUFFER: for 5 characters, size 6 returns 5, while size 5 stores 4 and a null
// and also returns 5, so only the last error tells them apart.
template <class Char>
DWORD copyModuleName(Char* out, DWORD size, const std::basic_string<Char>& name) {
    // The program's own name is empty when its path could not be read.
    if (name.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return 0;
    }
    if (size == 0 || out == nullptr) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    if (name.size() < size) {
        name.copy(out, name.size());
        out[name.size()] = 0;
        SetLastError(ERROR_SUCCESS);
        return static_cast<DWORD>(name.size());
    }
    name.copy(out, size - 1);
    out[size - 1] = 0;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
}
}  // namespace

namespace {
// The own path in Windows form; when no mapped drive holds the program (a test's own drive map),
// its Linux path, which startProcess takes as well.
std::wstring ownModuleName() {
    const std::string linux = zplat::ownExecutablePath();
    if (linux.empty()) return std::wstring();
    std::wstring windows = zplat::linuxToWindowsPath(linux);
    return windows.empty() ? zplat::utf8ToWide(linux) : windows;
}
}  // namespace

namespace {
// The name of a module handle: the program's for null, else what the loader knows of it.
bool moduleName(HMODULE module, std::wstring* name) {
    if (module == nullptr) {
        *name = ownModuleName();
        return true;
    }
    // Loaded once, so the pointer tested is also the one called.
    zplat::ModuleFileNameSource source = moduleNameSource.load();
    return source != nullptr && source(module, name);
}
}  // namespace

namespace zplat {
void setModuleFileNameSource(ModuleFileNameSource source) { moduleNameSource.store(source); }
}  // namespace zplat

DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size) {
    std::wstring name;
    if (!moduleName(module, &name)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return copyModuleName<wchar_t>(fileName, size, name);
}

DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size) {
    std::wstring name;
    if (!moduleName(module, &name)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    // Converted before copying, so the size and the returned length count bytes of the ANSI text,
    // not characters.
    return copyModuleName<char>(fileName, size, zplat::wideToAnsi(name));
}

// Opens no terminal and only keeps the flag, so that a second call without FreeConsole in between
// fails as on Windows.
BOOL AllocConsole() {
    ConsoleState& c = console();
    std::lock_guard<std::mutex> g(c.mutex);
    if (c.allocated) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    c.allocated = true;
    return TRUE;
}

BOOL FreeConsole() {
    ConsoleState& c = console();
    std::lock_guard<std::mutex> g(c.mutex);
    c.allocated = false;
    return TRUE;
}

BOOL SetConsoleTitleA(LPCSTR title) {
    if (!title) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    ConsoleState& c = console();
    std::lock_guard<std::mutex> g(c.mutex);
    c.title = withoutControls(title);
    // Written to a terminal only, or the escape sequence would end up in a file or pipe that
    // output was redirected to.
    if (isatty(STDOUT_FILENO)) {
        const std::string seq = "\033]0;" + c.title + "\007";
        writeAll(STDOUT_FILENO, seq.data(), seq.size());
    }
    return TRUE;
}

BOOL SetConsoleTitleW(LPCWSTR title) {
    if (!title) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return SetConsoleTitleA(zplat::wideToUtf8(title).c_str());
}

HANDLE GetStdHandle(DWORD which) {
    int index;
    if (which == STD_INPUT_HANDLE) {
        index = 0;
    } else if (which == STD_OUTPUT_HANDLE) {
        index = 1;
    } else if (which == STD_ERROR_HANDLE) {
        index = 2;
    } else {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    ConsoleState& c = console();
    std::lock_guard<std::mutex> g(c.mutex);
    // Made on first use and made again if the caller closed the handle, since the stored value
    // then no longer leads to a ConsoleStream.
    if (!c.handles[index] || !zplat::lookupHandleAs<ConsoleStream>(c.handles[index])) {
        c.handles[index] = zplat::registerHandle(std::make_shared<ConsoleStream>(index));
    }
    return c.handles[index];
}

BOOL SetConsoleTextAttribute(HANDLE h, WORD attributes) {
    auto s = streamOf(h);
    if (!s) return FALSE;
    // Output to a file or pipe has no colour; the call succeeds without writing anything.
    if (!isatty(s->fd)) return TRUE;
    std::string seq;
    // Only the four foreground bits count; background bits are ignored.
    const int fg = attributes & 0x0F;
    if (fg == (FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE)) {
        seq = "\033[0m";  // the usual grey: the terminal's own colour
    } else {
        // Windows orders the bits blue, green, red; ANSI orders them red, green, blue.
        const int ansi = ((fg & FOREGROUND_RED) ? 1 : 0) | ((fg & FOREGROUND_GREEN) ? 2 : 0) |
                         ((fg & FOREGROUND_BLUE) ? 4 : 0);
        // Blue alone gives 30 + 4 = 34, and bright red gives 90 + 1 = 91.
        seq = "\033[" + std::to_string(((fg & FOREGROUND_INTENSITY) ? 90 : 30) + ansi) + "m";
    }
    writeAll(s->fd, seq.data(), seq.size());
    return TRUE;
}

BOOL WriteConsoleA(HANDLE h, const void* buffer, DWORD length, LPDWORD written, LPVOID) {
    auto s = streamOf(h);
    if (!s) return FALSE;
    if (!buffer && length) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const char* p = static_cast<const char*>(buffer);
    DWORD done = 0;
    // One write may take only part of the text, so the rest is offered again. On an error, written
    // tells how many bytes went out before it.
    while (done < length) {
        ssize_t n = ::write(s->fd, p + done, length - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (written) *written = done;
            zplat::setLastErrorFromErrno();
            return FALSE;
        }
        done += static_cast<DWORD>(n);
    }
    if (written) *written = done;
    return TRUE;
}

BOOL WriteConsoleW(HANDLE h, const void* buffer, DWORD length, LPDWORD written, LPVOID reserved) {
    if (!buffer && length) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::string utf8 = zplat::wideToUtf8(std::wstring(static_cast<const wchar_t*>(buffer), length));
    // After a failure the bytes that went out are turned back into characters: 4 bytes of three
    // two-byte letters count as 2 written.
    DWORD bytes = 0;
    BOOL ok = WriteConsoleA(h, utf8.data(), static_cast<DWORD>(utf8.size()), &bytes, reserved);
    // Count in characters, as the caller gave them.
    if (written) *written = ok ? length : static_cast<DWORD>(zplat::utf8ToWide(utf8.substr(0, bytes)).size());
    return ok;
}

COORD GetLargestConsoleWindowSize(HANDLE h) {
    // The answer for a valid stream that is no terminal or reports a size of zero; an unknown
    // handle gives 0 by 0.
    COORD size = {80, 25};
    auto s = streamOf(h);
    if (!s) return COORD{0, 0};
    struct winsize ws;
    if (ioctl(s->fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
        // The terminal reports unsigned values up to 65535, which would turn negative in a short,
        // so they stop at 32767.
        size.X = static_cast<short>(ws.ws_col > SHRT_MAX ? SHRT_MAX : ws.ws_col);
        size.Y = static_cast<short>(ws.ws_row > SHRT_MAX ? SHRT_MAX : ws.ws_row);
    }
    return size;
}

// Checks its arguments and reports success; the terminal window keeps its size.
BOOL SetConsoleWindowInfo(HANDLE h, BOOL, const SMALL_RECT* window) {
    if (!streamOf(h)) return FALSE;
    if (!window) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}

namespace zplat {
namespace processdetail {
// For children forked without startProcess. The new object takes over collecting the exit status,
// so a caller that also used waitpid could take the result away from it.
HANDLE registerChild(pid_t pid) { return registerHandle(std::make_shared<ProcessObject>(pid)); }
}  // namespace processdetail
}  // namespace zplat
