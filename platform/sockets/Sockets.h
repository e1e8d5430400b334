#pragma once
// Who holds the other end of a loopback TCP connection.
//
// Every local server of the system listens on the loopback interface, where any process of any
// local user can connect. The uid of the peer lets a server serve only the users it is meant for
// (PeerCheckedServerSocket.h does that in the accept of a Thrift server), and a client make sure
// that the port it reached is held by the program it expects.
#include <sys/socket.h>

#include <cstdint>

#include "platform/Export.h"
#include "platform/win/WinTypes.h"

namespace zplat {

// The kernel's socket diagnostics answer for exactly one connection; /proc/net/tcp and tcp6 are
// read when they are not available. Any tries the first, then the second.
enum class PeerLookup { Any, SocketDiagnostics, ProcNet };

// The uid of the process at the other end of a connected TCP socket (accepted or connected), found
// by the exact address pair of the connection. Both ends must be loopback addresses (127.0.0.0/8,
// ::1, or 127.x written as an IPv4-mapped IPv6 address). Returns 0 and sets uid, or:
//   ERROR_INVALID_HANDLE (6)          not an open TCP socket;
//   ERROR_NETWORK_ACCESS_DENIED (65)  an end of the connection is off loopback;
//   ERROR_CONNECTION_INVALID (1229)   not connected, or the other end is no longer held by a
//                                     process (closed, in TIME_WAIT, gone): never a guess such as
//                                     the listener that once accepted it;
//   ERROR_NOT_SUPPORTED (50)          the way asked for cannot be used here.
ZPLAT_API DWORD loopbackPeerUid(int socket, uint32_t& uid, PeerLookup how = PeerLookup::Any);

// The same for a connection a server has just accepted, made cheap and bounded for the accept of
// a local server, which must keep up with a flood of connections of other users: one question to
// the socket diagnostics for exactly that address pair (on a diagnostics socket the calling thread
// keeps), no reading of /proc/net, no second look (the connecting end is in the kernel's tables
// before the connection can be accepted), and at most a second of waiting for the kernel's
// answer. Only where the diagnostics cannot see TCP sockets at all does it read the tables as
// loopbackPeerUid does. The results are those of loopbackPeerUid.
ZPLAT_API DWORD acceptedPeerUid(int socket, uint32_t& uid);

// The same for a server that knows both ends of the connection already (the address accept
// gave, and the listener's own when it is bound to one address), saving the questions about them.
ZPLAT_API DWORD acceptedPeerUid(int socket, const sockaddr_storage& local, const sockaddr_storage& remote,
                                uint32_t& uid);

}  // namespace zplat
