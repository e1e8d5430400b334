/*
 * Sends one local file to the server, whole in one request or cut into numbered parts, and picks
 * up an interrupted upload where the server's own part list says it stopped. transmit() runs
 * prepareUpload(), which settles fingerprint, upload address and block layout in the resume
 * record, then totalUpload(), or startPartialUpload() followed by completePartialUpload();
 * finish() afterwards keeps or deletes the record. The part threads share the queue of pending
 * parts, the record's byte counter and the task's error code, through which a failure in one
 * thread stops the other. Progress can go backwards: bytes that must be sent again are reported as
 * a negative delta.
 */
#include "common/transfer/RestUpload.h"

#include <algorithm>
#include <cctype>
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

const char* const kModule = "RestUpload";
// 100 MiB. getThreadCount() compares with a strict greater-than, so a file of exactly 104857600
// bytes still gets one thread.
constexpr int64_t kTwoThreadSize = 104857600;
// Not a failure: prepareUpload() returns it when the server already holds the content, and
// transmit() turns it into success without sending a byte.
constexpr int kContentHeld = resultcode::kContentOnServer;
// HTTP 403 during a request leads to a renewed address and another attempt. In a parts listing,
// 404 makes prepareUpload() ask finishedBefore() whether the file is complete, while 412 ends the
// try and leaves the restart to the next one.
constexpr int kAddressExpired = resultcode::kHttpForbidden;
constexpr int kUploadGone = resultcode::kHttpPreconditionFailed;
constexpr int kNoSuchUpload = resultcode::kHttpNotFound;
constexpr int kFileChanged = resultcode::kLocalFileChanged;
constexpr int kTooLarge = resultcode::kFileTooLarge;
constexpr int kClassified = resultcode::kClassifiedFile;
constexpr int kAttempts = 3;

// The task's error code is tested as well as its cancel flag, so an error set by one part thread
// also breaks off the request the other thread has in flight. A null task never aborts.
int abortWhenStopped(void* data, int64_t, int64_t, int64_t, int64_t) {
    auto* task = static_cast<CQorvTask*>(data);
    return task != nullptr && (task->IsCancel() || task->GetErrorCode() != 0) ? -100 : 0;
}

// The REST client's read function: the body's data is the memory file, its length the position.
int readFromMemoryFile(void* destination, unsigned count, DATA_BUFFER_STRU* body) {
    auto* memory = static_cast<LocalMemoryFile*>(static_cast<void*>(body->data));
    if (memory == nullptr) return 0;
    // A negative result of read() becomes 0, so the client is told that no bytes came, not given a
    // negative count.
    return std::max(0, memory->read(body->length, count, static_cast<uint8_t*>(destination)));
}

std::string fn(const char* operation) { return std::string("RestUpload::Impl::") + operation; }

}  // namespace

class RestUpload::Impl : public ITransmit {
public:
    // The settings are copied, so this upload works with one set of limits from start to end. They
    // stay default-constructed when there is no context or configuration, and
    // applyTransferDefaults() runs before the limits are used.
    Impl(UserContext* owner, TransTask* transTask)
        : ITransmit(transTask), task(transTask), context(owner), factory(transTask) {
        if (ConfigureMgr* configure = context ? context->getConfigureMgr() : nullptr) {
            if (Configure* c = configure->getConfigure()) settings = *c;
        }
        applyTransferDefaults(settings);
        // The cast comes first so that the product is computed in 64 bits. A file within this
        // limit, cut into parts of at least MinPartSize, needs no more than MaxPartCount parts:
        // with 100 parts of at least 10 bytes, 1000 bytes still fit.
        maxUploadSize = static_cast<int64_t>(settings.MaxPartCount) * settings.MinPartSize;
    }
    // The part threads capture this object, and destroying a std::thread that is still joinable
    // ends the process, so they are joined before the members go away.
    ~Impl() override { joinThreads(); }

    void transmit() override;
    void finish() override;

    int prepareUpload();
    int totalUpload();
    int startPartialUpload();
    void partUpload(bool loop);
    int completePartialUpload();
    int initTransBlocks(const std::vector<PartInfo>& serverParts);
    bool isFileChanged();
    int checkLocalName();
    int getThreadCount();
    int popPart(TransBlock& range);
    void reportProgress(int64_t delta, int64_t sizeDelta);

private:
    void joinThreads();
    void deleteRecord();
    // Whether the file of the id holds this upload's content already (size and fingerprint): an
    // earlier try finished on the server although its reply was lost, and so its address is gone.
    // 1 it does, 0 it does not, or the failed request's code when the server could not tell.
    int finishedBefore(int64_t id);
    int64_t recordOffset();
    // A LocalFile of the source opened for reading, for one thread's requests.
    std::unique_ptr<LocalFile> openSource(int& result);
    // Null while remoteFile is unset or is not a RestFile, which is why the transfer methods test
    // the result before using it.
    RestFile* rest() { return dynamic_cast<RestFile*>(remoteFile.get()); }
    std::wstring source() { return task->getDetailNode()->source; }

