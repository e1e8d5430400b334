#include "common/session/WorkModeMgr.h"

#include <atomic>
#include <boost/thread/mutex.hpp>
#include <boost/thread/thread.hpp>
#include <deque>
#include <list>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "common/foundation/CLogAssist.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/ResultCodes.h"
#include "common/session/CredentialMgr.h"
#include "common/session/IWorkModeChangeNotify.h"
#include "common/session/NetworkMgr.h"
#include "common/session/NotifyMgr.h"
#include "common/session/UserContext.h"
#include "common/session/UserInfoMgr.h"
#include "platform/clock/Clock.h"

namespace {

const char kModule[] = "WorkModeMgr";
const int64_t kDetectPeriodMs = 60000;
const int64_t kRetryPauseMs = 1000;
const int kDetectTries = 3;

// Sleeps on the platform clock; an interruption of the thread ends it.
void interruptibleSleep(int64_t ms) {
    zplat::clockSleepUnless(zplat::ClockDuration(ms), [] {
        boost::this_thread::interruption_point();
        return false;
    });
}

}  // namespace

WorkModeMgr::WorkModeMgr() = default;
WorkModeMgr::~WorkModeMgr() = default;

class WorkModeMgrImpl : public WorkModeMgr {
public:
    explicit WorkModeMgrImpl(UserContext* context) : context_(context) {}
    ~WorkModeMgrImpl() override;

    int changeWorkMode(const int& mode) override;
    int getWorkMode() override;
    void addNotify(IWorkModeChangeNotify* listener) override;

private:
    struct SwitchThread {
        boost::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    using Step = void (WorkModeMgrImpl::*)();

    void setOnlineMode();
    void setOfflineMode();
    void setPauseMode();
    void setErrorMode();
    // One switch under the mutex: asks the listeners (unless askListeners is false), and when all
    // agree logs, runs the action and sets the mode; then tells the windows the mode in force.
    template <typename Action>
    void runSwitch(const char* function, int target, bool allowed, bool askListeners, const char* text,
                   Action action);
    void postMode();
    void netWorkDetect();
    int detectNetwork();

    UserContext* context_;
    int mode_ = WorkMode_Initial;
    // Guards the mode and serialises the switches; held while listeners run and 213 is posted.
    boost::mutex mutex_;
    boost::thread detectThread_;  // started by the first switch to online, under mutex_

    boost::mutex listenersMutex_;
    std::list<IWorkModeChangeNotify*> listeners_;  // not owned

