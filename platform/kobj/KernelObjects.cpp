/*
 * Events, mutexes and semaphores are built here on a small block of atomics, which lies on the
 * heap for an unnamed object and in a mapped file for a named one. Creating or opening wraps that
 * block in a KernelObject and registers it as a handle; later calls look the handle up and change
 * the atomics. A change that may release a waiter also raises seq and wakes the futex on it, and
 * WaitForSingleObject loops over reading seq, trying to acquire and sleeping. Each named handle
 * keeps a shared flock on its file, which is how others tell a live object from a leftover, and a
 * guard lock on the folder orders creation, opening and closing.
 */
#include "platform/kobj/KernelObjects.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/futex.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/clock/Clock.h"
#include "platform/text/Text.h"
#include "platform/win/LastError.h"

namespace {

// The number is stored in the shared file and compared on opening, so processes that share objects
// must agree on it.
enum class Kind : uint32_t { Event = 1, Mutex = 2, Semaphore = 3 };

constexpr uint32_t kMagic = 0x5A4B4F31;  // "ZKO1"
constexpr size_t kFileSize = 4096;

// The state of one object. For a named object it lives in the shared file, so every field is
// either set once before the object is published or an atomic.
struct SharedState {
    // Written last by initState; openNamed refuses a live file in which it does not match.
    uint32_t magic;
    uint32_t kind;
    uint32_t manualReset;
    // Only semaphores are limited by it; ReleaseSemaphore checks it.
    int32_t maximum;
    std::atomic<uint32_t> seq;    // futex word: bumped on every change that may release a waiter
    std::atomic<int32_t> value;   // event: 0/1; semaphore: count
    std::atomic<uint64_t> owner;  // mutex: pid << 32 | tid of the owning thread, 0 when free
    // How many times the owner has acquired the mutex; it has a meaning only while owner is not 0.
    std::atomic<int32_t> recursion;
};
static_assert(sizeof(SharedState) <= kFileSize, "state must fit the file");
// An atomic that is not lock-free may rely on a lock inside one process, which would not protect a
// file mapped by several.
static_assert(std::atomic<uint32_t>::is_always_lock_free && std::atomic<uint64_t>::is_always_lock_free,
              "shared atomics must be lock-free");

// The operations are passed without FUTEX_PRIVATE_FLAG, because the word may lie in a mapping
// shared with other processes and a private wake would not reach their waiters.
long futex(std::atomic<uint32_t>* word, int op, uint32_t val, const struct timespec* timeout) {
    return syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), op, val, timeout, nullptr, 0);
}

// Call this after the new state is stored. A waiter that read the old seq and failed to acquire
// then finds seq changed, and its futex wait returns at once instead of missing the wake. All
// waiters wake and compete in tryAcquire; those that lose sleep again.
void bumpAndWake(SharedState* s) {
    s->seq.fetch_add(1, std::memory_order_acq_rel);
    futex(&s->seq, FUTEX_WAKE, INT_MAX, nullptr);
}

// Process and thread share one 64-bit word, so a single compare-exchange takes ownership. Process
// 5 with thread 7 gives 0x0000000500000007; 0 is kept for a free mutex.
uint64_t selfOwnerId() { return (static_cast<uint64_t>(GetCurrentProcessId()) << 32) | GetCurrentThreadId(); }

bool ownerThreadAlive(uint64_t owner) {
    const pid_t pid = static_cast<pid_t>(owner >> 32);
    const pid_t tid = static_cast<pid_t>(owner & 0xFFFFFFFFu);
    // Signal 0 delivers nothing and only checks that the thread exists. EPERM also means that it
    // exists, but may not be signalled by this process.
    if (syscall(SYS_tgkill, pid, tid, 0) == 0) return true;
    return errno == EPERM;
}

