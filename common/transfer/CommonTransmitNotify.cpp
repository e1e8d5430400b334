/*
 * Turns the end of a transfer item, and its progress in between, into changes of the transfer
 * tables and messages to the user interface. An ended item goes through notify, which picks the
 * failure or the success path; success that cannot be recorded falls back to failure. In folder
 * groups a finished folder releases the rows waiting under it, and a finished small file marked as
 * virtual parent offers its waiting siblings to the server in batches. The reply to a batch
 * decides row by row whether a sibling is queued, deleted as done or marked failed. The progress
 * path adds to the stored totals on each accepted call but spaces out the messages, through a tick
 * shared between threads.
 */
#include "common/transfer/CommonTransmitNotify.h"

#include <atomic>
#include <list>
#include <map>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "cloudwire/client/RestClient.h"
#include "cloudwire/model/UploadInfo.h"
#include "common/foundation/CLogAssist.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/ResultCodes.h"
#include "common/foundation/Utility.h"
#include "common/resources/LocalFile.h"
#include "common/resources/LocalNameCheck.h"
#include "common/resources/Path.h"
#include "common/session/ConnectionGuarder.h"
#include "common/session/FilterMgr.h"
#include "common/session/NetworkMgr.h"
#include "common/session/NotifyMgr.h"
#include "common/session/NotifyMsg.h"
#include "common/session/PathMgr.h"
#include "common/session/UserContext.h"
#include "common/transfer/ITransmit.h"
#include "common/transfer/LocalFingerprint.h"
#include "common/transfer/TransGroup.h"
#include "common/transfer/TransTask.h"
#include "common/transfer/TransferSupport.h"
#include "common/transfer_tables/TransRecords.h"
#include "common/transfer_tables/TransTableMgr.h"
#include "platform/clock/Clock.h"
#include "platform/text/Text.h"

namespace {

const char kModule[] = "CommonTransmitNotify";
const std::string kFunction = "CommonTransmitNotify::Impl::";

constexpr int64_t kTokenTimeout = 36000000;
// Upper bound for the rows of one listing and so for the files of one request. The listing starts
// at page 0 each time, because handled rows are expected to have left the waiting state.
constexpr int kBatchPageSize = 100;
// Compared with <=, so a report exactly 1000 ms after the last message is still held back and one
// at 1001 ms goes out.
constexpr unsigned kProgressSpacingMs = 1000;
// Kinds of REST client lent by NetworkMgr.
constexpr int kUploadClient = 1;

typedef std::shared_ptr<st_AsyncTransDetailNode> Item;

std::wstring decimal(int64_t value) { return std::to_wstring(value); }

// A file of the batch request together with the row it stands for.
struct RequestedFile {
    // The name inside is UTF-8 and is what replies are matched by; source is the row's key in the
    // tables. Both are needed to get from a reply entry back to a row.
    PreUploadFile file;
    std::wstring source;
};

}  // namespace

// Keeps raw pointers it never deletes, so the context and the tables must outlive it. Both may be
// null: the methods test them before use.
class CommonTransmitNotify::Impl {
public:
    Impl(UserContext* context, TransTableMgr* tables) : context_(context), tables_(tables) {}

    // Returns 0 both for a recorded end and for a call that is ignored: no transmit, not finished
    // yet, no task, or an item without its group. A cancelled task is dropped before its error is
    // looked at, so cancelling leaves the row as it is instead of marking it failed.
    int notify(ITransmit* transmit, const FILE_DIR_INFO& remote) {
        if (!transmit || transmit->getStatus() != TRANSMIT_FINISHED) return 0;
        TransTask* task = transmit->getTransTask();
        if (!task) return 0;
        Item item = task->getDetailNode();
        if (!item || !item->root) return 0;
        if (task->IsCancel()) return 0;
        if (task->IsError()) return doFailed(task, item);
        const int code = doSuccess(task, item, remote);
        if (code == 0) return 0;
        // doFailed takes the code from the task, not from an argument, so it has to be stored
        // there first; otherwise the row would be marked failed with the task's earlier,
        // error-free code.
        setTaskErrorCode(task, code);
        return doFailed(task, item);
    }

