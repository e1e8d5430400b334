/*
 * Starts a server-side task on a set of nodes and follows it on a background thread until it ends,
 * reporting through the context's notification manager. The public class is a thin shell over a
 * shared Impl, which accepts one task at a time: a non-empty task id blocks the next one until the
 * poller clears it. The poller works on its own copy of the request, so its messages do not depend
 * on what is stored later. Destroying the Impl interrupts and joins the thread.
 */
#include "common/resources/RestTaskMgr.h"

#include <boost/thread/thread.hpp>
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

namespace {

const char kModule[] = "RestTaskMgr";
// Upper limit of the growing pause between two status queries.
const int kMaxPollSeconds = 5;

}  // namespace

class RestTaskMgr::Impl {
public:
    explicit Impl(UserContext* owner) : context(owner) {}
    // Interrupts and joins the poller.
    ~Impl();
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    int32_t addRestTask(int64_t srcOwnerId, int64_t secondId, const std::list<int64_t>& nodeIds, int64_t destOwnerId,
                        int64_t destFolderId, const std::string& type, bool autoRename);
    std::string getLastType();

private:
    // What a task's messages report, copied when it is accepted.
    struct Request {
        std::string lastType;
        int64_t srcOwnerId = 0;
        // Not part of the request to the server; it is only kept and handed back in the closing
        // message.
        int64_t secondId = 0;
        int64_t destOwnerId = 0;
        int64_t destFolderId = 0;
    };

    // Runs on the poller thread. Both arguments are taken by value so that it never reads stored
    // without the lock.
    void queryTaskStatus(std::string task, Request request);
    void post(const NotifyMsg& message);

    // Not owned. It must outlive the Impl, as the poller uses it for its client and its messages.
    UserContext* context;
    std::mutex mutex;  // the task id, the stored request and the poller's start
    std::string taskId;
    // Not reset when a task ends, so getLastType keeps naming the last accepted task.
    Request stored;
    boost::thread poller;
};

// Returns null when either the shell or its Impl cannot be allocated; otherwise the caller owns
// the result.
RestTaskMgr* RestTaskMgr::create(UserContext* context) {
    RestTaskMgr* manager = new (std::nothrow) RestTaskMgr(context);
    if (manager != nullptr && !manager->impl) {
        delete manager;
        return nullptr;
    }
    return manager;
}

RestTaskMgr::RestTaskMgr(UserContext* context) {
    try {
        impl = std::make_shared<Impl>(context);
    } catch (const std::bad_alloc&) {
        // No exception leaves the constructor. An empty impl marks the failure, which create turns
        // into null and addRestTask into kOutOfMemory.
        impl.reset();
    }
}

// Copies share one Impl, and with it the one running task. The poller is stopped when the last
// copy goes.
RestTaskMgr::RestTaskMgr(const RestTaskMgr& other) = default;
RestTaskMgr& RestTaskMgr::operator=(const RestTaskMgr& other) = default;
RestTaskMgr::~RestTaskMgr() = default;

int32_t RestTaskMgr::addRestTask(int64_t srcOwnerId, int64_t secondId, const std::list<int64_t>& nodeIds,
                                 int64_t destOwnerId, int64_t destFolderId, const std::string& type,
                                 bool autoRename) {
    if (!impl) return resultcode::kOutOfMemory;
    return impl->addRestTask(srcOwnerId, secondId, nodeIds, destOwnerId, destFolderId, type, autoRename);
}

std::string RestTaskMgr::getLastType() { return impl ? impl->getLastType() : std::string(); }

RestTaskMgr::Impl::~Impl() {
    try {
        // Wakes the poller from its pause. The join must follow before the members go, because the
        // thread uses this object through a plain pointer.
        poller.interrupt();
        if (poller.joinable()) poller.join();
    } catch (...) {
        // Ending must complete.
    }
    taskId.clear();
    stored.lastType.clear();
}

std::string RestTaskMgr::Impl::getLastType() {
    std::lock_guard<std::mutex> guard(mutex);
    return stored.lastType;
}

