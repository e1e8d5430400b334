// Work-mode switches with their listeners, and the network detection on the platform clock.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "cloudwire/client/RestClient.h"
#include "common/session/ConnectionGuarder.h"
#include "common/session/IWorkModeChangeNotify.h"
#include "common/session/NetworkMgr.h"
#include "common/session/NotifyMgr.h"
#include "common/session/UserContext.h"
#include "common/session/UserContextMgr.h"
#include "common/session/WorkModeMgr.h"
#include "common/transfer/AsyncTaskMgr.h"
#include "platform/clock/Clock.h"
#include "tools/testkit/session/RecordingWindow.h"
#include "tools/testkit/session/SessionTestSupport.h"
#include "tools/testkit/session/TestUserInfoMgr.h"

using namespace sessiontest;

namespace {

// A listener that answers as it is told and records what it was asked.
class Listener : public IWorkModeChangeNotify {
public:
    explicit Listener(int answer = 0) : answer_(answer) {}
    int changeWorkMode(const int& mode) override {
        std::lock_guard<std::mutex> guard(mutex_);
        asked_.push_back(mode);
        return answer_;
    }
    std::vector<int> asked() {
        std::lock_guard<std::mutex> guard(mutex_);
        return asked_;
    }

private:
    const int answer_;
    std::mutex mutex_;
    std::vector<int> asked_;
};

class WorkModeMgrTest : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        ASSERT_TRUE(signIn());
        modes_ = first()->getWorkmodeMgr();
        ASSERT_NE(nullptr, modes_);
        first()->getNotifyMgr()->addNotifyWnd(told_.handle());
    }
    void TearDown() override {
        // The switch threads and the detection thread end with the context.
        UserContextMgr::releaseInstance();
        zplat::setClockSpeed(1);
        SessionTest::TearDown();
    }

    // Starts the switch and waits until the mode is the expected one.
    bool switchTo(int mode, int expected) {
        if (modes_->changeWorkMode(mode) != 0) return false;
        const bool reached = waitFor([&] { return modes_->getWorkMode() == expected; });
        if (reached) settle();  // so that a later settle() waits for the switch after this one
        return reached;
    }
    // Waits until the switch requested last has run to its end. Every switch, refused or not,
    // ends by telling the windows the mode in force (213), and the tests request one switch at a
    // time, so one more of those is the end of the last request.
    void settle() {
        const size_t before = settled_;
        EXPECT_TRUE(waitFor([&] { return modesTold() > before; }, std::chrono::seconds(60)))
            << "the switch did not end";
        settled_ = modesTold();
    }
    size_t modesTold() {
        size_t count = 0;
        for (const auto& got : told_.received()) count += got.number == 213 ? 1 : 0;
        return count;
    }

    WorkModeMgr* modes_ = nullptr;
    RecordingWindow told_{false};
    size_t settled_ = 0;  // the switches settle() has seen end
};

TEST_F(WorkModeMgrTest, OnlyTheFourModesAreSwitchedTo) {
    EXPECT_EQ(-1000, modes_->changeWorkMode(5));
    EXPECT_EQ(-1000, modes_->changeWorkMode(4));
    EXPECT_EQ(-1000, modes_->changeWorkMode(-1));
    EXPECT_EQ(WorkMode_Initial, modes_->getWorkMode());
}

TEST_F(WorkModeMgrTest, WithoutListenersNothingButTheErrorSwitchChangesTheMode) {
    first()->getNotifyMgr();  // its thread is not the one looked for
    const int before = threadCount();
    EXPECT_EQ(0, modes_->changeWorkMode(WorkMode_Online));
    settle();
    EXPECT_EQ(WorkMode_Initial, modes_->getWorkMode());
    EXPECT_LE(threadCount(), before) << "no detection thread";
    EXPECT_TRUE(switchTo(WorkMode_Error, WorkMode_Error)) << "the error switch asks nobody";
}

