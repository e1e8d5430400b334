// Acceptance runs of the session: token upkeep over many hours of the clock, the context
// registry under racing lookups, and the client factory under many borrowing threads. Reduced
// sizes by default; ZIVRA_STRESS_FULL=1 runs them at full size.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "cloudwire/client/RestClient.h"
#include "cloudwire/model/Configure.h"
#include "common/session/ConfigureMgr.h"
#include "common/session/ConnectionGuarder.h"
#include "common/session/CredentialMgr.h"
#include "common/session/FilterMgr.h"
#include "common/session/NetworkMgr.h"
#include "common/session/NotifyMgr.h"
#include "common/session/UserContext.h"
#include "common/session/UserContextMgr.h"
#include "platform/clock/Clock.h"
#include "tools/testkit/StressSize.h"
#include "tools/testkit/session/RecordingWindow.h"
#include "tools/testkit/session/SessionTestSupport.h"
#include "tools/testkit/session/TestUserInfoMgr.h"
#include "tools/testkit/session/VeltSupport.h"

using namespace sessiontest;

namespace {

using SessionStressTest = SessionTest;

// A token of six minutes is renewed a minute after each renewal (five minutes before its end).
// The upkeep is asked every ten seconds of both clocks, as often as the detection would at its
// fastest; each renewal must reach the server exactly once, exactly when it is due.
TEST_F(SessionStressTest, HoursOfUpkeepRenewTheTokenExactlyWhenDue) {
    ASSERT_TRUE(signIn());
    CredentialMgr* credentials = first()->getCredentialMgr();
    TestUserInfoMgr* account = testAccountOf(first());
    const int hours = testkit::stressSize(20, 2);
    const int64_t stepMs = 10000;
    const int64_t steps = hours * 3600000LL / stepMs;
    const int64_t failAt = steps / 2;  // one scripted renewal failure half way
    cloud().clearJournal();
    int expected = 0;
    int64_t sinceStored = 0;
    const int reLoginsBefore = account->reLoginCount();
    const auto start = std::chrono::steady_clock::now();
    for (int64_t step = 1; step <= steps; ++step) {
        zplat::clockAdvance(zplat::ClockDuration(stepMs));
        ASSERT_TRUE(cloud().advanceClock(stepMs / 1000));
        sinceStored += stepMs;
        const bool due = sinceStored >= 60000;
        if (due && step >= failAt && account->reLoginCount() == reLoginsBefore) {
            scriptReply("PUT", "/uam/api/v2/token", 503, "scripted outage");
        }
        ASSERT_EQ(0, credentials->updateCredentialInfo()) << "step " << step;
        if (due) {
            ++expected;
            sinceStored = 0;
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(reLoginsBefore + 1, account->reLoginCount()) << "the failed renewal signed in once";
    EXPECT_EQ(expected, cloud().countRequests("/uam/api/v2/token"));
    // The token in force after all those hours is one the server accepts.
    RestClient* client = first()->getNetworkMgr()->getRestClient(RestClient_Plain);
    ConnectionGuarder guard(first(), client);
    StorageUserInfo info;
    EXPECT_EQ(0, client->getCurUserInfo(kAlice, info));
    std::printf("upkeep: %d hours of the clock, %d renewals, %.1f s\n", hours, expected, seconds);
}

// Many threads ask at once for the contexts of team spaces and share owners: one context each,
// one manager of each kind per context, the session-wide ones shared, and each membership page
// asked once per lookup.
TEST_F(SessionStressTest, RacingLookupsMakeOneContextEach) {
    ASSERT_TRUE(signIn());
    const int threads = 32;
    const int teams = 20;
    const int owners = 20;
    const int rounds = testkit::stressSize(10, 2);
    std::vector<UserContextId> wanted;
    for (int i = 0; i < teams; ++i) {
        wanted.push_back(UserContextId{kFirstTeamspace + 50 * i + 3, 0, UserContext_Teamspace, L"t"});
    }
    for (int i = 0; i < owners; ++i)
        wanted.push_back(UserContextId{20000 + i, 0, UserContext_ShareUser, L"o"});
    cloud().clearJournal();
    std::mutex mutex;
    std::map<int64_t, std::set<UserContext*>> seen;
    std::map<int64_t, std::set<void*>> managers;  // per context: the session-wide managers it answered
    std::atomic<int> ready{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            ++ready;
            while (ready.load() < threads) std::this_thread::yield();
            for (int round = 0; round < rounds; ++round) {
                for (size_t i = 0; i < wanted.size(); ++i) {
                    const UserContextId& id = wanted[(i + t) % wanted.size()];
                    UserContext* context = UserContextMgr::getInstance()->getUserContext(id);
                    void* own[] = {context ? context->getUserInfoMgr() : nullptr,
                                   context ? context->getConfigureMgr() : nullptr,
                                   context ? context->getPathMgr() : nullptr,
                                   context ? context->getSysConfigureMgr() : nullptr};
                    std::lock_guard<std::mutex> guard(mutex);
                    seen[id.id].insert(context);
                    for (void* m : own) managers[id.id].insert(m);
                }
            }
        });
    }
    for (auto& worker : workers) worker.join();
    for (const UserContextId& id : wanted) {
        SCOPED_TRACE(id.id);
        ASSERT_EQ(1u, seen[id.id].size());
        UserContext* context = *seen[id.id].begin();
        ASSERT_NE(nullptr, context);
        EXPECT_EQ(4u, managers[id.id].size()) << "one of each manager";
        EXPECT_EQ(first()->getNotifyMgr(), context->getNotifyMgr());
        EXPECT_EQ(first()->getNetworkMgr(), context->getNetworkMgr());
        EXPECT_EQ(first()->getAsyncTaskMgr(), context->getAsyncTaskMgr());
        EXPECT_EQ(first()->getWorkmodeMgr(), context->getWorkmodeMgr());
    }
    // Each lookup of a team space asked every page once, and no lookup ran twice.
    std::map<int64_t, int> pages;
    for (const Json::Value& entry : cloud().journal()) {
        if (entry["path"].asString().find("/teamspaces/items") == std::string::npos) continue;
        const std::string body = entry["body"].asString();
        const size_t at = body.find("\"offset\"");
        ASSERT_NE(std::string::npos, at);
        pages[std::atoll(body.c_str() + body.find(':', at) + 1)]++;
    }
    EXPECT_EQ(static_cast<size_t>((kTeamspaceCount + 99) / 100), pages.size());
    for (const auto& page : pages) EXPECT_EQ(teams, page.second) << "offset " << page.first;
}

// Many threads borrow plain, upload and download clients, each making a real request, while a
// sampler asks for the speeds and checks the spread limits: the limits of the live clients of a
// kind never add up to more than the pool, and after the last speed query no client is left.
TEST_F(SessionStressTest, ManyBorrowersKeepTheLimitsWithinThePool) {
    ASSERT_TRUE(signIn());
    NetworkMgr* network = first()->getNetworkMgr();
    SpeedLimitConfig& pool = first()->getConfigureMgr()->getConfigure()->PooledSpeedLimit;
    pool.UseSpeedLimit = true;
    pool.MaxUploadSpeed = 1600000;
    pool.MaxDownloadSpeed = 800000;
    const int threads = 16;
    const int borrowings = testkit::stressSize(10000, 150);
    std::atomic<bool> done{false};
    std::atomic<int> failures{0};
    std::atomic<int> overPool{0};
    std::atomic<int> samples{0};
    std::thread sampler([&] {
        while (!done.load()) {
            int64_t upload = 0, download = 0;
            for (const NetworkClientRecord& r : listNetworkClients(network)) {
                if (r.released) continue;
                if (r.kind == RestClient_Upload) upload += r.speedLimit;
                if (r.kind == RestClient_Download) download += r.speedLimit;
            }
            if (upload > pool.MaxUploadSpeed || download > pool.MaxDownloadSpeed) ++overPool;
            network->getUploadSpeed();
            network->getDownloadSpeed();
            // The upkeep the detection thread does: a full run outlasts the token.
            first()->getCredentialMgr()->updateCredentialInfo();
            ++samples;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            for (int i = 0; i < borrowings; ++i) {
                RestClient* client = network->getRestClient((i + t) % 3);
                ConnectionGuarder guard(first(), client);
                StorageUserInfo info;
                if (client->getCurUserInfo(kAlice, info) != 0) ++failures;
            }
        });
    }
    for (auto& worker : workers) worker.join();
    done = true;
    sampler.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(0, failures.load());
    EXPECT_EQ(0, overPool.load());
    EXPECT_GT(samples.load(), 0);
    network->getUploadSpeed();
    network->getDownloadSpeed();
    EXPECT_TRUE(listNetworkClients(network).empty());
    std::printf("borrowers: %d threads x %d borrowings with a real request each, %.1f s, %d samples\n",
                threads, borrowings, seconds, samples.load());
}

// Notifications with random strings up to the slot's limit reach a window of this process and one
// of a second process byte-identical and in order, while a third window stops pumping for a
// minute of the clock and a fourth is destroyed; then the session ends without a thread left.
TEST_F(SessionStressTest, NotificationsReachEveryWindowWhileOthersHangOrGo) {
    // The platform serves the windows of this process to others on a thread of its own, from the
    // first window on: that one is no thread of the session.
    { RecordingWindow warmUp; }
    const int before = threadCount();
    ASSERT_TRUE(signIn());
    NotifyMgr* notify = first()->getNotifyMgr();
    ASSERT_NE(nullptr, notify);
    zplat::setClockSpeed(50);  // a 5 s time-out takes 0.1 s, a minute 1.2 s
    std::filesystem::create_directories(sub("peer"));
    const int messages = testkit::stressSize(10000, 300);
    std::vector<uint64_t> digests;
    {
        RecordingWindow local(false), hung(false), gone(false);
        PeerWindow peer(sub("peer"));
        ASSERT_NE(0, peer.handle());
        for (int64_t window : {local.handle(), peer.handle(), hung.handle(), gone.handle()}) {
            notify->addNotifyWnd(window);
        }
        hung.hold();
        const int64_t holdEnd = zplat::clockNowMs() + 60000;
        std::atomic<bool> released{false};
        std::thread releaser([&] {
            while (zplat::clockNowMs() < holdEnd) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            hung.release();
            released = true;
        });
        std::mt19937 random(20261217);
        std::uniform_int_distribution<int> length(0, 0x7FFF);
        std::uniform_int_distribution<int> character(1, 0xD7FF);
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < messages; ++i) {
            if (i == messages / 10) gone.destroy();
            std::vector<std::wstring> strings(8);
            for (auto& text : strings) {
                text.resize(static_cast<size_t>(length(random)));
                for (auto& c : text) c = static_cast<wchar_t>(character(random));
            }
            digests.push_back(blockDigest(expectedBlock(strings).data(), 0x80000));
            notify->notify(NotifyMsg(1000 + i, strings[0], strings[1], strings[2], strings[3], strings[4],
                                     strings[5], strings[6], strings[7]));
            // Keep the queue short: each message holds up to a megabyte until it is delivered.
            while (static_cast<int>(local.count()) < i - 32)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(local.waitForCount(messages, 300));
        ASSERT_TRUE(peer.waitForCount(messages, 300));
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        releaser.join();
        EXPECT_TRUE(released.load());
        const auto here = local.received();
        const auto there = peer.lines();
        ASSERT_EQ(static_cast<size_t>(messages), here.size());
        ASSERT_EQ(static_cast<size_t>(messages), there.size());
        int wrong = 0;
        for (int i = 0; i < messages; ++i) {
            if (here[i].number != 1000 + i || here[i].digest != digests[i]) ++wrong;
            if (there[i].number != 1000 + i || there[i].bytes != 0x80000u || there[i].digest != digests[i])
                ++wrong;
        }
        EXPECT_EQ(0, wrong);
        std::printf("notifications: %d to two windows, one in a second process, %.1f s\n", messages, seconds);
    }
    UserContextMgr::releaseInstance();
    EXPECT_TRUE(waitFor([&] { return threadCount() <= before; }))
        << threadCount() << " threads, " << before << " before";
}

// Many threads check many paths against the test check library with the other product present:
// every answer right and every result given back; without the library, or with one that others
// may change, every checked file is held back; on a network where the check does not apply the
// library is never called.
TEST_F(SessionStressTest, ManyCheckersGetEveryAnswerRight) {
    VeltSetup setup(root());
    ASSERT_TRUE(setup.installLibrary("good"));
    ASSERT_TRUE(setup.installProduct(true));
    const int threads = 8;
    const int paths = testkit::stressSize(10000, 500);
    // What the path is, and whether it must be held back with a working library.
    auto pathOf = [](int t, int i, bool& classified) {
        static const wchar_t* const kinds[] = {L"classified.docx", L"plain.docx",      L"classified.png",
                                               L"plain.txt",       L"unanswered.xlsx", L"classified.PNG"};
        const int kind = (t * 7 + i) % 6;
        classified = kind == 0 || kind == 4 || kind == 5;
        return L"C:\\work\\" + std::to_wstring(t) + L"-" + std::to_wstring(i) + L"-" + kinds[kind];
    };
    auto run = [&](int networkType, std::function<bool(int, bool)> expected) {
        UserContextMgr::releaseInstance();
        UserContext* context = UserContextMgr::getInstance()->createUserContext(kMainWindow);
        testAccountOf(context)->setNetworkType(networkType);
        FilterMgr* filter = context->getFilterMgr();
        std::atomic<int> wrong{0};
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t) {
            workers.emplace_back([&, t] {
                for (int i = 0; i < paths; ++i) {
                    bool classified = false;
                    const std::wstring path = pathOf(t, i, classified);
                    if (filter->isVelt(path) != expected((t * 7 + i) % 6, classified)) ++wrong;
                }
            });
        }
        for (auto& worker : workers) worker.join();
        return wrong.load();
    };
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(0, run(2, [](int, bool classified) { return classified; }));
    const ScrutinStats used = setup.stats();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The .png files are never checked; "unanswered" ones get no result to give back.
    int skipped = 0, unanswered = 0;
    for (int t = 0; t < threads; ++t) {
        for (int i = 0; i < paths; ++i) {
            skipped += (t * 7 + i) % 6 == 2;
            unanswered += (t * 7 + i) % 6 == 4;
        }
    }
    EXPECT_EQ(threads * paths - skipped, used.checks);
    EXPECT_EQ(used.checks - unanswered, used.releases) << "one ReleaseMemory per result";
    EXPECT_EQ(0, used.outstanding);
    // Where the library cannot answer, every checked file is held back.
    auto heldIfChecked = [](int kind, bool) { return kind != 2; };
    ASSERT_TRUE(setup.removeLibrary());
    EXPECT_EQ(0, run(9, heldIfChecked));
    ASSERT_TRUE(setup.installLibrary("good", 0664));
    EXPECT_EQ(0, run(2, heldIfChecked));
    // Where the check does not apply the library is never called.
    ASSERT_TRUE(setup.installLibrary("good"));
    EXPECT_EQ(0, run(1, [](int, bool) { return false; }));
    EXPECT_EQ(0, setup.stats().checks);
    UserContextMgr::releaseInstance();
    std::printf("classified check: %d threads x %d paths, %d checks, %.1f s\n", threads, paths, used.checks,
                seconds);
}

}  // namespace
