// Queues, posts, sends, pumping, timers and WM_QUIT within one process.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/clock/Clock.h"
#include "platform/messages/Cursor.h"
#include "platform/messages/Messages.h"
#include "platform/messages/Window.h"
#include "platform/win/LastError.h"
#include "tools/testkit/StressSize.h"
#include "tools/testkit/TempDir.h"
#include "tools/testkit/TestWindow.h"

namespace {

using testkit::pumpUntil;
using testkit::TestWindow;

// Gives every test a temporary runtime folder. Most tests here use windows on the test's own
// thread, so queue, key and cursor state may carry over from one test to the next; tests that
// change such state put it back.
class MessagesTest : public ::testing::Test {
protected:
    void SetUp() override { testkit::useTemporaryRuntimeFolder(); }
    // Tests that speed the clock up rely on this to restore it, also after a failed ASSERT.
    void TearDown() override { zplat::setClockSpeed(1.0); }
};

using testkit::WindowThread;

// Makes a handle whose high half is zero, which is what remains after a trip through a 32-bit
// value.
HWND fromNumber(uint32_t n) { return reinterpret_cast<HWND>(static_cast<uintptr_t>(n)); }
// The narrowing cast drops the process id: 0x0000123400000007 becomes 7.
uint32_t numberOf(HWND h) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(h)); }

// ---- handles ----

TEST_F(MessagesTest, HandleCarriesProcessInHighHalfAndNumberAloneReachesTheWindow) {
    std::vector<UINT> seen;
    TestWindow w([&](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        if (m == WM_USER + 1) {
            seen.push_back(m);
            return 42;
        }
        return DefWindowProcW(h, m, wp, lp);
    });
    ASSERT_NE(w.hwnd(), nullptr);
    const uintptr_t value = reinterpret_cast<uintptr_t>(w.hwnd());
    // On Linux the process id fits the upper 32 bits, so shifting the handle right by 32 yields
    // exactly getpid().
    EXPECT_EQ(value >> 32, static_cast<uintptr_t>(getpid()));
    const HWND low = fromNumber(numberOf(w.hwnd()));
    EXPECT_TRUE(IsWindow(low));
    // The send and the post below both go through the short handle, so lookup by number is checked
    // on both paths.
    EXPECT_EQ(SendMessageW(low, WM_USER + 1, 0, 0), 42);
    ASSERT_TRUE(PostMessageW(low, WM_USER + 1, 0, 0));
    MSG m;
    ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.hwnd, w.hwnd()) << "a posted message names the window by its full handle";
    // A handle whose high half names another process is not this window.
    const HWND other =
        reinterpret_cast<HWND>((static_cast<uintptr_t>(getpid() + 1) << 32) | numberOf(w.hwnd()));
    // The number is right but the process id is one too high. A nonzero high half therefore has to
    // match; it is not simply cut off.
    EXPECT_FALSE(IsWindow(other));
    EXPECT_FALSE(IsWindow(nullptr));
}

TEST_F(MessagesTest, AltF4AsksTheWindowToCloseAndF4AloneDoesNot) {
    std::vector<WPARAM> commands;
    TestWindow w([&](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        // The low four bits of wParam belong to the system in WM_SYSCOMMAND, so they are masked
        // before the comparison with an SC_ value.
        if (m == WM_SYSCOMMAND) commands.push_back(wp & 0xFFF0);
        return DefWindowProcW(h, m, wp, lp);
    });
    // Bit 29 of a key message's lParam says that Alt is held; the 1 added below is the repeat
    // count.
    const LPARAM altHeld = LPARAM(1) << 29;
    // Half of the condition at a time: first F4 without the Alt bit, then the Alt bit with F2.
    // Neither may produce a system command.
    SendMessageW(w.hwnd(), WM_SYSKEYDOWN, VK_F4, 1);
    SendMessageW(w.hwnd(), WM_SYSKEYDOWN, VK_F2, 1 | altHeld);
    EXPECT_TRUE(commands.empty());
    EXPECT_TRUE(IsWindow(w.hwnd()));
    // With both present, DefWindowProcW turns the key into WM_SYSCOMMAND with SC_CLOSE, and the
    // default handling of that command destroys the window before the send returns.
    SendMessageW(w.hwnd(), WM_SYSKEYDOWN, VK_F4, 1 | altHeld);
    EXPECT_EQ(commands, std::vector<WPARAM>{SC_CLOSE});
    EXPECT_FALSE(IsWindow(w.hwnd())) << "the default close destroys the window";
}

TEST_F(MessagesTest, NumbersAreNeverHandedOutTwice) {
    std::vector<uint32_t> numbers;
    for (int i = 0; i < 300; ++i) {
        // Destroyed at the end of each round, so a table that reused freed numbers would show a
        // repeat within the 300 rounds.
        TestWindow w;
        ASSERT_NE(w.hwnd(), nullptr);
        numbers.push_back(numberOf(w.hwnd()));
    }
    std::sort(numbers.begin(), numbers.end());
    // After sorting, equal numbers would stand side by side, so finding no equal neighbours proves
    // all 300 differ.
    EXPECT_EQ(std::adjacent_find(numbers.begin(), numbers.end()), numbers.end());
    for (uint32_t n : numbers) EXPECT_FALSE(IsWindow(fromNumber(n)));
}

// ---- posting and pumping ----

TEST_F(MessagesTest, PostedMessagesArriveInOrderWithTheirParameters) {
    std::vector<std::pair<WPARAM, LPARAM>> got;
    TestWindow w([&](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        if (m == WM_USER) got.emplace_back(wp, lp);
        return DefWindowProcW(h, m, wp, lp);
    });
    // The negative lParam checks that the sign survives the queue: message 3 must come back as 3
    // and -3.
    for (int i = 0; i < 50; ++i) ASSERT_TRUE(PostMessageW(w.hwnd(), WM_USER, i, -i));
    ASSERT_TRUE(pumpUntil([&] { return got.size() == 50; }));
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(got[i].first, static_cast<WPARAM>(i));
        EXPECT_EQ(got[i].second, static_cast<LPARAM>(-i));
    }
}

TEST_F(MessagesTest, PeekFiltersByWindowAndRangeAndKeepsWithoutRemove) {
    // Both windows belong to this thread and share its queue. The four messages carry 1 to 4 in
    // wParam in the order posted, so a result names the message it came from.
    TestWindow a, b;
    ASSERT_TRUE(PostMessageW(a.hwnd(), WM_USER + 1, 1, 0));
    ASSERT_TRUE(PostMessageW(b.hwnd(), WM_USER + 2, 2, 0));
    ASSERT_TRUE(PostMessageW(nullptr, WM_USER + 3, 3, 0));  // a thread message
    ASSERT_TRUE(PostMessageW(a.hwnd(), WM_APP + 4, 4, 0));
    // The value -1 as a filter selects messages posted to the thread itself, whose hwnd is null; a
    // null filter selects everything.
    const HWND threadOnly = reinterpret_cast<HWND>(static_cast<intptr_t>(-1));
    struct Case {
        const char* what;
        HWND filter;
        // 0 and 0 mean no range at all; otherwise both ends are included, as the single-number
        // case shows.
        UINT first, last;
        WPARAM expected;  // 0: nothing
    } cases[] = {
        {"everything: the oldest", nullptr, 0, 0, 1},
        {"window b only", b.hwnd(), 0, 0, 2},
        {"thread messages only", threadOnly, 0, 0, 3},
        {"range of WM_APP", nullptr, WM_APP, WM_APP + 10, 4},
        {"range on window b with nothing in it", b.hwnd(), WM_APP, WM_APP + 10, 0},
        {"a single number", nullptr, WM_USER + 3, WM_USER + 3, 3},
    };
    for (const Case& c : cases) {
        MSG m{};
        // PM_NOREMOVE leaves the queue as it is, so each case looks at the same four messages and
        // the cases do not depend on their order.
        const BOOL found = PeekMessageW(&m, c.filter, c.first, c.last, PM_NOREMOVE);
        if (c.expected == 0) {
            EXPECT_FALSE(found) << c.what;
        } else {
            ASSERT_TRUE(found) << c.what;
            EXPECT_EQ(m.wParam, c.expected) << c.what;
        }
    }
    // Nothing was removed; now take them out in order.
    std::vector<WPARAM> order;
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) order.push_back(m.wParam);
    // All four come out, oldest first, which also proves that the cases above removed none.
    EXPECT_EQ(order, (std::vector<WPARAM>{1, 2, 3, 4}));
}

