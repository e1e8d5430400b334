#pragma once
// A real window on a thread of its own (the test kit's WindowThread) that records what the
// notifications bring, can stop pumping for a while, and can be destroyed; and the digest that
// tells delivered blocks apart.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/testkit/TestWindow.h"

namespace sessiontest {

// FNV-1a over the bytes: equal blocks, equal digests (also the peer program's, which logs them).
inline uint64_t blockDigest(const void* data, size_t bytes) {
    uint64_t hash = 1469598103934665603ULL;
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < bytes; ++i) {
        hash ^= p[i];
        hash *= 1099511628211ULL;
    }
    return hash;
}

// The block a notification with these strings becomes: eight slots of 0x8000 UTF-16 units.
std::vector<char16_t> expectedBlock(const std::vector<std::wstring>& strings);

class RecordingWindow {
public:
    struct Received {
        int number = 0;
        size_t bytes = 0;
        uint64_t digest = 0;
        std::vector<std::u16string> strings;  // the text of each slot up to its first zero
    };

    // keepStrings: whether each delivery's texts are kept besides its digest (a long run keeps
    // digests only, a delivery being half a megabyte).
    explicit RecordingWindow(bool keepStrings = true);
    // Destroys the window (when it still exists) and ends its thread.
    ~RecordingWindow();
    RecordingWindow(const RecordingWindow&) = delete;
    RecordingWindow& operator=(const RecordingWindow&) = delete;

    // The 64-bit handle value; 0 when the window could not be made.
    int64_t handle() const { return handle_; }
    std::vector<Received> received();
    size_t count();
    // Waits (real time) until the window got this many messages.
    bool waitForCount(size_t count, int seconds = 30);
    // While held the window's thread pumps nothing: sends to it wait, then time out. Returns once
    // the thread is held.
    void hold();
    void release();
    // The window's thread destroys it and ends.
    void destroy();

private:
    LRESULT procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void record(const COPYDATASTRUCT& data);

    std::mutex mutex_;
    std::condition_variable changed_;
    const bool keepStrings_;
    bool held_ = false;
    bool holding_ = false;  // the thread is inside the hold handler
    std::vector<Received> received_;
    // Last: its thread runs the procedure, which uses the members above.
    testkit::WindowThread thread_;
    const int64_t handle_;
};

// The window of a second process (the peer program of the tests), which logs what it receives.
class PeerWindow {
public:
    struct Line {
        int number = 0;
        size_t bytes = 0;
        uint64_t digest = 0;
    };

    // Starts the peer with its files in the folder and waits for its window.
    explicit PeerWindow(const std::string& folder);
    // Closes the peer's window and waits for the process.
    ~PeerWindow();
    PeerWindow(const PeerWindow&) = delete;
    PeerWindow& operator=(const PeerWindow&) = delete;

    int64_t handle() const { return handle_; }
    std::vector<Line> lines();
    bool waitForCount(size_t count, int seconds = 60);

private:
    std::string logPath_;
    void* process_ = nullptr;
    int64_t handle_ = 0;
};

}  // namespace sessiontest
