// The manager against a signed-in session: what the watch tells at its start and after address
// changes, the power record and 250, the machine type, stopping, the combined record and the log.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "common/session/UserContextMgr.h"
#include "common/session/WorkModeMgr.h"
#include "hostprobe/CCHostprobeMgr.h"
#include "hostprobe/CCHostprobeMgrImpl.h"
#include "hostprobe/tests/HostprobeTestSupport.h"
#include "platform/clock/Clock.h"
#include "platform/hostinfo/HostScript.h"

using namespace hostprobetest;

namespace {

const int kWirelessOnly = 262;
const int kBattery = 250;
const int kWorkMode = 213;  // what an offline request brings to the window

// An adapter is given by name, interface type and operational status: type 6 is wired Ethernet and
// status 5 operational.
const std::vector<Adapter> kWired = {{"eth0", 6, 5}};
// The wired adapter is listed but has status 2, which is not up, so only the wireless link works.
const std::vector<Adapter> kWifi = {{"wlan0", 71, 5}, {"eth0", 6, 2}};
const std::vector<Adapter> kBoth = {{"eth0", 6, 5}, {"wlan0", 71, 4}};
// Adapters exist but neither status counts as up; the watch must treat this like having no adapter
// at all.
const std::vector<Adapter> kNoneDown = {{"eth0", 6, 0}, {"wlan0", 71, 2}};
const std::vector<Adapter> kNoAdapter = {};
// On mains with an unknown battery percentage, so the power check adds no 250 to the counts of the
// network tests.
const std::string kMains = powerSection(1, 255, 128);

class CCHostprobeMgrTest : public HostprobeTest {};

// Starts a new manager for each row and checks what its first reading of the adapters sends to the
// session.
TEST_F(CCHostprobeMgrTest, TheStartStateDecidesWhatTheWatchTellsFirst) {
    struct Row {
        const char* what;
        std::vector<Adapter> adapters;
        int wirelessOnly;
        int offline;
    };
    const Row rows[] = {
        {"wired", kWired, 0, 0},
        {"wireless only", kWifi, 1, 0},
        {"mobile broadband, connecting", {{"wwan0", 243, 3}}, 1, 0},
        {"wired and wireless", kBoth, 0, 0},
        {"every adapter down", kNoneDown, 0, 1},
        {"no adapter at all", kNoAdapter, 0, 1},
    };
    // Running totals over all rows, since the window keeps what earlier rows brought: wireless is
    // 1 after the second row and 2 after the third, offline 1 after the fifth and 2 after the
    // sixth.
    int wireless = 0;
    int offline = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Written before the manager exists, because the watch reads the adapters as soon as it
        // starts.
        script_->write(row.adapters, kMains);
        ASSERT_NE(nullptr, CCHostprobeMgr::getInstance());
        ASSERT_TRUE(waitForRequest(true));
        wireless += row.wirelessOnly;
        offline += row.offline;
        EXPECT_TRUE(waitForCount(kWirelessOnly, wireless));
        EXPECT_TRUE(waitForCount(kWorkMode, offline));
        // The waits above allow for messages still on their way; once things have settled, the
        // exact counts catch a message too many.
        ASSERT_TRUE(settle());
        EXPECT_EQ(wireless, count(kWirelessOnly));
        EXPECT_EQ(offline, count(kWorkMode));
        EXPECT_EQ(static_cast<size_t>(wireless + offline), numbers().size()) << "nothing else arrives";
        // Ends this row's watch so that the next starts with no remembered connections. Without it
        // the mobile broadband row would follow wi-fi as still wireless only and bring no second
        // 262.
        CCHostprobeMgr::releaseInstance();
    }
}

