/*
 * Downloads one remote file into a temporary file and gives it its final name once it is found
 * whole. transmit prepares the names, the resume record and the temporary file; planBlocks then
 * fetches a first block alone to measure speed and cuts the rest into blocks, which one or two
 * threads take from pendingBlocks. finish closes the file, lets finishDownload check and rename
 * it, and deletes the record only on success. The threads share the blocks under record->lock and
 * the queue under lock. Errors travel through the task, where one thread's failure also stops the
 * other.
 */
#include "common/transfer/RestDownload.h"

#include <algorithm>
#include <list>
#include <new>
#include <thread>
#include <vector>

#include "cloudwire/model/Configure.h"
#include "common/foundation/CLogAssist.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/ResultCodes.h"
#include "common/foundation/Utility.h"
#include "common/resources/FileInfoMask.h"
#include "common/resources/LocalFile.h"
#include "common/resources/LocalMappingFile.h"
#include "common/resources/LocalNameCheck.h"
#include "common/resources/RestFile.h"
#include "common/session/ConfigureMgr.h"
#include "common/session/FilterMgr.h"
#include "common/session/PathMgr.h"
#include "common/session/UserContext.h"
#include "common/transfer/ITransmitNotify.h"
#include "common/transfer/LocalFingerprint.h"
#include "common/transfer/LocalMemoryFile.h"
#include "common/transfer/TransTask.h"
#include "common/transfer/TransferSpeedMeter.h"
#include "common/transfer/TransferSupport.h"
#include "common/transfer_tables/TransDataTable.h"
#include "common/transfer_tables/TransRecords.h"
#include "platform/clock/Clock.h"

namespace {

const char* const kModule = "RestDownload";
constexpr int64_t kTwoThreadSize = 104857600;
// Windows' ERROR_ALREADY_EXISTS; finishDownload treats 80, ERROR_FILE_EXISTS, the same way.
constexpr int kTargetExists = 183;
// libcurl's CURLE_PARTIAL_FILE. threadDownloadBlock also sets it itself when a request reports
// success but the block's offset is not at its end.
constexpr int kRangeShort = resultcode::curlError(18);
// libcurl's CURLE_RANGE_ERROR, for a server that did not honour the requested range.
constexpr int kRangeIgnored = resultcode::curlError(33);

// The stop test of a ranged download: the task was cancelled or failed elsewhere.
int abortWhenStopped(void* data, int64_t, int64_t, int64_t, int64_t) {
    // Both threads test the same task, so a block that fails in one also ends the request still
    // running in the other.
    auto* task = static_cast<CQorvTask*>(data);
    return task != nullptr && (task->IsCancel() || task->GetErrorCode() != 0) ? -100 : 0;
}

int writeToMemoryFile(const void* source, unsigned count, DATA_BUFFER_STRU* target) {
    // The memory file that threadDownloadBlock passes to download comes back here as target->data.
    // The result is the number of bytes taken, so 0 for a non-empty piece means it was refused.
    auto* memory = static_cast<LocalMemoryFile*>(static_cast<void*>(target->data));
    return memory != nullptr ? memory->write(static_cast<const uint8_t*>(source), count) : 0;
}

}  // namespace

class RestDownload::Impl : public ITransmit {
public:
    Impl(UserContext* owner, TransTask* transTask)
        : ITransmit(transTask), task(transTask), context(owner), factory(transTask) {}
    // The threads work on this object's members, so they must end before those are destroyed;
    // destroying a std::thread that is still joinable would also call std::terminate.
    ~Impl() override { joinThreads(); }

    void transmit() override;
    void finish() override;

    int prepareDownload();
    int download();
    bool planBlocks();
    void downloadBlocks();
    bool threadDownloadBlock(int index);
    int finishDownload();
    int getThreadCount();

private:
    std::mutex& recordLock() { return record ? record->lock : recordLockStandIn; }
    void storeRecord();
    void joinThreads();
    void reportProgress();
    void fail(int code, bool retry = false);
    // The remote file still is the version the record's blocks came from.
    bool sameVersion(const FILE_DIR_INFO& remote);