    // Applies the same null checks as notify but not the finished or cancelled ones, since it is
    // meant for transfers still running.
    void notifyProgress(ITransmit* transmit, int64_t transferredDelta, int64_t sizeDelta) {
        if (!transmit) return;
        TransTask* task = transmit->getTransTask();
        if (!task) return;
        Item item = task->getDetailNode();
        if (!item || !item->root) return;
        doProgress(item, transferredDelta, sizeDelta);
    }

private:
    // ---- the end of one item ----

    int doFailed(TransTask* task, const Item& item) {
        // A group whose fileType is 1 is a single file: its failure is the failure of the whole
        // group and is written to the root table. In a folder group just the item's detail row
        // changes and the other items go on.
        const std::shared_ptr<st_AsyncTransRootNode>& group = item->root;
        if (group->fileType == 1) {
            transgroup::fail(context_, tables_ ? tables_->getRootTable(group->type) : nullptr, group,
                             task->GetErrorCode());
            return 0;
        }
        if (std::shared_ptr<TransDetailTable> details = detailTable(group->groupId)) {
            details->updateStatusAndErrorCode(item->source, TTS_FAILED, task->GetErrorCode());
            // The next small waiting file of the folder carries the batch on.
            if (item->statusEx == TTSE_VIRTUAL_PARENT) details->setNextVirtualParent(item);
        }
        return 0;
    }

    int doSuccess(TransTask* task, const Item& item, const FILE_DIR_INFO& remote) {
        // The order matters: follow-up work for waiting rows comes first, while the item's row
        // still exists, then the refresh message, then removal of the row. An error from
        // folderCreated returns before the removal, so notify can still mark that row as failed.
        const std::shared_ptr<st_AsyncTransRootNode>& group = item->root;
        bool roleHandedOn = false;
        if (item->fileType != 1) {
            // A folder that has just been made; its row then goes like any finished item's.
            const int code = folderCreated(group, item, remote);
            if (code != 0) return code;
        } else if (item->statusEx == TTSE_VIRTUAL_PARENT) {
            // An interrupted batch ends here with 0 and the row stays, with no refresh and no
            // deletion. Any other error does not undo the item's own success, since its file is
            // already uploaded; it merely makes another sibling take over the batch.
            const int code = batchPreUpload(item, task);
            if (code == resultcode::kInterrupted) return 0;
            // Once the role went to another member, the item's row goes without promoting a
            // second one: two virtual parents would send the same members twice.
            if (code != 0) roleHandedOn = batchPreuploadErrorHandler(item) == 0;
        }
        // Downloads change nothing on the server, so the refresh goes out for the other group
        // types, naming the owner and the parent folder.
        if (group->type != TTT_DOWNLOAD) {
            post(NotifyMsg(NOTIFY_MSG_TRANS_REFRESH, decimal(group->userType), decimal(group->userId), item->parent));
        }
        if (group->fileType == 1) {
            transgroup::finish(context_, tables_, tables_ ? tables_->getRootTable(group->type) : nullptr,
                               group);
            return 0;
        }
        if (std::shared_ptr<TransDetailTable> details = detailTable(group->groupId)) {
            // A virtual parent that still has its role leaves through checkAndDeleteNode,
            // everything else through plain deleteNode. Example: the batch fails and
            // setNextVirtualParent returns 0, so roleHandedOn is true and deleteNode is used.
            if (item->statusEx == TTSE_VIRTUAL_PARENT && !roleHandedOn)
                details->checkAndDeleteNode(item);
            else
                details->deleteNode(item->source);
        }
        return 0;
    }