// Leads one manager through a chain of adapter states, so the order of the steps matters: each
// expectation depends on the step before.
TEST_F(CCHostprobeMgrTest, EachAddressChangeIsJudgedAgainstTheLastState) {
    struct Step {
        const char* what;
        std::vector<Adapter> adapters;
        int wirelessOnly;  // 262 expected at this step
        int offline;       // offline request expected at this step
    };
    // Only a change into a state tells something. Wi-fi to another wireless kind stays wireless
    // only and expects 0, while wired and wireless together to wi-fi alone expects one 262.
    // Adapters down to adapters gone is still nothing up, but wired to adapters gone expects an
    // offline request. The totals end at four 262s and two offline requests.
    const Step steps[] = {
        {"start on wi-fi", kWifi, 1, 0},
        {"still on wi-fi", kWifi, 0, 0},
        {"another wireless kind only", {{"wimax0", 237, 5}}, 0, 0},
        {"cable plugged in", kBoth, 0, 0},
        {"wi-fi alone again", kWifi, 1, 0},
        {"wired alone", kWired, 0, 0},
        {"mobile broadband alone", {{"wwan1", 244, 5}}, 1, 0},
        {"everything unplugged", kNoneDown, 0, 1},
        {"still nothing", kNoneDown, 0, 0},
        {"adapters gone", kNoAdapter, 0, 0},
        {"wired back", kWired, 0, 0},
        {"adapters gone from wired", kNoAdapter, 0, 1},
        {"wi-fi from nothing", kWifi, 1, 0},
    };
    int wireless = 0;
    int offline = 0;
    bool started = false;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        script_->write(step.adapters, kMains);
        // The first state is picked up by the watch's start; each later one needs a signalled
        // address change, after the new adapters are written, to be read.
        if (!started) {
            ASSERT_NE(nullptr, CCHostprobeMgr::getInstance());
            ASSERT_TRUE(waitForRequest(true));
            started = true;
        } else {
            ASSERT_TRUE(signalAndWait());
        }
        wireless += step.wirelessOnly;
        offline += step.offline;
        // Waiting within the step makes sure its messages have come before the adapters change
        // again. A surplus shows in the total after the loop.
        EXPECT_TRUE(waitForCount(kWirelessOnly, wireless));
        EXPECT_TRUE(waitForCount(kWorkMode, offline));
    }
    ASSERT_TRUE(settle());
    EXPECT_EQ(static_cast<size_t>(wireless + offline), numbers().size()) << "nothing else arrives";
}

// Reads the power record through the manager under changing scripts and counts the 250s.
TEST_F(CCHostprobeMgrTest, LeavingMainsPowerPostsOnceAndTheRecordFollows) {
    struct Step {
        int acLine;
        int percent;
        int posts;  // 250 expected at this step
    };
    // The first read on battery posts; more reads on battery and the return to mains do not.
    const Step steps[] = {{1, 90, 0}, {1, 90, 0},    {0, 80, 1}, {0, 70, 0},
                          {1, 75, 0}, {255, 255, 0}, {0, 60, 1}};
    script_->write(kWired, kMains);
    CCHostprobeMgr* manager = CCHostprobeMgr::getInstance();
    ASSERT_NE(nullptr, manager);
    // Total of expected posts: 1 from the third step, where the line goes from 1 to 0, and 2 from
    // the last, where it goes from unknown to 0. Unknown to battery counts as leaving mains,
    // because only the new value and the difference are tested.
    int posts = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.acLine);
        // The arguments are line status, percentage and battery flag; the script is replaced
        // before the read so that this step's values are the ones found.
        script_->write(kWired, powerSection(step.acLine, step.percent, 2));
        const Hostprobe::str_Power_Info& power = manager->GetPowerInfo();
        EXPECT_EQ(step.acLine, power.ACLineStatus);
        EXPECT_EQ(step.percent, power.BatteryLifePercent);
        EXPECT_EQ(2, power.BatteryFlag);
        EXPECT_EQ(3600u, power.BatteryLifeTime);
        posts += step.posts;
        EXPECT_TRUE(waitForCount(kBattery, posts));
    }
    // Catches a late 250 that the waits in the loop would not notice.
    ASSERT_TRUE(settle());
    EXPECT_EQ(posts, count(kBattery));
}

