/*
 * Turns folders waiting in the transfer tables into rows for their entries, one folder per pass.
 * The thread repeats scanOnce, which picks a group; scanImpl picks one of its folders,
 * createChildTasks lists it into memory, and the rows are stored before the folder's scan bit is
 * cleared. Progress is therefore kept in the tables: a stop in the middle leaves the folder marked
 * for scanning. The result of a pass sets the pause before the next one, and the thread ends by an
 * interruption, which the pauses and the entry loop let through.
 */
#include "common/transfer/TransTaskScanner.h"

#include <boost/thread/thread.hpp>
#include <list>
#include <new>
#include <string>

#include "cloudwire/model/Configure.h"
#include "common/foundation/CLogAssist.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/ResultCodes.h"
#include "common/foundation/Utility.h"
#include "common/resources/LocalNameCheck.h"
#include "common/resources/Path.h"
#include "common/resources/SyncFileSystemMgr.h"
#include "common/session/ConfigureMgr.h"
#include "common/session/NotifyMgr.h"
#include "common/session/NotifyMsg.h"
#include "common/session/PathMgr.h"
#include "common/session/UserContext.h"
#include "common/session/UserContextMgr.h"
#include "common/transfer_tables/TransRecords.h"
#include "common/transfer_tables/TransTableMgr.h"
#include "platform/clock/Clock.h"

namespace {

const char kModule[] = "TransTaskScanner";
const std::string kFunction = "TransTaskScanner::Impl::";
constexpr int kIdlePauseMs = 2000;
// Even with work waiting the loop sleeps 1 ms, which gives stop a point to interrupt between two
// folders.
constexpr int kBusyPauseMs = 1;
// Used when there is no configuration. With 5 retries 30000 ms apart, a folder that keeps failing
// holds up the scan for at least 150 seconds.
constexpr int kDefaultRetryTimes = 5;
constexpr int kDefaultRetryInterval = 30000;
// The folder is gone at the source: the facade's and the server's codes.
constexpr int kFolderGone = resultcode::kItemMissing;
constexpr int kServerNotFound = resultcode::kHttpNotFound;
// A local folder reports its system's codes: the file or the path is not there.
constexpr int kLocalFileNotFound = 2;
constexpr int kLocalPathNotFound = 3;

// Sleeps on the platform's wait clock; an interruption of the thread ends the sleep by throwing.
void interruptibleSleep(int ms) {
    // The condition returns false each time, so the sleep runs its full length unless the
    // interruption point inside it throws.
    zplat::clockSleepUnless(zplat::ClockDuration(ms), [] {
        boost::this_thread::interruption_point();
        return false;
    });
}

template <typename... Args>
void log(const char* operation, int line, int level, int code, const char* format, Args... args) {
    CLogAssist::WriteLog(kFunction + operation, line, kModule, level, code, format, args...);
}

std::string ansi(const std::wstring& text) { return wstringToAnsi(text); }

}  // namespace

// Owns the scan thread and does its work. The context and the tables are borrowed and must stay
// valid until the thread has ended.
class TransTaskScanner::Impl {
public:
    Impl(UserContext* context, TransTableMgr* tables) : context_(context), tables_(tables) {}

    // After stop, thread_ is empty and there is nothing to detach.
    ~Impl() {
        if (thread_ && thread_->joinable()) thread_->detach();
    }

    int start() {
        // Stopping first keeps an old and a new thread from expanding the same folder side by
        // side.
        stop();
        thread_.reset(new boost::thread([this] { scan(); }));
        return 0;
    }

    int stop() {
        // Without a thread this counts as success, so stop may be called repeatedly or before
        // start.
        if (!thread_) return 0;
        try {
            // This is a request: the thread notices it at an interruption point, so a folder
            // listing under way may have to return before the join ends.
            thread_->interrupt();
            try {
                if (thread_->joinable()) thread_->join();
            } catch (...) {
                // An interruption of the waiting thread: the scan thread ends by itself at its next pause.
            }
        } catch (...) {
            // The thread has already ended; there is nothing left to stop.
        }
        thread_.reset();
        return 0;
    }