    TransTask* task;
    UserContext* context;
    // Created by prepareUpload(), like localFile. Both stay null when it returns before that
    // point, so finish() tests them.
    std::shared_ptr<IFile> remoteFile;
    std::shared_ptr<LocalFile> localFile;
    std::vector<std::thread> partThreads;
    // Guards pendingParts and orders the progress updates. When it is held together with the
    // record's lock, it is taken first, as reportProgress() does; taking them the other way round
    // could deadlock.
    std::mutex partMutex;
    LocalMemoryFileFactory factory;
    int partCount = 0;
    // Set with partCount by initTransBlocks() before the part threads start; the threads then read
    // both but don't change them.
    int64_t partSize = 0;
    // Zero-based indexes of the parts still to send, while the server numbers its parts from 1.
    std::list<int32_t> pendingParts;
    int64_t maxUploadSize = 0;
    Configure settings;
    // The resume record, also reachable as the item's data. Its first block isn't a byte range
    // here: offset counts the bytes sent over all parts, and blockSize keeps the part size a
    // resumed upload must use again. The userDefine field holds the upload address and file id.
    std::shared_ptr<st_AsyncTransDataNode> record;
};

// Clearing the vector lets startPartialUpload() fill it again and makes a second call do nothing.
void RestUpload::Impl::joinThreads() {
    for (auto& t : partThreads) {
        if (t.joinable()) t.join();
    }
    partThreads.clear();
}

// Removes the stored row but leaves the record in memory, so callers can still read recordOffset()
// afterwards to take back the reported progress.
void RestUpload::Impl::deleteRecord() {
    if (serializer_ && record) serializer_->deleteNode(record->groupId, record->source);
}

// Builds a second RestFile for the id and asks for its properties, so the upload's own remoteFile
// isn't touched unless the content matches. An id of -1 or a record without a fingerprint answers
// 0, since there is nothing to ask for or compare with.
int RestUpload::Impl::finishedBefore(int64_t id) {
    RestFile* file = rest();
    if (file == nullptr || id == -1) return 0;
    Fingerprint mine;
    {
        std::lock_guard<std::mutex> guard(record->lock);
        mine = record->fingerprint;
    }
    if (mine.fingerprint.empty()) return 0;
    PathMgr* paths = context ? context->getPathMgr() : nullptr;
    Path path = paths ? paths->makePath() : Path();
    path.id = id;
    path.ownerId = task->getDetailNode()->root->userId;
    path.parentId = file->getInfo(FIELD_ALL).parent;
    RestFile probe(path, context);
    FILE_DIR_INFO held;
    const int asked = probe.getProperty(held, FIELD_ALL);
    // A missing file is a definite no. Other failures are passed on, because taking them for a no
    // would start a second upload of content the server may already have.
    if (asked == resultcode::kItemMissing || asked == kNoSuchUpload) return 0;
    if (asked != 0) return asked;
    // Hex digests may differ in letter case, so both are lowered before comparing. The unsigned
    // char cast is needed because std::tolower is undefined for negative char values.
    auto lower = [](std::string text) {
        for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text;
    };
    const bool same = held.size == task->getDetailNode()->size &&
                      held.fingerprint.algorithm == mine.algorithm &&
                      lower(held.fingerprint.fingerprint) == lower(mine.fingerprint);
    if (!same) return 0;
    CLogAssist::WriteLog(fn("finishedBefore"), __LINE__, kModule, loglevel::kEvent, resultcode::kOk,
                         "file %s is already on the server as %lld.", wstringToAnsi(source()).c_str(),
                         static_cast<long long>(id));
    // The upload's remote file takes over the server's properties, since finish() hands its info
    // to the listeners.
    file->setInfo(held, FIELD_ALL);
    return 1;
}

// Takes the record's lock itself, and that mutex isn't recursive, so a caller must not hold the
// lock already. The same goes for reportProgress().
int64_t RestUpload::Impl::recordOffset() {
    if (!record) return 0;
    std::lock_guard<std::mutex> guard(record->lock);
    return record->blockNum > 0 ? record->blocks[0].offset : 0;
}

// Adds delta to the counter in the record's first block and tells the listeners the new total;
// without a block, the total is delta itself. If 40 bytes are counted, a delta of -10 reports a
// total of 30. The change is made in memory and not written to the table here.
void RestUpload::Impl::reportProgress(int64_t delta, int64_t sizeDelta) {
    int64_t total = delta;
    {
        std::lock_guard<std::mutex> guard(partMutex);
        if (record) {
            std::lock_guard<std::mutex> recordGuard(record->lock);
            if (record->blockNum > 0) {
                record->blocks[0].offset += delta;
                total = record->blocks[0].offset;
            }
        }
    }
    // Listeners are called with both locks released, so a slow one doesn't hold up the other part
    // thread. Totals from two threads can therefore arrive out of order.
    for (const auto& notify : notifies_) notify->notifyProgress(this, total, delta, sizeDelta);
}