// Checks that the machine type stays at its initial 255 until the watch has read the power status,
// then follows the battery percentage.
TEST_F(CCHostprobeMgrTest, TheMachineTypeWaitsForTheWatchsPowerCheck) {
    struct Row {
        int percent;
        int machineType;
    };
    // A known percentage, 55, gives type 1; the unknown value 255 gives type 0. The line is on
    // mains in both, so only the percentage decides.
    const Row rows[] = {{55, 1}, {255, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.percent);
        script_->write(kWired, powerSection(1, row.percent));
        CCHostprobeMgr* manager = CCHostprobeMgr::getInstance();
        ASSERT_NE(nullptr, manager);
        EXPECT_EQ(255, manager->GetMachineType()) << "the first check comes five seconds after the start";
        // Once the watch is waiting for an address change, its power check lies behind it, so the
        // type can be read without a race.
        ASSERT_TRUE(waitForRequest(true));
        EXPECT_EQ(row.machineType, manager->GetMachineType());
        CCHostprobeMgr::releaseInstance();
    }
}

TEST_F(CCHostprobeMgrTest, WithoutASessionTheWatchEndsAndNothingIsTold) {
    // Removed before the manager is made, so that the watch finds no default session from its very
    // start.
    ASSERT_EQ(0, registry()->removeUserContext(first()->id));
    ASSERT_EQ(nullptr, registry()->getDefaultUserContext());
    // With a session this script would bring both an offline request and a 250, so silence here is
    // due to the missing session.
    script_->write(kNoneDown, powerSection(0, 40));
    CCHostprobeMgr* manager = CCHostprobeMgr::getInstance();
    ASSERT_NE(nullptr, manager);
    // No release has been asked for yet, so this log line shows that the thread ended by itself.
    ASSERT_TRUE(waitFor([&] { return logText().find("Work Exited") != std::string::npos; }));
    // Gives a watch that was still asleep the chance to wake; the next two checks show that none
    // asked for an address change or set the machine type.
    zplat::clockAdvance(zplat::ClockDuration(10000));
    EXPECT_EQ(0u, zplat::pendingAddressChangeRequests());
    EXPECT_EQ(255, manager->GetMachineType()) << "for good";
    // A change to battery with nobody to tell leaves the record as it was.
    EXPECT_EQ(255, manager->GetPowerInfo().ACLineStatus);
    EXPECT_EQ(std::string::npos, logText().find("set offline work mode."));
}

// Stops the watch at its two waiting places, the sleep and the address-change request, as each
// needs its own way of being interrupted.
TEST_F(CCHostprobeMgrTest, StoppingIsPromptWhereverTheWatchIs) {
    struct Row {
        const char* where;
        bool waitForRequestFirst;
    };
    const Row rows[] = {{"in the first sleep", false}, {"waiting for an address change", true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.where);
        script_->write(kWired, kMains);
        ASSERT_NE(nullptr, CCHostprobeMgr::getInstance());
        if (row.waitForRequestFirst) {
            ASSERT_TRUE(waitForRequest(true));
        } else {
            // The adapters are logged during the first reading, before the request is made, so
            // this line places the watch at or just before its first sleep.
            ASSERT_TRUE(
                waitFor([&] { return logText().find("Work -- network index") != std::string::npos; }));
        }
        // Measured in real time: the limit of one second is well below the five-second sleep, so a
        // stop that sat it out would fail.
        const auto start = std::chrono::steady_clock::now();
        CCHostprobeMgr::releaseInstance();
        const auto spent = std::chrono::steady_clock::now() - start;
        EXPECT_LT(spent, std::chrono::seconds(1));
        EXPECT_EQ(0u, zplat::pendingAddressChangeRequests()) << "the request was cancelled";
    }
    // Release stops the watch as the destructor does; the destructor's stop then does nothing.
    script_->write(kWired, kMains);
    // Release belongs to the implementation, not to the interface, hence the cast; it holds
    // because this class is the only implementation.
    auto* impl = static_cast<CCHostprobeMgrImpl*>(CCHostprobeMgr::getInstance());
    ASSERT_TRUE(waitForRequest(true));
    impl->Release();
    EXPECT_EQ(0u, zplat::pendingAddressChangeRequests());
    // A repeated stop must neither join the finished thread again nor fail; releaseInstance below
    // then brings the destructor's stop as the third.
    impl->Release();
    CCHostprobeMgr::releaseInstance();
    // Every start in this test is wired and on mains, which tells nothing, so a number found here
    // could only come from a stop taken for an address change.
    ASSERT_TRUE(settle());
    EXPECT_TRUE(numbers().empty()) << "a cancelled wait is no change";
}

