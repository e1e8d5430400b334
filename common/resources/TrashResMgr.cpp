/*
 * Carries out trash operations for one user by passing them to a REST client and logging the
 * failures. Single deletes and restores are finished when the call returns, while listing and the
 * two operations on the whole trash leave a worker thread behind. A listing's worker asks for the
 * path of each listed item and posts it; a whole-trash worker polls the server task and posts how
 * it ended. Emptying and restoring everything share one task id, so only one of them runs at a
 * time. Workers use the context through this object, so the destructor joins them before it lets
 * the context go.
 */
#include "common/resources/TrashResMgr.h"

#include <atomic>
#include <boost/thread/thread.hpp>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <new>

#include "cloudwire/client/RestClient.h"
#include "common/foundation/CLogAssist.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/ResultCodes.h"
#include "common/foundation/Utility.h"
#include "common/resources/ResourceCall.h"
#include "common/session/NotifyMgr.h"
#include "common/session/NotifyMsg.h"
#include "common/session/NotifyNumbers.h"
#include "common/session/UserContext.h"
#include "platform/clock/Clock.h"
#include "platform/text/Text.h"

using loglevel::kError;
using loglevel::kTrace;
using resources::PlainClient;
using resultcode::kInterrupted;

// The interface holds no data: its special members only exist to be exported.
TrashResMgr::TrashResMgr() = default;
TrashResMgr::TrashResMgr(const TrashResMgr&) = default;
TrashResMgr& TrashResMgr::operator=(const TrashResMgr&) = default;
TrashResMgr::~TrashResMgr() = default;

namespace {

const char kModule[] = "TrashResMgr";
// Stands in for a path in the text that getFilePath gives out, so it also reaches the receivers of
// the path notifications.
const char kNoSuchParent[] = "NoSuchParent";
// Polls back off by one second each time up to five.
const int kMaxPollSeconds = 5;

// Sleeps the seconds on the wait clock, leaving by a thread interruption when asked to stop.
void interruptibleSleep(int seconds) {
    // The predicate answers false, so it does not itself cut the sleep short; an interruption
    // leaves by the exception that interruption_point throws. The caller must therefore be ready
    // for boost::thread_interrupted, as queryTaskStatus is with its catch-all.
    zplat::clockSleepUnless(std::chrono::seconds(seconds), [] {
        boost::this_thread::interruption_point();
        return false;
    });
}

}  // namespace

// The task id and the worker list have a mutex each. When both are needed, taskMutex is taken
// first and threadsMutex inside it, as startTask does through startThread; keep that order in new
// code.
class TrashResMgrImpl : public TrashResMgr {
public:
    explicit TrashResMgrImpl(UserContext* owner) : context(owner) {}
    // Interrupts the status threads and waits for every thread (path threads finish their items).
    ~TrashResMgrImpl() override;

    int32_t listTrashFile(int64_t ownerId, std::list<FileNodeInfo>& files, std::list<FolderNodeInfo>& folders,
                          int64_t& total, ListParam param) override;
    int32_t getFilePathNode(const int64_t& ownerId, const int64_t& nodeId, std::list<std::wstring>& names) override;
    int32_t getFilePath(const int64_t& ownerId, const int64_t& nodeId, std::wstring& path) override;
    int32_t deleteTrashFile(const int64_t& ownerId, const int64_t& nodeId) override;
    int32_t deleteTrashFileAll(const int64_t& ownerId, std::string& taskIdOut) override;
    int32_t deleteTrashFileBatch(const int64_t& ownerId, std::vector<int64_t> nodeIds) override;
    int32_t restoreTrashFile(const int64_t& ownerId, const int64_t& nodeId) override;
    int32_t restoreTrashFileAll(const int64_t& ownerId, std::string& taskIdOut) override;
    int32_t restoreTrashFileBatch(const int64_t& ownerId, std::vector<int64_t> nodeIds,
                                  std::vector<int64_t> destFolderIds, std::string& failedIds) override;
    int32_t restoreTrashFileBatchToDestFolder(int64_t ownerId, int64_t destFolderId,
                                              const std::string& nodeIds) override;
    int32_t recoverVirusFile(const int64_t& ownerId, std::vector<int64_t> nodeIds, std::wstring& fileName,
                             std::wstring& loginName, int64_t userId) override;

private:
    // Selects the client call, the log texts and the notifications. Both kinds compete for the
    // same taskId, so a running restore also refuses an emptying.
    enum class TaskKind { Empty, Restore };