    // A folder item has just been made: the rows waiting for it move under it.
    int folderCreated(const std::shared_ptr<st_AsyncTransRootNode>& group, const Item& item,
                      const FILE_DIR_INFO& remote) {
        // Waiting rows name their parent by the folder's source until this step replaces it: with
        // a local path for downloads, with the new remote id in decimal for uploads. A remote id
        // of 42 becomes the parent text "42", which batchPreUpload later turns back into a number.
        std::shared_ptr<TransDetailTable> details = detailTable(group->groupId);
        if (!details) return resultcode::kFailed;
        if (group->type == TTT_DOWNLOAD) {
            // The folder's name came from the server: it must stay a child of the local parent.
            std::wstring local;
            int code = makeSafeLocalPath(context_, item->parent, item->name, local);
            if (code != 0) {
                log(loglevel::kError, "doSuccess", __LINE__, code, "update parent information failed, %s.",
                    wstringToAnsi(item->source).c_str());
                return code;
            }
            // Parent and status change in one call here, whereas an upload needs the two calls
            // further down.
            code = details->updateParentAndStatus(item->source, local);
            if (code != 0) {
                log(loglevel::kError, "doSuccess", __LINE__, code, "update parent information failed, %s.",
                    wstringToAnsi(item->source).c_str());
            }
            return code;
        }
        int code = details->updateParent(item->source, decimal(remote.id));
        if (code != 0) {
            log(loglevel::kError, "doSuccess", __LINE__, code, "update parent information failed, %s.",
                wstringToAnsi(item->source).c_str());
            return code;
        }
        // Receives the new id as its parent, so it has to follow the updateParent call that wrote
        // this id into the rows.
        code = details->updateStatusForBatchUpload(decimal(remote.id));
        if (code != 0) {
            log(loglevel::kError, "doSuccess", __LINE__, code,
                "update status for batch prepare upload failed. Parent: %" ZPRId64 ".",
                static_cast<int64_t>(remote.id));
        }
        return code;
    }

    // A result of 0 means another member has become virtual parent; doSuccess relies on exactly
    // that to choose how the finished row is deleted.
    int batchPreuploadErrorHandler(const Item& item) {
        std::shared_ptr<TransDetailTable> details = detailTable(item->root->groupId);
        if (!details) {
            log(loglevel::kWarning, "batchPreuploadErrorHandler", __LINE__, resultcode::kFailed,
                "Can not find the detail table: %s", wstringToAnsi(item->root->groupId).c_str());
            return resultcode::kFailed;
        }
        return details->setNextVirtualParent(item);
    }

    // ---- progress ----

    void doProgress(const Item& item, int64_t transferredDelta, int64_t sizeDelta) {
        // Also called by flashUploadHandler for files that needed no transfer, so the deltas can
        // cover several files at once.
        const std::shared_ptr<st_AsyncTransRootNode>& group = item->root;
        TransRootTable* roots = tables_ ? tables_->getRootTable(group->type) : nullptr;
        if (!roots) return;
        // The totals are updated before the time check, so a held-back message loses no bytes: the
        // next one carries the full sum.
        roots->updateTransedSizeAndSize(group->groupId, transferredDelta, sizeDelta);
        // A single-file group has its size in the root row alone; in a folder group the item's own
        // row must follow the change as well.
        if (sizeDelta != 0 && group->fileType != 1) {
            if (std::shared_ptr<TransDetailTable> details = detailTable(group->groupId))
                details->updateSize(item->source, sizeDelta);
        }
        // Block threads of one download report at once: one of them wins the interval.
        const uint32_t now = static_cast<uint32_t>(GetTickCount());
        // Unsigned subtraction keeps the distance right when the 32-bit tick wraps. Example: last
        // 4294967000 and now 500 give 796, which is within the spacing, so no message is sent.
        uint32_t last = lastProgressTick_.load();
        if (static_cast<uint32_t>(now - last) <= kProgressSpacingMs) return;
        // If another thread has stored its tick since the load, the exchange fails and this thread
        // leaves the message to the other one. Of several threads that read the same old tick, one
        // gets through.
        if (!lastProgressTick_.compare_exchange_strong(last, now)) return;
        std::shared_ptr<st_AsyncTransRootNode> row;
        // Read back from the table rather than taken from the group in memory, so the message
        // shows the stored totals, including what other threads have added.
        if (roots->getNode(group->groupId, row) == 0 && row) {
            post(NotifyMsg(NOTIFY_MSG_TRANS_PROGRESS, group->groupId, decimal(row->type),
                           decimal(row->transedSize.load()), decimal(row->size.load())));
        }
    }

    // ---- batch pre-upload ----