TEST_F(CCHostprobeMgrTest, TheCombinedRecordIsBuiltOnce) {
    // The two adapters differ in type and status, so the checks below also show that the order is
    // kept and that each got its own row.
    script_->write({{"eth0", 6, 5}, {"wlan0", 71, 2}}, powerSection(1, 64));
    auto* impl = static_cast<CCHostprobeMgrImpl*>(CCHostprobeMgr::getInstance());
    ASSERT_NE(nullptr, impl);
    Hostprobe::str_SoftAndHardHostprobe* info = impl->GetDeviceInfo();
    ASSERT_NE(nullptr, info);
    EXPECT_EQ(1, info->batteryPresent);
    EXPECT_EQ(1, info->power.ACLineStatus);
    EXPECT_EQ(64, info->power.BatteryLifePercent);
    EXPECT_EQ(L"unknown OperatingSystem.", info->operatingSystem.name);
    // 0xFFFF is the record's initial value, so anything else shows that it was filled.
    EXPECT_NE(0xFFFF, info->processor.ProcessorArchitecture);
    EXPECT_EQ(0, info->reserved);
    EXPECT_EQ(nullptr, info->reservedInfo);
    ASSERT_EQ(2u, info->networks.size());
    EXPECT_EQ(6, info->networks[0]->type);
    EXPECT_EQ(5, info->networks[0]->status);
    EXPECT_EQ(71, info->networks[1]->type);
    EXPECT_EQ(2, info->networks[1]->status);
    EXPECT_EQ('{', info->networks[0]->name[0]);
    // A rebuilt record would now have no networks and a percentage of 255; the same pointer with
    // two networks and 64 shows that the first one is kept.
    script_->write(kNoAdapter, powerSection(1, 255));
    EXPECT_EQ(info, impl->GetDeviceInfo());
    EXPECT_EQ(2u, impl->GetDeviceInfo()->networks.size()) << "later calls return the record unchanged";
    EXPECT_EQ(64, impl->GetDeviceInfo()->power.BatteryLifePercent);
}

// Changes the scripted version under one manager; the operating system record must be read afresh
// on each call, while the processor record comes from the real machine and is only checked for
// being filled.
TEST_F(CCHostprobeMgrTest, OperatingSystemAndProcessorRecords) {
    struct Row {
        const char* version;
        const wchar_t* name;
        const wchar_t* edition;
    };
    // In the second row suite mask 512 is the personal bit, which makes 5.1 a Home Edition. In the
    // last, product type 3 is a server and 128 the datacenter bit. The empty first row leaves the
    // version out and must give the unknown name.
    const Row rows[] = {
        {"", L"unknown OperatingSystem.", L""},
        {"[version]\nmajor = 5\nminor = 1\nsuiteMask = 512\n", L"Microsoft Windows XP", L"Home Edition"},
        {"[version]\nmajor = 6\nminor = 1\nproductType = 1\n", L"Microsoft Windows 7", L""},
        {"[version]\nmajor = 6\nminor = 0\nproductType = 3\nsuiteMask = 128\n",
         L"Microsoft Windows Server 2008", L"Datacenter Server"},
    };
    script_->write(kWired, kMains);
    CCHostprobeMgr* manager = CCHostprobeMgr::getInstance();
    ASSERT_NE(nullptr, manager);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.version);
        script_->write(kWired, kMains + row.version);
        const Hostprobe::str_OperatingSystem_Info& os = manager->GetOperatingHostprobe();
        EXPECT_EQ(row.name, os.name);
        EXPECT_EQ(row.edition, os.edition);
        // Only a 32-bit build, with pointers of 4 bytes, is expected to report running on a 64-bit
        // system.
        EXPECT_EQ(sizeof(void*) == 4, os.isWow64);
    }
    const Hostprobe::str_Processor_Info& processor = manager->GetProcessorInfo();
    EXPECT_NE(0xFFFF, processor.ProcessorArchitecture);
    EXPECT_NE(0u, processor.ProcessorType);
}

