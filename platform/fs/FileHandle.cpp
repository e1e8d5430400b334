// Opened files: CreateFileW and the calls on its handles.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/fs/FileSystem.h"
#include "platform/fs/FolderFacts.h"
#include "platform/fs/FsInternal.h"
#include "platform/fs/FsLinux.h"
#include "platform/text/Text.h"
#include "platform/win/Handle.h"
#include "platform/win/LastError.h"

namespace {

// Carries the state behind a file or folder handle: an owned descriptor, the path it was opened
// by, and the access granted at the open. CreateFileW and openFolderAt create these objects and
// register them; the later calls turn the handle back into a shared pointer through fileOf or
// lookupHandleAs, check the granted access and then work on the descriptor. Facts that Linux does
// not keep in the descriptor, such as the stored creation time, are reached through the path
// instead. Folder handles also keep a listing and a position in it, which successive listing calls
// share under listingMutex.
class OpenFile : public zplat::HandleObject {
public:
    // Takes over fd, which the destructor closes, so a caller must not close it once the object
    // exists. The access flags are what the caller asked for, which may be less than the
    // descriptor itself allows.
    OpenFile(int fd, std::string path, bool canRead, bool canWrite, bool canWriteAttributes, bool isDirectory,
             bool deleteOnClose)
        : fd_(fd),
          path_(std::move(path)),
          canRead_(canRead),
          canWrite_(canWrite),
          canWriteAttributes_(canWriteAttributes),
          isDirectory_(isDirectory),
          deleteOnClose_(deleteOnClose) {}
    // Runs when the last shared pointer goes, so a call that still holds the object keeps the
    // descriptor open. Deletion goes by the stored path and ignores errors; rmdir removes a folder
    // only when it is empty.
    ~OpenFile() override {
        if (fd_ >= 0) close(fd_);
        if (deleteOnClose_) {
            if (isDirectory_)
                rmdir(path_.c_str());
            else
                unlink(path_.c_str());
        }
    }
    // A copy would close the same descriptor twice and delete the path twice.
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    int fd() const { return fd_; }
    const std::string& path() const { return path_; }
    bool canRead() const { return canRead_; }
    // WriteFile, SetEndOfFile and FlushFileBuffers go by this flag and not by the descriptor,
    // because CreateFileW may open a descriptor for writing merely to cut the file.
    bool canWrite() const { return canWrite_; }
    bool canWriteAttributes() const { return canWriteAttributes_; }
    bool isDirectory() const { return isDirectory_; }

    // The share-mode holds of a file handle; they end with the handle.
    std::unique_ptr<zplat::fsdetail::ShareHold> share;