    // Starts the server task of the kind unless one runs: the test and the start are one step.
    int32_t startTask(TaskKind kind, const int64_t& ownerId, std::string& taskIdOut);
    // Polls the task until it ends and posts its outcome.
    void queryTaskStatus(TaskKind kind, std::string task);
    // Posts 410 for every item, folders first.
    void postPaths(int64_t ownerId, const std::list<FolderNodeInfo>& folders, const std::list<FileNodeInfo>& files);
    // Starts a worker kept until the destructor joins it; finished workers are forgotten.
    void startThread(std::function<void()> work);
    // The two texts stay empty for notifications that only tell an outcome; a path notification
    // fills both with the item id and its path.
    void post(int number, const std::wstring& first = std::wstring(), const std::wstring& second = std::wstring());

    // Not owned. Workers read it without a lock, which holds because it is set before the first
    // worker starts and reset only after the joins in the destructor.
    UserContext* context;
    std::mutex taskMutex;  // taskId and the start of a task
    std::string taskId;    // the running emptying or restore of everything; empty when none
    // A worker and whether its work has returned, so that finished ones can be joined and forgotten.
    struct Worker {
        // Shared with the worker's closure, so the thread can still set the flag whatever happens
        // to the list entry. It starts false and turns true as the thread's last step.
        std::shared_ptr<std::atomic<bool>> done = std::make_shared<std::atomic<bool>>(false);
        boost::thread thread;
    };
    std::mutex threadsMutex;
    std::list<Worker> threads;
};

// The caller gets a bare pointer and owns the object; deleting it through the interface works
// because the destructor is virtual.
TrashResMgr* TrashResMgr::create(UserContext* context) { return new (std::nothrow) TrashResMgrImpl(context); }

TrashResMgrImpl::~TrashResMgrImpl() {
    try {
        // Held through the joins. Neither worker function takes threadsMutex itself, so a worker
        // can finish while the destructor waits here.
        std::lock_guard<std::mutex> guard(threadsMutex);
        // All workers are interrupted before the first join, so that the status threads wind down
        // side by side rather than one after another.
        for (Worker& worker : threads) worker.thread.interrupt();
        for (Worker& worker : threads) {
            // An entry is added before its thread is started, so one whose start failed holds no
            // thread, and joining it would be an error.
            if (worker.thread.joinable()) worker.thread.join();
        }
        threads.clear();
    } catch (...) {
        // Ending must complete; a worker that cannot be joined is left to the process.
    }
    // Comes after the joins because running workers still reach the client and the notifications
    // through this pointer.
    context = nullptr;
}

void TrashResMgrImpl::startThread(std::function<void()> work) {
    std::lock_guard<std::mutex> guard(threadsMutex);
    // Finished workers are collected only here, so the list shrinks at the next start and not when
    // a thread ends. For example, after three listings whose paths are all posted, a fourth
    // removes three entries and adds one.
    for (auto it = threads.begin(); it != threads.end();) {
        if (it->done->load()) {
            // The flag is set after the work has returned, so this join waits only for the
            // thread's last instructions and not for a server call.
            it->thread.join();
            it = threads.erase(it);
        } else {
            ++it;
        }
    }
    // The entry exists before the thread, so the closure can copy its flag. References into a
    // std::list stay valid when other entries come or go.
    threads.emplace_back();
    Worker& worker = threads.back();
    worker.thread = boost::thread([work = std::move(work), done = worker.done] {
        work();
        done->store(true);
    });
}

void TrashResMgrImpl::post(int number, const std::wstring& first, const std::wstring& second) {
    // Without a notification manager the message is dropped and the caller is not told.
    if (NotifyMgr* notify = context->getNotifyMgr()) notify->notify(NotifyMsg(number, first, second));
}

// ---- listing and paths ----

