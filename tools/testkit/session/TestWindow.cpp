/*
 * Provides windows that receive notifications sent by WM_COPYDATA, one kind on a thread of this
 * process and one in a separate program. TestWindow starts a thread that creates the window and
 * pumps messages, and the window procedure records what arrives; a mutex and one condition
 * variable link it to the tests, which read, wait, hold and release. PeerWindow learns its window
 * handle from a file the program writes and reads the received messages from its log. Both sides
 * describe a block by number, size and digest.
 */
#include "tools/testkit/session/TestWindow.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "common/session/NotifyMgr.h"
#include "platform/kobj/KernelObjects.h"
#include "platform/messages/Messages.h"
#include "platform/messages/Window.h"
#include "platform/process/Process.h"
#include "platform/text/Text.h"
#include "platform/win/Handle.h"
#include "tools/testkit/TempDir.h"

namespace sessiontest {

namespace {

const wchar_t kClassName[] = L"SessionTestWindow";
const UINT kHoldMessage = WM_USER + 1;
const UINT kDestroyMessage = WM_USER + 2;

}  // namespace

// Runs on the window's own thread. The TestWindow pointer is read back from the window's user data
// and is null until WM_NCCREATE has stored it, so only the copy-data and hold branches may use it.
struct TestWindowProcedure {
    static LRESULT call(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_NCCREATE) {
            auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
            // This is the this pointer that run passes as the last argument of CreateWindowExW.
            SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
            return TRUE;
        }
        auto* self = reinterpret_cast<TestWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        switch (message) {
            case WM_COPYDATA: {
                auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
                TestWindow::Received got;
                got.number = static_cast<int>(data->dwData);
                got.bytes = data->cbData;
                // The sender's block is valid only while this message is being handled, so the
                // digest and strings are taken now and no pointer is kept.
                got.digest = blockDigest(data->lpData, data->cbData);
                const auto* units = static_cast<const char16_t*>(data->lpData);
                const size_t count = data->cbData / sizeof(char16_t);
                const size_t slots = self->keepStrings_ ? static_cast<size_t>(kNotifySlotCount) : 0;
                // Only slots that lie wholly inside the data are read: with two and a half slots
                // of units, slots 0 and 1 are kept and the half is skipped.
                for (size_t slot = 0; slot < slots && (slot + 1) * kNotifySlotUnits <= count; ++slot) {
                    const char16_t* start = units + slot * kNotifySlotUnits;
                    size_t length = 0;
                    while (length < static_cast<size_t>(kNotifySlotUnits) && start[length] != 0) ++length;
                    got.strings.emplace_back(start, length);
                }
                std::lock_guard<std::mutex> guard(self->mutex_);
                self->received_.push_back(std::move(got));
                self->changed_.notify_all();
                return 0;
            }
            case kHoldMessage: {
                // Busy in a handler, the thread pumps nothing until released.
                std::unique_lock<std::mutex> lock(self->mutex_);
                self->holding_ = true;
                self->changed_.notify_all();
                // The wait gives up the mutex, so received and count still work while the window
                // is held. The predicate covers a release that came before this point.
                self->changed_.wait(lock, [self] { return !self->held_; });
                self->holding_ = false;
                return 0;
            }
            case kDestroyMessage:
                DestroyWindow(window);
                return 0;
            case WM_DESTROY:
                PostQuitMessage(0);
                return 0;
            default:
                return DefWindowProcW(window, message, wParam, lParam);
        }
    }
};

// Folds in the bytes one at a time by xor and multiply, wrapping at 64 bits, so their order
// matters. With zero bytes the data pointer is not read and the starting value comes back.
uint64_t blockDigest(const void* data, size_t bytes) {
    uint64_t hash = 1469598103934665603ULL;
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < bytes; ++i) {
        hash ^= p[i];
        hash *= 1099511628211ULL;
    }
    return hash;
}

// Builds the block that a sender of these strings should produce: string k starts at unit k *
// kNotifySlotUnits and the rest stays zero. Each string must fit its slot in UTF-16 units; strings
// beyond the last slot are ignored.
std::vector<char16_t> expectedBlock(const std::vector<std::wstring>& strings) {
    std::vector<char16_t> block(static_cast<size_t>(kNotifySlotUnits) * kNotifySlotCount, u'\0');
    for (size_t k = 0; k < strings.size() && k < static_cast<size_t>(kNotifySlotCount); ++k) {
        const std::u16string units = zplat::wideToUtf16(strings[k]);
        std::copy(units.begin(), units.end(), block.begin() + static_cast<ptrdiff_t>(k * kNotifySlotUnits));
    }
    return block;
}

