// Notifications delivered to real windows: the layout of a delivery, the order, the windows that
// are gone or hung, and the numbers the session posts itself.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "cloudwire/client/RestClient.h"
#include "common/session/ConnectionGuarder.h"
#include "common/session/IWorkModeChangeNotify.h"
#include "common/session/NetworkMgr.h"
#include "common/session/NotifyMgr.h"
#include "common/session/UserContext.h"
#include "common/session/UserContextMgr.h"
#include "common/session/WorkModeMgr.h"
#include "common/transfer/AsyncTaskMgr.h"
#include "common/transfer/ITransmitNotify.h"
#include "platform/clock/Clock.h"
#include "platform/text/Text.h"
#include "tools/testkit/session/RecordingWindow.h"
#include "tools/testkit/session/SessionTestSupport.h"

using namespace sessiontest;

namespace {

// Posts messages through the session's notification manager and checks what real windows receive.
// Posting only queues a message and a thread of the manager delivers it, so the tests wait for a
// count before they look at numbers, strings or digests. Where nothing more may arrive, they sleep
// briefly and count again. Some tests speed up the clock to shorten the delivery time-out, and the
// last one holds a window to keep the thread busy while the session ends.
class NotifyMgrTest : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        ASSERT_TRUE(signIn());
        notify_ = first()->getNotifyMgr();
        ASSERT_NE(nullptr, notify_);
    }
    // The session ends first, while a sped-up clock still shortens a time-out its delivery thread
    // may be waiting for.
    void TearDown() override {
        UserContextMgr::releaseInstance();
        zplat::setClockSpeed(1);
        SessionTest::TearDown();
    }
    // Windows receive UTF-16, while a wchar_t here can hold a whole character outside the basic
    // plane, so expected texts are converted before they are compared.
    static std::u16string units(const std::wstring& text) { return zplat::wideToUtf16(text); }

    NotifyMgr* notify_ = nullptr;
};

TEST_F(NotifyMgrTest, EachStringHasASlotOfItsOwnAndTheRestIsZero) {
    RecordingWindow window;
    notify_->addNotifyWnd(window.handle());
    ASSERT_EQ(0, notify_->notify(NotifyMsg(42, L"", L"", L"abc")));
    ASSERT_TRUE(window.waitForCount(1));
    const RecordingWindow::Received got = window.received()[0];
    EXPECT_EQ(42, got.number);
    EXPECT_EQ(0x80000u, got.bytes);
    // Eight slots of 0x8000 units make 0x40000 units, or 0x80000 bytes. The third string starts at
    // 2 * 0x8000 = 0x10000. The digest covers the whole block, so a stray unit in an unused slot
    // would show as well.
    std::vector<char16_t> expected(0x40000, u'\0');
    expected[0x10000] = u'a';
    expected[0x10001] = u'b';
    expected[0x10002] = u'c';
    EXPECT_EQ(blockDigest(expected.data(), expected.size() * 2), got.digest);
}

TEST_F(NotifyMgrTest, AStringOfTheSlotsSizeIsNotDelivered) {
    RecordingWindow window;
    notify_->addNotifyWnd(window.handle());
    // A slot keeps one unit for the closing zero, which leaves 0x7FFF for the text. The wide
    // strings meet the same border: 0x3FFF * 2 + 1 = 0x7FFF still fits, 0x4000 * 2 = 0x8000 does
    // not.
    const std::wstring longest(0x7FFF, L'x');
    const std::wstring tooLong(0x8000, L'y');
    // Outside the basic plane a character takes two units.
    const std::wstring wideLongest = std::wstring(0x3FFF, L'\U0001F600') + L"z";
    const std::wstring wideTooLong(0x4000, L'\U0001F600');
    // In the eighth slot the closing zero falls on unit 7 * 0x8000 + 0x7FFF = 0x3FFFF, the very
    // last of the block.
    notify_->notify(NotifyMsg(1, L"", L"", L"", L"", L"", L"", L"", longest));
    notify_->notify(NotifyMsg(2, tooLong));
    notify_->notify(NotifyMsg(3, wideLongest));
    notify_->notify(NotifyMsg(4, L"", wideTooLong));
    // Its arrival shows that a refused message does not stop the ones behind it.
    notify_->notify(NotifyMsg(5, L"after"));
    ASSERT_TRUE(window.waitForCount(3));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto got = window.received();
    ASSERT_EQ(3u, got.size());
    EXPECT_EQ(1, got[0].number);
    EXPECT_EQ(units(longest), got[0].strings[7]);
    EXPECT_EQ(blockDigest(expectedBlock({L"", L"", L"", L"", L"", L"", L"", longest}).data(), 0x80000),
              got[0].digest);
    EXPECT_EQ(3, got[1].number);
    EXPECT_EQ(units(wideLongest), got[1].strings[0]);
    EXPECT_EQ(5, got[2].number);
}

