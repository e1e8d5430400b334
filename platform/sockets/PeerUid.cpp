#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "platform/sockets/Sockets.h"
#include "platform/win/LastError.h"

namespace {

// TCP states as the kernel numbers them (diagnostics and /proc/net/tcp alike).
enum TcpState {
    kEstablished = 1,
    kSynSent = 2,
    kSynReceived = 3,
    kFinWait1 = 4,
    kFinWait2 = 5,
    kTimeWait = 6,
    kClose = 7,
    kCloseWait = 8,
    kLastAck = 9,
    kListen = 10,
    kClosing = 11,
    kNewSynReceived = 12,
};

// One end of a connection. IPv4 addresses, also those written as IPv4-mapped IPv6 addresses, are
// kept as IPv4 so that both forms of one end compare equal.
struct Endpoint {
    bool v4 = true;
    uint8_t addr[16] = {};
    uint16_t port = 0;  // host order

    bool operator==(const Endpoint& o) const {
        return v4 == o.v4 && port == o.port && std::memcmp(addr, o.addr, v4 ? 4 : 16) == 0;
    }
};

const uint8_t kMappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};

Endpoint fromIpv6(const uint8_t* bytes, uint16_t port) {
    Endpoint e;
    e.port = port;
    if (std::memcmp(bytes, kMappedPrefix, 12) == 0) {
        e.v4 = true;
        std::memcpy(e.addr, bytes + 12, 4);
    } else {
        e.v4 = false;
        std::memcpy(e.addr, bytes, 16);
    }
    return e;
}

bool endpointOf(const sockaddr_storage& ss, Endpoint& e) {
    if (ss.ss_family == AF_INET) {
        const auto& a = reinterpret_cast<const sockaddr_in&>(ss);
        e = Endpoint();
        std::memcpy(e.addr, &a.sin_addr, 4);
        e.port = ntohs(a.sin_port);
        return true;
    }
    if (ss.ss_family == AF_INET6) {
        const auto& a = reinterpret_cast<const sockaddr_in6&>(ss);
        e = fromIpv6(reinterpret_cast<const uint8_t*>(&a.sin6_addr), ntohs(a.sin6_port));
        return true;
    }
    return false;
}

bool isLoopback(const Endpoint& e) {
    if (e.v4) return e.addr[0] == 127;
    static const uint8_t one[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    return std::memcmp(e.addr, one, 16) == 0;
}

// What a lookup found of the socket whose local end is `peer` and whose remote end is `self`.
enum class Outcome {
    Held,         // a process holds it: uid is its owner
    Request,      // not yet a socket of its own (the handshake, or a server that waits for data
                  // before it accepts): it belongs to the listening socket that took it
    Gone,         // no such socket, or one that no process holds any more
    Unavailable,  // this way of looking cannot be used here
};

Outcome judge(int state, uint32_t inode) {
    switch (state) {
        case kEstablished:  // an inode of 0 here is a connection still waiting in the accept queue
        case kCloseWait:
            return Outcome::Held;
        case kFinWait1:
        case kFinWait2:
        case kClosing:
        case kLastAck:
            // After a shutdown the socket may still belong to its process; once closed it is an
            // orphan with no inode and nobody stands behind it.
            return inode != 0 ? Outcome::Held : Outcome::Gone;
        case kSynReceived:
        case kNewSynReceived:
            return Outcome::Request;
        default:  // time-wait, closed, listening, a half-open connect: nobody to name
            return Outcome::Gone;
    }
}

// ---- the kernel's socket diagnostics ----

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

void putAddress(__be32* out, const Endpoint& e) {
    std::memset(out, 0, 16);
    std::memcpy(out, e.addr, e.v4 ? 4 : 16);
}

Endpoint endpointOfDiag(uint8_t family, const __be32* addr, __be16 port) {
    Endpoint e;
    if (family == AF_INET) {
        std::memcpy(e.addr, addr, 4);
        e.port = ntohs(port);
        return e;
    }
    return fromIpv6(reinterpret_cast<const uint8_t*>(addr), ntohs(port));
}

// Sends one request to the socket diagnostics over the netlink socket; false with errno set when
// it cannot be sent.
bool sendDiagRequest(int nl, uint8_t family, uint32_t states, uint16_t flags, uint32_t sequence,
                     const inet_diag_sockid& id) {
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } message;
    std::memset(&message, 0, sizeof message);
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = flags;
    message.header.nlmsg_seq = sequence;
    message.request.sdiag_family = family;
    message.request.sdiag_protocol = IPPROTO_TCP;
    message.request.idiag_states = states;
    message.request.id = id;
    sockaddr_nl kernel;
    std::memset(&kernel, 0, sizeof kernel);
    kernel.nl_family = AF_NETLINK;
    return ::sendto(nl, &message, sizeof message, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) >=
           0;
}

