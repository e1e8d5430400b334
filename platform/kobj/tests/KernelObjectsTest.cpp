/*
 * Checks the rules of events, mutexes and semaphores: reset modes, ownership, abandonment, counts,
 * names, timeouts, and what a second process sees. The fixture points the runtime folder at a
 * temporary one, and handles passed to keep() are closed in TearDown, so a test about the end of
 * an object must close its handles itself. Second processes are runs of the KOBJ_HELPER program:
 * helper() waits for one and returns its exit code, while startHelper() leaves it running so that
 * the test can talk to it through named events. Mutex tests use extra threads because ownership
 * goes by thread.
 */
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock/Clock.h"
#include "platform/kobj/KernelObjects.h"
#include "platform/process/Process.h"
#include "platform/text/Text.h"
#include "platform/win/LastError.h"
#include "tools/testkit/Deadline.h"
#include "tools/testkit/TempDir.h"

namespace {

// Each test gets its own runtime folder, so named objects of one test never meet another's.
class KernelObjectsTest : public ::testing::Test {
protected:
    // Declared before runtime, whose initializer reads dir.path(); members are built in
    // declaration order.
    testkit::TempDir dir;
    testkit::ScopedEnv runtime{"ZIVRA_RUNTIME_DIR", dir.path()};

    // The clock speed outlives a single test, so it is put back here even when an assertion ended
    // the test early. Handles are closed before the fixture's members, and with them the temporary
    // folder, are destroyed.
    void TearDown() override {
        zplat::setClockSpeed(1.0);
        for (HANDLE h : handles_) CloseHandle(h);
    }
    // Passes the handle through, so it can wrap the creating call. Null is returned but not
    // stored, which leaves a failed create to the caller's own assertion.
    HANDLE keep(HANDLE h) {
        if (h) handles_.push_back(h);
        return h;
    }
    // Closes a handle before the test ends. It leaves the list first, since TearDown would
    // otherwise close the same value a second time.
    void drop(HANDLE h) {
        for (auto it = handles_.begin(); it != handles_.end(); ++it) {
            if (*it == h) {
                handles_.erase(it);
                break;
            }
        }
        CloseHandle(h);
    }

    // Runs the helper program with the arguments and gives its exit code.
    DWORD helper(const std::vector<std::string>& args) {
        HANDLE p = zplat::startProcess(std::string(KOBJ_HELPER), args);
        EXPECT_NE(p, nullptr) << GetLastError();
        // 1000 here and 1001 below lie outside the helper's own codes 0 to 2, so a failed start or
        // an unread exit code cannot pass for an answer of the helper.
        if (!p) return 1000;
        EXPECT_EQ(WaitForSingleObject(p, INFINITE), WAIT_OBJECT_0);
        DWORD code = 1001;
        GetExitCodeProcess(p, &code);
        CloseHandle(p);
        return code;
    }
    // Returns while the helper may still be running; the caller waits on the handle. TearDown
    // closes it, so callers must not.
    HANDLE startHelper(const std::vector<std::string>& args) {
        HANDLE p = zplat::startProcess(std::string(KOBJ_HELPER), args);
        EXPECT_NE(p, nullptr) << GetLastError();
        return keep(p);
    }

private:
    std::vector<HANDLE> handles_;
};

TEST_F(KernelObjectsTest, EventStatesFollowResetModeAndInitialState) {
    // first and second are the results of two waits in a row with a zero timeout. The second tells
    // the reset modes apart: a signalled manual-reset event answers WAIT_OBJECT_0 twice, an
    // auto-reset event once.
    struct Case {
        BOOL manual;
        BOOL initial;
        DWORD first;
        DWORD second;
    };
    const std::vector<Case> cases = {
        {TRUE, TRUE, WAIT_OBJECT_0, WAIT_OBJECT_0},
        {FALSE, TRUE, WAIT_OBJECT_0, WAIT_TIMEOUT},  // an auto-reset event resets on release
        {TRUE, FALSE, WAIT_TIMEOUT, WAIT_TIMEOUT},
        {FALSE, FALSE, WAIT_TIMEOUT, WAIT_TIMEOUT},
    };
    int n = 0;
    for (const auto& c : cases) {
        for (bool named : {false, true}) {
            // The counter gives each run its own name; the named runs get state-1, state-3,
            // state-5 and state-7. Earlier handles stay open until TearDown, so a repeated name
            // would hand back the earlier event with its old flags.
            const std::wstring name = L"state-" + std::to_wstring(n++);
            HANDLE h = keep(CreateEventW(nullptr, c.manual, c.initial, named ? name.c_str() : nullptr));
            ASSERT_NE(h, nullptr);
            EXPECT_EQ(WaitForSingleObject(h, 0), c.first) << c.manual << c.initial << named;
            EXPECT_EQ(WaitForSingleObject(h, 0), c.second) << c.manual << c.initial << named;
            ASSERT_TRUE(SetEvent(h));
            EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_OBJECT_0);
            // For an auto-reset event the wait above already took the signal, so this also checks
            // that resetting an unsignalled event succeeds.
            ASSERT_TRUE(ResetEvent(h));
            EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_TIMEOUT);
        }
    }
}