TEST_F(NotifyMgrTest, EveryWindowGetsEveryMessageInPostingOrder) {
    RecordingWindow a, b;
    notify_->addNotifyWnd(a.handle());
    notify_->addNotifyWnd(b.handle());
    notify_->addNotifyWnd(a.handle());  // a second registration gets a second delivery
    for (int i = 0; i < 50; ++i) notify_->notify(NotifyMsg(100 + i, std::to_wstring(i)));
    ASSERT_TRUE(a.waitForCount(100));
    ASSERT_TRUE(b.waitForCount(50));
    const auto gotA = a.received();
    const auto gotB = b.received();
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(100 + i, gotB[i].number);
        EXPECT_EQ(units(std::to_wstring(i)), gotB[i].strings[0]);
        // Both copies of a message come before the next message, so delivery goes message by
        // message and not window by window: for i = 3, entries 6 and 7 are both 103.
        EXPECT_EQ(100 + i, gotA[2 * i].number);
        EXPECT_EQ(100 + i, gotA[2 * i + 1].number);
    }
    // Removing a window takes out both of its registrations.
    notify_->removeNotifyWnd(a.handle());
    notify_->notify(NotifyMsg(999, L"last"));
    ASSERT_TRUE(b.waitForCount(51));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(100u, a.count());
}

TEST_F(NotifyMgrTest, AWindowThatIsGoneIsDroppedAndAHungOneCostsATimeOutPerMessage) {
    zplat::setClockSpeed(100);  // the 5 s time-out takes 50 ms
    RecordingWindow gone, hung, fine;
    notify_->addNotifyWnd(gone.handle());
    notify_->addNotifyWnd(hung.handle());
    // Registered last, so each message reaches it only after the hung window before it has used up
    // its time-out.
    notify_->addNotifyWnd(fine.handle());
    gone.destroy();
    hung.hold();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 3; ++i) notify_->notify(NotifyMsg(7, std::to_wstring(i)));
    ASSERT_TRUE(fine.waitForCount(3));
    // Three time-outs of 50 ms make 150 ms, and 140 leaves a little slack. The steady clock
    // measures real time, which the faster test clock does not change.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(140))
        << "one time-out each";
    EXPECT_EQ(0u, hung.count());
    hung.release();
    EXPECT_EQ(3u, fine.count());
}

TEST_F(NotifyMgrTest, TheMainWindowIsTheFirstReceiver) {
    RecordingWindow main;
    // No addNotifyWnd follows: the window the context is created with must be registered already.
    UserContext* context = registry()->createUserContext(main.handle());
    NotifyMgr* own = context->getNotifyMgr();
    ASSERT_NE(nullptr, own);
    ASSERT_NE(notify_, own);
    own->notify(NotifyMsg(5, L"hello"));
    ASSERT_TRUE(main.waitForCount(1));
    EXPECT_EQ(units(L"hello"), main.received()[0].strings[0]);
}

