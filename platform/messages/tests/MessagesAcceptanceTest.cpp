// Acceptance runs (label stress): many senders, threads sending to each other, and a second
// process sending large WM_COPYDATA blocks. ZIVRA_STRESS_FULL=1 runs them at full size.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/clock/Clock.h"
#include "platform/kobj/KernelObjects.h"
#include "platform/messages/Messages.h"
#include "platform/messages/Window.h"
#include "platform/messages/tests/MessagesTestProtocol.h"
#include "platform/process/Process.h"
#include "platform/win/LastError.h"
#include "tools/testkit/StressSize.h"
#include "tools/testkit/TempDir.h"
#include "tools/testkit/TestWindow.h"

namespace {

using testkit::pumpUntil;
using testkit::TestWindow;
using testkit::WindowThread;

// Redirects the runtime folder and the registry folder to temporary places before each test, so
// windows, sockets and the stored handle do not mix with those of a running program.
class MessagesAcceptanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        testkit::useTemporaryRuntimeFolder();
        // Static, so folder and variable are made by the first SetUp and last until the process
        // ends. The variable is built second and therefore destroyed before the folder it names.
        static testkit::TempDir registry;
        static testkit::ScopedEnv registryEnv("ZIVRA_REGISTRY_DIR", registry.path());
    }
    // Runs after a failed ASSERT too, so a test that stops while the clock is fast does not speed
    // up the next one.
    void TearDown() override { zplat::setClockSpeed(1.0); }
};