// Returns null with the reason in result. Each part thread opens its own LocalFile, so the threads
// don't share one open file.
std::unique_ptr<LocalFile> RestUpload::Impl::openSource(int& result) {
    Path path = localFile ? Path() : Path();
    path.localPath = source();
    std::unique_ptr<LocalFile> file(new (std::nothrow) LocalFile(path, context));
    if (!file) {
        result = resultcode::kOutOfMemory;
        return nullptr;
    }
    result = file->open(0);
    if (result != 0) {
        CLogAssist::WriteLog(fn("startPartialUpload"), __LINE__, kModule, loglevel::kError, result,
                             "open local file of %s failed.", wstringToAnsi(path.localPath).c_str());
        return nullptr;
    }
    return file;
}

// Returns 0 when the name may be uploaded, else the code that ends the upload. A drive root skips
// the filter, as does a context without one; otherwise the order of the tests decides which code
// is reported when several apply.
int RestUpload::Impl::checkLocalName() {
    const std::wstring path = source();
    if (isDriveRoot(path)) return 0;
    FilterMgr* filter = context ? context->getFilterMgr() : nullptr;
    if (filter == nullptr) return 0;
    if (filter->isFiltered(path)) return resultcode::kInvalidName;
    if (filter->isVelt(path)) return kClassified;
    return filter->checkFileName(path);
}

bool RestUpload::Impl::isFileChanged() {
    FILE_DIR_INFO local;
    const int read = localFile->getProperty(local, FIELD_ALL);
    if (read != 0) {
        CLogAssist::WriteLog(fn("isFileChanged"), __LINE__, kModule, loglevel::kError, read,
                             "get property of local file %s failed.", wstringToAnsi(source()).c_str());
        return false;
    }
    std::shared_ptr<st_AsyncTransDetailNode>& item = task->getDetailNode();
    bool changed = false;
    if (record) {
        std::lock_guard<std::mutex> guard(record->lock);
        // An mtime of 0 means that none has been recorded yet, as before the first preUpload();
        // then the size alone decides.
        changed = record->mtime != 0 && record->mtime != local.modifiedAt;
    }
    changed = changed || local.size != item->size;
    if (!changed) return false;
    deleteRecord();
    // Must run before item->size is overwritten, as the size difference is taken from the old
    // value. If a 100-byte file with 40 bytes sent has grown to 130, the listeners get a delta of
    // -40 and a size change of +30.
    reportProgress(-recordOffset(), local.size - item->size);
    item->size = local.size;
    return true;
}

// A speed limit below MultiThreadsSpeedLimit keeps the upload on one thread whatever its size. A
// limit of 0, also used when limiting is off, counts as no limit.
int RestUpload::Impl::getThreadCount() {
    const int64_t limit =
        settings.PooledSpeedLimit.UseSpeedLimit ? settings.PooledSpeedLimit.MaxUploadSpeed : 0;
    if (limit > 0 && limit < settings.MultiThreadsSpeedLimit) return 1;
    return task->getDetailNode()->size > kTwoThreadSize ? 2 : 1;
}

// Takes the next part off the queue and describes its bytes, or returns -1 when none are left. A
// part that fails later isn't put back: the task's error ends the loops, and the next try finds
// the gap from the server's list.
int RestUpload::Impl::popPart(TransBlock& range) {
    std::lock_guard<std::mutex> guard(partMutex);
    if (pendingParts.empty()) return -1;
    const int i = pendingParts.front();
    pendingParts.pop_front();
    const int64_t size = task->getDetailNode()->size;
    range = TransBlock();
    range.blockOffset = range.offset = i * partSize;
    range.blockSize = partSize;
    // The last part is shortened to what remains. For 25 bytes in parts of 10, index 2 starts at
    // 20 and gets 25 - 20 = 5 bytes; for 30 bytes it keeps all 10.
    if (i == partCount - 1 && static_cast<int64_t>(partCount) * partSize > size)
        range.blockSize = size - i * partSize;
    return i;
}