TEST_F(NotifyMgrTest, MessagesPostedAfterStopStayQueued) {
    RecordingWindow window;
    notify_->addNotifyWnd(window.handle());
    // Posting still succeeds after the stop, but with the thread gone nothing takes the messages
    // from the queue.
    notify_->stop();
    for (int i = 0; i < 20; ++i) EXPECT_EQ(0, notify_->notify(NotifyMsg(i, L"queued")));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(0u, window.count());
    // Released with the manager when the context ends (the address sanitizer sees no leak).
}

TEST_F(NotifyMgrTest, ACallThatNeedsTheDeclarationTellsTheWindowsOnce) {
    RecordingWindow window;
    notify_->addNotifyWnd(window.handle());
    scriptReply("GET", "/uam/api/v2/users/*", 401, R"({"code":"NeedSignDeclaration"})");
    NetworkMgr* network = first()->getNetworkMgr();
    for (int i = 0; i < 2; ++i) {
        RestClient* client = network->getRestClient(RestClient_Plain);
        ConnectionGuarder guard(first(), client);
        StorageUserInfo info;
        client->getCurUserInfo(kAlice, info);
    }
    ASSERT_TRUE(window.waitForCount(1));
    // Two calls were made, so a second message gets time to arrive before exactly one is counted.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto got = window.received();
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(263, got[0].number);
    for (const auto& text : got[0].strings) EXPECT_TRUE(text.empty());
}

TEST_F(NotifyMgrTest, EverySwitchTellsTheWindowsTheModeInForce) {
    RecordingWindow window;
    notify_->addNotifyWnd(window.handle());
    WorkModeMgr* modes = first()->getWorkmodeMgr();
    IWorkModeChangeNotify listener;  // accepts every switch
    modes->addNotify(&listener);
    struct Step {
        int request;
        const wchar_t* told;
    };
    // The window is told the mode that results, not the one requested, and also when the mode
    // stays as it was. Request 3 is told as "3" straight after mode 0, but as "1" once mode 1 has
    // been entered, where request 2 changes nothing either.
    const Step steps[] = {{0, L"0"}, {3, L"3"}, {1, L"1"}, {2, L"1"}, {3, L"1"}, {0, L"0"}};
    size_t count = 0;
    for (const Step& step : steps) {
        ASSERT_EQ(0, modes->changeWorkMode(step.request));
        // The count runs over all steps, so a switch that sent no message would fail here instead
        // of passing on the message of the step before.
        ASSERT_TRUE(window.waitForCount(++count));
        const auto got = window.received().back();
        EXPECT_EQ(213, got.number);
        EXPECT_EQ(units(step.told), got.strings[0]) << "after a request for " << step.request;
    }
}

// A listener held by the transfer manager's registry, which goes with the manager.
class ManagerWatch : public ITransmitNotify {
public:
    explicit ManagerWatch(std::atomic<bool>& gone) : gone_(gone) {}
    ~ManagerWatch() override { gone_ = true; }

private:
    std::atomic<bool>& gone_;
};

TEST_F(NotifyMgrTest, EndingTheSessionStopsTheNotifyThreadBeforeAnyManagerGoes) {
    ASSERT_NE(nullptr, first()->getAsyncTaskMgr());
    // The watch writes to this flag from its destructor, so the flag has to outlive the manager.
    // Joining the ending thread within the test sees to that.
    std::atomic<bool> managerGone{false};
    ASSERT_EQ(0, first()->getAsyncTaskMgr()->setNotify(99, new ManagerWatch(managerGone)));
    RecordingWindow window;
    notify_->addNotifyWnd(window.handle());
    window.hold();
    notify_->notify(NotifyMsg(1, L"while ending"));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the delivery is under way
    // Ending the session blocks until the notify thread has finished, so it needs a thread of its
    // own while this one still has to release the window.
    std::thread ending([] { UserContextMgr::releaseInstance(); });
    // 300 ms is far below the delivery time-out of 5 s at normal clock speed, so the held delivery
    // is still pending when the flag is read.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(managerGone) << "nothing is deleted while the notify thread runs";
    window.release();
    ending.join();
    EXPECT_TRUE(managerGone);
}

}  // namespace
