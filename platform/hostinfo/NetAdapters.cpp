/*
 * Collects the network adapters, either from the test script or from the kernel, into one list of
 * NetAdapter values. For the kernel's adapters, three netlink dumps run in turn: the links create
 * the entries, then the IPv4 addresses and the default routes are attached to them by interface
 * index. Sysfs adds what the link messages are not asked for here, the kind of wireless device and
 * the speed. The small conversions at the end turn kernel values into the forms the Windows tables
 * use. No state is kept between calls.
 */
#include "platform/hostinfo/NetAdapters.h"

#include <arpa/inet.h>
#include <linux/if.h>
#include <linux/if_arp.h>
#include <linux/if_link.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>

#include "platform/hostinfo/IpHelper.h"
#include "platform/hostinfo/ScriptedHost.h"
#include "platform/win/LastError.h"

namespace zplat {
namespace hostinfo {

namespace {

// One dump request on a route netlink socket; take(header) for every message of the answer.
template <class Take>
DWORD dump(uint16_t type, uint8_t family, Take take) {
    // Each dump has a socket of its own, so leftovers of one answer cannot turn up in the next.
    // The socket belongs to the network namespace of the calling thread, which decides whose
    // interfaces are listed.
    int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0) return win32ErrorFromErrno(errno);
    // Closes the socket on every way out, also when the buffer or the callback throws.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    // Limits each single wait to two seconds, not the whole dump. When it runs out, recv fails and
    // the dump ends with that error instead of blocking the caller.
    timeval timeout{2, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    struct {
        nlmsghdr header;
        rtgenmsg body;
    } request;
    std::memset(&request, 0, sizeof request);
    // The length leaves out the struct's tail padding: 16 bytes of header and 1 of body make 17,
    // though the struct takes 20.
    request.header.nlmsg_len = NLMSG_LENGTH(sizeof(rtgenmsg));
    request.header.nlmsg_type = type;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.header.nlmsg_seq = 1;
    request.body.rtgen_family = family;
    // The port number left at zero addresses the kernel itself.
    sockaddr_nl kernel;
    std::memset(&kernel, 0, sizeof kernel);
    kernel.nl_family = AF_NETLINK;
    if (::sendto(fd, &request, request.header.nlmsg_len, 0, reinterpret_cast<sockaddr*>(&kernel),
                 sizeof kernel) < 0)
        return win32ErrorFromErrno(errno);
    std::vector<char> buffer(32768);
    // An answer spans several datagrams, each with several messages; only a done or an error
    // message ends it, not an empty remainder of the buffer.
    for (;;) {
        ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (n < 0 && errno == EINTR) continue;
        // A result of zero sets no errno, so it gets an error code of its own.
        if (n <= 0) return n < 0 ? win32ErrorFromErrno(errno) : ERROR_NO_DATA;
        int left = static_cast<int>(n);
        for (auto* h = reinterpret_cast<nlmsghdr*>(buffer.data()); NLMSG_OK(h, left);
             h = NLMSG_NEXT(h, left)) {
            if (h->nlmsg_type == NLMSG_DONE) return ERROR_SUCCESS;
            if (h->nlmsg_type == NLMSG_ERROR) {
                // The kernel sends the errno negated, so -1 becomes 1 (EPERM); zero is a plain
                // acknowledgement.
                int e = -static_cast<const nlmsgerr*>(NLMSG_DATA(h))->error;
                return e == 0 ? ERROR_SUCCESS : win32ErrorFromErrno(e);
            }
            take(h);
        }
    }
}

// A file that is missing or cannot be read gives an empty line, which the callers treat as nothing
// known.
std::string readLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// What /sys/class/net tells of an interface, when its entry is the same interface (the folder may
// show another network namespace than the caller's).
struct SysfsView {
    bool wireless = false;
    bool wwan = false;
    bool wimax = false;
    // In Mbit/s; anything not above zero means the speed is unknown.
    long speedMbps = -1;
};

// The name alone is not enough, as two namespaces can each have an "eth0". If the index in the
// folder differs, or the folder is missing, the untouched defaults are returned and the type rests
// on the hardware type alone.
SysfsView sysfsOf(const std::string& name, DWORD index) {
    SysfsView view;
    const std::string base = "/sys/class/net/" + name;
    if (readLine(base + "/ifindex") != std::to_string(index)) return view;
    std::ifstream uevent(base + "/uevent");
    std::string line;
    while (std::getline(uevent, line)) {
        if (line == "DEVTYPE=wlan") view.wireless = true;
        if (line == "DEVTYPE=wwan") view.wwan = true;
        if (line == "DEVTYPE=wimax") view.wimax = true;
    }
    struct stat st;
    // Either folder is enough, so a wireless device is recognised even when its uevent names no
    // device type.
    if (stat((base + "/wireless").c_str(), &st) == 0 || stat((base + "/phy80211").c_str(), &st) == 0)
        view.wireless = true;
    std::string speed = readLine(base + "/speed");
    if (!speed.empty()) view.speedMbps = std::strtol(speed.c_str(), nullptr, 10);
    return view;
}

// The sysfs markers go before the hardware type because wireless interfaces usually present
// themselves as Ethernet: by hardware type alone wlan0 would come out as 6 instead of 71.
DWORD ianaTypeOf(unsigned short hardware, const SysfsView& view) {
    if (view.wwan) return IF_TYPE_WWANPP;
    if (view.wimax) return IF_TYPE_IEEE80216_WMAN;
    if (view.wireless) return IF_TYPE_IEEE80211;
    switch (hardware) {
        case ARPHRD_ETHER:
            return MIB_IF_TYPE_ETHERNET;
        case ARPHRD_IEEE80211:
        case ARPHRD_IEEE80211_PRISM:
        case ARPHRD_IEEE80211_RADIOTAP:
            return IF_TYPE_IEEE80211;
        case ARPHRD_PPP:
            return MIB_IF_TYPE_PPP;
        case ARPHRD_SLIP:
        case ARPHRD_CSLIP:
            return MIB_IF_TYPE_SLIP;
        case ARPHRD_LOOPBACK:
            return MIB_IF_TYPE_LOOPBACK;
        case ARPHRD_IEEE802:
            return MIB_IF_TYPE_TOKENRING;
        case ARPHRD_FDDI:
            return MIB_IF_TYPE_FDDI;
        case ARPHRD_IEEE1394:
            return IF_TYPE_IEEE1394;
        case ARPHRD_INFINIBAND:
            return IF_TYPE_INFINIBAND;
        case ARPHRD_TUNNEL:
        case ARPHRD_TUNNEL6:
        case ARPHRD_SIT:
        case ARPHRD_IPGRE:
        case ARPHRD_IP6GRE:
        case ARPHRD_NONE:
            return IF_TYPE_TUNNEL;
        default:
            return MIB_IF_TYPE_OTHER;
    }
}

// 64-bit FNV-1a.
uint64_t fnv(const std::string& text, uint64_t basis) {
    // The multiplication is meant to wrap at 64 bits. Reading the bytes as unsigned char keeps
    // those above 127 from being sign-extended into the upper bits.
    uint64_t h = basis;
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

// The links must be read first, since addresses and routes are only attached to entries already in
// the map. If that first dump fails, the caller's vector is left untouched.
DWORD readSystemAdapters(std::vector<NetAdapter>& adapters) {
    std::map<int, NetAdapter> links;
    DWORD e = dump(RTM_GETLINK, AF_UNSPEC, [&](const nlmsghdr* h) {
        // The length is checked before the payload is read as an ifinfomsg; the other two dumps do
        // the same for their structs.
        if (h->nlmsg_type != RTM_NEWLINK || h->nlmsg_len < NLMSG_LENGTH(sizeof(ifinfomsg))) return;
        const auto* info = static_cast<const ifinfomsg*>(NLMSG_DATA(h));
        // A loopback interface gets no map entry, so its addresses and routes find no owner later
        // and drop out too.
        if (info->ifi_type == ARPHRD_LOOPBACK || (info->ifi_flags & IFF_LOOPBACK)) return;
        NetAdapter a;
        a.index = static_cast<DWORD>(info->ifi_index);
        a.adminUp = (info->ifi_flags & IFF_UP) != 0;
        // These start values hold when the message lacks the attributes: the state counts as
        // unknown and the interface flag stands in for the carrier.
        int operState = IF_OPER_UNKNOWN;
        bool carrier = (info->ifi_flags & IFF_LOWER_UP) != 0;
        int len = static_cast<int>(IFLA_PAYLOAD(h));
        for (const rtattr* at = IFLA_RTA(info); RTA_OK(at, len); at = RTA_NEXT(at, len)) {
            const void* data = RTA_DATA(at);
            const size_t size = RTA_PAYLOAD(at);
            switch (at->rta_type) {
                case IFLA_IFNAME:
                    // The length is bounded by the attribute, so a name without a terminator is
                    // not read beyond its end.
                    a.name.assign(static_cast<const char*>(data),
                                  strnlen(static_cast<const char*>(data), size));
                    break;
                case IFLA_ADDRESS:
                    a.mac.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
                    break;
                case IFLA_MTU:
                    if (size >= 4) std::memcpy(&a.mtu, data, 4);
                    break;
                case IFLA_OPERSTATE:
                    if (size >= 1) operState = *static_cast<const uint8_t*>(data);
                    break;
                case IFLA_CARRIER:
                    if (size >= 1) carrier = *static_cast<const uint8_t*>(data) != 0;
                    break;
                case IFLA_STATS64:
                    // Accepts a longer struct from a newer kernel and skips a shorter one, leaving
                    // the counters at their defaults. The copy is needed because netlink aligns
                    // attributes to 4 bytes only, while these counters have 64 bits.
                    if (size >= sizeof(rtnl_link_stats64)) {
                        rtnl_link_stats64 s;
                        std::memcpy(&s, data, sizeof s);
                        a.inOctets = s.rx_bytes;
                        a.inPackets = s.rx_packets;
                        a.inMulticast = s.multicast;
                        a.inDiscards = s.rx_dropped;
                        a.inErrors = s.rx_errors;
                        a.outOctets = s.tx_bytes;
                        a.outPackets = s.tx_packets;
                        a.outDiscards = s.tx_dropped;
                        a.outErrors = s.tx_errors;
                    }
                    break;
                default:
                    break;
            }
        }
        // Has to wait until all attributes are read, because the sysfs folder is found by the
        // interface's name.
        SysfsView view = sysfsOf(a.name, a.index);
        a.type = ianaTypeOf(info->ifi_type, view);
        a.operStatus = operStatusOf(a.adminUp, operState, carrier);
        if (view.speedMbps > 0) {
            // Computed in 64 bits and held at the 32-bit maximum: 1000 Mbit/s gives 1000000000,
            // while 10000 Mbit/s would be 10000000000 and becomes 4294967295.
            uint64_t bits = static_cast<uint64_t>(view.speedMbps) * 1000000u;
            a.speed = bits > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<DWORD>(bits);
        }
        a.guid = adapterGuid(a.name);
        links[info->ifi_index] = a;
    });
    if (e != ERROR_SUCCESS) return e;
    // Addresses and default gateways: a failure to read them leaves the adapters without.
    dump(RTM_GETADDR, AF_INET, [&](const nlmsghdr* h) {
        if (h->nlmsg_type != RTM_NEWADDR || h->nlmsg_len < NLMSG_LENGTH(sizeof(ifaddrmsg))) return;
        const auto* info = static_cast<const ifaddrmsg*>(NLMSG_DATA(h));
        auto it = links.find(static_cast<int>(info->ifa_index));
        if (it == links.end() || info->ifa_family != AF_INET) return;
        const void* local = nullptr;
        const void* address = nullptr;
        int len = static_cast<int>(IFA_PAYLOAD(h));
        for (const rtattr* at = IFA_RTA(info); RTA_OK(at, len); at = RTA_NEXT(at, len)) {
            if (at->rta_type == IFA_LOCAL && RTA_PAYLOAD(at) >= 4) local = RTA_DATA(at);
            if (at->rta_type == IFA_ADDRESS && RTA_PAYLOAD(at) >= 4) address = RTA_DATA(at);
        }
        // On a point-to-point link IFA_ADDRESS is the peer's address and IFA_LOCAL the interface's
        // own, so the local one wins when both are present.
        const void* own = local ? local : address;
        if (!own) return;
        char text[INET_ADDRSTRLEN];
        inet_ntop(AF_INET, own, text, sizeof text);
        it->second.ipv4.push_back({text, maskOfPrefix(info->ifa_prefixlen)});
    });
    dump(RTM_GETROUTE, AF_INET, [&](const nlmsghdr* h) {
        if (h->nlmsg_type != RTM_NEWROUTE || h->nlmsg_len < NLMSG_LENGTH(sizeof(rtmsg))) return;
        const auto* info = static_cast<const rtmsg*>(NLMSG_DATA(h));
        // A destination prefix of length zero is the default route; routes to particular networks
        // are passed over.
        if (info->rtm_dst_len != 0 || info->rtm_family != AF_INET) return;
        // The header's field has only 8 bits, so the RTA_TABLE attribute, which carries the full
        // number, replaces it when present.
        uint32_t table = info->rtm_table;
        const void* gateway = nullptr;
        int outIndex = 0;
        int len = static_cast<int>(RTM_PAYLOAD(h));
        for (const rtattr* at = RTM_RTA(info); RTA_OK(at, len); at = RTA_NEXT(at, len)) {
            if (at->rta_type == RTA_GATEWAY && RTA_PAYLOAD(at) >= 4) gateway = RTA_DATA(at);
            if (at->rta_type == RTA_OIF && RTA_PAYLOAD(at) >= 4) std::memcpy(&outIndex, RTA_DATA(at), 4);
            if (at->rta_type == RTA_TABLE && RTA_PAYLOAD(at) >= 4) std::memcpy(&table, RTA_DATA(at), 4);
        }
        auto it = links.find(outIndex);
        // Only the main table counts. A default route that names no gateway, as on a
        // point-to-point link, adds nothing, and a route without an output interface keeps index
        // 0, which no interface has.
        if (table != RT_TABLE_MAIN || gateway == nullptr || it == links.end()) return;
        char text[INET_ADDRSTRLEN];
        inet_ntop(AF_INET, gateway, text, sizeof text);
        it->second.gateways.push_back(text);
    });
    adapters.clear();
    // The map is ordered by its key, so the adapters come out by ascending interface index,
    // whatever order the kernel sent them in.
    for (auto& entry : links) adapters.push_back(entry.second);
    return ERROR_SUCCESS;
}

}  // namespace

// The administrative state decides first: an interface that is switched off gives 0 whatever its
// carrier says. The carrier matters only for the unknown state.
DWORD operStatusOf(bool adminUp, int kernelOperState, bool carrier) {
    if (!adminUp) return IF_OPER_STATUS_NON_OPERATIONAL;
    switch (kernelOperState) {
        case IF_OPER_UP:
            return IF_OPER_STATUS_OPERATIONAL;
        // Virtual interfaces that know no operational state report "unknown": their carrier says.
        case IF_OPER_UNKNOWN:
            return carrier ? IF_OPER_STATUS_OPERATIONAL : IF_OPER_STATUS_DISCONNECTED;
        case IF_OPER_DORMANT:
            return IF_OPER_STATUS_CONNECTING;
        case IF_OPER_TESTING:
            return IF_OPER_STATUS_UNREACHABLE;
        default:
            return IF_OPER_STATUS_DISCONNECTED;  // down, lower layer down, not present
    }
}

std::string maskOfPrefix(int prefixLength) {
    if (prefixLength < 0) prefixLength = 0;
    if (prefixLength > 32) prefixLength = 32;
    // Length 0 is handled apart because shifting a 32-bit value by 32 is undefined. For 20 the
    // shift is 12, which gives 0xFFFFF000, or 255.255.240.0.
    uint32_t mask = prefixLength == 0 ? 0 : ~0u << (32 - prefixLength);
    char text[INET_ADDRSTRLEN];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", mask >> 24, (mask >> 16) & 0xFF, (mask >> 8) & 0xFF,
                  mask & 0xFF);
    return text;
}

// Hashes the same key from two different start values to get 128 bits. The result depends on the
// name alone, so changing the prefix or either start value would give every adapter a new
// identity.
std::string adapterGuid(const std::string& interfaceName) {
    const std::string key = "zivra-network-adapter:" + interfaceName;
    const uint64_t high = fnv(key, 14695981039346656037ull);
    const uint64_t low = fnv(key, 0x84222325cbf29ce4ull);
    char text[40];
    // The first hash fills the first three groups (32, 16 and 16 bits), the second the last two
    // (16 and 48). With braces and hyphens that makes 38 characters, which fit the 40-byte buffer
    // with the terminator.
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%04X-%012llX}", static_cast<unsigned>(high >> 32),
                  static_cast<unsigned>((high >> 16) & 0xFFFF), static_cast<unsigned>(high & 0xFFFF),
                  static_cast<unsigned>(low >> 48), static_cast<unsigned long long>(low & 0xFFFFFFFFFFFFull));
    return text;
}

// The script is loaded on each call, and one without adapter settings leaves the system's list in
// force. A script that sets an empty list succeeds with no adapters. On success the caller's
// vector is replaced, not extended.
DWORD readAdapters(std::vector<NetAdapter>& adapters) {
    ScriptedHost script;
    if (ScriptedHost::load(script) && script.hasAdapters) {
        adapters = script.adapters;
        return ERROR_SUCCESS;
    }
    return readSystemAdapters(adapters);
}

}  // namespace hostinfo
}  // namespace zplat