// Lays out the upload in one of three ways: a small file as one block without parts, a new
// multipart upload with all parts queued, or a resumed one with just the parts the server lacks.
// It must run while no part thread is active, because it changes the queue and part sizes without
// partMutex.
int RestUpload::Impl::initTransBlocks(const std::vector<PartInfo>& serverParts) {
    const int64_t size = task->getDetailNode()->size;
    // Takes the old bytes out of the progress before the blocks are released, since the counter
    // lives in the first block. The lock is taken after that because recordOffset() and
    // reportProgress() lock the record themselves.
    auto releaseOld = [this] {
        const int64_t old = recordOffset();
        if (old != 0) reportProgress(-old, 0);
        std::lock_guard<std::mutex> guard(record->lock);
        record->releaseBlocks();
    };
    pendingParts.clear();
    partCount = 0;
    if (size <= settings.MinPartSize) {
        releaseOld();
        std::lock_guard<std::mutex> guard(record->lock);
        if (!record->allocBlocks(1)) return resultcode::kOutOfMemory;
        record->blocks[0].blockSize = size;
    } else if (serverParts.empty()) {
        releaseOld();
        // Sixty times the measured upload speed, then held between the two limits: a speed of
        // 200000 asks for 12000000. The upper limit is applied last and so has the final word.
        partSize = 60 * TransferSpeedMeter::uploads().getSpeed();
        partSize = std::max<int64_t>(partSize, settings.MinPartSize);
        partSize = std::min<int64_t>(partSize, settings.MaxPartSize);
        {
            std::lock_guard<std::mutex> guard(record->lock);
            if (!record->allocBlocks(1)) return resultcode::kOutOfMemory;
            record->blocks[0].blockSize = partSize;
        }
        partCount = static_cast<int>(size / partSize + (size % partSize ? 1 : 0));
        for (int i = 0; i < partCount; ++i) pendingParts.push_back(i);
    } else {
        int64_t offset = 0;
        {
            std::lock_guard<std::mutex> guard(record->lock);
            if (record->blockNum == 0 || record->blocks == nullptr) {
                CLogAssist::WriteLog(fn("initTransBlocks"), __LINE__, kModule, loglevel::kError,
                                     resultcode::kFailed, "transmit blocks information lost.");
                return resultcode::kFailed;
            }
            // The part size of the earlier try is used again, whatever the speed is now, because
            // the server's part numbers mean byte positions only with that size.
            partSize = record->blocks[0].blockSize;
            offset = record->blocks[0].offset;
        }
        // Guards the divisions below against a zero part size from the record.
        if (partSize <= 0) return resultcode::kFailed;
        partCount = static_cast<int>(size / partSize + (size % partSize ? 1 : 0));
        std::vector<bool> done(static_cast<size_t>(partCount), false);
        int64_t sum = 0;
        for (const PartInfo& part : serverParts) {
            // Ids outside 1 to partCount would index past the end of done.
            if (part.partId < 1 || part.partId > partCount) continue;
            const int i = part.partId - 1;
            const int64_t expected = (i == partCount - 1) ? size - i * partSize : partSize;
            // A part counts only when it holds all its bytes; any other is sent again.
            if (part.size == expected) {
                done[static_cast<size_t>(i)] = true;
                sum += part.size;
            } else {
                CLogAssist::WriteLog(fn("initTransBlocks"), __LINE__, kModule, loglevel::kEvent,
                                     resultcode::kOk, "bad partial, part id: %d, part size: %lld.",
                                     part.partId, static_cast<long long>(part.size));
            }
        }
        for (int i = 0; i < partCount; ++i) {
            if (!done[static_cast<size_t>(i)]) pendingParts.push_back(i);
        }
        // Brings the counter in line with the server's list. If 27 bytes were counted but the
        // server holds two whole parts of 10, the delta is 20 - 27 = -7, and the half-sent third
        // part is counted afresh when it is sent again.
        if (sum != offset) reportProgress(sum - offset, 0);
    }
    // Stored before any content is sent, so that an upload killed midway finds its address, part
    // size and file time again. A failure to store ends the try.
    const int stored = serializer_ ? serializer_->replaceNode(record) : 0;
    if (stored != 0) {
        CLogAssist::WriteLog(fn("initTransBlocks"), __LINE__, kModule, loglevel::kError, stored,
                             "init trans blocks information failed.");
    }
    return stored;
}