int32_t RestTaskMgr::Impl::addRestTask(int64_t srcOwnerId, int64_t secondId, const std::list<int64_t>& nodeIds,
                                       int64_t destOwnerId, int64_t destFolderId, const std::string& type,
                                       bool autoRename) {
    // One step from the test to the start, so that racing callers start one task.
    std::lock_guard<std::mutex> guard(mutex);
    // The lock is held through the request below, so getLastType waits while a task is being
    // submitted.
    if (!taskId.empty()) return resultcode::kTaskRunning;
    // The server is sent "copy" for "save", while stored.lastType keeps "save". Messages and
    // getLastType therefore still tell the two apart.
    const std::string sentType = type == "save" ? "copy" : type;
    std::string started;
    int32_t result = 0;
    {
        PlainClient client(context);
        result = client->addRestTask(srcOwnerId, nodeIds, destOwnerId, destFolderId, sentType, autoRename, started);
    }
    if (result != 0) {
        taskId.clear();
        CLogAssist::WriteLog("RestTaskMgr::Impl::addRestTask", __LINE__, kModule, loglevel::kError, result,
                             "addTask %s failed.", type.c_str());
        return result;
    }
    // Set only after the server has accepted the task, so a failed request leaves the way free for
    // another try.
    taskId = started;
    stored.lastType = type;
    stored.srcOwnerId = srcOwnerId;
    stored.secondId = secondId;
    stored.destOwnerId = destOwnerId;
    stored.destFolderId = destFolderId;
    // The earlier poller has ended (the task id was empty): it is joined before its place is taken.
    if (poller.joinable()) poller.join();
    // started and stored are copied into the thread while the lock is still held.
    poller = boost::thread([this, started, request = stored] { queryTaskStatus(started, request); });
    return resultcode::kOk;
}

void RestTaskMgr::Impl::post(const NotifyMsg& message) {
    // Without a notification manager the message is dropped.
    if (NotifyMgr* notify = context->getNotifyMgr()) notify->notify(message);
}

void RestTaskMgr::Impl::queryTaskStatus(std::string task, Request request) {
    try {
        PlainClient client(context);
        bool firstAnswer = true;
        int waitSeconds = 0;
        std::string status;
        for (;;) {
            boost::this_thread::interruption_point();
            // The pauses last 1, 2, 3, 4 and then 5 seconds each, so apart from request time the
            // queries come after about 1, 3, 6, 10, 15 and 20 seconds. Failed queries lengthen the
            // pause as well.
            if (waitSeconds < kMaxPollSeconds) ++waitSeconds;
            // The callback returns false to go on sleeping. An interrupt leaves it as an
            // exception, which ends the pause early and lets the destructor's join finish.
            zplat::clockSleepUnless(std::chrono::seconds(waitSeconds), [] {
                boost::this_thread::interruption_point();
                return false;
            });
            status.clear();
            // A failed query says nothing about the task, so polling goes on, with no limit on the
            // number of failures.
            if (client->queryTaskStatus(task, status) != 0) continue;
            if (status != "Doing") break;
            // The running message is posted once, at the first "Doing". A task that has ended
            // before the first answer posts only its closing message.
            if (firstAnswer) {
                post(NotifyMsg(NOTIFY_MSG_REST_TASK_RUNNING, ansiToWString(request.lastType)));
                firstAnswer = false;
            }
        }
        CLogAssist::WriteLog("RestTaskMgr::Impl::queryTaskStatus", __LINE__, kModule, loglevel::kError,
                             resultcode::kOk, "taskId:%s, taskStatus:%s", task.c_str(), status.c_str());
        // The request this poller reports was copied when it started, so a new task accepted once
        // the id is clear never changes what is posted here.
        {
            std::lock_guard<std::mutex> guard(mutex);
            // Once this lock is released addRestTask can accept a new task, which then waits in
            // its join until the closing message below has been posted.
            if (taskId == task) taskId.clear();
        }
        const std::wstring type = ansiToWString(request.lastType);
        const std::wstring source = zplat::formatInt64W(request.srcOwnerId);
        const std::wstring second = zplat::formatInt64W(request.secondId);
        const std::wstring destOwner = zplat::formatInt64W(request.destOwnerId);
        const std::wstring destFolder = zplat::formatInt64W(request.destFolderId);
        if (status == "NotFound") {
            post(NotifyMsg(NOTIFY_MSG_REST_TASK_GONE, type, source, second, destOwner, destFolder));
        } else {
            // Covers every status other than "Doing" and "NotFound", so the receiver must read the
            // status text to learn how the task ended.
            post(NotifyMsg(NOTIFY_MSG_REST_TASK_ENDED, type, source, second, destOwner, destFolder,
                           ansiToWString(status)));
        }
    } catch (...) {
        // A poller interrupted during its pause ends here without a closing message. The catch
        // takes everything because Boost's interruption exception does not derive from
        // std::exception.
        CLogAssist::WriteLog("RestTaskMgr::Impl::queryTaskStatus", __LINE__, kModule, loglevel::kTrace,
                             resultcode::kInterrupted, "query rest task status thread interrupted.");
    }
}
