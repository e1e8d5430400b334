/*
 * Runs one background thread that loads the server's whole message list into a local cache and
 * then holds a push connection open, storing each message that arrives and posting it as a
 * notification. A Run object carries the state of one start, shared by the caller's thread and the
 * listen thread. The stop flag, the thread interrupt and the closing of the connection work
 * together to end a run, because each reaches the thread in a different place. A new run first
 * joins the thread of the run before it. The cache belongs to the listener and outlives single
 * runs.
 */
#include "metastore/MsgListenerImpl.h"

#include <chrono>
#include <list>

#include "cloudwire/client/WebsocketClient.h"
#include "cloudwire/model/Configure.h"
#include "common/foundation/CLogAssist.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/ResultCodes.h"
#include "common/foundation/Utility.h"
#include "common/resources/MsgMgr.h"
#include "common/session/ConfigureMgr.h"
#include "common/session/CredentialMgr.h"
#include "common/session/NotifyMgr.h"
#include "common/session/NotifyMsg.h"
#include "common/session/UserContext.h"
#include "metastore/CacheMsgInfoImpl.h"
#include "platform/clock/Clock.h"

namespace {

const char* const kModule = "MsgListener";

std::string function(const char* operation) { return std::string("MsgListenerImpl::") + operation; }

}  // namespace

// One start: the thread, the flag that ends it, its connection and the lock that keeps posts
// from outliving stop.
struct MsgListenerImpl::Run {
    boost::thread thread;
    // The handler tests this flag and not the listener's stopped_, because a later start() sets
    // stopped_ back to false while a late message of the old run may still be arriving.
    std::atomic<bool> stopped{false};
    std::mutex mutex;  // client and the pause
    std::condition_variable wake;
    std::shared_ptr<WebsocketClient> client;
    // Separate from mutex, so that a slow post does not hold up the code that sets, closes or
    // drops the client.
    std::mutex posting;  // held while checking stopped and posting
    bool ended = false;  // under mutex, signalled through wake

    // Waits (real time) for the thread to end; true when it did.
    bool waitEnded(int milliseconds) {
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate makes this correct even when the thread ended before the wait began: ended
        // is already true and the call returns at once.
        return wake.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return ended; });
    }
};

std::unique_ptr<MsgListener> MsgListener::instance_;

MsgListener::MsgListener() {}
MsgListener::MsgListener(const MsgListener&) {}
MsgListener::~MsgListener() {}

MsgListener* MsgListener::getInstance(UserContext* context) {
    if (!instance_) instance_.reset(new MsgListenerImpl(context));
    return instance_.get();
}

// It begins as stopped, so the first start() makes a run, and a stop() before any start() returns
// without touching run_.
MsgListenerImpl::MsgListenerImpl(UserContext* context) : context_(context), stopped_(true) {}

MsgListenerImpl::~MsgListenerImpl() {
    // Returns at once when the listener was already stopped, and otherwise after kStopWaitMs at
    // the latest, so the thread may still be running afterwards. That is why a join without a time
    // limit follows.
    stop();
    std::shared_ptr<Run> last;
    {
        std::lock_guard<std::mutex> guard(runMutex_);
        last = run_;
    }
    // stop() has signalled the thread and closed its connection, which ends a connect or a read
    // in progress: the thread ends, and it still uses the cache until it has, so it is joined.
    if (last && last->thread.joinable()) {
        try {
            last->thread.join();
        } catch (const boost::thread_interrupted&) {
            // The destroying thread was interrupted while it waited; the run still ends by itself.
            CLogAssist::WriteLog(function("~MsgListenerImpl"), __LINE__, kModule, loglevel::kError,
                                 resultcode::kInterrupted, "%s", "interrupted while waiting for the listen thread.");
            // Boost clears the interruption request when it throws, so this second join waits
            // normally instead of throwing again for the same request.
            last->thread.join();
        }
    }
}

// Builds data path, parent id and user id into one folder: a UserDataPath of D:\Data with parentId
// 0 and id 7 gives D:\Data\0\7. Without a configure manager the path starts with whatever a
// default Configure holds.
std::wstring MsgListenerImpl::userFolder(UserContext* context) {
    Configure settings;
    ConfigureMgr* configure = context->getConfigureMgr();
    if (configure) configure->copyConfigure(settings);
    return settings.UserDataPath + L"\\" + std::to_wstring(context->id.parentId) + L"\\" +
           std::to_wstring(context->id.id);
}

// The lock lets the listen thread and outside callers ask at the same time and still get one
// cache. The listener keeps ownership, so callers must not delete the pointer.
CacheMsgInfo* MsgListenerImpl::getCacheMsgInfo() {
    std::lock_guard<std::mutex> guard(cacheMutex_);
    if (!cache_ && context_) {
        try {
            cache_.reset(new CacheMsgInfoImpl(context_, userFolder(context_)));
        } catch (...) {
            // A failed construction is not remembered: the pointer stays null and the next call
            // tries again.
            cache_.reset();
        }
    }
    return cache_.get();
}

