/*
 * Checks the host-information calls from the outside: adapters, interface table, power, version,
 * process kind and address-change requests. Scripted cases write a script or a folder of made-up
 * power supplies and point an environment variable at it, then compare what the calls return. The
 * table helpers ask for the size first, fill a buffer of that size and return copies.
 * Address-change tests post requests and either signal a change by hand or, in the last test,
 * cause a real one in a separate network namespace. Environment variables and pending requests
 * belong to the whole process, so fixtures and request objects undo theirs when they end.
 */
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform/hostinfo/HostScript.h"
#include "platform/hostinfo/IpHelper.h"
#include "platform/hostinfo/SystemInfo.h"
#include "platform/kobj/KernelObjects.h"
#include "platform/process/Process.h"
#include "platform/text/Text.h"
#include "platform/win/LastError.h"
#include "tools/testkit/TempDir.h"

namespace {

// The NT status a cancelled request leaves in OVERLAPPED.Internal.
const ULONG_PTR kStatusCancelled = 0xC0000120;

// Copies the adapters out of the buffer, in the order the call gives them. neededOut, if given,
// receives the size the first call asked for.
std::vector<IP_ADAPTER_INFO> adaptersNow(ULONG* neededOut = nullptr) {
    ULONG size = 0;
    ULONG e = GetAdaptersInfo(nullptr, &size);
    // No adapters is a valid answer and not a failed check.
    if (e == ERROR_NO_DATA) return {};
    EXPECT_EQ(e, static_cast<ULONG>(ERROR_BUFFER_OVERFLOW));
    if (neededOut) *neededOut = size;
    std::vector<char> buffer(size);
    auto* info = reinterpret_cast<IP_ADAPTER_INFO*>(buffer.data());
    EXPECT_EQ(GetAdaptersInfo(info, &size), 0u);
    std::vector<IP_ADAPTER_INFO> list;
    for (IP_ADAPTER_INFO* a = info; a; a = a->Next) {
        list.push_back(*a);
        // The address lists point into the buffer, which goes away: keep them as a single entry.
        list.back().IpAddressList.Next = nullptr;
        // The copies outlive the buffer, so links into it must not be kept; the first address and
        // gateway are embedded in the record and survive.
        list.back().GatewayList.Next = nullptr;
        list.back().Next = nullptr;
    }
    return list;
}

// The address lists of every adapter, walked inside the buffer.
std::vector<std::vector<std::string>> addressLists(bool gateways) {
    // The whole chains have to be read before the buffer goes, which is why this does not build on
    // adaptersNow. A failing call gives an empty result.
    ULONG size = 0;
    GetAdaptersInfo(nullptr, &size);
    std::vector<char> buffer(size);
    auto* info = reinterpret_cast<IP_ADAPTER_INFO*>(buffer.data());
    std::vector<std::vector<std::string>> lists;
    if (GetAdaptersInfo(info, &size) != 0) return lists;
    for (IP_ADAPTER_INFO* a = info; a; a = a->Next) {
        lists.emplace_back();
        // The first entry is part of the adapter record itself, so each list has at least one
        // entry, even for an adapter without addresses.
        for (IP_ADDR_STRING* s = gateways ? &a->GatewayList : &a->IpAddressList; s; s = s->Next)
            lists.back().push_back(std::string(s->IpAddress.String) + "/" + s->IpMask.String);
    }
    return lists;
}

// Expects the size query to fail for lack of space even without any interface, because the row
// count itself takes room in the table.
std::vector<MIB_IFROW> rowsNow(BOOL order) {
    ULONG size = 0;
    EXPECT_EQ(GetIfTable(nullptr, &size, order), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    std::vector<char> buffer(size);
    auto* table = reinterpret_cast<MIB_IFTABLE*>(buffer.data());
    EXPECT_EQ(GetIfTable(table, &size, order), 0u);
    return std::vector<MIB_IFROW>(table->table, table->table + table->dwNumEntries);
}

// The interface row whose name holds the adapter's name, matched as the host prober matches them.
const MIB_IFROW* rowOf(const std::vector<MIB_IFROW>& rows, const IP_ADAPTER_INFO& adapter) {
    // The row's name is a device path with the adapter's GUID in it, so a substring search is
    // enough. The returned pointer leads into rows and is valid only as long as that vector lives
    // unchanged.
    for (const MIB_IFROW& row : rows)
        if (zplat::wideToAnsi(row.wszName).find(adapter.AdapterName) != std::string::npos) return &row;
    return nullptr;
}

// Gives a test its own script file and environment variable. Tests that never call script() leave
// the variable alone.
class ScriptedHostTest : public ::testing::Test {
protected:
    // May be called again in the same test: the file is rewritten under the same path, so the
    // variable needs setting only once.
    void script(const std::string& text) {
        ASSERT_TRUE(testkit::writeFile(dir_.sub("host.script"), text));
        if (!env_) env_.reset(new testkit::ScopedEnv("ZIVRA_HOST_SCRIPT", dir_.sub("host.script")));
    }
    // Members are destroyed in reverse order, so env_ goes before the folder its path leads into.
    testkit::TempDir dir_;
    std::unique_ptr<testkit::ScopedEnv> env_;
};

TEST_F(ScriptedHostTest, AdaptersComeInTheWindowsLayout) {
    // The indexes 3, 2, 7 are out of order on purpose, so that script order and index order can be
    // told apart below. The third section mixes upper and lower case to show that names of
    // sections and keys ignore it.
    script(
        "# a laptop on its wireless network\n"
        "[adapter]\nname = wlan0\ntype = 71\nstatus = 5\nindex = 3\nmac = 00:11:22:33:44:55\n"
        "address = 192.168.1.20/24\naddress = 10.1.2.3/8\ngateway = 192.168.1.1\n"
        "[adapter]\nname = eth0\ntype = 6\nstatus = 2\nindex = 2\n"
        "[Adapter]\nName = wwan0\nType = 243\nStatus = 4\nIndex = 7\nAdmin = 2\n");
    ULONG needed = 0;
    auto adapters = adaptersNow(&needed);
    ASSERT_EQ(adapters.size(), 3u);
    // One more address of wlan0 lives in the buffer after the three adapters.
    EXPECT_EQ(needed, 3 * sizeof(IP_ADAPTER_INFO) + sizeof(IP_ADDR_STRING));
    // One byte less than needed must be refused as a whole, and the size must come back corrected.
    std::vector<char> small(needed - 1);
    ULONG size = needed - 1;
    EXPECT_EQ(GetAdaptersInfo(reinterpret_cast<IP_ADAPTER_INFO*>(small.data()), &size),
              static_cast<ULONG>(ERROR_BUFFER_OVERFLOW));
    EXPECT_EQ(size, needed);

    // Braces and upper-case hexadecimal digits in groups of 8, 4, 4, 4 and 12.
    const std::regex guid(R"(\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\})");
    const char* names[] = {"wlan0", "eth0", "wwan0"};
    const UINT types[] = {71, 6, 243};
    const DWORD indexes[] = {3, 2, 7};
    // Adapters come in the order of the script, not of their indexes, so position i matches the
    // i-th section.
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(std::regex_match(std::string(adapters[i].AdapterName), guid)) << adapters[i].AdapterName;
        EXPECT_STREQ(adapters[i].Description, names[i]);
        EXPECT_EQ(adapters[i].Type, types[i]);
        EXPECT_EQ(adapters[i].Index, indexes[i]);
        EXPECT_EQ(adapters[i].ComboIndex, indexes[i]);
    }
    // Different interface names must lead to different GUIDs.
    EXPECT_STRNE(adapters[0].AdapterName, adapters[1].AdapterName);
    EXPECT_EQ(adapters[0].AddressLength, 6u);
    // Compared as memory, since the address starts with a zero byte that would end a string.
    EXPECT_EQ(std::memcmp(adapters[0].Address, "\x00\x11\x22\x33\x44\x55", 6), 0);
    EXPECT_EQ(adaptersNow()[0].AdapterName, std::string(adapters[0].AdapterName))
        << "the same name each time";

    auto addresses = addressLists(false);
    ASSERT_EQ(addresses.size(), 3u);
    EXPECT_EQ(addresses[0], (std::vector<std::string>{"192.168.1.20/255.255.255.0", "10.1.2.3/255.0.0.0"}));
    // eth0 has no address in the script, yet its embedded entry is there, filled with zeros.
    EXPECT_EQ(addresses[1], (std::vector<std::string>{"0.0.0.0/0.0.0.0"}));
    // A gateway has no mask in the script and is reported with all bits set.
    EXPECT_EQ(addressLists(true)[0], (std::vector<std::string>{"192.168.1.1/255.255.255.255"}));

    // The interface table: each adapter's row found by name, rows in index order when asked.
    auto ordered = rowsNow(TRUE);
    ASSERT_EQ(ordered.size(), 3u);
    EXPECT_EQ(ordered[0].dwIndex, 2u);
    EXPECT_EQ(ordered[1].dwIndex, 3u);
    EXPECT_EQ(ordered[2].dwIndex, 7u);
    // Without ordering, the first row is the first section of the script, wlan0 with index 3.
    auto unordered = rowsNow(FALSE);
    EXPECT_EQ(unordered[0].dwIndex, 3u);
    // Listed in adapter order, like names and indexes above. Only the third section has Admin = 2;
    // the others keep the default of being up.
    const DWORD statuses[] = {5, 2, 4};
    const DWORD admin[] = {MIB_IF_ADMIN_STATUS_UP, MIB_IF_ADMIN_STATUS_UP, MIB_IF_ADMIN_STATUS_DOWN};
    for (size_t i = 0; i < 3; ++i) {
        // Looked up by GUID because the rows are sorted by index and so stand in a different order
        // than the adapters.
        const MIB_IFROW* row = rowOf(ordered, adapters[i]);
        ASSERT_NE(row, nullptr) << names[i];
        EXPECT_EQ(row->dwIndex, indexes[i]);
        EXPECT_EQ(row->dwType, types[i]);
        EXPECT_EQ(row->dwOperStatus, statuses[i]);
        EXPECT_EQ(row->dwAdminStatus, admin[i]);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(row->bDescr)), names[i]);
        // The exact form of the device path that rowOf searches.
        EXPECT_EQ(zplat::wideToAnsi(row->wszName), std::string("\\DEVICE\\TCPIP_") + adapters[i].AdapterName);
    }
}

