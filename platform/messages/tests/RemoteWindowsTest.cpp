// Windows of another process of the user: calls through its socket, its end, other users.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "platform/clock/Clock.h"
#include "platform/kobj/KernelObjects.h"
#include "platform/messages/Messages.h"
#include "platform/messages/Window.h"
#include "platform/messages/tests/MessagesTestProtocol.h"
#include "platform/process/Process.h"
#include "platform/text/Text.h"
#include "platform/win/LastError.h"
#include "tools/testkit/TempDir.h"
#include "tools/testkit/TestWindow.h"

namespace {

using namespace messagestest;
using testkit::pumpUntil;
using testkit::TestWindow;

// Keeps the low 32 bits only, so a handle with a process id in its upper half and the bare number
// from the registry compare equal.
uint32_t numberOf(HWND h) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(h)); }

class RemoteWindowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        testkit::useTemporaryRuntimeFolder();
        // Static, so one temporary registry serves every test here. An hWnd value therefore
        // outlives the test that caused it, until another helper writes over it.
        static testkit::TempDir registry;
        static testkit::ScopedEnv registryEnv("ZIVRA_REGISTRY_DIR", registry.path());
    }
    void TearDown() override {
        zplat::setClockSpeed(1.0);
        // Also runs when an ASSERT left the test early. For a helper that has already ended, the
        // kill changes nothing and the wait returns at once.
        for (HANDLE p : processes_) {
            TerminateProcess(p, 1);
            WaitForSingleObject(p, 10000);
            CloseHandle(p);
        }
    }

    // Starts the helper with a window and waits until its handle is in the registry.
    HANDLE startWindowProcess(const char* mode, DWORD* pid = nullptr) {
        // The counter gives each start in a test its own event name, so a second helper is not
        // taken as ready because the first one was.
        const std::string ready = "messages-ready-" + std::to_string(++started_);
        // Created before the helper starts and with manual reset, so a signal set before the wait
        // below begins is not lost.
        HANDLE event = CreateEventW(nullptr, TRUE, FALSE, zplat::utf8ToWide(ready).c_str());
        EXPECT_NE(event, nullptr);
        HANDLE p = zplat::startProcess(MESSAGES_HELPER, {mode, ready}, zplat::StartOptions(), pid);
        EXPECT_NE(p, nullptr);
        if (p) processes_.push_back(p);
        // EXPECT and not ASSERT, because gtest's fatal checks return without a value and do not
        // compile in a function that returns one.
        EXPECT_EQ(WaitForSingleObject(event, 20000), WAIT_OBJECT_0) << "the helper made its window";
        CloseHandle(event);
        return p;
    }

    // Waits first, because the exit code of a running child reads as STILL_ACTIVE. After a
    // time-out the check fails and that value is returned.
    DWORD exitCodeOf(HANDLE p) {
        EXPECT_EQ(WaitForSingleObject(p, 30000), WAIT_OBJECT_0);
        DWORD code = 0;
        GetExitCodeProcess(p, &code);
        return code;
    }

    // Every helper started, kept for TearDown to end and close.
    std::vector<HANDLE> processes_;
    int started_ = 0;
};