    TransTask* task;
    UserContext* context;
    std::shared_ptr<IFile> remoteFile;
    std::shared_ptr<LocalMappingFile> localFile;
    std::vector<std::thread> threads;
    std::mutex recordLockStandIn;  // the memory files' lock until the record is read
    LocalMemoryFileFactory factory;
    int blockCount = 0;
    // Indexes into record->blocks still to be fetched. planBlocks fills it before the threads
    // start; from then on it is guarded by lock.
    std::list<int> pendingBlocks;
    std::mutex lock;
    // The same object as the item's data. It is null until prepareDownload has read it, which is
    // why finish tests it.
    std::shared_ptr<st_AsyncTransDataNode> record;
    std::wstring tempPath;
    std::wstring finalPath;
    // The server's version as prepareDownload saw it; finishDownload checks the content against
    // this fingerprint.
    FILE_DIR_INFO remoteInfo;
    Configure settings;
    // An earlier try gave the file its final name but ended before its record went.
    bool finishedBefore = false;
};

// Records a failure on the task; code 0 is ignored. A retry is asked for only while the task has
// no error yet, so a later retryable failure takes the plain path and does not reopen a task that
// has already failed.
void RestDownload::Impl::fail(int code, bool retry) {
    if (task == nullptr || code == 0) return;
    if (retry && task->GetErrorCode() == 0) {
        task->failForRetry(code);
    } else {
        setTaskErrorCode(task, code);
    }
}

// Call this without holding record->lock: the table takes that lock while storing, and a
// std::mutex cannot be taken twice by one thread. This is why the callers close their guarded
// scopes first.
void RestDownload::Impl::storeRecord() {
    if (serializer_ != nullptr && record) serializer_->replaceNode(record);
}

// Emptying the vector makes a second call do nothing, so download and the destructor can both call
// it.
void RestDownload::Impl::joinThreads() {
    for (auto& t : threads) {
        if (t.joinable()) t.join();
    }
    threads.clear();
}

void RestDownload::Impl::reportProgress() {
    int64_t done = 0;
    {
        std::lock_guard<std::mutex> guard(recordLock());
        for (int i = 0; record && i < record->blockNum; ++i)
            done += record->blocks[i].offset - record->blocks[i].blockOffset;
    }
    // The lock is released before the listeners run, so one that takes it does not deadlock. With
    // two threads at work these calls can overlap.
    for (const auto& notify : notifies_) notify->notifyProgress(this, done, 0, 0);
}

// A download limit that is set but lies below MultiThreadsSpeedLimit forces one thread. Otherwise
// size decides: exactly 104857600 bytes (100 MiB) still gets one thread, one byte more gets two.
int RestDownload::Impl::getThreadCount() {
    const int64_t limit =
        settings.PooledSpeedLimit.UseSpeedLimit ? settings.PooledSpeedLimit.MaxDownloadSpeed : 0;
    if (limit > 0 && limit < settings.MultiThreadsSpeedLimit) return 1;
    return task->getDetailNode()->size > kTwoThreadSize ? 2 : 1;
}

// Takes record->lock itself, so the caller must not hold it. A changed modification time is enough
// to refuse; fingerprints are compared only when both sides have one, since a missing one proves
// nothing.
bool RestDownload::Impl::sameVersion(const FILE_DIR_INFO& remote) {
    std::lock_guard<std::mutex> guard(record->lock);
    if (record->mtime != remote.modifiedAt) return false;
    const bool bothHaveDigest =
        !record->fingerprint.fingerprint.empty() && !remote.fingerprint.fingerprint.empty();
    if (bothHaveDigest && (record->fingerprint.algorithm != remote.fingerprint.algorithm ||
                           record->fingerprint.fingerprint != remote.fingerprint.fingerprint)) {
        return false;
    }
    // The furthest end of the planned blocks must fit the present file: a plan reaching byte 300
    // is refused when the server now reports 200 bytes.
    int64_t planned = 0;
    for (int i = 0; i < record->blockNum; ++i) {
        planned = std::max(planned, record->blocks[i].blockOffset + record->blocks[i].blockSize);
    }
    return record->blockNum == 0 || planned <= remote.size;
}

