// Share modes of opened files, enforced between the handles of every process through
// open-file-description locks on reserved bytes far past any file's data (see platform/README.md).
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <mutex>
#include <string>

#include "platform/fs/FsInternal.h"

namespace zplat {
namespace fsdetail {

namespace {

// The reserved bytes: one per access kind that a handle holds, one per kind that it does not share.
const off_t kLockBase = INT64_MAX - 64;
const DWORD kKinds[] = {FILE_SHARE_READ, FILE_SHARE_WRITE, FILE_SHARE_DELETE};

off_t accessByte(int kindIndex) { return kLockBase + kindIndex; }
off_t denyByte(int kindIndex) { return kLockBase + 8 + kindIndex; }

// True when a handle of another open file description holds the byte.
bool heldByOthers(int fd, off_t byte) {
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = byte;
    lock.l_len = 1;
    if (fcntl(fd, F_OFD_GETLK, &lock) != 0) return false;
    return lock.l_type != F_UNLCK;
}

bool hold(int fd, off_t byte) {
    struct flock lock = {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = byte;
    lock.l_len = 1;
    return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

void releaseAll(int fd) {
    struct flock lock = {};
    lock.l_type = F_UNLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = kLockBase;
    lock.l_len = 0;  // to the end of the range
    fcntl(fd, F_OFD_SETLK, &lock);
}

// One share decision at a time in this process, so that two threads never both see the other
// half-way. Between processes each side takes its holds before it looks at the others', so of two
// racing opens that exclude each other at least one sees the other (both may fail, never both pass).
std::mutex& decisionMutex() {
    static std::mutex* m = new std::mutex();
    return *m;
}

}  // namespace

ShareHold::~ShareHold() { reset(); }

void ShareHold::reset() {
    // Holds on the handle's own descriptor go when the handle closes it; touching the number here
    // could reach a descriptor that another thread opened since.
    if (fd_ >= 0 && owned_) close(fd_);
    fd_ = -1;
    owned_ = false;
}

DWORD ShareHold::acquire(int fd, bool fdReads, DWORD accessKinds, DWORD shareMode) {
    reset();
    // As on Windows, a handle that neither reads, writes nor deletes (attributes only) is neither
    // checked nor counted.
    if ((accessKinds & (FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE)) == 0) return ERROR_SUCCESS;
    int lockFd = fd;
    bool owned = false;
    if (!fdReads) {
        // Read locks need a descriptor open for reading: reopen the very file (not its path, which
        // may have been replaced meanwhile) through the descriptor.
        std::string self = "/proc/self/fd/" + std::to_string(fd);
        lockFd = open(self.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (lockFd < 0) return ERROR_SUCCESS;  // cannot take part: the handle stays unchecked
        owned = true;
    }
    std::lock_guard<std::mutex> lock(decisionMutex());
    bool ok = true;
    for (int i = 0; i < 3 && ok; ++i) {
        if (accessKinds & kKinds[i]) ok = hold(lockFd, accessByte(i));
        if (ok && !(shareMode & kKinds[i])) ok = hold(lockFd, denyByte(i));
    }
    for (int i = 0; i < 3 && ok; ++i) {
        // What this handle does must be shared by every other handle, and what the others do must
        // be shared by this one.
        if ((accessKinds & kKinds[i]) && heldByOthers(lockFd, denyByte(i))) ok = false;
        if (!(shareMode & kKinds[i]) && heldByOthers(lockFd, accessByte(i))) ok = false;
    }
    if (!ok) {
        if (owned)
            close(lockFd);
        else
            releaseAll(lockFd);
        return ERROR_SHARING_VIOLATION;
    }
    fd_ = lockFd;
    owned_ = owned;
    return ERROR_SUCCESS;
}

DWORD deleteSharingOf(const std::string& linuxPath) {
    int fd = open(linuxPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) return ERROR_SUCCESS;  // a link, or unreadable: nothing of ours can hold it
    DWORD result = heldByOthers(fd, denyByte(2)) ? ERROR_SHARING_VIOLATION : ERROR_SUCCESS;
    close(fd);
    return result;
}

}  // namespace fsdetail
}  // namespace zplat
