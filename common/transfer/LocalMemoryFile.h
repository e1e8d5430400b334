#pragma once
// The block buffer between a transmitter and its local file: for a download it gathers the bytes
// of one block and writes them to the (mapped) file in pieces of at most 10 MiB, moving the block's
// offset, and with it the resume point, only once bytes have reached the file; for an upload it
// reads the range of one request from the file in pieces of at most 10 MiB. One memory file serves
// one request and is used by one thread; the block's offset is changed under the resume record's
// lock, which the table takes too when it stores the record.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class IFile;
class TransTask;
struct TransBlock;

class LocalMemoryFile {
public:
    // What the memory file tells its transmitter: bytes accepted (download) or handed on (upload),
    // and, for a download, that a piece reached the file and the block's offset moved.
    struct Listener {
        std::function<void(int64_t count)> progress;
        std::function<void()> flushed;
    };

    // The most a buffer holds.
    static constexpr int64_t kBufferSize = 10485760;

    LocalMemoryFile(TransBlock* block, IFile* file, TransTask* task, std::mutex* recordLock, Listener listener);
    LocalMemoryFile(const LocalMemoryFile&) = delete;
    LocalMemoryFile& operator=(const LocalMemoryFile&) = delete;

    // Download side: takes count bytes; count when accepted, 0 when the block is already whole,
    // the data is null, or the file cannot be written (which stops the transfer; the task then
    // holds -9003). Bytes beyond the block's end are refused the same way.
    int write(const uint8_t* data, uint32_t count);
    // Upload side: up to count bytes of the range from position (bytes from the range's first
    // byte) into dest; the count given, 0 at the range's end, or -1 when the file cannot be read
    // (the task then holds -9002). Reading a position again after a rewind counts no new progress.
    int read(int64_t position, uint32_t count, uint8_t* dest);

    // Fills the buffer from the file at the block's offset (upload); false when the read failed.
    bool preload();

    int64_t buffered() const { return bufferCount_; }

private:
    friend class LocalMemoryFileFactory;

    // Writes the buffer to the file at its offset; false (task error -9003) when that fails.
    bool flushBuffer();

    TransBlock* block_;
    IFile* file_;
    TransTask* task_;
    std::mutex* recordLock_;
    Listener listener_;
    std::vector<uint8_t> buffer_;
    int64_t capacity_;
    int64_t bufferOffset_;  // file position of the buffer's first byte
    int64_t bufferCount_;   // bytes in the buffer
    int64_t reached_;       // upload: the furthest position handed on, for progress
};

// Makes the memory files of one transmitter: a buffer of the block's size, at most 10 MiB.
class LocalMemoryFileFactory {
public:
    explicit LocalMemoryFileFactory(TransTask* task);
    // A memory file for the block, or null (the task then holds -9201, or -9002 when forRead and
    // the first piece cannot be read).
    // recordLock guards the block's fields (the resume record's lock, or the range's own).
    std::unique_ptr<LocalMemoryFile> createLocalMemoryFile(TransBlock* block, IFile* file, bool forRead,
                                                           LocalMemoryFile::Listener listener, std::mutex* recordLock);

private:
    TransTask* task_;
    std::mutex lock_;
};