// One request to the socket diagnostics; calls take(message) for every record of the answer
// until take returns false or the answer ends. False when the diagnostics cannot be asked or
// answered with an error (its errno in error).
template <class Take>
bool askKernel(uint8_t family, uint32_t states, bool dump, const inet_diag_sockid& id, int& error,
               Take take) {
    error = 0;
    Fd nl(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
    if (nl.get() < 0) {
        error = errno;
        return false;
    }
    timeval timeout{1, 0};
    setsockopt(nl.get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    if (!sendDiagRequest(nl.get(), family, states,
                         static_cast<uint16_t>(NLM_F_REQUEST | (dump ? NLM_F_DUMP : 0)), 1, id)) {
        error = errno;
        return false;
    }
    alignas(nlmsghdr) char buffer[16384];
    for (;;) {
        ssize_t n;
        do {
            n = ::recv(nl.get(), buffer, sizeof buffer, 0);
        } while (n < 0 && errno == EINTR);
        if (n <= 0) {
            error = n < 0 ? errno : EIO;
            return false;
        }
        int left = static_cast<int>(n);
        for (auto* h = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(h, left); h = NLMSG_NEXT(h, left)) {
            if (h->nlmsg_type == NLMSG_DONE) return true;
            if (h->nlmsg_type == NLMSG_ERROR) {
                error = -static_cast<const nlmsgerr*>(NLMSG_DATA(h))->error;
                return error == 0;
            }
            if (h->nlmsg_type != SOCK_DIAG_BY_FAMILY || h->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg)))
                continue;
            if (!take(*static_cast<const inet_diag_msg*>(NLMSG_DATA(h)))) return true;
        }
        if (!dump) return true;  // a single answer is one datagram
    }
}

bool isWildcard(const Endpoint& e) {
    static const uint8_t zero[16] = {};
    return std::memcmp(e.addr, zero, e.v4 ? 4 : 16) == 0;
}

// The owner of the listening socket that takes connections to `to`: the one bound to that very
// address, else the one bound to every address of its family, else (for IPv4) an IPv6 one bound
// to every address. Sockets sharing a port through SO_REUSEPORT all have one owner.
Outcome listenerOwner(const Endpoint& to, uint32_t& uid) {
    int rank = 0;  // 3 exact, 2 wildcard of the family, 1 IPv6 wildcard for IPv4
    uint32_t best = 0;
    bool answered = false;
    for (uint8_t family : {static_cast<uint8_t>(AF_INET), static_cast<uint8_t>(AF_INET6)}) {
        if (!to.v4 && family == AF_INET) continue;
        inet_diag_sockid any;
        std::memset(&any, 0, sizeof any);
        any.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
        any.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
        int error = 0;
        bool ok = askKernel(family, 1u << kListen, true, any, error, [&](const inet_diag_msg& m) {
            Endpoint local = endpointOfDiag(m.idiag_family, m.id.idiag_src, m.id.idiag_sport);
            if (local.port != to.port) return true;
            int r = 0;
            if (local == to)
                r = 3;
            else if (local.v4 == to.v4 && isWildcard(local))
                r = 2;
            else if (to.v4 && !local.v4 && isWildcard(local))
                r = 1;
            if (r > rank) {
                rank = r;
                best = m.idiag_uid;
            }
            return true;
        });
        answered = answered || ok;
    }
    if (!answered) return Outcome::Unavailable;
    if (rank == 0) return Outcome::Gone;
    uid = best;
    return Outcome::Held;
}

// ---- one exact question on a diagnostics socket the thread keeps ----

// A server's gate thread asks once per connection; a socket of its own saves the socket()
// and close() of each question, and the sequence numbers keep a late answer of an earlier
// question (after a time-out) from being taken for the answer to this one.
class ThreadDiagnostics {
public:
    ~ThreadDiagnostics() { reset(); }