// Holds the folder's guard lock: every creation, opening and last close of a named object runs
// under it, so "is anybody holding this file" and "take or drop my hold" are one step.
class FolderGuard {
public:
    explicit FolderGuard(const std::string& folder) {
        fd_ = ::open((folder + "/.guard").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd_ >= 0) {
            // A signal can interrupt the blocking flock, so it is tried again on EINTR.
            while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }
    ~FolderGuard() {
        // Closing the descriptor also drops the lock.
        if (fd_ >= 0) ::close(fd_);
    }
    bool ok() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// A named object's file, mapped, with this handle's shared hold on it.
struct NamedFile {
    std::string folder;
    std::string path;
    int fd = -1;
    SharedState* state = nullptr;

    // Must not run with an open fd while the same thread holds a FolderGuard: the guard taken here
    // is a second open of the lock file and would wait for the first without end. That is why the
    // error paths of openNamed close the file themselves and set fd to -1.
    ~NamedFile() {
        if (fd < 0) return;
        {
            FolderGuard guard(folder);
            // The last holder removes the file, so no stale objects pile up.
            if (guard.ok() && flock(fd, LOCK_EX | LOCK_NB) == 0) ::unlink(path.c_str());
            ::close(fd);
            fd = -1;
        }
        if (state) munmap(state, kFileSize);
    }
};

// What a handle refers to. state_ points either into own_ (unnamed) or into the mapping kept by
// file_ (named), and the other of the two is null. Dropping the last reference frees the block or
// runs the NamedFile destructor.
class KernelObject : public zplat::Waitable {
public:
    KernelObject(Kind kind, SharedState* state, std::unique_ptr<SharedState> own,
                 std::shared_ptr<NamedFile> file)
        : kind_(kind), state_(state), own_(std::move(own)), file_(std::move(file)) {}

    Kind kind() const { return kind_; }
    SharedState* state() const { return state_; }

    uint32_t changeCount() override { return state_->seq.load(std::memory_order_acquire); }

    // Tries once and does not block. WAIT_TIMEOUT means "not now", also when another thread won
    // the race; WaitForSingleObject then decides whether to sleep and try again.
    DWORD tryAcquire() override {
        SharedState* s = state_;
        switch (kind_) {
            case Kind::Event:
                // A manual-reset event is only read, so it lets every waiter through until
                // ResetEvent.
                if (s->manualReset)
                    return s->value.load(std::memory_order_acquire) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
                {
                    // An auto-reset event goes from 1 to 0 in one step, so a single SetEvent
                    // releases one waiter even when several wake together.
                    int32_t one = 1;
                    return s->value.compare_exchange_strong(one, 0, std::memory_order_acq_rel) ? WAIT_OBJECT_0
                                                                                               : WAIT_TIMEOUT;
                }
            case Kind::Semaphore: {
                int32_t c = s->value.load(std::memory_order_acquire);
                while (c > 0) {
                    // A failed exchange reloads c, so the loop goes on with the current count and
                    // ends when it reaches 0.
                    if (s->value.compare_exchange_weak(c, c - 1, std::memory_order_acq_rel))
                        return WAIT_OBJECT_0;
                }
                return WAIT_TIMEOUT;
            }
            case Kind::Mutex: {
                const uint64_t me = selfOwnerId();
                uint64_t cur = s->owner.load(std::memory_order_acquire);
                if (cur == me) {
                    // Relaxed order is enough, since only the owning thread gets here.
                    s->recursion.fetch_add(1, std::memory_order_relaxed);
                    return WAIT_OBJECT_0;
                }
                if (cur == 0) {
                    if (s->owner.compare_exchange_strong(cur, me, std::memory_order_acq_rel)) {
                        s->recursion.store(1, std::memory_order_relaxed);
                        return WAIT_OBJECT_0;
                    }
                    return WAIT_TIMEOUT;
                }
                // The owner ended without releasing: the mutex passes on, marked abandoned.
                if (!ownerThreadAlive(cur) &&
                    s->owner.compare_exchange_strong(cur, me, std::memory_order_acq_rel)) {
                    s->recursion.store(1, std::memory_order_relaxed);
                    // The caller owns the mutex now, just as with WAIT_OBJECT_0, and must release
                    // it.
                    return WAIT_ABANDONED;
                }
                return WAIT_TIMEOUT;
            }
        }
        return WAIT_TIMEOUT;
    }

    // Sleeps only while seq still equals seen. It may return early through a signal, a wake or the
    // shortened time and does not say which, so the caller has to test the object again.
    void waitForChange(uint32_t seen, std::chrono::nanoseconds realTimeout) override {
        if (realTimeout.count() <= 0) return;
        // An owner that ends without releasing wakes nobody: look at it again soon.
        const std::chrono::nanoseconds ownerCheck = std::chrono::milliseconds(50);
        if (kind_ == Kind::Mutex && realTimeout > ownerCheck) realTimeout = ownerCheck;
        struct timespec ts;
        // The futex takes a relative time in two parts: 1500000000 ns becomes 1 s and 500000000
        // ns.
        ts.tv_sec = static_cast<time_t>(realTimeout.count() / 1000000000);
        ts.tv_nsec = static_cast<long>(realTimeout.count() % 1000000000);
        futex(&state_->seq, FUTEX_WAIT, seen, &ts);
    }

private:
    Kind kind_;
    SharedState* state_;
    std::unique_ptr<SharedState> own_;
    std::shared_ptr<NamedFile> file_;
};

// The fence keeps magic behind the other fields, so the mark is not set ahead of the state it
// vouches for.
void initState(SharedState* s, Kind kind, bool manualReset, int32_t value, int32_t maximum) {
    s->kind = static_cast<uint32_t>(kind);
    s->manualReset = manualReset ? 1 : 0;
    s->maximum = maximum;
    s->seq.store(0, std::memory_order_relaxed);
    s->value.store(value, std::memory_order_relaxed);
    s->owner.store(0, std::memory_order_relaxed);
    s->recursion.store(0, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    s->magic = kMagic;
}

bool isNameChar(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.';
}

// The file name of an object name: "Global\" and "Local\" name the same (the user's) folder; every
// other character outside [A-Za-z0-9._-] is written as %XX of its UTF-8 bytes, so a name can never
// leave the folder. 0 or the Win32 error.
DWORD fileNameOf(const std::wstring& name, std::string& out) {
    std::wstring n = name;
    for (const wchar_t* prefix : {L"Global\\", L"Local\\"}) {
        const size_t len = wcslen(prefix);
        if (n.compare(0, len, prefix) == 0) {
            n = n.substr(len);
            // Only one prefix is removed: "Global\Local\x" keeps "Local\x", whose backslash is
            // then written as %5C.
            break;
        }
    }
    if (n.empty()) return ERROR_INVALID_NAME;
    static const char hex[] = "0123456789ABCDEF";
    // The prefix keeps object files apart from ".guard" and from the names "." and "..".
    // "Global\My App" becomes "o_My%20App". A "%" in the name is itself written as %25, so two
    // different names cannot meet in one file.
    std::string enc = "o_";
    for (unsigned char c : zplat::wideToUtf8(n)) {
        if (isNameChar(c)) {
            enc.push_back(static_cast<char>(c));
        } else {
            enc.push_back('%');
            enc.push_back(hex[c >> 4]);
            enc.push_back(hex[c & 15]);
        }
    }
    // The limit counts the encoded bytes, so a name with many escaped characters reaches it much
    // sooner than a plain one.
    if (enc.size() > 250) return ERROR_FILENAME_EXCED_RANGE;
    out = enc;
    return 0;
}

// Accepts only a real folder of the effective user; lstat is used so that a symbolic link is
// refused and not followed. With requirePrivate, group and others may have no rights at all (mode
// 0700 passes, 0750 does not); without it they only must not be able to write (0755 passes, 0775
// does not).
bool folderIsSafe(const std::string& path, bool requirePrivate) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return false;
    if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid()) return false;
    return requirePrivate ? (st.st_mode & 077) == 0 : (st.st_mode & 022) == 0;
}

// Makes the last level only, so the parent must exist. A folder that is already there is accepted,
// but still has to pass the check on owner and mode.
bool ensureFolder(const std::string& path, bool requirePrivate) {
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
    return folderIsSafe(path, requirePrivate);
}

// Create makes a missing file and starts a leftover one afresh; Open removes a leftover and
// reports that nothing was found.
enum class Mode { Create, Open };

// file is set only on success, and existed tells whether the object was already alive then.
struct NamedResult {
    std::shared_ptr<NamedFile> file;
    bool existed = false;
    DWORD error = 0;
};

// Creates or opens the file of a named object and takes this handle's hold on it.
NamedResult openNamed(const std::wstring& name, Kind kind, Mode mode, bool manualReset, int32_t value,
                      int32_t maximum) {
    NamedResult r;
    std::string fileName;
    if ((r.error = fileNameOf(name, fileName)) != 0) return r;
    const std::string folder = zplat::kernelObjectFolder();
    if (folder.empty()) {
        r.error = GetLastError() ? GetLastError() : ERROR_ACCESS_DENIED;
        return r;
    }
    // Held until the function returns, so nobody else can create, open or drop the file between
    // the test for life and this handle's own hold.
    FolderGuard guard(folder);
    if (!guard.ok()) {
        r.error = zplat::setLastErrorFromErrno();
        return r;
    }
    auto file = std::make_shared<NamedFile>();
    file->folder = folder;
    file->path = folder + "/" + fileName;
    int flags = O_RDWR | O_CLOEXEC | O_NOFOLLOW | (mode == Mode::Create ? O_CREAT : 0);
    file->fd = ::open(file->path.c_str(), flags, 0600);
    if (file->fd < 0) {
        r.error = errno == ENOENT ? ERROR_FILE_NOT_FOUND : zplat::win32ErrorFromErrno(errno);
        return r;
    }
    struct stat st;
    if (fstat(file->fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
        r.error = ERROR_ACCESS_DENIED;
        ::close(file->fd);
        file->fd = -1;
        return r;
    }
    // Nobody holds the file: the object is not alive (a creator that ended leaves nothing behind).
    const bool alive = flock(file->fd, LOCK_EX | LOCK_NB) != 0;
    // An flock belongs to one open of the file, so a second handle in the same process conflicts
    // like one in another process, and the object counts as alive in both cases. When it is not
    // alive, the test itself has left the exclusive lock with this call.
    if (!alive && mode == Mode::Open) {
        ::unlink(file->path.c_str());
        ::close(file->fd);
        file->fd = -1;
        r.error = ERROR_FILE_NOT_FOUND;
        return r;
    }
    if (!alive) {
        // A fresh object, whatever an ended process left in the file.
        if (ftruncate(file->fd, 0) != 0 || ftruncate(file->fd, kFileSize) != 0) {
            r.error = zplat::setLastErrorFromErrno();
            ::unlink(file->path.c_str());
            ::close(file->fd);
            file->fd = -1;
            return r;
        }
    }
    void* map = mmap(nullptr, kFileSize, PROT_READ | PROT_WRITE, MAP_SHARED, file->fd, 0);
    // Touching a mapped page beyond the end of the file raises SIGBUS, so the size of a live file
    // is checked before magic is read. For a fresh file st is out of date, as it was filled before
    // the resize, and is not consulted.
    if (map == MAP_FAILED || (alive && st.st_size < static_cast<off_t>(kFileSize))) {
        // The error is taken first, because the cleanup calls below may change errno.
        r.error = map == MAP_FAILED ? zplat::setLastErrorFromErrno() : ERROR_INVALID_HANDLE;
        if (map != MAP_FAILED) munmap(map, kFileSize);
        if (!alive) ::unlink(file->path.c_str());
        ::close(file->fd);
        file->fd = -1;
        return r;
    }
    file->state = static_cast<SharedState*>(map);
    if (!alive) {
        // Placement new starts the object in the mapped bytes, and initState then sets the fields.
        initState(new (map) SharedState, kind, manualReset, value, maximum);
    } else if (file->state->magic != kMagic || file->state->kind != static_cast<uint32_t>(kind)) {
        // The name belongs to an object of another kind. Let go here: the destructor would wait
        // for the guard that this call holds.
        r.error = ERROR_INVALID_HANDLE;
        munmap(map, kFileSize);
        file->state = nullptr;
        ::close(file->fd);
        file->fd = -1;
        return r;
    }
    flock(file->fd, LOCK_SH);  // from exclusive (fresh) or none (existing) to this handle's hold
    r.file = file;
    r.existed = alive;
    return r;
}

// An existing named object keeps its own state: manualReset, value and maximum count only when
// this call makes the object. The handle is valid in both cases, and the last error tells them
// apart.
HANDLE makeObject(Kind kind, LPCWSTR name, bool manualReset, int32_t value, int32_t maximum,
                  bool initialOwner) {
    std::shared_ptr<KernelObject> obj;
    bool existed = false;
    if (name == nullptr || *name == 0) {
        std::unique_ptr<SharedState> own(new SharedState);
        initState(own.get(), kind, manualReset, value, maximum);
        SharedState* s = own.get();
        obj = std::make_shared<KernelObject>(kind, s, std::move(own), nullptr);
    } else {
        // This limits the name as given; fileNameOf limits the encoded form separately.
        if (wcslen(name) > MAX_PATH) {
            SetLastError(ERROR_FILENAME_EXCED_RANGE);
            return nullptr;
        }
        NamedResult r = openNamed(name, kind, Mode::Create, manualReset, value, maximum);
        if (!r.file) {
            SetLastError(r.error);
            return nullptr;
        }
        existed = r.existed;
        SharedState* s = r.file->state;
        obj = std::make_shared<KernelObject>(kind, s, nullptr, r.file);
    }
    // A mutex asked to start owned is owned only when this call made it.
    if (kind == Kind::Mutex && initialOwner && !existed) obj->tryAcquire();
    HANDLE h = zplat::registerHandle(obj);
    // Set after the handle is registered, so the calls before it cannot overwrite the answer.
    SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return h;
}

// A name is required, since an unnamed object has no file through which it could be found.
HANDLE openObject(Kind kind, LPCWSTR name) {
    if (name == nullptr || *name == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (wcslen(name) > MAX_PATH) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return nullptr;
    }
    // The last three arguments are placeholders: in Open mode a file that nobody holds is refused
    // before any state would be written.
    NamedResult r = openNamed(name, kind, Mode::Open, false, 0, 0);
    if (!r.file) {
        SetLastError(r.error);
        return nullptr;
    }
    SharedState* s = r.file->state;
    HANDLE h = zplat::registerHandle(std::make_shared<KernelObject>(kind, s, nullptr, r.file));
    SetLastError(ERROR_SUCCESS);
    return h;
}

// The returned pointer keeps the object and its mapping alive for the whole call, even if another
// thread closes the handle meanwhile. A handle to another kind of object fails like an unknown
// one.
std::shared_ptr<KernelObject> objectOf(HANDLE h, Kind kind) {
    auto obj = zplat::lookupHandleAs<KernelObject>(h);
    if (!obj || obj->kind() != kind) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return obj;
}

// An unset variable and an empty one give the same result.
std::string envOr(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

}  // namespace

namespace zplat {

// The base is ZIVRA_RUNTIME_DIR, else "zivra" under a private XDG_RUNTIME_DIR, else a folder in
// /tmp with the user number, such as /tmp/zivra-1000/kobj for user 1000. An overriding base may be
// readable by others, but the folder inside it must be private in every case. Failure gives an
// empty string with ERROR_ACCESS_DENIED.
std::string userRuntimeFolder(const std::string& name) {
    std::string base = envOr("ZIVRA_RUNTIME_DIR");
    bool basePrivate = false;
    if (base.empty()) {
        const std::string xdg = envOr("XDG_RUNTIME_DIR");
        if (!xdg.empty() && folderIsSafe(xdg, true)) {
            base = xdg + "/zivra";
        } else {
            base = "/tmp/zivra-" + std::to_string(geteuid());
        }
        basePrivate = true;
    }
    // In a shared place such as /tmp the folder must be ours alone, or another user could plant
    // or watch objects.
    if (!ensureFolder(base, basePrivate)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return std::string();
    }
    const std::string folder = base + "/" + name;
    if (!ensureFolder(folder, true)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return std::string();
    }
    return folder;
}

std::string kernelObjectFolder() { return userRuntimeFolder("kobj"); }

}  // namespace zplat

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCWSTR name) {
    return makeObject(Kind::Event, name, manualReset != FALSE, initialState ? 1 : 0, 1, false);
}

HANDLE CreateEventA(LPSECURITY_ATTRIBUTES security, BOOL manualReset, BOOL initialState, LPCSTR name) {
    // A null name is passed on as null and makes an unnamed event; it must not reach the
    // conversion.
    if (name == nullptr) return CreateEventW(security, manualReset, initialState, nullptr);
    const std::wstring wide = zplat::ansiToWide(name);
    return CreateEventW(security, manualReset, initialState, wide.c_str());
}

HANDLE OpenEventW(DWORD, BOOL, LPCWSTR name) { return openObject(Kind::Event, name); }

BOOL SetEvent(HANDLE event) {
    auto obj = objectOf(event, Kind::Event);
    if (!obj) return FALSE;
    // The value is stored before seq is raised, as bumpAndWake requires. Setting an event that is
    // already set changes nothing, so two calls before a wait release an auto-reset waiter only
    // once.
    obj->state()->value.store(1, std::memory_order_release);
    bumpAndWake(obj->state());
    return TRUE;
}

BOOL ResetEvent(HANDLE event) {
    auto obj = objectOf(event, Kind::Event);
    if (!obj) return FALSE;
    // No wake is needed, because clearing an event cannot release anybody.
    obj->state()->value.store(0, std::memory_order_release);
    return TRUE;
}

HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCWSTR name) {
    return makeObject(Kind::Mutex, name, false, 0, 0, initialOwner != FALSE);
}

