/*
 * Holds the caller until a thread it started has ended, showing a modal window meanwhile. The work
 * is done inside the DelayLoadingFrameImpl constructor, so the object that create returns has
 * nothing left to do. LoadingWindow starts a second thread that joins the awaited one, sets the
 * done flag and posts WM_CLOSE; HandleMessage drops that message until the flag is set. With no
 * window to show, the constructor joins the thread directly.
 */
#include "zivra/ui_kit/DelayLoadingFrame.h"

#include <atomic>

#include "common/foundation/CLogAssist.h"
#include "common/foundation/LogLevels.h"
#include "platform/dui/WindowImplBase.h"
#include "platform/messages/Messages.h"
#include "platform/messages/Window.h"
#include "zivra/ui_kit/LoadingWindowSupport.h"

using namespace DuiLib;

namespace Vessa {

namespace {
constexpr char kModule[] = "DelayLoadingFrame";
}  // namespace

// The busy window over an awaited thread. Its worker shares the done flag (and holds it), so the
// window may go first without the worker touching it.
class LoadingWindow : public WindowImplBase {
public:
    LoadingWindow(std::wstring skinFolder, boost::thread* thread)
        : done_(std::make_shared<std::atomic<bool>>(false)),
          skinFolder_(std::move(skinFolder)),
          thread_(thread) {}

    void InitWindow() override {
        const HWND window = GetHWND();
        std::shared_ptr<std::atomic<bool>> done = done_;
        boost::thread* awaited = thread_;
        boost::thread([window, done, awaited] {
            // The join happens on this helper so that the window's thread stays free to handle
            // messages. The awaited thread is a borrowed pointer, so its owner must keep the
            // object alive and not join or detach it until create returns.
            runJobGuarded([awaited] { awaited->join(); }, "LoadingWindow::worker", kModule);
            // Set before the post: a WM_CLOSE that finds the flag false is swallowed, and no other
            // follows from here.
            done->store(true);
            if (IsWindow(window)) PostMessageW(window, WM_CLOSE, 0, 0);
        }).detach();
    }

    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override {
        if (uMsg == WM_CLOSE && !done_->load()) return 0;
        return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
    }

protected:
    CDuiString GetSkinFolder() override { return skinFolder_.c_str(); }
    CDuiString GetSkinFile() override { return kLoadingSkin; }
    LPCTSTR GetWindowClassName() const override { return kLoadingWindowClass; }

private:
    std::shared_ptr<std::atomic<bool>> done_;
    std::wstring skinFolder_;
    boost::thread* thread_;
};

class DelayLoadingFrameImpl : public DelayLoadingFrame {
public:
    DelayLoadingFrameImpl(const std::wstring& skinFolder, HWND parent, const RECT& rect,
                          boost::thread* thread) {
        // A null pointer, or a thread already joined or detached, leaves nothing to wait for, so
        // create returns at once.
        if (thread == nullptr || !thread->joinable()) return;
        // Only an exact 0 skips the window: left 0 joins here, while left 1 or -1920 (a monitor to
        // the left) goes on to show it.
        if (rect.left == 0) {
            thread->join();
            return;
        }
        auto window = std::make_unique<LoadingWindow>(skinFolder, thread);
        if (window->Create(parent, kLoadingWindowClass, WS_VISIBLE | WS_OVERLAPPEDWINDOW, WS_EX_STATICEDGE, 0,
                           0, 0, 0) == nullptr) {
            CLogAssist::WriteLog("DelayLoadingFrameImpl::DelayLoadingFrameImpl", __LINE__, kModule,
                                 loglevel::kError, -1, "the busy window cannot be made; waiting without it");
            thread->join();
            return;
        }
        // Create was given zero position and size, so the window is placed over the rectangle
        // here, before the modal loop starts.
        centreOnRect(window->GetHWND(), rect);
        window->ShowModal();
    }
};

DelayLoadingFrame::~DelayLoadingFrame() = default;

std::unique_ptr<DelayLoadingFrame> DelayLoadingFrame::create(const std::wstring& skinFolder, HWND parent,
                                                             const RECT& rect, boost::thread* thread) {
    return std::make_unique<DelayLoadingFrameImpl>(skinFolder, parent, rect, thread);
}

}  // namespace Vessa
