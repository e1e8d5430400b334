/*
 * Implements a file on the local disk with Win32 calls and shared path helpers. Creating a file
 * and reading or setting its properties use a handle that lives for that call only, while remove,
 * rename and move work by path. Content access is different: open stores one handle in the object,
 * read and write need it and take turns on it under the mutex, and close gives it up. Failures are
 * logged in most cases and returned as a Windows code or a result code; many are also stored in
 * lastError.
 */
#include "common/resources/LocalFile.h"

#include "common/foundation/CLogAssist.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/ResultCodes.h"
#include "common/foundation/Utility.h"
#include "common/resources/FileInfoMask.h"
#include "platform/fs/FileSystem.h"

namespace {

const char kModule[] = "LocalFile";

// Joins the two 32-bit halves. The high half is widened before the shift, since shifting a 32-bit
// value by 32 is undefined. High 1 and low 2 give 4294967298.
int64_t fileTimeValue(const FILETIME& time) {
    return static_cast<int64_t>((static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
}

// The inverse of fileTimeValue: 4294967298 splits into high 1 and low 2.
FILETIME fileTimeOf(int64_t value) {
    FILETIME time;
    time.dwLowDateTime = static_cast<DWORD>(static_cast<uint64_t>(value) & 0xFFFFFFFFu);
    time.dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(value) >> 32);
    return time;
}

// A failed open of path: -9021 when the folder that should hold it is missing, else the Windows code.
int32_t openFailure(const std::wstring& path) {
    // Must run directly after the failed CreateFileW and read the error first, because the path
    // helpers below can make Windows calls that replace it.
    const DWORD error = GetLastError();
    // Windows can report this error for other reasons too, so the parent folder is checked before
    // the special code is given.
    if (error == ERROR_PATH_NOT_FOUND && !isPathExist(getParentPath(path))) return resultcode::kParentMissing;
    return static_cast<int32_t>(error);
}

}  // namespace

// The owner pointer is only stored here; the base class takes everything it needs from the path.
LocalFile::LocalFile(const Path& path, UserContext* owner) : IFile(path), context(owner) {}

LocalFile::~LocalFile() = default;

std::wstring LocalFile::longPath(const std::wstring& path) {
    if (path.size() >= 2 && path[1] == L'\\') return path;
    return L"\\\\?\\" + path;
}

// Stores and returns the code, so a failing branch can do both in one statement. Callers fetch
// GetLastError before logging, as the log call could change it.
int32_t LocalFile::failWith(int32_t code) {
    lastError = code;
    return code;
}

// Makes sure the file exists with exactly the given size. An existing file is not emptied first:
// with size 100, a file of 300 bytes keeps its first 100 and one of 40 bytes grows to 100. The
// guard closes the handle on every return.
int32_t LocalFile::create(const std::wstring& path, const int64_t& size) {
    if (path.empty() || size < 0) return resultcode::kInvalidArgument;
    HandleGuard file(CreateFileW(longPath(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.isOpen()) {
        const int32_t code = openFailure(path);
        CLogAssist::WriteLog("LocalFile::create", __LINE__, kModule, loglevel::kError, code,
                             "CreateFile %s failed.", wstringToAnsi(path).c_str());
        return code;
    }
    LARGE_INTEGER distance;
    distance.QuadPart = size;
    // SetEndOfFile cuts or extends at the current file pointer, so the pointer has to be moved to
    // size first.
    if (!SetFilePointerEx(file.get(), distance, nullptr, FILE_BEGIN)) {
        const int32_t code = static_cast<int32_t>(GetLastError());
        CLogAssist::WriteLog("LocalFile::create", __LINE__, kModule, loglevel::kError, code,
                             "SetFilePointerEx %s failed.", wstringToAnsi(path).c_str());
        return code;
    }
    if (!SetEndOfFile(file.get())) {
        const int32_t code = static_cast<int32_t>(GetLastError());
        CLogAssist::WriteLog("LocalFile::create", __LINE__, kModule, loglevel::kError, code,
                             "SetEndOfFile %s failed.", wstringToAnsi(path).c_str());
        return code;
    }
    return resultcode::kOk;
}

// Fills id, times and size from an open handle. The type is written only for folders and drive
// roots; for a plain file out.type keeps the value the caller passed in, so start from a default
// record.
int32_t LocalFile::getPropertyByPath(const std::wstring& path, FILE_DIR_INFO& out) {
    if (path.empty()) return resultcode::kInvalidArgument;
    DWORD flags = FILE_ATTRIBUTE_NORMAL;
    std::wstring opened = path;
    if (isDriveRoot(path)) {
        // "X:" alone would name the volume once prefixed; its root folder is meant.
        if (opened.size() == 2) opened += L"\\";
        out.type = FILE_TYPE_DIR;
        // CreateFileW opens a directory only with this flag; without it the call fails for drive
        // roots and folders.
        flags |= FILE_FLAG_BACKUP_SEMANTICS;
    } else if (isDirectory(path)) {
        out.type = FILE_TYPE_DIR;
        flags |= FILE_FLAG_BACKUP_SEMANTICS;
    }
    // Sharing for writing lets the properties be read while another handle has the file open for
    // writing.
    HandleGuard file(CreateFileW(longPath(opened).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, flags, nullptr));
    if (!file.isOpen()) {
        const int32_t code = openFailure(path);
        CLogAssist::WriteLog("LocalFile::getPropertyByPath", __LINE__, kModule, loglevel::kError, code,
                             "get id %s failed, open handle failed.", wstringToAnsi(path).c_str());
        return code;
    }
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(file.get(), &information)) {
        const int32_t code = static_cast<int32_t>(GetLastError());
        CLogAssist::WriteLog("LocalFile::getPropertyByPath", __LINE__, kModule, loglevel::kError, code,
                             "GetFileInformationByHandle of %s failed.", wstringToAnsi(path).c_str());
        return code;
    }
    // The file index serves as the id. It identifies a file only within its volume, so ids from
    // two drives can be equal. High 2 and low 5 give 8589934597.
    out.id = static_cast<int64_t>((static_cast<uint64_t>(information.nFileIndexHigh) << 32) |
                                  information.nFileIndexLow);
    out.createdAt = fileTimeValue(information.ftCreationTime);
    out.modifiedAt = fileTimeValue(information.ftLastWriteTime);
    out.size = static_cast<int64_t>((static_cast<uint64_t>(information.nFileSizeHigh) << 32) |
                                    information.nFileSizeLow);
    return resultcode::kOk;
}

int32_t LocalFile::remove() {
    if (localPath.empty()) return failWith(resultcode::kInvalidArgument);
    // Checked up front so that a missing file gives kItemMissing and not whatever code removePath
    // would return.
    if (!isPathExist(localPath)) {
        CLogAssist::WriteLog("LocalFile::remove", __LINE__, kModule, loglevel::kError,
                             resultcode::kItemMissing, "remove local file %s failed, file not exist.",
                             wstringToAnsi(localPath).c_str());
        return failWith(resultcode::kItemMissing);
    }
    const int32_t code = removePath(localPath);
    if (code != 0) {
        CLogAssist::WriteLog("LocalFile::remove", __LINE__, kModule, loglevel::kError, code,
                             "remove local file %s failed.", wstringToAnsi(localPath).c_str());
        return failWith(code);
    }
    return resultcode::kOk;
}

int32_t LocalFile::rename(const std::wstring& newName) {
    if (localPath.empty() || newName.empty()) return failWith(resultcode::kInvalidArgument);
    // The comparison is exact and case-sensitive: renaming a.txt to a.txt is refused, while a.txt
    // to A.txt goes on to movePath.
    if (newName == getFileName(localPath)) {
        CLogAssist::WriteLog("LocalFile::rename", __LINE__, kModule, loglevel::kError,
                             resultcode::kNameExists, "rename local file %s failed, same path exist.",
                             wstringToAnsi(localPath).c_str());
        return failWith(resultcode::kNameExists);
    }
    const int32_t code = movePath(localPath, getParentPath(localPath) + L"\\" + newName);
    if (code != 0) {
        CLogAssist::WriteLog("LocalFile::rename", __LINE__, kModule, loglevel::kError, code,
                             "rename local file %s failed.", wstringToAnsi(localPath).c_str());
        return failWith(code);
    }
    // Reached only after the move succeeded, so a failed rename leaves the cached name as it was.
    info.name = newName;
    return resultcode::kOk;
}

int32_t LocalFile::move(const Path& destFolder, bool) {
    if (localPath.empty() || destFolder.localPath.empty()) return failWith(resultcode::kInvalidArgument);
    // Compares the folders as text. Moving C:\a\x.txt to C:\a is refused before the disk is
    // touched.
    if (getParentPath(localPath) == destFolder.localPath) {
        CLogAssist::WriteLog("LocalFile::move", __LINE__, kModule, loglevel::kError, resultcode::kNameExists,
                             "move local file %s failed, same path exist.", wstringToAnsi(localPath).c_str());
        return failWith(resultcode::kNameExists);
    }
    const int32_t code = movePath(localPath, destFolder.localPath + L"\\" + getFileName(localPath));
    if (code != 0) {
        CLogAssist::WriteLog("LocalFile::move", __LINE__, kModule, loglevel::kError, code,
                             "move local file %s failed.", wstringToAnsi(localPath).c_str());
        return failWith(code);
    }
    // The cached parent is the id carried by destFolder, so it is only as good as the id the
    // caller put in that Path.
    info.parent = destFolder.id;
    return resultcode::kOk;
}

// False has two meanings: with an empty path lastError becomes kInvalidArgument, while for a file
// that is simply absent lastError is not set here.
bool LocalFile::isExist() {
    if (localPath.empty()) {
        lastError = resultcode::kInvalidArgument;
        return false;
    }
    return isPathExist(localPath);
}

int32_t LocalFile::open(int32_t mode) {
    if (localPath.empty()) return failWith(resultcode::kInvalidArgument);
    // A second open keeps the existing handle and ignores the new mode. To go from reading to
    // writing, call close first.
    if (handle.isOpen()) return resultcode::kOk;
    DWORD access = GENERIC_READ;
    DWORD share = FILE_SHARE_READ;
    // Mode 0 reads and tolerates writers, mode 1 reads and writes while others may only read, and
    // any other mode reads and keeps writers out. If one object has the file open in mode 1,
    // another can open it in mode 0, but mode 2 fails with a sharing violation.
    if (mode == 0) {
        share = FILE_SHARE_READ | FILE_SHARE_WRITE;
    } else if (mode == 1) {
        access = GENERIC_READ | GENERIC_WRITE;
    }
    // OPEN_EXISTING never creates the file; a missing one is a failure with the plain Windows
    // code.
    HANDLE opened = CreateFileW(longPath(localPath).c_str(), access, share, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (opened == INVALID_HANDLE_VALUE) {
        const int32_t code = static_cast<int32_t>(GetLastError());
        CLogAssist::WriteLog("LocalFile::open", __LINE__, kModule, loglevel::kError, code,
                             "open file of %s failed.", wstringToAnsi(localPath).c_str());
        return failWith(code);
    }
    handle.reset(opened);
    return resultcode::kOk;
}

// Succeeds even when nothing is open, because the guard ignores an empty handle.
int32_t LocalFile::close() {
    handle.close();
    return resultcode::kOk;
}

int32_t LocalFile::read(const int64_t& offset, uint32_t length, uint8_t* buffer) {
    // Seek and read share the handle's single file pointer. The lock keeps them together, or
    // another thread's seek could come between and the data would come from the wrong offset.
    std::lock_guard<std::mutex> lock(mutex);
    if (!handle.isOpen()) return failWith(resultcode::kNotOpen);
    if (buffer == nullptr) return failWith(resultcode::kInvalidArgument);
    LARGE_INTEGER distance;
    distance.QuadPart = offset;
    if (!SetFilePointerEx(handle.get(), distance, nullptr, FILE_BEGIN)) {
        const int32_t code = static_cast<int32_t>(GetLastError());
        CLogAssist::WriteLog("LocalFile::read", __LINE__, kModule, loglevel::kError, code,
                             "seek file of %s failed.", wstringToAnsi(localPath).c_str());
        return failWith(code);
    }
    // Repeats until length bytes have arrived or the file ends. For a file of 100 bytes, offset 80
    // and length 50, the first ReadFile yields 20, the second 0, and the result is 20. A short
    // count therefore means the end of the file, not a failure.
    uint32_t total = 0;
    while (total < length) {
        DWORD done = 0;
        if (!ReadFile(handle.get(), buffer + total, length - total, &done, nullptr)) {
            const int32_t code = static_cast<int32_t>(GetLastError());
            CLogAssist::WriteLog("LocalFile::read", __LINE__, kModule, loglevel::kError, code,
                                 "read file of %s failed.", wstringToAnsi(localPath).c_str());
            return failWith(code);
        }
        if (done == 0) break;  // the end of the file
        total += done;
    }
    // Counts and Windows codes share the return value: 5 can mean five bytes or
    // ERROR_ACCESS_DENIED. Clearing lastError on success is what lets a caller tell them apart.
    lastError = resultcode::kOk;
    return static_cast<int32_t>(total);
}

int32_t LocalFile::write(const uint8_t* data, uint32_t length, const int64_t& offset) {
    // The same mutex as in read, so a write cannot move the file pointer in the middle of a read
    // loop.
    std::lock_guard<std::mutex> lock(mutex);
    if (!handle.isOpen()) return failWith(resultcode::kNotOpen);
    if (data == nullptr) return failWith(resultcode::kInvalidArgument);
    LARGE_INTEGER distance;
    distance.QuadPart = offset;
    // The offset may lie past the end of the file; the seek still succeeds and the write then
    // extends the file.
    if (!SetFilePointerEx(handle.get(), distance, nullptr, FILE_BEGIN)) {
        const int32_t code = static_cast<int32_t>(GetLastError());
        CLogAssist::WriteLog("LocalFile::write", __LINE__, kModule, loglevel::kError, code,
                             "seek file of %s failed.", wstringToAnsi(localPath).c_str());
        return failWith(code);
    }
    DWORD done = 0;
    // One call with no loop, unlike read. The count returned is what Windows reports as written,
    // so callers should compare it with length.
    if (!WriteFile(handle.get(), data, length, &done, nullptr)) {
        const int32_t code = static_cast<int32_t>(GetLastError());
        CLogAssist::WriteLog("LocalFile::write", __LINE__, kModule, loglevel::kError, code,
                             "write file of %s failed.", wstringToAnsi(localPath).c_str());
        return failWith(code);
    }
    lastError = resultcode::kOk;
    return static_cast<int32_t>(done);
}

int32_t LocalFile::getProperty(FILE_DIR_INFO& out, const int32_t& mask) {
    if (localPath.empty()) return failWith(resultcode::kInvalidArgument);
    // Reading into a local record means a failure changes neither out nor the cached info. Its
    // default type also covers plain files, for which getPropertyByPath sets none.
    FILE_DIR_INFO read;
    const int32_t code = getPropertyByPath(localPath, read);
    if (code != resultcode::kOk) {
        CLogAssist::WriteLog("LocalFile::getProperty", __LINE__, kModule, loglevel::kError, code,
                             "get property of %s failed.", wstringToAnsi(localPath).c_str());
        return code;
    }
    // The type is copied whatever the mask says. The other four go to both out and the cache when
    // their bit is set, and bits such as FIELD_NAME have no effect here.
    out.type = info.type = read.type;
    if (mask & FIELD_ID) out.id = info.id = read.id;
    if (mask & FIELD_SIZE) out.size = info.size = read.size;
    if (mask & FIELD_CREATED_AT) out.createdAt = info.createdAt = read.createdAt;
    if (mask & FIELD_MODIFIED_AT) out.modifiedAt = info.modifiedAt = read.modifiedAt;
    return resultcode::kOk;
}

int32_t LocalFile::setProperty(const FILE_DIR_INFO& from, const int32_t& mask) {
    // The two times are set together or not at all. A mask of 0x20 or 0x40 alone returns success
    // without touching the file; 0x60 or -1 goes on.
    if (!(mask & FIELD_CREATED_AT) || !(mask & FIELD_MODIFIED_AT)) return resultcode::kOk;
    // Both times must be positive, which rules out the 0 and -1 that records use for a time not
    // set.
    if (from.createdAt <= 0 || from.modifiedAt <= 0) return resultcode::kInvalidArgument;
    HandleGuard file(CreateFileW(longPath(localPath).c_str(), GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.isOpen()) {
        const int32_t code = static_cast<int32_t>(GetLastError());
        CLogAssist::WriteLog("LocalFile::setProperty", __LINE__, kModule, loglevel::kError, code,
                             "CreateFile %s failed.", wstringToAnsi(localPath).c_str());
        return code;
    }
    const FILETIME created = fileTimeOf(from.createdAt);
    const FILETIME modified = fileTimeOf(from.modifiedAt);
    // The null argument leaves the last access time as it is. The handle needs write access for
    // this call.
    if (!SetFileTime(file.get(), &created, nullptr, &modified)) {
        const int32_t code = static_cast<int32_t>(GetLastError());
        CLogAssist::WriteLog("LocalFile::setProperty", __LINE__, kModule, loglevel::kError, code,
                             "set local file of %s attributes failed.", wstringToAnsi(localPath).c_str());
        return code;
    }
    return resultcode::kOk;
}
