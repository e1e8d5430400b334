/*
 * Buffers one block of a file between the network side and the disk. For a download, write
 * collects bytes and flushBuffer puts them into the file and moves the block's offset; for an
 * upload, read serves pieces from a buffer that preload fills. The factory starts a buffer at the
 * block's recorded offset, so a resumed block goes on where its record ended. The record is shared
 * with other code under recordLock, and failures of the disk or of memory end up as the task's
 * error code.
 */
#include "common/transfer/LocalMemoryFile.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "common/foundation/CLogAssist.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/ResultCodes.h"
#include "common/foundation/Utility.h"
#include "common/resources/IFile.h"
#include "common/transfer/TransTask.h"
#include "common/transfer/TransferSupport.h"
#include "common/transfer_tables/TransRecords.h"

namespace {

const char* const kModule = "LocalMemoryFile";
constexpr int kReadFailed = -9002;
constexpr int kWriteFailed = resultcode::kLocalWriteFailed;

}  // namespace

// The pointers are kept as passed and used by later calls, so block, file, task and lock must
// outlive this object.
LocalMemoryFile::LocalMemoryFile(TransBlock* block, IFile* file, TransTask* task, std::mutex* recordLock,
                                 Listener listener)
    : block_(block),
      file_(file),
      task_(task),
      recordLock_(recordLock),
      listener_(std::move(listener)),
      capacity_(0),
      bufferOffset_(0),
      bufferCount_(0),
      reached_(0) {}

// Empties the buffer into the file and only then advances the block's offset. On failure the
// offset stays, so a buffer created later from that record begins at the same place and writes the
// range again.
bool LocalMemoryFile::flushBuffer() {
    if (bufferCount_ == 0) return true;
    int64_t written = 0;
    // A short write is tried once more for the rest, then it is a failure.
    for (int attempt = 0; attempt < 2 && written < bufferCount_; ++attempt) {
        const uint32_t left = static_cast<uint32_t>(bufferCount_ - written);
        const int32_t result = file_->write(buffer_.data() + written, left, bufferOffset_ + written);
        // A zero or negative result, or one above what was asked for, ends the attempts. For 10
        // bytes, writes of 6 and then 4 succeed, while 6 and then 3 leave written at 9 and fail.
        if (result <= 0 || static_cast<uint32_t>(result) > left) break;
        written += result;
    }
    if (written != bufferCount_) {
        CLogAssist::WriteLog("LocalMemoryFile::write", __LINE__, kModule, loglevel::kError, kWriteFailed,
                             "failed to write local file %s.", wstringToAnsi(file_->localPath).c_str());
        setTaskErrorCode(task_, kWriteFailed);
        return false;
    }
    int64_t end = 0;
    {
        std::lock_guard<std::mutex> guard(*recordLock_);
        block_->offset += bufferCount_;
        end = block_->blockOffset + block_->blockSize;
    }
    bufferOffset_ += bufferCount_;
    bufferCount_ = 0;
    // Trims the next round to what is left of the block. With a buffer size of 128, say, a block
    // of 300 bytes is filled in rounds of 128, 128 and 44. The value never grows from flush to
    // flush, so buffer_ needs no resizing.
    capacity_ = std::min<int64_t>(kBufferSize, end - bufferOffset_);
    // Called after the record lock is released, so the listener may take that lock itself without
    // a deadlock.
    if (listener_.flushed) listener_.flushed();
    return true;
}

// Takes either the whole piece or reports 0; a 0 for a non-empty piece means that it was refused
// or that a flush failed. The start of the piece is implied: it follows the bytes already
// buffered, so pieces must arrive in file order.
int LocalMemoryFile::write(const uint8_t* data, uint32_t count) {
    if (count == 0) return 0;
    int64_t end = 0;
    {
        std::lock_guard<std::mutex> guard(*recordLock_);
        end = block_->blockOffset + block_->blockSize;
        if (block_->offset >= end) return 0;
    }
    if (data == nullptr) {
        CLogAssist::WriteLog("LocalMemoryFile::write", __LINE__, kModule, loglevel::kError,
                             resultcode::kInvalidArgument, "buffer is null.");
        return 0;
    }
    // Bytes past the block's end would overwrite the next block: refused, which stops the
    // transfer and leaves the block to be fetched again.
    if (bufferOffset_ + bufferCount_ + static_cast<int64_t>(count) > end) return 0;
    uint32_t taken = 0;
    while (taken < count) {
        const int64_t room = capacity_ - bufferCount_;
        const uint32_t piece = static_cast<uint32_t>(std::min<int64_t>(room, count - taken));
        if (piece > 0) {
            std::memcpy(buffer_.data() + bufferCount_, data + taken, piece);
            bufferCount_ += piece;
            taken += piece;
        }
        // Flushing as soon as the buffer is full makes room for the rest of a piece larger than
        // the buffer. As capacity_ ends at the block's end, the block's last byte also triggers
        // this flush.
        if (bufferCount_ == capacity_ && !flushBuffer()) return 0;
    }
    if (bufferCount_ > 0 && bufferOffset_ + bufferCount_ == end && !flushBuffer()) return 0;
    // Counts accepted bytes, some of which may still be in the buffer, so progress can run ahead
    // of the block's offset.
    if (listener_.progress) listener_.progress(count);
    return static_cast<int>(count);
}