TEST_F(WorkModeMgrTest, TheSwitchesFollowTheModeTable) {
    Listener listener;
    modes_->addNotify(&listener);
    modes_->addNotify(nullptr);
    struct Step {
        int request;
        int after;
    };
    const Step steps[] = {
        {WorkMode_Pause, WorkMode_Initial},    // pause only from online
        {WorkMode_Offline, WorkMode_Initial},  // offline only from online or pause
        {WorkMode_Online, WorkMode_Online},
        {WorkMode_Error, WorkMode_Online},  // error only before the first online switch
        {WorkMode_Pause, WorkMode_Pause},
        {WorkMode_Offline, WorkMode_Offline},
        {WorkMode_Pause, WorkMode_Offline},
        {WorkMode_Online, WorkMode_Online},
        {WorkMode_Online, WorkMode_Online},  // already online: nobody is asked
    };
    for (const Step& step : steps) {
        ASSERT_EQ(0, modes_->changeWorkMode(step.request));
        settle();
        EXPECT_EQ(step.after, modes_->getWorkMode()) << "after a request for " << step.request;
    }
    EXPECT_EQ((std::vector<int>{WorkMode_Online, WorkMode_Pause, WorkMode_Offline, WorkMode_Online}),
              listener.asked());
}

TEST_F(WorkModeMgrTest, TheFirstRefusalStopsTheWalkAndKeepsTheMode) {
    Listener first(0), refusing(-7), last(0);
    modes_->addNotify(&first);
    modes_->addNotify(&refusing);
    modes_->addNotify(&last);
    ASSERT_EQ(0, modes_->changeWorkMode(WorkMode_Online));
    settle();
    EXPECT_EQ(WorkMode_Initial, modes_->getWorkMode());
    EXPECT_EQ(std::vector<int>{WorkMode_Online}, first.asked()) << "not told that the switch failed";
    EXPECT_EQ(std::vector<int>{WorkMode_Online}, refusing.asked());
    EXPECT_TRUE(last.asked().empty());
}

// The transfer manager is asked first (init registers it); a listener after it hears only the
// switches the manager accepted.
TEST_F(WorkModeMgrTest, TheTransferManagerRefusesPause) {
    AsyncTaskMgr* transfers = first()->getAsyncTaskMgr();
    ASSERT_NE(nullptr, transfers);
    ASSERT_EQ(0, transfers->init());
    Listener after;
    modes_->addNotify(&after);
    ASSERT_TRUE(switchTo(WorkMode_Online, WorkMode_Online));
    ASSERT_EQ(0, modes_->changeWorkMode(WorkMode_Pause));
    settle();
    EXPECT_EQ(WorkMode_Online, modes_->getWorkMode());
    ASSERT_TRUE(switchTo(WorkMode_Offline, WorkMode_Offline));
    EXPECT_EQ((std::vector<int>{WorkMode_Online, WorkMode_Offline}), after.asked());
}

TEST_F(WorkModeMgrTest, OfflineTheDetectionSignsInThreeTimesThenGoesBackOnline) {
    Listener listener;
    modes_->addNotify(&listener);
    TestUserInfoMgr* account = testAccountOf(first());
    zplat::setClockSpeed(100);  // a detection period is 0.6 s
    first()->getNotifyMgr();
    const int before = threadCount();
    ASSERT_TRUE(switchTo(WorkMode_Online, WorkMode_Online));
    EXPECT_TRUE(waitFor([&] { return threadCount() > before; })) << "the detection thread started";
    ASSERT_TRUE(switchTo(WorkMode_Offline, WorkMode_Offline));
    const int reLogins = account->reLoginCount();
    // The next pass signs in again three times, a second apart, although the first one works;
    // then it finds the network fine and switches back online.
    ASSERT_TRUE(waitFor([&] { return modes_->getWorkMode() == WorkMode_Online; }, std::chrono::seconds(20)));
    EXPECT_EQ(reLogins + 3, account->reLoginCount());
    // Online again, the passes find a fine network and sign in no more.
    zplat::clockAdvance(zplat::ClockDuration(130000));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(reLogins + 3, account->reLoginCount());
    EXPECT_EQ((std::vector<int>{WorkMode_Online, WorkMode_Offline, WorkMode_Online}), listener.asked());
}

// Each request runs on a thread of its own, and the threads start in any order: still the switches
// are made in the order they were asked, so that none is undone by one asked before it.
TEST_F(WorkModeMgrTest, SwitchesAskedInARowAreMadeInTheOrderAsked) {
    Listener listener;
    modes_->addNotify(&listener);
    std::vector<int> asked;
    for (int i = 0; i < 200; ++i) {
        const int mode = i % 2 == 0 ? WorkMode_Online : WorkMode_Offline;
        ASSERT_EQ(0, modes_->changeWorkMode(mode));
        asked.push_back(mode);
    }
    // The end of the context waits for every switch asked.
    UserContextMgr::releaseInstance();
    EXPECT_EQ(asked, listener.asked());
}