    // One pass: the item rows of one folder of the first group that has something to scan.
    int scanOnce() {
        // Asking for the upload type gives the normal group table, which holds the downloads too;
        // scanImpl tells them apart by the group's type.
        TransRootTable* roots = tables_ ? tables_->getRootTable(TTT_UPLOAD) : nullptr;
        if (!roots) return resultcode::kFailed;
        std::shared_ptr<st_AsyncTransRootNode> group;
        const int found = roots->getTopScanNode(group);
        // Nothing to scan is the usual idle case, so it is returned without a log line.
        if (found == resultcode::kNoSuchRecord) return found;
        if (found != 0) {
            log("scan", __LINE__, loglevel::kError, found, "%s", "get top scan node from root table failed.");
            return found;
        }
        return scanImpl(group, roots);
    }

private:
    void scan() {
        bool idle = false;
        try {
            for (;;) {
                interruptibleSleep(idle ? kIdlePauseMs : kBusyPauseMs);
                // Zero means the pass got something done and the next follows after 1 ms. Any
                // other result, an empty table or a failure, brings the 2000 ms pause.
                idle = scanOnce() != 0;
            }
        } catch (const boost::thread_interrupted&) {
            log("scan", __LINE__, loglevel::kEvent, resultcode::kInterrupted, "%s",
                "async trans task scanning interrupted.");
        }
    }

    int scanImpl(const std::shared_ptr<st_AsyncTransRootNode>& group, TransRootTable* roots) {
        if (!group || !roots) return resultcode::kInvalidArgument;
        // A group's items are in a table of their own, found by the group's id.
        std::shared_ptr<TransDetailTable> details = tables_->getDetailTable(group->groupId, true);
        if (!details) {
            log("scanImpl", __LINE__, loglevel::kError, resultcode::kFailed,
                "failed to get detail table, root group id is %s.", ansi(group->groupId).c_str());
            return resultcode::kFailed;
        }
        std::shared_ptr<st_AsyncTransDetailNode> folder;
        const int found = details->getTopScanNode(folder);
        if (found == resultcode::kNoSuchRecord) {
            // No folder can be taken now, yet some may still be counted as waiting for a scan. The
            // group's scan bit goes when that count is 0; otherwise it stays, and the non-zero
            // result makes the loop take its long pause.
            if (details->getScanNodesCount() == 0) {
                roots->removeStatusEx(group->groupId, TTSE_SCAN);
                return 0;
            }
            return resultcode::kNoSuchRecord;
        }
        if (found != 0) {
            log("scanImpl", __LINE__, loglevel::kError, found, "%s",
                "get scan node from detail table failed.");
            return found;
        }
        // The folder is listed with the context of the user who owns the group, looked up from the
        // group's row, which need not be the scanner's own context_.
        UserContextId owner;
        owner.id = group->userId;
        owner.parentId = 0;
        owner.type = static_cast<UserContextType>(group->userType);
        owner.name = group->userName;
        UserContextMgr* registry = UserContextMgr::getInstance();
        UserContext* context = registry ? registry->getUserContext(owner) : nullptr;
        if (!context) {
            log("scanImpl", __LINE__, loglevel::kError, resultcode::kOutOfMemory,
                "get user conetext of %lld failed.", static_cast<long long>(group->userId));
            // The failure is recorded on the folder and the pass returns 0, so the next one
            // follows without the long pause.
            details->updateStatusAndErrorCode(folder->source, TTS_FAILED, resultcode::kOutOfMemory);
            return 0;
        }
        // The record whose size the listing raises is the group's own, shared with its readers.
        std::shared_ptr<st_AsyncTransRootNode> sized = folder->root ? folder->root : group;
        // The rows are gathered here first, so a listing that fails or is interrupted halfway
        // leaves no partial set of children in the table.
        std::list<std::shared_ptr<st_AsyncTransDetailNode>> children;
        int code = createChildTasks(context, folder, sized, children);
        if (code != 0) {
            log("scanImpl", __LINE__, loglevel::kError, code, "create child tasks of %s failed.",
                ansi(folder->source).c_str());
            details->updateStatusAndErrorCode(folder->source, TTS_FAILED, code);
            return code;
        }
        // An empty folder, or one that has vanished, has no rows to add but still gets its scan
        // bit cleared below.
        if (!children.empty()) {
            code = details->addNodes(children);
            if (code != 0) {
                log("scanImpl", __LINE__, loglevel::kError, code, "failed to add child nodes of %s.",
                    ansi(folder->source).c_str());
                details->updateStatusAndErrorCode(folder->source, TTS_FAILED, code);
                return code;
            }
        }
        // This must come after addNodes. Were the bit cleared first, a stop between the two steps
        // would leave the folder looking scanned with its children missing.
        details->removeStatusEx(folder->source, TTSE_SCAN);
        roots->updateSize(group->groupId, sized->size.load());
        // When the folder carries another record of the same group, the new total is copied so
        // that both agree.
        if (sized != group) group->size = sized->size.load();
        if (NotifyMgr* notify = context_ ? context_->getNotifyMgr() : nullptr) {
            notify->notify(NotifyMsg(NOTIFY_MSG_TRANS_SCAN_PROGRESS, group->groupId,
                                     std::to_wstring(group->type), std::to_wstring(sized->size.load())));
        }
        return 0;
    }

