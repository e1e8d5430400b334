#pragma once
// The network adapters as the IP helper calls lay them out: read from the system through netlink,
// or from the scripted source. Internal to the host-information module.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/WinTypes.h"

namespace zplat {
namespace hostinfo {

struct NetAdapter {
    DWORD index = 0;
    std::string name;  // the system's name of the interface ("eth0")
    std::string guid;  // "{...}", the same for the same name
    DWORD type = 1;    // IANA interface type
    bool adminUp = false;
    DWORD operStatus = 0;  // IF_OPER_STATUS_*
    DWORD mtu = 0;
    DWORD speed = 0;  // bits per second
    std::vector<uint8_t> mac;
    struct Address {
        std::string address;
        std::string mask;
    };
    std::vector<Address> ipv4;
    std::vector<std::string> gateways;
    uint64_t inOctets = 0, inPackets = 0, inMulticast = 0, inDiscards = 0, inErrors = 0;
    uint64_t outOctets = 0, outPackets = 0, outDiscards = 0, outErrors = 0;
};

// The adapters of the calling thread's network namespace without loopback ones, in index order,
// or the scripted ones. 0 or the error of the system's answer.
DWORD readAdapters(std::vector<NetAdapter>& adapters);

// The name Windows would give the adapter: a GUID in braces, derived from the interface name.
std::string adapterGuid(const std::string& interfaceName);

// The operational status of an interface from the kernel's view of it (IF_OPER_* of the kernel).
DWORD operStatusOf(bool adminUp, int kernelOperState, bool carrier);

// The IPv4 mask of a prefix length ("255.255.255.0" for 24).
std::string maskOfPrefix(int prefixLength);

}  // namespace hostinfo
}  // namespace zplat