TEST_F(MessagesAcceptanceTest, EightThreadsPostWithoutLossInOrderWhileAHungWindowTimesOut) {
    const int total = testkit::stressSize(100000, 20000);
    const int senders = 8;
    // With a total of 20000 this is 20000 / 8 = 2500 posts per sender. The checks use senders *
    // each, not total, so a total that does not divide evenly still works.
    const int each = total / senders;
    zplat::setClockSpeed(1000);  // the 5 s time-out below passes in about 5 ms

    // One list per sender, indexed by wParam. Only the window's thread appends, and the test reads
    // the lists after stopping it, so they need no lock; count is atomic because this thread polls
    // it.
    std::vector<std::vector<int>> received(senders);
    std::atomic<int> count{0};
    WindowThread a([&](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        if (m == WM_USER + 5) {
            received[wp].push_back(static_cast<int>(lp));
            ++count;
            return 0;
        }
        return DefWindowProcW(h, m, wp, lp);
    });

    // A window whose thread stops pumping: it sits in its procedure until released.
    std::mutex hungLock;
    std::condition_variable hungWake;
    bool release = false;
    std::atomic<bool> hungEntered{false};
    WindowThread hung([&](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        if (m == WM_USER + 6) {
            // Set before the wait begins, so the test knows the procedure is occupied before it
            // measures the time-out.
            hungEntered = true;
            std::unique_lock<std::mutex> lock(hungLock);
            // The 30 s limit runs on the real clock and lets this thread go even when a failed
            // ASSERT leaves the test before release is set.
            hungWake.wait_for(lock, std::chrono::seconds(30), [&] { return release; });
            return 0;
        }
        return DefWindowProcW(h, m, wp, lp);
    });
    // Posted, because a plain send would hold this thread until the procedure returned.
    ASSERT_TRUE(PostMessageW(hung.hwnd(), WM_USER + 6, 0, 0));
    std::atomic<bool> nextGot{false};
    WindowThread next([&](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        if (m == WM_USER + 7) {
            nextGot = true;
            return 77;
        }
        return DefWindowProcW(h, m, wp, lp);
    });

    std::vector<std::thread> threads;
    for (int s = 0; s < senders; ++s) {
        threads.emplace_back([&, s] {
            // A refused post is repeated with the same i, so a refusal leaves no gap in the
            // sequence and the order check below stays valid.
            for (int i = 0; i < each; ++i)
                while (!PostMessageW(a.hwnd(), WM_USER + 5, s, i)) std::this_thread::yield();
        });
    }

    const int64_t start = zplat::clockNowMs();
    DWORD_PTR result = 1;
    const auto beforeReal = std::chrono::steady_clock::now();
    for (int i = 0; i < 200 && !hungEntered; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(hungEntered);
    SetLastError(0);
    // The procedure is still busy with WM_USER + 6, so this send can end only by its time-out:
    // result 0 and error 1460 (ERROR_TIMEOUT).
    EXPECT_EQ(SendMessageTimeoutW(hung.hwnd(), WM_USER + 8, 0, 0, SMTO_BLOCK, 5000, &result), 0);
    EXPECT_EQ(GetLastError(), 1460u);
    EXPECT_GE(zplat::clockNowMs() - start, 5000);
    EXPECT_LT(std::chrono::steady_clock::now() - beforeReal, std::chrono::seconds(5)) << "the fast clock ran";
    // The next window still answers (on the real clock, so that a busy machine cannot fail it).
    zplat::setClockSpeed(1.0);
    EXPECT_NE(SendMessageTimeoutW(next.hwnd(), WM_USER + 7, 0, 0, SMTO_BLOCK, 5000, &result), 0);
    EXPECT_EQ(result, 77u);
    EXPECT_TRUE(nextGot);

    for (auto& t : threads) t.join();
    // The deadline is on the real clock, so a lost message ends in a failed count instead of an
    // endless wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (count < senders * each && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    a.stop();
    ASSERT_EQ(count, senders * each);
    for (int s = 0; s < senders; ++s) {
        ASSERT_EQ(static_cast<int>(received[s].size()), each) << "sender " << s;
        // Order is checked within one sender; how the eight streams interleave is left open.
        for (int i = 0; i < each; ++i) ASSERT_EQ(received[s][i], i) << "sender " << s << " out of order";
    }

    {
        std::lock_guard<std::mutex> lock(hungLock);
        // Changed under the lock, so the waiting procedure cannot test the flag and fall asleep
        // between the change and the notify.
        release = true;
    }
    hungWake.notify_all();

    // A destroyed window: the post is dropped and IsWindow says so.
    std::promise<void> destroyed;
    std::vector<UINT> late;
    HWND gone = nullptr;
    std::thread t([&] {
        TestWindow w([&](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
            if (m == WM_USER + 9) late.push_back(m);
            return DefWindowProcW(h, m, wp, lp);
        });
        gone = w.hwnd();
        DestroyWindow(w.hwnd());
        // The promise publishes gone: it is written before set_value and read after get.
        destroyed.set_value();
        // The condition is never true, so this pumps for the full 50 ms and gives a wrongly queued
        // message the chance to arrive.
        pumpUntil([] { return false; }, 50);
    });
    destroyed.get_future().get();
    SetLastError(0);
    EXPECT_FALSE(PostMessageW(gone, WM_USER + 9, 0, 0));
    EXPECT_EQ(GetLastError(), 1400u);
    EXPECT_FALSE(IsWindow(gone));
    t.join();
    EXPECT_TRUE(late.empty());
}

TEST_F(MessagesAcceptanceTest, TwoThreadsSendingToEachOtherNeverDeadlock) {
    const int each = testkit::stressSize(10000, 2000);
    std::atomic<int> handledByA{0}, handledByB{0};
    std::promise<HWND> aCreated, bCreated;
    auto aReady = aCreated.get_future().share();
    auto bReady = bCreated.get_future().share();
    std::atomic<int> failures{0};
    // Both threads run this: make a window, publish its handle, wait for the peer's, then send.
    // While one waits for an answer it must also run its own procedure for the peer, or both would
    // wait forever.
    auto run = [&](std::promise<HWND>& mine, std::shared_future<HWND> theirs, std::atomic<int>& handled) {
        TestWindow w([&](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
            if (m == WM_USER) {
                ++handled;
                // The answer is one more than wParam, so even i = 0 expects 1 and cannot be
                // confused with the 0 of a failed send.
                return static_cast<LRESULT>(wp + 1);
            }
            return DefWindowProcW(h, m, wp, lp);
        });
        mine.set_value(w.hwnd());
        const HWND peer = theirs.get();
        for (int i = 0; i < each; ++i)
            if (SendMessageW(peer, WM_USER, i, 0) != i + 1) ++failures;
        // Keep answering until the other side is done too.
        pumpUntil([&] { return handledByA == each && handledByB == each; }, 60000);
    };
    std::thread a([&] { run(aCreated, bReady, handledByA); });
    std::thread b([&] { run(bCreated, aReady, handledByB); });
    a.join();
    b.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(handledByA, each);
    EXPECT_EQ(handledByB, each);
}

TEST_F(MessagesAcceptanceTest, SecondProcessSendsCopyDataBlocksThenQuitsTheLoop) {
    const int count = testkit::stressSize(1000, 100);
    // 0x80000 is 524288 bytes (512 KiB), far below the 64 MiB that kMaxData allows for one
    // request.
    const size_t size = 0x80000;  // what every notification to a window carries
    int received = 0;
    int wrong = 0;
    bool watchdog = false;
    constexpr UINT kWatchdog = WM_USER + 500;
    TestWindow w([&](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        if (m == WM_COPYDATA) {
            const auto* c = reinterpret_cast<const COPYDATASTRUCT*>(lp);
            // The helper numbers its blocks from 0, so the tag must equal the count received so
            // far; a lost, repeated or reordered block shows up here as well as a damaged one.
            const bool good = c->cbData == size && c->dwData == static_cast<ULONG_PTR>(received) &&
                              messagestest::blockMatches(c->dwData, c->lpData, c->cbData);
            if (!good) ++wrong;
            ++received;
            // The helper expects its index plus one and exits with 12 on another answer.
            return static_cast<LRESULT>(c->dwData + 1);
        }
        if (m == kWatchdog) {
            watchdog = true;
            PostQuitMessage(99);
            return 0;
        }
        return DefWindowProcW(h, m, wp, lp);
    });
    // Must precede the start of the helper, which reads the handle from the registry and gives up
    // with exit code 10 if there is none.
    ASSERT_TRUE(messagestest::writeHandle(w.hwnd()));
    HANDLE p =
        zplat::startProcess(MESSAGES_HELPER, {"copydata", std::to_string(count), std::to_string(size)});
    ASSERT_NE(p, nullptr);
    // Ends the loop should the helper stop without quitting it.
    const HWND target = w.hwnd();
    std::mutex loopLock;
    std::condition_variable loopEnded;
    bool ended = false;
    std::thread guard([&, p, target] {
        // Waits up to ten minutes for the helper to exit, then gives the loop three more seconds
        // to take the WM_QUIT before the watchdog message ends it with code 99.
        WaitForSingleObject(p, 600000);
        std::unique_lock<std::mutex> lock(loopLock);
        if (!loopEnded.wait_for(lock, std::chrono::seconds(3), [&] { return ended; }))
            PostMessageW(target, kWatchdog, 0, 0);
    });
    const auto start = std::chrono::steady_clock::now();
    MSG m;
    BOOL r;
    while ((r = GetMessageW(&m, nullptr, 0, 0)) > 0) DispatchMessageW(&m);
    {
        std::lock_guard<std::mutex> lock(loopLock);
        ended = true;
    }
    loopEnded.notify_all();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // GetMessageW returns 0 for WM_QUIT and -1 for an error; both end the loop, so they are told
    // apart here.
    EXPECT_EQ(r, 0);
    EXPECT_FALSE(watchdog) << "the helper's WM_QUIT ended the loop";
    DWORD code = 0;
    EXPECT_EQ(WaitForSingleObject(p, 60000), WAIT_OBJECT_0);
    GetExitCodeProcess(p, &code);
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(received, count);
    EXPECT_EQ(wrong, 0);
    std::printf("%d blocks of %zu bytes in %.2f s\n", received, size, seconds);
    DestroyWindow(target);
    // The guard waits on p, so it has to finish before the handle is closed.
    guard.join();
    CloseHandle(p);
}

}  // namespace
