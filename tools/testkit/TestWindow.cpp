#include "tools/testkit/TestWindow.h"

#include <chrono>
#include <future>
#include <thread>

#include "platform/clock/Clock.h"
#include "tools/testkit/TempDir.h"

namespace testkit {

namespace {

const wchar_t kClassName[] = L"testkit.TestWindow";
// Ends a WindowThread's loop; never a message of the code under test.
constexpr UINT kStopLoop = WM_APP + 0x3FFF;

LRESULT testWindowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* procedure = reinterpret_cast<TestWindow::Procedure*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (procedure && *procedure) return (*procedure)(hwnd, message, wParam, lParam);
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

void registerClassOnce() {
    static const bool registered = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = testWindowProcedure;
        wc.lpszClassName = kClassName;
        return RegisterClassExW(&wc) != 0;
    }();
    (void)registered;
}

}  // namespace

TestWindow::TestWindow(Procedure procedure, DWORD style, HWND parent) : procedure_(std::move(procedure)) {
    registerClassOnce();
    hwnd_ = CreateWindowExW(0, kClassName, L"", style, 0, 0, 100, 100, parent, nullptr, nullptr, &procedure_);
}

TestWindow::~TestWindow() {
    DWORD pid = 0;
    if (hwnd_ && IsWindow(hwnd_) && GetWindowThreadProcessId(hwnd_, &pid) == GetCurrentThreadId())
        DestroyWindow(hwnd_);
}

WindowThread::WindowThread(TestWindow::Procedure procedure) {
    std::promise<std::pair<HWND, DWORD>> created;
    auto ready = created.get_future();
    thread_ = std::thread([procedure, &created] {
        TestWindow window(procedure);
        created.set_value({window.hwnd(), GetCurrentThreadId()});
        // Without a window nothing could end the loop.
        if (!window.hwnd()) return;
        MSG m;
        while (GetMessageW(&m, nullptr, 0, 0) > 0) {
            if (m.message == kStopLoop) break;
            DispatchMessageW(&m);
        }
    });
    const auto made = ready.get();
    hwnd_ = made.first;
    threadId_ = made.second;
}

WindowThread::~WindowThread() { stop(); }

void WindowThread::stop() {
    if (!thread_.joinable()) return;
    // The loop also ends at WM_QUIT, as when the procedure posts it on WM_DESTROY; a window
    // destroyed already takes no message, and its thread is ending by itself.
    if (hwnd_) PostMessageW(hwnd_, kStopLoop, 0, 0);
    thread_.join();
}

void useTemporaryRuntimeFolder() {
    // Made before the first window, so it is removed after the window table's exit handler ran.
    static TempDir folder;
    static ScopedEnv env("ZIVRA_RUNTIME_DIR", folder.path());
}

bool pumpUntil(const std::function<bool()>& done, int realMs, const std::function<bool(MSG&)>& filter) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(realMs);
    for (;;) {
        if (done()) return true;
        MSG m;
        bool any = false;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            any = true;
            if (m.message == WM_QUIT) {
                PostQuitMessage(static_cast<int>(m.wParam));
                return done();
            }
            if (!filter || !filter(m)) DispatchMessageW(&m);
            if (done()) return true;
        }
        if (std::chrono::steady_clock::now() >= end) return done();
        if (!any) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace testkit