// Returns 0 when content must be sent, kContentHeld when the server has it all, and other codes to
// end the try. A stored address is tried first; preUpload() asks for a new one when there is none,
// when it can't be parsed, or when the server no longer knows the upload.
int RestUpload::Impl::prepareUpload() {
    std::shared_ptr<st_AsyncTransDetailNode>& item = task->getDetailNode();
    if (!item || !item->root) return resultcode::kInvalidArgument;
    PathMgr* paths = context ? context->getPathMgr() : nullptr;
    Path local = paths ? paths->makePath() : Path();
    local.localPath = item->source;
    localFile.reset(new (std::nothrow) LocalFile(local, context));
    if (!localFile) return resultcode::kInvalidArgument;
    Path remote = paths ? paths->makePath() : Path();
    int64_t parent = -1;
    if (!readInt64(item->parent, parent)) return resultcode::kInvalidArgument;
    remote.parentId = parent;
    remote.ownerId = item->root->userId;
    remote.name = item->name;
    remoteFile.reset(new (std::nothrow) RestFile(remote, context));
    if (!remoteFile) return resultcode::kInvalidArgument;
    const int named = checkLocalName();
    if (named != 0) return named;

    std::shared_ptr<st_AsyncTransDataNode> node;
    int read = serializer_ ? serializer_->getNode(item->root->groupId, item->source, node)
                           : resultcode::kOutOfMemory;
    if (read != 0 || !node) {
        CLogAssist::WriteLog(fn("prepareUpload"), __LINE__, kModule, loglevel::kError, read,
                             "failed to get data node from database, group is %s, source is %s.",
                             wstringToAnsi(item->root->groupId).c_str(), wstringToAnsi(item->source).c_str());
        return read != 0 ? read : resultcode::kOutOfMemory;
    }
    item->data = node;
    record = node;
    // Comes before the stored fingerprint and address are used, since both belong to the version
    // of the file they were recorded for.
    if (isFileChanged()) {
        CLogAssist::WriteLog(fn("isFileChanged"), __LINE__, kModule, loglevel::kEvent, kFileChanged,
                             "the modify time of local file %s has changed.",
                             wstringToAnsi(item->source).c_str());
        task->failForRetry(kFileChanged);
        return kFileChanged;
    }
    FILE_DIR_INFO properties;
    const int got = localFile->getProperty(properties, FIELD_ALL);
    if (got != 0) {
        CLogAssist::WriteLog(fn("prepareUpload"), __LINE__, kModule, loglevel::kError, got,
                             "get property of local file %s failed.", wstringToAnsi(item->source).c_str());
        return got;
    }
    // Checked ahead of the fingerprint, so a file that is too large isn't read through first.
    if (properties.size > maxUploadSize) return kTooLarge;
    Fingerprint fingerprint;
    {
        std::lock_guard<std::mutex> guard(record->lock);
        fingerprint = record->fingerprint;
    }
    // A usable fingerprint from an earlier try is kept, which saves reading the whole file again;
    // otherwise it is computed with the configured algorithm.
    if ((fingerprint.algorithm != Fingerprint::SHA1 && fingerprint.algorithm != Fingerprint::MD5) ||
        fingerprint.fingerprint.empty()) {
        fingerprint = Fingerprint();
        fingerprint.algorithm = settings.Algorithm;
        const int hashed = computeFingerprint(fingerprint, item->source, task);
        if (hashed != 0) {
            CLogAssist::WriteLog(fn("prepareUpload"), __LINE__, kModule, loglevel::kError, hashed,
                                 "get fingerprint of local file %s failed.",
                                 wstringToAnsi(item->source).c_str());
            return hashed;
        }
        std::lock_guard<std::mutex> guard(record->lock);
        record->fingerprint = fingerprint;
    }
    RestFile* file = rest();
    FILE_DIR_INFO sent;
    sent.fingerprint = fingerprint;
    sent.size = properties.size;
    file->setInfo(sent, FIELD_FINGERPRINT);
    file->setInfo(sent, FIELD_SIZE);
    file->contentCreatedAt = properties.createdAt;
    file->contentModifiedAt = properties.modifiedAt;

    std::wstring resume;
    {
        std::lock_guard<std::mutex> guard(record->lock);
        resume = record->userDefine;
    }
    if (!resume.empty()) {
        // The record holds the address, a slash and the file id. The address may contain slashes
        // itself, so the last one is the divider: "a/b/57" gives address "a/b" and id 57.
        const size_t slash = resume.find_last_of(L'/');
        int64_t id = -1;
        if (slash != std::wstring::npos && readInt64(resume.substr(slash + 1), id)) {
            file->setUploadUrl(resume.substr(0, slash));
            FILE_DIR_INFO ids;
            ids.id = id;
            file->setInfo(ids, FIELD_ID);
            int blocks = 0;
            {
                std::lock_guard<std::mutex> guard(record->lock);
                blocks = record->blockNum;
            }
            // A file sent whole has no parts to ask about, and without a block the old part size
            // is unknown. Either way the layout starts afresh with the address kept.
            if (properties.size <= settings.MinPartSize || blocks == 0) return initTransBlocks({});
            std::vector<PartInfo> parts;
            const int listed = file->getUploadParts(parts);
            if (listed == 0) return initTransBlocks(parts);
            if (listed == kNoSuchUpload) {
                const int finished = finishedBefore(id);
                if (finished == 1) {
                    // Lifts the counter to the full size: with 40 of 100 bytes counted, the delta
                    // is 60.
                    reportProgress(item->size - recordOffset(), 0);
                    return kContentHeld;
                }
                // The server could not tell: the next try asks again, with the address kept.
                if (finished != 0) {
                    task->failForRetry(finished);
                    return finished;
                }
            }
            // A listing that failed otherwise (an error, a cut reply, an expired token) says nothing
            // of the upload: a new one now could make a second copy of what the server may hold
            // already, so the next try asks again with the address kept.
            if (listed != kUploadGone && listed != kNoSuchUpload) {
                task->failForRetry(listed);
                return listed;
            }
            if (listed == kUploadGone || listed == kNoSuchUpload) {
                CLogAssist::WriteLog(fn("prepareUpload"), __LINE__, kModule, loglevel::kTrace, listed,
                                     "re-upload file %s.", wstringToAnsi(item->source).c_str());
                // The old count is taken back while record still points to the old node; after the
                // swap below, its offset would be out of reach.
                reportProgress(-recordOffset(), 0);
                deleteRecord();
                if (listed == kUploadGone) {
                    task->failForRetry(kUploadGone);
                    return kUploadGone;
                }
                // The file itself hasn't changed, so its fingerprint and time move to the fresh
                // node, and just the dead address is dropped. This saves computing the fingerprint
                // again.
                Fingerprint keptFingerprint;
                int64_t keptTime = 0;
                {
                    std::lock_guard<std::mutex> guard(record->lock);
                    keptFingerprint = record->fingerprint;
                    keptTime = record->mtime;
                }
                std::shared_ptr<st_AsyncTransDataNode> fresh;
                read = serializer_->getNode(item->root->groupId, item->source, fresh);
                if (read != 0 || !fresh) {
                    CLogAssist::WriteLog(fn("prepareUpload"), __LINE__, kModule, loglevel::kError, read,
                                         "failed to get data node from database, group is %s, source is %s.",
                                         wstringToAnsi(item->root->groupId).c_str(),
                                         wstringToAnsi(item->source).c_str());
                    return read != 0 ? read : resultcode::kOutOfMemory;
                }
                {
                    std::lock_guard<std::mutex> guard(fresh->lock);
                    fresh->fingerprint = keptFingerprint;
                    fresh->mtime = keptTime;
                    fresh->userDefine.clear();
                }
                item->data = fresh;
                record = fresh;
                file->setUploadUrl(std::wstring());
            }
        }
    }
    const int pre = file->preUpload();
    if (pre != 0) return pre;
    // preUpload() can succeed without an upload being needed: lastError then says that the server
    // has this content already, and the whole size is reported as done.
    if (file->lastError == kContentHeld) {
        reportProgress(item->size, 0);
        return kContentHeld;
    }
    {
        std::lock_guard<std::mutex> guard(record->lock);
        // Written in the form that the resume branch above splits again, and before
        // initTransBlocks(), which stores the record.
        record->userDefine = file->getUploadUrl() + L"/" + std::to_wstring(file->info.id);
        record->mtime = properties.modifiedAt;
    }
    return initTransBlocks({});
}