// Covers a missing size pointer, a buffer that is too small and a host without adapters.
TEST_F(ScriptedHostTest, BufferRulesOfTheTables) {
    script("[adapter]\nname = eth0\n");
    EXPECT_EQ(GetAdaptersInfo(nullptr, nullptr), static_cast<ULONG>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(GetIfTable(nullptr, nullptr, FALSE), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    // Four bytes hold the row count but no row. The size passed in decides, not the real size of
    // tiny.
    ULONG size = 4;
    MIB_IFTABLE tiny;
    EXPECT_EQ(GetIfTable(&tiny, &size, FALSE), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_GE(size, sizeof(DWORD) + sizeof(MIB_IFROW));
    // No adapter at all.
    script("[adapters]\n");
    size = 0;
    // The two calls differ on an empty host: GetAdaptersInfo reports that there is no data, while
    // GetIfTable succeeds with zero rows.
    EXPECT_EQ(GetAdaptersInfo(nullptr, &size), static_cast<ULONG>(ERROR_NO_DATA));
    EXPECT_TRUE(rowsNow(FALSE).empty());
}

// Runs without setting a script and makes no assumption about which interfaces exist; with none,
// the loops simply have nothing to check.
TEST(HostInfoTest, TheSystemsAdaptersHaveRowsAndNoLoopback) {
    auto adapters = adaptersNow();
    auto rows = rowsNow(TRUE);
    // Both calls must leave out the same interfaces, otherwise some adapter would lack its row.
    EXPECT_EQ(rows.size(), adapters.size());
    for (const auto& a : adapters) {
        EXPECT_NE(a.Type, static_cast<UINT>(MIB_IF_TYPE_LOOPBACK)) << a.Description;
        EXPECT_STRNE(a.Description, "lo");
        const MIB_IFROW* row = rowOf(rows, a);
        ASSERT_NE(row, nullptr) << a.Description;
        EXPECT_EQ(row->dwIndex, a.Index);
        EXPECT_LE(row->dwOperStatus, static_cast<DWORD>(IF_OPER_STATUS_OPERATIONAL));
    }
    for (const auto& row : rows) EXPECT_NE(row.dwType, static_cast<DWORD>(MIB_IF_TYPE_LOOPBACK));
}

// ---- power ----

class PowerSupplies {
public:
    // env_ is built from the path of dir_, so dir_ has to be declared, and thereby constructed,
    // first.
    PowerSupplies() : env_("ZIVRA_POWER_SUPPLY_DIR", dir_.path()) {}
    // Writes one file per value in a folder named after the supply, each with a line end. For an
    // existing supply the failing mkdir is ignored and only the files named are replaced, which
    // lets a test change a single value.
    void supply(const std::string& name, const std::vector<std::pair<std::string, std::string>>& values) {
        mkdir(dir_.sub(name).c_str(), 0755);
        for (const auto& v : values) testkit::writeFile(dir_.sub(name + "/" + v.first), v.second + "\n");
    }

private:
    testkit::TempDir dir_;
    testkit::ScopedEnv env_;
};

TEST(HostInfoTest, PowerStatusFromTheKernelsSupplies) {
    // One row of the table: what labels a failure, layout builds the supply folder, and expected
    // lists the fields in the order of SYSTEM_POWER_STATUS.
    struct Case {
        const char* what;
        std::function<void(PowerSupplies&)> layout;
        SYSTEM_POWER_STATUS expected;
    };
    const DWORD unknown = BATTERY_LIFE_UNKNOWN;
    const Case cases[] = {
        {"no supply listed: mains, no battery", [](PowerSupplies&) {}, {1, 128, 255, 0, unknown, unknown}},
        {"a laptop charging on mains",
         [](PowerSupplies& p) {
             p.supply("AC", {{"type", "Mains"}, {"online", "1"}});
             // 40000000 of 50000000 is 80 %, above 66 and so high. The power is known, but no time
             // is given because the battery is not discharging.
             p.supply("BAT0", {{"type", "Battery"},
                               {"status", "Charging"},
                               {"capacity", "80"},
                               {"energy_now", "40000000"},
                               {"energy_full", "50000000"},
                               {"power_now", "10000000"}});
         },
         {1, BATTERY_FLAG_HIGH | BATTERY_FLAG_CHARGING, 80, 0, unknown, unknown}},
        {"on battery, with the time from energy and power",
         [](PowerSupplies& p) {
             // Mains is listed but offline. 10000000 * 3600 / 5000000 gives 7200 seconds left, and
             // the full 50000000 gives 36000. 20 % is below 33, so low, but not critical.
             p.supply("AC", {{"type", "Mains"}, {"online", "0"}});
             p.supply("BAT0", {{"type", "Battery"},
                               {"status", "Discharging"},
                               {"energy_now", "10000000"},
                               {"energy_full", "50000000"},
                               {"power_now", "5000000"}});
         },
         {0, BATTERY_FLAG_LOW, 20, 0, 7200, 36000}},
        {"on battery, from charge and current",
         [](PowerSupplies& p) {
             // With no mains listed, the discharging battery decides that the line is offline. The
             // negative current counts by its size: 1500000 * 3600 / 1000000 = 5400 seconds. 50 %
             // lies between the levels and sets no flag.
             p.supply("BAT1", {{"type", "Battery"},
                               {"status", "Discharging"},
                               {"charge_now", "1500000"},
                               {"charge_full", "3000000"},
                               {"current_now", "-1000000"}});
         },
         {0, 0, 50, 0, 5400, 10800}},
        {"nearly empty, no mains listed",
         [](PowerSupplies& p) {
             // Only a percentage is told. 3 is below both 33 and 5, so both flags are set, and
             // without a rate the times stay unknown.
             p.supply("BAT0", {{"type", "Battery"}, {"status", "Discharging"}, {"capacity", "3"}});
         },
         {0, BATTERY_FLAG_LOW | BATTERY_FLAG_CRITICAL, 3, 0, unknown, unknown}},
        {"full and held on mains, no mains listed",
         [](PowerSupplies& p) {
             // A full battery that is not discharging implies mains, although no mains supply is
             // listed. It is not charging, so only the high flag is set.
             p.supply("BAT0", {{"type", "Battery"}, {"status", "Full"}, {"capacity", "100"}});
         },
         {1, BATTERY_FLAG_HIGH, 100, 0, unknown, unknown}},
        {"two batteries add up",
         [](PowerSupplies& p) {
             // The sums are 40000000 of 100000000, which is 40 %, at a joint power of 10000000.
             // That gives 40000000 * 3600 / 10000000 = 14400 seconds left and 36000 for full
             // batteries.
             p.supply("AC", {{"type", "Mains"}, {"online", "0"}});
             p.supply("BAT0", {{"type", "Battery"},
                               {"status", "Discharging"},
                               {"energy_now", "10000000"},
                               {"energy_full", "50000000"},
                               {"power_now", "5000000"}});
             p.supply("BAT1", {{"type", "Battery"},
                               {"status", "Discharging"},
                               {"energy_now", "30000000"},
                               {"energy_full", "50000000"},
                               {"power_now", "5000000"}});
         },
         {0, 0, 40, 0, 14400, 36000}},
        {"only a mouse's battery: none of the system's",
         [](PowerSupplies& p) {
             // The scope "Device" keeps this battery out of the totals, so its 10 % must not
             // appear and the result equals that of an empty folder.
             p.supply(
                 "hid-mouse-battery",
                 {{"type", "Battery"}, {"scope", "Device"}, {"status", "Discharging"}, {"capacity", "10"}});
         },
         {1, 128, 255, 0, unknown, unknown}},
        {"a battery slot without a battery",
         [](PowerSupplies& p) {
             p.supply("AC", {{"type", "Mains"}, {"online", "1"}});
             // The slot is listed but present is 0, so it is not counted; 128 is the flag for no
             // battery.
             p.supply("BAT0", {{"type", "Battery"}, {"present", "0"}});
         },
         {1, 128, 255, 0, unknown, unknown}},
        {"power from USB",
         [](PowerSupplies& p) {
             // Covers a type that only starts with USB. "Not charging" must not set the charging
             // flag, and 50 % sets no level flag either.
             p.supply("usb", {{"type", "USB_PD"}, {"online", "1"}});
             p.supply("BAT0", {{"type", "Battery"}, {"status", "Not charging"}, {"capacity", "50"}});
         },
         {1, 0, 50, 0, unknown, unknown}},
    };
    for (const Case& c : cases) {
        // Created anew in each round, so no supply of one case is left for the next.
        PowerSupplies supplies;
        c.layout(supplies);
        SYSTEM_POWER_STATUS s;
        // Filled with a pattern, so that a field the call forgets to write shows up as a wrong
        // value.
        std::memset(&s, 0xAB, sizeof s);
        ASSERT_TRUE(GetSystemPowerStatus(&s)) << c.what;
        EXPECT_EQ(s.ACLineStatus, c.expected.ACLineStatus) << c.what;
        EXPECT_EQ(s.BatteryFlag, c.expected.BatteryFlag) << c.what;
        EXPECT_EQ(s.BatteryLifePercent, c.expected.BatteryLifePercent) << c.what;
        EXPECT_EQ(s.SystemStatusFlag, 0) << c.what;
        EXPECT_EQ(s.BatteryLifeTime, c.expected.BatteryLifeTime) << c.what;
        EXPECT_EQ(s.BatteryFullLifeTime, c.expected.BatteryFullLifeTime) << c.what;
    }
    EXPECT_FALSE(GetSystemPowerStatus(nullptr));
}

// The same folder is read twice with changed files between, which shows that no earlier state is
// kept.
TEST(HostInfoTest, UnpluggingTheMainsChangesThePowerStatus) {
    PowerSupplies supplies;
    supplies.supply("AC", {{"type", "Mains"}, {"online", "1"}});
    supplies.supply("BAT0", {{"type", "Battery"}, {"status", "Charging"}, {"capacity", "90"}});
    SYSTEM_POWER_STATUS s;
    ASSERT_TRUE(GetSystemPowerStatus(&s));
    EXPECT_EQ(s.ACLineStatus, AC_LINE_ONLINE);
    // Only the changed files are rewritten; the type and the capacity of 90 stay from before.
    supplies.supply("AC", {{"online", "0"}});
    supplies.supply("BAT0", {{"status", "Discharging"}});
    ASSERT_TRUE(GetSystemPowerStatus(&s));
    EXPECT_EQ(s.ACLineStatus, AC_LINE_OFFLINE);
    // High remains because of the 90 %, and the charging flag must be gone.
    EXPECT_EQ(s.BatteryFlag, BATTERY_FLAG_HIGH);
}

// ---- version, processor, scripted power ----

TEST(HostInfoTest, TheVersionIsACurrentWindowsNotTheKernels) {
    OSVERSIONINFOEXW v;
    // All fields but the size are zero before the call, so the numbers below must come from it.
    std::memset(&v, 0, sizeof v);
    v.dwOSVersionInfoSize = sizeof v;
    ASSERT_TRUE(GetVersionExW(reinterpret_cast<LPOSVERSIONINFOW>(&v)));
    EXPECT_EQ(v.dwMajorVersion, 10u);
    EXPECT_EQ(v.dwMinorVersion, 0u);
    // A lower bound and not the exact number, so the reported build can be raised without touching
    // this test.
    EXPECT_GE(v.dwBuildNumber, 19041u);
    EXPECT_EQ(v.dwPlatformId, static_cast<DWORD>(VER_PLATFORM_WIN32_NT));
    EXPECT_EQ(v.wProductType, VER_NT_WORKSTATION);
    EXPECT_EQ(std::wstring(v.szCSDVersion), L"");
    // The shorter structure must be accepted too and keep its own size, not that of the longer
    // one.
    OSVERSIONINFOW plain;
    std::memset(&plain, 0xAB, sizeof plain);
    plain.dwOSVersionInfoSize = sizeof plain;
    ASSERT_TRUE(GetVersionExW(&plain));
    EXPECT_EQ(plain.dwMajorVersion, 10u);
    EXPECT_EQ(plain.dwOSVersionInfoSize, sizeof plain);
    // One byte more matches neither structure, so the call must refuse it.
    plain.dwOSVersionInfoSize = sizeof plain + 1;
    EXPECT_FALSE(GetVersionExW(&plain));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

TEST_F(ScriptedHostTest, VersionAndPowerCanBeScripted) {
    // The keys are written in mixed case, which the loader lowers. suiteMask 512 is 0x200, the
    // value of VER_SUITE_PERSONAL. The product type and the full battery life are left out to
    // check their defaults.
    script(
        "[version]\nmajor = 5\nminor = 1\nbuild = 2600\nsuiteMask = 512\ncsd = Service Pack 3\n"
        "servicePackMajor = 3\n"
        "[power]\nACLineStatus = 0\nBatteryFlag = 2\nBatteryLifePercent = 20\nBatteryLifeTime = 3600\n");
    OSVERSIONINFOEXW v;
    std::memset(&v, 0, sizeof v);
    v.dwOSVersionInfoSize = sizeof v;
    ASSERT_TRUE(GetVersionExW(reinterpret_cast<LPOSVERSIONINFOW>(&v)));
    EXPECT_EQ(v.dwMajorVersion, 5u);
    EXPECT_EQ(v.dwMinorVersion, 1u);
    EXPECT_EQ(v.dwBuildNumber, 2600u);
    EXPECT_EQ(v.wSuiteMask, VER_SUITE_PERSONAL);
    EXPECT_EQ(v.wServicePackMajor, 3);
    EXPECT_EQ(v.wProductType, VER_NT_WORKSTATION);  // kept from the default
    EXPECT_EQ(std::wstring(v.szCSDVersion), L"Service Pack 3");
    SYSTEM_POWER_STATUS s;
    ASSERT_TRUE(GetSystemPowerStatus(&s));
    EXPECT_EQ(s.ACLineStatus, 0);
    EXPECT_EQ(s.BatteryFlag, 2);
    EXPECT_EQ(s.BatteryLifePercent, 20);
    EXPECT_EQ(s.BatteryLifeTime, 3600u);
    // Not in the script, so the default set before parsing must come through.
    EXPECT_EQ(s.BatteryFullLifeTime, BATTERY_LIFE_UNKNOWN);
    // Only the sections given are replaced: the adapters are still the system's.
    EXPECT_EQ(adaptersNow().size(), rowsNow(FALSE).size());
}

TEST(HostInfoTest, ProcessorAndWow64) {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
#if defined(__x86_64__)
    EXPECT_EQ(info.wProcessorArchitecture, PROCESSOR_ARCHITECTURE_AMD64);
    EXPECT_EQ(info.dwProcessorType, static_cast<DWORD>(PROCESSOR_AMD_X8664));
    EXPECT_NE(info.wProcessorLevel, 0);
#endif
    EXPECT_GE(info.dwNumberOfProcessors, 1u);

    // 2 is neither TRUE nor FALSE, so a call that succeeds without writing the answer is noticed.
    BOOL wow64 = 2;
    ASSERT_TRUE(IsWow64Process(GetCurrentProcess(), &wow64));
    // A 64-bit build must get FALSE. In a 32-bit build the value is compared with itself, as the
    // answer then depends on the system underneath.
    EXPECT_EQ(wow64, sizeof(void*) == 4 ? wow64 : FALSE);
    DWORD pid = 0;
    // A separate process takes the path through its handle and its program file instead of the
    // pseudo handle.
    HANDLE child = zplat::startProcess(std::string("/bin/sleep"), {"5"}, {}, &pid);
    ASSERT_NE(child, nullptr);
    wow64 = 2;
    EXPECT_TRUE(IsWow64Process(child, &wow64));
    EXPECT_EQ(wow64, FALSE) << "a 64-bit program";
    // Ended here so that the test does not wait for the five seconds of sleep.
    TerminateProcess(child, 0);
    CloseHandle(child);
    // A made-up handle value that belongs to no process.
    EXPECT_FALSE(IsWow64Process(reinterpret_cast<HANDLE>(0x4321), &wow64));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(IsWow64Process(GetCurrentProcess(), nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// ---- address changes ----

struct Request {
    // The call works on this structure while a request is pending, so a Request must stay in place
    // until its request has ended.
    OVERLAPPED overlapped;
    HANDLE event;
    HANDLE notifier = nullptr;
    Request() {
        std::memset(&overlapped, 0, sizeof overlapped);
        // An auto-reset event, not signalled at first: a successful wait resets it, so each
        // completion is seen by one wait only.
        event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        overlapped.hEvent = event;
    }
    ~Request() {
        // Cancelled before the event is closed, since a pending request would otherwise still
        // refer to the event and to this structure. With nothing pending the call just returns
        // FALSE.
        CancelIPChangeNotify(&overlapped);
        CloseHandle(event);
    }
    // Can be called again once the previous request has ended.
    DWORD post() { return NotifyAddrChange(&notifier, &overlapped); }
    // Uses up the signal when it returns true; a wait of 0 only looks.
    bool signalled(DWORD ms) { return WaitForSingleObject(event, ms) == WAIT_OBJECT_0; }
};

TEST(HostInfoTest, AddressChangeRequestsEndOnceEach) {
    Request a, b;
    // The count covers the whole process, so the check after posting is relative to it.
    const size_t before = zplat::pendingAddressChangeRequests();
    ASSERT_EQ(a.post(), static_cast<DWORD>(ERROR_IO_PENDING));
    ASSERT_EQ(b.post(), static_cast<DWORD>(ERROR_IO_PENDING));
    EXPECT_EQ(zplat::pendingAddressChangeRequests(), before + 2);
    EXPECT_NE(a.notifier, nullptr);
    // 0x103 is the NT status for pending; it turns to 0 when the change arrives.
    EXPECT_EQ(a.overlapped.Internal, 0x103u);
    EXPECT_FALSE(a.signalled(0));
    // One change has to end both requests.
    zplat::signalAddressChange();
    EXPECT_TRUE(a.signalled(5000));
    EXPECT_TRUE(b.signalled(5000));
    EXPECT_EQ(a.overlapped.Internal, 0u);
    // A change ends all pending requests, so the count is 0 whatever it was before.
    EXPECT_EQ(zplat::pendingAddressChangeRequests(), 0u);
    // A request serves one change: the next change reaches only a new request.
    zplat::signalAddressChange();
    // The earlier waits reset the event, so a signal here could only come from the second change.
    // The short wait is enough because nothing is expected.
    EXPECT_FALSE(a.signalled(50));
    // The same object is posted again and must work like a new request.
    ASSERT_EQ(a.post(), static_cast<DWORD>(ERROR_IO_PENDING));
    zplat::signalAddressChange();
    EXPECT_TRUE(a.signalled(5000));
}

TEST(HostInfoTest, ACancelledRequestEndsAsCancelled) {
    Request r;
    ASSERT_EQ(r.post(), static_cast<DWORD>(ERROR_IO_PENDING));
    // Cancelling completes the request: the event is signalled as for a change, and only the
    // status in Internal tells the two apart.
    EXPECT_TRUE(CancelIPChangeNotify(&r.overlapped));
    EXPECT_TRUE(r.signalled(5000));
    EXPECT_EQ(r.overlapped.Internal, kStatusCancelled);
    EXPECT_FALSE(CancelIPChangeNotify(&r.overlapped)) << "nothing pending any more";
    zplat::signalAddressChange();
    // The event was reset by the wait above, so this shows that a later change no longer reaches
    // the cancelled request.
    EXPECT_FALSE(r.signalled(50));
}

TEST(HostInfoTest, RequestsNeedAnEventAndAHandle) {
    OVERLAPPED noEvent;
    // Zeroing leaves hEvent null, so the request would have no way to tell of its end.
    std::memset(&noEvent, 0, sizeof noEvent);
    HANDLE h = nullptr;
    EXPECT_EQ(NotifyAddrChange(&h, &noEvent), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    Request r;
    // The opposite case: the event is there, but there is no place for the notifier handle.
    EXPECT_EQ(NotifyAddrChange(nullptr, &r.overlapped), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(HostInfoTest, AWaitingCallReturnsAtTheNextChange) {
    // Both are written by the waiting thread and read by this one. 12345 cannot be taken for
    // success, so the final 0 must come from the call.
    std::atomic<bool> returned{false};
    std::atomic<DWORD> result{12345};
    std::thread waiter([&] {
        // With neither a handle nor an OVERLAPPED the call blocks until the next change, hence the
        // thread of its own.
        result = NotifyAddrChange(nullptr, nullptr);
        returned = true;
    });
    // The change is signalled until the waiting call has seen one, since it may not wait yet.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Signalling once could come before the waiter is ready and be lost, so it is repeated every
    // 10 ms, for ten seconds at most.
    while (!returned && std::chrono::steady_clock::now() < deadline) {
        zplat::signalAddressChange();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    waiter.join();
    EXPECT_EQ(result, 0u);
}

// ---- a real interface in a network namespace of its own ----

// Runs a program to its end in the calling thread's namespace; its exit code, or -1.
int run(const std::vector<std::string>& command) {
    // The first element is the program and the rest are its arguments, so command must not be
    // empty.
    std::vector<std::string> args(command.begin() + 1, command.end());
    HANDLE p = zplat::startProcess(command[0], args);
    if (p == nullptr) return -1;
    // Starts as a failure, so an exit code that cannot be fetched is not taken for success.
    DWORD code = 1;
    WaitForSingleObject(p, 30000);
    GetExitCodeProcess(p, &code);
    CloseHandle(p);
    return static_cast<int>(code);
}

// Compares the whole description, unlike rowOf, which searches for the GUID. The pointer leads
// into rows, which must outlive it.
const MIB_IFROW* rowNamed(const std::vector<MIB_IFROW>& rows, const std::string& name) {
    for (const MIB_IFROW& row : rows)
        if (std::string(reinterpret_cast<const char*>(row.bDescr)) == name) return &row;
    return nullptr;
}

TEST(HostInfoTest, AnInterfaceGoingUpAndDownWakesTheWaitersAndTheTableFollows) {
    if (geteuid() != 0) GTEST_SKIP() << "a network namespace of its own needs root";
    // GTEST_SKIP only leaves the function it stands in, so the thread records its reason here and
    // the test skips after join, when the string is no longer shared.
    std::string skipped;
    // Everything runs on one thread that moves into a fresh network namespace: the programs it
    // starts and the notifier it asks for live there too, and the namespace and its interface go
    // with the process whatever happens.
    std::thread inside([&] {
        // Moves only the calling thread, so the rest of the test program keeps its network.
        if (unshare(CLONE_NEWNET) != 0) {
            skipped = "no network namespace can be made here";
            return;
        }
        const std::string name = "zivra0";
        std::string kind = "dummy";
        if (run({"ip", "link", "add", name, "type", "dummy"}) != 0) {
            kind = "ifb";  // kernels without dummy interfaces have this one of the same behaviour
            if (run({"ip", "link", "add", name, "type", "ifb"}) != 0) {
                skipped = "neither dummy nor ifb interfaces can be made here (or ip is missing)";
                return;
            }
        }
        std::cout << "interface kind: " << kind << "\n";
        ASSERT_EQ(run({"ip", "addr", "add", "127.0.0.2/8", "dev", name}), 0);
        // Two full rounds, so that going up is also tested after the interface has been down
        // again.
        const bool up[] = {true, false, true, false};
        for (bool goingUp : up) {
            // Wait until the notifications of the last change are over, with a request pending.
            auto request = std::make_unique<Request>();
            // A late notification ends the request and it is posted again; 300 ms without one
            // counts as quiet. Leaving the loop by break keeps the last request pending, ready for
            // the change made below.
            for (int quiet = 0; quiet < 50; ++quiet) {
                ASSERT_EQ(request->post(), static_cast<DWORD>(ERROR_IO_PENDING));
                if (!request->signalled(300)) break;
            }
            ASSERT_EQ(run({"ip", "link", "set", "dev", name, goingUp ? "up" : "down"}), 0);
            // Taken after ip has finished, so the time printed counts from the end of the command,
            // and a wake that came earlier shows as almost nothing.
            const auto changed = std::chrono::steady_clock::now();
            EXPECT_TRUE(request->signalled(1000)) << (goingUp ? "up" : "down") << ": no wake within a second";
            const auto waited = std::chrono::duration_cast<std::chrono::microseconds>(
                std::chrono::steady_clock::now() - changed);
            std::cout << (goingUp ? "up" : "down") << ": woken after " << waited.count() << " us\n";
            // Read after the wake, so the table must already show the new state when a waiter
            // looks.
            auto rows = rowsNow(TRUE);
            const MIB_IFROW* row = rowNamed(rows, name);
            ASSERT_NE(row, nullptr);
            EXPECT_EQ(rows.size(), 1u) << "the namespace's loopback is not listed";
            // Operational and administrative status must both follow the change; they are separate
            // fields and checked separately.
            EXPECT_EQ(row->dwOperStatus, static_cast<DWORD>(goingUp ? IF_OPER_STATUS_OPERATIONAL
                                                                    : IF_OPER_STATUS_NON_OPERATIONAL));
            EXPECT_EQ(row->dwAdminStatus,
                      static_cast<DWORD>(goingUp ? MIB_IF_ADMIN_STATUS_UP : MIB_IF_ADMIN_STATUS_DOWN));
            EXPECT_EQ(row->dwType, static_cast<DWORD>(MIB_IF_TYPE_ETHERNET));
            auto adapters = adaptersNow();
            // The adapter stays listed with its address while it is down as well, since this runs
            // in all four rounds.
            ASSERT_EQ(adapters.size(), 1u);
            EXPECT_STREQ(adapters[0].Description, name.c_str());
            EXPECT_STREQ(adapters[0].IpAddressList.IpAddress.String, "127.0.0.2");
            EXPECT_STREQ(adapters[0].IpAddressList.IpMask.String, "255.0.0.0");
        }
        run({"ip", "link", "del", name});
    });
    // Joined before skipped is read, as the thread writes to it.
    inside.join();
    if (!skipped.empty()) GTEST_SKIP() << skipped;
}

}  // namespace
