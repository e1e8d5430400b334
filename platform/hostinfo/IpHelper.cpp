// The adapter and interface tables in the caller's buffers.
#include "platform/hostinfo/IpHelper.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "platform/hostinfo/NetAdapters.h"
#include "platform/text/Text.h"
#include "platform/win/LastError.h"

using zplat::hostinfo::NetAdapter;

namespace {

template <size_t N>
void copyText(char (&out)[N], const std::string& text) {
    const size_t n = std::min(text.size(), N - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

void fillAddress(IP_ADDR_STRING& entry, const std::string& address, const std::string& mask) {
    copyText(entry.IpAddress.String, address);
    copyText(entry.IpMask.String, mask);
}

// The rows count in 32 bits, so a larger counter wraps instead of sticking at the maximum:
// 4294967301 shows as 5.
DWORD low32(uint64_t v) { return static_cast<DWORD>(v & 0xFFFFFFFFu); }

// Puts the result in the last error as well as in the return value, success included, so that a
// stale error never outlives a call.
ULONG finish(ULONG error) {
    SetLastError(error);
    return error;
}

}  // namespace

// The adapters are read anew on each call, so the size learned from one call can be too small for
// the next if an interface or address has appeared between them; a caller has to be ready to ask
// again. The links written here point into the caller's buffer, so a plain copy of it would still
// point at the original.
ULONG GetAdaptersInfo(PIP_ADAPTER_INFO adapterInfo, PULONG size) {
    if (size == nullptr) return finish(ERROR_INVALID_PARAMETER);
    std::vector<NetAdapter> adapters;
    if (DWORD e = zplat::hostinfo::readAdapters(adapters)) return finish(e);
    if (adapters.empty()) return finish(ERROR_NO_DATA);
    // The adapters first, then the address entries beyond each list's first one.
    size_t extra = 0;
    // The first address and the first gateway live inside the adapter's own entry. An adapter with
    // three addresses and one gateway therefore adds two entries, and one with neither adds none.
    for (const NetAdapter& a : adapters) {
        if (a.ipv4.size() > 1) extra += a.ipv4.size() - 1;
        if (a.gateways.size() > 1) extra += a.gateways.size() - 1;
    }
    const size_t needed = adapters.size() * sizeof(IP_ADAPTER_INFO) + extra * sizeof(IP_ADDR_STRING);
    // The null test comes first, so *size need not hold anything meaningful when only the size is
    // asked for.
    if (adapterInfo == nullptr || *size < needed) {
        *size = static_cast<ULONG>(needed);
        return finish(ERROR_BUFFER_OVERFLOW);
    }
    // The zeroes end every list: Next is written below only where another entry follows. Fields
    // that are not filled in stay zero.
    std::memset(adapterInfo, 0, needed);
    // The spare entries start right behind the last adapter. The loops below must take exactly as
    // many as were counted above, or they would write past the size the caller was told.
    IP_ADDR_STRING* spare = reinterpret_cast<IP_ADDR_STRING*>(adapterInfo + adapters.size());
    for (size_t i = 0; i < adapters.size(); ++i) {
        const NetAdapter& a = adapters[i];
        IP_ADAPTER_INFO& out = adapterInfo[i];
        out.Next = i + 1 < adapters.size() ? &adapterInfo[i + 1] : nullptr;
        out.ComboIndex = a.index;
        copyText(out.AdapterName, a.guid);
        copyText(out.Description, a.name);
        // Longer hardware addresses are cut to the field: of a 20-byte InfiniBand address the
        // first 8 bytes remain.
        out.AddressLength = static_cast<UINT>(std::min<size_t>(a.mac.size(), MAX_ADAPTER_ADDRESS_LENGTH));
        if (out.AddressLength > 0) std::memcpy(out.Address, a.mac.data(), out.AddressLength);
        out.Index = a.index;
        out.Type = a.type;
        // An adapter without an address shows 0.0.0.0 as Windows shows it.
        IP_ADDR_STRING* last = &out.IpAddressList;
        if (a.ipv4.empty()) fillAddress(out.IpAddressList, "0.0.0.0", "0.0.0.0");
        for (size_t k = 0; k < a.ipv4.size(); ++k) {
            IP_ADDR_STRING* entry = k == 0 ? &out.IpAddressList : spare++;
            if (k > 0) last->Next = entry;
            fillAddress(*entry, a.ipv4[k].address, a.ipv4[k].mask);
            last = entry;
        }
        last = &out.GatewayList;
        if (a.gateways.empty()) fillAddress(out.GatewayList, "0.0.0.0", "0.0.0.0");
        for (size_t k = 0; k < a.gateways.size(); ++k) {
            IP_ADDR_STRING* entry = k == 0 ? &out.GatewayList : spare++;
            if (k > 0) last->Next = entry;
            fillAddress(*entry, a.gateways[k], "255.255.255.255");
            last = entry;
        }
    }
    *size = static_cast<ULONG>(needed);
    return finish(ERROR_SUCCESS);
}

DWORD GetIfTable(PMIB_IFTABLE table, PULONG size, BOOL order) {
    if (size == nullptr) return finish(ERROR_INVALID_PARAMETER);
    std::vector<NetAdapter> adapters;
    if (DWORD e = zplat::hostinfo::readAdapters(adapters)) return finish(e);
    // Stable, so that adapters sharing an index keep the order in which they were read.
    if (order)
        std::stable_sort(adapters.begin(), adapters.end(),
                         [](const NetAdapter& a, const NetAdapter& b) { return a.index < b.index; });
    // MIB_IFTABLE already contains one row, so the rows are counted from the offset of the array:
    // three adapters need the header and three rows, not four. Without adapters the size is still
    // that of the whole struct, and the call succeeds with zero entries where GetAdaptersInfo
    // reports an error.
    const size_t needed =
        std::max(sizeof(MIB_IFTABLE), offsetof(MIB_IFTABLE, table) + adapters.size() * sizeof(MIB_IFROW));
    if (table == nullptr || *size < needed) {
        *size = static_cast<ULONG>(needed);
        return finish(ERROR_INSUFFICIENT_BUFFER);
    }
    std::memset(table, 0, needed);
    table->dwNumEntries = static_cast<DWORD>(adapters.size());
    for (size_t i = 0; i < adapters.size(); ++i) {
        const NetAdapter& a = adapters[i];
        MIB_IFROW& row = table->table[i];
        const std::wstring name = L"\\DEVICE\\TCPIP_" + zplat::utf8ToWide(a.guid);
        // At most 255 characters are copied; the zeroed row supplies the terminator.
        wmemcpy(row.wszName, name.c_str(), std::min<size_t>(name.size(), MAX_INTERFACE_NAME_LEN - 1));
        row.dwIndex = a.index;
        row.dwType = a.type;
        row.dwMtu = a.mtu;
        row.dwSpeed = a.speed;
        row.dwPhysAddrLen = static_cast<DWORD>(std::min<size_t>(a.mac.size(), MAXLEN_PHYSADDR));
        if (row.dwPhysAddrLen > 0) std::memcpy(row.bPhysAddr, a.mac.data(), row.dwPhysAddrLen);
        row.dwAdminStatus = a.adminUp ? MIB_IF_ADMIN_STATUS_UP : MIB_IF_ADMIN_STATUS_DOWN;
        row.dwOperStatus = a.operStatus;
        row.dwInOctets = low32(a.inOctets);
        // The multicast packets are taken out of the total: 100 received with 30 multicast gives
        // 70. If the multicast count is the larger one, the total is used as it is, since the
        // unsigned difference would wrap.
        row.dwInUcastPkts = low32(a.inPackets > a.inMulticast ? a.inPackets - a.inMulticast : a.inPackets);
        row.dwInNUcastPkts = low32(a.inMulticast);
        row.dwInDiscards = low32(a.inDiscards);
        row.dwInErrors = low32(a.inErrors);
        row.dwOutOctets = low32(a.outOctets);
        row.dwOutUcastPkts = low32(a.outPackets);
        row.dwOutDiscards = low32(a.outDiscards);
        row.dwOutErrors = low32(a.outErrors);
        const size_t descr = std::min<size_t>(a.name.size(), MAXLEN_IFDESCR - 1);
        std::memcpy(row.bDescr, a.name.data(), descr);
        // The length includes the terminator: "wlan0" gives 6.
        row.dwDescrLen = static_cast<DWORD>(descr + 1);
    }
    *size = static_cast<ULONG>(needed);
    return finish(ERROR_SUCCESS);
}