TEST_F(RemoteWindowsTest, CallsReachAWindowOfAnotherProcessByItsNumber) {
    DWORD pid = 0;
    HANDLE p = startWindowProcess("serve", &pid);
    const HWND h = readHandle();
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(IsWindow(h));
    DWORD owner = 0;
    EXPECT_NE(GetWindowThreadProcessId(h, &owner), 0u);
    // The registry holds the low half only. The full handle has the process id above it: process 5
    // and number 0x10 give 0x500000010.
    EXPECT_EQ(owner, pid);
    // The full handle with the right process works too, one with a wrong process does not.
    const HWND full = reinterpret_cast<HWND>((static_cast<uintptr_t>(pid) << 32) | numberOf(h));
    // The number is right and only the process id is off by one, so a lookup that went by the
    // number alone would wrongly accept this handle.
    const HWND wrong = reinterpret_cast<HWND>((static_cast<uintptr_t>(pid + 1) << 32) | numberOf(h));
    EXPECT_TRUE(IsWindow(full));
    EXPECT_FALSE(IsWindow(wrong));

    EXPECT_EQ(SendMessageW(h, kAdd, 2, 3), 5);
    DWORD_PTR result = 0;
    ASSERT_NE(SendMessageTimeoutW(full, kAdd, 40, 2, SMTO_BLOCK, 5000, &result), 0);
    EXPECT_EQ(result, 42u);

    for (int i = 0; i < 100; ++i) ASSERT_TRUE(PostMessageW(h, kCountMe, 0, 0));
    // A post returns before its message is handled, so the count is asked for repeatedly, for ten
    // seconds at most, before the final check.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (SendMessageW(h, kHowMany, 0, 0) != 100 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(SendMessageW(h, kHowMany, 0, 0), 100);

    std::vector<uint8_t> block(1000);
    fillBlock(9, block.data(), block.size());
    // The expected answer is the tag plus one, 10 for tag 9 and 5 for tag 4 below, so it differs
    // from the 0 of a failed send.
    COPYDATASTRUCT c{9, static_cast<DWORD>(block.size()), block.data()};
    EXPECT_EQ(SendMessageW(h, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&c)), 10);
    COPYDATASTRUCT empty{4, 0, nullptr};
    EXPECT_EQ(SendMessageW(h, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&empty)), 5) << "an empty block";
    // 1159 is ERROR_MESSAGE_SYNC_ONLY. The block lies in the sender's memory and has to stay there
    // until it is handled, which a post cannot promise.
    SetLastError(0);
    EXPECT_FALSE(PostMessageW(h, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&c)));
    EXPECT_EQ(GetLastError(), 1159u);

    // What a second instance does to the running one: look, show, restore.
    EXPECT_FALSE(IsWindowVisible(h));
    // ShowWindow answers whether the window was visible before the call, hence FALSE for the first
    // show and TRUE for the minimise that follows.
    EXPECT_FALSE(ShowWindow(h, SW_SHOW));
    EXPECT_TRUE(IsWindowVisible(h));
    EXPECT_TRUE(ShowWindow(h, SW_MINIMIZE));
    EXPECT_TRUE(IsIconic(h));
    SendMessageW(h, WM_SYSCOMMAND, SC_RESTORE, 0);
    EXPECT_FALSE(IsIconic(h));
    EXPECT_TRUE(IsWindowEnabled(h));
    // State other than that stays with the process.
    SetLastError(0);
    EXPECT_EQ(GetWindowLongPtrW(h, GWL_STYLE), 0);
    // 5 is ERROR_ACCESS_DENIED. A style of 0 could be a real answer, so the error is cleared
    // before the call and tells the two apart.
    EXPECT_EQ(GetLastError(), 5u);

    EXPECT_TRUE(PostMessageW(h, WM_QUIT, reinterpret_cast<WPARAM>(h), 0)) << GetLastError();
    EXPECT_EQ(exitCodeOf(p), 0u) << "WM_QUIT ended the helper's message loop";
    EXPECT_FALSE(IsWindow(h));
    SetLastError(0);
    EXPECT_FALSE(PostMessageW(h, kCountMe, 0, 0));
    // 1400 is ERROR_INVALID_WINDOW_HANDLE, the same answer as for a window that never existed.
    EXPECT_EQ(GetLastError(), 1400u);
}

// A window's procedure learns which process a message came from: the sender's for what crossed
// from another process, its own for what its own threads sent or posted.
TEST_F(RemoteWindowsTest, HandlerSeesTheProcessThatSentOrPostedTheMessage) {
    DWORD pid = 0;
    startWindowProcess("serve", &pid);
    const HWND h = readHandle();
    ASSERT_NE(h, nullptr);
    const auto own = static_cast<LRESULT>(GetCurrentProcessId());
    EXPECT_EQ(SendMessageW(h, kWhoSent, 0, 0), own);
    ASSERT_TRUE(PostMessageW(h, kNotePoster, 0, 0));
    // The posted message may still be queued when the first question arrives, so the question is
    // repeated until the answer fits.
    EXPECT_TRUE(pumpUntil([&] { return SendMessageW(h, kLastPoster, 0, 0) == own; }, 10000));

    // Zero means not seen yet. The procedure runs on the thread that pumps the window, which is
    // the test's own, so plain fields are enough.
    struct Seen {
        DWORD sent = 0;
        DWORD posted = 0;
    } seen;
    TestWindow local([&seen](HWND window, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (message == kWhoSent) seen.sent = zplat::messageSenderProcessId();
        if (message == kNotePoster) seen.posted = zplat::messageSenderProcessId();
        return DefWindowProcW(window, message, wParam, lParam);
    });
    // A send from a second thread waits until this thread pumps its messages. Joining before the
    // pump below would leave both threads waiting for each other.
    std::thread other([&] { SendMessageW(local.hwnd(), kWhoSent, 0, 0); });
    EXPECT_TRUE(pumpUntil([&] { return seen.sent != 0; }, 10000));
    other.join();
    ASSERT_TRUE(PostMessageW(local.hwnd(), kNotePoster, 0, 0));
    EXPECT_TRUE(pumpUntil([&] { return seen.posted != 0; }, 10000));
    EXPECT_EQ(seen.sent, GetCurrentProcessId());
    EXPECT_EQ(seen.posted, GetCurrentProcessId());
    EXPECT_EQ(zplat::messageSenderProcessId(), GetCurrentProcessId()) << "outside any message";
    // Gives the first half its meaning: the helper has another id, so the answers there named the
    // sender and not the helper itself.
    EXPECT_NE(pid, GetCurrentProcessId());
}