// An auto-reset event holds at most one signal, so two SetEvent calls with no wait finishing
// between them can merge into one. The loop therefore waits for released to reach i before it
// signals again.
TEST_F(KernelObjectsTest, AutoResetEventReleasesOneWaiterPerSignal) {
    HANDLE h = keep(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i) {
        waiters.emplace_back([&] {
            if (WaitForSingleObject(h, INFINITE) == WAIT_OBJECT_0) ++released;
        });
    }
    for (int i = 1; i <= 3; ++i) {
        SetEvent(h);
        // Each signal is taken by exactly one waiter before the next one comes.
        EXPECT_TRUE(testkit::waitUntil([&] { return released >= i; })) << "signal " << i << " taken by none";
        EXPECT_EQ(released, i);
    }
    // Should a signal have been lost, the waiters left are released so that the test ends.
    if (!testkit::waitUntil([&] { return released == 3; }, std::chrono::seconds(1))) {
        for (int i = 0; i < 3; ++i) SetEvent(h);
    }
    for (auto& t : waiters) t.join();
    EXPECT_EQ(released, 3);
    EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_TIMEOUT);
}

TEST_F(KernelObjectsTest, ManualResetEventReleasesEveryWaiter) {
    HANDLE h = keep(CreateEventW(nullptr, TRUE, FALSE, L"all-waiters"));
    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 4; ++i) {
        waiters.emplace_back([&] {
            if (WaitForSingleObject(h, INFINITE) == WAIT_OBJECT_0) ++released;
        });
    }
    // The waiters need not be blocked yet: the event stays signalled, so a thread that starts its
    // wait after this call is released as well.
    SetEvent(h);
    for (auto& t : waiters) t.join();
    EXPECT_EQ(released, 4);
    EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_OBJECT_0);
}

TEST_F(KernelObjectsTest, MutexIsOwnedRecursivelyByOneThread) {
    // Created owned, so the count starts at 1. The owner's wait makes it 2, the first release 1,
    // the second 0, and the third release must fail because nobody owns the mutex any more.
    HANDLE m = keep(CreateMutexW(nullptr, TRUE, nullptr));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);  // owner takes it again: count 2
    DWORD otherWait = 0;
    BOOL otherRelease = TRUE;
    DWORD otherError = 0;
    // Only another thread can show that the mutex is taken; a wait by the owner would just raise
    // the count. The last error is read inside that thread, since Win32 keeps it per thread.
    std::thread([&] {
        otherWait = WaitForSingleObject(m, 0);
        otherRelease = ReleaseMutex(m);
        otherError = GetLastError();
    }).join();
    EXPECT_EQ(otherWait, WAIT_TIMEOUT);
    EXPECT_FALSE(otherRelease);
    EXPECT_EQ(otherError, ERROR_NOT_OWNER);
    EXPECT_TRUE(ReleaseMutex(m));
    std::thread([&] { otherWait = WaitForSingleObject(m, 0); }).join();
    EXPECT_EQ(otherWait, WAIT_TIMEOUT);  // still held once
    EXPECT_TRUE(ReleaseMutex(m));
    EXPECT_FALSE(ReleaseMutex(m));
    EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);
    std::thread([&] {
        otherWait = WaitForSingleObject(m, 0);
        ReleaseMutex(m);
    }).join();
    EXPECT_EQ(otherWait, WAIT_OBJECT_0);
}