int RestDownload::Impl::prepareDownload() {
    std::shared_ptr<st_AsyncTransDetailNode>& item = task->getDetailNode();
    if (!item || !item->root) return resultcode::kInvalidArgument;
    if (ConfigureMgr* configure = context ? context->getConfigureMgr() : nullptr) {
        // A copy is kept, so a later change to the shared configuration does not alter the sizes
        // and limits of a running download.
        if (Configure* c = configure->getConfigure()) settings = *c;
    }
    applyTransferDefaults(settings);
    FilterMgr* filter = context ? context->getFilterMgr() : nullptr;
    if (filter != nullptr && filter->isFiltered(item->name)) return resultcode::kInvalidName;
    // Both local names are built from the server's name through the one check; nothing is
    // written for a name it refuses.
    if (makeSafeLocalPath(context, item->parent, item->name, finalPath) != 0 ||
        makeSafeLocalPath(context, item->parent, item->name + L".tmp", tempPath) != 0) {
        CLogAssist::WriteLog("RestDownload::Impl::prepareDownload", __LINE__, kModule, loglevel::kError,
                             resultcode::kInvalidName, "refused the local name %s.",
                             wstringToAnsi(item->name).c_str());
        return resultcode::kInvalidName;
    }
    PathMgr* paths = context ? context->getPathMgr() : nullptr;
    Path local = paths ? paths->makePath() : Path();
    local.localPath = tempPath;
    localFile.reset(new (std::nothrow) LocalMappingFile(local, context));
    if (!localFile) return resultcode::kInvalidArgument;
    Path remote = paths ? paths->makePath() : Path();
    int64_t id = -1;
    if (!readInt64(item->source, id)) return resultcode::kInvalidArgument;
    remote.id = id;
    remote.ownerId = item->root->userId;
    remoteFile.reset(new (std::nothrow) RestFile(remote, context));
    if (!remoteFile) return resultcode::kInvalidArgument;

    std::shared_ptr<st_AsyncTransDataNode> node;
    const int read = serializer_ ? serializer_->getNode(item->root->groupId, item->source, node)
                                 : resultcode::kOutOfMemory;
    if (read != 0 || !node) {
        CLogAssist::WriteLog("RestDownload::Impl::prepareDownload", __LINE__, kModule, loglevel::kError, read,
                             "failed to get data node from database, group is %s, source is %s.",
                             wstringToAnsi(item->root->groupId).c_str(), wstringToAnsi(item->source).c_str());
        return read != 0 ? read : resultcode::kOutOfMemory;
    }
    // Item and transmitter share one record, so offsets moved by the download are seen through the
    // item too.
    item->data = node;
    record = node;

    // The server's present version: its size is what is fetched, its time and fingerprint tell a
    // resumed download whether its blocks still belong to it.
    auto* rest = dynamic_cast<RestFile*>(remoteFile.get());
    const int asked = rest->getContentProperty(remoteInfo, FIELD_ALL);
    if (asked != 0) return asked;
    remoteInfo = rest->getInfo(FIELD_ALL);
    // Resuming needs all three: planned blocks, the temporary file holding their bytes, and an
    // unchanged remote version. Without any one of them the stored offsets say nothing about
    // usable data.
    const bool resumable = record->blockNum > 0 && isPathExist(tempPath) && sameVersion(remoteInfo);
    // The temporary file is gone because an earlier try renamed it and was stopped before its
    // record went: when the file under the final name holds the server's content, the download
    // is done and nothing is fetched again.
    if (record->blockNum > 0 && !isPathExist(tempPath) && isPathExist(finalPath)) {
        const Fingerprint& wanted = remoteInfo.fingerprint;
        FILE_DIR_INFO onDisk;
        // The sizes are compared before the fingerprint, so a file of another length is not read
        // through. Without a SHA1 or MD5 value from the server no match can be shown, and the
        // normal path is taken.
        if ((wanted.algorithm == Fingerprint::SHA1 || wanted.algorithm == Fingerprint::MD5) &&
            !wanted.fingerprint.empty() && LocalFile::getPropertyByPath(finalPath, onDisk) == 0 &&
            onDisk.size == remoteInfo.size) {
            Fingerprint held;
            held.algorithm = wanted.algorithm;
            if (computeFingerprint(held, finalPath, task) == 0 && held.fingerprint == wanted.fingerprint) {
                CLogAssist::WriteLog("RestDownload::Impl::prepareDownload", __LINE__, kModule,
                                     loglevel::kEvent, resultcode::kOk,
                                     "%s already holds the server's content.",
                                     wstringToAnsi(finalPath).c_str());
                // transmit then skips download, and finishDownload returns 0 at once, so finish
                // deletes the leftover record.
                finishedBefore = true;
                item->size = remoteInfo.size;
                for (const auto& notify : notifies_) notify->notifyProgress(this, item->size, 0, 0);
                return 0;
            }
        }
    }
    if (!resumable && record->blockNum > 0) {
        CLogAssist::WriteLog("RestDownload::Impl::prepareDownload", __LINE__, kModule, loglevel::kEvent,
                             resultcode::kOk,
                             "the remote file of %s changed or its temporary file is gone, starting over.",
                             wstringToAnsi(finalPath).c_str());
    }
    {
        std::lock_guard<std::mutex> guard(record->lock);
        // The old plan is dropped under the same lock that stores the new version, so time,
        // fingerprint and blocks change together for other users of the record.
        if (!resumable) record->releaseBlocks();
        record->mtime = remoteInfo.modifiedAt;
        record->fingerprint = remoteInfo.fingerprint;
    }
    item->size = remoteInfo.size;
    FILE_DIR_INFO sized;
    sized.size = item->size;
    localFile->setInfo(sized, FIELD_SIZE);
    remoteFile->setInfo(sized, FIELD_SIZE);
    // A resumed download returns before the create call, because its temporary file already holds
    // the bytes fetched earlier.
    if (resumable) return 0;
    const int created = LocalFile::create(tempPath, item->size);
    if (created != 0) {
        CLogAssist::WriteLog("RestDownload::Impl::prepareDownload", __LINE__, kModule, loglevel::kError,
                             created, "create the empty file %s failed.", wstringToAnsi(tempPath).c_str());
        return created;
    }
    return 0;
}

