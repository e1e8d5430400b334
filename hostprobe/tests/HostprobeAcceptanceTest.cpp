// The watch as the main program lives with it: a long script of adapter states, a real interface
// going down in a network namespace of its own, and the power line switched under a reader.
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "common/session/IWorkModeChangeNotify.h"
#include "common/session/WorkModeMgr.h"
#include "hostprobe/CCHostprobeMgr.h"
#include "hostprobe/tests/HostprobeTestSupport.h"
#include "platform/clock/Clock.h"
#include "platform/hostinfo/HostScript.h"
#include "platform/kobj/KernelObjects.h"
#include "platform/process/Process.h"
#include "platform/win/Handle.h"

using namespace hostprobetest;

namespace {

const int kWirelessOnly = 262;
const int kBattery = 250;
const int kWorkMode = 213;

// A work-mode listener that answers as it is told and counts the offline requests it was asked.
class ModeListener : public IWorkModeChangeNotify {
public:
    int changeWorkMode(const int& mode) override {
        if (mode == WorkMode_Offline) ++offlineAsked;
        return answer.load();
    }
    std::atomic<int> answer{0};
    std::atomic<int> offlineAsked{0};
};

enum class Connections { Wired, WirelessOnly, Both, NoneDown, NoAdapter };

bool nothingWorks(Connections c) { return c == Connections::NoneDown || c == Connections::NoAdapter; }

// The adapters of a state, drawn from the kinds each state allows.
std::vector<Adapter> adaptersOf(Connections state, std::mt19937& random) {
    const int wireless[] = {71, 237, 243, 244};
    const int wired[] = {6, 23, 1};
    const int up[] = {3, 4, 5};
    const int down[] = {0, 1, 2};
    auto pick = [&](const int* values, int n) {
        return values[std::uniform_int_distribution<int>(0, n - 1)(random)];
    };
    std::vector<Adapter> adapters;
    switch (state) {
        case Connections::Wired:
            adapters.push_back({"eth0", pick(wired, 3), pick(up, 3)});
            adapters.push_back({"wlan0", pick(wireless, 4), pick(down, 3)});
            break;
        case Connections::WirelessOnly:
            adapters.push_back({"eth0", pick(wired, 3), pick(down, 3)});
            adapters.push_back({"wlan0", pick(wireless, 4), pick(up, 3)});
            break;
        case Connections::Both:
            adapters.push_back({"wlan0", pick(wireless, 4), pick(up, 3)});
            adapters.push_back({"eth0", pick(wired, 3), pick(up, 3)});
            break;
        case Connections::NoneDown:
            adapters.push_back({"eth0", pick(wired, 3), pick(down, 3)});
            adapters.push_back({"wlan0", pick(wireless, 4), pick(down, 3)});
            break;
        case Connections::NoAdapter:
            break;
    }
    return adapters;
}

class HostprobeAcceptanceTest : public HostprobeTest {};

TEST_F(HostprobeAcceptanceTest, AScriptOfAdapterStatesBringsExactlyTheNotificationsItShould) {
    ModeListener listener;
    WorkModeMgr* modes = first()->getWorkmodeMgr();
    ASSERT_NE(nullptr, modes);
    modes->addNotify(&listener);
    ASSERT_EQ(0, modes->changeWorkMode(WorkMode_Online));
    ASSERT_TRUE(waitFor([&] { return modes->getWorkMode() == WorkMode_Online; }));
    ASSERT_TRUE(waitForCount(kWorkMode, 1));
    // From now on every offline request is asked and refused, so the session stays online and
    // each request shows as one question and one 213.
    listener.answer.store(1);
    const int baseline213 = count(kWorkMode);

    const unsigned seed = std::random_device()();
    std::cout << "seed " << seed << "\n";
    std::mt19937 random(seed);
    const Connections all[] = {Connections::Wired, Connections::WirelessOnly, Connections::Both,
                               Connections::NoneDown, Connections::NoAdapter};
    const int states = 60;
    int expected262 = 0;
    int expectedOffline = 0;
    Connections last = Connections::NoneDown;
    for (int i = 0; i < states; ++i) {
        const Connections now = all[std::uniform_int_distribution<int>(0, 4)(random)];
        SCOPED_TRACE("state " + std::to_string(i) + " of kind " + std::to_string(static_cast<int>(now)));
        script_->write(adaptersOf(now, random), powerSection(1, 255));
        if (i == 0) {
            // The start judges what it finds: only wireless tells 262, nothing working goes offline.
            ASSERT_NE(nullptr, CCHostprobeMgr::getInstance());
            ASSERT_TRUE(waitForRequest(true));
            expected262 += now == Connections::WirelessOnly ? 1 : 0;
            expectedOffline += nothingWorks(now) ? 1 : 0;
        } else {
            ASSERT_TRUE(signalAndWait());
            expected262 += now == Connections::WirelessOnly && last != Connections::WirelessOnly ? 1 : 0;
            expectedOffline += nothingWorks(now) && !nothingWorks(last) ? 1 : 0;
        }
        last = now;
        ASSERT_TRUE(waitForCount(kWirelessOnly, expected262));
        ASSERT_TRUE(waitFor([&] { return listener.offlineAsked.load() >= expectedOffline; }));
        ASSERT_EQ(expectedOffline, listener.offlineAsked.load());
        ASSERT_TRUE(waitForCount(kWorkMode, baseline213 + expectedOffline));
    }
    ASSERT_TRUE(settle());
    EXPECT_EQ(expected262, count(kWirelessOnly));
    EXPECT_EQ(baseline213 + expectedOffline, count(kWorkMode));
    EXPECT_EQ(static_cast<size_t>(expected262 + baseline213 + expectedOffline), numbers().size())
        << "nothing else arrives";
    EXPECT_EQ(WorkMode_Online, modes->getWorkMode());
    std::cout << expected262 << " times 262, " << expectedOffline << " offline requests\n";
    CCHostprobeMgr::releaseInstance();
}

int run(const std::vector<std::string>& command) {
    std::vector<std::string> args(command.begin() + 1, command.end());
    HANDLE process = zplat::startProcess(command[0], args);
    if (process == nullptr) return -1;
    DWORD code = 1;
    WaitForSingleObject(process, 30000);
    GetExitCodeProcess(process, &code);
    CloseHandle(process);
    return static_cast<int>(code);
}

TEST_F(HostprobeAcceptanceTest, TheOnlyInterfaceGoingDownTakesTheSessionOffline) {
    if (geteuid() != 0) GTEST_SKIP() << "a network namespace of its own needs root";
    ModeListener listener;
    WorkModeMgr* modes = first()->getWorkmodeMgr();
    modes->addNotify(&listener);
    ASSERT_EQ(0, modes->changeWorkMode(WorkMode_Online));
    ASSERT_TRUE(waitFor([&] { return modes->getWorkMode() == WorkMode_Online; }));
    script_.reset();  // the system's own interfaces, not a script

    std::string skipped;
    // The manager is made on a thread that moved into a fresh network namespace, so that its watch
    // (and everything it starts) lives there; the namespace goes with the process.
    std::thread inside([&] {
        if (unshare(CLONE_NEWNET) != 0) {
            skipped = "no network namespace can be made here";
            return;
        }
        const std::string name = "zivra0";
        if (run({"ip", "link", "add", name, "type", "dummy"}) != 0 &&
            run({"ip", "link", "add", name, "type", "ifb"}) != 0) {
            skipped = "neither dummy nor ifb interfaces can be made here (or ip is missing)";
            return;
        }
        ASSERT_EQ(0, run({"ip", "link", "set", "dev", name, "up"}));
        ASSERT_NE(nullptr, CCHostprobeMgr::getInstance());
        ASSERT_TRUE(waitForRequest(true));
        ASSERT_EQ(WorkMode_Online, modes->getWorkMode()) << "a working interface keeps the session online";
        ASSERT_EQ(0, run({"ip", "link", "set", "dev", name, "down"}));
        const auto down = std::chrono::steady_clock::now();
        EXPECT_TRUE(
            waitFor([&] { return modes->getWorkMode() == WorkMode_Offline; }, std::chrono::seconds(5)));
        const auto offlineAfter = std::chrono::steady_clock::now() - down;
        EXPECT_LT(offlineAfter, std::chrono::seconds(1));
        std::cout << "offline after "
                  << std::chrono::duration_cast<std::chrono::milliseconds>(offlineAfter).count() << " ms\n";
        // The watch asks for the next change again; stopping it then is prompt.
        ASSERT_TRUE(waitForRequest(false));
        const auto stop = std::chrono::steady_clock::now();
        CCHostprobeMgr::releaseInstance();
        const auto stopped = std::chrono::steady_clock::now() - stop;
        EXPECT_LT(stopped, std::chrono::seconds(1));
        EXPECT_EQ(0u, zplat::pendingAddressChangeRequests());
        std::cout << "stopped after "
                  << std::chrono::duration_cast<std::chrono::milliseconds>(stopped).count() << " ms\n";
    });
    inside.join();
    if (!skipped.empty()) GTEST_SKIP() << skipped;
    EXPECT_EQ(1, listener.offlineAsked.load());
}

// Writes one value of a supply, put in place by a rename.
void writeValue(const std::string& folder, const std::string& name, const std::string& value) {
    ASSERT_TRUE(testkit::writeFile(folder + "/" + name + ".new", value + "\n"));
    ASSERT_EQ(0, std::rename((folder + "/" + name + ".new").c_str(), (folder + "/" + name).c_str()));
}

TEST_F(HostprobeAcceptanceTest, SwitchingThePowerLineUnderAReaderPostsOncePerChangeToBattery) {
    // A folder laid out like the kernel's list of power supplies: the mains adapter and a battery.
    const std::string supplies = sub("power_supply");
    std::filesystem::create_directories(supplies + "/AC");
    std::filesystem::create_directories(supplies + "/BAT0");
    writeValue(supplies + "/AC", "type", "Mains");
    writeValue(supplies + "/AC", "online", "1");
    writeValue(supplies + "/BAT0", "type", "Battery");
    writeValue(supplies + "/BAT0", "present", "1");
    writeValue(supplies + "/BAT0", "status", "Full");
    writeValue(supplies + "/BAT0", "capacity", "90");
    testkit::ScopedEnv moved("ZIVRA_POWER_SUPPLY_DIR", supplies);
    script_->write({{"eth0", 6, 5}});  // no power section: the folder decides

    CCHostprobeMgr* manager = CCHostprobeMgr::getInstance();
    ASSERT_NE(nullptr, manager);
    const int switches = 100;
    int changesToBattery = 0;
    for (int i = 0; i < switches; ++i) {
        const bool battery = i % 2 == 0;
        writeValue(supplies + "/AC", "online", battery ? "0" : "1");
        writeValue(supplies + "/BAT0", "status", battery ? "Discharging" : "Charging");
        changesToBattery += battery ? 1 : 0;
        // The watch's own power check falls somewhere in the run, racing these reads.
        zplat::clockAdvance(zplat::ClockDuration(100));
        const int expected = battery ? 0 : 1;
        ASSERT_TRUE(waitFor([&] { return manager->GetPowerInfo().ACLineStatus == expected; }))
            << "switch " << i;
        for (int k = 0; k < 3; ++k) EXPECT_EQ(expected, manager->GetPowerInfo().ACLineStatus);
    }
    ASSERT_TRUE(waitFor([&] { return manager->GetMachineType() != 255; }));
    EXPECT_EQ(1, manager->GetMachineType()) << "the battery's percentage is known";
    ASSERT_TRUE(waitForCount(kBattery, changesToBattery));
    ASSERT_TRUE(settle());
    EXPECT_EQ(changesToBattery, count(kBattery));
    EXPECT_EQ(static_cast<size_t>(changesToBattery), numbers().size()) << "nothing else arrives";
}

}  // namespace
