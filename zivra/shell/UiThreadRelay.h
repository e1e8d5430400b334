#pragma once
// A hidden window on the UI thread that runs work handed to it by worker threads, so that only
// the UI thread touches controls. Work is posted, never sent: a worker that waits for its work
// (runAndWait) can still give up when it is told to stop, so the UI thread never deadlocks on a
// worker that it is joining. Work still queued when the relay goes is dropped.
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/messages/WindowTypes.h"

namespace Vessa {

class UiThreadRelay {
public:
    // Makes the window; call it on the UI thread.
    UiThreadRelay();
    ~UiThreadRelay();
    UiThreadRelay(const UiThreadRelay&) = delete;
    UiThreadRelay& operator=(const UiThreadRelay&) = delete;

    // Queues the work for the UI thread; false when the relay has no window (the work is dropped).
    // On the UI thread itself the work runs at once.
    bool post(std::function<void()> work);
    // Queues the work and waits until it ran (true), or until stop() holds or the relay went
    // (false; the work may still run later, or never).
    bool runAndWait(std::function<void()> work, const std::function<bool()>& stop);

    HWND window() const { return window_; }

private:
    struct Job;
    static LRESULT relayProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    bool queue(const std::shared_ptr<Job>& job);
    void runQueued();

    HWND window_ = nullptr;
    DWORD uiThread_ = 0;
    std::mutex lock_;
    std::vector<std::shared_ptr<Job>> queued_;
    bool closed_ = false;
};

}  // namespace Vessa