int32_t TrashResMgrImpl::listTrashFile(int64_t ownerId, std::list<FileNodeInfo>& files,
                                       std::list<FolderNodeInfo>& folders, int64_t& total, ListParam param) {
    int32_t result = 0;
    {
        // The inner block ends the client's life before the logging and the start of the worker.
        PlainClient client(context);
        result = client->listTrashFile(ownerId, files, folders, total, param);
    }
    if (result != 0) {
        CLogAssist::WriteLog("TrashResMgrImpl::listTrashFile", __LINE__, kModule, loglevel::kError, result,
                             "listTrashFile of %" ZPRId64 " failed.", ownerId);
    }
    // The paths follow on a worker of their own, also for what a failed listing put in the lists.
    startThread([this, ownerId, folderCopy = folders, fileCopy = files] { postPaths(ownerId, folderCopy, fileCopy); });
    // This is the result of the listing alone. Failures in the later path requests show only in
    // the log and in the posted texts.
    return result;
}

void TrashResMgrImpl::postPaths(int64_t ownerId, const std::list<FolderNodeInfo>& folders,
                                const std::list<FileNodeInfo>& files) {
    // Makes one path request per item, one after another, so a listing of 200 items leads to 200
    // requests on this worker. The id travels as decimal text to let the receiver match the path
    // to its item.
    const auto postOne = [this, ownerId](int64_t id) {
        std::wstring path;
        // The result is not needed: a notification goes out either way, with "NoSuchParent" for an
        // unknown item or parent and an empty text for other failures.
        getFilePath(ownerId, id, path);
        post(NOTIFY_MSG_TRASH_PATH, zplat::formatInt64W(id), path);
    };
    // Nothing may be thrown out of a thread function, as that would end the process. An exception
    // gives up the remaining items but lets the worker be marked as done.
    try {
        // A path thread finishes its items: interruptions are held off for its whole run.
        boost::this_thread::disable_interruption noInterruption;
        for (const FolderNodeInfo& folder : folders) postOne(folder.id);
        for (const FileNodeInfo& file : files) postOne(file.id);
    } catch (...) {
        CLogAssist::WriteLog("TrashResMgrImpl::postPaths", __LINE__, kModule, loglevel::kError,
                             resultcode::kFailed, "path thread of %" ZPRId64 " ended by an exception.",
                             ownerId);
    }
}

int32_t TrashResMgrImpl::getFilePathNode(const int64_t& ownerId, const int64_t& nodeId,
                                         std::list<std::wstring>& names) {
    std::vector<int64_t> ids;
    std::vector<std::string> texts;
    PlainClient client(context);
    // The server answers with ids and names; only the names are used here.
    const int32_t result = client->getFilePath(ownerId, nodeId, ids, texts);
    if (result != 0) {
        CLogAssist::WriteLog("TrashResMgrImpl::getFilePathNode", __LINE__, kModule, loglevel::kError, result,
                             "getFilePath failed");
        return result;
    }
    // Reached only on success, so a failure leaves the caller's list as it was. Names already in
    // the list stay in front of the new ones.
    for (const std::string& name : texts) names.push_back(utf8ToWString(name));
    return resultcode::kOk;
}

int32_t TrashResMgrImpl::getFilePath(const int64_t& ownerId, const int64_t& nodeId, std::wstring& path) {
    std::list<std::wstring> names;
    const int32_t result = getFilePathNode(ownerId, nodeId, names);
    // These two codes replace whatever path held and are still returned, so a caller can tell the
    // marker from a folder of that name. Other failures leave path untouched.
    if (result == -9512 || result == -9520) {
        path = utf8ToWString(kNoSuchParent);
        return result;
    }
    if (result == 0) {
        // Names "a" and "b" give "a/b/", with a slash at the end too. The text is appended, so
        // pass an empty string to get the path alone.
        for (const std::wstring& name : names) path += name + L"/";
    }
    return result;
}

// ---- deleting for good, restoring ----

int32_t TrashResMgrImpl::deleteTrashFile(const int64_t& ownerId, const int64_t& nodeId) {
    PlainClient client(context);
    // As in the other direct operations below, the client's code goes back unchanged and a failure
    // only adds a log line; no notification is posted.
    const int32_t result = client->deleteTrashFile(ownerId, nodeId);
    if (result != 0) {
        CLogAssist::WriteLog("TrashResMgrImpl::deleteTrashFile", __LINE__, kModule, loglevel::kError, result,
                             "deleteTrashFile of %" ZPRId64 " failed.", nodeId);
    }
    return result;
}

