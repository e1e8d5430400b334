/*
 * Lets a test see which notification blocks reached a window, in this process or in a second one.
 * RecordingWindow's thread runs procedure, which appends each delivery to received_ under mutex_
 * and signals changed_; test threads copy the list or wait on the same condition, which also
 * carries the two hold flags. PeerWindow shares only files with its process: one brings the window
 * handle, the other is a log that is polled.
 */
#include "tools/testkit/session/RecordingWindow.h"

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

// Work that must run on the window's own thread is posted as a message: DestroyWindow works only
// on the thread that made the window.
const UINT kHoldMessage = WM_USER + 1;
const UINT kDestroyMessage = WM_USER + 2;

}  // namespace

// Slot k starts at unit k * kNotifySlotUnits, so strings[2] starts at 0x10000. Slots without a
// string stay zero, strings beyond the last slot are left out, and each string must fit its slot,
// as its whole length is copied.
std::vector<char16_t> expectedBlock(const std::vector<std::wstring>& strings) {
    std::vector<char16_t> block(static_cast<size_t>(kNotifySlotUnits) * kNotifySlotCount, u'\0');
    for (size_t k = 0; k < strings.size() && k < static_cast<size_t>(kNotifySlotCount); ++k) {
        const std::u16string units = zplat::wideToUtf16(strings[k]);
        std::copy(units.begin(), units.end(), block.begin() + static_cast<ptrdiff_t>(k * kNotifySlotUnits));
    }
    return block;
}

RecordingWindow::RecordingWindow(bool keepStrings)
    : keepStrings_(keepStrings),
      thread_([this](HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
          return procedure(window, message, wParam, lParam);
      }),
      handle_(static_cast<int64_t>(reinterpret_cast<intptr_t>(thread_.hwnd()))) {}

LRESULT RecordingWindow::procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COPYDATA:
            // The sender's data is valid only until this message returns, so record takes the
            // digest and copies the texts before then.
            record(*reinterpret_cast<const COPYDATASTRUCT*>(lParam));
            return 0;
        case kHoldMessage: {
            // Busy in a handler, the thread pumps nothing until released.
            std::unique_lock<std::mutex> lock(mutex_);
            holding_ = true;
            changed_.notify_all();
            // The wait gives up mutex_, so received() and count() still answer while the window is
            // held.
            changed_.wait(lock, [this] { return !held_; });
            holding_ = false;
            return 0;
        }
        case kDestroyMessage:
            DestroyWindow(window);
            return 0;
        case WM_DESTROY:
            // The window's loop ends with it.
            PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProcW(window, message, wParam, lParam);
    }
}

void RecordingWindow::record(const COPYDATASTRUCT& data) {
    Received got;
    got.number = static_cast<int>(data.dwData);
    got.bytes = data.cbData;
    got.digest = blockDigest(data.lpData, data.cbData);
    const auto* units = static_cast<const char16_t*>(data.lpData);
    const size_t count = data.cbData / sizeof(char16_t);
    const size_t slots = keepStrings_ ? static_cast<size_t>(kNotifySlotCount) : 0;
    // Only whole slots are read: 0x18000 bytes are 0xC000 units, so slot 0 is kept and slot 1,
    // which would end at 0x10000, is not.
    for (size_t slot = 0; slot < slots && (slot + 1) * kNotifySlotUnits <= count; ++slot) {
        const char16_t* start = units + slot * kNotifySlotUnits;
        size_t length = 0;
        while (length < static_cast<size_t>(kNotifySlotUnits) && start[length] != 0) ++length;
        got.strings.emplace_back(start, length);
    }
    std::lock_guard<std::mutex> guard(mutex_);
    received_.push_back(std::move(got));
    changed_.notify_all();
}

RecordingWindow::~RecordingWindow() {
    // A thread still inside the hold handler would never reach the destroy message, so it is
    // released first.
    release();
    destroy();
}

std::vector<RecordingWindow::Received> RecordingWindow::received() {
    std::lock_guard<std::mutex> guard(mutex_);
    return received_;
}

size_t RecordingWindow::count() {
    std::lock_guard<std::mutex> guard(mutex_);
    return received_.size();
}

bool RecordingWindow::waitForCount(size_t count, int seconds) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(seconds), [&] { return received_.size() >= count; });
}

void RecordingWindow::hold() {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // Set before the message is posted; a handler that found held_ false would leave at once,
        // and the wait below could miss holding_.
        held_ = true;
    }
    // Posted, as a send would return only after the handler ends, which needs release().
    PostMessageW(thread_.hwnd(), kHoldMessage, 0, 0);
    // Held only once the thread is inside the handler: messages sent meanwhile come first.
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return holding_; });
}

void RecordingWindow::release() {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        held_ = false;
    }
    changed_.notify_all();
}

void RecordingWindow::destroy() {
    if (thread_.hwnd() != nullptr) PostMessageW(thread_.hwnd(), kDestroyMessage, 0, 0);
    // The window's thread ends once its window is gone (or at the loop's own end message, should
    // that come first).
    thread_.stop();
}

PeerWindow::PeerWindow(const std::string& folder) : logPath_(folder + "/peer.log") {
    const std::string handleFile = folder + "/peer.handle";
    // A handle left by an earlier peer in this folder would be taken for the new one's.
    std::remove(handleFile.c_str());
    process_ = zplat::startProcess(ZIVRA_WINDOW_PEER, {handleFile, logPath_});
    // 3000 tries 5 ms apart give the peer at least 15 seconds; after that handle_ stays 0.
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
        // A peer that has not ended 10 seconds after WM_CLOSE is terminated, so the test cannot
        // hang here.
        if (WaitForSingleObject(process_, 10000) != WAIT_OBJECT_0) TerminateProcess(process_, 9);
        CloseHandle(process_);
    }
}

// Reads the whole log afresh on each call; a last entry with fewer than three numbers is not
// counted.
std::vector<PeerWindow::Line> PeerWindow::lines() {
    std::vector<Line> out;
    std::istringstream text(testkit::readFile(logPath_));
    Line line;
    unsigned long long digest = 0;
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
