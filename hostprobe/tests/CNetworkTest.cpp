// Reading the adapters and their interface rows, the wireless and up rules, and the names of the
// Windows versions.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "hostprobe/CNetwork.h"
#include "hostprobe/OperatingSystemName.h"
#include "hostprobe/tests/HostprobeTestSupport.h"
#include "platform/hostinfo/IpHelper.h"

using namespace hostprobetest;

namespace {

// Reads happen in two steps over one list: GetNetworkInfoAdapter makes the entries, then
// GetNetworkInfoMIB fills in the status of those entries. The order matters, since the second call
// works on what the first one left in the list.
TEST(CNetworkTest, AdaptersGetTheirRowsTypeAndStatus) {
    HostScript script;
    std::vector<Adapter> many;
    // Types alternate between 6 and 71 while every third adapter gets status 2, so neighbours
    // differ and a row matched to the wrong adapter shows. For example, net0 is 6 and 2, net1 is
    // 71 and 5, net3 is 71 and 2.
    for (int i = 0; i < 12; ++i) many.push_back({"net" + std::to_string(i), i % 2 ? 71 : 6, i % 3 ? 5 : 2});
    script.write(many);
    Hostprobe::CNetwork network;
    Hostprobe::NetworkList list;
    // Both sizes are taken before the first read, because the growth checked below can only be
    // measured against the untouched buffers.
    const ULONG adapterStart = network.adapterBufferSize();
    const ULONG interfaceStart = network.interfaceBufferSize();
    ASSERT_EQ(0, network.GetNetworkInfoAdapter(list));
    ASSERT_EQ(many.size(), list.size());
    // The script uses only statuses 2 and 5, so a 0 here cannot be a value that was read early.
    for (const auto& adapter : list) EXPECT_EQ(0, adapter->status) << "no status before the rows are read";
    ASSERT_EQ(0, network.GetNetworkInfoMIB(list));
    for (size_t i = 0; i < many.size(); ++i) {
        SCOPED_TRACE(i);
        // Indexes start at 2 in script order, so net0 has index 2 and net11 has index 13.
        EXPECT_EQ(2 + static_cast<int>(i), list[i]->index);
        EXPECT_EQ(many[i].type, list[i]->type);
        EXPECT_EQ(many[i].status, list[i]->status);
        EXPECT_EQ('{', list[i]->name[0]);
        // The name is expected in braces from its first character to its last, not as the bare
        // net0 of the script.
        EXPECT_EQ('}', list[i]->name[std::strlen(list[i]->name) - 1]);
    }
    // Twelve adapters need more than the first buffers: both grew to what the system asked.
    EXPECT_GT(network.adapterBufferSize(), adapterStart);
    EXPECT_GT(network.interfaceBufferSize(), interfaceStart);
    ULONG needed = 0;
    // A null buffer with size 0 makes GetAdaptersInfo fail with the overflow code and store the
    // size it wants, which is then compared with the size the object settled on.
    EXPECT_EQ(static_cast<ULONG>(ERROR_BUFFER_OVERFLOW), GetAdaptersInfo(nullptr, &needed));
    EXPECT_EQ(needed, network.adapterBufferSize());
    // A second read fits at once and gives the same list again.
    ASSERT_EQ(0, network.GetNetworkInfoAdapter(list));
    // The size stays put on the second read, and the list still holds 12 entries rather than 24,
    // so a read replaces the old contents instead of adding to them.
    EXPECT_EQ(needed, network.adapterBufferSize());
    EXPECT_EQ(many.size(), list.size());
}

// The same network object and list serve both reads. The first read has to leave one entry behind,
// or an empty list after the second would prove nothing about clearing it.
TEST(CNetworkTest, NoAdapterAtAllIsAnEmptyListNotAFailure) {
    HostScript script;
    script.write({{"eth0", 6, 5}});
    Hostprobe::CNetwork network;
    Hostprobe::NetworkList list;
    ASSERT_EQ(0, network.GetNetworkInfoAdapter(list));
    ASSERT_EQ(1u, list.size());
    script.write({});
    EXPECT_EQ(0, network.GetNetworkInfoAdapter(list));
    EXPECT_TRUE(list.empty()) << "a removed adapter must not stay working";
    // Looking up rows for an empty list counts as success too, so callers can run both steps
    // without checking the list in between.
    EXPECT_EQ(0, network.GetNetworkInfoMIB(list));
}

TEST(CNetworkTest, WhichLinksAreWirelessAndWhichWork) {
    struct Row {
        int value;
        bool wireless;
        bool up;
    };
    // Types and statuses by their IANA and IP helper numbers.
    const Row rows[] = {{0, false, false},   {1, false, false},  {2, false, false},  {3, false, true},
                        {4, false, true},    {5, false, true},   {6, false, false},  {23, false, false},
                        {71, true, false},   {237, true, false}, {243, true, false}, {244, true, false},
                        {245, false, false}, {131, false, false}};
    // Each number goes through both functions, once as a type and once as a status, which shows
    // the two rules do not mix: 71 is wireless but not up, 5 is up but not wireless. The values 2
    // and 6 sit just outside the up range of 3 to 5, and 245 just past the last wireless type.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value);
        EXPECT_EQ(row.wireless, Hostprobe::isWirelessType(row.value));
        EXPECT_EQ(row.up, Hostprobe::isUpStatus(row.value));
    }
}

