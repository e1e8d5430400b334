/*
 * Delivers queued notifications to registered windows from a thread of its own. notify appends to
 * the queue and wakes the thread, which takes one message at a time and sends it to the windows in
 * registration order, dropping handles that no longer exist. Two mutexes keep this apart: the
 * queue's is held briefly, so notify does not wait for a slow window, while the windows' is held
 * for a whole delivery. createNotifyMgr must start the thread after construction, and stop
 * interrupts and joins it.
 */
#include "common/session/NotifyMgr.h"

#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>
#include <boost/thread/thread.hpp>
#include <deque>
#include <list>
#include <new>
#include <vector>

#include "common/foundation/CLogAssist.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/ResultCodes.h"
#include "platform/messages/Messages.h"
#include "platform/messages/Window.h"
#include "platform/text/Text.h"
#include "platform/win/LastError.h"

namespace {

const char kModule[] = "NotifyMgr";
const UINT kSendTimeoutMs = 5000;
// The longest a queued message waits before the thread looks again, should a wake-up be missed.
const boost::posix_time::milliseconds kIdleWait(10);

// The window handle is the low half of the registered value.
HWND toWindow(int64_t window) {
    // The cast through uint32_t fills the upper half with zeros instead of extending a sign: -1
    // becomes 0xFFFFFFFF.
    return reinterpret_cast<HWND>(static_cast<uintptr_t>(static_cast<uint32_t>(window)));
}

}  // namespace

NotifyMgr::NotifyMgr() = default;
NotifyMgr::~NotifyMgr() = default;

class NotifyMgrImpl : public NotifyMgr {
public:
    NotifyMgrImpl(UserContext* context, int64_t constructionId);
    ~NotifyMgrImpl() override;

    int notify(const NotifyMsg& msg) override;
    void addNotifyWnd(int64_t window) override;
    void removeNotifyWnd(int64_t window) override;
    void stop() override;

    void start();
    int sendMessage2UI(const NotifyMsg& msg, int64_t window);

private:
    void notifyThread();

    UserContext* context_;
    boost::mutex windowsMutex_;   // held for a whole delivery pass
    std::list<int64_t> windows_;  // in registration order, duplicates allowed
    boost::mutex queueMutex_;     // held only to append or take one message
    boost::condition_variable queued_;
    std::deque<NotifyMsg> queue_;
    boost::thread thread_;
};

// Starting is separate from construction so that a thread that cannot be created leaves a complete
// object to delete. The caller gets null in that case, as when memory runs out.
NotifyMgr* createNotifyMgr(UserContext* context, int64_t constructionId) {
    NotifyMgrImpl* manager = new (std::nothrow) NotifyMgrImpl(context, constructionId);
    if (manager == nullptr) return nullptr;
    try {
        manager->start();
    } catch (const boost::thread_resource_error&) {
        delete manager;
        return nullptr;
    }
    return manager;
}

NotifyMgrImpl::NotifyMgrImpl(UserContext* context, int64_t constructionId) : context_(context) {
    // The id serves as the first registered window; if it is not a live window, the first delivery
    // drops it.
    windows_.push_back(constructionId);
}

// Must join before the members go, since the thread uses the queue, the mutexes and the window
// list.
NotifyMgrImpl::~NotifyMgrImpl() { stop(); }

void NotifyMgrImpl::start() {
    thread_ = boost::thread([this] { notifyThread(); });
}

int NotifyMgrImpl::notify(const NotifyMsg& msg) {
    {
        boost::lock_guard<boost::mutex> guard(queueMutex_);
        queue_.push_back(msg);
    }
    queued_.notify_one();
    return resultcode::kOk;
}

// Waits for a delivery in progress, which can take up to 5 seconds per unresponsive window. A
// window must therefore not add or remove windows while it handles a delivered message.
void NotifyMgrImpl::addNotifyWnd(int64_t window) {
    boost::lock_guard<boost::mutex> guard(windowsMutex_);
    windows_.push_back(window);
}

void NotifyMgrImpl::removeNotifyWnd(int64_t window) {
    boost::lock_guard<boost::mutex> guard(windowsMutex_);
    // Removes every entry with this value, so one call undoes repeated registrations. The full
    // 64-bit value is compared, not just the half used as the handle.
    windows_.remove(window);
}