    // The record of the socket with exactly that pair: Held (record filled), Gone (no such
    // socket) or Unavailable (the diagnostics could not be asked or did not answer in time).
    Outcome askExact(const Endpoint& local, const Endpoint& remote, inet_diag_msg& record) {
        const Outcome o = askOne(local, remote, record);
        if (o != Outcome::Held) return o;
        // The kernel falls back to a listening socket when the connection itself is gone: only
        // the exact pair counts.
        if (endpointOfDiag(record.idiag_family, record.id.idiag_src, record.id.idiag_sport) == local &&
            endpointOfDiag(record.idiag_family, record.id.idiag_dst, record.id.idiag_dport) == remote)
            return Outcome::Held;
        return Outcome::Gone;
    }

    // The record of the listening socket that takes connections to `to`, as the kernel chooses it
    // for an incoming connection (also an IPv6 socket open to IPv4 for an IPv4 address): Held
    // (record filled), Gone or Unavailable.
    Outcome askListener(const Endpoint& to, inet_diag_msg& record) {
        // No connection has a remote end of all zeros, so the lookup goes on to the listeners.
        Endpoint nobody;
        nobody.v4 = to.v4;
        return askOne(to, nobody, record);
    }

private:
    Outcome askOne(const Endpoint& local, const Endpoint& remote, inet_diag_msg& record) {
        if (fd_ < 0 && !open()) return Outcome::Unavailable;
        inet_diag_sockid id;
        std::memset(&id, 0, sizeof id);
        id.idiag_sport = htons(local.port);
        id.idiag_dport = htons(remote.port);
        putAddress(id.idiag_src, local);
        putAddress(id.idiag_dst, remote);
        id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
        id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
        if (!sendDiagRequest(fd_, local.v4 ? AF_INET : AF_INET6, ~0u, NLM_F_REQUEST, ++sequence_, id)) {
            reset();
            return Outcome::Unavailable;
        }
        alignas(nlmsghdr) char buffer[8192];
        for (;;) {
            ssize_t n;
            do {
                n = ::recv(fd_, buffer, sizeof buffer, 0);
            } while (n < 0 && errno == EINTR);
            if (n <= 0) {
                reset();  // timed out or broken: a late answer must not meet the next question
                return Outcome::Unavailable;
            }
            int left = static_cast<int>(n);
            for (auto* h = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(h, left); h = NLMSG_NEXT(h, left)) {
                if (h->nlmsg_seq != sequence_) continue;
                if (h->nlmsg_type == NLMSG_ERROR) {
                    const int error = -static_cast<const nlmsgerr*>(NLMSG_DATA(h))->error;
                    return error == ENOENT ? Outcome::Gone : Outcome::Unavailable;
                }
                if (h->nlmsg_type != SOCK_DIAG_BY_FAMILY ||
                    h->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg)))
                    continue;
                record = *static_cast<const inet_diag_msg*>(NLMSG_DATA(h));
                return Outcome::Held;
            }
        }
    }

    bool open() {
        fd_ = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
        if (fd_ < 0) return false;
        timeval timeout{1, 0};
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        return true;
    }
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

    int fd_ = -1;
    uint32_t sequence_ = 0;
};

// Each thread keeps its own diagnostics socket: a client asks on every call it makes, a server's
// gate threads once per connection each.
ThreadDiagnostics& threadDiagnostics() {
    static thread_local ThreadDiagnostics diagnostics;
    return diagnostics;
}

// Whether `local`, the address a listening socket is bound to, takes connections to `to`.
bool listensFor(const Endpoint& local, const Endpoint& to) {
    if (local.port != to.port) return false;
    if (local == to) return true;
    if (!isWildcard(local)) return false;
    return local.v4 == to.v4 || (to.v4 && !local.v4);
}

Outcome askDiagnostics(const Endpoint& self, const Endpoint& peer, uint32_t& uid) {
    // The socket asked for is the peer's: its local end is our remote end and the other way round.
    ThreadDiagnostics& diagnostics = threadDiagnostics();
    inet_diag_msg record;
    Outcome outcome = diagnostics.askExact(peer, self, record);
    if (outcome != Outcome::Held) return outcome;
    outcome = judge(record.idiag_state, record.idiag_inode);
    if (outcome == Outcome::Held) uid = record.idiag_uid;
    if (outcome != Outcome::Request) return outcome;
    // A request socket carries no owner of its own in the diagnostics: its listener's owner is
    // the one. The kernel names that listener straight away; the whole list of listeners is
    // read only when its answer is not one that takes this connection.
    inet_diag_msg listener;
    if (diagnostics.askListener(peer, listener) == Outcome::Held && listener.idiag_state == kListen &&
        listensFor(endpointOfDiag(listener.idiag_family, listener.id.idiag_src, listener.id.idiag_sport),
                   peer)) {
        uid = listener.idiag_uid;
        return Outcome::Held;
    }
    return listenerOwner(peer, uid);
}