TEST_F(KernelObjectsTest, MutexKeepsThreadsApart) {
    // The cast gives both list elements the same type; a bare nullptr beside a string literal
    // would not compile here. Null runs the unnamed mutex, the second pass the named one.
    for (const wchar_t* name : {static_cast<const wchar_t*>(nullptr), L"apart"}) {
        HANDLE m = keep(CreateMutexW(nullptr, FALSE, name));
        ASSERT_NE(m, nullptr);
        // A plain long, so the mutex is its only protection. 4 threads times 2000 rounds give
        // 8000, and a lost update would lower that.
        long counter = 0;
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&] {
                for (int i = 0; i < 2000; ++i) {
                    ASSERT_EQ(WaitForSingleObject(m, INFINITE), WAIT_OBJECT_0);
                    long v = counter;
                    // Giving up the processor between the read and the write makes a lost update
                    // likely if two threads are ever inside together.
                    std::this_thread::yield();
                    counter = v + 1;
                    ReleaseMutex(m);
                }
            });
        }
        for (auto& t : threads) t.join();
        EXPECT_EQ(counter, 8000);
    }
}

TEST_F(KernelObjectsTest, MutexOfEndedThreadIsAbandoned) {
    HANDLE m = keep(CreateMutexW(nullptr, FALSE, nullptr));
    // The thread takes the mutex and ends as its owner; join() makes sure it is gone before the
    // wait below.
    std::thread([&] { EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0); }).join();
    EXPECT_EQ(WaitForSingleObject(m, INFINITE), WAIT_ABANDONED);
    EXPECT_TRUE(ReleaseMutex(m));  // the new owner holds it normally
    // Abandonment is reported once: after the new owner's release the mutex is an ordinary free
    // one.
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
    ReleaseMutex(m);
}

TEST_F(KernelObjectsTest, InitialOwnershipOnlyWhenTheMutexIsNew) {
    HANDLE first = keep(CreateMutexW(nullptr, FALSE, L"owned-once"));
    ASSERT_NE(first, nullptr);
    HANDLE second = nullptr;
    DWORD err = 0;
    DWORD wait = 0;
    // Had this request for ownership been granted, the thread would have ended as owner and the
    // wait below would answer WAIT_ABANDONED instead of WAIT_OBJECT_0.
    std::thread([&] {
        second = CreateMutexW(nullptr, TRUE, L"owned-once");
        err = GetLastError();
    }).join();
    keep(second);
    EXPECT_EQ(err, ERROR_ALREADY_EXISTS);
    wait = WaitForSingleObject(first, 0);  // not owned by the other thread
    EXPECT_EQ(wait, WAIT_OBJECT_0);
    ReleaseMutex(first);
}

TEST_F(KernelObjectsTest, SemaphoreCountsAndLimits) {
    struct Bad {
        LONG initial;
        LONG maximum;
    };
    // In turn: initial below zero, initial above the maximum, maximum zero, maximum negative.
    for (const Bad& b : std::vector<Bad>{{-1, 5}, {6, 5}, {0, 0}, {0, -3}}) {
        EXPECT_EQ(CreateSemaphoreW(nullptr, b.initial, b.maximum, nullptr), nullptr)
            << b.initial << "/" << b.maximum;
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
    for (const wchar_t* name : {static_cast<const wchar_t*>(nullptr), L"counted"}) {
        // Starts at 1 of 3. Releasing 2 reports the previous count 1 and leaves 3. The next
        // release is refused and changes nothing, as the three successful waits and the fourth
        // that times out confirm.
        HANDLE s = keep(CreateSemaphoreW(nullptr, 1, 3, name));
        ASSERT_NE(s, nullptr);
        LONG previous = -1;
        EXPECT_TRUE(ReleaseSemaphore(s, 2, &previous));
        EXPECT_EQ(previous, 1);
        EXPECT_FALSE(ReleaseSemaphore(s, 1, &previous));  // 3 + 1 > 3
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TOO_MANY_POSTS));
        EXPECT_FALSE(ReleaseSemaphore(s, 0, nullptr));
        for (int i = 0; i < 3; ++i) EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_OBJECT_0) << i;
        EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_TIMEOUT);
        // A waiting thread is released by a post.
        std::thread waiter([&] { EXPECT_EQ(WaitForSingleObject(s, INFINITE), WAIT_OBJECT_0); });
        // It does not matter whether the waiter already sleeps: a count posted early stays until
        // it is taken. The final wait shows that the waiter used it up.
        EXPECT_TRUE(ReleaseSemaphore(s, 1, &previous));
        waiter.join();
        EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_TIMEOUT);
    }
}