// Fetches what is left of one block and returns true only when its offset has reached its end. It
// runs on the calling thread for the first block and on the worker threads for the others;
// failures are put on the task as well as returned.
bool RestDownload::Impl::threadDownloadBlock(int index) {
    auto* rest = dynamic_cast<RestFile*>(remoteFile.get());
    if (rest == nullptr) {
        fail(resultcode::kInvalidArgument);
        return false;
    }
    TransBlock* block = nullptr;
    int64_t from = 0, end = 0;
    {
        std::lock_guard<std::mutex> guard(record->lock);
        // The pointer is used after the lock is released. This holds because planBlocks allocates
        // blocks only while no worker thread is running.
        block = &record->blocks[index];
        from = block->offset;
        end = block->blockOffset + block->blockSize;
    }
    // A block already whole has nothing left to fetch: it is done, not failed.
    if (from >= end) {
        std::lock_guard<std::mutex> guard(record->lock);
        block->flag = 1;
        return true;
    }
    LocalMemoryFile::Listener listener;
    // Called when a piece has reached the file: the new offset is stored first, so an interruption
    // loses at most what was still in the buffer, and then progress is reported. Both calls take
    // the record's lock.
    listener.flushed = [this] {
        storeRecord();
        reportProgress();
    };
    std::unique_ptr<LocalMemoryFile> memory =
        factory.createLocalMemoryFile(block, localFile.get(), false, listener, &record->lock);
    if (!memory) {
        fail(resultcode::kFailed);
        return false;
    }
    const uint64_t started = GetTickCount64();
    // Only the missing part is requested: a block covering bytes 0 to 100 with its offset at 40
    // asks for 60 bytes from 40.
    int result = rest->download(writeToMemoryFile, memory.get(), from, end - from, abortWhenStopped, task);
    int64_t reached = 0;
    {
        std::lock_guard<std::mutex> guard(record->lock);
        reached = block->offset;
    }
    TransferSpeedMeter::downloads().update(reached - block->blockOffset, started);
    // Only a block whose every byte arrived and reached the file is done: a short reply, a reply
    // without the range or a body that ran past it leaves the block to be fetched again.
    if (result == 0 && reached != end) result = kRangeShort;
    if (result != 0) {
        if (!task->IsCancel()) {
            CLogAssist::WriteLog("RestDownload::Impl::threadDownloadBlock", __LINE__, kModule,
                                 loglevel::kError, result, "read remote file of %s failed.",
                                 wstringToAnsi(tempPath).c_str());
        }
        // Short replies, ignored ranges and failed local writes may succeed on another try, so
        // they ask for a retry; other codes fail the task outright.
        const bool retry =
            result == kRangeShort || result == kRangeIgnored || result == resultcode::kLocalWriteFailed;
        fail(result, retry);
        // The record is stored on failure too, so the next try can continue from the offset
        // reached.
        storeRecord();
        return false;
    }
    {
        std::lock_guard<std::mutex> guard(record->lock);
        block->flag = 1;
    }
    storeRecord();
    return true;
}