// Whether the diagnostics answer for TCP sockets here: learnt from the first connection whose
// own (accepted) end they find, or fail to find.
enum class DiagnosticsSeeTcp { Unknown, Yes, No };
std::atomic<DiagnosticsSeeTcp> diagnosticsSeeTcp{DiagnosticsSeeTcp::Unknown};

// ---- /proc/net/tcp and tcp6 ----

// "0100007F:1F90": the address words as the kernel prints them (each 32-bit word of the address
// in memory order, printed as a number of this machine), then the port.
bool parseProcEndpoint(const char* hex, const char* port, bool six, Endpoint& e) {
    size_t words = six ? 4 : 1;
    if (std::strlen(hex) != words * 8) return false;
    uint8_t bytes[16] = {};
    for (size_t i = 0; i < words; ++i) {
        char part[9];
        std::memcpy(part, hex + i * 8, 8);
        part[8] = '\0';
        uint32_t word = static_cast<uint32_t>(std::strtoul(part, nullptr, 16));
        std::memcpy(bytes + i * 4, &word, 4);
    }
    uint16_t p = static_cast<uint16_t>(std::strtoul(port, nullptr, 16));
    if (six) {
        e = fromIpv6(bytes, p);
    } else {
        e = Endpoint();
        std::memcpy(e.addr, bytes, 4);
        e.port = p;
    }
    return true;
}

Outcome searchProcFile(const char* path, bool six, const Endpoint& self, const Endpoint& peer,
                       uint32_t& uid) {
    std::ifstream in(path);
    if (!in) return Outcome::Unavailable;
    std::string line;
    std::getline(in, line);  // the heading
    while (std::getline(in, line)) {
        char localHex[40], localPort[8], remoteHex[40], remotePort[8];
        unsigned state = 0, owner = 0;
        unsigned long inode = 0;
        if (std::sscanf(line.c_str(),
                        " %*u: %39[0-9A-Fa-f]:%7[0-9A-Fa-f] %39[0-9A-Fa-f]:%7[0-9A-Fa-f] %x %*x:%*x %*x:%*x "
                        "%*x %u %*d %lu",
                        localHex, localPort, remoteHex, remotePort, &state, &owner, &inode) != 7)
            continue;
        Endpoint local, remote;
        if (!parseProcEndpoint(localHex, localPort, six, local) ||
            !parseProcEndpoint(remoteHex, remotePort, six, remote))
            continue;
        if (!(local == peer) || !(remote == self)) continue;
        Outcome o = judge(static_cast<int>(state), static_cast<uint32_t>(inode));
        if (o == Outcome::Gone) continue;  // an old time-wait entry may share the pair
        // The table names the listening socket's owner on the line of a request socket.
        uid = owner;
        return Outcome::Held;
    }
    return Outcome::Gone;
}

Outcome askProcNet(const Endpoint& self, const Endpoint& peer, uint32_t& uid) {
    // An IPv4 peer may also be an IPv6 socket that took the connection as IPv4-mapped.
    Outcome four = peer.v4 ? searchProcFile("/proc/net/tcp", false, self, peer, uid) : Outcome::Unavailable;
    if (four == Outcome::Held) return four;
    Outcome six = searchProcFile("/proc/net/tcp6", true, self, peer, uid);
    if (six == Outcome::Held) return six;
    if (four == Outcome::Unavailable && six == Outcome::Unavailable) return Outcome::Unavailable;
    return Outcome::Gone;
}

Outcome ask(zplat::PeerLookup how, const Endpoint& self, const Endpoint& peer, uint32_t& uid) {
    if (how == zplat::PeerLookup::ProcNet) return askProcNet(self, peer, uid);
    Outcome o = askDiagnostics(self, peer, uid);
    if (how == zplat::PeerLookup::SocketDiagnostics) return o;
    // "No such socket" also comes back when the kernel lacks the TCP part of the diagnostics,
    // so the tables decide every answer that is not a hit.
    if (o == Outcome::Held) return o;
    return askProcNet(self, peer, uid);
}

}  // namespace