// The list travels as a pointer in the LPARAM. The 64th window is still stored before the answer
// turns FALSE.
BOOL collectWindow(HWND window, LPARAM list) {
    auto* windows = reinterpret_cast<std::vector<HWND>*>(list);
    windows->push_back(window);
    return windows->size() < 64;  // a bound, and the stop a callback may ask for
}

TEST_F(RemoteWindowsTest, TopLevelWindowsOfEveryProcessAreListedWithTheirTexts) {
    TestWindow own;
    // A child window, which must be missing from the list because only top-level windows belong
    // there.
    TestWindow child(TestWindow::Procedure(), WS_CHILD, own.hwnd());
    ASSERT_TRUE(SetWindowTextW(own.hwnd(), L"own window"));
    DWORD pid = 0;
    startWindowProcess("serve", &pid);
    const HWND remote = readHandle();
    std::vector<HWND> windows;
    ASSERT_TRUE(EnumWindows(collectWindow, reinterpret_cast<LPARAM>(&windows)));
    ASSERT_FALSE(windows.empty());
    EXPECT_EQ(own.hwnd(), windows[0]);  // the own process's first
    EXPECT_EQ(windows.end(), std::find(windows.begin(), windows.end(), child.hwnd()));
    bool foundRemote = false;
    // Compared by number, since the handle read from the registry has no process id in its upper
    // half.
    for (HWND w : windows) foundRemote = foundRemote || numberOf(w) == numberOf(remote);
    EXPECT_TRUE(foundRemote);
    // Another process's window text comes from what the window keeps, cut to the buffer.
    WCHAR text[16];
    EXPECT_EQ(6, GetWindowTextW(remote, text, 16));
    EXPECT_STREQ(L"helper", text);
    EXPECT_EQ(6, GetWindowTextLengthW(remote));
    // The buffer size counts the terminating null, so room for 4 gives 3 characters of "helper".
    EXPECT_EQ(3, GetWindowTextW(remote, text, 4));
    EXPECT_STREQ(L"hel", text);
    EXPECT_EQ(10, GetWindowTextW(own.hwnd(), text, 16));
    // A callback that answers FALSE ends the listing.
    std::vector<HWND> first;
    auto stopAtOnce = [](HWND window, LPARAM list) -> BOOL {
        reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
        return FALSE;
    };
    // Stopping early still counts as success here; only the missing callback below makes the call
    // fail.
    EXPECT_TRUE(EnumWindows(stopAtOnce, reinterpret_cast<LPARAM>(&first)));
    EXPECT_EQ(1u, first.size());
    EXPECT_FALSE(EnumWindows(nullptr, 0));
}

TEST_F(RemoteWindowsTest, KilledProcessIsNoWindowAndSendsFailAtOnce) {
    HANDLE p = startWindowProcess("serve");
    const HWND h = readHandle();
    ASSERT_TRUE(IsWindow(h));
    ASSERT_EQ(SendMessageW(h, kAdd, 1, 1), 2);

    // A send under way when the process dies ends then, not at its time-out.
    std::atomic<int> inFlight{-1};
    std::atomic<DWORD> inFlightError{0};
    std::atomic<bool> entered{false};
    std::thread sender([&] {
        DWORD_PTR r = 0;
        entered = true;
        inFlight = static_cast<int>(SendMessageTimeoutW(h, kHang, 0, 0, SMTO_BLOCK, 120000, &r));
        inFlightError = GetLastError();
    });
    while (!entered) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The flag is set just before the send, so this pause gives the message time to reach the
    // helper's procedure before the kill.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto killedAt = std::chrono::steady_clock::now();
    ASSERT_TRUE(TerminateProcess(p, 9));
    ASSERT_EQ(WaitForSingleObject(p, 10000), WAIT_OBJECT_0);
    sender.join();
    EXPECT_EQ(inFlight, 0);
    EXPECT_EQ(inFlightError, 1400u);
    // The procedure would hold the message for a minute and the time-out is two minutes, so an end
    // within ten seconds can only come from the death of the process.
    EXPECT_LT(std::chrono::steady_clock::now() - killedAt, std::chrono::seconds(10));

    EXPECT_FALSE(IsWindow(h));
    const auto before = std::chrono::steady_clock::now();
    DWORD_PTR result = 0;
    SetLastError(0);
    EXPECT_EQ(SendMessageTimeoutW(h, kAdd, 1, 1, SMTO_BLOCK, 30000, &result), 0);
    EXPECT_EQ(GetLastError(), 1400u);
    const auto took = std::chrono::steady_clock::now() - before;
    EXPECT_LT(took, std::chrono::seconds(1)) << "failed at once, far inside its 30 s";
    std::printf("send to a killed window failed after %.3f ms\n",
                std::chrono::duration<double, std::milli>(took).count());
    EXPECT_FALSE(PostMessageW(h, kCountMe, 0, 0));

    // Its number is not handed out again here.
    for (int i = 0; i < 200; ++i) {
        // A new window in each round draws a new number, so 200 later numbers are compared with
        // the dead one.
        TestWindow w;
        ASSERT_NE(numberOf(w.hwnd()), numberOf(h));
    }
}