// Fills pendingBlocks, either from a stored plan or by fetching a first block and dividing the
// rest. True with an empty queue means nothing is left to fetch; false means the error is already
// on the task.
bool RestDownload::Impl::planBlocks() {
    blockCount = 0;
    const int64_t size = task->getDetailNode()->size;
    {
        std::lock_guard<std::mutex> guard(record->lock);
        // Two or more blocks are a finished plan from an earlier try, so only unfinished ones are
        // queued: flags 1, 0, 1, 0 queue blocks 1 and 3.
        if (record->blockNum >= 2) {
            for (int i = 0; i < record->blockNum; ++i) {
                if (record->blocks[i].flag == 0) pendingBlocks.push_back(i);
            }
            blockCount = record->blockNum;
            return true;
        }
        // With a single stored block, everything before its offset is already in the file, so the
        // new first block starts there. Without one it starts at 0.
        const int64_t p = record->blockNum == 1 ? record->blocks[0].offset : 0;
        if (!record->allocBlocks(1)) {
            fail(resultcode::kOutOfMemory);
            return false;
        }
        record->blocks[0].blockOffset = record->blocks[0].offset = p;
        record->blocks[0].blockSize = std::min<int64_t>(size - p, settings.BigFileSize);
    }
    storeRecord();
    // Runs alone, before any worker thread exists, so the speed is measured before the rest is
    // divided and the blocks can be reallocated afterwards.
    if (!threadDownloadBlock(0)) return false;
    int64_t q = 0;
    {
        std::lock_guard<std::mutex> guard(record->lock);
        q = record->blocks[0].offset;
    }
    if (q >= size) return true;
    // Blocks are sized at ten times the measured speed, then held between the two limits;
    // MaxPartSize is applied last and wins. The result is a divisor below, so with a measured
    // speed of 0 MinPartSize has to be positive.
    int64_t blockSize = 10 * TransferSpeedMeter::downloads().getSpeed();
    blockSize = std::max<int64_t>(blockSize, settings.MinPartSize);
    blockSize = std::min<int64_t>(blockSize, settings.MaxPartSize);
    const int64_t rest = size - q;
    // Rounds up so that a remainder gets its own block. With size 1000, q 100 and blockSize 400,
    // rest is 900 and count is 3: the blocks start at 100, 500 and 900, and the last holds 900 -
    // 800 = 100 bytes.
    const int64_t count = rest / blockSize + (rest % blockSize ? 1 : 0);
    {
        std::lock_guard<std::mutex> guard(record->lock);
        if (!record->allocBlocks(static_cast<int>(count))) {
            fail(resultcode::kOutOfMemory);
            return false;
        }
        for (int64_t j = 0; j < count; ++j) {
            TransBlock& b = record->blocks[j];
            b.blockOffset = b.offset = q + j * blockSize;
            b.blockSize = j == count - 1 ? rest - j * blockSize : blockSize;
        }
    }
    blockCount = static_cast<int>(count);
    for (int j = 0; j < blockCount; ++j) pendingBlocks.push_back(j);
    storeRecord();
    return true;
}

