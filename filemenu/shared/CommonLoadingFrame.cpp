#include "filemenu/shared/CommonLoadingFrame.h"

#include <boost/thread/mutex.hpp>
#include <boost/thread/thread.hpp>

#include "platform/clock/Clock.h"
#include "platform/dui/WindowImplBase.h"
#include "platform/messages/Messages.h"
#include "platform/messages/Window.h"

using namespace DuiLib;

namespace Vessa {

namespace {

constexpr int kRunning = 0;
constexpr int kFinished = 1;

// What the worker shares with the window. The worker holds it rather than the window object, so
// that the window object is only ever touched, and deleted, on the UI thread, and a frame dropped
// at once after create leaves the worker's last steps on something that still exists.
class LoadingJob {
public:
    LoadingJob(boost::function<void()> job, HWND window) : job_(std::move(job)), window_(window) {}

    void runJob() {
        setFinished(kRunning);
        // A job that throws must not end the host: it counts as ended like any other, and its
        // failure is its own to record.
        try {
            job_();
        } catch (...) {
        }
        setFinished(kFinished);
        if (IsWindow(window_)) PostMessageW(window_, WM_CLOSE, 0, 0);
    }

    bool finished() {
        boost::mutex::scoped_lock guard(stateLock_);
        return state_ == kFinished;
    }

private:
    void setFinished(int state) {
        boost::mutex::scoped_lock guard(stateLock_);
        state_ = state;
    }

    boost::function<void()> job_;
    const HWND window_;
    boost::mutex stateLock_;
    int state_ = kRunning;
};

}  // namespace

class CommonLoadingFrame::Impl : public WindowImplBase {
public:
    Impl(std::wstring skinFolder, boost::function<void()> job)
        : skinFolder_(std::move(skinFolder)), job_(std::move(job)) {}

    // Runs while the window is made: the job starts before the modal loop does.
    void InitWindow() override {
        running_ = std::make_shared<LoadingJob>(std::move(job_), GetHWND());
        std::shared_ptr<LoadingJob> running = running_;
        boost::thread([running] { running->runJob(); }).detach();
    }

    // While the job runs every close is refused and the modal loop goes on; the job's own close
    // ends it.
    LRESULT OnClose(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override {
        if (running_ && !running_->finished()) {
            bHandled = TRUE;
            return 0;
        }
        return WindowImplBase::OnClose(uMsg, wParam, lParam, bHandled);
    }

protected:
    CDuiString GetSkinFolder() override { return skinFolder_.c_str(); }
    CDuiString GetSkinFile() override { return L"CommonLoadingFrame.xml"; }
    LPCTSTR GetWindowClassName() const override { return L"CommonLoadingFrame"; }

private:
    std::wstring skinFolder_;
    boost::function<void()> job_;
    std::shared_ptr<LoadingJob> running_;
};

std::shared_ptr<CommonLoadingFrame> CommonLoadingFrame::create(const std::wstring& skinFolder, HWND parent,
                                                               boost::function<void()> job) {
    return std::make_shared<CommonLoadingFrame>(skinFolder, parent, std::move(job));
}

CommonLoadingFrame::CommonLoadingFrame(const std::wstring& skinFolder, HWND parent,
                                       boost::function<void()> job)
    : impl_(std::make_shared<Impl>(skinFolder, std::move(job))) {
    if (impl_->Create(parent, L"CommonLoadingFrame", WS_POPUP, WS_EX_TOOLWINDOW) == nullptr) return;
    impl_->CenterWindow();
    impl_->ShowModal();
    Sleep(10);
}

CommonLoadingFrame::~CommonLoadingFrame() = default;

}  // namespace Vessa