    // The virtual parent has been uploaded; its siblings that wait as members (statusEx exactly 1)
    // go to the server a page at a time. Each member is sent at most once: a member that a reply
    // leaves out (or names otherwise) is queued for an upload of its own; a row that a later page
    // still shows is queued alone once, and a second time ends the pass, so the loop ends whatever
    // the server and the table answer.
    int batchPreUpload(const Item& item, TransTask* task) {
        // Returns 0 when no member is left or a page has nothing to send, kInterrupted on cancel,
        // and another nonzero code on failure. Pages already handled stay handled in each case.
        const std::shared_ptr<st_AsyncTransRootNode>& group = item->root;
        std::shared_ptr<TransDetailTable> details = detailTable(group->groupId);
        if (!details) {
            log(loglevel::kError, "batchPreUpload", __LINE__, resultcode::kFailed,
                "Can not find the detail table: %s", wstringToAnsi(group->groupId).c_str());
            return resultcode::kFailed;
        }
        const int64_t parentId = wstringToInt64(item->parent);
        // Example for a row A: page one puts it in seen and sends it. If page two still lists it,
        // it goes into requeued and is queued alone. If page three lists it again, the second
        // insert fails and the pass ends with kFailed.
        std::set<std::wstring> seen;
        std::set<std::wstring> requeued;
        for (;;) {
            TransDetailTable::Nodes rows;
            // With 250 members and all of them leaving the waiting state, the calls return 100,
            // 100, 50 and then 0 rows, and the empty page ends the loop. Asking for page 1 next
            // would skip rows, as the remaining ones have moved up.
            int code = details->listFilesByStatusEx(item->parent, TTSE_WAIT_FOR_PARENT, TransPage(0, kBatchPageSize), rows);
            if (code != 0) {
                log(loglevel::kError, "batchPreUpload", __LINE__, code,
                    "list file failed. Group: %s, Parent: %s.", wstringToAnsi(group->groupId).c_str(),
                    wstringToAnsi(item->parent).c_str());
                return resultcode::kFailed;
            }
            if (rows.empty()) return 0;

            BatchPreUploadRequest request;
            request.tokenTimeout = kTokenTimeout;
            request.parent = parentId;
            std::vector<RequestedFile> requested;
            std::list<RequestedFile> clientFailures;
            std::list<std::wstring> alone;
            size_t largeFiles = 0;
            for (const Item& row : rows) {
                // Checked for each row because preparing a file reads its whole content for the
                // digests. At this point nothing of the page has been sent or written, so its rows
                // stay waiting.
                if (task && task->IsCancel()) {
                    log(loglevel::kTrace, "batchPreUpload", __LINE__, resultcode::kInterrupted,
                        "batch preupload canceled.");
                    return resultcode::kInterrupted;
                }
                if (!seen.insert(row->source).second) {
                    // Handled in an earlier page, yet still a member.
                    if (!requeued.insert(row->source).second) {
                        log(loglevel::kError, "batchPreUpload", __LINE__, resultcode::kFailed,
                            "file stays in the batch: %s", wstringToAnsi(row->source).c_str());
                        return resultcode::kFailed;
                    }
                    alone.push_back(row->source);
                    continue;
                }
                // A file of exactly the limit is already too large for the batch and gets an
                // upload of its own.
                if (row->size >= kBatchPreUploadSizeLimit) {
                    alone.push_back(row->source);
                    ++largeFiles;
                    continue;
                }
                RequestedFile entry;
                entry.source = row->source;
                entry.file.name = wstringToUtf8(row->name);
                entry.file.size = row->size;
                // A file that fails here is kept apart from the request and joins the server's
                // failures once the reply is handled.
                if (prepareFile(row, task, entry.file))
                    requested.push_back(entry);
                else
                    clientFailures.push_back(entry);
            }
            // Done before the request, so these rows leave the batch even if the network call
            // fails afterwards.
            if (!alone.empty()) {
                code = details->batchUpdateStatus(alone);
                if (code != 0) return code;
                if (largeFiles > 0) {
                    log(loglevel::kEvent, "batchPreUpload", __LINE__, 0,
                        "Update filtered files to waiting status. File size: %d",
                        static_cast<int>(largeFiles));
                }
            }
            if (requested.empty()) {
                // Nothing to send in this page: the pass ends; members left waiting are taken up
                // with the next virtual parent.
                return 0;
            }
            for (const RequestedFile& entry : requested) request.files.push_back(entry.file);

            NetworkMgr* network = context_ ? context_->getNetworkMgr() : nullptr;
            RestClient* client = network ? network->getRestClient(kUploadClient) : nullptr;
            if (!client) return resultcode::kOutOfMemory;
            // Declared inside the loop, so it lasts until the end of this pass and a new one is
            // made for the next request.
            ConnectionGuarder guard(context_, client);
            BatchPreUploadResponse response;
            code = client->batchPreUpload(group->userId, request, response);
            // Returning here leaves the requested rows waiting; doSuccess then tries to promote
            // one of them to carry on the batch.
            if (code != 0) return code;
            code = batchPreuploadHandler(item, requested, response, clientFailures);
            if (code != 0) return code;
            // Listeners of a backup are told the outcome after the tables have been updated. They
            // get a copy of the failed list extended by the files that failed locally, which the
            // server never saw and so could not report.
            if (group->type == TTT_BACKUP_UPLOAD) {
                std::list<FailedInfo> failed = response.failedList;
                for (const RequestedFile& entry : clientFailures) {
                    FailedInfo info;
                    info.name = entry.file.name;
                    failed.push_back(info);
                }
                for (const std::shared_ptr<ITransmitNotify>& listener : task->getNotifies()) {
                    if (listener) listener->batchPreuploadNotify(item, response.uploadUrlList, response.uploadedList, failed);
                }
            }
        }
    }