TEST_F(RemoteWindowsTest, HandleOfAnEarlierRunFails) {
    // This helper ends by itself with code 0 but leaves its handle in the registry, as a program
    // would that ended without clearing the value.
    HANDLE p = startWindowProcess("leave");
    EXPECT_EQ(exitCodeOf(p), 0u);
    const HWND h = readHandle();
    ASSERT_NE(h, nullptr);
    EXPECT_FALSE(IsWindow(h));
    SetLastError(0);
    EXPECT_FALSE(PostMessageW(h, kCountMe, 0, 0));
    EXPECT_EQ(GetLastError(), 1400u);
    EXPECT_EQ(SendMessageW(h, kAdd, 1, 1), 0);
    EXPECT_EQ(GetLastError(), 1400u);
    // A new process with windows gets other numbers.
    startWindowProcess("serve");
    // The second helper has written over the registry value, which is why the old handle was read
    // before this start.
    const HWND next = readHandle();
    EXPECT_TRUE(IsWindow(next));
    EXPECT_NE(numberOf(next), numberOf(h));
}

TEST_F(RemoteWindowsTest, ProcessesOfAnotherUserCannotReachTheWindows) {
    if (geteuid() != 0) GTEST_SKIP() << "switching a child to another uid needs root (CI runs as root)";
    std::atomic<int> arrived{0};
    TestWindow w([&](HWND hw, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        if (m == kForeign) ++arrived;
        return DefWindowProcW(hw, m, wp, lp);
    });
    ASSERT_NE(w.hwnd(), nullptr);
    const std::string runtime = std::getenv("ZIVRA_RUNTIME_DIR");
    const std::string folder = runtime + "/windows";
    const std::string socket = folder + "/" + std::to_string(getpid()) + ".sock";
    struct stat st;
    ASSERT_EQ(stat(socket.c_str(), &st), 0);
    // Only the owner may read or write the socket; connecting to it needs write permission.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const uid_t nobody = 65534;

    // The two barriers are tested apart: first with the modes as they are, then with the files
    // opened up so that the connection itself must be refused. The helper's exit code tells which
    // one stopped it.
    struct Case {
        const char* what;
        bool openModes;  // let the other user reach the socket file, so only the peer check stands
        DWORD exitCode;
    } cases[] = {
        {"the folder keeps others out", false, 1},
        {"the peer check refuses the connection", true, 3},
    };
    for (const Case& c : cases) {
        if (c.openModes) {
            // 0711 lets others pass through a folder without listing it, and 0666 gives the write
            // permission that connecting needs.
            ASSERT_EQ(chmod(runtime.c_str(), 0711), 0);
            ASSERT_EQ(chmod(folder.c_str(), 0711), 0);
            ASSERT_EQ(chmod(socket.c_str(), 0666), 0);
        }
        HANDLE p = zplat::startProcess(
            MESSAGES_HELPER, {"foreign", socket, std::to_string(numberOf(w.hwnd())), std::to_string(nobody)});
        ASSERT_NE(p, nullptr);
        processes_.push_back(p);
        EXPECT_EQ(exitCodeOf(p), c.exitCode) << c.what;
        // The condition never holds, so this pumps for the full 200 ms and a message that slipped
        // through would be counted before the check.
        pumpUntil([] { return false; }, 200);
        EXPECT_EQ(arrived, 0) << c.what;
        if (c.openModes) {
            chmod(socket.c_str(), 0600);
            chmod(folder.c_str(), 0700);
            chmod(runtime.c_str(), 0700);
        }
    }
    // The user's own processes still get through.
    ASSERT_TRUE(PostMessageW(w.hwnd(), kForeign, 0, 0));
    EXPECT_TRUE(pumpUntil([&] { return arrived == 1; }));
}

}  // namespace
