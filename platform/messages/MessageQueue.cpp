/*
 * Holds what waits for one thread and hands it out in a fixed order: sent messages are handled
 * first, then come a matching posted message, the quit flag and the timer longest due. Other
 * threads add work under mutex_ and signal wake_, on which the owner sleeps in take or
 * waitForReply. A sent message carries a done callback; where that completes a Reply, it wakes the
 * sender through the sender's own queue. Deliveries and the callbacks made by close run with
 * mutex_ released, since they may enter a queue again.
 */
#include "platform/messages/MessageQueue.h"

#include <algorithm>

#include "platform/clock/Clock.h"
#include "platform/messages/WindowTable.h"

namespace zplat {
namespace messages {

namespace {

// setTimer clamps to this range: an interval of 0 becomes 10 ms, and 0xFFFFFFFF becomes
// 0x7FFFFFFF.
constexpr UINT kTimerMinimum = 10;
constexpr UINT kTimerMaximum = 0x7FFFFFFF;
const HWND kThreadMessagesOnly = reinterpret_cast<HWND>(static_cast<intptr_t>(-1));

// Owns the thread's queue; when the thread ends its windows go and waiting senders are answered.
struct QueueHolder {
    std::shared_ptr<MessageQueue> queue;
    // The windows go first, while the queue is still open and holder.queue still set, so code run
    // by threadEnded that asks for currentQueue gets this same queue. Others may hold the queue
    // longer than the thread lives; close makes it refuse their messages.
    ~QueueHolder() {
        if (!queue) return;
        threadEnded(queue->threadId());
        queue->close();
    }
};

thread_local QueueHolder holder;

}  // namespace

Reply::Reply(std::shared_ptr<MessageQueue> waiter) : waiter_(std::move(waiter)) {}

void Reply::complete(DWORD error, LRESULT result, uint64_t info, std::vector<uint8_t> data) {
    // Declared before the guard so that the queue, and the mutex in it, outlives the unlocking.
    const std::shared_ptr<MessageQueue> queue = waiter_;
    std::lock_guard<std::mutex> guard(queue->mutex_);
    if (done_) return;
    done_ = true;
    error_ = error;
    result_ = result;
    info_ = info;
    data_ = std::move(data);
    // done_ changes under the same mutex that waitForReply holds while testing it, so this wake-up
    // cannot fall between its test and its wait.
    queue->wake_.notify_all();
}

MessageQueue::MessageQueue(DWORD threadId) : threadId_(threadId) {}

MessageQueue::~MessageQueue() = default;

DWORD MessageQueue::post(const MSG& message) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (!open_) return ERROR_INVALID_WINDOW_HANDLE;
    posted_.push_back(message);
    wake_.notify_all();
    return 0;
}

DWORD MessageQueue::postFirst(const MSG& message) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (!open_) return ERROR_INVALID_WINDOW_HANDLE;
    posted_.push_front(message);
    wake_.notify_all();
    return 0;
}

DWORD MessageQueue::send(std::shared_ptr<SentMessage> message) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (!open_) return ERROR_INVALID_WINDOW_HANDLE;
    sent_.push_back(std::move(message));
    wake_.notify_all();
    return 0;
}

bool MessageQueue::isOpen() {
    std::lock_guard<std::mutex> guard(mutex_);
    return open_;
}

std::shared_ptr<SentMessage> MessageQueue::popSentLocked() {
    if (sent_.empty()) return nullptr;
    std::shared_ptr<SentMessage> m = std::move(sent_.front());
    sent_.pop_front();
    return m;
}

void MessageQueue::deliver(SentMessage& message) { deliverSent(message); }

void MessageQueue::handleSentMessages() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (std::shared_ptr<SentMessage> m = popSentLocked()) {
        // The mutex is not recursive, and a window procedure may well post, send or set a timer on
        // this very queue.
        lock.unlock();
        deliver(*m);
        lock.lock();
    }
}

// A WM_QUIT message passes any range of message numbers but not the window test. A range of 0 to 0
// means no range.
bool MessageQueue::matches(const MSG& m, HWND filter, UINT first, UINT last) const {
    if (filter == kThreadMessagesOnly) {
        if (m.hwnd != nullptr) return false;
    } else if (filter != nullptr && m.hwnd != filter) {
        return false;
    }
    if (m.message == WM_QUIT) return true;
    if (first == 0 && last == 0) return true;
    return m.message >= first && m.message <= last;
}

bool MessageQueue::findLocked(MSG* message, HWND filter, UINT first, UINT last, bool remove,
                              int64_t* nextDue) {
    for (auto it = posted_.begin(); it != posted_.end(); ++it) {
        if (!matches(*it, filter, first, last)) continue;
        *message = *it;
        if (remove) posted_.erase(it);
        return true;
    }
    // Reached only when no posted message matches, so messages posted before or after postQuit are
    // taken ahead of it. The filter is not applied to the flag.
    if (quit_) {
        *message = MSG{};
        message->message = WM_QUIT;
        message->wParam = static_cast<WPARAM>(static_cast<intptr_t>(quitCode_));
        message->time = GetTickCount();
        if (remove) quit_ = false;
        return true;
    }
    const int64_t now = clockNowMs();
    Timer* due = nullptr;
    for (Timer& t : timers_) {
        MSG probe{};
        probe.hwnd = t.window;
        probe.message = WM_TIMER;
        if (!matches(probe, filter, first, last)) continue;
        if (t.due <= now) {
            // Among due timers the oldest wins: at time 120, timers due at 100 and 110 give the
            // one due at 100. A timer due at 130 only lowers *nextDue, which the caller starts at
            // -1 for none.
            if (!due || t.due < due->due) due = &t;
        } else if (*nextDue < 0 || t.due < *nextDue) {
            *nextDue = t.due;
        }
    }
    if (!due) return false;
    *message = MSG{};
    message->hwnd = due->window;
    message->message = WM_TIMER;
    message->wParam = due->id;
    message->lParam = reinterpret_cast<LPARAM>(due->procedure);
    message->time = GetTickCount();
    // One WM_TIMER at a time: the next is due an interval after this one is taken.
    if (remove) due->due = now + due->elapse;
    return true;
}

