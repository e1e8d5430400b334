/*
 * Holds the last error of each thread and the process-wide table that turns HANDLE numbers into
 * shared objects. Registering stores an object under a new number, a lookup hands out a further
 * owner, and closing removes the entry and lets go of the table's share. One mutex guards the
 * table and its counter, while the last error needs none because each thread has its own copy.
 */
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <unordered_map>

#include "platform/win/Handle.h"
#include "platform/win/LastError.h"

namespace {
thread_local DWORD lastError = ERROR_SUCCESS;

struct HandleTable {
    std::mutex mutex;
    std::unordered_map<uintptr_t, std::shared_ptr<zplat::HandleObject>> objects;
    // Handles count up in steps of 4 like Windows' and are never reused within a process.
    uintptr_t next = 0x100;
};

HandleTable& table() {
    static HandleTable* t = new HandleTable();  // outlives every static destructor that closes handles
    return *t;
}
}  // namespace

DWORD GetLastError() { return lastError; }
void SetLastError(DWORD error) { lastError = error; }

namespace zplat {

// Several errno values share one Windows number: EACCES, EPERM, EROFS and EISDIR all give 5. A
// value that is not listed gives ERROR_INVALID_FUNCTION, so an error does not turn into success.
DWORD win32ErrorFromErrno(int err) {
    switch (err) {
        case 0: return ERROR_SUCCESS;
        case ENOENT: return ERROR_FILE_NOT_FOUND;
        case ENOTDIR: return ERROR_PATH_NOT_FOUND;
        case EACCES:
        case EPERM:
        case EROFS: return ERROR_ACCESS_DENIED;
        case EEXIST: return ERROR_ALREADY_EXISTS;
        case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
        case EISDIR: return ERROR_ACCESS_DENIED;
        case EBADF: return ERROR_INVALID_HANDLE;
        case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
        case EMFILE:
        case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
        case EXDEV: return ERROR_NOT_SAME_DEVICE;
        case ENOSPC: return ERROR_DISK_FULL;
        case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
        case EINVAL: return ERROR_INVALID_PARAMETER;
        case EBUSY:
        case ETXTBSY: return ERROR_SHARING_VIOLATION;
        case EAGAIN: return ERROR_LOCK_VIOLATION;
        case EPIPE: return ERROR_BROKEN_PIPE;
        case ETIMEDOUT: return ERROR_TIMEOUT;
        case ENOTSUP: return ERROR_NOT_SUPPORTED;
        default: return ERROR_INVALID_FUNCTION;
    }
}

DWORD setLastErrorFromErrno() {
    // Reads errno first, so call this straight after the failed system call, before anything else
    // can change errno.
    DWORD e = win32ErrorFromErrno(errno);
    SetLastError(e);
    return e;
}

HANDLE registerHandle(std::shared_ptr<HandleObject> object) {
    HandleTable& t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    uintptr_t h = t.next;
    t.next += 4;
    t.objects.emplace(h, std::move(object));
    return reinterpret_cast<HANDLE>(h);
}

StreamHandle::StreamHandle(int descriptor, bool inheritable, bool owned)
    : descriptor_(descriptor), inheritable_(inheritable), owned_(owned) {}

StreamHandle::~StreamHandle() {
    if (owned_ && descriptor_ >= 0) ::close(descriptor_);
}

std::shared_ptr<HandleObject> lookupHandle(HANDLE handle) {
    HandleTable& t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
    // The copy is made under the lock, so the object outlives a CloseHandle by another thread
    // until the caller drops it.
    return it == t.objects.end() ? nullptr : it->second;
}

size_t openHandleCount() {
    HandleTable& t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    return t.objects.size();
}

}  // namespace zplat

BOOL CloseHandle(HANDLE handle) {
    std::shared_ptr<zplat::HandleObject> doomed;
    {
        HandleTable& t = table();
        std::lock_guard<std::mutex> lock(t.mutex);
        auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
        if (it == t.objects.end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        // Taking the pointer out before the erase keeps the erase from destroying the object while
        // the mutex is held; a destructor that closes another handle would then lock the same
        // mutex again.
        doomed = std::move(it->second);
        t.objects.erase(it);
    }
    // The object is released outside the table lock: its destructor may close other handles.
    doomed.reset();
    return TRUE;
}
