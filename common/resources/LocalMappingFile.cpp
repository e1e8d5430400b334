/*
 * Writes a file through short-lived views of one file mapping. open takes the file handle and
 * builds the mapping over it, sized by the cached info.size, which also caps each write and so
 * must not change while the mapping is in use. write maps a window around its range, copies,
 * flushes and unmaps. One mutex is held through open, close and write, so the handles cannot be
 * replaced in the middle of a write.
 */
#include "common/resources/LocalMappingFile.h"

#include <cstring>

#include "common/foundation/CLogAssist.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/ResultCodes.h"
#include "common/foundation/Utility.h"
#include "platform/clock/Clock.h"

namespace {

const char kModule[] = "LocalMappingFile";
// Each failed try is followed by the pause, the last one too, so a flush that keeps failing holds
// the mutex for at least 5 x 100 ms, half a second.
const int kFlushTries = 5;
const DWORD kFlushPauseMs = 100;

// Unmaps a view however the write ends.
class ViewGuard {
public:
    explicit ViewGuard(LPVOID view) : view_(view) {}
    ~ViewGuard() {
        if (view_ != nullptr) UnmapViewOfFile(view_);
    }
    ViewGuard(const ViewGuard&) = delete;
    ViewGuard& operator=(const ViewGuard&) = delete;

private:
    LPVOID view_;
};

}  // namespace

LocalMappingFile::LocalMappingFile(const Path& path, UserContext* owner)
    : LocalFile(path, owner), allocInfo() {}

LocalMappingFile::~LocalMappingFile() {
    mappingHandle.close();
    fileHandle.close();
}

int32_t LocalMappingFile::open(int32_t writable) {
    std::lock_guard<std::mutex> lock(mappingMutex);
    if (localPath.empty()) return failWith(resultcode::kInvalidArgument);
    // write needs the allocation granularity to place its views. The constructor zeroes allocInfo,
    // so a granularity of 0 there means that open has not come this far.
    GetSystemInfo(&allocInfo);
    const DWORD access = writable != 0 ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ;
    const DWORD share = writable != 0 ? FILE_SHARE_READ : FILE_SHARE_READ | FILE_SHARE_WRITE;
    // The old mapping goes before the old file, and both before the new open, so that the new
    // handle does not meet this object's own earlier holds.
    mappingHandle.close();
    fileHandle.close();
    HANDLE file = CreateFileW(longPath(localPath).c_str(), access, share, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const int32_t code = static_cast<int32_t>(GetLastError());
        CLogAssist::WriteLog("LocalMappingFile::open", __LINE__, kModule, loglevel::kError, code,
                             "open local mapping file of %s failed.", wstringToAnsi(localPath).c_str());
        return failWith(code);
    }
    fileHandle.reset(file);
    // The size is passed as two 32-bit halves: 5 GiB, 0x140000000, gives high 1 and low
    // 0x40000000. A writable mapping larger than the file extends the file, while size 0 means the
    // file's current length and fails for an empty file.
    const uint64_t size = static_cast<uint64_t>(info.size);
    HANDLE mapping =
        CreateFileMappingW(fileHandle.get(), nullptr, writable != 0 ? PAGE_READWRITE : PAGE_READONLY,
                           static_cast<DWORD>(size >> 32), static_cast<DWORD>(size & 0xFFFFFFFFu), nullptr);
    // CreateFileMappingW reports failure as null, unlike CreateFileW with INVALID_HANDLE_VALUE,
    // hence the two different tests.
    if (mapping == nullptr) {
        const int32_t code = static_cast<int32_t>(GetLastError());
        CLogAssist::WriteLog("LocalMappingFile::open", __LINE__, kModule, loglevel::kError, code,
                             "create local mapping file of %s failed.", wstringToAnsi(localPath).c_str());
        return failWith(code);
    }
    mappingHandle.reset(mapping);
    return resultcode::kOk;
}

int32_t LocalMappingFile::close() {
    std::lock_guard<std::mutex> lock(mappingMutex);
    mappingHandle.close();
    fileHandle.close();
    return resultcode::kOk;
}

int32_t LocalMappingFile::read(const int64_t&, uint32_t, uint8_t*) { return resultcode::kNotSupported; }

int32_t LocalMappingFile::write(const uint8_t* data, uint32_t length, const int64_t& offset) {
    std::lock_guard<std::mutex> lock(mappingMutex);
    if (!mappingHandle.isOpen() || allocInfo.dwAllocationGranularity == 0)
        return failWith(resultcode::kNotOpen);
    if (data == nullptr || offset < 0) return failWith(resultcode::kInvalidArgument);
    // At or past the end nothing is written: the rest would be negative and overrun the view.
    if (offset >= info.size) return 0;
    const int64_t rest = info.size - offset;
    // With size 100, offset 90 and length 20 the rest is 10, so 10 bytes are written. Comparing in
    // 64 bits first makes the narrowing lossless, because the rest is then no larger than length.
    if (rest <= static_cast<int64_t>(length)) length = static_cast<uint32_t>(rest);
    // MapViewOfFile takes a size of 0 as "to the end of the mapping", so an empty write must not
    // reach it.
    if (length == 0) return 0;

    const uint64_t granularity = allocInfo.dwAllocationGranularity;
    // A view must start at a multiple of the granularity. With 65536, offset 70000 gives delta
    // 4464 and start 65536; the view grows by delta, and the copy begins delta bytes into it.
    const uint64_t delta = static_cast<uint64_t>(offset) % granularity;
    const uint64_t start = static_cast<uint64_t>(offset) - delta;
    // FILE_MAP_WRITE needs a mapping created as PAGE_READWRITE, so a write after a read-only open
    // fails here.
    LPVOID view = MapViewOfFile(mappingHandle.get(), FILE_MAP_WRITE, static_cast<DWORD>(start >> 32),
                                static_cast<DWORD>(start & 0xFFFFFFFFu), static_cast<SIZE_T>(length + delta));
    if (view == nullptr) {
        const int32_t code = static_cast<int32_t>(GetLastError());
        CLogAssist::WriteLog("LocalMappingFile::write", __LINE__, kModule, loglevel::kError, code,
                             "mapping local file of %s failed.", wstringToAnsi(localPath).c_str());
        return failWith(code);
    }
    ViewGuard unmap(view);
    uint8_t* target = static_cast<uint8_t*>(view) + delta;
    std::memcpy(target, data, length);

    DWORD flushError = ERROR_SUCCESS;
    // The bytes are already in the mapped pages when flushing starts, so an error from here does
    // not mean that the file is unchanged.
    for (int attempt = 0; attempt < kFlushTries; ++attempt) {
        if (FlushViewOfFile(target, length)) {
            flushError = ERROR_SUCCESS;
            break;
        }
        flushError = GetLastError();
        Sleep(kFlushPauseMs);
    }
    if (flushError != ERROR_SUCCESS) {
        CLogAssist::WriteLog("LocalMappingFile::write", __LINE__, kModule, loglevel::kError,
                             static_cast<int>(flushError), "flush local mapping file of %s failed.",
                             wstringToAnsi(localPath).c_str());
        return failWith(static_cast<int32_t>(flushError));
    }
    // Cleared so that a count cut at the end of the file is not taken for a failure.
    lastError = resultcode::kOk;
    return static_cast<int32_t>(length);
}