TEST_F(MessagesTest, FiltersOnWindowsOfOtherThreadsFail) {
    WindowThread other;
    MSG m;
    SetLastError(0);
    // The failure is -1, not 0, because 0 means WM_QUIT. A loop that tests for a nonzero result
    // would go on running after such an error.
    EXPECT_EQ(GetMessageW(&m, other.hwnd(), 0, 0), -1);
    EXPECT_EQ(GetLastError(), 1400u);
    EXPECT_FALSE(PeekMessageW(&m, other.hwnd(), 0, 0, PM_REMOVE));
    EXPECT_EQ(GetLastError(), 1400u);
    MSG forged{};
    // A message built by hand may name a window of another thread. Dispatching it must not run
    // that window's procedure here, so it returns 0 with error 1408
    // (ERROR_WINDOW_OF_OTHER_THREAD).
    forged.hwnd = other.hwnd();
    forged.message = WM_USER;
    EXPECT_EQ(DispatchMessageW(&forged), 0);
    EXPECT_EQ(GetLastError(), 1408u);
}

TEST_F(MessagesTest, QuitComesAfterPostedMessagesAndEndsTheLoop) {
    std::vector<UINT> got;
    TestWindow w([&](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        // Messages below WM_USER, such as those of creation, are left out so that the list holds
        // just the two posts.
        if (m >= WM_USER) got.push_back(m);
        return DefWindowProcW(h, m, wp, lp);
    });
    PostMessageW(w.hwnd(), WM_USER + 1, 0, 0);
    // Placed between two posts on purpose: the quit is held back until the queue has no posted
    // messages, so WM_USER + 2 still arrives before it.
    PostQuitMessage(7);
    PostMessageW(w.hwnd(), WM_USER + 2, 0, 0);
    MSG m;
    // Peeking without removal leaves the quit where it is.
    ASSERT_TRUE(PeekMessageW(&m, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE));
    // The filter asks for WM_QUIT alone, which makes the pending quit visible although posted
    // messages are still waiting.
    EXPECT_EQ(m.message, static_cast<UINT>(WM_QUIT));
    int loops = 0;
    BOOL r;
    while ((r = GetMessageW(&m, nullptr, 0, 0)) > 0) {
        DispatchMessageW(&m);
        ++loops;
    }
    EXPECT_EQ(r, 0);
    EXPECT_EQ(m.message, static_cast<UINT>(WM_QUIT));
    // The exit code given to PostQuitMessage comes back in wParam of the message that ends the
    // loop.
    EXPECT_EQ(m.wParam, 7u);
    EXPECT_EQ(got, (std::vector<UINT>{WM_USER + 1, WM_USER + 2}));
    // GetMessageW returned a positive value twice, once for each post; the WM_QUIT itself is not
    // dispatched.
    EXPECT_EQ(loops, 2);
    EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) << "the quit is taken once";
}

TEST_F(MessagesTest, PostedQuitToAWindowEndsTheLoopOfItsThread) {
    std::atomic<bool> ended{false};
    std::promise<HWND> created;
    std::thread t([&] {
        TestWindow w;
        // The handle is published from the thread that owns the window, before it enters its loop;
        // a post that arrives before the first GetMessageW waits in the queue.
        created.set_value(w.hwnd());
        MSG m;
        while (GetMessageW(&m, nullptr, 0, 0) > 0) DispatchMessageW(&m);
        ended = true;
    });
    const HWND h = created.get_future().get();
    // Here WM_QUIT is an ordinary post to a window of another thread, the way the helper process
    // ends the loop of its target.
    ASSERT_TRUE(PostMessageW(h, WM_QUIT, reinterpret_cast<WPARAM>(h), 0));
    // Returns only when the loop has ended, so a WM_QUIT that went astray would hang the test
    // here.
    t.join();
    EXPECT_TRUE(ended);
}

TEST_F(MessagesTest, CopyDataCannotBePosted) {
    TestWindow w;
    // lParam points to the sender's memory, which need not outlive a post, so the call is refused
    // with 1159 (ERROR_MESSAGE_SYNC_ONLY).
    COPYDATASTRUCT block{1, 0, nullptr};
    EXPECT_FALSE(PostMessageW(w.hwnd(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&block)));
    EXPECT_EQ(GetLastError(), 1159u);
}

// ---- sending ----

TEST_F(MessagesTest, SendToOwnThreadRunsAtOnceAndToAnotherThreadRunsThere) {
    // A plain variable is enough, since the procedure runs on this thread; the counterpart for the
    // other thread below is atomic.
    DWORD ranOn = 0;
    TestWindow own([&](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        if (m == WM_USER) {
            ranOn = GetCurrentThreadId();
            return static_cast<LRESULT>(wp + 1);
        }
        return DefWindowProcW(h, m, wp, lp);
    });
    // Nothing pumps here, so the answer 42 shows that a send within one thread calls the procedure
    // directly.
    EXPECT_EQ(SendMessageW(own.hwnd(), WM_USER, 41, 0), 42);
    EXPECT_EQ(ranOn, GetCurrentThreadId());

    std::atomic<DWORD> otherRanOn{0};
    WindowThread other([&](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        if (m == WM_USER) {
            otherRanOn = GetCurrentThreadId();
            return static_cast<LRESULT>(wp * 2);
        }
        return DefWindowProcW(h, m, wp, lp);
    });
    EXPECT_EQ(SendMessageW(other.hwnd(), WM_USER, 21, 0), 42);
    // The answer alone would not show where the procedure ran; the recorded id proves that it was
    // the owner's thread and not the sender's.
    EXPECT_EQ(otherRanOn, other.threadId());
    DWORD_PTR result = 0;
    // The return value only says whether the send succeeded. The procedure's answer, 5 * 2 = 10,
    // comes through the last argument.
    EXPECT_NE(SendMessageTimeoutW(other.hwnd(), WM_USER, 5, 0, SMTO_NORMAL, 5000, &result), 0);
    EXPECT_EQ(result, 10u);
}

TEST_F(MessagesTest, SendsToNoWindowFailWith1400) {
    // Starts at a value other than 0, so the check below shows that a failed send clears it.
    DWORD_PTR result = 5;
    struct Case {
        const char* what;
        HWND window;
    } cases[] = {
        {"null", nullptr},
        {"never handed out", fromNumber(0x7FFFFF00u)},
        {"process-local range", fromNumber(0x80000001u)},
    };
    for (const Case& c : cases) {
        // The error is reset for each case, so a 1400 left over from the previous one cannot pass
        // for this one.
        SetLastError(0);
        EXPECT_EQ(SendMessageW(c.window, WM_USER, 0, 0), 0) << c.what;
        EXPECT_EQ(GetLastError(), 1400u) << c.what;
        EXPECT_EQ(SendMessageTimeoutW(c.window, WM_USER, 0, 0, SMTO_BLOCK, 100, &result), 0) << c.what;
        EXPECT_EQ(GetLastError(), 1400u) << c.what;
        EXPECT_EQ(result, 0u) << c.what;
        // A post to no window at all is a thread message; to a number nobody holds it fails.
        if (c.window != nullptr) {
            EXPECT_FALSE(PostMessageW(c.window, WM_USER, 0, 0)) << c.what;
            EXPECT_EQ(GetLastError(), 1400u) << c.what;
        }
        EXPECT_FALSE(IsWindow(c.window)) << c.what;
    }
}

