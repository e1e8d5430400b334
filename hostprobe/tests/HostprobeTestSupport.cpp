/*
 * Feeds a scripted host to the code under test and lets a test wait for what comes back. A
 * HostScript puts adapter and power text where an environment variable points, the fixture
 * registers a recording window for the session's notifications, and the wait helpers poll in real
 * time until the watch or the window has caught up. Tests write the script first, then start or
 * signal the watch, then count numbers.
 */
#include "hostprobe/tests/HostprobeTestSupport.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "common/session/NotifyMgr.h"
#include "hostprobe/CCHostprobeMgr.h"
#include "platform/clock/Clock.h"
#include "platform/hostinfo/HostScript.h"

namespace hostprobetest {

// env_ is built from dir_, so dir_ must stay declared before it in the class.
HostScript::HostScript() : env_("ZIVRA_HOST_SCRIPT", dir_.sub("host.script")) {}

void HostScript::write(const std::vector<Adapter>& adapters, const std::string& moreSections) {
    std::ostringstream text;
    if (adapters.empty()) text << "[adapters]\n";
    for (const Adapter& a : adapters)
        text << "[adapter]\nname = " << a.name << "\ntype = " << a.type << "\nstatus = " << a.status << "\n";
    text << moreSections;
    // The temporary file sits in the same folder, which keeps the rename within one file system.
    const std::string temporary = dir_.sub("host.script.new");
    ASSERT_TRUE(testkit::writeFile(temporary, text.str()));
    ASSERT_EQ(0, std::rename(temporary.c_str(), dir_.sub("host.script").c_str()));
}

std::string powerSection(int acLineStatus, int batteryLifePercent, int batteryFlag) {
    return "[power]\nACLineStatus = " + std::to_string(acLineStatus) +
           "\nBatteryFlag = " + std::to_string(batteryFlag) +
           "\nBatteryLifePercent = " + std::to_string(batteryLifePercent) + "\nBatteryLifeTime = 3600\n";
}

bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!condition()) {
        // One last look at the deadline catches a condition that came true during the final sleep.
        if (std::chrono::steady_clock::now() >= end) return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

bool waitForRequest(bool advanceClock, std::chrono::milliseconds deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (zplat::pendingAddressChangeRequests() == 0) {
        if (std::chrono::steady_clock::now() >= end) return false;
        if (advanceClock) zplat::clockAdvance(zplat::ClockDuration(250));
        std::this_thread::sleep_for(std::chrono::milliseconds(advanceClock ? 15 : 2));
    }
    return true;
}

// The old request must be gone once the signal returns, or the wait would be satisfied by it.
bool signalAndWait() {
    zplat::signalAddressChange();
    return waitForRequest(false);
}

void HostprobeTest::SetUp() {
    sessiontest::SessionTest::SetUp();
    ASSERT_TRUE(signIn());
    window_.reset(new sessiontest::RecordingWindow());
    ASSERT_NE(0, window_->handle());
    first()->getNotifyMgr()->addNotifyWnd(window_->handle());
    script_.reset(new HostScript());
}

void HostprobeTest::TearDown() {
    // The manager stops first, while the session, window and script still exist.
    CCHostprobeMgr::releaseInstance();
    sessiontest::SessionTest::TearDown();
    window_.reset();
    script_.reset();
}

std::vector<int> HostprobeTest::numbers() {
    std::vector<int> got;
    for (const auto& r : window_->received())
        if (r.number != kSentinel) got.push_back(r.number);
    return got;
}

int HostprobeTest::count(int number) {
    int n = 0;
    for (int got : numbers()) n += got == number ? 1 : 0;
    return n;
}

bool HostprobeTest::settle() {
    // Earlier sentinels stay in the window's record, so a second call starts at 1 and waits for 2.
    int sentinels = 0;
    for (const auto& r : window_->received()) sentinels += r.number == kSentinel ? 1 : 0;
    NotifyMsg msg;
    msg.number = kSentinel;
    first()->getNotifyMgr()->notify(msg);
    return waitFor([&] {
        int now = 0;
        for (const auto& r : window_->received()) now += r.number == kSentinel ? 1 : 0;
        return now > sentinels;
    });
}

bool HostprobeTest::waitForCount(int number, int expected) {
    // Overshooting fails: with 3 received and 2 expected, the wait ends at once and the result is
    // false.
    return waitFor([&] { return count(number) >= expected; }) && count(number) == expected;
}

std::string HostprobeTest::logText() {
    // A log that cannot be opened yields an empty string.
    std::ifstream in(sub("local/Zivra/Hostprobe.log"));
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace hostprobetest