// Sends parts from the queue until it is empty, the task stops or a part fails; with loop false it
// sends a single part. Errors go into the task, not to the caller, because the method also runs as
// a thread body.
void RestUpload::Impl::partUpload(bool loop) {
    RestFile* file = rest();
    if (file == nullptr) {
        setTaskErrorCode(task, resultcode::kInvalidArgument);
        return;
    }
    int opened = 0;
    std::unique_ptr<LocalFile> sourceFile = openSource(opened);
    if (!sourceFile) {
        setTaskErrorCode(task, opened);
        return;
    }
    while (!task->IsCancel() && task->GetErrorCode() == 0) {
        TransBlock range;
        const int i = popPart(range);
        if (i < 0) return;
        // One lock and one range per part, kept across its attempts; the range's offset is set
        // back to the start of the part each time.
        std::mutex rangeLock;
        int result = 0;
        for (int attempt = 0; attempt < kAttempts; ++attempt) {
            range.offset = range.blockOffset;
            LocalMemoryFile::Listener listener;
            listener.progress = [this](int64_t delta) { reportProgress(delta, 0); };
            std::unique_ptr<LocalMemoryFile> memory =
                factory.createLocalMemoryFile(&range, sourceFile.get(), true, listener, &rangeLock);
            if (!memory) {
                setTaskErrorCode(task, resultcode::kOutOfMemory);
                return;
            }
            const uint64_t started = GetTickCount64();
            std::wstring sentTo;
            result = file->uploadPart(readFromMemoryFile, memory.get(), i, range.blockSize, abortWhenStopped,
                                      task, &sentTo);
            const int64_t sent = range.offset - range.blockOffset;
            // Failed attempts are measured too. The speed feeds the part size chosen by
            // initTransBlocks() for later uploads.
            TransferSpeedMeter::uploads().update(sent, started);
            if (result == 0 || task->IsCancel()) break;
            // The bytes of the failed try are sent again.
            reportProgress(-sent, 0);
            // sentTo is the address this request really used, which may differ from the current
            // one if the other thread renewed it meanwhile. After a renewal the same part is sent
            // again; when the attempts run out, result is still non-zero and the part fails below.
            if (result == kAddressExpired) {
                const int refreshed = file->refreshUploadURL(sentTo);
                if (refreshed != 0) {
                    CLogAssist::WriteLog(fn("partUpload"), __LINE__, kModule, loglevel::kError, refreshed,
                                         "refresh uploadURL of file %s failed.",
                                         wstringToAnsi(source()).c_str());
                    deleteRecord();
                    reportProgress(-recordOffset(), 0);
                    task->failForRetry(refreshed);
                    return;
                }
                continue;
            }
            // Another part thread renewed the address under this request: the old one is gone.
            if (sentTo != file->getUploadUrl()) continue;
            break;
        }
        if (result != 0) {
            CLogAssist::WriteLog(fn("partUpload"), __LINE__, kModule, loglevel::kError, result,
                                 "part upload local file of %s failed.", wstringToAnsi(source()).c_str());
            CLogAssist::WriteLog(fn("partUpload"), __LINE__, kModule, loglevel::kEvent, result,
                                 "part id : %d, block offset: %lld, block size: %lld, offset: %lld.", i + 1,
                                 static_cast<long long>(range.blockOffset),
                                 static_cast<long long>(range.blockSize),
                                 static_cast<long long>(range.offset));
            setTaskErrorCode(task, result);
            return;
        }
        // Checked after each part, because parts read from two versions of the file would make up
        // a file that never existed locally.
        if (isFileChanged()) {
            CLogAssist::WriteLog(fn("partUpload"), __LINE__, kModule, loglevel::kEvent, kFileChanged,
                                 "the modify time of local file %s has changed.",
                                 wstringToAnsi(source()).c_str());
            task->failForRetry(kFileChanged);
            return;
        }
        if (!loop) return;
    }
}