    // Lists one folder and fills children with a row per entry, raising the group's size by the
    // files found. Returning 0 with no children means the folder is empty or gone; any other code
    // makes scanImpl mark the folder failed.
    int createChildTasks(UserContext* context, const std::shared_ptr<st_AsyncTransDetailNode>& folder,
                         const std::shared_ptr<st_AsyncTransRootNode>& group,
                         std::list<std::shared_ptr<st_AsyncTransDetailNode>>& children) {
        // Type 1 is a file, which has nothing to list.
        if (folder->fileType == 1) return resultcode::kInvalidArgument;
        PathMgr* paths = context->getPathMgr();
        SyncFileSystemMgr* files = context->getSyncFileSystemMgr();
        if (!paths || !files) return resultcode::kOutOfMemory;
        const bool download = group->type == TTT_DOWNLOAD;
        Path path = paths->makePath();
        int kind = SyncFileSystemMgr::LOCAL_FOLDER;
        if (download) {
            // A download's source is the remote id written as text, so "42" becomes id 42; an
            // upload's source is the local path itself.
            path.id = wstringToInt64(folder->source);
            kind = SyncFileSystemMgr::REMOTE_FOLDER;
        } else {
            path.localPath = folder->source;
        }
        const int retryTimes = setting(&Configure::RetryTaskTimes, kDefaultRetryTimes);
        // These codes cannot be cured by trying again, so they end the retries. The local codes 2
        // and 3 count for uploads alone, as a download lists a remote folder.
        auto gone = [&](int code) {
            return code == kFolderGone || code == kServerNotFound ||
                   (!download && (code == kLocalFileNotFound || code == kLocalPathNotFound));
        };
        std::list<FILE_DIR_INFO> entries;
        int code = files->listFolder(path, entries, kind);
        // The first listing is not counted as a retry: with retryTimes 5 the folder is listed at
        // most 6 times.
        for (int attempt = 0; code != 0 && !gone(code) && attempt < retryTimes; ++attempt) {
            // The interval is read before each wait, so a changed setting applies from the next
            // retry. An interruption here leaves through scan.
            interruptibleSleep(setting(&Configure::RetryTaskInterval, kDefaultRetryInterval));
            // Drops whatever a failed attempt left behind, which would otherwise turn into
            // duplicate rows.
            entries.clear();
            code = files->listFolder(path, entries, kind);
        }
        if (gone(code)) {
            log("createChildTasks", __LINE__, loglevel::kEvent, resultcode::kOk,
                "the folder of %s is not exist.", ansi(folder->source).c_str());
            // A vanished folder is no error: with no children, scanImpl clears its scan bit and
            // the rest of the group goes on.
            return 0;
        }
        if (code != 0) {
            log("createChildTasks", __LINE__, loglevel::kError, code,
                "list folder of %s failed when scanning.", ansi(folder->source).c_str());
            return code;
        }
        bool virtualParentGiven = false;
        for (const FILE_DIR_INFO& entry : entries) {
            // Lets stop break off a long folder. Nothing has been stored at this point, so the
            // folder keeps its scan bit.
            boost::this_thread::interruption_point();
            std::shared_ptr<st_AsyncTransDetailNode> row(new (std::nothrow) st_AsyncTransDetailNode);
            if (!row) return resultcode::kOutOfMemory;
            const bool file = entry.type == 1;
            // For an upload, folder C:\a and entry b.txt give C:\a\b.txt; for a download, the
            // entry's id 42 gives "42".
            row->source = download ? std::to_wstring(entry.id) : folder->source + L"\\" + entry.name;
            // Rows are tied into a tree by source: a child's parent is the source of the folder it
            // was found in.
            row->parent = folder->source;
            row->name = entry.name;
            row->fileType = file ? 1 : 0;
            row->status = TTS_WAITING;
            row->size = file ? entry.size : 0;
            row->errorCode = 0;
            row->root = group;
            if (!file) {
                // The scan bit hands the sub-folder to a later pass, so the depth of a tree costs
                // no recursion here.
                row->statusEx = TTSE_SCAN | TTSE_WAIT_FOR_PARENT;
            } else if (group->type == TTT_UPLOAD && !virtualParentGiven &&
                       entry.size < kBatchPreUploadSizeLimit) {
                // At most one file per upload folder gets this bit, the first one strictly below
                // the limit. With a large file followed by two small ones, the second file gets it
                // and the third takes the plain branch.
                row->statusEx = TTSE_VIRTUAL_PARENT | TTSE_WAIT_FOR_PARENT;
                virtualParentGiven = true;
            } else {
                row->statusEx = TTSE_WAIT_FOR_PARENT;
            }
            // A server name becomes a local path when it is downloaded: one that may not (a
            // separator, "..", a device name) is recorded as failed instead of being scheduled or
            // scanned, so it can never be written outside the folder the user chose.
            if (download && !isSafeLocalName(entry.name)) {
                // Replaces the status and bits chosen above; for a folder this also drops the scan
                // bit, so nothing below it is listed.
                row->status = TTS_FAILED;
                row->errorCode = resultcode::kInvalidName;
                row->statusEx = TTSE_WAIT_FOR_PARENT;
            }
            // A load followed by a store, not one atomic step: the total stays right as long as no
            // other thread raises it meanwhile. A total of 100 and a file of 50 give 150. A file
            // refused for its name is counted too.
            if (file) group->size = group->size.load() + entry.size;
            children.push_back(row);
        }
        return 0;
    }

    // Reads a setting from the current configuration at each call, and gives the fallback when the
    // context, its manager or the values are missing.
    template <typename T>
    T setting(T Configure::*field, T fallback) {
        ConfigureMgr* configure = context_ ? context_->getConfigureMgr() : nullptr;
        Configure* values = configure ? configure->getConfigure() : nullptr;
        return values ? values->*field : fallback;
    }

    UserContext* context_;
    TransTableMgr* tables_;
    std::unique_ptr<boost::thread> thread_;
};

TransTaskScanner::TransTaskScanner(UserContext* context, TransTableMgr* tables)
    : impl_(new (std::nothrow) Impl(context, tables)) {}

// A scan thread left running would go on with the tables of a scanner that is gone.
TransTaskScanner::~TransTaskScanner() {
    if (impl_) impl_->stop();
}

// If the constructor ran out of memory, impl_ is empty, and start and stop report that instead of
// failing at construction.
int TransTaskScanner::start() { return impl_ ? impl_->start() : resultcode::kOutOfMemory; }

int TransTaskScanner::stop() { return impl_ ? impl_->stop() : resultcode::kOutOfMemory; }