// Thread A sends with the given flags to thread B's window; B's procedure sends back to A's window
// with a short time-out. Without SMTO_BLOCK A handles that send while it waits.
TEST_F(MessagesTest, WaitingSenderHandlesSendsToItsOwnWindowsUnlessBlocked) {
    struct Case {
        UINT flags;
        bool innerAnswered;
    } cases[] = {{SMTO_NORMAL, true}, {SMTO_BLOCK, false}};
    // At 100 times the speed, the inner time-out of 2000 ms takes about 20 ms of real time and the
    // outer one of 60000 ms about 600 ms.
    zplat::setClockSpeed(100);
    for (const Case& c : cases) {
        TestWindow a([](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
            return m == WM_USER + 1 ? 11 : DefWindowProcW(h, m, wp, lp);
        });
        const HWND aWindow = a.hwnd();
        // -1 means the inner send never finished, 0 that it failed, and 11 that the window of the
        // waiting thread answered.
        std::atomic<int> inner{-1};
        WindowThread b([&](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
            if (m == WM_USER + 2) {
                DWORD_PTR r = 0;
                // Runs on B's thread while A still waits for the answer to WM_USER + 2, so it can
                // succeed only if A handles sends during its wait.
                const LRESULT ok = SendMessageTimeoutW(aWindow, WM_USER + 1, 0, 0, SMTO_NORMAL, 2000, &r);
                inner = ok ? static_cast<int>(r) : 0;
                return 22;
            }
            return DefWindowProcW(h, m, wp, lp);
        });
        DWORD_PTR result = 0;
        // The outer send succeeds in both cases. With SMTO_BLOCK the inner send gives up after
        // 2000 ms, B then returns 22, and that is well within the outer 60000 ms.
        EXPECT_NE(SendMessageTimeoutW(b.hwnd(), WM_USER + 2, 0, 0, c.flags, 60000, &result), 0);
        EXPECT_EQ(result, 22u);
        EXPECT_EQ(inner, c.innerAnswered ? 11 : 0) << "flags " << c.flags;
    }
}

TEST_F(MessagesTest, SenderWaitingOnAThreadThatEndsGetsAnAnswer) {
    std::promise<HWND> created;
    std::promise<void> go;
    auto goFuture = go.get_future();
    std::thread t([&] {
        TestWindow w;
        created.set_value(w.hwnd());
        // The thread holds a window but does not pump, so the send below can be answered only by
        // the window's destruction when the thread's function ends.
        goFuture.wait();  // ends without ever pumping
        // Give the sender time to queue its message.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    });
    const HWND h = created.get_future().get();
    go.set_value();
    SetLastError(0);
    // SendMessageW has no time-out; if the ending thread did not release its waiting senders, this
    // call would not return.
    EXPECT_EQ(SendMessageW(h, WM_USER, 0, 0), 0);
    EXPECT_EQ(GetLastError(), 1400u);
    t.join();
    EXPECT_FALSE(IsWindow(h)) << "a thread that ends destroys its windows";
}

TEST_F(MessagesTest, CopyDataHandsTheReceiverACopy) {
    std::vector<uint8_t> block(70000);
    // The byte pattern is i * 13 modulo 256, so byte 20 holds 260 - 256 = 4. Neighbouring bytes
    // differ, which exposes shifted or shortened copies.
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 13);
    // What one receiver saw. The address is kept apart from the bytes, because equal bytes alone
    // would not prove that a copy was handed over.
    struct Seen {
        ULONG_PTR tag = 0;
        std::vector<uint8_t> bytes;
        const void* where = nullptr;
    };
    // Builds a window procedure that writes into the given record. It keeps a reference, so the
    // record must outlive the window.
    auto receiver = [](Seen& seen) {
        return [&seen](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
            if (m == WM_COPYDATA) {
                const auto* c = reinterpret_cast<const COPYDATASTRUCT*>(lp);
                seen.tag = c->dwData;
                seen.where = c->lpData;
                const auto* p = static_cast<const uint8_t*>(c->lpData);
                // The bytes are taken out while the message is being handled, since lpData is
                // valid only that long.
                seen.bytes.assign(p, p + c->cbData);
                return 1;
            }
            return DefWindowProcW(h, m, wp, lp);
        };
    };
    // Declared before the windows and therefore destroyed after them. The first is filled on this
    // thread, the second on the other window's thread.
    Seen here, there;
    TestWindow own(receiver(here));
    WindowThread other(receiver(there));
    for (auto* target : {&here, &there}) {
        const HWND h = target == &here ? own.hwnd() : other.hwnd();
        COPYDATASTRUCT c{213, static_cast<DWORD>(block.size()), block.data()};
        DWORD_PTR result = 0;
        ASSERT_NE(
            SendMessageTimeoutW(h, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&c), SMTO_BLOCK, 5000, &result),
            0);
        EXPECT_EQ(result, 1u);
        EXPECT_EQ(target->tag, 213u);
        EXPECT_EQ(target->bytes, block);
        // Holds for the window of this thread too: a direct call within one thread still passes a
        // copy, so the receiver cannot change the sender's block.
        EXPECT_NE(target->where, static_cast<const void*>(block.data()));
    }
    // No block at all is refused before anything is sent.
    SetLastError(0);
    // An lParam of 0 means there is no COPYDATASTRUCT to read, which gives error 87
    // (ERROR_INVALID_PARAMETER).
    EXPECT_EQ(SendMessageW(own.hwnd(), WM_COPYDATA, 0, 0), 0);
    EXPECT_EQ(GetLastError(), 87u);
}

// ---- timers ----

TEST_F(MessagesTest, TimersFireOnTheWaitClockOneAtATime) {
    std::vector<WPARAM> ticks;
    TestWindow w([&](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        if (m == WM_TIMER) ticks.push_back(wp);
        return DefWindowProcW(h, m, wp, lp);
    });
    // For a timer of a window the id chosen by the caller is kept and returned.
    ASSERT_EQ(SetTimer(w.hwnd(), 5, 1000, nullptr), 5u);
    MSG m;
    EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) << "not due yet";
    // Moves the clock instead of sleeping, so the test does not depend on real time.
    zplat::clockAdvance(std::chrono::milliseconds(10000));
    // Ten intervals passed, yet only one WM_TIMER is due.
    ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_TIMER));
    EXPECT_EQ(m.hwnd, w.hwnd());
    DispatchMessageW(&m);
    // The nine other intervals are not made up for; the timer is due again only after another full
    // interval.
    EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(ticks, std::vector<WPARAM>{5});

    // Posted messages come before a due timer.
    zplat::clockAdvance(std::chrono::milliseconds(1000));
    // The timer became due before this post was made, yet the post is delivered first.
    PostMessageW(w.hwnd(), WM_USER, 0, 0);
    ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_USER));
    ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_TIMER));

    EXPECT_TRUE(KillTimer(w.hwnd(), 5));
    // Five more intervals pass, so a timer that had survived KillTimer would show up in the next
    // peek.
    zplat::clockAdvance(std::chrono::milliseconds(5000));
    EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
    SetLastError(0);
    // The timer is already gone, so stopping it a second time fails with error 87.
    EXPECT_FALSE(KillTimer(w.hwnd(), 5));
    EXPECT_EQ(GetLastError(), 87u);
}