namespace zplat {

namespace {

// Both ends of a connected loopback TCP socket, or the error loopbackPeerUid gives.
DWORD connectionEnds(int socket, Endpoint& self, Endpoint& peer) {
    int type = 0, protocol = 0;
    socklen_t len = sizeof type;
    if (getsockopt(socket, SOL_SOCKET, SO_TYPE, &type, &len) != 0 || type != SOCK_STREAM)
        return ERROR_INVALID_HANDLE;
    len = sizeof protocol;
    if (getsockopt(socket, SOL_SOCKET, SO_PROTOCOL, &protocol, &len) != 0 || protocol != IPPROTO_TCP)
        return ERROR_INVALID_HANDLE;
    sockaddr_storage local, remote;
    socklen_t localLen = sizeof local, remoteLen = sizeof remote;
    if (getsockname(socket, reinterpret_cast<sockaddr*>(&local), &localLen) != 0) return ERROR_INVALID_HANDLE;
    if (getpeername(socket, reinterpret_cast<sockaddr*>(&remote), &remoteLen) != 0)
        return errno == ENOTCONN ? ERROR_CONNECTION_INVALID : ERROR_INVALID_HANDLE;
    if (!endpointOf(local, self) || !endpointOf(remote, peer)) return ERROR_INVALID_HANDLE;
    if (!isLoopback(self) || !isLoopback(peer)) return ERROR_NETWORK_ACCESS_DENIED;
    return ERROR_SUCCESS;
}

}  // namespace

DWORD loopbackPeerUid(int socket, uint32_t& uid, PeerLookup how) {
    Endpoint self, peer;
    const DWORD ends = connectionEnds(socket, self, peer);
    if (ends != ERROR_SUCCESS) return ends;

    for (int attempt = 0;; ++attempt) {
        uint32_t found = 0;
        Outcome o = ask(how, self, peer, found);
        if (o == Outcome::Held) {
            uid = found;
            return ERROR_SUCCESS;
        }
        if (o == Outcome::Unavailable) return ERROR_NOT_SUPPORTED;
        // While the kernel turns a request socket into a full one the connection is briefly in no
        // table at all, so a miss is believed only after another look.
        if (attempt >= 2) return ERROR_CONNECTION_INVALID;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

namespace {

DWORD askAccepted(int socket, const Endpoint& self, const Endpoint& peer, uint32_t& uid) {
    if (diagnosticsSeeTcp.load() == DiagnosticsSeeTcp::No)
        return loopbackPeerUid(socket, uid, PeerLookup::ProcNet);
    ThreadDiagnostics& diagnostics = threadDiagnostics();
    inet_diag_msg record;
    const Outcome outcome = diagnostics.askExact(peer, self, record);
    if (outcome == Outcome::Unavailable) return ERROR_NOT_SUPPORTED;
    if (outcome == Outcome::Held) {
        diagnosticsSeeTcp.store(DiagnosticsSeeTcp::Yes);
        // A connecting socket that is no longer a process's (closed at once, an orphan on its way
        // out) names nobody.
        if (judge(record.idiag_state, record.idiag_inode) != Outcome::Held) return ERROR_CONNECTION_INVALID;
        uid = record.idiag_uid;
        return ERROR_SUCCESS;
    }
    if (diagnosticsSeeTcp.load() == DiagnosticsSeeTcp::Unknown) {
        // Our own end exists for as long as we hold it: not finding it means the diagnostics do
        // not see TCP sockets here, and the tables must answer from now on.
        inet_diag_msg own;
        const Outcome ours = diagnostics.askExact(self, peer, own);
        if (ours == Outcome::Gone) {
            diagnosticsSeeTcp.store(DiagnosticsSeeTcp::No);
            return loopbackPeerUid(socket, uid, PeerLookup::ProcNet);
        }
        if (ours == Outcome::Held) diagnosticsSeeTcp.store(DiagnosticsSeeTcp::Yes);
    }
    return ERROR_CONNECTION_INVALID;
}

}  // namespace

DWORD acceptedPeerUid(int socket, uint32_t& uid) {
    Endpoint self, peer;
    const DWORD ends = connectionEnds(socket, self, peer);
    if (ends != ERROR_SUCCESS) return ends;
    return askAccepted(socket, self, peer, uid);
}

DWORD acceptedPeerUid(int socket, const sockaddr_storage& local, const sockaddr_storage& remote,
                      uint32_t& uid) {
    Endpoint self, peer;
    if (!endpointOf(local, self) || !endpointOf(remote, peer)) return ERROR_INVALID_HANDLE;
    if (!isLoopback(self) || !isLoopback(peer)) return ERROR_NETWORK_ACCESS_DENIED;
    return askAccepted(socket, self, peer, uid);
}

}  // namespace zplat