// The loop of one worker thread. It ends on cancellation, on an error from either thread, or when
// the queue is empty; the other thread may still be busy with its last block then, so download
// joins both.
void RestDownload::Impl::downloadBlocks() {
    while (!task->IsCancel() && task->GetErrorCode() == 0) {
        int index = -1;
        {
            std::lock_guard<std::mutex> guard(lock);
            if (pendingBlocks.empty()) return;
            index = pendingBlocks.front();
            pendingBlocks.pop_front();
        }
        // The result can be ignored because a failure is on the task, where the loop condition
        // sees it.
        threadDownloadBlock(index);
    }
}

// A return of 0 does not mean success: block failures are only on the task, where finishDownload
// looks for them. The returned code covers opening the file and starting threads.
int RestDownload::Impl::download() {
    joinThreads();
    const int count = getThreadCount();
    // An empty file has no blocks to fetch; the temporary file made by prepareDownload is already
    // complete.
    if (task->getDetailNode()->size == 0) return 0;
    const int opened = localFile->open(1);
    if (opened != 0) return localFile->lastError != 0 ? localFile->lastError : opened;
    storeRecord();
    if (!planBlocks()) return 0;
    try {
        for (int i = 0; i < count; ++i) threads.emplace_back([this] { downloadBlocks(); });
    } catch (const std::exception&) {
        // std::thread throws when it cannot be started. A thread that did start still uses this
        // object, so it is joined before returning.
        joinThreads();
        return resultcode::kOutOfMemory;
    }
    joinThreads();
    return 0;
}

void RestDownload::Impl::transmit() {
    setStatus(TRANSMIT_PREPARING);
    int result = prepareDownload();
    setStatus(TRANSMIT_PREPARED);
    if (result == 0 && !finishedBefore) {
        setStatus(TRANSMIT_TRANSMITTING);
        result = download();
        if (result == 0 && localFile) localFile->close();
    }
    if (result != 0) fail(result);
}