HANDLE OpenMutexW(DWORD, BOOL, LPCWSTR name) { return openObject(Kind::Mutex, name); }

// Only the owning thread may release, and each acquire needs its own release: after two acquires
// the first call takes recursion from 2 to 1 and the mutex stays owned; the second clears the
// owner and wakes the waiters.
BOOL ReleaseMutex(HANDLE mutex) {
    auto obj = objectOf(mutex, Kind::Mutex);
    if (!obj) return FALSE;
    SharedState* s = obj->state();
    if (s->owner.load(std::memory_order_acquire) != selfOwnerId()) {
        SetLastError(ERROR_NOT_OWNER);
        return FALSE;
    }
    if (s->recursion.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        s->owner.store(0, std::memory_order_release);
        bumpAndWake(s);
    }
    return TRUE;
}

HANDLE CreateSemaphoreW(LPSECURITY_ATTRIBUTES, LONG initialCount, LONG maximumCount, LPCWSTR name) {
    // An initial count of 0 is allowed and makes the first wait block until a release.
    if (maximumCount <= 0 || initialCount < 0 || initialCount > maximumCount) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return makeObject(Kind::Semaphore, name, false, initialCount, maximumCount, false);
}

HANDLE OpenSemaphoreW(DWORD, BOOL, LPCWSTR name) { return openObject(Kind::Semaphore, name); }