int32_t TrashResMgrImpl::deleteTrashFileBatch(const int64_t& ownerId, std::vector<int64_t> nodeIds) {
    PlainClient client(context);
    // The list was taken by value, so it can be moved on to the client without touching the
    // caller's copy.
    const int32_t result = client->deleteTrashFileBatch(ownerId, std::move(nodeIds));
    if (result != 0) {
        CLogAssist::WriteLog("TrashResMgrImpl::deleteTrashFileBatch", __LINE__, kModule, loglevel::kError,
                             result, "deleteTrashFileBatch failed.");
    }
    return result;
}

int32_t TrashResMgrImpl::restoreTrashFile(const int64_t& ownerId, const int64_t& nodeId) {
    PlainClient client(context);
    const int32_t result = client->restoreTrashFile(ownerId, nodeId);
    if (result != 0) {
        CLogAssist::WriteLog("TrashResMgrImpl::restoreTrashFile", __LINE__, kModule, loglevel::kError, result,
                             "restoreTrashFile of %" ZPRId64 " failed.", nodeId);
    }
    return result;
}

int32_t TrashResMgrImpl::restoreTrashFileBatch(const int64_t& ownerId, std::vector<int64_t> nodeIds,
                                               std::vector<int64_t> destFolderIds, std::string& failedIds) {
    PlainClient client(context);
    // The client takes the destinations first.
    const int32_t result =
        client->restoreTrashFileBatch(ownerId, std::move(destFolderIds), std::move(nodeIds), failedIds);
    if (result != 0) {
        CLogAssist::WriteLog("TrashResMgrImpl::restoreTrashFileBatch", __LINE__, kModule, loglevel::kError,
                             result, "restoreTrashFileBatch failed.");
    }
    return result;
}

int32_t TrashResMgrImpl::restoreTrashFileBatchToDestFolder(int64_t ownerId, int64_t destFolderId,
                                                           const std::string& nodeIds) {
    PlainClient client(context);
    // The ids arrive as one string and are handed on without being parsed or checked here.
    const int32_t result = client->restoreTrashFileBatchToDestFolder(ownerId, destFolderId, nodeIds);
    if (result != 0) {
        CLogAssist::WriteLog("TrashResMgrImpl::restoreTrashFileBatchToDestFolder", __LINE__, kModule,
                             loglevel::kError, result, "restoreTrashFileBatchToDestFolder failed.");
    }
    return result;
}

int32_t TrashResMgrImpl::recoverVirusFile(const int64_t& ownerId, std::vector<int64_t> nodeIds,
                                          std::wstring& fileName, std::wstring& loginName, int64_t userId) {
    PlainClient client(context);
    // Both names are passed by reference straight to the client, so what they hold after a failure
    // is up to that call.
    const int32_t result = client->recoverVirusFile(ownerId, std::move(nodeIds), fileName, loginName, userId);
    if (result != 0) {
        CLogAssist::WriteLog("TrashResMgrImpl::recoverVirusFile", __LINE__, kModule, loglevel::kError, result,
                             "recoverVirusFile of %" ZPRId64 " failed.", ownerId);
    }
    return result;
}

// ---- the tasks of everything ----

int32_t TrashResMgrImpl::deleteTrashFileAll(const int64_t& ownerId, std::string& taskIdOut) {
    return startTask(TaskKind::Empty, ownerId, taskIdOut);
}

int32_t TrashResMgrImpl::restoreTrashFileAll(const int64_t& ownerId, std::string& taskIdOut) {
    return startTask(TaskKind::Restore, ownerId, taskIdOut);
}