TEST_F(MessagesTest, GetMessageWakesForATimerOnTheFastClock) {
    zplat::setClockSpeed(1000);
    TestWindow w;
    ASSERT_NE(SetTimer(w.hwnd(), 1, 30000, nullptr), 0u);  // 30 s, about 30 ms of real time
    const auto start = std::chrono::steady_clock::now();
    MSG m;
    // The queue is empty, so the call has to sleep until the timer is due, and the length of that
    // sleep must follow the clock speed.
    ASSERT_GT(GetMessageW(&m, nullptr, 0, 0), 0);
    EXPECT_EQ(m.message, static_cast<UINT>(WM_TIMER));
    // The limit lies between the two outcomes: about 30 ms when the wait is scaled and 30 s when
    // it is not.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

// Global, because a TIMERPROC is a plain function pointer and cannot carry captured variables. The
// test clears it first.
std::vector<std::pair<HWND, UINT_PTR>> g_timerCalls;
void recordTimer(HWND h, UINT, UINT_PTR id, DWORD) { g_timerCalls.emplace_back(h, id); }

TEST_F(MessagesTest, ThreadTimersGetTheirOwnIdsAndTheirProcedureRuns) {
    g_timerCalls.clear();
    // Without a window the id passed in is not used for a new timer; the call picks one and
    // returns it, and that value is needed for KillTimer.
    const UINT_PTR first = SetTimer(nullptr, 0, 100, recordTimer);
    const UINT_PTR second = SetTimer(nullptr, 0, 100, recordTimer);
    ASSERT_NE(first, 0u);
    ASSERT_NE(second, 0u);
    EXPECT_NE(first, second);
    // Passing the id of a live thread timer changes that timer to 200 ms instead of adding a third
    // one.
    EXPECT_EQ(SetTimer(nullptr, first, 200, recordTimer), first) << "an existing thread timer is reset";
    // Both are due now, at 200 ms and 100 ms. Each runs its procedure once, not once per interval
    // passed, hence the two calls expected below.
    zplat::clockAdvance(std::chrono::milliseconds(1000));
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
    ASSERT_EQ(g_timerCalls.size(), 2u);
    // A thread timer has no window, so its procedure receives a null handle.
    EXPECT_EQ(g_timerCalls[0].first, nullptr);
    EXPECT_TRUE(KillTimer(nullptr, first));
    EXPECT_TRUE(KillTimer(nullptr, second));
}

TEST_F(MessagesTest, TimersBelongToTheWindowsThreadAndEndWithTheWindow) {
    WindowThread other;
    SetLastError(0);
    // A timer is delivered through the queue of the thread that owns the window, so setting one
    // from another thread is refused with 1408.
    EXPECT_EQ(SetTimer(other.hwnd(), 1, 100, nullptr), 0u);
    EXPECT_EQ(GetLastError(), 1408u);
    EXPECT_FALSE(KillTimer(other.hwnd(), 1));

    // Held by pointer so that the window can be destroyed in the middle of the test.
    auto w = std::make_unique<TestWindow>();
    const HWND h = w->hwnd();
    ASSERT_NE(SetTimer(h, 3, 100, nullptr), 0u);
    w.reset();
    // Ten times the interval: the timer would be due by now if it had not gone with its window.
    zplat::clockAdvance(std::chrono::milliseconds(1000));
    MSG m;
    EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
}

// ---- windows ----

TEST_F(MessagesTest, CreationSendsItsMessagesInOrder) {
    // Records every message without a filter, so the comparison below also fails on one message
    // too many.
    std::vector<UINT> order;
    LPVOID params = nullptr;
    TestWindow::Procedure procedure = [&](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        order.push_back(m);
        // The structure behind lParam is read while WM_CREATE is handled; just the pointer value
        // is kept for the check.
        if (m == WM_CREATE) params = reinterpret_cast<const CREATESTRUCTW*>(lp)->lpCreateParams;
        return DefWindowProcW(h, m, wp, lp);
    };
    TestWindow w(procedure, WS_VISIBLE);
    ASSERT_NE(w.hwnd(), nullptr);
    EXPECT_NE(params, nullptr) << "lpCreateParams reaches WM_CREATE";
    // Size and position are announced after WM_CREATE has accepted the window, and the
    // WM_SHOWWINDOW for WS_VISIBLE comes last.
    EXPECT_EQ(order, (std::vector<UINT>{WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE, WM_SHOWWINDOW}));
    EXPECT_TRUE(IsWindowVisible(w.hwnd()));
}

TEST_F(MessagesTest, CreationRefusedByTheProcedureLeavesNoWindow) {
    // The two messages refuse in different ways: WM_NCCREATE with FALSE, WM_CREATE with -1. A
    // refusal at WM_CREATE also brings WM_DESTROY, while one at WM_NCCREATE goes straight to
    // WM_NCDESTROY.
    struct Case {
        UINT refuseAt;
        LRESULT answer;
        std::vector<UINT> expected;
    } cases[] = {
        {WM_NCCREATE, FALSE, {WM_NCCREATE, WM_NCDESTROY}},
        {WM_CREATE, -1, {WM_NCCREATE, WM_CREATE, WM_DESTROY, WM_NCDESTROY}},
    };
    for (const Case& c : cases) {
        std::vector<UINT> order;
        // Creation returns null, so the handle can be learned only from the procedure; it is
        // needed to show that no window stays behind.
        HWND seen = nullptr;
        TestWindow w([&](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
            order.push_back(m);
            seen = h;
            if (m == c.refuseAt) return c.answer;
            return DefWindowProcW(h, m, wp, lp);
        });
        EXPECT_EQ(w.hwnd(), nullptr);
        EXPECT_EQ(order, c.expected);
        EXPECT_FALSE(IsWindow(seen));
    }
}

// A free function, as a window class takes a plain function pointer. It also gives the test an
// address to compare with what GetClassInfoExW returns.
LRESULT plainProcedure(HWND h, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcW(h, m, wp, lp); }

TEST_F(MessagesTest, ClassAndCreationErrors) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = plainProcedure;
    wc.lpszClassName = L"Errors.Class";
    const ATOM atom = RegisterClassExW(&wc);
    ASSERT_NE(atom, 0);
    WNDCLASSEXW info{};
    ASSERT_TRUE(GetClassInfoExW(nullptr, L"errors.CLASS", &info)) << "class names ignore case";
    EXPECT_EQ(info.lpfnWndProc, plainProcedure);
    // The lookup ignores case, but the name is reported as it was registered.
    EXPECT_STREQ(info.lpszClassName, L"Errors.Class");

    // Each copy breaks one thing. The second gets a name of its own, so that its failure cannot
    // come from the name being taken.
    WNDCLASSEXW noName = wc;
    noName.lpszClassName = nullptr;
    WNDCLASSEXW noProc = wc;
    noProc.lpfnWndProc = nullptr;
    noProc.lpszClassName = L"Errors.NoProc";
    struct RegisterCase {
        const char* what;
        const WNDCLASSEXW* wc;
        DWORD error;
    } registers[] = {
        {"taken name in other case", &wc, 1410},
        {"no name", &noName, 87},
        {"no procedure", &noProc, 87},
    };
    for (const auto& c : registers) {
        SetLastError(0);
        EXPECT_EQ(RegisterClassExW(c.wc), 0) << c.what;
        EXPECT_EQ(GetLastError(), c.error) << c.what;
    }

    HWND top =
        CreateWindowExW(0, MAKEINTATOM(atom), L"top", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(top, nullptr) << "a class can be named by its atom";
    // A number that no window holds, used as a parent below.
    const HWND stale = fromNumber(0x7FFFFF40u);
    struct CreateCase {
        const char* what;
        LPCWSTR cls;
        DWORD style;
        HWND parent;
        DWORD error;
    } creates[] = {
        {"unknown class", L"Errors.None", 0, nullptr, 1407},
        {"child without parent", L"Errors.Class", WS_CHILD, nullptr, 1406},
        {"parent that is no window", L"Errors.Class", WS_CHILD, stale, 1400},
    };
    for (const auto& c : creates) {
        SetLastError(0);
        // Expected in turn: 1407 (ERROR_CANNOT_FIND_WND_CLASS), 1406 (ERROR_TLW_WITH_WSCHILD) and
        // 1400 (ERROR_INVALID_WINDOW_HANDLE).
        EXPECT_EQ(CreateWindowExW(0, c.cls, L"", c.style, 0, 0, 1, 1, c.parent, nullptr, nullptr, nullptr),
                  nullptr)
            << c.what;
        EXPECT_EQ(GetLastError(), c.error) << c.what;
    }
    SetLastError(0);
    // The window made through the atom still exists, so the class stays registered and the error
    // is 1412 (ERROR_CLASS_HAS_WINDOWS).
    EXPECT_FALSE(UnregisterClassW(L"Errors.Class", nullptr));
    EXPECT_EQ(GetLastError(), 1412u) << "windows of it exist";
    // Has to come before the next call, which succeeds only when no window of the class is left.
    DestroyWindow(top);
    EXPECT_TRUE(UnregisterClassW(L"Errors.Class", nullptr));
    EXPECT_FALSE(UnregisterClassW(L"Errors.Class", nullptr));
    EXPECT_EQ(GetLastError(), 1411u);
}

TEST_F(MessagesTest, DestroyOrderDropsQueuedMessagesAndRefusesOtherThreads) {
    std::vector<std::pair<char, UINT>> order;
    // Tags each message with a letter for its window, so one list shows the order across all
    // three. It also records WM_USER, which must not appear.
    auto recorder = [&order](char who) {
        return [&order, who](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
            if (m == WM_DESTROY || m == WM_NCDESTROY || m == WM_USER) order.emplace_back(who, m);
            return DefWindowProcW(h, m, wp, lp);
        };
    };
    auto parent = std::make_unique<TestWindow>(recorder('p'));
    // WS_CHILD makes the third argument the parent, WS_POPUP makes it the owner; the two are
    // destroyed at different points below.
    TestWindow child(recorder('c'), WS_CHILD, parent->hwnd());
    TestWindow owned(recorder('o'), WS_POPUP, parent->hwnd());
    ASSERT_NE(child.hwnd(), nullptr);
    EXPECT_EQ(GetParent(child.hwnd()), parent->hwnd());
    EXPECT_EQ(GetParent(owned.hwnd()), parent->hwnd()) << "a popup's parent is its owner";
    EXPECT_EQ(GetWindow(owned.hwnd(), GW_OWNER), parent->hwnd());

    // Joined at once, so the other thread's attempt is over before the test goes on. Error 5 is
    // ERROR_ACCESS_DENIED.
    std::thread([&] {
        SetLastError(0);
        EXPECT_FALSE(DestroyWindow(parent->hwnd()));
        EXPECT_EQ(GetLastError(), 5u);
    }).join();
    EXPECT_TRUE(IsWindow(parent->hwnd()));

    // Both posts are still in the queue when the windows are destroyed.
    ASSERT_TRUE(PostMessageW(parent->hwnd(), WM_USER, 0, 0));
    ASSERT_TRUE(PostMessageW(child.hwnd(), WM_USER, 0, 0));
    const HWND p = parent->hwnd();
    ASSERT_TRUE(DestroyWindow(p));
    // The owned popup goes completely first. Then the parent hears WM_DESTROY before its child,
    // and WM_NCDESTROY after it, so a parent can still reach its children in WM_DESTROY.
    EXPECT_EQ(order, (std::vector<std::pair<char, UINT>>{{'o', WM_DESTROY},
                                                         {'o', WM_NCDESTROY},
                                                         {'p', WM_DESTROY},
                                                         {'c', WM_DESTROY},
                                                         {'c', WM_NCDESTROY},
                                                         {'p', WM_NCDESTROY}}));
    for (HWND h : {p, child.hwnd(), owned.hwnd()}) EXPECT_FALSE(IsWindow(h));
    MSG m;
    EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) << "messages queued for them went with them";
    SetLastError(0);
    EXPECT_FALSE(DestroyWindow(p));
    EXPECT_EQ(GetLastError(), 1400u);
}