// Sends the first part on the calling thread, so that an upload which fails at once starts no
// threads. A return of 0 doesn't prove success: errors of the part threads are in the task, where
// completePartialUpload() looks for them.
int RestUpload::Impl::startPartialUpload() {
    partUpload(false);
    if (task->GetErrorCode() != 0) return task->GetErrorCode();
    joinThreads();
    try {
        const int count = getThreadCount();
        for (int t = 0; t < count; ++t) partThreads.emplace_back([this] { partUpload(true); });
    } catch (const std::exception&) {
        joinThreads();
        return resultcode::kOutOfMemory;
    }
    joinThreads();
    return 0;
}

// Sends the file in one request, with up to three attempts. Only an expired address leads to
// another attempt here; other failures end the loop.
int RestUpload::Impl::totalUpload() {
    RestFile* file = rest();
    if (file == nullptr) return resultcode::kInvalidArgument;
    int opened = 0;
    std::unique_ptr<LocalFile> sourceFile = openSource(opened);
    if (!sourceFile) {
        CLogAssist::WriteLog(fn("totalUpload"), __LINE__, kModule, loglevel::kError, opened,
                             "open local file of %s failed.", wstringToAnsi(source()).c_str());
        setTaskErrorCode(task, opened);
        return opened;
    }
    TransBlock range;
    {
        std::lock_guard<std::mutex> guard(record->lock);
        range = record->blockNum > 0 ? record->blocks[0] : TransBlock();
    }
    // A whole-file request always starts from the first byte: what an earlier try sent is sent again.
    const int64_t earlier = recordOffset();
    if (earlier != 0) reportProgress(-earlier, 0);
    std::mutex rangeLock;
    const int64_t size = task->getDetailNode()->size;
    int result = 0;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        range.blockOffset = range.offset = 0;
        range.blockSize = size;
        LocalMemoryFile::Listener listener;
        listener.progress = [this](int64_t delta) { reportProgress(delta, 0); };
        std::unique_ptr<LocalMemoryFile> memory =
            factory.createLocalMemoryFile(&range, sourceFile.get(), true, listener, &rangeLock);
        if (!memory) return task->GetErrorCode() != 0 ? task->GetErrorCode() : resultcode::kOutOfMemory;
        std::wstring sentTo;
        result = file->totalUpload(readFromMemoryFile, memory.get(), size, abortWhenStopped, task, &sentTo);
        if (result == 0 || task->IsCancel()) break;
        reportProgress(-(range.offset - range.blockOffset), 0);
        if (result == kNoSuchUpload) {
            // The address is gone: the upload finished on the server (its reply was lost) or it
            // has to start over from a new address; when the server cannot tell, the next try
            // asks again with the address kept.
            const int finished = finishedBefore(file->info.id);
            if (finished == 1) {
                // The failed attempt's bytes were taken back above, so the counter stands at 0 and
                // the full size is added.
                reportProgress(size, 0);
                result = 0;
                break;
            }
            if (finished == 0) {
                // Clearing userDefine also keeps finish() from storing the record again, since it
                // stores one only when the address is there. The next try then asks for a new
                // address.
                deleteRecord();
                std::lock_guard<std::mutex> guard(record->lock);
                record->userDefine.clear();
            }
            task->failForRetry(finished != 0 ? finished : result);
            return task->GetErrorCode();
        }
        if (result != kAddressExpired) break;
        const int refreshed = file->refreshUploadURL(sentTo);
        if (refreshed != 0) {
            CLogAssist::WriteLog(fn("totalUpload"), __LINE__, kModule, loglevel::kError, refreshed,
                                 "refresh uploadURL of file %s failed.", wstringToAnsi(source()).c_str());
            deleteRecord();
            task->failForRetry(refreshed);
            return refreshed;
        }
    }
    if (result != 0) {
        CLogAssist::WriteLog(fn("totalUpload"), __LINE__, kModule, loglevel::kError, result,
                             "total upload local file of %s failed.", wstringToAnsi(source()).c_str());
        setTaskErrorCode(task, result);
        deleteRecord();
        reportProgress(-recordOffset(), 0);
        return result;
    }
    // The file may have been written to while it was being read, so even a successful request is
    // followed by this check and, if needed, by a new try.
    if (isFileChanged()) {
        CLogAssist::WriteLog(fn("totalUpload"), __LINE__, kModule, loglevel::kEvent, kFileChanged,
                             "the modify time of local file %s has changed.",
                             wstringToAnsi(source()).c_str());
        task->failForRetry(kFileChanged);
        return kFileChanged;
    }
    return 0;
}

