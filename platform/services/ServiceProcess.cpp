/*
 * Tells processes apart through /proc, signals them by identity, splits Windows image paths and
 * starts programs detached from the caller. An identity read once is compared with a fresh reading
 * before a signal goes out. A launch forks twice and is steered over four pipes: one returns the
 * service's pid, one sends the go byte once the caller's callback has accepted the identity, and
 * two bring back the exec error and the ready byte. End of file on the last two is an answer too,
 * so the starter must drop its own write ends before it reads.
 */
#include "platform/services/ServiceProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/clock/Clock.h"
#include "platform/win/LastError.h"

extern char** environ;

namespace zplat {
namespace services {

const char kServiceNameVariable[] = "ZIVRA_SERVICE_NAME";
const char kServiceReadyVariable[] = "ZIVRA_SERVICE_READY_FD";

namespace {

// Start ticks count from boot, so they mean something only together with this id. A file that
// cannot be read gives an empty id, not an error.
std::string bootId() {
    std::ifstream in("/proc/sys/kernel/random/boot_id");
    std::string id;
    std::getline(in, id);
    return id;
}

// Sole owner of one descriptor, with -1 for none. Copying is deleted because a second owner would
// close the same number again, when it may already belong to something else.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    void reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

struct Pipe {
    Descriptor read, write;
    bool open() {
        int p[2];
        // Both ends are close-on-exec, so a program started from another thread does not inherit a
        // write end and hold back the end of file that the reader waits for.
        if (pipe2(p, O_CLOEXEC) != 0) return false;
        read.reset(p[0]);
        write.reset(p[1]);
        return true;
    }
};

// Returns the full size, fewer bytes when the other side closed first, or -1 on an error. Callers
// compare with the full size, so a short read counts as no message.
ssize_t readFully(int fd, void* data, size_t size) {
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::read(fd, static_cast<char*>(data) + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n < 0 ? -1 : static_cast<ssize_t>(done);
        done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

// Repeats only an interrupted write and drops other errors. A partial write needs no handling
// because the messages are one byte or one integer, which a pipe takes whole.
void writeQuietly(int fd, const void* data, size_t size) {
    while (::write(fd, data, size) < 0 && errno == EINTR) {
    }
}

// Serves both the stat check before the fork and the errno the service process sends back, so a
// missing program gives the same code whichever step finds it.
DWORD errorOfExec(int err) {
    switch (err) {
        case ENOENT:
        case ENOTDIR:
            return ERROR_FILE_NOT_FOUND;
        case EACCES:
        case EPERM:
            return ERROR_ACCESS_DENIED;
        case ENOEXEC:
            return 193;  // ERROR_BAD_EXE_FORMAT
        default:
            return win32ErrorFromErrno(err);
    }
}

}  // namespace

bool readIdentity(DWORD pid, ProcessIdentity& identity) {
    // A default-constructed identity has pid 0 and is answered here as not running.
    if (pid == 0) return false;
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line)) return false;
    // The name in parentheses may hold anything, blanks and parentheses too: fields follow the last ")".
    size_t close = line.rfind(')');
    if (close == std::string::npos) return false;
    std::istringstream fields(line.substr(close + 1));
    std::string state;
    fields >> state;
    if (state == "X" || state == "x") return false;
    std::string skip;
    // The state was field 3, so sixteen reads pass fields 4 to 19 and leave the thread count next.
    for (int i = 0; i < 16; ++i) fields >> skip;  // fields 4 to 19
    long threads = 0;
    fields >> threads >> skip;  // fields 20 and 21
    uint64_t start = 0;
    // Field 22 is the start time. A failed extraction leaves the stream failed, so this one test
    // also catches a line that broke off earlier.
    if (!(fields >> start)) return false;
    // The first thread of a process that is ending (killed, say) can be a zombie while its other
    // threads still run their exit and still hold the process's descriptors: its listening
    // sockets, its locks. Until the last of them is gone the process has not ended, as a process
    // handle is signalled only then; a service started again before that cannot bind its port.
    if (state == "Z" && threads <= 1) return false;
    // Written only after the checks have passed; on false the caller's identity is untouched.
    identity.pid = pid;
    identity.startTicks = start;
    identity.bootId = bootId();
    return true;
}

// Reads the pid afresh and compares all three fields. If pid 500 was recorded with start 9000 and
// now shows 12000, the pid has been reused and the answer is false.
bool identityAlive(const ProcessIdentity& identity) {
    ProcessIdentity now;
    return readIdentity(identity.pid, now) && now == identity;
}

DWORD signalIdentity(const ProcessIdentity& identity, int signal) {
    // A pidfd names one process for good: once it is open and the identity still matches, the
    // signal cannot reach a process that took the pid later.
    int pidfd = static_cast<int>(syscall(SYS_pidfd_open, static_cast<pid_t>(identity.pid), 0));
    // Only a kernel without this call goes on to the kill fallback; then the guard holds -1 and
    // closes nothing.
    if (pidfd < 0 && errno != ENOSYS) return ERROR_SERVICE_NOT_ACTIVE;
    Descriptor guard(pidfd);
    if (!identityAlive(identity)) return ERROR_SERVICE_NOT_ACTIVE;
    int rc = pidfd >= 0 ? static_cast<int>(syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0))
                        : ::kill(static_cast<pid_t>(identity.pid), signal);
    if (rc == 0) return ERROR_SUCCESS;
    return errno == EPERM ? ERROR_ACCESS_DENIED : ERROR_SERVICE_NOT_ACTIVE;
}

// A blank line gives an empty list, so check it before taking the first part. For example, "C:\a
// b\s.exe" service gives two parts, the program without its quotes.
std::vector<std::wstring> splitImagePath(const std::wstring& line) {
    std::vector<std::wstring> parts;
    size_t i = 0;
    const size_t n = line.size();
    auto blank = [](wchar_t c) { return c == L' ' || c == L'\t'; };
    while (i < n && blank(line[i])) ++i;
    if (i >= n) return parts;
    // The program: no escapes in it.
    std::wstring program;
    if (line[i] == L'"') {
        ++i;
        while (i < n && line[i] != L'"') program += line[i++];
        if (i < n) ++i;
    } else {
        while (i < n && !blank(line[i])) program += line[i++];
    }
    parts.push_back(program);
    // The arguments.
    for (;;) {
        while (i < n && blank(line[i])) ++i;
        if (i >= n) break;
        std::wstring arg;
        // Blanks end an argument only outside quotes. A lone "" still enters the loop and so
        // yields an empty argument, while an unclosed quote takes the rest of the line.
        bool quoted = false;
        while (i < n && (quoted || !blank(line[i]))) {
            if (line[i] == L'\\') {
                // The whole run is counted first, since backslashes are special only when a quote
                // follows it.
                size_t slashes = 0;
                while (i < n && line[i] == L'\\') {
                    ++slashes;
                    ++i;
                }
                if (i < n && line[i] == L'"') {
                    // Each pair becomes one backslash. Three before a quote give one backslash and
                    // a literal quote; two give one backslash and leave the quote for the next
                    // pass, which toggles quoting.
                    arg.append(slashes / 2, L'\\');
                    if (slashes % 2 == 1) {
                        arg += L'"';
                        ++i;
                    }
                } else {
                    arg.append(slashes, L'\\');
                }
            } else if (line[i] == L'"') {
                // Quoting stays on after the doubled quote, so "a""b c" is the single argument a"b
                // c.
                if (quoted && i + 1 < n && line[i + 1] == L'"') {
                    arg += L'"';  // a doubled quote inside quotes is one quote
                    i += 2;
                } else {
                    quoted = !quoted;
                    ++i;
                }
            } else {
                arg += line[i++];
            }
        }
        parts.push_back(arg);
    }
    return parts;
}

// The result started stays empty until record has accepted the process, and remains set on later
// failures. After a ready timeout the process is not killed here, so the caller can still find it
// through started.
DWORD launchDetached(const std::string& program, const std::vector<std::string>& arguments,
                     const std::string& serviceName, uint32_t readyTimeoutMs,
                     const std::function<DWORD(const ProcessIdentity&)>& record,
                     const std::function<void()>& released, ProcessIdentity& started) {
    started = ProcessIdentity();
    struct stat st;
    if (stat(program.c_str(), &st) != 0) return errorOfExec(errno);
    if (!S_ISREG(st.st_mode) || access(program.c_str(), X_OK) != 0) return ERROR_ACCESS_DENIED;

    // Everything the children need is made before fork: after it only plain system calls run.
    std::vector<std::string> argvStore;
    argvStore.push_back(program);
    argvStore.insert(argvStore.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // Pointers are taken only once argvStore is complete, because growing the vector could move
    // the strings they point into. The environment below is built in the same order.
    for (auto& a : argvStore) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const std::string nameEntry = std::string(kServiceNameVariable) + "=";
    const std::string readyEntry = std::string(kServiceReadyVariable) + "=";
    std::vector<std::string> envStore;
    for (char** e = environ; e && *e; ++e) {
        // Inherited entries of these two names are dropped, since the starter may be a service
        // itself and a lookup could find its old value first.
        if (std::strncmp(*e, nameEntry.c_str(), nameEntry.size()) == 0 ||
            std::strncmp(*e, readyEntry.c_str(), readyEntry.size()) == 0)
            continue;
        envStore.push_back(*e);
    }
    envStore.push_back(nameEntry + serviceName);
    envStore.push_back(readyEntry + std::to_string(kServiceReadyDescriptor));
    std::vector<char*> envp;
    for (auto& e : envStore) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    // Upper bound for the closing loop that replaces close_range where it fails. A limit of 1024
    // closes up to 1023; an unlimited one is cut to 65536.
    const int maxFd =
        files.rlim_cur == RLIM_INFINITY || files.rlim_cur > 65536 ? 65536 : static_cast<int>(files.rlim_cur);

    Descriptor devNull(::open("/dev/null", O_RDWR | O_CLOEXEC));
    Pipe go, pidReport, execReport, ready;
    if (devNull.get() < 0 || !go.open() || !pidReport.open() || !execReport.open() || !ready.open())
        return setLastErrorFromErrno();

    const pid_t middle = fork();
    if (middle < 0) return setLastErrorFromErrno();
    if (middle == 0) {
        // The middle process only makes the session and the service process, then ends, so that
        // the service is nobody's child but init's.
        sigset_t none;
        // The signal mask survives both fork and exec, so signals blocked in the starter's thread
        // would stay blocked in the service.
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        setsid();
        const pid_t service = fork();
        if (service == 0) {
            char byte;
            // The process already has its final pid and start time, which exec keeps, so the
            // identity recorded during this wait still fits the running program.
            if (readFully(go.read.get(), &byte, 1) != 1) _exit(127);  // the starter gave up
            // Exec resets handlers but leaves ignored signals ignored, hence the explicit
            // defaults. The calls for SIGKILL and SIGSTOP fail, which does no harm.
            for (int s = 1; s < NSIG; ++s) {
                struct sigaction dfl;
                std::memset(&dfl, 0, sizeof dfl);
                dfl.sa_handler = SIG_DFL;
                sigaction(s, &dfl, nullptr);
            }
            dup2(devNull.get(), 0);
            dup2(devNull.get(), 1);
            dup2(devNull.get(), 2);
            // Copies numbered 10 or higher come first, because either pipe may already sit on 3 or
            // 4 and the first dup2 could overwrite the other pipe.
            int readyCopy = fcntl(ready.write.get(), F_DUPFD_CLOEXEC, 10);
            int execCopy = fcntl(execReport.write.get(), F_DUPFD_CLOEXEC, 10);
            if (readyCopy < 0 || execCopy < 0) _exit(127);
            dup2(readyCopy, kServiceReadyDescriptor);  // stays open across exec
            dup2(execCopy, kServiceReadyDescriptor + 1);
            // The dup2 copy lost its close-on-exec flag. Without it a successful exec would leave
            // the pipe open and the starter would wait for the program's whole life.
            fcntl(kServiceReadyDescriptor + 1, F_SETFD, FD_CLOEXEC);
            const int firstOther = kServiceReadyDescriptor + 2;
            // Also closes what the starter had open without close-on-exec, such as sockets or
            // locks the service must not keep alive.
            if (syscall(SYS_close_range, firstOther, ~0u, 0) != 0)
                for (int fd = firstOther; fd < maxFd; ++fd) ::close(fd);
            if (chdir("/") != 0) _exit(127);
            execve(argv[0], argv.data(), envp.data());
            int err = errno;
            writeQuietly(kServiceReadyDescriptor + 1, &err, sizeof err);
            _exit(127);
        }
        pid_t reported = service;  // -1 when the fork failed
        writeQuietly(pidReport.write.get(), &reported, sizeof reported);
        // _exit skips exit handlers and buffered output copied from the starter.
        _exit(0);
    }
    // These must go before the reads below: while the starter holds a write end itself, it never
    // sees end of file there.
    pidReport.write.reset();
    go.read.reset();
    execReport.write.reset();
    ready.write.reset();
    pid_t service = -1;
    ssize_t got = readFully(pidReport.read.get(), &service, sizeof service);
    int status;
    // Reaps the middle process, which would otherwise stay a zombie of the caller.
    while (waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    if (got != static_cast<ssize_t>(sizeof service) || service <= 0) return ERROR_NOT_ENOUGH_MEMORY;

    ProcessIdentity identity;
    if (!readIdentity(static_cast<DWORD>(service), identity)) return ERROR_PROCESS_ABORTED;
    // The process still waits for the go byte, so killing it here means no code of the program has
    // run.
    if (DWORD e = record(identity)) {
        ::kill(service, SIGKILL);
        return e;
    }
    started = identity;
    char byte = 'g';
    writeQuietly(go.write.get(), &byte, 1);
    go.write.reset();
    if (released) released();

    int err = 0;
    // Four bytes are an exec error. End of file means exec succeeded or the process ended before
    // it; in the second case the ready pipe reports the end below.
    ssize_t n = readFully(execReport.read.get(), &err, sizeof err);
    if (n == static_cast<ssize_t>(sizeof err)) return errorOfExec(err);

    // The program runs; its dispatcher writes one byte when it has connected.
    const auto deadline =
        std::chrono::steady_clock::now() + clockToReal(std::chrono::milliseconds(readyTimeoutMs));
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        if (left.count() <= 0) return ERROR_SERVICE_REQUEST_TIMEOUT;
        pollfd p{ready.read.get(), POLLIN, 0};
        // Waits in slices of at most a second and recomputes the rest: 2500 ms left becomes about
        // 1000, 1000 and 500.
        int rc = poll(&p, 1, static_cast<int>(left.count() > 1000 ? 1000 : left.count()));
        if (rc < 0 && errno == EINTR) continue;
        if (rc > 0) {
            char r;
            ssize_t k = ::read(ready.read.get(), &r, 1);
            if (k < 0 && errno == EINTR) continue;
            // Zero bytes mean the last write end is closed, so a program that ended is reported at
            // once rather than at the deadline.
            return k == 1 ? ERROR_SUCCESS : ERROR_SERVICE_REQUEST_TIMEOUT;  // the end without a word
        }
    }
}

}  // namespace services
}  // namespace zplat