bool LocalMemoryFile::preload() {
    const int64_t end = block_->blockOffset + block_->blockSize;
    const int64_t want = std::min<int64_t>(capacity_, end - bufferOffset_);
    if (want <= 0) {
        bufferCount_ = 0;
        return true;
    }
    const int32_t got = file_->read(bufferOffset_, static_cast<uint32_t>(want), buffer_.data());
    // A short read counts as a failure, because the block's range must be wholly present in the
    // file. The emptied buffer makes the next read load again instead of serving stale bytes.
    if (got != want) {
        CLogAssist::WriteLog("LocalMemoryFile::read", __LINE__, kModule, loglevel::kError, kReadFailed,
                             "failed to read local file %s.", wstringToAnsi(file_->localPath).c_str());
        setTaskErrorCode(task_, kReadFailed);
        bufferCount_ = 0;
        return false;
    }
    bufferCount_ = got;
    return true;
}

// position counts from the block's start, not the file's. Returns the bytes copied, 0 for an empty
// request or a position outside the block, and a negative code on failure.
int LocalMemoryFile::read(int64_t position, uint32_t count, uint8_t* dest) {
    if (count == 0 || position >= block_->blockSize || position < 0) return 0;
    if (dest == nullptr) {
        CLogAssist::WriteLog("LocalMemoryFile::read", __LINE__, kModule, loglevel::kError,
                             resultcode::kInvalidArgument, "buffer is null.");
        return resultcode::kFailed;
    }
    const int64_t at = block_->blockOffset + position;
    // In a block of 300 bytes at file offset 1000, a request for 100 bytes at position 250 gives
    // at 1250 and n 50.
    const int64_t n = std::min<int64_t>(count, block_->blockSize - position);
    // Outside the buffered range, forwards or backwards, the buffer is loaded afresh starting at
    // the requested byte.
    if (at < bufferOffset_ || at >= bufferOffset_ + bufferCount_) {
        bufferOffset_ = at;
        capacity_ = std::min<int64_t>(kBufferSize, block_->blockOffset + block_->blockSize - at);
        if (static_cast<int64_t>(buffer_.size()) < capacity_) {
            try {
                buffer_.resize(static_cast<size_t>(capacity_));
            } catch (const std::bad_alloc&) {
                setTaskErrorCode(task_, resultcode::kOutOfMemory);
                return resultcode::kFailed;
            }
        }
        if (!preload()) return resultcode::kFailed;
    }
    // A request that crosses the buffer's end gets only the buffered part, so the caller has to
    // ask again from position plus the returned count.
    const int64_t given = std::min<int64_t>(n, bufferOffset_ + bufferCount_ - at);
    std::memcpy(dest, buffer_.data() + (at - bufferOffset_), static_cast<size_t>(given));
    const int64_t reached = position + given;
    // reached_ is the furthest point served, so bytes read again after a step back are not
    // reported twice: after 100 bytes, a repeat from 0 reports nothing, and reading on to 150
    // reports 50.
    if (reached > reached_) {
        const int64_t delta = reached - reached_;
        reached_ = reached;
        block_->offset = block_->blockOffset + reached_;
        if (listener_.progress) listener_.progress(delta);
    }
    return static_cast<int>(given);
}

LocalMemoryFileFactory::LocalMemoryFileFactory(TransTask* task) : task_(task) {}

std::unique_ptr<LocalMemoryFile> LocalMemoryFileFactory::createLocalMemoryFile(
    TransBlock* block, IFile* file, bool forRead, LocalMemoryFile::Listener listener,
    std::mutex* recordLock) {
    // The record lock is taken further down while this one is held, so a caller must not already
    // hold recordLock, a non-recursive mutex.
    std::lock_guard<std::mutex> guard(lock_);
    std::unique_ptr<LocalMemoryFile> memory(
        new (std::nothrow) LocalMemoryFile(block, file, task_, recordLock, std::move(listener)));
    if (!memory) {
        setTaskErrorCode(task_, resultcode::kOutOfMemory);
        return nullptr;
    }
    int64_t size = 0, offset = 0;
    {
        std::lock_guard<std::mutex> record(*recordLock);
        // Size and offset are read under one lock so that they match. For a block of 300 bytes at
        // 1000 whose offset is 1100, 200 bytes remain.
        size = block->blockSize - (block->offset - block->blockOffset);
        offset = block->offset;
    }
    // An offset beyond the block's end would give a negative size; it is treated as nothing left.
    memory->capacity_ = std::max<int64_t>(0, std::min<int64_t>(size, LocalMemoryFile::kBufferSize));
    memory->bufferOffset_ = offset;
    try {
        memory->buffer_.resize(static_cast<size_t>(memory->capacity_));
    } catch (const std::bad_alloc&) {
        setTaskErrorCode(task_, resultcode::kOutOfMemory);
        return nullptr;
    }
    // Loading the first bytes here makes an unreadable file fail before any data is asked for.
    if (forRead && !memory->preload()) {
        CLogAssist::WriteLog("LocalMemoryFileFactory::createLocalMemoryFile", __LINE__, kModule,
                             loglevel::kError, kReadFailed, "failed to read file %s.",
                             wstringToAnsi(file->localPath).c_str());
        return nullptr;
    }
    return memory;
}