TEST_F(WorkModeMgrTest, ManySwitchRequestsThenTheEndOfTheContextLeaveNoThread) {
    UserContextMgr::releaseInstance();
    const int before = threadCount();
    UserContextMgr* registry = UserContextMgr::getInstance();
    UserContext* main = registry->createUserContext(kMainWindow);
    ASSERT_EQ(0, testAccountOf(main)->signIn("alice", "alice-pass"));
    ASSERT_EQ(0, main->getAsyncTaskMgr()->init());
    WorkModeMgr* modes = main->getWorkmodeMgr();
    std::vector<std::thread> requesters;
    for (int t = 0; t < 8; ++t) {
        requesters.emplace_back([modes, t] {
            for (int i = 0; i < 25; ++i) modes->changeWorkMode((i + t) % 4);
        });
    }
    for (auto& requester : requesters) requester.join();
    UserContextMgr::releaseInstance();
    EXPECT_TRUE(waitFor([&] { return threadCount() <= before; }))
        << threadCount() << " threads, " << before << " before";
}

// The server goes away for three detection periods while a worker keeps making requests, then
// serves again: offline after the first failed pass, online after the first good one; the
// transfer manager is asked exactly those switches and a window learns the mode after each.
TEST_F(WorkModeMgrTest, AnOutageTakesTheSessionOfflineAndBackOnline) {
    ASSERT_EQ(0, first()->getAsyncTaskMgr()->init());
    // Registered after the transfer manager, it hears what the manager accepted.
    Listener transfers;
    modes_->addNotify(&transfers);
    RecordingWindow window;
    first()->getNotifyMgr()->addNotifyWnd(window.handle());
    zplat::setClockSpeed(100);  // a detection period is 0.6 s, the worker's 10 s are 0.1 s
    ASSERT_TRUE(switchTo(WorkMode_Online, WorkMode_Online));
    std::atomic<bool> stop{false};
    std::thread worker([&] {
        NetworkMgr* network = first()->getNetworkMgr();
        while (!stop.load()) {
            RestClient* client = network->getRestClient(RestClient_Plain);
            {
                ConnectionGuarder guard(first(), client);
                StorageUserInfo info;
                client->getCurUserInfo(kAlice, info);
            }
            zplat::clockSleep(zplat::ClockDuration(10000));
        }
    });
    cloud().stop();
    const int64_t cut = zplat::clockNowMs();
    const bool offline =
        waitFor([&] { return modes_->getWorkMode() == WorkMode_Offline; }, std::chrono::seconds(20));
    const int64_t wentOffline = zplat::clockNowMs();
    // Three periods of the clock without a server.
    while (zplat::clockNowMs() < cut + 180000) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(cloud().restart());
    const int64_t back = zplat::clockNowMs();
    const bool online =
        waitFor([&] { return modes_->getWorkMode() == WorkMode_Online; }, std::chrono::seconds(20));
    const int64_t cameBack = zplat::clockNowMs();
    stop = true;
    worker.join();
    ASSERT_TRUE(offline);
    ASSERT_TRUE(online);
    // The first pass after the cut fails (its tries and pauses take a few seconds of the clock);
    // the first pass after the return succeeds. The bound is the start of the second pass: on the
    // fast clock a loaded machine stretches the first pass by seconds of clock time.
    EXPECT_LT(wentOffline - cut, 2 * 60000);
    EXPECT_LT(cameBack - back, 2 * 60000);
    EXPECT_EQ((std::vector<int>{WorkMode_Online, WorkMode_Offline, WorkMode_Online}), transfers.asked());
    // The window was told the mode in force after every switch, in order: online, offline for
    // each pass without the server, online again. The running transfer manager posts its speeds
    // (206) to the same window.
    auto modesTold = [&] {
        std::vector<std::u16string> out;
        for (const auto& got : window.received()) {
            if (got.number == 213) out.push_back(got.strings[0]);
        }
        return out;
    };
    // Offline is told once per pass without the server, so the count alone does not say that the
    // last switch's notification is in: wait for the mode in force at the end.
    ASSERT_TRUE(waitFor([&] {
        const auto told = modesTold();
        return told.size() >= 3 && told.back() == u"0";
    }));
    const std::vector<std::u16string> told = modesTold();
    ASSERT_GE(told.size(), 3u);
    EXPECT_EQ(u"0", told.front());
    EXPECT_EQ(u"0", told.back());
    for (size_t i = 1; i + 1 < told.size(); ++i) EXPECT_EQ(u"1", told[i]) << i;
}

}  // namespace