int MsgListenerImpl::start() {
    std::lock_guard<std::mutex> guard(runMutex_);
    // stopped_ follows the calls to start() and stop(), not the life of the thread. If the listen
    // thread ends by an exception, stop() has to be called before start() makes a new run.
    if (!stopped_) return 0;
    auto run = std::make_shared<Run>();
    std::shared_ptr<Run> previous = run_;
    run_ = run;
    stopped_ = false;
    // The lambda holds both runs by shared_ptr, so they live as long as this thread needs them,
    // even after run_ points elsewhere. The wait for the old thread happens in here, which keeps
    // start() from blocking its caller.
    run->thread = boost::thread([this, run, previous] {
        // The run before this one was stopped; it ends at its next interruption point.
        if (previous && previous->thread.joinable()) {
            try {
                previous->thread.join();
            } catch (...) {
                // Stopped while waiting: this run never listened.
                {
                    // listen() is skipped on this path, so the end must be signalled here;
                    // otherwise stop() would wait its full 900 ms for nothing.
                    std::lock_guard<std::mutex> guard(run->mutex);
                    run->ended = true;
                }
                run->wake.notify_all();
                return;
            }
        }
        listen(run);
    });
    return 0;
}

int MsgListenerImpl::stop() {
    std::shared_ptr<Run> run;
    {
        std::lock_guard<std::mutex> guard(runMutex_);
        if (stopped_) return 0;
        stopped_ = true;
        run = run_;
    }
    if (!run) return 0;
    {
        // The handler holds this lock from its check of the flag until its post is finished.
        // Taking it here waits for a post in progress, and later ones see the flag. Code that
        // notify() runs on the listen thread must therefore not call stop().
        std::lock_guard<std::mutex> guard(run->posting);
        run->stopped = true;
    }
    // This acts only at Boost interruption points, such as the join of the previous run. The pause
    // between connections uses a standard condition variable, which it cannot wake.
    run->thread.interrupt();
    {
        // Besides guarding client, this lock sits between setting stopped and notifying. A thread
        // about to pause has either seen the flag already or is truly waiting when the
        // notification comes, so the wake-up is not lost.
        std::lock_guard<std::mutex> guard(run->mutex);
        if (run->client) run->client->close();
    }
    run->wake.notify_all();
    // The result is ignored: a thread that needs longer goes on ending by itself, and the next run
    // joins it.
    run->waitEnded(kStopWaitMs);
    return 0;
}

void MsgListenerImpl::listen(const std::shared_ptr<Run>& run) {
    try {
        // Loads once for each run, before the first connection, and not again after a reconnect.
        initMsg();
        while (!run->stopped) {
            boost::this_thread::interruption_point();
            // Settings and token are read anew for each connection, so a changed one takes effect
            // at the next reconnect.
            Configure settings;
            ConfigureMgr* configure = context_->getConfigureMgr();
            if (configure) configure->copyConfigure(settings);
            CredentialMgr* credentials = context_->getCredentialMgr();
            auto client = std::make_shared<WebsocketClient>(credentials ? credentials->getToken() : TOKEN(), settings);
            {
                std::lock_guard<std::mutex> guard(run->mutex);
                // stop() sets the flag before it takes this mutex. Either the flag is seen here,
                // or the client is already in place for stop() to close.
                if (run->stopped) break;
                run->client = client;
            }
            // The loop relies on this call lasting as long as the connection does; whatever it
            // returns, the pause and a new attempt follow.
            const int result =
                client->getMsg([this, run](const MsgNode& message) { return msgInfoChangeHandler(run, message); });
            if (result != 0 && !run->stopped)
                CLogAssist::WriteLog(function("listen"), __LINE__, kModule, loglevel::kError, result, "%s",
                                     "getMsgListener failed.");
            std::unique_lock<std::mutex> lock(run->mutex);
            run->client.reset();
            zplat::clockWaitFor(run->wake, lock, std::chrono::milliseconds(kReconnectPauseMs),
                                [&run] { return run->stopped.load(); });
            lock.unlock();
            boost::this_thread::interruption_point();
        }
    } catch (const boost::thread_interrupted&) {
        // stop() asked for it; the line below says so.
    } catch (const std::exception& e) {
        CLogAssist::WriteLog(function("listen"), __LINE__, kModule, loglevel::kError, resultcode::kFailed,
                             "message listen thread failed: %s", e.what());
    } catch (...) {
        CLogAssist::WriteLog(function("listen"), __LINE__, kModule, loglevel::kError, resultcode::kFailed, "%s",
                             "message listen thread failed: unknown exception");
    }
    CLogAssist::WriteLog(function("listen"), __LINE__, kModule, loglevel::kTrace, resultcode::kInterrupted,
                         "%s", "message listen thread interrupted.");
    {
        std::lock_guard<std::mutex> guard(run->mutex);
        run->ended = true;
    }
    run->wake.notify_all();
}