int RestDownload::Impl::finishDownload() {
    const int error = task->GetErrorCode();
    if (error != 0 || task->IsCancel()) {
        // After an error or a cancellation the temporary file and the record both stay, which is
        // what a later try resumes from.
        storeRecord();
        return error != 0 ? error : resultcode::kCancelled;
    }
    if (finishedBefore) return 0;
    auto* rest = dynamic_cast<RestFile*>(remoteFile.get());
    if (rest == nullptr || !localFile) return resultcode::kInvalidArgument;
    const int64_t size = task->getDetailNode()->size;
    // The temporary file takes its final name only when it is whole and, where the server gives
    // a fingerprint, holds that content; otherwise the download starts over.
    bool whole = true;
    {
        std::lock_guard<std::mutex> guard(record->lock);
        for (int i = 0; i < record->blockNum; ++i) {
            whole = whole &&
                    record->blocks[i].offset == record->blocks[i].blockOffset + record->blocks[i].blockSize;
        }
        int64_t covered = 0;
        for (int i = 0; i < record->blockNum; ++i) {
            covered = std::max(covered, record->blocks[i].blockOffset + record->blocks[i].blockSize);
        }
        // Complete blocks are not enough; the plan must also reach the file's end. Blocks ending
        // at 500, 900 and 1000 cover a size of 1000, while a lone first block ending at 100 does
        // not. An empty file has no blocks and passes.
        whole = whole && (size == 0 || covered == size);
    }
    FILE_DIR_INFO onDisk;
    if (LocalFile::getPropertyByPath(tempPath, onDisk) != 0 || onDisk.size != size) whole = false;
    const Fingerprint& wanted = remoteInfo.fingerprint;
    // Only SHA1 and MD5 can be recomputed here; with any other or no fingerprint, the block and
    // size checks alone decide.
    const bool checkable = (wanted.algorithm == Fingerprint::SHA1 || wanted.algorithm == Fingerprint::MD5) &&
                           !wanted.fingerprint.empty();
    if (whole && checkable) {
        Fingerprint got;
        got.algorithm = wanted.algorithm;
        if (computeFingerprint(got, tempPath, task) != 0 || got.fingerprint != wanted.fingerprint)
            whole = false;
    }
    if (!whole) {
        CLogAssist::WriteLog(
            "RestDownload::Impl::finishDownload", __LINE__, kModule, loglevel::kError, resultcode::kFailed,
            "the downloaded file %s is not whole or differs from the server's, starting over.",
            wstringToAnsi(tempPath).c_str());
        // The temporary file and its record go together, so the next try plans again from byte 0.
        removePath(tempPath);
        if (serializer_) serializer_->deleteNode(record->groupId, record->source);
        task->failForRetry(resultcode::kFailed);
        return resultcode::kFailed;
    }
    FILE_DIR_INFO times;
    times.createdAt = remoteInfo.createdAt;
    times.modifiedAt = remoteInfo.modifiedAt;
    FILE_DIR_INFO content;
    // The times are asked for again, and those seen in prepareDownload serve when the request
    // fails.
    if (rest->getContentProperty(content, FIELD_ALL) == 0) {
        times.createdAt = content.createdAt;
        times.modifiedAt = content.modifiedAt;
    }
    // localFile stands for the temporary path, so the times are set before the rename takes that
    // path away.
    localFile->setProperty(times, FIELD_CREATED_AT | FIELD_MODIFIED_AT);
    const int moved = movePath(tempPath, finalPath);
    if (moved == 0) return 0;
    if (moved == kTargetExists || moved == 80) {
        CLogAssist::WriteLog("RestDownload::Impl::finishDownload", __LINE__, kModule, loglevel::kEvent,
                             kTargetExists,
                             "redirect dowload file %s failed, the same file has already exist.",
                             wstringToAnsi(finalPath).c_str());
        // Without a usable fingerprint the file in the way cannot be compared, so it is left alone
        // and the clash is returned.
        if (!checkable) return kTargetExists;
        Fingerprint existing;
        existing.algorithm = wanted.algorithm;
        const int hashed = computeFingerprint(existing, finalPath, task);
        if (hashed != 0) {
            CLogAssist::WriteLog("RestDownload::Impl::finishDownload", __LINE__, kModule, loglevel::kError,
                                 hashed, "failed to get the fingerprint of the exist file of %s.",
                                 wstringToAnsi(finalPath).c_str());
            return hashed;
        }
        // The final name already holds the same content, so the download counts as done and only
        // the temporary copy is removed. Different content is not overwritten.
        if (existing.fingerprint == wanted.fingerprint) {
            removePath(tempPath);
            return 0;
        }
        return kTargetExists;
    }
    CLogAssist::WriteLog("RestDownload::Impl::finishDownload", __LINE__, kModule, loglevel::kError, moved,
                         "redirect download file %s failed.", wstringToAnsi(finalPath).c_str());
    return moved;
}

// Closes the file before finishDownload checks and renames it, and calls the listeners last, when
// the task's outcome is settled. If preparation failed before a record was read, the error set by
// transmit stands.
void RestDownload::Impl::finish() {
    setStatus(TRANSMIT_FINISHED);
    FILE_DIR_INFO local, remote;
    if (localFile) {
        local = localFile->getInfo(FIELD_ALL);
        localFile->close();
    }
    if (remoteFile) remote = remoteFile->getInfo(FIELD_ALL);
    if (record) {
        const int result = finishDownload();
        if (result != 0) setTaskErrorCode(task, result);
        // The record is deleted only after full success; after a failure or cancellation it may
        // still be needed for resuming.
        if (task->GetErrorCode() == 0 && !task->IsCancel() && serializer_) {
            serializer_->deleteNode(record->groupId, record->source);
        }
    }
    notifyListeners(local, remote);
}

RestDownload::RestDownload(UserContext* context, TransTask* task)
    : ForwardingTransmit(task, std::make_shared<Impl>(context, task)) {}