TEST_F(KernelObjectsTest, BadHandlesFail) {
    HANDLE ev = keep(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    HANDLE mx = keep(CreateMutexW(nullptr, FALSE, nullptr));
    struct Case {
        const char* what;
        BOOL result;
    };
    // The calls run while the table is built, in list order, so only the error of the last one, on
    // a handle that was never opened, is left for the check after the loop.
    const std::vector<Case> cases = {
        {"set on a mutex", SetEvent(mx)},
        {"reset on a mutex", ResetEvent(mx)},
        {"release mutex on an event", ReleaseMutex(ev)},
        {"release semaphore on an event", ReleaseSemaphore(ev, 1, nullptr)},
        {"set on nothing", SetEvent(reinterpret_cast<HANDLE>(0x7777))},
    };
    for (const auto& c : cases) EXPECT_FALSE(c.result) << c.what;
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(WaitForSingleObject(nullptr, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    // Created signalled, so a wait on the open handle would answer WAIT_OBJECT_0; WAIT_FAILED
    // shows that the closed handle itself is rejected. It is not kept, because it is closed here.
    HANDLE gone = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    CloseHandle(gone);
    EXPECT_EQ(WaitForSingleObject(gone, 0), WAIT_FAILED);
}

TEST_F(KernelObjectsTest, TimeoutsRunOnTheWaitClock) {
    HANDLE h = keep(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    // At this speed the 600 seconds of the next wait pass in about 6 ms of real time (600 /
    // 100000).
    zplat::setClockSpeed(100000);
    // Ten minutes of clock time: far beyond the test's time limit unless the clock is fast.
    EXPECT_EQ(WaitForSingleObject(h, 600000), WAIT_TIMEOUT);
    zplat::setClockSpeed(1.0);
    // A wait already under way ends when the clock jumps past its end.
    DWORD r = 0;
    // Set after r is written, so the polling loop can watch for the end without touching r, which
    // is read only after join().
    std::atomic<bool> done{false};
    std::thread waiter([&] {
        r = WaitForSingleObject(h, 3600000);
        done = true;
    });
    // Each poll jumps two hours, more than the one hour (3600000 ms) of the wait. The jump is
    // repeated because the first may come before the waiter has started, and its hour would then
    // count from the later time.
    const bool ended = testkit::waitUntil([&] {
        zplat::clockAdvance(std::chrono::hours(2));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return done.load();
    });
    if (!ended) {
        // The waiter holds this frame and nothing else ends its wait: stop here, failed.
        std::fprintf(stderr, "a wait did not end when the clock jumped past its end\n");
        std::abort();
    }
    waiter.join();
    EXPECT_EQ(r, WAIT_TIMEOUT);
}

TEST_F(KernelObjectsTest, NamesShareOneObjectAndOneNameSpace) {
    HANDLE a = keep(CreateEventW(nullptr, TRUE, FALSE, L"shared"));
    ASSERT_NE(a, nullptr);
    // This value tells the caller that the object is new; the create of the same name below
    // reports that it joined an existing one.
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    HANDLE b = keep(CreateEventW(nullptr, FALSE, TRUE, L"shared"));  // flags of an existing object stay
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_NE(a, b);
    HANDLE c = keep(OpenEventW(EVENT_ALL_ACCESS, FALSE, L"Local\\shared"));
    ASSERT_NE(c, nullptr);
    HANDLE d = keep(OpenEventW(EVENT_ALL_ACCESS, FALSE, L"Global\\shared"));
    ASSERT_NE(d, nullptr);
    // The timeout shows that b's request for a signalled start was ignored. The two successful
    // waits after SetEvent show the same for its request for auto-reset.
    EXPECT_EQ(WaitForSingleObject(c, 0), WAIT_TIMEOUT);
    SetEvent(a);
    EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(d, 0), WAIT_OBJECT_0);  // still manual reset

    struct Case {
        const char* what;
        HANDLE result;
        DWORD error;
    };
    // One character over the limit: with MAX_PATH at 260 this is 261.
    const std::wstring tooLong(MAX_PATH + 1, L'x');
    const std::vector<Case> cases = {
        {"mutex on an event's name", CreateMutexW(nullptr, FALSE, L"shared"), ERROR_INVALID_HANDLE},
        {"semaphore open on an event's name", OpenSemaphoreW(SEMAPHORE_ALL_ACCESS, FALSE, L"shared"),
         ERROR_INVALID_HANDLE},
        {"open of an unknown name", OpenEventW(EVENT_ALL_ACCESS, FALSE, L"nobody"), ERROR_FILE_NOT_FOUND},
        {"open without a name", OpenEventW(EVENT_ALL_ACCESS, FALSE, nullptr), ERROR_INVALID_PARAMETER},
        {"name too long", CreateEventW(nullptr, TRUE, FALSE, tooLong.c_str()), ERROR_FILENAME_EXCED_RANGE},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.result, nullptr) << c.what;
        keep(c.result);
    }
    // The errors, one call at a time (the table above ran them all before looking).
    EXPECT_EQ(CreateMutexW(nullptr, FALSE, L"shared"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(OpenEventW(EVENT_ALL_ACCESS, FALSE, L"nobody"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(CreateEventW(nullptr, TRUE, FALSE, tooLong.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILENAME_EXCED_RANGE);

    // When the last handle goes, so does the object.
    for (HANDLE h : {a, b, c, d}) drop(h);
    // All four handles had to be dropped first: one left open would keep the object alive and let
    // this open succeed.
    EXPECT_EQ(OpenEventW(EVENT_ALL_ACCESS, FALSE, L"shared"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    HANDLE fresh = keep(CreateEventW(nullptr, TRUE, FALSE, L"shared"));
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    EXPECT_EQ(WaitForSingleObject(fresh, 0), WAIT_TIMEOUT);  // nothing left of the old state
}

TEST_F(KernelObjectsTest, NamesNeverLeaveTheObjectFolder) {
    // Used as paths, these would climb out of the folder, be absolute, or name a folder. Here each
    // is just a string, and eight names must give eight files.
    const std::vector<std::wstring> names = {
        L"..\\..\\escape", L"../../escape",        L"/etc/passwd",  L"..", L".",
        L"a/b\\c",         L"\u00E9v\u00E9nement", L"Global\\..\\x"};
    for (const auto& n : names) {
        // Kept open until TearDown, so that all the objects are live when the folder is listed.
        HANDLE h = keep(CreateEventW(nullptr, TRUE, FALSE, n.c_str()));
        ASSERT_NE(h, nullptr) << zplat::wideToUtf8(n);
        HANDLE o = keep(OpenEventW(EVENT_ALL_ACCESS, FALSE, n.c_str()));
        EXPECT_NE(o, nullptr) << zplat::wideToUtf8(n);
    }
    // Everything is a plain file directly in the object folder.
    const std::string folder = zplat::kernelObjectFolder();
    ASSERT_EQ(folder, dir.path() + "/kobj");
    DIR* d = opendir(folder.c_str());
    ASSERT_NE(d, nullptr);
    size_t objects = 0;
    while (dirent* e = readdir(d)) {
        const std::string f = e->d_name;
        if (f == "." || f == ".." || f == ".guard") continue;
        EXPECT_EQ(f.compare(0, 2, "o_"), 0) << f;
        ++objects;
    }
    closedir(d);
    // Equality also rules out two names sharing a file, such as the first two, which differ only
    // in the kind of slash.
    EXPECT_EQ(objects, names.size());
    struct stat st;
    EXPECT_NE(stat((dir.path() + "/escape").c_str(), &st), 0);
}

TEST_F(KernelObjectsTest, FolderOpenToOthersIsRefused) {
    // The wide mode is set on the runtime folder, the parent of kobj, so a check of the object
    // folder alone would not notice it.
    chmod(dir.path().c_str(), 0777);
    EXPECT_EQ(CreateEventW(nullptr, TRUE, FALSE, L"exposed"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    chmod(dir.path().c_str(), 0700);
    // Succeeds once the mode is narrow again: the earlier refusal is not remembered.
    EXPECT_NE(keep(CreateEventW(nullptr, TRUE, FALSE, L"exposed")), nullptr);
    // Unnamed objects need no folder.
    chmod(dir.path().c_str(), 0777);
    EXPECT_NE(keep(CreateEventW(nullptr, TRUE, FALSE, nullptr)), nullptr);
    chmod(dir.path().c_str(), 0700);
}

TEST_F(KernelObjectsTest, FolderComesFromTheRuntimeSettings) {
    testkit::TempDir xdg;
    testkit::TempDir open;
    chmod(open.path().c_str(), 0777);
    // For effective user 1000 this is /tmp/zivra-1000/kobj.
    const std::string fallback = "/tmp/zivra-" + std::to_string(geteuid()) + "/kobj";
    struct Case {
        const char* what;
        std::string runtime;
        std::string xdg;
        std::string folder;
    };
    // An XDG runtime folder open to others is passed over in favour of the one under /tmp, whereas
    // such a folder named by ZIVRA_RUNTIME_DIR makes the create fail, as the test above shows.
    const std::vector<Case> cases = {
        {"test override", dir.path(), xdg.path(), dir.path() + "/kobj"},
        {"user runtime folder", "", xdg.path(), xdg.path() + "/zivra/kobj"},
        {"runtime folder open to others", "", open.path(), fallback},
        {"nothing set", "", "", fallback},
    };
    for (const auto& c : cases) {
        testkit::ScopedEnv r("ZIVRA_RUNTIME_DIR", c.runtime);
        testkit::ScopedEnv x("XDG_RUNTIME_DIR", c.xdg);
        EXPECT_EQ(zplat::kernelObjectFolder(), c.folder) << c.what;
    }
    chmod(open.path().c_str(), 0700);
}

TEST_F(KernelObjectsTest, PlantedLinkAsObjectFolderIsRefused) {
    testkit::TempDir elsewhere;
    // The link has to be in place before the first named object, because symlink() fails once kobj
    // exists.
    ASSERT_EQ(symlink(elsewhere.path().c_str(), (dir.path() + "/kobj").c_str()), 0);
    EXPECT_EQ(CreateEventW(nullptr, TRUE, FALSE, L"planted"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(zplat::kernelObjectFolder(), "");
}

TEST_F(KernelObjectsTest, SecondProcessSeesEventOnlyWhileCreatorHoldsIt) {
    // Not passed to keep(), because the test closes it between the two helper runs. The helper
    // answers 0 when it can open the event and 1 when no such object exists.
    HANDLE h = CreateEventW(nullptr, TRUE, FALSE, L"A1CCCA3C-64DA-4BF7-8153-ADAEF7E163D7");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(helper({"open-event", "A1CCCA3C-64DA-4BF7-8153-ADAEF7E163D7"}), 0u);
    CloseHandle(h);
    EXPECT_EQ(helper({"open-event", "A1CCCA3C-64DA-4BF7-8153-ADAEF7E163D7"}), 1u);
}

TEST_F(KernelObjectsTest, EventOfAnotherProcessLivesAsLongAsThatProcess) {
    // Auto-reset, so the wait in each pass uses up the signal and the next pass waits for its own
    // helper.
    HANDLE ready = keep(CreateEventW(nullptr, FALSE, FALSE, L"ready"));
    // Manual-reset, so its signal stays until the ResetEvent at the end of the pass. Without that
    // reset the second helper would find quit already signalled and end by itself.
    HANDLE quit = keep(CreateEventW(nullptr, TRUE, FALSE, L"quit"));
    for (bool killed : {false, true}) {
        HANDLE p = startHelper({"hold-event", "instance", "ready", "quit"});
        ASSERT_NE(p, nullptr);
        ASSERT_EQ(WaitForSingleObject(ready, INFINITE), WAIT_OBJECT_0);
        HANDLE seen = OpenEventW(EVENT_ALL_ACCESS, FALSE, L"instance");
        EXPECT_NE(seen, nullptr);
        HANDLE again = CreateEventW(nullptr, TRUE, FALSE, L"instance");
        EXPECT_NE(again, nullptr);
        EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
        // Both handles must go before the helper ends. Left open, they would keep the event alive
        // in this process and the open after the helper's end would succeed.
        CloseHandle(seen);
        CloseHandle(again);
        if (killed) {
            TerminateProcess(p, 9);  // a crash: nothing is cleaned up by the process itself
        } else {
            SetEvent(quit);
        }
        ASSERT_EQ(WaitForSingleObject(p, INFINITE), WAIT_OBJECT_0);
        DWORD code = 0;
        GetExitCodeProcess(p, &code);
        EXPECT_EQ(code, killed ? 9u : 0u);
        EXPECT_EQ(OpenEventW(EVENT_ALL_ACCESS, FALSE, L"instance"), nullptr) << killed;
        EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
        ResetEvent(quit);
    }
}

TEST_F(KernelObjectsTest, SignalsCrossProcesses) {
    // Out: a waiter in the second process is released by SetEvent here.
    HANDLE out = keep(CreateEventW(nullptr, FALSE, FALSE, L"to-helper"));
    HANDLE p = startHelper({"wait-event", "to-helper", "600000"});
    ASSERT_NE(p, nullptr);
    // The helper may not have opened the event yet. The signal stays in the object, which out
    // keeps alive, until the helper takes it; a wait that ran out would give exit code 1.
    SetEvent(out);
    ASSERT_EQ(WaitForSingleObject(p, INFINITE), WAIT_OBJECT_0);
    DWORD code = 99;
    GetExitCodeProcess(p, &code);
    EXPECT_EQ(code, 0u);
    // In: the second process signals, this one waits.
    HANDLE in = keep(CreateEventW(nullptr, FALSE, FALSE, L"from-helper"));
    // helper() returns after the second process has ended, so the wait below takes a signal left
    // by a process that is gone.
    EXPECT_EQ(helper({"set-event", "from-helper"}), 0u);
    EXPECT_EQ(WaitForSingleObject(in, INFINITE), WAIT_OBJECT_0);
    // A waiting thread here is woken by the other process.
    DWORD r = 0;
    // The wait above emptied the auto-reset event, so only the next helper run can release this
    // thread.
    std::thread waiter([&] { r = WaitForSingleObject(in, INFINITE); });
    EXPECT_EQ(helper({"set-event", "from-helper"}), 0u);
    waiter.join();
    EXPECT_EQ(r, WAIT_OBJECT_0);
    // Semaphore counts posted elsewhere.
    HANDLE s = keep(CreateSemaphoreW(nullptr, 0, 5, L"counts"));
    // 0 + 2 gives a count of 2: two waits succeed and the third times out.
    EXPECT_EQ(helper({"release-semaphore", "counts", "2"}), 0u);
    EXPECT_EQ(WaitForSingleObject(s, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_TIMEOUT);
}

TEST_F(KernelObjectsTest, MutexOfEndedProcessIsAbandoned) {
    HANDLE ready = keep(CreateEventW(nullptr, FALSE, FALSE, L"m-ready"));
    HANDLE quit = keep(CreateEventW(nullptr, TRUE, FALSE, L"m-quit"));
    // In this mode the helper creates the mutex already owned, signals m-ready, waits for m-quit
    // and exits without a release.
    HANDLE p = startHelper({"hold-mutex", "lock", "m-ready", "m-quit"});
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(WaitForSingleObject(ready, INFINITE), WAIT_OBJECT_0);
    // Opened while the helper still holds the mutex. Without this handle the object would end with
    // the helper, and nothing would be left to report as abandoned.
    HANDLE m = keep(OpenMutexW(MUTEX_ALL_ACCESS, FALSE, L"lock"));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_TIMEOUT);
    SetEvent(quit);
    ASSERT_EQ(WaitForSingleObject(p, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(m, INFINITE), WAIT_ABANDONED);
    EXPECT_TRUE(ReleaseMutex(m));
}

}  // namespace
