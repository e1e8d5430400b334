/*
 * Runs a job on a worker thread while a modal window holds the calling thread. Both factories go
 * through run, which makes the window; its InitWindow starts the worker, and ShowModal then keeps
 * the caller inside run. When the job ends, the worker sets the shared state to 1 and posts
 * WM_CLOSE, which OnClose lets through only in that state, so ShowModal returns. If the window
 * cannot be made, the job still runs on a thread that run joins.
 */
#include "zivra/ui_kit/CommonLoadingFrame.h"

#include <boost/thread/thread.hpp>
#include <exception>
#include <mutex>

#include "common/foundation/CLogAssist.h"
#include "common/foundation/LogLevels.h"
#include "platform/clock/Clock.h"
#include "platform/dui/WindowImplBase.h"
#include "platform/messages/Messages.h"
#include "platform/messages/Window.h"
#include "zivra/ui_kit/LoadingWindowSupport.h"

using namespace DuiLib;

namespace Vessa {

namespace {
constexpr char kModule[] = "CommonLoadingFrame";
}  // namespace

// What the worker shares with the window. The worker holds it too, so a window part that is gone
// before the worker's last step (a frame dropped at once after create) is never touched by it.
struct JobState {
    // Guards state, which the worker writes and the window's thread reads in OnClose.
    std::mutex lock;
    int state = 0;  // 0 the job runs, 1 it has ended
};

class CommonLoadingFrame::Impl : public WindowImplBase {
public:
    Impl(std::wstring skinFolder, std::function<void()> job)
        : skinFolder_(std::move(skinFolder)), job_(std::move(job)), shared_(std::make_shared<JobState>()) {}

    void InitWindow() override {
        const HWND window = GetHWND();
        // The worker captures copies of the handle, the state and the job, not this, because it is
        // detached and nothing joins it before the Impl is destroyed.
        std::shared_ptr<JobState> shared = shared_;
        std::function<void()> job = job_;
        boost::thread([window, shared, job] {
            {
                std::lock_guard<std::mutex> guard(shared->lock);
                shared->state = 0;
            }
            runJobGuarded(job, "CommonLoadingFrame::Impl::worker", kModule);
            {
                std::lock_guard<std::mutex> guard(shared->lock);
                // Must come before the post below: a WM_CLOSE handled while state is still 0 is
                // refused, and the worker posts no second one.
                shared->state = 1;
            }
            // Posting, unlike sending, does not wait for the window's thread. If the job ends
            // before ShowModal is reached, the message stays in that thread's queue until messages
            // are pumped.
            if (IsWindow(window)) PostMessageW(window, WM_CLOSE, 0, 0);
        }).detach();
    }

    LRESULT OnClose(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override {
        {
            std::lock_guard<std::mutex> guard(shared_->lock);
            if (shared_->state != 1) {
                bHandled = TRUE;  // refused: the window stays while the job runs
                return 0;
            }
        }
        // Reached only with state 1, after the guard's block has ended, so the base class closes
        // the window without the lock held.
        return WindowImplBase::OnClose(uMsg, wParam, lParam, bHandled);
    }

    // Runs the job without a window (the window could not be made): on a worker all the same, and
    // waited for here.
    void runWithoutWindow() {
        std::function<void()> job = job_;
        boost::thread worker([job] { runJobGuarded(job, "CommonLoadingFrame::Impl::worker", kModule); });
        // The calling thread blocks here and handles no window messages, but create keeps its
        // promise to return only after the job has ended.
        worker.join();
    }

protected:
    CDuiString GetSkinFolder() override { return skinFolder_.c_str(); }
    CDuiString GetSkinFile() override { return kLoadingSkin; }
    LPCTSTR GetWindowClassName() const override { return kLoadingWindowClass; }

private:
    std::wstring skinFolder_;
    std::function<void()> job_;
    std::shared_ptr<JobState> shared_;
};

CommonLoadingFrame::CommonLoadingFrame() = default;
CommonLoadingFrame::~CommonLoadingFrame() = default;

std::shared_ptr<CommonLoadingFrame> CommonLoadingFrame::create(const std::wstring& skinFolder, HWND parent,
                                                               std::function<void()> job) {
    return run(skinFolder, parent, nullptr, std::move(job));
}

std::shared_ptr<CommonLoadingFrame> CommonLoadingFrame::createOverRect(const std::wstring& skinFolder,
                                                                       HWND parent, const RECT& rect,
                                                                       std::function<void()> job) {
    // The address is used only during this call, which lasts until the window has closed, so the
    // caller's rectangle need not live longer.
    return run(skinFolder, parent, &rect, std::move(job));
}

std::shared_ptr<CommonLoadingFrame> CommonLoadingFrame::run(const std::wstring& skinFolder, HWND parent,
                                                            const RECT* rect, std::function<void()> job) {
    std::shared_ptr<CommonLoadingFrame> frame(new CommonLoadingFrame);
    // An empty function leaves impl_ null: the caller still gets a non-null frame, but no window
    // was shown and no thread started.
    if (!job) {
        CLogAssist::WriteLog("CommonLoadingFrame::create", __LINE__, kModule, loglevel::kError, -1000,
                             "no job given: nothing to wait for");
        return frame;
    }
    frame->impl_ = std::make_shared<Impl>(skinFolder, std::move(job));
    Impl& window = *frame->impl_;
    if (window.Create(parent, kLoadingWindowClass, WS_POPUP, WS_EX_TOOLWINDOW) == nullptr) {
        CLogAssist::WriteLog("CommonLoadingFrame::create", __LINE__, kModule, loglevel::kError, -1,
                             "the busy window cannot be made; the job runs without it");
        window.runWithoutWindow();
        return frame;
    }
    // A null rectangle comes from create and means centring by CenterWindow; createOverRect always
    // passes one.
    if (rect)
        centreOnRect(window.GetHWND(), *rect);
    else
        window.CenterWindow();
    window.ShowModal();
    Sleep(10);
    return frame;
}

}  // namespace Vessa