void NotifyMgrImpl::stop() {
    try {
        // Takes effect at the thread's next interruption point. A send in progress is not one, so
        // the join may wait for that send to finish or time out. Messages still queued are not
        // delivered. A repeated call finds nothing to join.
        thread_.interrupt();
        if (thread_.joinable()) thread_.join();
    } catch (...) {
        // Stopping is part of shutting down and must always complete.
    }
}

void NotifyMgrImpl::notifyThread() {
    try {
        for (;;) {
            boost::this_thread::interruption_point();
            NotifyMsg msg;
            {
                boost::unique_lock<boost::mutex> lock(queueMutex_);
                if (queue_.empty()) {
                    // An interruption point: stop() ends the wait.
                    queued_.timed_wait(lock, kIdleWait);
                    // Goes back to test the queue again, as the wait may end by timeout or without
                    // a message.
                    continue;
                }
                msg = queue_.front();
                // The message leaves the queue before it is sent, so a failed delivery is not
                // repeated.
                queue_.pop_front();
            }
            // Taken only after the queue lock is released, so new messages can be queued
            // throughout the delivery.
            boost::lock_guard<boost::mutex> guard(windowsMutex_);
            for (auto it = windows_.begin(); it != windows_.end();) {
                boost::this_thread::interruption_point();
                // Closed windows are weeded out here, so a window that never unregistered costs no
                // send timeout.
                if (!IsWindow(toWindow(*it))) {
                    it = windows_.erase(it);
                    continue;
                }
                // The result is ignored: one window's failure, already logged where the send
                // itself failed, must not keep the message from the next window.
                sendMessage2UI(msg, *it);
                ++it;
            }
        }
    } catch (const boost::thread_interrupted&) {
        CLogAssist::WriteLog("NotifyMgrImpl::notifyThread", __LINE__, kModule, loglevel::kEvent,
                             resultcode::kInterrupted, "notify thread interrupted.");
    }
}

// Packs the eight strings into one block of fixed-size slots and sends it synchronously. If any
// string is too long for its slot, nothing is sent.
int NotifyMgrImpl::sendMessage2UI(const NotifyMsg& msg, int64_t window) {
    if (window == 0) return resultcode::kInvalidArgument;
    const std::wstring* strings[kNotifySlotCount] = {&msg.s1, &msg.s2, &msg.s3, &msg.s4,
                                                     &msg.s5, &msg.s6, &msg.s7, &msg.s8};
    std::u16string units[kNotifySlotCount];
    for (int k = 0; k < kNotifySlotCount; ++k) {
        units[k] = zplat::wideToUtf16(*strings[k]);
        // Each slot keeps its closing zero.
        if (units[k].size() >= static_cast<size_t>(kNotifySlotUnits)) return resultcode::kInvalidArgument;
    }
    // Slot k starts at k * kNotifySlotUnits, so s3 starts at twice the slot size. The zero fill
    // supplies the terminators and makes unused slots read as empty strings.
    std::vector<char16_t> buffer(static_cast<size_t>(kNotifySlotUnits) * kNotifySlotCount, u'\0');
    for (int k = 0; k < kNotifySlotCount; ++k) {
        std::copy(units[k].begin(), units[k].end(),
                  buffer.begin() + static_cast<ptrdiff_t>(k) * kNotifySlotUnits);
    }

    COPYDATASTRUCT data;
    data.dwData = static_cast<ULONG_PTR>(msg.number);
    // The receiver may read this many bytes, so the constant has to agree with the size of the
    // buffer above.
    data.cbData = static_cast<DWORD>(kNotifyBufferBytes);
    data.lpData = buffer.data();
    DWORD_PTR reply = 0;
    const LRESULT sent =
        SendMessageTimeoutW(toWindow(window), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_BLOCK,
                            kSendTimeoutMs, &reply);
    // Zero means the call itself failed or timed out; the window's own answer arrives separately
    // in reply.
    if (sent == 0) {
        const int error = static_cast<int>(GetLastError());
        CLogAssist::WriteLog("NotifyMgrImpl::sendMessage2UI", __LINE__, kModule, loglevel::kError, error,
                             "SendMessageTimeout failed, msg: %d.", msg.number);
        return error;
    }
    // A window has to answer 0 for success. One that returns TRUE, as is customary for
    // WM_COPYDATA, is logged as failed with code 1.
    if (reply != 0) {
        CLogAssist::WriteLog("NotifyMgrImpl::sendMessage2UI", __LINE__, kModule, loglevel::kError,
                             static_cast<int>(reply), "SendMessageTimeout success, but the result is error.");
        return static_cast<int>(reply);
    }
    return resultcode::kOk;
}