    // The digests and dates of one member; false (logged) when the file cannot be sent.
    bool prepareFile(const Item& row, TransTask* task, PreUploadFile& file) {
        // The name and filter check comes first because it is cheap next to hashing the file. The
        // caller has already set name and size; the remaining fields are written at the very end,
        // so a false result leaves them untouched.
        const int checked = checkLocalFile(row->source);
        if (checked != 0) {
            log(loglevel::kError, "batchPreUpload", __LINE__, checked, "file: %s check faild",
                wstringToAnsi(row->source).c_str());
            return false;
        }
        Fingerprint fingerprint;
        fingerprint.algorithm = Fingerprint::MD5;
        if (computeFingerprint(fingerprint, row->source, task) != 0) return false;
        PathMgr* paths = context_ ? context_->getPathMgr() : nullptr;
        if (!paths) return false;
        Path path = paths->makePath();
        path.setLocalPath(row->source);
        // The allocation does not throw, so a null result has to be tested; the unique_ptr frees
        // the object on every way out.
        std::unique_ptr<LocalFile> local(new (std::nothrow) LocalFile(path, context_));
        if (!local) {
            log(loglevel::kError, "batchPreUpload", __LINE__, resultcode::kFailed, "Can not get the file: %s",
                wstringToAnsi(row->source).c_str());
            return false;
        }
        FILE_DIR_INFO info;
        const int code = local->getProperty(info, -1);
        if (code != 0) {
            log(loglevel::kError, "batchPreUpload", __LINE__, code, "Can not get the file: %s",
                wstringToAnsi(row->source).c_str());
            return false;
        }
        file.md5 = fingerprint.fingerprint;
        file.blockMD5 = fingerprint.blockFingerprint;
        file.contentCreatedAt = info.createdAt;
        file.contentModifiedAt = info.modifiedAt;
        return true;
    }

    int checkLocalFile(const std::wstring& path) {
        // Returns 0 for a path that may be sent. A drive root is accepted before the filter is
        // consulted, so it passes even without a FilterMgr; other paths are refused with kFailed
        // in that case.
        if (isDriveRoot(path)) return 0;
        FilterMgr* filter = context_ ? context_->getFilterMgr() : nullptr;
        if (!filter) return resultcode::kFailed;
        if (filter->isFiltered(path)) return resultcode::kInvalidName;
        if (filter->isVelt(path)) return resultcode::kClassifiedFile;
        return filter->checkFileName(path);
    }

