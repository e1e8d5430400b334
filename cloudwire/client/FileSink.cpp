/*
 * Streams a reply into a temporary file that takes the target's name only on commit. The order is
 * open(), any number of write() calls, then commit(); destroying the sink earlier drops the
 * temporary file. The handle carries the state: once it is invalid, write() takes nothing and
 * discard() does nothing, so the destructor is harmless after a commit.
 */
#include "cloudwire/client/FileSink.h"

#include "platform/fs/FileSystem.h"
#include "platform/win/Handle.h"

FileSink::FileSink(const std::wstring& targetPath)
    : target_(targetPath),
      temp_(targetPath + L".zivra-part"),
      handle_(INVALID_HANDLE_VALUE),
      failed_(false) {}

FileSink::~FileSink() { discard(); }

bool FileSink::open() {
    // What comes down lands in the user's data (the metadata database, pictures, thumbnails,
    // packages): the owner's alone before its first byte. A link in its place is not written through.
    if (!zplat::createOwnerOnlyFile(temp_)) return false;
    handle_ =
        CreateFileW(temp_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    return handle_ != INVALID_HANDLE_VALUE;
}

int FileSink::write(const void* data, unsigned length, DATA_BUFFER_STRU* sink) {
    FileSink* self = static_cast<FileSink*>(sink);
    if (self == nullptr || data == nullptr || self->handle_ == INVALID_HANDLE_VALUE) return 0;
    const char* bytes = static_cast<const char*>(data);
    unsigned left = length;
    while (left > 0) {
        DWORD written = 0;
        // A write may take only part of the block, hence the loop; success with zero bytes counts
        // as failure, or the loop would never end.
        if (!WriteFile(self->handle_, bytes, left, &written, nullptr) || written == 0) {
            self->failed_ = true;
            return 0;
        }
        bytes += written;
        left -= written;
    }
    self->length += length;
    return static_cast<int>(length);
}

void FileSink::close() {
    if (handle_ == INVALID_HANDLE_VALUE) return;
    CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
}

bool FileSink::commit() {
    if (handle_ == INVALID_HANDLE_VALUE || failed_) {
        discard();
        return false;
    }
    // The handle was opened without sharing, so it must be closed before the move.
    const bool flushed = FlushFileBuffers(handle_) != FALSE;
    close();
    if (!flushed || !MoveFileExW(temp_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        // Deleted directly, because discard() returns early once close() has cleared the handle.
        DeleteFileW(temp_.c_str());
        return false;
    }
    return true;
}

void FileSink::discard() {
    if (handle_ == INVALID_HANDLE_VALUE) return;
    close();
    DeleteFileW(temp_.c_str());
}