TEST_F(MessagesTest, ShowWindowStatesAndTheirMessages) {
    std::vector<std::pair<UINT, WPARAM>> got;
    TestWindow w([&](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        if (m == WM_SHOWWINDOW || m == WM_SIZE) got.emplace_back(m, wp);
        return DefWindowProcW(h, m, wp, lp);
    });
    // Drops the messages of creation.
    got.clear();
    // Each step starts from the state the previous one left, so the order of the table matters:
    // the first SW_RESTORE leaves the minimized state and returns to maximized, the second returns
    // to normal.
    struct Step {
        int command;
        BOOL wasVisible;
        bool visible, iconic, zoomed;
        std::vector<std::pair<UINT, WPARAM>> messages;
    } steps[] = {
        {SW_SHOW, FALSE, true, false, false, {{WM_SHOWWINDOW, TRUE}}},
        {SW_SHOW, TRUE, true, false, false, {}},
        {SW_MAXIMIZE, TRUE, true, false, true, {{WM_SIZE, SIZE_MAXIMIZED}}},
        {SW_MINIMIZE, TRUE, true, true, false, {{WM_SIZE, SIZE_MINIMIZED}}},
        {SW_RESTORE, TRUE, true, false, true, {{WM_SIZE, SIZE_MAXIMIZED}}},
        {SW_RESTORE, TRUE, true, false, false, {{WM_SIZE, SIZE_RESTORED}}},
        {SW_HIDE, TRUE, false, false, false, {{WM_SHOWWINDOW, FALSE}}},
        {SW_SHOWMINIMIZED, FALSE, true, true, false, {{WM_SHOWWINDOW, TRUE}, {WM_SIZE, SIZE_MINIMIZED}}},
        {SW_SHOWNORMAL, TRUE, true, false, false, {{WM_SIZE, SIZE_RESTORED}}},
    };
    for (const Step& s : steps) {
        got.clear();
        // The return value tells whether the window was visible before the command, not whether
        // the command worked.
        EXPECT_EQ(ShowWindow(w.hwnd(), s.command), s.wasVisible) << "command " << s.command;
        // A minimized window still counts as visible; only SW_HIDE clears that.
        EXPECT_EQ(IsWindowVisible(w.hwnd()) != FALSE, s.visible) << "command " << s.command;
        EXPECT_EQ(IsIconic(w.hwnd()) != FALSE, s.iconic) << "command " << s.command;
        EXPECT_EQ(IsZoomed(w.hwnd()) != FALSE, s.zoomed) << "command " << s.command;
        EXPECT_EQ(got, s.messages) << "command " << s.command;
    }
    // A restore asked for from another thread through the system command runs on the owner.
    ShowWindow(w.hwnd(), SW_MINIMIZE);
    // The sender waits until this thread handles the message, so the pumping below must come
    // before the join or both threads would wait for each other.
    std::thread restorer([&] { SendMessageW(w.hwnd(), WM_SYSCOMMAND, SC_RESTORE, 0); });
    EXPECT_TRUE(pumpUntil([&] { return !IsIconic(w.hwnd()); }));
    restorer.join();
    // A child is visible only with its parent.
    TestWindow child(TestWindow::Procedure(), WS_CHILD | WS_VISIBLE, w.hwnd());
    ShowWindow(w.hwnd(), SW_HIDE);
    // The child has WS_VISIBLE and was not hidden itself; the answer is false because its parent
    // is hidden.
    EXPECT_FALSE(IsWindowVisible(child.hwnd()));
}