    // Every reply entry is matched by name to a file of this request; a name the request does not
    // hold is logged and left alone, and a requested file that no entry names is queued for an
    // upload of its own.
    int batchPreuploadHandler(const Item& item, const std::vector<RequestedFile>& requested,
                              const BatchPreUploadResponse& response, const std::list<RequestedFile>& clientFailures) {
        // Holds pointers into requested, which must not be changed while the map is in use.
        // emplace keeps the first file of a given name, so a second one with the same name gets no
        // answer and ends up in leftOut.
        std::map<std::string, const RequestedFile*> byName;
        for (const RequestedFile& entry : requested) byName.emplace(entry.file.name, &entry);
        std::set<std::wstring> answered;
        // Gives a file out at most once across the three reply lists. They are read in the order
        // upload, held, failed, so a file named in both the first and the last counts as an upload
        // and the later entry is just logged.
        const auto match = [&](const std::string& name) -> const RequestedFile* {
            auto found = byName.find(name);
            if (found == byName.end() || answered.count(found->second->source)) {
                log(loglevel::kWarning, "batchPreuploadHandler", __LINE__, 0,
                    "reply names no file of the request: %s", utf8ToAnsiText(name).c_str());
                return nullptr;
            }
            answered.insert(found->second->source);
            return found->second;
        };

        std::list<std::pair<const RequestedFile*, UploadUrl>> uploads;
        for (const UploadUrl& url : response.uploadUrlList) {
            if (const RequestedFile* entry = match(url.name)) uploads.emplace_back(entry, url);
        }
        std::list<std::pair<const RequestedFile*, int64_t>> held;
        for (const FileItem& file : response.uploadedList) {
            if (const RequestedFile* entry = match(file.name)) held.emplace_back(entry, file.size);
        }
        std::list<std::wstring> failed;
        for (const FailedInfo& info : response.failedList) {
            if (const RequestedFile* entry = match(info.name)) failed.push_back(entry->source);
        }
        for (const RequestedFile& entry : clientFailures) failed.push_back(entry.source);
        std::list<std::wstring> leftOut;
        // Without this step a file the server did not mention would stay a waiting member and come
        // up again in the next page.
        for (const RequestedFile& entry : requested) {
            if (!answered.count(entry.source)) leftOut.push_back(entry.source);
        }

        // All four groups are handled even if one fails, since they concern different rows. The
        // combined value is 0 only if every part is 0; otherwise it need not equal any single
        // code, as 1 | 2 gives 3.
        const int a = fileUploadHandler(item, uploads);
        const int b = flashUploadHandler(item, held);
        const int c = failedHandler(item, failed);
        int d = 0;
        if (!leftOut.empty()) {
            std::shared_ptr<TransDetailTable> details = detailTable(item->root->groupId);
            d = details ? details->batchUpdateStatus(leftOut) : resultcode::kFailed;
        }
        return a | b | c | d;
    }

    // Members the server wants uploaded: their resume data gets the upload address and file id,
    // and they are queued for the upload that will find it.
    int fileUploadHandler(const Item& item, const std::list<std::pair<const RequestedFile*, UploadUrl>>& uploads) {
        // The resume data is stored before the status changes. In the other order an upload could
        // start on a queued row before its address and file id are there to be found.
        if (uploads.empty()) return 0;
        std::list<std::shared_ptr<st_AsyncTransDataNode>> nodes;
        std::list<std::wstring> sources;
        for (const auto& upload : uploads) {
            std::shared_ptr<st_AsyncTransDataNode> node(new (std::nothrow) st_AsyncTransDataNode);
            if (!node) return resultcode::kOutOfMemory;
            node->groupId = item->root->groupId;
            node->source = upload.first->source;
            node->fingerprint.algorithm = Fingerprint::MD5;
            node->fingerprint.fingerprint = upload.first->file.md5;
            node->fingerprint.blockFingerprint = upload.first->file.blockMD5;
            // Address and file id share one field, joined by a slash: address "u" and id 7 become
            // "u/7". The id is the part after the last slash.
            node->userDefine = utf8ToWString(upload.second.uploadUrl) + L"/" + decimal(upload.second.fileId);
            nodes.push_back(node);
            sources.push_back(node->source);
        }
        TransDataTable* data = tables_ ? tables_->getDataTable() : nullptr;
        if (!data) return resultcode::kFailed;
        int code = data->addNodes(nodes);
        // Leaving here keeps the rows in their old status, so none is queued without its resume
        // data.
        if (code != 0) return code;
        std::shared_ptr<TransDetailTable> details = detailTable(item->root->groupId);
        if (!details) {
            log(loglevel::kEvent, "fileUploadHandler", __LINE__, resultcode::kFailed,
                "Can not find the detail table: %s", wstringToAnsi(item->root->groupId).c_str());
            return resultcode::kFailed;
        }
        return details->batchUpdateStatus(sources);
    }