TEST_F(CCHostprobeMgrTest, TheLibraryLogsItsOwnLinesIntoItsOwnFile) {
    // Starting with everything down yields the status 0 and offline lines; the change to wired
    // below yields the lines of QueryNetworkState with status 5.
    script_->write(kNoneDown, powerSection(1, 50));
    ASSERT_NE(nullptr, CCHostprobeMgr::getInstance());
    ASSERT_TRUE(waitForRequest(true));
    script_->write(kWired, powerSection(1, 50));
    ASSERT_TRUE(signalAndWait());
    // Released before the log is read: the stop joins the thread, so its exit line has been
    // written by then.
    CCHostprobeMgr::releaseInstance();
    const std::string log = logText();
    // Each piece is looked for by itself, so the order of the lines is not checked.
    for (const char* line :
         {"[CCHostprobeMgr] [  EVENT] [CCHostprobeMgrImpl::Work,", "Work Entered", "Work Exited",
          "Work -- network index: 2 network name: {", "network type:6 status:0.", "set offline work mode.",
          "power status: old status: 255; current status: 1.", "QueryNetworkState Entered",
          "m_network_info_new -- network index: 2 network name: {", "network type:6 status:5."}) {
        EXPECT_NE(std::string::npos, log.find(line)) << line << "\n" << log;
    }
}

// The library exports the manager, its implementation and the records; its own helpers and its
// copy of the foundations stay inside.
TEST(HostprobeLibraryTest, ExportsOnlyTheInterface) {
    void* library = dlopen(HOSTPROBE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(nullptr, library) << dlerror();
    // These are mangled names, which include the parameter types: renaming an exported method or
    // changing its parameters breaks this list as it breaks the binary interface.
    for (const char* symbol :
         {"_ZN14CCHostprobeMgr11getInstanceEv", "_ZN14CCHostprobeMgr15releaseInstanceEv",
          "_ZN14CCHostprobeMgrC2ERKS_", "_ZN14CCHostprobeMgraSERKS_",
          "_ZN18CCHostprobeMgrImpl13GetDeviceInfoEv", "_ZN18CCHostprobeMgrImpl4WorkEv",
          "_ZN18CCHostprobeMgrImpl17QueryNetworkStateEv", "_ZN18CCHostprobeMgrImpl7ReleaseEv",
          "_ZN18CCHostprobeMgrImpl20GetProcessorInfoImplERN9Hostprobe18str_Processor_InfoE"}) {
        EXPECT_NE(nullptr, dlsym(library, symbol)) << symbol;
    }
    // Helpers compiled into the library but without the export mark, so a lookup by name must not
    // find them.
    for (const char* symbol :
         {"_ZN9Hostprobe8CNetwork21GetNetworkInfoAdapterERSt6vectorISt10shared_ptrINS_16str_NetWork_"
          "InfoEESaIS4_EE",
          "_ZN9Hostprobe6CPower12GetPowerInfoERNS_14str_Power_InfoE"}) {
        EXPECT_EQ(nullptr, dlsym(library, symbol)) << symbol;
    }
    // The logging facade found from the library is the core library's, not the library's copy.
    void* facade = dlsym(
        library, "_ZN10CLogAssist11InitFileLogERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEEiS7_");
    // A lookup through a handle also searches the libraries it depends on, so finding the symbol
    // proves nothing yet; dladdr names the file that holds it. Not finding it at all is accepted
    // too.
    if (facade != nullptr) {
        Dl_info where;
        ASSERT_NE(0, dladdr(facade, &where));
        EXPECT_EQ(nullptr, std::strstr(where.dli_fname, "libhostprobe")) << where.dli_fname;
    }
    dlclose(library);
}

}  // namespace