TEST_F(MessagesTest, ClosingThroughTheSystemCommandDestroysTheWindow) {
    bool destroyed = false;
    TestWindow w([&](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        if (m == WM_DESTROY) destroyed = true;
        return DefWindowProcW(h, m, wp, lp);
    });
    const HWND h = w.hwnd();
    // The command is handled by DefWindowProcW within the send, so the window is already gone when
    // the call returns.
    SendMessageW(h, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_TRUE(destroyed);
    EXPECT_FALSE(IsWindow(h));
}

// A chooser left open is found again by its class and title: top-level windows only, class
// names without regard to case, titles exactly; the desktop is a window of its own.
TEST_F(MessagesTest, TopLevelWindowsAreFoundByClassAndTitle) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = plainProcedure;
    wc.lpszClassName = L"Find.Frame";
    ASSERT_NE(RegisterClassExW(&wc), 0);
    // Counts are compared with this starting value, so windows that already exist do not disturb
    // the test.
    const size_t windows = zplat::liveWindowCount();
    HWND first = CreateWindowExW(0, L"Find.Frame", L"Choose a folder", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
                                 nullptr, nullptr, nullptr, nullptr);
    HWND second = CreateWindowExW(0, L"Find.Frame", L"Other", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                                  nullptr, nullptr, nullptr);
    HWND child =
        CreateWindowExW(0, L"Find.Frame", L"Inner", WS_CHILD, 0, 0, 10, 10, first, nullptr, nullptr, nullptr);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(zplat::liveWindowCount(), windows + 3);
    // A null class or title matches anything. When several windows match, the one made first is
    // returned.
    struct Case {
        const char* what;
        const wchar_t* className;
        const wchar_t* title;
        HWND expected;
    } cases[] = {
        {"class and title", L"Find.Frame", L"Other", second},
        {"class in another case", L"FIND.FRAME", L"Choose a folder", first},
        {"any title: the first made", L"Find.Frame", nullptr, first},
        {"any class", nullptr, L"Other", second},
        {"a title in another case is another title", L"Find.Frame", L"other", nullptr},
        {"child windows are not top-level", L"Find.Frame", L"Inner", nullptr},
        {"an unknown class", L"No.Such", nullptr, nullptr},
    };
    for (const Case& c : cases) EXPECT_EQ(FindWindowW(c.className, c.title), c.expected) << c.what;
    // Walking the windows: children, then siblings in the order they were made.
    EXPECT_EQ(GetWindow(first, GW_CHILD), child);
    EXPECT_EQ(GetWindow(child, GW_HWNDNEXT), nullptr) << "an only child";
    EXPECT_EQ(GetWindow(second, GW_CHILD), nullptr);
    EXPECT_EQ(GetWindow(second, GW_HWNDPREV), first);
    EXPECT_EQ(GetWindow(first, GW_HWNDNEXT), second);
    // 9 is none of the GW_ values, which run from 0 to 5; the call returns null with error 87.
    EXPECT_EQ(GetWindow(first, 9), nullptr);
    EXPECT_EQ(GetLastError(), 87u);
    // Destroys the child too, so this one call lowers the live count by two.
    DestroyWindow(first);
    EXPECT_EQ(FindWindowW(L"Find.Frame", nullptr), second) << "a destroyed window is not found";
    DestroyWindow(second);
    EXPECT_EQ(zplat::liveWindowCount(), windows) << "the child went with its parent";
    UnregisterClassW(L"Find.Frame", nullptr);

    const HWND desktop = GetDesktopWindow();
    EXPECT_TRUE(IsWindow(desktop));
    RECT r{};
    ASSERT_TRUE(GetWindowRect(desktop, &r));
    // The desktop reports a size of 1024 by 768 here.
    EXPECT_EQ(r.right - r.left, 1024);
    EXPECT_EQ(r.bottom - r.top, 768);
    EXPECT_EQ(GetDesktopWindow(), desktop) << "always the same handle";
}