// Adds the whole releaseCount or nothing. With a maximum of 5 and a count of 4, releasing 2 fails
// and the count stays 4.
BOOL ReleaseSemaphore(HANDLE semaphore, LONG releaseCount, LONG* previousCount) {
    auto obj = objectOf(semaphore, Kind::Semaphore);
    if (!obj) return FALSE;
    if (releaseCount <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    SharedState* s = obj->state();
    int32_t c = s->value.load(std::memory_order_acquire);
    do {
        // The sum is made in 64 bits, since 2147483647 + 1 would overflow 32. A failed exchange
        // reloads c, and the limit is then checked again.
        if (static_cast<int64_t>(c) + releaseCount > s->maximum) {
            SetLastError(ERROR_TOO_MANY_POSTS);
            return FALSE;
        }
    } while (!s->value.compare_exchange_weak(c, c + releaseCount, std::memory_order_acq_rel));
    // The successful exchange leaves c unchanged, so it still holds the count from before the
    // release.
    if (previousCount) *previousCount = c;
    bumpAndWake(s);
    return TRUE;
}

// Works on any Waitable. A timeout of 0 tries once and returns; INFINITE ignores the end time and
// loops until the object is acquired.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    auto obj = zplat::lookupHandleAs<zplat::Waitable>(handle);
    if (!obj) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    const bool forever = milliseconds == INFINITE;
    const int64_t end = zplat::clockNowMs() + (forever ? 0 : static_cast<int64_t>(milliseconds));
    for (;;) {
        // Must be read before tryAcquire. A change that comes between the failed try and the sleep
        // then makes seq differ from seen, and the sleep ends at once.
        const uint32_t seen = obj->changeCount();
        const DWORD r = obj->tryAcquire();
        if (r != WAIT_TIMEOUT) return r;
        // One sleep lasts at most clockRecheck(), after which the time left is read anew from
        // clockNowMs(). That time is turned into real time by clockToReal() and shortens the sleep
        // when the end is nearer.
        std::chrono::nanoseconds slice = zplat::clockRecheck();
        if (!forever) {
            const int64_t left = end - zplat::clockNowMs();
            if (left <= 0) return WAIT_TIMEOUT;
            const auto real = zplat::clockToReal(std::chrono::milliseconds(left));
            if (real < slice) slice = real;
        }
        obj->waitForChange(seen, slice);
    }
}
