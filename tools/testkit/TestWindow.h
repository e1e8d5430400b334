#pragma once
// Windows for tests of code that talks to windows: a window of the calling thread whose
// procedure is a function, and message pumping with a deadline.
#include <functional>
#include <thread>

#include "platform/messages/Messages.h"
#include "platform/messages/Window.h"

namespace testkit {

class TestWindow {
public:
    // The procedure gets every message, from WM_NCCREATE on; without one the window answers as
    // DefWindowProcW does.
    using Procedure = std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)>;

    explicit TestWindow(Procedure procedure = Procedure(), DWORD style = 0, HWND parent = nullptr);
    // Destroys the window when it still exists and belongs to the calling thread.
    ~TestWindow();
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;

    HWND hwnd() const { return hwnd_; }

private:
    Procedure procedure_;
    HWND hwnd_ = nullptr;
};

// A window on a thread of its own that runs a message loop until stop() (or WM_QUIT); the
// procedure runs on that thread.
class WindowThread {
public:
    explicit WindowThread(TestWindow::Procedure procedure = TestWindow::Procedure());
    ~WindowThread();
    WindowThread(const WindowThread&) = delete;
    WindowThread& operator=(const WindowThread&) = delete;

    // Ends the loop and waits for the thread (its window goes with it).
    void stop();
    HWND hwnd() const { return hwnd_; }
    DWORD threadId() const { return threadId_; }

private:
    std::thread thread_;
    HWND hwnd_ = nullptr;
    DWORD threadId_ = 0;
};

// The window table reads its runtime folder once per process: tests that make windows call this
// first, so that the process uses a temporary folder of its own (ZIVRA_RUNTIME_DIR) for its whole
// life, and child processes started later share it.
void useTemporaryRuntimeFolder();

// Pumps the calling thread's messages (PeekMessageW + DispatchMessageW) until done() holds (true)
// or realMs of real time have passed (false). WM_QUIT is put back and ends the pumping. A message
// that filter takes (true) is not dispatched, as a message loop's own filters take messages.
bool pumpUntil(const std::function<bool()>& done, int realMs = 10000,
               const std::function<bool(MSG&)>& filter = nullptr);

}  // namespace testkit
