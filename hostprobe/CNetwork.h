#pragma once
// Reads the network adapters and their interface rows through the IP helper calls. Its buffers
// start at the sizes Windows commonly needs for one adapter and one row and grow to what the
// system last asked for, so that a machine with many adapters pays the second call only once.
#include <memory>
#include <vector>

#include "hostprobe/HostprobeRecords.h"
#include "platform/win/WinTypes.h"

namespace Hostprobe {

using NetworkList = std::vector<std::shared_ptr<str_NetWork_Info>>;

// The interface types of wireless links: IEEE 802.11, IEEE 802.16 and the two mobile broadband ones.
bool isWirelessType(int32_t type);
// The operational statuses of a link that works: connecting, connected, operational.
bool isUpStatus(int32_t status);

class CNetwork {
public:
    // The adapters in the system's order, each with its index, name and type and status 0; the
    // list is replaced only on success. An empty list when the system has no adapter at all.
    // -1018 on failure (list unchanged).
    int GetNetworkInfoAdapter(NetworkList& list);
    // Gives each listed adapter the type and operational status of the first interface row whose
    // name holds the adapter's name. -1 on failure (nothing changed).
    int GetNetworkInfoMIB(NetworkList& list);

    ULONG adapterBufferSize() const { return adapterBufferSize_; }
    ULONG interfaceBufferSize() const { return interfaceBufferSize_; }

private:
    ULONG adapterBufferSize_ = 648;
    ULONG interfaceBufferSize_ = 864;
};

}  // namespace Hostprobe