    // The switch threads still to be joined; none is started once the manager is ending.
    boost::mutex switchesMutex_;
    std::list<SwitchThread> switches_;
    bool ending_ = false;
    // The switches asked and not yet begun, in the order they were asked (under switchesMutex_).
    // Each switch thread runs the first of them rather than its own, and one at a time: the
    // threads start in any order, and a request would otherwise be undone by one asked before it
    // (an offline switch right after the session's own switch to online could end online).
    std::deque<Step> queued_;
    boost::mutex turnMutex_;
};

WorkModeMgr* WorkModeMgr::create(UserContext* context) { return new (std::nothrow) WorkModeMgrImpl(context); }

WorkModeMgrImpl::~WorkModeMgrImpl() {
    // The detection thread goes first: it is the one component that starts switches on its own.
    {
        boost::lock_guard<boost::mutex> guard(switchesMutex_);
        ending_ = true;
    }
    boost::thread detect;
    {
        boost::lock_guard<boost::mutex> guard(mutex_);
        detect = std::move(detectThread_);
    }
    try {
        detect.interrupt();
        if (detect.joinable()) detect.join();
    } catch (...) {
        // The thread has ended or cannot be waited for; the manager goes in any case.
    }
    std::list<SwitchThread> pending;
    {
        boost::lock_guard<boost::mutex> guard(switchesMutex_);
        pending.swap(switches_);
    }
    // A switch may have started the detection thread after it was taken above.
    for (SwitchThread& item : pending) {
        try {
            if (item.thread.joinable()) item.thread.join();
        } catch (...) {
            // The thread has ended or cannot be waited for; the manager goes in any case.
        }
    }
    {
        boost::lock_guard<boost::mutex> guard(mutex_);
        detect = std::move(detectThread_);
    }
    try {
        detect.interrupt();
        if (detect.joinable()) detect.join();
    } catch (...) {
        // The thread has ended or cannot be waited for; the manager goes in any case.
    }
    boost::lock_guard<boost::mutex> guard(listenersMutex_);
    listeners_.clear();
}

int WorkModeMgrImpl::changeWorkMode(const int& mode) {
    Step step = nullptr;
    switch (mode) {
        case WorkMode_Online:
            step = &WorkModeMgrImpl::setOnlineMode;
            break;
        case WorkMode_Offline:
            step = &WorkModeMgrImpl::setOfflineMode;
            break;
        case WorkMode_Error:
            step = &WorkModeMgrImpl::setErrorMode;
            break;
        case WorkMode_Pause:
            step = &WorkModeMgrImpl::setPauseMode;
            break;
        default:
            return resultcode::kInvalidArgument;
    }
    boost::lock_guard<boost::mutex> guard(switchesMutex_);
    if (ending_) return resultcode::kFailed;
    // Threads of switches that have ended are joined here, so the list stays short.
    for (auto it = switches_.begin(); it != switches_.end();) {
        if (it->done->load()) {
            it->thread.join();
            it = switches_.erase(it);
        } else {
            ++it;
        }
    }
    auto done = std::make_shared<std::atomic<bool>>(false);
    queued_.push_back(step);
    try {
        boost::thread thread([this, done] {
            {
                boost::lock_guard<boost::mutex> turn(turnMutex_);
                Step next = nullptr;
                {
                    boost::lock_guard<boost::mutex> guard(switchesMutex_);
                    next = queued_.front();
                    queued_.pop_front();
                }
                (this->*next)();
            }
            done->store(true);
        });
        switches_.push_back(SwitchThread{std::move(thread), done});
    } catch (const boost::thread_resource_error&) {
        // Each thread takes one step, and the steps before this one have their threads: this
        // last one is still queued.
        queued_.pop_back();
        return resultcode::kFailed;
    }
    return resultcode::kOk;
}

int WorkModeMgrImpl::getWorkMode() {
    boost::lock_guard<boost::mutex> guard(mutex_);
    return mode_;
}

void WorkModeMgrImpl::addNotify(IWorkModeChangeNotify* listener) {
    if (listener == nullptr) return;
    boost::lock_guard<boost::mutex> guard(listenersMutex_);
    listeners_.push_back(listener);
}

template <typename Action>
void WorkModeMgrImpl::runSwitch(const char* function, int target, bool allowed, bool askListeners,
                                const char* text, Action action) {
    if (allowed) {
        std::vector<IWorkModeChangeNotify*> listeners;
        {
            // A copy, so a listener that registers another does not wait for itself.
            boost::lock_guard<boost::mutex> guard(listenersMutex_);
            listeners.assign(listeners_.begin(), listeners_.end());
        }
        bool accepted = !askListeners || !listeners.empty();
        if (askListeners) {
            for (IWorkModeChangeNotify* listener : listeners) {
                if (listener->changeWorkMode(target) != 0) {
                    accepted = false;
                    break;
                }
            }
        }
        if (accepted) {
            CLogAssist::WriteLog(function, __LINE__, kModule, loglevel::kEvent, resultcode::kOk, "%s", text);
            action();
            mode_ = target;
        }
    }
    postMode();
}

void WorkModeMgrImpl::postMode() {
    NotifyMgr* notify = context_->getNotifyMgr();
    if (notify != nullptr) notify->notify(NotifyMsg(NOTIFY_MSG_WORKMODE, std::to_wstring(mode_)));
}

void WorkModeMgrImpl::setOnlineMode() {
    boost::lock_guard<boost::mutex> guard(mutex_);
    runSwitch("WorkModeMgrImpl::setOnlineMode", WorkMode_Online, mode_ != WorkMode_Online, true,
              "go to online mode.", [this] {
                  if (mode_ == WorkMode_Initial) detectThread_ = boost::thread([this] { netWorkDetect(); });
              });
}

void WorkModeMgrImpl::setOfflineMode() {
    boost::lock_guard<boost::mutex> guard(mutex_);
    runSwitch("WorkModeMgrImpl::setOfflineMode", WorkMode_Offline,
              mode_ == WorkMode_Online || mode_ == WorkMode_Pause, true, "go to offline mode.", [] {});
}

void WorkModeMgrImpl::setPauseMode() {
    boost::lock_guard<boost::mutex> guard(mutex_);
    runSwitch("WorkModeMgrImpl::setPauseMode", WorkMode_Pause, mode_ == WorkMode_Online, true,
              "go to pause mode.", [] {});
}

void WorkModeMgrImpl::setErrorMode() {
    boost::lock_guard<boost::mutex> guard(mutex_);
    runSwitch("WorkModeMgrImpl::setErrorMode", WorkMode_Error, mode_ == WorkMode_Initial, false,
              "go to error mode.", [] {});
}

void WorkModeMgrImpl::netWorkDetect() {
    try {
        for (;;) {
            interruptibleSleep(kDetectPeriodMs);
            const int result = detectNetwork();
            if (result != 0) {
                changeWorkMode(WorkMode_Offline);
            } else if (getWorkMode() != WorkMode_Online) {
                changeWorkMode(WorkMode_Online);
            }
        }
    } catch (const boost::thread_interrupted&) {
        CLogAssist::WriteLog("WorkModeMgrImpl::netWorkDetect", __LINE__, kModule, loglevel::kEvent,
                             resultcode::kInterrupted, "network detect thread interrupted.");
    }
}

int WorkModeMgrImpl::detectNetwork() {
    int result = 0;
    for (int attempt = 0; attempt < kDetectTries; ++attempt) {
        if (getWorkMode() != WorkMode_Offline) {
            if (CredentialMgr* credentials = context_->getCredentialMgr())
                credentials->updateCredentialInfo();
            if (result == 0) {
                NetworkMgr* network = context_->getNetworkMgr();
                if (network != nullptr && network->getNetworkState() != NetworkState_Unreachable) return 0;
            }
        }
        UserInfoMgr* account = context_->getUserInfoMgr();
        result = account != nullptr ? account->reLogin() : resultcode::kFailed;
        interruptibleSleep(kRetryPauseMs);
    }
    return result;
}
