#pragma once
// The process-wide table of windows and window classes.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/messages/HandleNumbers.h"
#include "platform/messages/MessageQueue.h"
#include "platform/messages/WindowTypes.h"

namespace zplat {
namespace messages {

struct WindowClass {
    std::wstring name;
    std::wstring menuName;
    ATOM atom = 0;
    WNDCLASSEXW info{};  // lpszClassName and lpszMenuName point into this object
    int windows = 0;     // windows of the class that exist
};

struct Window {
    uint32_t number = 0;
    HWND handle = nullptr;
    DWORD threadId = 0;
    std::shared_ptr<MessageQueue> queue;
    std::shared_ptr<WindowClass> windowClass;

    // Guarded by the table's lock.
    WNDPROC procedure = nullptr;
    DWORD style = 0;
    DWORD exStyle = 0;
    LONG_PTR userData = 0;
    LONG_PTR id = 0;
    HINSTANCE instance = nullptr;
    HWND parent = nullptr;  // of a child window
    HWND owner = nullptr;   // of a top-level window
    RECT rect{};            // relative to the parent's client area
    std::wstring text;
    bool wasMaximized = false;  // restore after minimize goes back to maximized
    bool alive = true;
    bool destroying = false;
};

// Where a handle leads.
struct WindowTarget {
    std::shared_ptr<Window> local;  // a window of this process
    DWORD remotePid = 0;            // else the process that owns the number
};

class WindowTable {
public:
    static WindowTable& instance();

    std::mutex& lock() { return lock_; }

    // ---- windows ----
    // Gives the window its number and handle and enters it.
    void add(const std::shared_ptr<Window>& window);
    void remove(const Window& window);
    // A live window of this process, or null.
    std::shared_ptr<Window> find(HWND handle);
    // A live window of this process, or the process that owns the number; neither for no window.
    WindowTarget resolve(HWND handle);
    std::vector<std::shared_ptr<Window>> windowsOfThread(DWORD threadId);
    // The live windows without a parent, in the order they were made.
    std::vector<std::shared_ptr<Window>> topLevelWindows();
    // Children (parent == handle) and owned windows (owner == handle).
    std::vector<std::shared_ptr<Window>> childrenOf(HWND handle);
    std::vector<std::shared_ptr<Window>> ownedBy(HWND handle);
    size_t count();

    // ---- classes ----
    DWORD registerClass(const WNDCLASSEXW& info, ATOM* atom);
    DWORD unregisterClass(LPCWSTR name);
    std::shared_ptr<WindowClass> findClass(LPCWSTR nameOrAtom);

    HandleNumbers& numbers() { return numbers_; }

private:
    WindowTable() = default;
    std::shared_ptr<Window> findLocked(uint32_t number, uint32_t high);

    std::mutex lock_;
    std::unordered_map<uint32_t, std::shared_ptr<Window>> windows_;
    std::vector<std::shared_ptr<WindowClass>> classes_;
    ATOM nextAtom_ = 0xC000;
    HandleNumbers numbers_;
};

// ---- helpers shared by the calls ----
uint32_t windowNumber(HWND handle);
uint32_t windowProcess(HWND handle);
HWND makeWindowHandle(DWORD pid, uint32_t number);

// Queues a posted message for a window of this process: 0, or 1400 when its thread has ended.
DWORD postToWindow(const std::shared_ptr<Window>& window, const MSG& message);
// Calls the window's procedure on the calling thread (which must own it).
LRESULT callProcedure(const std::shared_ptr<Window>& window, UINT message, WPARAM wParam, LPARAM lParam);
// Handles a message another thread or process sent, on the owner thread.
void deliverSent(SentMessage& message);
// Runs the action on the window's owner thread (at once when that is the caller) and returns its
// result; *error is 1400 when the window went away first.
LRESULT runOnOwner(const std::shared_ptr<Window>& window, std::function<LRESULT()> action, DWORD* error);
// The thread ends: its windows go without further messages.
void threadEnded(DWORD threadId);

// While it lives, the calling thread handles a message of that sender (0: this process).
class SenderScope {
public:
    explicit SenderScope(DWORD senderProcess);
    ~SenderScope();
    SenderScope(const SenderScope&) = delete;
    SenderScope& operator=(const SenderScope&) = delete;
    // The sender of the message handled now, 0 for this process.
    static DWORD current();

private:
    DWORD previous_;
};

}  // namespace messages
}  // namespace zplat
