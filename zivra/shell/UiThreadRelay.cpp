/*
 * Hands work to the UI thread through a locked queue and a posted message that makes the window
 * procedure drain it. Each job is shared between the queue and a waiting worker, so a worker that
 * gives up leaves a valid job behind. The relay's lock guards the queue and the closed flag, while
 * each job has its own lock for its done flag.
 */
#include "zivra/shell/UiThreadRelay.h"

#include <condition_variable>

#include "platform/clock/Clock.h"
#include "platform/messages/Messages.h"
#include "platform/messages/Window.h"

namespace Vessa {

namespace {
const wchar_t* const kRelayClass = L"ZivraUiThreadRelay";
const UINT kRunQueued = WM_APP + 0x21;
}  // namespace

struct UiThreadRelay::Job {
    std::function<void()> work;
    std::mutex lock;
    std::condition_variable doneSignal;
    bool done = false;
};

UiThreadRelay::UiThreadRelay() : uiThread_(GetCurrentThreadId()) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = &UiThreadRelay::relayProc;
    windowClass.lpszClassName = kRelayClass;
    RegisterClassExW(&windowClass);  // a second registration fails harmlessly
    window_ = CreateWindowExW(0, kRelayClass, L"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    if (window_ != nullptr) SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

// The jobs are swapped into a local, so their captured objects are destroyed after the lock is
// released. The window's pointer is cleared before DestroyWindow, so messages during destruction
// find no relay.
UiThreadRelay::~UiThreadRelay() {
    std::vector<std::shared_ptr<Job>> dropped;
    {
        std::lock_guard<std::mutex> hold(lock_);
        closed_ = true;
        dropped.swap(queued_);
    }
    if (window_ != nullptr) {
        SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        DestroyWindow(window_);
    }
}

bool UiThreadRelay::queue(const std::shared_ptr<Job>& job) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (closed_ || window_ == nullptr) return false;
        queued_.push_back(job);
    }
    // The job is queued before the message is posted, so the handler finds it.
    return PostMessageW(window_, kRunQueued, 0, 0) != FALSE;
}

bool UiThreadRelay::post(std::function<void()> work) {
    if (GetCurrentThreadId() == uiThread_) {
        work();
        return true;
    }
    auto job = std::make_shared<Job>();
    job->work = std::move(work);
    return queue(job);
}

bool UiThreadRelay::runAndWait(std::function<void()> work, const std::function<bool()>& stop) {
    if (GetCurrentThreadId() == uiThread_) {
        work();
        return true;
    }
    auto job = std::make_shared<Job>();
    job->work = std::move(work);
    if (!queue(job)) return false;
    std::unique_lock<std::mutex> hold(job->lock);
    // Locks are taken here in the order job, then relay; runQueued never holds both, so the two
    // cannot block each other.
    while (!job->done) {
        if (stop && stop()) return false;
        {
            std::lock_guard<std::mutex> relayHold(lock_);
            if (closed_) return false;
        }
        // Real time: a box the user answers has no business with the wait clock.
        job->doneSignal.wait_for(hold, std::chrono::milliseconds(10));
    }
    return true;
}

// One message drains the whole queue: after three posts the first may run all three jobs, and the
// later messages find nothing. Work runs with no lock held, so workers can queue more meanwhile.
void UiThreadRelay::runQueued() {
    for (;;) {
        std::shared_ptr<Job> job;
        {
            std::lock_guard<std::mutex> hold(lock_);
            if (closed_ || queued_.empty()) return;
            job = queued_.front();
            queued_.erase(queued_.begin());
        }
        job->work();
        {
            std::lock_guard<std::mutex> hold(job->lock);
            job->done = true;
        }
        job->doneSignal.notify_all();
    }
}

LRESULT UiThreadRelay::relayProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kRunQueued) {
        if (auto* relay = reinterpret_cast<UiThreadRelay*>(GetWindowLongPtrW(window, GWLP_USERDATA)))
            relay->runQueued();
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace Vessa