    // Members whose content the server already holds: done, and counted as transferred.
    int flashUploadHandler(const Item& item, const std::list<std::pair<const RequestedFile*, int64_t>>& held) {
        if (held.empty()) return 0;
        std::shared_ptr<TransDetailTable> details = detailTable(item->root->groupId);
        if (!details) {
            log(loglevel::kWarning, "flashUploadHandler", __LINE__, resultcode::kFailed,
                "Can not find the detail table: %s", wstringToAnsi(item->root->groupId).c_str());
            return resultcode::kFailed;
        }
        std::list<std::wstring> sources;
        int64_t total = 0;
        for (const auto& file : held) {
            sources.push_back(file.first->source);
            // Uses the size sent in the request, not the one in the reply, so the group's progress
            // matches the sizes its rows were listed with.
            total += file.first->file.size;
        }
        const int code = details->deleteNodes(sources);
        // The size delta is 0 because the files were part of the group's total before. Two held
        // files of 300 and 700 bytes add 1000 to the transferred sum and leave the total size
        // alone.
        doProgress(item, total, 0);
        return code;
    }

    int failedHandler(const Item& item, const std::list<std::wstring>& sources) {
        // Takes server and local failures alike; all of them get kFailed, as the individual
        // reasons are not passed on to this point.
        if (sources.empty()) return 0;
        std::shared_ptr<TransDetailTable> details = detailTable(item->root->groupId);
        if (!details) {
            log(loglevel::kWarning, "failedHandler", __LINE__, resultcode::kFailed,
                "Can not find the detail table: %s", wstringToAnsi(item->root->groupId).c_str());
            return resultcode::kFailed;
        }
        return details->batchUpdateParentAndErrorCode(sources, item->parent, resultcode::kFailed);
    }

    // ---- helpers ----

    std::shared_ptr<TransDetailTable> detailTable(const std::wstring& groupId) {
        // Yields null without a table manager, and callers test the result before using it.
        return tables_ ? tables_->getDetailTable(groupId, true) : std::shared_ptr<TransDetailTable>();
    }

    void post(const NotifyMsg& msg) {
        // Messages are optional: without a NotifyMgr they are dropped and the table updates stand.
        NotifyMgr* notifier = context_ ? context_->getNotifyMgr() : nullptr;
        if (notifier) notifier->notify(msg);
    }

    static std::string utf8ToAnsiText(const std::string& text) { return wstringToAnsi(utf8ToWString(text)); }

    // For formats with arguments. A call without arguments prefers the plain overload below, which
    // passes the text through "%s" so that a percent sign in it is not read as a format.
    template <typename... Args>
    static void log(int level, const char* handler, int line, int code, const char* format, Args... args) {
        CLogAssist::WriteLog(kFunction + handler, line, kModule, level, code, format, args...);
    }
    static void log(int level, const char* handler, int line, int code, const char* text) {
        CLogAssist::WriteLog(kFunction + handler, line, kModule, level, code, "%s", text);
    }

    UserContext* context_;
    TransTableMgr* tables_;
    // One spacing for all items reported through this object, whichever group they belong to. It
    // is atomic because several threads may report at once.
    std::atomic<uint32_t> lastProgressTick_{0};
};

// A failed allocation leaves impl_ null instead of throwing, which is why the public methods test
// it.
CommonTransmitNotify::CommonTransmitNotify(UserContext* context, TransTableMgr* tables)
    : impl_(new (std::nothrow) Impl(context, tables)) {}

// Defaulted after the definition of Impl, so that destroying impl_ sees the complete type.
CommonTransmitNotify::~CommonTransmitNotify() = default;

int CommonTransmitNotify::notify(ITransmit* transmit, const FILE_DIR_INFO& local, const FILE_DIR_INFO& remote) {
    (void)local;
    // The one case in which a call is refused before the transmit is looked at; the item's row
    // then stays as it was.
    if (!impl_) return resultcode::kOutOfMemory;
    return impl_->notify(transmit, remote);
}

void CommonTransmitNotify::notifyProgress(ITransmit* transmit, int64_t done, int64_t transferredDelta,
                                          int64_t sizeDelta) {
    (void)done;
    // Without impl_ the report is silently dropped, as there is no return value to carry an error.
    if (impl_) impl_->notifyProgress(transmit, transferredDelta, sizeDelta);
}