    // The listing of a folder handle, taken on the first listing call and handed out in parts.
    std::mutex listingMutex;
    // Set once a listing has been taken. From then on the calls continue from listingPosition
    // until one asks for a restart.
    bool listed = false;
    // When this is false the folder was listed by its path, and its entries must be looked up by
    // path too.
    bool listedThroughHandle = false;  // the entries are looked at relative to fd_
    // A snapshot of names only. The facts of an entry are read when it is handed out, so an entry
    // may have been removed by then.
    std::vector<zplat::fsdetail::FolderEntry> listing;
    // Index of the next entry to hand out; equal to listing.size() when the listing is used up.
    size_t listingPosition = 0;

private:
    // May be a path descriptor (O_PATH), which answers fstat but cannot be read, written or used
    // to list a folder.
    int fd_;
    // The path at the time of opening. It is not updated when the file is renamed, so work on the
    // content goes through fd_ instead.
    std::string path_;
    bool canRead_;
    bool canWrite_;
    // Also true for a handle with write access; SetFileTime requires it.
    bool canWriteAttributes_;
    bool isDirectory_;
    bool deleteOnClose_;
};

// Sets the last error and returns FALSE, so that a failing call can leave in one statement.
BOOL fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

// Clears the last error as well. GetFileSize and SetFilePointer rely on this, since one of their
// valid results looks like their failure value.
BOOL succeed() {
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

// The counterpart of fail for calls that return a handle, whose failure value is
// INVALID_HANDLE_VALUE and not null.
HANDLE failHandle(DWORD error) {
    SetLastError(error);
    return INVALID_HANDLE_VALUE;
}

// Looks up a file or folder handle and sets ERROR_INVALID_HANDLE when there is none, so callers
// simply return FALSE. The shared pointer keeps the object alive for the rest of the call even if
// the handle is closed on another thread meanwhile.
std::shared_ptr<OpenFile> fileOf(HANDLE handle) {
    std::shared_ptr<OpenFile> file = zplat::lookupHandleAs<OpenFile>(handle);
    if (!file) SetLastError(ERROR_INVALID_HANDLE);
    return file;
}

// ReadFile on a pipe: one read of what is there, waiting for the first byte; the end of every
// writer is ERROR_BROKEN_PIPE, as on Windows.
BOOL readStream(const zplat::StreamHandle& stream, char* out, DWORD toRead, LPDWORD readCount) {
    // Must come before the read: a read of zero bytes returns 0, which the loop below would take
    // for the end of the writers.
    if (toRead == 0) return succeed();
    for (;;) {
        const ssize_t n = read(stream.descriptor(), out, toRead);
        // A signal interrupted the wait before a byte arrived, so the read is simply repeated.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(zplat::win32ErrorFromErrno(errno));
        if (n == 0) return fail(ERROR_BROKEN_PIPE);
        // May be fewer than asked for. With 10 bytes in the pipe and 100 requested, the call
        // returns 10 at once instead of waiting for the rest.
        if (readCount != nullptr) *readCount = static_cast<DWORD>(n);
        return succeed();
    }
}

// WriteFile on a pipe: everything, or ERROR_NO_DATA once the reading end is closed. SIGPIPE is held
// back on this thread meanwhile, so a reader that went away never ends the writer.
BOOL writeStream(const zplat::StreamHandle& stream, const char* in, DWORD toWrite, LPDWORD written) {
    sigset_t pipeSignal, previous;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    // A SIGPIPE that was pending before this call belongs to somebody else. It is noted here so
    // that the cleanup below does not swallow it.
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    const bool wasPending = sigismember(&pending, SIGPIPE) == 1;
    // Blocks the signal on this thread only; previous keeps the old mask for the end of the call.
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    DWORD done = 0;
    DWORD error = ERROR_SUCCESS;
    while (done < toWrite) {
        // A pipe may take only part of the data, so each round goes on behind the bytes already
        // written.
        const ssize_t n = write(stream.descriptor(), in + done, toWrite - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = errno == EPIPE ? static_cast<DWORD>(ERROR_NO_DATA) : zplat::win32ErrorFromErrno(errno);
            // The failed write left a SIGPIPE pending on this thread. It is taken off here with a
            // zero timeout, so the call does not wait, and is repeated only when another signal
            // interrupts it.
            if (errno == EPIPE && !wasPending) {
                const struct timespec none = {0, 0};
                while (sigtimedwait(&pipeSignal, nullptr, &none) < 0 && errno == EINTR) {
                }
            }
            break;
        }
        done += static_cast<DWORD>(n);
    }
    // Comes after the pending signal was taken off. In the other order, unblocking would deliver
    // SIGPIPE, whose default action ends the process.
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    // The count is reported on failure too, so the caller learns how much went out before the
    // reader closed.
    if (written != nullptr) *written = done;
    return error == ERROR_SUCCESS ? succeed() : fail(error);
}

// A file counts as read-only when nobody has a write bit: 0444 is read-only, while 0644 and 0200
// are not. Folders never count as read-only here.
bool isReadOnly(const struct stat& st) {
    return !S_ISDIR(st.st_mode) && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace

namespace {
// Atomic because one thread may set the opener while another is inside CreateFileW; null means
// that device paths are not served.
std::atomic<zplat::DeviceOpener> deviceOpener{nullptr};

// Recognises the prefix "\\.\". The comparisons stop at the first mismatch, so a shorter string is
// never read past its terminator.
bool isDevicePath(LPCWSTR path) {
    return path[0] == L'\\' && path[1] == L'\\' && path[2] == L'.' && path[3] == L'\\';
}
}  // namespace

// Replaces the previous opener for later CreateFileW calls; passing null makes device paths fail
// with ERROR_PATH_NOT_FOUND again.
void zplat::setDeviceOpener(DeviceOpener opener) { deviceOpener.store(opener); }

// Opens in a fixed order: check the arguments, resolve the path, treat folders apart, open without
// cutting, claim the sharing, and only then cut the file and record its attributes. The security
// attributes and the template handle are ignored. On success the last error still matters, as it
// tells whether the file was already there.
HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES,
                   DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE) {
    if (path == nullptr) return failHandle(ERROR_PATH_NOT_FOUND);
    // Device paths go to the opener before the other checks, so it receives the disposition and
    // flags unexamined and sets its own results.
    if (isDevicePath(path)) {
        zplat::DeviceOpener opener = deviceOpener.load();
        if (opener == nullptr) return failHandle(ERROR_PATH_NOT_FOUND);
        return opener(path, access, shareMode, creationDisposition, flagsAndAttributes);
    }
    // The dispositions are consecutive values, so a range check covers them. It keeps unknown
    // values from reaching the default case of the switch below, which stands for OPEN_EXISTING.
    if (creationDisposition < CREATE_NEW || creationDisposition > TRUNCATE_EXISTING)
        return failHandle(ERROR_INVALID_PARAMETER);
    if (flagsAndAttributes & FILE_FLAG_OVERLAPPED) return failHandle(ERROR_NOT_SUPPORTED);
    zplat::fsdetail::ResolvedPath p;
    DWORD error = zplat::fsdetail::resolvePath(path, p);
    if (error != ERROR_SUCCESS) return failHandle(error);

    // Each kind of access can be asked for by a generic right or by a specific one, and
    // GENERIC_ALL implies them all.
    bool read = (access & (GENERIC_READ | GENERIC_ALL | FILE_READ_DATA)) != 0;
    bool write = (access & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | FILE_APPEND_DATA)) != 0;
    // Appending without the general right to write becomes O_APPEND below, so each write lands at
    // the end wherever the file pointer stands.
    bool appendOnly =
        (access & FILE_APPEND_DATA) && !(access & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA));
    bool writeAttributes = write || (access & FILE_WRITE_ATTRIBUTES) != 0;
    // Deleting on close counts as delete access for the sharing check, even when the caller did
    // not ask for DELETE.
    bool deleteAccess =
        (access & (DELETE | GENERIC_ALL)) != 0 || (flagsAndAttributes & FILE_FLAG_DELETE_ON_CLOSE) != 0;
    if (creationDisposition == TRUNCATE_EXISTING && !write) return failHandle(ERROR_INVALID_PARAMETER);