// The structure is zeroed first, so the build number and service pack fields stay 0 and the rows
// can differ only in the five values passed in.
OSVERSIONINFOEXW version(DWORD major, DWORD minor, DWORD platform, BYTE product, WORD suite) {
    OSVERSIONINFOEXW v = {};
    v.dwOSVersionInfoSize = sizeof v;
    v.dwMajorVersion = major;
    v.dwMinorVersion = minor;
    v.dwPlatformId = platform;
    v.wProductType = product;
    v.wSuiteMask = suite;
    return v;
}

TEST(OperatingSystemNameTest, NamesAndEditionsOfTheVersionTable) {
    const DWORD nt = VER_PLATFORM_WIN32_NT;
    const DWORD w9x = VER_PLATFORM_WIN32_WINDOWS;
    const BYTE ws = VER_NT_WORKSTATION;
    const BYTE server = VER_NT_SERVER;
    const WORD x86 = 0;
    const WORD x64 = 9;
    struct Row {
        DWORD major, minor, platform;
        BYTE product;
        WORD suite;
        WORD architecture;
        bool r2;
        const wchar_t* name;
        const wchar_t* edition;
    };
    // Combined suite bits matter here: for 5.0, suite 2 gives Advanced Server but 2 | 16, which is
    // 18, gives no edition. An edition also belongs to its version: suite 512 is Home on a 6.0
    // workstation and empty on 6.1.
    const Row rows[] = {
        {4, 0, nt, ws, 0, x86, false, L"Microsoft Windows NT 4.0", L""},
        {4, 0, w9x, ws, 0, x86, false, L"Microsoft Windows 95", L""},
        {4, 0, 0, ws, 0, x86, false, L"unknown OperatingSystem.", L""},
        {4, 10, w9x, ws, 0, x86, false, L"Microsoft Windows 98", L""},
        {4, 90, w9x, ws, 0, x86, false, L"Microsoft Windows Me", L""},
        {5, 0, nt, server, 2, x86, false, L"Microsoft Windows 2000", L"Advanced Server"},
        {5, 0, nt, server, 2 | 16, x86, false, L"Microsoft Windows 2000", L""},
        {5, 1, nt, ws, 64, x86, false, L"Microsoft Windows XP", L"Embedded"},
        {5, 1, nt, ws, 512, x86, false, L"Microsoft Windows XP", L"Home Edition"},
        {5, 1, nt, ws, 256, x86, false, L"Microsoft Windows XP", L"Professional"},
        {5, 2, nt, ws, 0, x64, false, L"Microsoft Windows XP Professional x64 Edition", L""},
        {5, 2, nt, ws, 0, x86, false, L"Microsoft Windows Server 2003", L""},
        {5, 2, nt, server, 0, x64, true, L"Microsoft Windows Server 2003 R2", L""},
        {5, 2, nt, server, 8192, x86, true, L"Microsoft Windows Server 2003 R2", L"Storage Server"},
        {5, 2, nt, server, 128, x86, true, L"Microsoft Windows Server 2003 R2", L""},
        {5, 2, nt, server, 1024, x86, false, L"Microsoft Windows Server 2003", L"Web Edition"},
        {5, 2, nt, server, 0x4000, x86, false, L"Microsoft Windows Server 2003", L"Compute Cluster Edition"},
        {5, 2, nt, server, 8192, x86, false, L"Microsoft Windows Server 2003", L"Storage Server"},
        {5, 2, nt, server, 128, x86, false, L"Microsoft Windows Server 2003", L"Datacenter Edition"},
        {5, 2, nt, server, 2, x86, false, L"Microsoft Windows Server 2003", L"Enterprise Edition"},
        {5, 2, nt, server, 2 | 128, x86, false, L"Microsoft Windows Server 2003", L""},
        {6, 0, nt, ws, 0, x86, false, L"Microsoft Windows Vista", L""},
        {6, 0, nt, ws, 512, x86, false, L"Microsoft Windows Vista", L"Home"},
        {6, 0, nt, server, 128, x86, false, L"Microsoft Windows Server 2008", L"Datacenter Server"},
        {6, 0, nt, server, 2, x86, false, L"Microsoft Windows Server 2008", L"Enterprise"},
        {6, 0, nt, server, 512, x86, false, L"Microsoft Windows Server 2008", L""},
        {6, 1, nt, ws, 512, x86, false, L"Microsoft Windows 7", L""},
        {6, 1, nt, server, 0, x86, false, L"Microsoft Windows Server 2008 R2", L""},
        {6, 2, nt, ws, 0, x86, false, L"unknown OperatingSystem.", L""},
        {10, 0, nt, ws, 256, x64, false, L"unknown OperatingSystem.", L""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.major) + "." + std::to_string(row.minor) + " suite " +
                     std::to_string(row.suite));
        // Architecture and the R2 flag travel beside the version structure because
        // OSVERSIONINFOEXW has no field for either.
        const Hostprobe::OperatingSystemText text = Hostprobe::describeOperatingSystem(
            version(row.major, row.minor, row.platform, row.product, row.suite), row.architecture, row.r2);
        EXPECT_EQ(row.name, text.name);
        EXPECT_EQ(row.edition, text.edition);
    }
}

// This depends on the machine running it: it passes only while the reported version has no name in
// the table, as with 6.2 and 10.0 above.
TEST(OperatingSystemNameTest, ThisMachinesVersionIsNotInTheTable) {
    const Hostprobe::OperatingSystemText text = Hostprobe::currentOperatingSystem();
    EXPECT_EQ(L"unknown OperatingSystem.", text.name);
    EXPECT_EQ(L"", text.edition);
}

}  // namespace