TEST_F(MessagesTest, EnablePositionTextAndValues) {
    // The second value is wParam for WM_ENABLE and lParam for the other two, since that is where
    // each message carries its information.
    std::vector<std::pair<UINT, LPARAM>> got;
    TestWindow w([&](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        if (m == WM_ENABLE || m == WM_MOVE || m == WM_SIZE)
            got.emplace_back(m, m == WM_ENABLE ? LPARAM(wp) : lp);
        return DefWindowProcW(h, m, wp, lp);
    });
    const HWND h = w.hwnd();
    got.clear();
    // EnableWindow returns whether the window was disabled before the call, so the first disabling
    // gives FALSE.
    EXPECT_FALSE(EnableWindow(h, FALSE)) << "was enabled";
    EXPECT_FALSE(IsWindowEnabled(h));
    EXPECT_TRUE(EnableWindow(h, FALSE)) << "was disabled";
    EXPECT_TRUE(EnableWindow(h, TRUE));
    EXPECT_TRUE(IsWindowEnabled(h));
    // Three calls but two messages: disabling a window that is already disabled sends nothing.
    EXPECT_EQ(got, (std::vector<std::pair<UINT, LPARAM>>{{WM_ENABLE, FALSE}, {WM_ENABLE, TRUE}}));

    got.clear();
    ASSERT_TRUE(MoveWindow(h, 10, 20, 300, 200, TRUE));
    // The position is announced before the size. MAKELPARAM puts x in the low word: 10 and 20
    // become 20 * 65536 + 10 = 1310730.
    EXPECT_EQ(got, (std::vector<std::pair<UINT, LPARAM>>{{WM_MOVE, MAKELPARAM(10, 20)},
                                                         {WM_SIZE, MAKELPARAM(300, 200)}}));
    got.clear();
    // With SWP_NOMOVE and SWP_NOSIZE the four zeros are ignored, so no WM_MOVE or WM_SIZE follows;
    // only the topmost style changes.
    ASSERT_TRUE(SetWindowPos(h, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE));
    EXPECT_TRUE(got.empty());
    EXPECT_TRUE(GetWindowLongPtrW(h, GWL_EXSTYLE) & WS_EX_TOPMOST);
    TestWindow child(TestWindow::Procedure(), WS_CHILD, h);
    // A child's position is relative to its parent at (10, 20): 10 + 5 = 15 and 20 + 6 = 26 on the
    // screen, and with a size of 50 by 60 the far corner is (65, 86).
    ASSERT_TRUE(SetWindowPos(child.hwnd(), nullptr, 5, 6, 50, 60, SWP_NOZORDER));
    RECT r;
    ASSERT_TRUE(GetWindowRect(child.hwnd(), &r));
    EXPECT_EQ(r.left, 15);
    EXPECT_EQ(r.top, 26);
    EXPECT_EQ(r.right, 65);
    EXPECT_EQ(r.bottom, 86);
    // The client rectangle starts at 0, 0, and its full 300 by 200 shows that the frame takes no
    // space from it.
    ASSERT_TRUE(GetClientRect(h, &r));
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.right, 300);
    EXPECT_EQ(r.bottom, 200);
    // The record of a child: both rectangles on the screen, its own styles and its class.
    WINDOWINFO info{};
    ASSERT_TRUE(GetWindowInfo(child.hwnd(), &info));
    // The record was zeroed before, so the size found here was filled in by the call.
    EXPECT_EQ(info.cbSize, sizeof(WINDOWINFO));
    EXPECT_EQ(info.rcWindow.left, 15);
    EXPECT_EQ(info.rcWindow.bottom, 86);
    EXPECT_EQ(info.rcClient.top, 26);
    EXPECT_EQ(info.rcClient.right, 65);
    EXPECT_TRUE(info.dwStyle & WS_CHILD);
    EXPECT_NE(info.atomWindowType, 0);
    EXPECT_FALSE(GetWindowInfo(child.hwnd(), nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    // Client points of the child are its parents' offsets away on the screen, and back.
    POINT p{3, 4};
    // (3, 4) plus the child's screen position (15, 26) gives (18, 30). Converting that back
    // through the parent at (10, 20) gives (8, 10).
    ASSERT_TRUE(ClientToScreen(child.hwnd(), &p));
    EXPECT_EQ(p.x, 18);
    EXPECT_EQ(p.y, 30);
    ASSERT_TRUE(ScreenToClient(h, &p));
    EXPECT_EQ(p.x, 8);
    EXPECT_EQ(p.y, 10);
    EXPECT_FALSE(ClientToScreen(h, nullptr));
    EXPECT_FALSE(ScreenToClient(reinterpret_cast<HWND>(0x7777), &p));

    ASSERT_TRUE(SetWindowTextW(h, L"Zivra window"));
    wchar_t text[6];
    // The count of 6 includes the terminating zero, so five characters are copied; the length call
    // below still reports all 12.
    EXPECT_EQ(GetWindowTextW(h, text, 6), 5);
    EXPECT_STREQ(text, L"Zivra");
    EXPECT_EQ(GetWindowTextLengthW(h), 12);
    wchar_t cls[64];
    EXPECT_GT(GetClassNameW(h, cls, 64), 0);
    EXPECT_STREQ(cls, L"testkit.TestWindow");

    // The return value is the previous one, here 0 because no id was set.
    EXPECT_EQ(SetWindowLongPtrW(h, GWLP_ID, 17), 0);
    EXPECT_EQ(GetWindowLongPtrW(h, GWLP_ID), 17);
    // 0 is also a valid stored value, so only the error code tells a bad index apart; it is
    // cleared first and must then be 1413 (ERROR_INVALID_INDEX).
    SetLastError(0);
    EXPECT_EQ(GetWindowLongPtrW(h, 12345), 0);
    EXPECT_EQ(GetLastError(), 1413u);
    DWORD pid = 0;
    EXPECT_EQ(GetWindowThreadProcessId(h, &pid), GetCurrentThreadId());
    EXPECT_EQ(pid, static_cast<DWORD>(getpid()));
}

TEST_F(MessagesTest, SystemCursorsAndTheThreadsCursor) {
    const HCURSOR hand = LoadCursorW(nullptr, IDC_HAND);
    const HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
    ASSERT_NE(hand, nullptr);
    ASSERT_NE(arrow, nullptr);
    EXPECT_NE(hand, arrow);
    EXPECT_EQ(LoadCursorW(nullptr, IDC_HAND), hand) << "one handle per system cursor";
    // 32649 is the resource number of IDC_HAND, so the id leads from a handle back to the system
    // cursor it stands for.
    EXPECT_EQ(zplat::cursorId(hand), 32649u);
    SetLastError(0);
    EXPECT_EQ(LoadCursorW(nullptr, MAKEINTRESOURCEW(4242)), nullptr);
    EXPECT_EQ(GetLastError(), 1813u);
    EXPECT_EQ(LoadCursorW(reinterpret_cast<HINSTANCE>(0x1000), IDC_HAND), nullptr) << "no cursor resources";
    // SetCursor returns the previous cursor. Null here requires that earlier code on this thread
    // left none set.
    EXPECT_EQ(SetCursor(hand), nullptr);
    EXPECT_EQ(SetCursor(arrow), hand);
    EXPECT_EQ(GetCursor(), arrow);
    // Starts as the arrow, so the null found afterwards must have been written by the other
    // thread.
    HCURSOR other = arrow;
    std::thread([&] { other = GetCursor(); }).join();
    EXPECT_EQ(other, nullptr) << "each thread has its own";
}

// The window backend hears each change of a thread's cursor on that thread, and only changes.
std::vector<std::pair<std::thread::id, unsigned>> g_cursorChanges;
// Notes the calling thread together with the cursor's number. The list has no lock: the one other
// thread that writes to it is joined before this thread goes on.
void recordCursorChange(HCURSOR cursor) {
    g_cursorChanges.emplace_back(std::this_thread::get_id(), zplat::cursorId(cursor));
}

TEST_F(MessagesTest, ACursorChangeIsToldOnItsThread) {
    const HCURSOR hand = LoadCursorW(nullptr, IDC_HAND);
    const HCURSOR beam = LoadCursorW(nullptr, IDC_IBEAM);
    // Starts from no cursor, and before the listener is set, so the first recorded change is the
    // one to the beam.
    SetCursor(nullptr);
    g_cursorChanges.clear();
    zplat::setCursorListener(recordCursorChange);
    SetCursor(beam);
    SetCursor(beam);  // no change
    SetCursor(hand);
    std::thread::id worker;
    std::thread([&] {
        worker = std::this_thread::get_id();
        SetCursor(hand);  // that thread's cursor was none: a change there
    }).join();
    SetCursor(nullptr);
    // Removed before the next change, which therefore must not appear in the list.
    zplat::setCursorListener(nullptr);
    SetCursor(beam);
    const std::thread::id self = std::this_thread::get_id();
    using Change = std::pair<std::thread::id, unsigned>;
    // Beam, hand, the worker's hand and then none with id 0. The repeated beam is missing because
    // it changed nothing.
    EXPECT_EQ(g_cursorChanges, (std::vector<Change>{{self, 32513u}, {self, 32649u}, {worker, 32649u}, {self, 0u}}));
    // Leaves this thread without a cursor, the state other tests start from.
    SetCursor(nullptr);
}

TEST_F(MessagesTest, TranslateTypesTheCharacterOfAKeyAsTheNextMessage) {
    std::wstring typed;
    std::vector<UINT> order;
    TestWindow w([&](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        if (m == WM_CHAR) typed += static_cast<wchar_t>(wp);
        // WM_KEYDOWN is left out; what matters is where WM_CHAR falls among the messages posted
        // after it.
        if (m == WM_CHAR || m == WM_USER || m == WM_KEYUP) order.push_back(m);
        return DefWindowProcW(h, m, wp, lp);
    });
    // Posts all keys first and pumps afterwards, so the character has to overtake messages that
    // are already waiting. Key state is kept between runs, which is why each combination releases
    // its modifier.
    auto run = [&](const std::vector<std::pair<UINT, WPARAM>>& keys) {
        typed.clear();
        for (const auto& k : keys) PostMessageW(w.hwnd(), k.first, k.second, 0);
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            // Must come before the dispatch: it queues the WM_CHAR as the next message, and the
            // loop then picks it up.
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
        return typed;
    };
    auto press = [](WPARAM vk) {
        return std::vector<std::pair<UINT, WPARAM>>{{WM_KEYDOWN, vk}, {WM_KEYUP, vk}};
    };
    // Holds the modifier around one key press: modifier down, key down, key up, modifier up.
    auto with = [&](WPARAM modifier, WPARAM vk) {
        std::vector<std::pair<UINT, WPARAM>> keys{{WM_KEYDOWN, modifier}};
        for (auto k : press(vk)) keys.push_back(k);
        keys.push_back({WM_KEYUP, modifier});
        return keys;
    };
    struct Case {
        const char* what;
        std::vector<std::pair<UINT, WPARAM>> keys;
        std::wstring typed;
    } cases[] = {
        {"a letter", press('A'), L"a"},
        {"shift and a letter", with(VK_SHIFT, 'A'), L"A"},
        {"shift and a digit", with(VK_SHIFT, '1'), L"!"},
        {"a digit", press('7'), L"7"},
        {"shift and a slash", with(VK_SHIFT, VK_OEM_2), L"?"},
        {"control and a letter", with(VK_CONTROL, 'C'), L"\x03"},
        {"enter, backspace, space",
         {{WM_KEYDOWN, VK_RETURN}, {WM_KEYDOWN, VK_BACK}, {WM_KEYDOWN, VK_SPACE}},
         L"\r\b "},
        {"an arrow types nothing", press(VK_LEFT), L""},
    };
    // Control with C types 3, the letter's place in the alphabet. Key-up messages type nothing, so
    // each press gives at most one character.
    for (const Case& c : cases) EXPECT_EQ(run(c.keys), c.typed) << c.what;
    // Caps lock toggles with each press.
    run(press(VK_CAPITAL));
    // The low bit of the state is the toggle and the bit 0x8000 means the key is down; caps lock
    // is on here although it was released.
    EXPECT_EQ(GetKeyState(VK_CAPITAL) & 1, 1);
    EXPECT_EQ(run(press('B')), L"B");
    // Shift and caps lock cancel each other for letters.
    EXPECT_EQ(run(with(VK_SHIFT, 'B')), L"b");
    // Switches caps lock off again, so the toggle does not remain in this thread's key state.
    run(press(VK_CAPITAL));
    EXPECT_EQ(GetKeyState(VK_CAPITAL) & 1, 0);
    EXPECT_EQ(GetKeyState(VK_SHIFT) & 0x8000, 0) << "released";
    // The character comes right after its key, before what was posted later.
    order.clear();
    run({{WM_KEYDOWN, 'Q'}, {WM_USER, 0}, {WM_KEYUP, 'Q'}});
    EXPECT_EQ(order, (std::vector<UINT>{WM_CHAR, WM_USER, WM_KEYUP}));
}

TEST_F(MessagesTest, KeyboardStateIsTheThreadsOwnAndWritingItChangesWhatKeysReport) {
    TestWindow w(
        [](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT { return DefWindowProcW(h, m, wp, lp); });
    // Posting alone changes no key state; it changes when the thread takes the messages from its
    // queue. The loop below does not call TranslateMessage, so that is not needed for it.
    PostMessageW(w.hwnd(), WM_KEYDOWN, VK_CONTROL, 0);
    PostMessageW(w.hwnd(), WM_KEYDOWN, VK_SHIFT, 0);
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
    BYTE keys[256];
    // Filled with a value no check expects, so a byte the call did not write would be noticed at
    // 'A'.
    std::memset(keys, 0xEE, sizeof keys);
    ASSERT_TRUE(GetKeyboardState(keys));
    EXPECT_EQ(keys[VK_CONTROL] & 0x80, 0x80);
    EXPECT_EQ(keys[VK_SHIFT] & 0x80, 0x80);
    EXPECT_EQ(keys['A'], 0) << "every byte is written";

    // Another thread sees its own state, and its writes stay its own.
    std::thread([] {
        BYTE other[256];
        ASSERT_TRUE(GetKeyboardState(other));
        EXPECT_EQ(other[VK_CONTROL], 0);
        // Marks a key as held in the other thread's state; this thread must still see it as
        // released.
        other['Q'] = 0x80;
        SetKeyboardState(other);
    }).join();
    // GetKeyState returns a signed 16-bit value whose top bit means held, so a held key is
    // negative and a released one is at least 0.
    EXPECT_GE(GetKeyState('Q'), 0);

    keys[VK_CONTROL] = 0;
    keys[VK_SHIFT] = 0;
    // Both keys are released by writing the state back, without any WM_KEYUP.
    ASSERT_TRUE(SetKeyboardState(keys));
    EXPECT_GE(GetKeyState(VK_CONTROL), 0) << "released";
    EXPECT_GE(GetKeyState(VK_SHIFT), 0);
    // The next key message goes on from the state written.
    PostMessageW(w.hwnd(), WM_KEYDOWN, VK_CONTROL, 0);
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
    EXPECT_LT(GetKeyState(VK_CONTROL), 0);

    SetLastError(0);
    EXPECT_FALSE(GetKeyboardState(nullptr));
    EXPECT_EQ(GetLastError(), 87u);
    EXPECT_FALSE(SetKeyboardState(nullptr));
}

TEST_F(MessagesTest, RightButtonUpAsksForTheContextMenuInScreenCoordinates) {
    LPARAM where = 0;
    HWND whose = nullptr;
    TestWindow w([&](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        if (m == WM_CONTEXTMENU) {
            whose = reinterpret_cast<HWND>(wp);
            where = lp;
        }
        return DefWindowProcW(h, m, wp, lp);
    });
    // Moves the window away from the origin, so client and screen coordinates differ.
    MoveWindow(w.hwnd(), 100, 50, 300, 200, TRUE);
    SendMessageW(w.hwnd(), WM_RBUTTONUP, 0, MAKELPARAM(10, 20));
    EXPECT_EQ(whose, w.hwnd());
    // Client point (10, 20) plus the window's position (100, 50) gives (110, 70) on the screen.
    EXPECT_EQ(where, MAKELPARAM(110, 70));
}

TEST_F(MessagesTest, SubclassingThroughTheProcedureValue) {
    // Static, because a lambda converts to a WNDPROC only without captures. The values also have
    // to remain while the window is destroyed, as the new procedure is still installed then.
    static WNDPROC original = nullptr;
    static std::vector<UINT> seen;
    seen.clear();
    TestWindow w;
    original = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(w.hwnd(), GWLP_WNDPROC));
    WNDPROC sub = [](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        if (m == WM_USER) seen.push_back(m);
        // Passes everything on to the previous procedure, so the window keeps its behaviour,
        // including the handling of its destruction.
        return CallWindowProcW(original, h, m, wp, lp);
    };
    // The call returns the procedure it replaces, the same value that was read just before.
    EXPECT_EQ(SetWindowLongPtrW(w.hwnd(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(sub)),
              reinterpret_cast<LONG_PTR>(original));
    SendMessageW(w.hwnd(), WM_USER, 0, 0);
    EXPECT_EQ(seen, std::vector<UINT>{WM_USER});
}

}  // namespace

namespace {

// The window brought forward last is the foreground window until it goes; windows that are not of
// this process cannot be brought forward from here.
TEST_F(MessagesTest, ForegroundWindowIsTheLastBroughtForwardWhileItLives) {
    // Holds only while no earlier test has left a living window brought forward.
    EXPECT_EQ(nullptr, GetForegroundWindow());
    auto first = std::make_unique<TestWindow>();
    TestWindow second;
    EXPECT_TRUE(SetForegroundWindow(first->hwnd()));
    EXPECT_EQ(first->hwnd(), GetForegroundWindow());
    EXPECT_TRUE(SetForegroundWindow(second.hwnd()));
    EXPECT_EQ(second.hwnd(), GetForegroundWindow());
    EXPECT_TRUE(SetForegroundWindow(first->hwnd()));
    first.reset();
    // The foreground does not fall back to the second window, although that one was brought
    // forward earlier and still exists.
    EXPECT_EQ(nullptr, GetForegroundWindow());
    const HWND otherProcess =
        reinterpret_cast<HWND>((static_cast<uintptr_t>(getpid() + 1) << 32) | numberOf(second.hwnd()));
    // The number belongs to a living window, but the high half names another process, so the
    // request is refused.
    EXPECT_FALSE(SetForegroundWindow(otherProcess));
    EXPECT_FALSE(SetForegroundWindow(nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE), GetLastError());
}

}  // namespace

namespace {

// ---- the power broadcast ----

// The system tells every top-level window of a process when the power source changes, and only
// then; a child window hears nothing of it.
TEST_F(MessagesTest, PowerSourceChangeIsPostedToEveryTopLevelWindowOnce) {
    testkit::TempDir folder;
    const std::string script = folder.sub("host.ini");
    // Rewrites the file that describes the power state. A failed ASSERT in here leaves just this
    // lambda, not the test.
    auto power = [&](int acLine, int batteryFlag) {
        ASSERT_TRUE(testkit::writeFile(script, "[power]\nACLineStatus = " + std::to_string(acLine) +
                                                   "\nBatteryFlag = " + std::to_string(batteryFlag) +
                                                   "\nBatteryLifePercent = 80\n"));
    };
    // The first state is written before the variable points to the file and before any window
    // exists, so it serves as the starting point for the steps.
    power(1, 8);
    testkit::ScopedEnv host("ZIVRA_HOST_SCRIPT", script);
    std::vector<std::pair<int, WPARAM>> heard;
    // Tags each broadcast with the number of its window, so one list shows who heard it and in
    // what order.
    auto listener = [&heard](int who) {
        return [&heard, who](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
            if (m == WM_POWERBROADCAST) heard.emplace_back(who, wp);
            return DefWindowProcW(h, m, wp, lp);
        };
    };
    TestWindow first(listener(1));
    TestWindow second(listener(2));
    TestWindow child(listener(3), WS_CHILD, first.hwnd());
    // A step is told only if it differs from the one before. The first repeats the starting state
    // (1, 8); (0, 1) to (0, 2) counts as a change although only the battery flag moved.
    const struct {
        int acLine;
        int batteryFlag;
        bool told;
    } steps[] = {{1, 8, false}, {0, 1, true}, {0, 1, false}, {0, 2, true}, {1, 2, true}, {1, 2, false}};
    for (const auto& step : steps) {
        power(step.acLine, step.batteryFlag);
        // Cleared after the state is written and before the signal, so the list holds the messages
        // of this step alone.
        heard.clear();
        zplat::signalPowerChange();
        // A marker posted after the broadcast arrives after it.
        bool marked = false;
        // Made after the signal, so this step's broadcast does not address it. Seeing its message
        // proves that earlier posts were handled, which makes an empty list meaningful for the
        // steps without a change.
        TestWindow marker([&marked](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
            if (m == WM_USER + 9) marked = true;
            return DefWindowProcW(h, m, wp, lp);
        });
        ASSERT_TRUE(PostMessageW(marker.hwnd(), WM_USER + 9, 0, 0));
        ASSERT_TRUE(pumpUntil([&] { return marked; }));
        // Both top-level windows hear it once, in the order they were made; an entry with 3 would
        // mean that the child was told.
        const std::vector<std::pair<int, WPARAM>> expected =
            step.told ? std::vector<std::pair<int, WPARAM>>{{1, PBT_APMPOWERSTATUSCHANGE}, {2, PBT_APMPOWERSTATUSCHANGE}}
                      : std::vector<std::pair<int, WPARAM>>{};
        EXPECT_EQ(heard, expected) << "AC " << step.acLine << " battery " << step.batteryFlag;
    }
}

}  // namespace