bool MessageQueue::take(MSG* message, HWND filter, UINT first, UINT last, bool remove, bool wait) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        if (std::shared_ptr<SentMessage> sent = popSentLocked()) {
            lock.unlock();
            deliver(*sent);
            lock.lock();
            // The delivery ran unlocked and may have changed everything, so the search starts
            // over.
            continue;
        }
        int64_t nextDue = -1;
        if (findLocked(message, filter, first, last, remove, &nextDue)) return true;
        if (!wait) return false;
        // Each sleep is capped by clockRecheck, after which the loop reads the clock afresh. A
        // timer due sooner shortens the sleep, converted from clock time to real time.
        std::chrono::nanoseconds span = clockRecheck();
        if (nextDue >= 0) {
            const int64_t left = nextDue - clockNowMs();
            if (left <= 0) continue;
            span = std::min(span, clockToReal(ClockDuration(left)));
        }
        wake_.wait_for(lock, span);
    }
}

void MessageQueue::waitForMessage() {
    // Nothing is removed, so the copy in m can be dropped and the next take finds the same
    // message.
    MSG m;
    take(&m, nullptr, 0, 0, false, true);
}

// The reply must have been made with this queue as its waiter, since its done_ is read under this
// mutex. Handling sends meanwhile lets two threads that send to each other both get their answers.
bool MessageQueue::waitForReply(Reply& reply, int64_t deadline, bool handleSends) {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!reply.done_) {
        if (handleSends) {
            if (std::shared_ptr<SentMessage> sent = popSentLocked()) {
                lock.unlock();
                deliver(*sent);
                lock.lock();
                continue;
            }
        }
        std::chrono::nanoseconds span = clockRecheck();
        if (deadline >= 0) {
            const int64_t left = deadline - clockNowMs();
            if (left <= 0) return reply.done_;
            span = std::min(span, clockToReal(ClockDuration(left)));
        }
        wake_.wait_for(lock, span);
    }
    return true;
}

void MessageQueue::postQuit(int exitCode) {
    std::lock_guard<std::mutex> guard(mutex_);
    quit_ = true;
    quitCode_ = exitCode;
    wake_.notify_all();
}

UINT_PTR MessageQueue::setTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC procedure) {
    elapse = std::max(kTimerMinimum, std::min(elapse, kTimerMaximum));
    std::lock_guard<std::mutex> guard(mutex_);
    const int64_t due = clockNowMs() + elapse;
    for (Timer& t : timers_) {
        // A window's timer is named by the caller's id; a thread timer only when it exists.
        if (t.window == window && t.id == id && (window != nullptr || id != 0)) {
            t.elapse = elapse;
            t.procedure = procedure;
            t.due = due;
            return window ? id : t.id;
        }
    }
    if (window == nullptr) {
        // A thread timer that matched no existing one gets a fresh id and the caller's id is
        // dropped. The counter skips 0 and ids still in use, which matters once it wraps.
        for (;;) {
            id = nextThreadTimerId_++;
            if (id == 0) continue;
            const bool taken = std::any_of(timers_.begin(), timers_.end(), [id](const Timer& t) {
                return t.window == nullptr && t.id == id;
            });
            if (!taken) break;
        }
    }
    timers_.push_back(Timer{window, id, elapse, procedure, due});
    wake_.notify_all();
    return window ? (id == 0 ? 1 : id) : id;
}

bool MessageQueue::killTimer(HWND window, UINT_PTR id) {
    std::lock_guard<std::mutex> guard(mutex_);
    auto it = std::find_if(timers_.begin(), timers_.end(),
                           [&](const Timer& t) { return t.window == window && t.id == id; });
    if (it == timers_.end()) return false;
    timers_.erase(it);
    return true;
}

// Messages already in sent_ stay there, so their senders still get an answer on delivery or from
// close.
void MessageQueue::forgetWindow(HWND window) {
    std::lock_guard<std::mutex> guard(mutex_);
    timers_.erase(std::remove_if(timers_.begin(), timers_.end(),
                                 [window](const Timer& t) { return t.window == window; }),
                  timers_.end());
    posted_.erase(
        std::remove_if(posted_.begin(), posted_.end(), [window](const MSG& m) { return m.hwnd == window; }),
        posted_.end());
}

void MessageQueue::close() {
    std::deque<std::shared_ptr<SentMessage>> waiting;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        open_ = false;
        // With open_ false nothing can be added after the swap. The callbacks run after the unlock
        // because a Reply locks its sender's queue, and two closing threads could otherwise block
        // each other.
        waiting.swap(sent_);
        posted_.clear();
        timers_.clear();
    }
    for (auto& m : waiting) {
        if (m->done) m->done(ERROR_INVALID_WINDOW_HANDLE, 0);
    }
}

// No lock is needed: the holder belongs to the calling thread alone.
std::shared_ptr<MessageQueue> currentQueue() {
    if (!holder.queue) holder.queue = std::make_shared<MessageQueue>(GetCurrentThreadId());
    return holder.queue;
}

}  // namespace messages
}  // namespace zplat