TestWindow::TestWindow(bool keepStrings) : keepStrings_(keepStrings) {
    static std::once_flag registered;
    std::call_once(registered, [] {
        WNDCLASSEXW windowClass = {};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = &TestWindowProcedure::call;
        windowClass.lpszClassName = kClassName;
        RegisterClassExW(&windowClass);
    });
    thread_ = std::thread([this] { run(); });
    std::unique_lock<std::mutex> lock(mutex_);
    // Waits until run has published the handle, so hold and destroy can post to it as soon as the
    // constructor returns.
    changed_.wait(lock, [this] { return created_; });
}

void TestWindow::run() {
    HWND window = CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, this);
    {
        std::lock_guard<std::mutex> guard(mutex_);
        handle_ = static_cast<int64_t>(reinterpret_cast<intptr_t>(window));
        created_ = true;
    }
    changed_.notify_all();
    // created_ is already set by now, so a failed creation leaves handle_ at 0 instead of blocking
    // the constructor.
    if (window == nullptr) return;
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
}

TestWindow::~TestWindow() {
    // Release comes first: a thread still held in its handler would not pump the destroy message,
    // and the join would not end.
    release();
    destroy();
    if (thread_.joinable()) thread_.join();
}

std::vector<TestWindow::Received> TestWindow::received() {
    std::lock_guard<std::mutex> guard(mutex_);
    return received_;
}

size_t TestWindow::count() {
    std::lock_guard<std::mutex> guard(mutex_);
    return received_.size();
}

bool TestWindow::waitForCount(size_t count, int seconds) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(seconds), [&] { return received_.size() >= count; });
}

void TestWindow::hold() {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // Set before the message is posted. Otherwise the handler could find held_ false, pass
        // straight through, and leave the wait below without a wake-up.
        held_ = true;
    }
    PostMessageW(reinterpret_cast<HWND>(static_cast<intptr_t>(handle_)), kHoldMessage, 0, 0);
    // Held only once the thread is inside the handler: messages sent meanwhile come first.
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return holding_; });
}

void TestWindow::release() {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        held_ = false;
    }
    changed_.notify_all();
}

void TestWindow::destroy() {
    if (handle_ != 0)
        PostMessageW(reinterpret_cast<HWND>(static_cast<intptr_t>(handle_)), kDestroyMessage, 0, 0);
    // The join makes a second call harmless, since the thread is no longer joinable; the id check
    // stops the window's thread from joining itself.
    if (thread_.joinable() && std::this_thread::get_id() != thread_.get_id()) thread_.join();
}

PeerWindow::PeerWindow(const std::string& folder) : logPath_(folder + "/peer.log") {
    const std::string handleFile = folder + "/peer.handle";
    // A handle left from an earlier run would otherwise be taken for the new one.
    std::remove(handleFile.c_str());
    process_ = zplat::startProcess(ZIVRA_WINDOW_PEER, {handleFile, logPath_});
    // Up to 3000 tries 5 ms apart, about 15 seconds; after that handle_ stays 0.
    for (int i = 0; i < 3000 && handle_ == 0; ++i) {
        std::ifstream in(handleFile);
        long long value = 0;
        if (in >> value) {
            handle_ = value;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

PeerWindow::~PeerWindow() {
    if (handle_ != 0) PostMessageW(reinterpret_cast<HWND>(static_cast<intptr_t>(handle_)), WM_CLOSE, 0, 0);
    if (process_ != nullptr) {
        // Ten seconds to close by itself, then the process is ended with exit code 9.
        if (WaitForSingleObject(process_, 10000) != WAIT_OBJECT_0) TerminateProcess(process_, 9);
        CloseHandle(process_);
    }
}

std::vector<PeerWindow::Line> PeerWindow::lines() {
    std::vector<Line> out;
    std::istringstream text(testkit::readFile(logPath_));
    Line line;
    unsigned long long digest = 0;
    // Reading stops at the first incomplete record, so a line still being written is picked up by
    // a later call.
    while (text >> line.number >> line.bytes >> digest) {
        line.digest = digest;
        out.push_back(line);
    }
    return out;
}

bool PeerWindow::waitForCount(size_t count, int seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (lines().size() < count) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

}  // namespace sessiontest
