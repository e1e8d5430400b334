/*
 * Builds a list of network adapters in two passes, to be run in order. GetNetworkInfoAdapter makes
 * the entries from the system's adapter table with status 0; GetNetworkInfoMIB then matches
 * interface rows to those entries by name and overwrites type and status in place. Both try the
 * call with the buffer size remembered in the object, grow it when the system asks for more and
 * retry once. Those sizes are plain members without a lock, so calls on one object must be
 * serialised by the caller.
 */
#include "hostprobe/CNetwork.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <memory>
#include <new>
#include <string>

#include "common/foundation/CLogAssist.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/Utility.h"
#include "hostprobe/HostprobeSession.h"
#include "platform/hostinfo/IpHelper.h"

namespace Hostprobe {

namespace {

const int kAdapterReadFailed = -1018;
const int kInterfaceReadFailed = -1;

}  // namespace

bool isWirelessType(int32_t type) {
    return type == IF_TYPE_IEEE80211 || type == IF_TYPE_IEEE80216_WMAN || type == IF_TYPE_WWANPP ||
           type == IF_TYPE_WWANPP2;
}

// A link still connecting counts as up, so statuses 3, 4 and 5 pass while 0 to 2 do not.
bool isUpStatus(int32_t status) {
    return status == IF_OPER_STATUS_CONNECTING || status == IF_OPER_STATUS_CONNECTED ||
           status == IF_OPER_STATUS_OPERATIONAL;
}

int CNetwork::GetNetworkInfoAdapter(NetworkList& list) {
    try {
        ULONG size = adapterBufferSize_;
        std::unique_ptr<char[]> buffer(new (std::nothrow) char[size]);
        if (!buffer) throw std::bad_alloc();
        ULONG result = GetAdaptersInfo(reinterpret_cast<PIP_ADAPTER_INFO>(buffer.get()), &size);
        if (result == ERROR_BUFFER_OVERFLOW) {
            // Kept before the retry, so the next call starts large enough: if 648 is too small and
            // the system asks for 1296, later calls begin with 1296.
            adapterBufferSize_ = size;
            buffer.reset(new (std::nothrow) char[size]);
            if (!buffer) throw std::bad_alloc();
            result = GetAdaptersInfo(reinterpret_cast<PIP_ADAPTER_INFO>(buffer.get()), &size);
        }
        // A machine without any adapter has no working connection: that is an answer, not a
        // failure, or the last list would keep a removed adapter working for ever.
        if (result == ERROR_NO_DATA) {
            list.clear();
            return 0;
        }
        // An overflow on the retry ends here too, when the table grew between the two calls; the
        // caller's list is untouched.
        if (result != ERROR_SUCCESS) return kAdapterReadFailed;
        // Filled aside, so that an allocation failing halfway reaches the catch with the caller's
        // list intact.
        NetworkList fresh;
        for (const IP_ADAPTER_INFO* adapter = reinterpret_cast<PIP_ADAPTER_INFO>(buffer.get());
             adapter != nullptr; adapter = adapter->Next) {
            auto info = std::make_shared<str_NetWork_Info>();
            info->index = static_cast<int32_t>(adapter->ComboIndex);
            // The length is bounded by the source array and then capped at 259 bytes, so the
            // record's zero fill always leaves a terminator.
            const size_t length = strnlen(adapter->AdapterName, sizeof adapter->AdapterName);
            std::memcpy(info->name, adapter->AdapterName, std::min(length, sizeof info->name - 1));
            info->type = static_cast<int32_t>(adapter->Type);
            // An adapter for which no row is found keeps this 0, which isUpStatus takes as not
            // working.
            info->status = 0;
            fresh.push_back(std::move(info));
        }
        list.swap(fresh);
        return 0;
    } catch (const std::bad_alloc&) {
        CLogAssist::WriteLog("CNetwork::GetNetworkInfoAdapter", __LINE__, kModule, loglevel::kEvent,
                             kAdapterReadFailed, "GetNetworkInfoAdapter error");
        return kAdapterReadFailed;
    }
}

int CNetwork::GetNetworkInfoMIB(NetworkList& list) {
    try {
        ULONG size = interfaceBufferSize_;
        std::unique_ptr<char[]> buffer(new (std::nothrow) char[size]);
        if (!buffer) throw std::bad_alloc();
        DWORD result = GetIfTable(reinterpret_cast<PMIB_IFTABLE>(buffer.get()), &size, FALSE);
        if (result == ERROR_INSUFFICIENT_BUFFER) {
            interfaceBufferSize_ = size;
            buffer.reset(new (std::nothrow) char[size]);
            if (!buffer) throw std::bad_alloc();
            result = GetIfTable(reinterpret_cast<PMIB_IFTABLE>(buffer.get()), &size, FALSE);
        }
        if (result != ERROR_SUCCESS) return kInterfaceReadFailed;
        const auto* table = reinterpret_cast<const MIB_IFTABLE*>(buffer.get());
        for (DWORD i = 0; i < table->dwNumEntries; ++i) {
            const MIB_IFROW& row = table->table[i];
            // The search is for a substring because a row's name carries a device prefix before
            // the adapter's GUID. The length is bounded in case the name fills its array without a
            // terminator.
            const std::string rowName =
                wstringToAnsi(std::wstring(row.wszName, wcsnlen(row.wszName, MAX_INTERFACE_NAME_LEN)));
            // The entries are shared pointers, so the writes below change the caller's records
            // directly.
            for (const auto& adapter : list) {
                // An adapter without a name would match every row.
                if (adapter->name[0] == '\0' || rowName.find(adapter->name) == std::string::npos) continue;
                adapter->type = static_cast<int32_t>(row.dwType);
                adapter->status = static_cast<int32_t>(row.dwOperStatus);
                break;
            }
        }
        return 0;
    } catch (const std::bad_alloc&) {
        CLogAssist::WriteLog("CNetwork::GetNetworkInfoMIB", __LINE__, kModule, loglevel::kEvent,
                             kInterfaceReadFailed, "GetNetworkInfoMIB error");
        return kInterfaceReadFailed;
    }
}

}  // namespace Hostprobe