// Asks the server to join the parts. A cancelled or failed task returns 0 without asking, since
// parts may be missing and the task already carries the reason.
int RestUpload::Impl::completePartialUpload() {
    if (task->IsCancel() || task->GetErrorCode() != 0) return 0;
    RestFile* file = rest();
    if (file == nullptr) return resultcode::kInvalidArgument;
    if (task->getDetailNode()->size < settings.MinPartSize) return resultcode::kInvalidArgument;
    std::list<int32_t> ids;
    // Lists all parts, including those sent by earlier tries, under the server's numbering from 1.
    for (int i = 1; i <= partCount; ++i) ids.push_back(i);
    const int result = file->completeUploadPart(ids);
    if (result != 0) {
        CLogAssist::WriteLog(fn("completePartialUpload"), __LINE__, kModule, loglevel::kError, result,
                             "complete upload local file of %s failed.", wstringToAnsi(source()).c_str());
        task->failForRetry(result);
        deleteRecord();
        reportProgress(-recordOffset(), 0);
    }
    return result;
}

void RestUpload::Impl::transmit() {
    setStatus(TRANSMIT_PREPARING);
    int result = prepareUpload();
    setStatus(TRANSMIT_PREPARED);
    if (result == kContentHeld) {
        result = 0;
    } else if (result == 0) {
        setStatus(TRANSMIT_TRANSMITTING);
        // Must split at the same size as initTransBlocks(): a file of exactly MinPartSize gets no
        // parts there, so it has to be sent whole.
        if (task->getDetailNode()->size <= settings.MinPartSize) {
            result = totalUpload();
        } else {
            result = startPartialUpload();
            if (result == 0) result = completePartialUpload();
        }
    }
    if (result != 0) setTaskErrorCode(task, result);
}

void RestUpload::Impl::finish() {
    setStatus(TRANSMIT_FINISHED);
    FILE_DIR_INFO local, remote;
    if (localFile) {
        local = localFile->getInfo(FIELD_ALL);
        localFile->close();
    }
    if (remoteFile) remote = remoteFile->getInfo(FIELD_ALL);
    if (record) {
        // A failed or cancelled upload keeps its record for the next try, provided it has an
        // address and a file id; a finished one has nothing left to resume, so its row is deleted.
        if (task->GetErrorCode() != 0 || task->IsCancel()) {
            RestFile* file = rest();
            bool store = false;
            {
                std::lock_guard<std::mutex> guard(record->lock);
                // A retry goes on with the address as it was last renewed.
                if (file != nullptr && !record->userDefine.empty() && file->info.id != -1) {
                    record->userDefine = file->getUploadUrl() + L"/" + std::to_wstring(file->info.id);
                    store = true;
                }
            }
            if (store && serializer_) serializer_->replaceNode(record);
        } else {
            deleteRecord();
        }
    }
    // Runs after the record is stored or deleted, so listeners are told once the resume data is
    // settled. Either info stays empty if its file object was never made.
    notifyListeners(local, remote);
}

RestUpload::RestUpload(UserContext* context, TransTask* task)
    : ForwardingTransmit(task, std::make_shared<Impl>(context, task)) {}