    struct stat st;
    // Follows links, so st describes what a link names, and a link to a folder is treated as a
    // folder.
    bool exists = stat(p.linuxPath.c_str(), &st) == 0;
    // Only a plain "not there" may go on, since the disposition may create the file. Other
    // failures, such as a folder that may not be searched, end the call here.
    if (!exists && errno != ENOENT) return failHandle(zplat::fsdetail::errorForPath(errno, p.linuxPath));
    if (exists && S_ISDIR(st.st_mode)) {
        // Folders open only for their information, and only when the caller says it knows.
        if (!(flagsAndAttributes & FILE_FLAG_BACKUP_SEMANTICS)) return failHandle(ERROR_ACCESS_DENIED);
        if (creationDisposition == CREATE_NEW) return failHandle(ERROR_FILE_EXISTS);
        if (creationDisposition == CREATE_ALWAYS || creationDisposition == TRUNCATE_EXISTING)
            return failHandle(ERROR_ACCESS_DENIED);
        int fd = open(p.linuxPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // A folder the user may not read can still be opened as a path descriptor, which is enough
        // for its information. Listing it then goes by the path.
        if (fd < 0) fd = open(p.linuxPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return failHandle(zplat::fsdetail::errorForPath(errno, p.linuxPath));
        // Read and write are registered as false whatever was asked for, so ReadFile and WriteFile
        // refuse the handle. Folder handles take no share hold.
        HANDLE h = zplat::registerHandle(
            std::make_shared<OpenFile>(fd, p.linuxPath, false, false, writeAttributes, true,
                                       (flagsAndAttributes & FILE_FLAG_DELETE_ON_CLOSE) != 0));
        SetLastError(creationDisposition == OPEN_ALWAYS ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
        return h;
    }
    // Existing folders have returned by now, so the drive's folder is missing or is no folder.
    // Without this check a creating disposition could make a file in its place.
    if (p.isDriveRoot) return failHandle(ERROR_PATH_NOT_FOUND);
    // Checked explicitly because Linux lets a privileged user write to a file without write bits,
    // where Windows refuses.
    if (exists && write && isReadOnly(st)) return failHandle(ERROR_ACCESS_DENIED);

    int flags = O_CLOEXEC;
    // A request for neither reading nor writing, such as one for attributes only, also opens with
    // O_RDONLY, since Linux has no mode for it apart from O_PATH.
    if (read && write)
        flags |= O_RDWR;
    else if (write)
        flags |= O_WRONLY;
    else
        flags |= O_RDONLY;
    if (appendOnly) flags |= O_APPEND;
    // The link itself cannot be opened as a file here: asking not to follow it makes the open of a
    // link fail (1921) instead of reaching what the link names.
    if (flagsAndAttributes & FILE_FLAG_OPEN_REPARSE_POINT) flags |= O_NOFOLLOW;
    // O_DSYNC makes each write wait until its data has reached the storage.
    if (flagsAndAttributes & FILE_FLAG_WRITE_THROUGH) flags |= O_DSYNC;
    switch (creationDisposition) {
        case CREATE_NEW:
            flags |= O_CREAT | O_EXCL;
            break;
        case CREATE_ALWAYS:
            flags |= O_CREAT | O_TRUNC;
            break;
        case OPEN_ALWAYS:
            flags |= O_CREAT;
            break;
        case TRUNCATE_EXISTING:
            flags |= O_TRUNC;
            break;
        default:
            break;
    }
    if (exists && creationDisposition == CREATE_NEW) return failHandle(ERROR_FILE_EXISTS);
    // Cutting the file needs a descriptor open for writing. CREATE_ALWAYS with GENERIC_READ alone
    // therefore opens O_RDWR, while the handle still refuses WriteFile because canWrite stays
    // false.
    if ((flags & O_TRUNC) && !write) flags = (flags & ~O_RDONLY) | O_RDWR;
    // The sharing of the other handles is judged before an existing file is cut, so a refused open
    // leaves its content alone.
    bool truncate = (flags & O_TRUNC) != 0;
    flags &= ~O_TRUNC;
    // The mode 0666 is narrowed by the process's umask and matters only when O_CREAT makes a new
    // file.
    int fd = open(p.linuxPath.c_str(), flags, 0666);
    bool pathOnly = false;
    // Asking for information alone must work on a file the user may not read. O_PATH needs no
    // permission on the file itself, but such a descriptor takes no share hold.
    if (fd < 0 && !read && !write && errno == EACCES) {
        fd = open(p.linuxPath.c_str(), O_PATH | O_CLOEXEC);
        pathOnly = true;
    }
    if (fd < 0) {
        int err = errno;
        // The file appeared between the stat above and this open; O_EXCL turns that into the same
        // answer as an existing file.
        if (err == EEXIST) return failHandle(ERROR_FILE_EXISTS);
        // With O_CREAT a missing file is no error, so ENOENT means that a folder on the way is
        // missing.
        if (err == ENOENT && (flags & O_CREAT)) return failHandle(ERROR_PATH_NOT_FOUND);
        return failHandle(zplat::fsdetail::errorForPath(err, p.linuxPath));
    }
    // A file that will be read front to back lets the kernel read further ahead.
    if (!pathOnly && (flagsAndAttributes & FILE_FLAG_SEQUENTIAL_SCAN)) posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    auto share = std::make_unique<zplat::fsdetail::ShareHold>();
    if (!pathOnly) {
        // What this handle itself does, written in share flags, to be weighed against what the
        // other handles allow. A GENERIC_READ open gives FILE_SHARE_READ; shareMode in turn says
        // what this handle allows the others.
        DWORD kinds = (read ? FILE_SHARE_READ : 0) | (write ? FILE_SHARE_WRITE : 0) |
                      (deleteAccess ? FILE_SHARE_DELETE : 0);
        // Taken from the flags and not from read and write, because the descriptor may have been
        // widened to O_RDWR for cutting.
        int mode = flags & O_ACCMODE;
        DWORD shared = share->acquire(fd, mode == O_RDONLY || mode == O_RDWR, kinds, shareMode);
        if (shared != ERROR_SUCCESS) {
            close(fd);
            return failHandle(shared);
        }
    }
    // Reached only once the sharing is granted. The error is saved before close, which may change
    // errno.
    if (truncate && ftruncate(fd, 0) != 0) {
        DWORD e = zplat::win32ErrorFromErrno(errno);
        close(fd);
        return failHandle(e);
    }
    bool created = !exists;
    // Creation time and attributes are recorded for a new file only; an existing one keeps what it
    // has, even when CREATE_ALWAYS has cut it.
    if (created) {
        zplat::fsdetail::recordCreationTime(p.linuxPath, zplat::fsdetail::nowFileTime());
        DWORD stored = flagsAndAttributes & zplat::fsdetail::kStoredAttributes;
        // With none of the stored bits, or the archive bit alone, nothing is stored for the file.
        if (stored != FILE_ATTRIBUTE_ARCHIVE && stored != 0)
            zplat::fsdetail::storeAttributes(p.linuxPath, stored);
        // Read-only applies to later opens; this handle keeps the access it asked for.
        if (flagsAndAttributes & FILE_ATTRIBUTE_READONLY) fchmod(fd, 0444);
    }
    auto file = std::make_shared<OpenFile>(fd, p.linuxPath, read, write, writeAttributes, false,
                                           (flagsAndAttributes & FILE_FLAG_DELETE_ON_CLOSE) != 0);
    // Attached before the handle is registered, so the hold lives exactly as long as the object
    // and is there from the handle's first use.
    file->share = std::move(share);
    HANDLE h = zplat::registerHandle(file);
    // The open succeeded, yet Windows callers read ERROR_ALREADY_EXISTS to tell an opened file
    // from a new one. OPEN_EXISTING and TRUNCATE_EXISTING report plain success.
    bool reportExisting =
        exists && (creationDisposition == CREATE_ALWAYS || creationDisposition == OPEN_ALWAYS);
    SetLastError(reportExisting ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return h;
}

// Takes the narrow path as UTF-8, not in a Windows code page, and leaves the rest to CreateFileW.
// Null is refused first, before it can reach the conversion.
HANDLE CreateFileA(LPCSTR path, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES security,
                   DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE templateFile) {
    if (path == nullptr) return failHandle(ERROR_PATH_NOT_FOUND);
    return CreateFileW(zplat::utf8ToWide(path).c_str(), access, shareMode, security, creationDisposition,
                       flagsAndAttributes, templateFile);
}

BOOL ReadFile(HANDLE handle, LPVOID buffer, DWORD toRead, LPDWORD readCount, LPOVERLAPPED overlapped) {
    // Zeroed first, so that a call refused further down reports no bytes.
    if (readCount != nullptr) *readCount = 0;
    if (overlapped != nullptr) return fail(ERROR_INVALID_PARAMETER);
    // Pipes are tried before files, because fileOf would set ERROR_INVALID_HANDLE for them.
    if (std::shared_ptr<zplat::StreamHandle> stream = zplat::lookupHandleAs<zplat::StreamHandle>(handle)) {
        if (buffer == nullptr && toRead > 0) return fail(ERROR_INVALID_PARAMETER);
        return readStream(*stream, static_cast<char*>(buffer), toRead, readCount);
    }
    std::shared_ptr<OpenFile> file = fileOf(handle);
    if (!file) return FALSE;
    if (!file->canRead() || file->isDirectory()) return fail(ERROR_ACCESS_DENIED);
    if (buffer == nullptr && toRead > 0) return fail(ERROR_INVALID_PARAMETER);
    DWORD done = 0;
    char* out = static_cast<char*>(buffer);
    // Repeats until the request is filled or the file ends. Asking for 100 bytes with 30 left
    // gives success and a count of 30, and the next call gives success with 0.
    while (done < toRead) {
        ssize_t n = read(file->fd(), out + done, toRead - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (readCount != nullptr) *readCount = done;
            return fail(zplat::win32ErrorFromErrno(errno));
        }
        if (n == 0) break;  // the end of the file is success with fewer bytes
        done += static_cast<DWORD>(n);
    }
    if (readCount != nullptr) *readCount = done;
    return succeed();
}

// Mirrors ReadFile: pipes go to writeStream, files loop until everything is written. After an
// error the count still holds the bytes written before it.
BOOL WriteFile(HANDLE handle, LPCVOID buffer, DWORD toWrite, LPDWORD written, LPOVERLAPPED overlapped) {
    if (written != nullptr) *written = 0;
    if (overlapped != nullptr) return fail(ERROR_INVALID_PARAMETER);
    if (std::shared_ptr<zplat::StreamHandle> stream = zplat::lookupHandleAs<zplat::StreamHandle>(handle)) {
        if (buffer == nullptr && toWrite > 0) return fail(ERROR_INVALID_PARAMETER);
        return writeStream(*stream, static_cast<const char*>(buffer), toWrite, written);
    }
    std::shared_ptr<OpenFile> file = fileOf(handle);
    if (!file) return FALSE;
    if (!file->canWrite() || file->isDirectory()) return fail(ERROR_ACCESS_DENIED);
    if (buffer == nullptr && toWrite > 0) return fail(ERROR_INVALID_PARAMETER);
    DWORD done = 0;
    const char* in = static_cast<const char*>(buffer);
    while (done < toWrite) {
        ssize_t n = write(file->fd(), in + done, toWrite - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (written != nullptr) *written = done;
            return fail(zplat::win32ErrorFromErrno(errno));
        }
        done += static_cast<DWORD>(n);
    }
    if (written != nullptr) *written = done;
    return succeed();
}

// Works out the target position before moving, so a move to before the start fails and leaves the
// pointer where it was. A position behind the end is allowed and does not change the size by
// itself.
BOOL SetFilePointerEx(HANDLE handle, LARGE_INTEGER distance, PLARGE_INTEGER newPosition, DWORD method) {
    std::shared_ptr<OpenFile> file = fileOf(handle);
    if (!file) return FALSE;
    int whence;
    switch (method) {
        case FILE_BEGIN:
            whence = SEEK_SET;
            break;
        case FILE_CURRENT:
            whence = SEEK_CUR;
            break;
        case FILE_END:
            whence = SEEK_END;
            break;
        default:
            return fail(ERROR_INVALID_PARAMETER);
    }
    // Only FILE_CURRENT uses this as its base; FILE_BEGIN counts from 0 and FILE_END from the size
    // read below.
    off_t current = lseek(file->fd(), 0, SEEK_CUR);
    off_t base = whence == SEEK_SET ? 0 : current;
    if (whence == SEEK_END) {
        struct stat st;
        if (fstat(file->fd(), &st) != 0) return fail(zplat::win32ErrorFromErrno(errno));
        base = st.st_size;
    }
    // At position 10, a distance of -20 from FILE_CURRENT gives -10. Windows has its own error for
    // this, where lseek would only report an invalid argument.
    if (base + distance.QuadPart < 0) return fail(ERROR_NEGATIVE_SEEK);
    off_t result = lseek(file->fd(), static_cast<off_t>(distance.QuadPart), whence);
    if (result < 0) return fail(zplat::win32ErrorFromErrno(errno));
    if (newPosition != nullptr) newPosition->QuadPart = result;
    return succeed();
}

DWORD SetFilePointer(HANDLE handle, LONG distanceLow, LONG* distanceHigh, DWORD method) {
    LARGE_INTEGER distance;
    // With a high part the two halves form one signed 64-bit distance: high -1 and low -10 give
    // 0xFFFFFFFFFFFFFFF6, which is -10. The low half passes through uint32_t, or its sign would
    // overwrite the high half. Without a high part the low one is signed by itself.
    if (distanceHigh != nullptr)
        distance.QuadPart =
            static_cast<LONGLONG>((static_cast<uint64_t>(static_cast<uint32_t>(*distanceHigh)) << 32) |
                                  static_cast<uint32_t>(distanceLow));
    else
        distance.QuadPart = distanceLow;
    LARGE_INTEGER position;
    if (!SetFilePointerEx(handle, distance, &position, method)) return INVALID_SET_FILE_POINTER;
    if (distanceHigh != nullptr) *distanceHigh = static_cast<LONG>(position.QuadPart >> 32);
    // Position 0xFFFFFFFF looks the same as INVALID_SET_FILE_POINTER. The cleared last error then
    // tells the caller that the call succeeded.
    return static_cast<DWORD>(position.QuadPart & 0xFFFFFFFF);
}

// Asks the descriptor, so growth through other handles is seen. Folders report 0 instead of the
// size Linux gives them.
BOOL GetFileSizeEx(HANDLE handle, PLARGE_INTEGER size) {
    if (size == nullptr) return fail(ERROR_INVALID_PARAMETER);
    std::shared_ptr<OpenFile> file = fileOf(handle);
    if (!file) return FALSE;
    struct stat st;
    if (fstat(file->fd(), &st) != 0) return fail(zplat::win32ErrorFromErrno(errno));
    size->QuadPart = S_ISDIR(st.st_mode) ? 0 : st.st_size;
    return succeed();
}

DWORD GetFileSize(HANDLE handle, LPDWORD sizeHigh) {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(handle, &size)) return INVALID_FILE_SIZE;
    // A file of 0x140000000 bytes (5 GiB) gives 1 here and 0x40000000 as the result. A low half of
    // 0xFFFFFFFF equals INVALID_FILE_SIZE and is told apart by the cleared last error.
    if (sizeHigh != nullptr) *sizeHigh = static_cast<DWORD>(static_cast<uint64_t>(size.QuadPart) >> 32);
    return static_cast<DWORD>(size.QuadPart & 0xFFFFFFFF);
}

BOOL FlushFileBuffers(HANDLE handle) {
    std::shared_ptr<OpenFile> file = fileOf(handle);
    if (!file) return FALSE;
    // A handle without write access is refused although fsync would accept its descriptor.
    if (!file->canWrite()) return fail(ERROR_ACCESS_DENIED);
    if (fsync(file->fd()) != 0) return fail(zplat::win32ErrorFromErrno(errno));
    return succeed();
}

// Makes the file end at the current pointer. It cuts a longer file and extends a shorter one with
// zeros, so moving the pointer to 1000 and calling this gives a size of 1000.
BOOL SetEndOfFile(HANDLE handle) {
    std::shared_ptr<OpenFile> file = fileOf(handle);
    if (!file) return FALSE;
    if (!file->canWrite() || file->isDirectory()) return fail(ERROR_ACCESS_DENIED);
    off_t position = lseek(file->fd(), 0, SEEK_CUR);
    if (position < 0 || ftruncate(file->fd(), position) != 0) return fail(zplat::win32ErrorFromErrno(errno));
    return succeed();
}

// Each output is optional. Access and write times come from the descriptor, while the creation
// time is looked up with the help of the path.
BOOL GetFileTime(HANDLE handle, LPFILETIME creation, LPFILETIME lastAccess, LPFILETIME lastWrite) {
    std::shared_ptr<OpenFile> file = fileOf(handle);
    if (!file) return FALSE;
    struct stat st;
    if (fstat(file->fd(), &st) != 0) return fail(zplat::win32ErrorFromErrno(errno));
    if (creation != nullptr)
        *creation = zplat::fsdetail::toFileTime(zplat::fsdetail::creationTimeOf(file->path(), st));
    if (lastAccess != nullptr)
        *lastAccess = zplat::fsdetail::toFileTime(zplat::fsdetail::fileTimeOf(st.st_atim));
    if (lastWrite != nullptr)
        *lastWrite = zplat::fsdetail::toFileTime(zplat::fsdetail::fileTimeOf(st.st_mtim));
    return succeed();
}

BOOL SetFileTime(HANDLE handle, const FILETIME* creation, const FILETIME* lastAccess,
                 const FILETIME* lastWrite) {
    std::shared_ptr<OpenFile> file = fileOf(handle);
    if (!file) return FALSE;
    if (!file->canWriteAttributes()) return fail(ERROR_ACCESS_DENIED);
    // A zero time, or all bits set, leaves that time as it is.
    auto given = [](const FILETIME* ft) {
        // Null also means that the caller leaves this time alone.
        if (ft == nullptr) return false;
        uint64_t v = zplat::fsdetail::fromFileTime(*ft);
        return v != 0 && v != 0xFFFFFFFFFFFFFFFFull;
    };
    struct timespec times[2];
    // UTIME_OMIT makes the kernel keep a time, so giving only one of the two does not disturb the
    // other.
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_nsec = UTIME_OMIT;
    if (given(lastAccess)) times[0] = zplat::fsdetail::timespecOf(zplat::fsdetail::fromFileTime(*lastAccess));
    if (given(lastWrite)) times[1] = zplat::fsdetail::timespecOf(zplat::fsdetail::fromFileTime(*lastWrite));
    if (given(lastAccess) || given(lastWrite)) {
        // Through the descriptor, so that a file renamed since it was opened is still the one
        // changed; handles opened without access can only go by the path.
        if (futimens(file->fd(), times) != 0 &&
            (errno != EBADF || utimensat(AT_FDCWD, file->path().c_str(), times, 0) != 0))
            return fail(zplat::win32ErrorFromErrno(errno));
    }
    // Linux offers no call to set a file's birth time, so the creation time is recorded
    // separately, under the path.
    if (given(creation))
        zplat::fsdetail::recordCreationTime(file->path(), zplat::fsdetail::fromFileTime(*creation));
    return succeed();
}

// Combines the descriptor's facts with those that need the path: attributes, creation time and the
// drive's serial number.
BOOL GetFileInformationByHandle(HANDLE handle, LPBY_HANDLE_FILE_INFORMATION info) {
    if (info == nullptr) return fail(ERROR_INVALID_PARAMETER);
    std::shared_ptr<OpenFile> file = fileOf(handle);
    if (!file) return FALSE;
    struct stat st;
    if (fstat(file->fd(), &st) != 0) return fail(zplat::win32ErrorFromErrno(errno));
    struct stat linkStat;
    // The descriptor stands for the target of a link, so only lstat on the path can tell that the
    // file was reached through one.
    bool isLink = lstat(file->path().c_str(), &linkStat) == 0 && S_ISLNK(linkStat.st_mode);
    info->dwFileAttributes = zplat::fsdetail::attributesOf(file->path(), st, isLink);
    info->ftCreationTime = zplat::fsdetail::toFileTime(zplat::fsdetail::creationTimeOf(file->path(), st));
    info->ftLastAccessTime = zplat::fsdetail::toFileTime(zplat::fsdetail::fileTimeOf(st.st_atim));
    info->ftLastWriteTime = zplat::fsdetail::toFileTime(zplat::fsdetail::fileTimeOf(st.st_mtim));
    // Stays 0 when no mapped drive holds the path.
    info->dwVolumeSerialNumber = 0;
    std::wstring windowsPath = zplat::linuxToWindowsPath(file->path());
    zplat::MappedDrive drive;
    if (!windowsPath.empty() && zplat::findMappedDrive(windowsPath[0], drive))
        info->dwVolumeSerialNumber = zplat::fsdetail::volumeSerialOf(drive);
    uint64_t size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
    info->nFileSizeHigh = static_cast<DWORD>(size >> 32);
    info->nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFFu);
    info->nNumberOfLinks = static_cast<DWORD>(st.st_nlink);
    // The 64-bit identity is split into two halves, high << 32 | low, which a caller must join
    // again to compare files.
    uint64_t id = zplat::fsdetail::fileIdOf(file->path(), st, file->fd());
    info->nFileIndexHigh = static_cast<DWORD>(id >> 32);
    info->nFileIndexLow = static_cast<DWORD>(id & 0xFFFFFFFFu);
    return succeed();
}

namespace {

LARGE_INTEGER largeOf(uint64_t v) {
    LARGE_INTEGER l;
    l.QuadPart = static_cast<LONGLONG>(v);
    return l;
}

// What one listing entry is now; gone when it was removed since the listing was taken.
struct LookedAt {
    // Starts as true, so an object that was not filled in does not pass for an existing entry. The
    // fields below hold values for the entry only when this is false.
    bool gone = true;
    zplat::fsdetail::EntryFacts facts;
    uint64_t id = 0;
};

// dirFd: the listed folder open for reading, whose entries are then looked at relative to it; -1
// to go by paths.
void lookAt(const std::string& folder, int dirFd, const zplat::fsdetail::FolderEntry& entry,
            zplat::fsdetail::DriveRoots& roots, LookedAt& looked) {
    std::string path = zplat::fsdetail::entryPath(folder, entry.linuxName);
    // The dots name other folders than the listed one's entries: they go by their paths.
    const bool relative = dirFd >= 0 && entry.linuxName != "." && entry.linuxName != "..";
    zplat::fsdetail::EntryFacts& facts = looked.facts;
    looked.gone = relative ? !zplat::fsdetail::entryFactsAt(dirFd, entry.linuxName, path, facts)
                           : !zplat::fsdetail::entryFacts(path, facts);
    // The id is left untouched here and may still be that of the entry before, since the caller
    // reuses one object.
    if (looked.gone) return;
    // Only folders can be drive roots; the roots are looked at once per call, not per entry.
    const bool driveRoot = S_ISDIR(facts.st.st_mode) && roots.holds(facts.st);
    looked.id = relative ? zplat::fsdetail::fileIdAt(dirFd, entry.linuxName, facts.st, driveRoot)
                         : (driveRoot ? zplat::kDriveRootFileId : zplat::fsdetail::fileIdOf(path, facts.st, -1));
}

// Fills one record at out, which must have room for size bytes: the fixed part plus the name,
// without a terminator. The caller aligns out to 8 bytes.
void writeEntry(const std::u16string& name, size_t size, const LookedAt& looked, char* out) {
    const struct stat& st = looked.facts.st;
    // Clears the fields not set below. NextEntryOffset in particular stays 0, which marks the last
    // record until another one follows.
    std::memset(out, 0, size);
    FILE_ID_BOTH_DIR_INFO* info = reinterpret_cast<FILE_ID_BOTH_DIR_INFO*>(out);
    info->CreationTime = largeOf(looked.facts.creationTime);
    info->LastAccessTime = largeOf(zplat::fsdetail::fileTimeOf(st.st_atim));
    info->LastWriteTime = largeOf(zplat::fsdetail::fileTimeOf(st.st_mtim));
    info->ChangeTime = largeOf(zplat::fsdetail::fileTimeOf(st.st_ctim));
    bool isDirectory = S_ISDIR(st.st_mode);
    info->EndOfFile = largeOf(isDirectory ? 0 : static_cast<uint64_t>(st.st_size));
    // st_blocks counts units of 512 bytes whatever the file system's block size: 8 blocks are 4096
    // bytes. A sparse file can therefore show less here than in EndOfFile.
    info->AllocationSize = largeOf(isDirectory ? 0 : static_cast<uint64_t>(st.st_blocks) * 512);
    info->FileAttributes = looked.facts.attributes;
    // In bytes, not characters: "a.txt" gives 10.
    info->FileNameLength = static_cast<DWORD>(name.size() * sizeof(char16_t));
    info->FileId = largeOf(looked.id);
    std::memcpy(out + offsetof(FILE_ID_BOTH_DIR_INFO, FileName), name.data(), name.size() * sizeof(char16_t));
}

// Hands out the next part of the folder's listing as a chain of records, as many as fit. The lock
// covers the whole call, so two threads on one handle get different parts. Entries created after
// the snapshot appear only after a restart.
BOOL listFolderInto(OpenFile& file, bool restart, LPVOID buffer, DWORD bufferSize) {
    std::lock_guard<std::mutex> lock(file.listingMutex);
    zplat::fsdetail::DriveRoots roots;
    if (restart || !file.listed) {
        struct stat st;
        // A drive root is listed without "." and "..", as on Windows, where a root has no parent.
        bool root = fstat(file.fd(), &st) == 0 && roots.holds(st);
        // A handle opened without read access (a path descriptor) is listed by its path.
        file.listedThroughHandle = zplat::fsdetail::listFolderAt(file.fd(), !root, file.listing);
        if (!file.listedThroughHandle && !zplat::fsdetail::listFolder(file.path(), !root, nullptr, file.listing))
            return fail(zplat::fsdetail::errorForPath(errno, file.path()));
        file.listed = true;
        file.listingPosition = 0;
    }
    const int dirFd = file.listedThroughHandle ? file.fd() : -1;
    char* out = static_cast<char*>(buffer);
    size_t offset = 0;
    FILE_ID_BOTH_DIR_INFO* previous = nullptr;
    LookedAt looked;
    std::u16string name;
    while (file.listingPosition < file.listing.size()) {
        // Records start at multiples of 8: after one that ends at 110 the next starts at 112.
        const size_t start = (offset + 7) & ~static_cast<size_t>(7);
        if (start >= bufferSize) break;
        const zplat::fsdetail::FolderEntry& entry = file.listing[file.listingPosition];
        // Whether it fits is known from the name: an entry left for the next call is not looked
        // at twice.
        name = zplat::wideToUtf16(entry.name);
        const size_t size = offsetof(FILE_ID_BOTH_DIR_INFO, FileName) + name.size() * sizeof(char16_t);
        if (size > bufferSize - start) {
            // Hand out what fits already; the position has not moved, so this entry comes first in
            // the next call.
            if (previous != nullptr) break;
            // An entry removed since the listing was taken is passed over, even one too long.
            struct stat st;
            bool isLink = false;
            // Not even an empty buffer can hold this entry. The position stays, so the caller can
            // repeat the call with a larger buffer and miss nothing.
            if (zplat::fsdetail::statPath(zplat::fsdetail::entryPath(file.path(), entry.linuxName), st, isLink))
                return fail(ERROR_MORE_DATA);
            ++file.listingPosition;
            continue;
        }
        lookAt(file.path(), dirFd, entry, roots, looked);
        // Moves on before the check for a removed entry, so such an entry is passed over for good.
        // Its place in the buffer goes to the next one, as offset has not moved.
        ++file.listingPosition;
        if (looked.gone) continue;  // removed since the listing was taken
        writeEntry(name, size, looked, out + start);
        // Links the previous record once a follower really exists. With records at 0 and 112 the
        // first gets 112, counted from its own start and not from the start of the buffer.
        if (previous != nullptr)
            previous->NextEntryOffset = static_cast<DWORD>(out + start - reinterpret_cast<char*>(previous));
        previous = reinterpret_cast<FILE_ID_BOTH_DIR_INFO*>(out + start);
        offset = start + size;
    }
    // Nothing was written because the listing is used up, which is how a caller's loop ends.
    // Entries removed meanwhile do not count.
    if (previous == nullptr) return fail(ERROR_NO_MORE_FILES);
    return succeed();
}

}  // namespace

// Folder listings are answered first, because they keep state in the handle; the other classes
// describe the file as it is now. Each of those checks that its structure fits before writing to
// the buffer.
BOOL GetFileInformationByHandleEx(HANDLE handle, FILE_INFO_BY_HANDLE_CLASS infoClass, LPVOID buffer,
                                  DWORD bufferSize) {
    if (buffer == nullptr) return fail(ERROR_INVALID_PARAMETER);
    std::shared_ptr<OpenFile> file = fileOf(handle);
    if (!file) return FALSE;
    if (infoClass == FileIdBothDirectoryInfo || infoClass == FileIdBothDirectoryRestartInfo) {
        if (!file->isDirectory()) return fail(ERROR_INVALID_PARAMETER);
        return listFolderInto(*file, infoClass == FileIdBothDirectoryRestartInfo, buffer, bufferSize);
    }
    struct stat st;
    if (fstat(file->fd(), &st) != 0) return fail(zplat::win32ErrorFromErrno(errno));
    struct stat linkStat;
    bool isLink = lstat(file->path().c_str(), &linkStat) == 0 && S_ISLNK(linkStat.st_mode);
    bool isDirectory = S_ISDIR(st.st_mode);
    // The classes below return from within their case; one that is not handled is refused and
    // leaves the buffer untouched.
    switch (infoClass) {
        case FileBasicInfo: {
            if (bufferSize < sizeof(FILE_BASIC_INFO)) return fail(ERROR_BAD_LENGTH);
            FILE_BASIC_INFO* info = static_cast<FILE_BASIC_INFO*>(buffer);
            info->CreationTime = largeOf(zplat::fsdetail::creationTimeOf(file->path(), st));
            info->LastAccessTime = largeOf(zplat::fsdetail::fileTimeOf(st.st_atim));
            info->LastWriteTime = largeOf(zplat::fsdetail::fileTimeOf(st.st_mtim));
            info->ChangeTime = largeOf(zplat::fsdetail::fileTimeOf(st.st_ctim));
            info->FileAttributes = zplat::fsdetail::attributesOf(file->path(), st, isLink);
            return succeed();
        }
        case FileStandardInfo: {
            if (bufferSize < sizeof(FILE_STANDARD_INFO)) return fail(ERROR_BAD_LENGTH);
            FILE_STANDARD_INFO* info = static_cast<FILE_STANDARD_INFO*>(buffer);
            info->AllocationSize = largeOf(isDirectory ? 0 : static_cast<uint64_t>(st.st_blocks) * 512);
            info->EndOfFile = largeOf(isDirectory ? 0 : static_cast<uint64_t>(st.st_size));
            info->NumberOfLinks = static_cast<DWORD>(st.st_nlink);
            info->DeletePending = 0;
            info->Directory = isDirectory ? 1 : 0;
            return succeed();
        }
        case FileIdInfo: {
            if (bufferSize < sizeof(FILE_ID_INFO)) return fail(ERROR_BAD_LENGTH);
            FILE_ID_INFO* info = static_cast<FILE_ID_INFO*>(buffer);
            // The identifier has 16 bytes and the id only 8, so the upper half must be zero for
            // comparisons to work. The serial number also stays 0 when no drive holds the path.
            std::memset(info, 0, sizeof(*info));
            std::wstring windowsPath = zplat::linuxToWindowsPath(file->path());
            zplat::MappedDrive drive;
            if (!windowsPath.empty() && zplat::findMappedDrive(windowsPath[0], drive))
                info->VolumeSerialNumber = zplat::fsdetail::volumeSerialOf(drive);
            uint64_t id = zplat::fsdetail::fileIdOf(file->path(), st, file->fd());
            // Lowest byte first: an id of 0x0102 gives 02, 01 and then zeros.
            for (int i = 0; i < 8; ++i) info->FileId.Identifier[i] = static_cast<BYTE>(id >> (8 * i));
            return succeed();
        }
        default:
            return fail(ERROR_INVALID_PARAMETER);
    }
}

namespace zplat {
namespace fsdetail {
// Lends the descriptor without giving it away: it is closed with the handle's object, so the
// caller must keep the handle open while using it and must not close fd itself. Folders and other
// kinds of handle give false, and the last error is not set.
bool descriptorOfFile(HANDLE handle, int& fd, bool& canRead, bool& canWrite) {
    std::shared_ptr<OpenFile> file = lookupHandleAs<OpenFile>(handle);
    if (!file || file->isDirectory()) return false;
    fd = file->fd();
    canRead = file->canRead();
    canWrite = file->canWrite();
    return true;
}
}  // namespace fsdetail

// Succeeds only for a file handle opened for writing. fd may be filled in even when the result is
// false, so the result must be checked first.
bool fileDescriptorOf(HANDLE file, int& fd) {
    bool canRead = false;
    bool canWrite = false;
    return fsdetail::descriptorOfFile(file, fd, canRead, canWrite) && canWrite;
}

// The path as it was at the time of opening, for files and folders alike; empty for another kind
// of handle, without setting the last error.
std::string linuxPathOfHandle(HANDLE handle) {
    std::shared_ptr<OpenFile> file = lookupHandleAs<OpenFile>(handle);
    return file ? file->path() : std::string();
}

// Returns the facts of a whole folder in one call, with a listing of its own, so the position that
// GetFileInformationByHandleEx keeps in the handle does not move. When it returns FALSE, entries
// is empty.
BOOL listFolderFacts(HANDLE folder, bool storedAttributes, std::vector<FolderEntryFacts>& entries) {
    entries.clear();
    std::shared_ptr<OpenFile> file = fileOf(folder);
    if (!file) return FALSE;
    if (!file->isDirectory()) return fail(ERROR_INVALID_PARAMETER);
    // A local list, so the lock is needed only while the folder is read and not while the entries
    // are looked at.
    std::vector<fsdetail::FolderEntry> listed;
    int dirFd = -1;
    {
        // The handle's own listing reads through the same descriptor.
        std::lock_guard<std::mutex> lock(file->listingMutex);
        if (fsdetail::listFolderAt(file->fd(), false, listed)) {
            dirFd = file->fd();
        } else if (!fsdetail::listFolder(file->path(), false, nullptr, listed)) {
            // A handle opened without read access (a path descriptor) is listed by its path.
            return fail(fsdetail::errorForPath(errno, file->path()));
        }
    }
    fsdetail::DriveRoots roots;
    fsdetail::EntryFacts facts;
    entries.reserve(listed.size());
    for (fsdetail::FolderEntry& e : listed) {
        // The path is built only where it is needed: for stored attributes, or when the folder
        // could not be read through its descriptor. Otherwise the name and dirFd are enough.
        const bool byPath = dirFd < 0 || storedAttributes;
        const std::string path = byPath ? fsdetail::entryPath(file->path(), e.linuxName) : std::string();
        bool found = false;
        if (storedAttributes) {
            found = dirFd >= 0 ? fsdetail::entryFactsAt(dirFd, e.linuxName, path, facts) : fsdetail::entryFacts(path, facts);
        } else {
            // Without a folder descriptor the full path is passed with AT_FDCWD, so the same
            // function serves both ways.
            found = dirFd >= 0 ? fsdetail::entryKindFactsAt(dirFd, e.linuxName, facts)
                               : fsdetail::entryKindFactsAt(AT_FDCWD, path, facts);
        }
        if (!found) continue;  // removed since the listing was taken
        // Only folders can be drive roots; the roots are looked at once per call, not per entry.
        const bool driveRoot = S_ISDIR(facts.st.st_mode) && roots.holds(facts.st);
        FolderEntryFacts out;
        // A folder that stands behind a drive gets the fixed root id, so it has the same id here
        // as when it is met in the handle's own listing.
        out.id = dirFd >= 0 ? fsdetail::fileIdAt(dirFd, e.linuxName, facts.st, driveRoot)
                            : (driveRoot ? kDriveRootFileId : fsdetail::fileIdOf(path, facts.st, -1));
        out.size = S_ISDIR(facts.st.st_mode) ? 0 : static_cast<uint64_t>(facts.st.st_size);
        out.lastWrite = fsdetail::fileTimeOf(facts.st.st_mtim);
        out.attributes = facts.attributes;
        // The names are moved out of the list only now, since the lookups above still use
        // linuxName.
        out.name = std::move(e.name);
        out.linuxName = std::move(e.linuxName);
        entries.push_back(std::move(out));
    }
    if (entries.empty()) {
        // The handle's listing gives "." and ".." of any folder but a drive root.
        struct stat st;
        // An empty drive root has not even the dots to list, so it reports ERROR_NO_MORE_FILES
        // like the handle's listing. Another empty folder is a success with no entries.
        if (fstat(file->fd(), &st) == 0 && roots.holds(st)) return fail(ERROR_NO_MORE_FILES);
    }
    return succeed();
}

// Opens a subfolder relative to the parent's descriptor, so it is found even when the parent was
// renamed after it was opened. The name must be a single component; a "/" would lead further down
// or away from the parent.
HANDLE openFolderAt(HANDLE parent, const std::string& linuxName) {
    std::shared_ptr<OpenFile> folder = fileOf(parent);
    if (!folder) return INVALID_HANDLE_VALUE;
    if (!folder->isDirectory() || linuxName.empty() || linuxName.find('/') != std::string::npos)
        return failHandle(ERROR_INVALID_PARAMETER);
    // Only a name that the Windows form of its path names as it is: no character a path refuses,
    // and one that its wide form gives back unchanged.
    for (char c : linuxName) {
        if (static_cast<unsigned char>(c) < 32 || std::strchr("<>:\"|?*\\", c) != nullptr)
            return failHandle(ERROR_INVALID_NAME);
    }
    // Bytes that are not valid UTF-8 do not survive the way to wide characters and back, so the
    // Windows path of such a name would not lead to this folder.
    if (wideToUtf8(utf8ToWide(linuxName)) != linuxName) return failHandle(ERROR_INVALID_NAME);
    const std::string path = fsdetail::entryPath(folder->path(), linuxName);
    // As CreateFileW opens a folder: for reading where the user may, else for its information.
    int fd = openat(folder->fd(), linuxName.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Only a refused permission is tried again; other errors would be the same for a path
    // descriptor.
    if (fd < 0 && errno == EACCES) fd = openat(folder->fd(), linuxName.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return failHandle(errno == ENOTDIR ? ERROR_DIRECTORY : fsdetail::errorForPath(errno, path));
    // Registered without write, attribute or delete rights, so the handle serves for listing and
    // information, and SetFileTime refuses it.
    HANDLE h = registerHandle(std::make_shared<OpenFile>(fd, path, false, false, false, true, false));
    SetLastError(ERROR_SUCCESS);
    return h;
}
}  // namespace zplat