void MsgListenerImpl::initMsg() {
    CacheMsgInfo* cache = getCacheMsgInfo();
    if (!cache) {
        CLogAssist::WriteLog(function("initMsg"), __LINE__, kModule, loglevel::kError, resultcode::kFailed,
                             "%s", "pCache is null");
        return;
    }
    std::list<MsgNode> messages;
    MsgMgr* manager = context_->getMsgMgr();
    const int result = manager ? manager->getAllMsg(messages, MSG_STATUS_ALL) : -1;
    // The list is fetched before anything is deleted, so a failed fetch leaves the cached messages
    // of the last session usable.
    if (result != 0) {
        CLogAssist::WriteLog(function("initMsg"), __LINE__, kModule, loglevel::kTrace, result,
                             "initMsg. List msg failed. Ret: %d", result);
        return;
    }
    // Clearing first removes messages the server no longer lists, which a replace alone would not
    // name.
    cache->deleteAll();
    cache->replaceMsg(messages);
    CLogAssist::WriteLog(function("initMsg"), __LINE__, kModule, loglevel::kTrace, resultcode::kOk,
                         "initMsg. msg size:%d", static_cast<int>(messages.size()));
}

// The text parameters are read by position. The one after the node name depends on the type: the
// node type's number for shares and group role changes, otherwise the team space or group name.
// Other types leave it empty but keep its place, so title, role and id do not shift.
NotifyMsg MsgListenerImpl::makeNotify(const MsgNode& m) {
    std::wstring fourth;
    switch (m.type) {
        case MSG_TYPE_SHARE:
        case MSG_TYPE_DELETE_SHARE:
        case MSG_TYPE_GROUP_ROLE_UPDATE:
            fourth = std::to_wstring(m.params.nodeType);
            break;
        case MSG_TYPE_TEAMSPACE_UPLOAD:
        case MSG_TYPE_TEAMSPACE_ADD_MEMBER:
        case MSG_TYPE_TEAMSPACE_DELETE_MEMBER:
        case MSG_TYPE_LEAVE_TEAMSPACE:
        case MSG_TYPE_TEAMSPACE_ROLE_UPDATE:
            fourth = utf8ToWString(m.params.teamSpaceName);
            break;
        case MSG_TYPE_GROUP_ADD_MEMBER:
        case MSG_TYPE_GROUP_DELETE_MEMBER:
        case MSG_TYPE_LEAVE_GROUP:
            fourth = utf8ToWString(m.params.groupName);
            break;
        default:
            break;
    }
    return NotifyMsg(NOTIFY_MSG_PUSHED_MSG, std::to_wstring(static_cast<int>(m.type)), utf8ToWString(m.providerName),
                     utf8ToWString(m.params.nodeName), fourth, utf8ToWString(m.params.title),
                     utf8ToWString(m.params.currentRole), std::to_wstring(m.id),
                     utf8ToWString(m.params.originalRole));
}

int MsgListenerImpl::msgInfoChangeHandler(const std::shared_ptr<Run>& run, const MsgNode& message) {
    CacheMsgInfo* cache = getCacheMsgInfo();
    if (!cache) {
        CLogAssist::WriteLog(function("msgInfoChangeHandler"), __LINE__, kModule, loglevel::kError,
                             resultcode::kFailed, "%s", "pCache is null");
        return resultcode::kFailed;
    }
    // The former role is the one the cached message before this one gave; whatever the server
    // sent in its place is not kept, so that the client's history decides what the user sees.
    MsgNode stored = message;
    stored.params.originalRole.clear();
    auto before = std::make_shared<MsgNode>();
    // With message 42 arriving and 41 cached with current role "editor", 42 is stored with
    // original role "editor". If 41 is not cached, the original role stays empty.
    if (cache->getMsg(message.id - 1, before) == 0) stored.params.originalRole = before->params.currentRole;
    const int result = cache->replaceMsg({stored});
    // A message that could not be stored is not announced, so windows are not told of something
    // they cannot read from the cache.
    if (result != 0) return result;
    std::lock_guard<std::mutex> guard(run->posting);
    // After a stop the message is kept in the cache, but no window is told.
    if (run->stopped) return 0;
    NotifyMgr* notify = context_->getNotifyMgr();
    if (notify) notify->notify(makeNotify(stored));
    return 0;
}