int32_t TrashResMgrImpl::startTask(TaskKind kind, const int64_t& ownerId, std::string& taskIdOut) {
    const bool empty = kind == TaskKind::Empty;
    // Held across the test and the start, so that racing callers start one task.
    std::lock_guard<std::mutex> guard(taskMutex);
    // A refused caller gets no task id: taskIdOut keeps its old content, and no notification is
    // posted.
    if (!taskId.empty()) return resultcode::kTaskRunning;
    int32_t result = 0;
    std::string started;
    {
        PlainClient client(context);
        result = empty ? client->deleteTrashFileAll(ownerId, started) : client->restoreTrashFileAll(ownerId, started);
    }
    // Set on failure as well, so a caller must judge by the result and not by whether an id came
    // back.
    taskIdOut = started;
    if (result != 0) {
        if (empty) {
            CLogAssist::WriteLog("TrashResMgrImpl::deleteTrashFileAll", __LINE__, kModule, loglevel::kError,
                                 result, "deleteTrashFileAll of %" ZPRId64 " failed.", ownerId);
        } else {
            CLogAssist::WriteLog("TrashResMgrImpl::restoreTrashFileAll", __LINE__, kModule, loglevel::kError,
                                 result, "restoreTrashFileAll of %" ZPRId64 " failed.", ownerId);
        }
        // A failed start is both returned and posted, so listeners learn of it the same way as of
        // a task that fails later. taskId stays empty, which allows another try at once.
        post(empty ? NOTIFY_MSG_TRASH_EMPTY_FAILED : NOTIFY_MSG_TRASH_RESTORE_FAILED);
        return result;
    }
    // Set before the worker starts, because the worker clears it at the end. In the other order a
    // quick worker could clear it first, and the id stored afterwards would block later starts.
    taskId = started;
    startThread([this, kind, started] { queryTaskStatus(kind, started); });
    return resultcode::kOk;
}

void TrashResMgrImpl::queryTaskStatus(TaskKind kind, std::string task) {
    const bool empty = kind == TaskKind::Empty;
    // The log names differ by kind although one function serves both, which keeps the two kinds
    // apart in the log.
    const char* function = empty ? "TrashResMgrImpl::queryDelTaskStatus" : "TrashResMgrImpl::queryResTaskStatus";
    try {
        // One client serves all polls of the task, unlike the other calls, which make a new one
        // each.
        PlainClient client(context);
        int waitSeconds = 0;
        std::string status;
        std::string detail;
        for (;;) {
            boost::this_thread::interruption_point();
            // The wait grows before the sleep, so the first query comes after one second. The
            // waits are 1, 2, 3, 4, 5, 5 and so on, which puts the queries about 1, 3, 6, 10, 15
            // and 20 seconds after the start.
            if (waitSeconds < kMaxPollSeconds) ++waitSeconds;
            interruptibleSleep(waitSeconds);
            // Emptied before each query so that nothing from the previous answer can be taken for
            // the new one.
            status.clear();
            detail.clear();
            const int32_t result = client->queryTrashTaskStatus(task, status, detail);
            // A failed query says nothing about the task, so it is treated like "Doing" and
            // repeated after the next wait. Any other status ends the loop.
            if (result != 0 || status == "Doing") continue;
            break;
        }
        CLogAssist::WriteLog(function, __LINE__, kModule, loglevel::kError, resultcode::kOk,
                             "taskId:%s, taskStatus:%s", task.c_str(), status.c_str());
        {
            // The id is cleared before the outcome is posted, so a listener that reacts by
            // starting a new task is not refused. The block releases the mutex before the post.
            std::lock_guard<std::mutex> guard(taskMutex);
            taskId.clear();
        }
        if (empty) {
            // "NotFound" is the good end: the server no longer knows the task. Any other final
            // status counts as a failure.
            post(status == "NotFound" ? NOTIFY_MSG_TRASH_EMPTY_DONE : NOTIFY_MSG_TRASH_EMPTY_FAILED);
        } else if (status == "NotFound") {
            post(NOTIFY_MSG_TRASH_RESTORE_DONE);
        } else if (status == "AsyncNodesConflict") {
            // The one outcome of a task that carries a text, taken from the detail of the last
            // query.
            post(NOTIFY_MSG_TRASH_RESTORE_CONFLICT, ansiToWString(detail));
        } else {
            post(NOTIFY_MSG_TRASH_RESTORE_FAILED);
        }
    } catch (...) {
        // The task is no longer watched: later starts must not be refused for it.
        {
            // An interruption by the destructor also arrives here. The outcome is unknown then, so
            // only the log is written and nothing is posted.
            std::lock_guard<std::mutex> guard(taskMutex);
            taskId.clear();
        }
        CLogAssist::WriteLog(function, __LINE__, kModule, loglevel::kTrace, resultcode::kInterrupted,
                             empty ? "query Trash delete task status thread interrupted."
                                   : "query Trash restore task status thread interrupted.");
    }
}
