/*
 * Checks on real loopback connections that the uid lookups name the owner of a TCP socket's other
 * end, and that an accepting socket with a peer check turns another user away without holding up
 * its own. The plain-socket tests build each connection in one thread: a listener on a port picked
 * by the kernel, a client, then an accept where the case needs one. As root, one side is created
 * under a second uid through the thread's file-system uid, so a wrong end or a wrong caller shows
 * up as a wrong number. Without root both sides share one uid, and tests that cannot do without a
 * second user are skipped. The later tests run Thrift servers under many callers, a child process
 * of another user, and checks held open on purpose.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/fsuid.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thrift/concurrency/ThreadFactory.h>
#include <thrift/concurrency/ThreadManager.h>
#include <thrift/protocol/TBinaryProtocol.h>
#include <thrift/server/TThreadPoolServer.h>
#include <thrift/transport/TBufferTransports.h>
#include <thrift/transport/TServerSocket.h>
#include <thrift/transport/TSocket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <future>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/kobj/KernelObjects.h"
#include "platform/process/Process.h"
#include "platform/sockets/PeerCheckedServerSocket.h"
#include "platform/sockets/Sockets.h"
#include "platform/sockets/tests/WhoAmI.h"
#include "platform/sockets/tests/WhoAmIServer.h"
#include "tools/testkit/Deadline.h"
#include "tools/testkit/TempDir.h"

namespace {

using zplat::PeerLookup;

const uint32_t kOtherUid = 65534;  // nobody
// Tests loop over this list so that the two named methods and the unrestricted choice must agree,
// on errors as much as on uids. A new lookup method has to be added here to be tested.
const PeerLookup kLookups[] = {PeerLookup::Any, PeerLookup::SocketDiagnostics, PeerLookup::ProcNet};

// Turns the lookup into text for failure messages, since one assertion serves several lookups. The
// switch has no default, so a compiler that warns about unhandled enumerators can point out a new
// one; until then it prints as "?".
const char* lookupName(PeerLookup how) {
    switch (how) {
        case PeerLookup::Any:
            return "any";
        case PeerLookup::SocketDiagnostics:
            return "diagnostics";
        case PeerLookup::ProcNet:
            return "proc";
    }
    return "?";
}

// Goes by the effective uid, the same value the tests expect as their own. It decides between a
// real second owner and the weaker run in which both ends belong to one user.
bool isRoot() { return geteuid() == 0; }

// Sole owner of one descriptor, closed on destruction. Declaring the move operations removes the
// copies, so two objects cannot close the same number, which the kernel may have handed out again
// in between. -1 means empty.
class Socket {
public:
    Socket() = default;
    explicit Socket(int fd) : fd_(fd) {}
    ~Socket() { reset(); }
    // The source is emptied, or its destructor would close the descriptor that now lives here.
    Socket(Socket&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
    Socket& operator=(Socket&& o) noexcept {
        // Without this test a self-move would close the descriptor and then keep its dead number.
        if (this != &o) {
            reset();
            fd_ = o.fd_;
            o.fd_ = -1;
        }
        return *this;
    }
    int get() const { return fd_; }
    void reset() {
        // 0 is a valid descriptor, so only negative values count as empty; setting -1 afterwards
        // makes a second reset() do nothing.
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

// Runs make() with the thread's file-system uid switched, so that the sockets it creates belong to
// that uid (the kernel names a socket's owner from it). Only root may switch; others keep their own.
template <class Make>
auto asOwner(uint32_t uid, Make make) -> decltype(make()) {
    if (!isRoot() || uid == geteuid()) return make();
    // On Linux this changes the calling thread alone, so threads of the same test can create
    // sockets for different users at once. The effective uid stays root, which is what lets the
    // thread switch back below.
    setfsuid(uid);
    // The result is kept across the switch back, so make() has to return a value; a void callable
    // does not compile here.
    auto result = make();
    setfsuid(geteuid());
    return result;
}

sockaddr_storage address(const std::string& text, uint16_t port, socklen_t& len) {
    sockaddr_storage ss;
    // Clears the fields not set below as well, such as the IPv6 flow label and scope id, which
    // would otherwise reach the kernel as stack garbage.
    std::memset(&ss, 0, sizeof ss);
    if (text.find(':') == std::string::npos) {
        auto& a = reinterpret_cast<sockaddr_in&>(ss);
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        inet_pton(AF_INET, text.c_str(), &a.sin_addr);
        len = sizeof a;
    } else {
        auto& a = reinterpret_cast<sockaddr_in6&>(ss);
        a.sin6_family = AF_INET6;
        a.sin6_port = htons(port);
        inet_pton(AF_INET6, text.c_str(), &a.sin6_addr);
        len = sizeof a;
    }
    return ss;
}

// Binds to port 0 so that the kernel picks a free one and parallel runs do not collide; portOf()
// reads it back. v6Only matters for IPv6 hosts alone: false lets a listener on "::" take IPv4
// clients too.
Socket listenOn(const std::string& host, bool v6Only = true) {
    socklen_t len;
    sockaddr_storage ss = address(host, 0, len);
    Socket s(::socket(ss.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (ss.ss_family == AF_INET6) {
        // Must be set before bind, since Linux refuses to change it on a bound socket. Setting it
        // both ways keeps the result independent of the system's default.
        int only = v6Only ? 1 : 0;
        setsockopt(s.get(), IPPROTO_IPV6, IPV6_V6ONLY, &only, sizeof only);
    }
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot
    // stand in a function that returns one.
    EXPECT_EQ(::bind(s.get(), reinterpret_cast<sockaddr*>(&ss), len), 0)
        << host << ": " << std::strerror(errno);
    // From here the kernel completes handshakes by itself, up to the backlog. That is why a test
    // can connect and only then accept in the same thread without a deadlock.
    EXPECT_EQ(::listen(s.get(), 64), 0);
    return s;
}

// Asks the kernel for the bound address, the only place where a port chosen for port 0 can be
// found. The result is in host order, as address() expects it.
uint16_t portOf(const Socket& s) {
    sockaddr_storage ss;
    socklen_t len = sizeof ss;
    getsockname(s.get(), reinterpret_cast<sockaddr*>(&ss), &len);
    return ss.ss_family == AF_INET ? ntohs(reinterpret_cast<sockaddr_in&>(ss).sin_port)
                                   : ntohs(reinterpret_cast<sockaddr_in6&>(ss).sin6_port);
}

// Returns once the kernel has finished the handshake, whether or not the server has accepted. The
// socket belongs to the file-system uid of the calling thread, so wrapping this call in asOwner()
// picks the client's user.
Socket connectTo(const std::string& host, uint16_t port) {
    socklen_t len;
    sockaddr_storage ss = address(host, port, len);
    Socket s(::socket(ss.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0));
    EXPECT_EQ(::connect(s.get(), reinterpret_cast<sockaddr*>(&ss), len), 0)
        << host << ": " << std::strerror(errno);
    return s;
}

// Blocks until a connection is queued, so the client must have connected first. A failure comes
// back as an empty Socket, which the caller can detect with get() < 0.
Socket acceptOne(const Socket& listener) {
    return Socket(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
}

// Returns 0 on success or an ERROR_ code. The tests also require that uid is left as it was on
// failure.
DWORD peerOf(const Socket& s, PeerLookup how, uint32_t& uid) {
    return zplat::loopbackPeerUid(s.get(), uid, how);
}

// ---- plain sockets ----

struct PairCase {
    const char* what;
    std::string listenHost;
    bool v6Only;
    std::string connectHost;
};

// Asks from both ends of one connection. The listener and the accepted socket are made under the
// test's own uid and only the client under clientUid, so as root the server's view must give 65534
// and the client's view the test's uid.
TEST(SocketsTest, EachEndNamesTheOwnerOfTheOther) {
    const PairCase cases[] = {
        {"IPv4", "127.0.0.1", true, "127.0.0.1"},
        {"IPv4 elsewhere in the loopback range", "127.0.0.2", true, "127.0.0.2"},
        {"IPv6", "::1", true, "::1"},
        {"IPv4 client of a dual-stack server", "::", false, "127.0.0.1"},
        {"IPv4-mapped client of an IPv4 server", "127.0.0.1", true, "::ffff:127.0.0.1"},
    };
    // As root the client's sockets belong to another uid, so an answer naming the wrong end shows.
    const uint32_t clientUid = isRoot() ? kOtherUid : geteuid();
    for (const PairCase& c : cases) {
        Socket listener = listenOn(c.listenHost, c.v6Only);
        Socket client = asOwner(clientUid, [&] { return connectTo(c.connectHost, portOf(listener)); });
        Socket accepted = acceptOne(listener);
        ASSERT_GE(accepted.get(), 0) << c.what;
        for (PeerLookup how : kLookups) {
            // A start value unlike the expected uids, so that a lookup that reports success
            // without writing an answer fails the next check.
            uint32_t uid = 12345;
            EXPECT_EQ(peerOf(accepted, how, uid), 0u) << c.what << " / " << lookupName(how);
            EXPECT_EQ(uid, clientUid) << c.what << " / " << lookupName(how) << ": the server's view";
            uid = 12345;
            EXPECT_EQ(peerOf(client, how, uid), 0u) << c.what << " / " << lookupName(how);
            EXPECT_EQ(uid, geteuid()) << c.what << " / " << lookupName(how) << ": the client's view";
        }
        uint32_t uid = 12345;
        EXPECT_EQ(zplat::acceptedPeerUid(accepted.get(), uid), 0u) << c.what << " / accepted";
        EXPECT_EQ(uid, clientUid) << c.what << " / accepted";
    }
}

// Leaves the connection unaccepted for the whole lookup, so there is no accepted socket to own the
// server's end and the answer has to come from the listener.
TEST(SocketsTest, AConnectionNotYetAcceptedNamesTheOwnerOfTheListener) {
    // As root the listener belongs to another uid, so that its owner is told apart from the
    // owner of the client.
    const uint32_t serverUid = isRoot() ? kOtherUid : geteuid();
    struct Case {
        const char* what;
        const char* host;
        bool deferAccept;  // the kernel keeps a request socket until the client sends data
        // Lets a case listen on a wildcard address while the client connects to a specific one, so
        // the listener's own address is not the one the client sees as its peer.
        const char* listenHost = nullptr;  // where the listener is bound, when not on host
    };
    const Case cases[] = {
        {"IPv4, waiting in the accept queue", "127.0.0.1", false},
        {"IPv4, accept deferred until data comes", "127.0.0.1", true},
        {"IPv6, waiting in the accept queue", "::1", false},
        {"IPv6, accept deferred until data comes", "::1", true},
        {"IPv4 to a dual-stack listener, accept deferred", "127.0.0.1", true, "::"},
        {"IPv4 to a listener on every IPv4 address, accept deferred", "127.0.0.3", true, "0.0.0.0"},
    };
    for (const Case& c : cases) {
        // v6Only is false so that the "::" listener takes the IPv4 client; for IPv4 listeners it
        // has no effect.
        Socket listener = asOwner(serverUid, [&] { return listenOn(c.listenHost ? c.listenHost : c.host, false); });
        if (c.deferAccept) {
            // The client below sends nothing, so the connection stays deferred while the lookups
            // run. The option has to be in place before the client connects.
            int seconds = 5;
            ASSERT_EQ(setsockopt(listener.get(), IPPROTO_TCP, TCP_DEFER_ACCEPT, &seconds, sizeof seconds), 0);
        }
        Socket client = connectTo(c.host, portOf(listener));
        for (PeerLookup how : kLookups) {
            uint32_t uid = 12345;
            EXPECT_EQ(peerOf(client, how, uid), 0u) << c.what << " / " << lookupName(how);
            EXPECT_EQ(uid, serverUid) << c.what << " / " << lookupName(how);
        }
    }
}

// A local address that is not loopback, or empty when the machine has none.
std::string offLoopbackAddress() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return "";
    std::string found;
    for (ifaddrs* i = list; i && found.empty(); i = i->ifa_next) {
        // An interface without an address has a null ifa_addr, which must be tested before the
        // family is read.
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
        const auto* a = reinterpret_cast<const sockaddr_in*>(i->ifa_addr);
        if ((ntohl(a->sin_addr.s_addr) >> 24) == 127) continue;
        char text[INET_ADDRSTRLEN];
        inet_ntop(AF_INET, &a->sin_addr, text, sizeof text);
        found = text;
    }
    freeifaddrs(list);
    return found;
}

// Separates three kinds of refusal: a descriptor that is no TCP socket gives ERROR_INVALID_HANDLE,
// a TCP socket without a connection ERROR_CONNECTION_INVALID, and a live connection off loopback
// ERROR_NETWORK_ACCESS_DENIED. In each case uid must stay untouched.
TEST(SocketsTest, WhatIsNotALoopbackConnectionIsRefused) {
    struct Case {
        const char* what;
        std::function<Socket()> make;
        DWORD error;
    };
    Socket listener = listenOn("127.0.0.1");
    const uint16_t port = portOf(listener);
    std::vector<Case> cases = {
        {"a pipe",
         [] {
             int p[2];
             EXPECT_EQ(pipe(p), 0);
             ::close(p[1]);
             return Socket(p[0]);
         },
         ERROR_INVALID_HANDLE},
        {"a closed descriptor", [] { return Socket(-1); }, ERROR_INVALID_HANDLE},
        {"a connected UDP socket",
         [port] {
             socklen_t len;
             sockaddr_storage ss = address("127.0.0.1", port, len);
             Socket s(::socket(AF_INET, SOCK_DGRAM, 0));
             // Connecting a UDP socket only records the peer address and sends nothing, so it
             // works although the port belongs to a TCP listener. The socket then has a loopback
             // peer and is wrong only in its protocol.
             EXPECT_EQ(::connect(s.get(), reinterpret_cast<sockaddr*>(&ss), len), 0);
             return s;
         },
         ERROR_INVALID_HANDLE},
        {"a Unix socket pair",
         [] {
             int p[2];
             EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, p), 0);
             ::close(p[1]);
             return Socket(p[0]);
         },
         ERROR_INVALID_HANDLE},
        {"a TCP socket never connected", [] { return Socket(::socket(AF_INET, SOCK_STREAM, 0)); },
         ERROR_CONNECTION_INVALID},
        {"a listening socket", [] { return listenOn("127.0.0.1"); }, ERROR_CONNECTION_INVALID},
    };
    const std::string outside = offLoopbackAddress();
    // Declared outside the block because the case added below connects only when the loop calls
    // make(); the listener has to be open until then.
    Socket outsideListener;
    if (!outside.empty()) {
        outsideListener = listenOn(outside);
        const uint16_t outsidePort = portOf(outsideListener);
        cases.push_back({"a connection over an address off loopback",
                         [outside, outsidePort] { return connectTo(outside, outsidePort); },
                         ERROR_NETWORK_ACCESS_DENIED});
    } else {
        std::cout << "no address off loopback here: that case is left out\n";
    }
    for (const Case& c : cases) {
        Socket s = c.make();
        for (PeerLookup how : kLookups) {
            uint32_t uid = 12345;
            EXPECT_EQ(peerOf(s, how, uid), c.error) << c.what << " / " << lookupName(how);
            EXPECT_EQ(uid, 12345u) << c.what << ": uid left alone";
        }
        uint32_t uid = 12345;
        EXPECT_EQ(zplat::acceptedPeerUid(s.get(), uid), c.error) << c.what << " / accepted";
        EXPECT_EQ(uid, 12345u) << c.what << " / accepted: uid left alone";
    }
}

// Closes one end and asks the other for its peer. The listener is still open on the same port, so
// a lookup matching on the port alone would find it and give a wrong owner.
TEST(SocketsTest, APeerThatClosedIsGoneNotTheListener) {
    // As root the listener belongs to another uid: a lookup that fell back to it would name that
    // uid instead of failing.
    const uint32_t listenerUid = isRoot() ? kOtherUid : geteuid();
    for (const char* host : {"127.0.0.1", "::1"}) {
        Socket listener = asOwner(listenerUid, [&] { return listenOn(host); });
        Socket client = connectTo(host, portOf(listener));
        Socket accepted = acceptOne(listener);
        uint32_t uid = 12345;
        // The lookup has to work while both ends are open; otherwise the failures expected after
        // the close would prove nothing.
        ASSERT_EQ(peerOf(client, PeerLookup::Any, uid), 0u) << host;
        EXPECT_EQ(uid, geteuid()) << host << ": the accepted socket belongs to the accepting thread";
        accepted.reset();  // the server's end is now an orphan on its way out
        for (PeerLookup how : kLookups) {
            uid = 12345;
            EXPECT_EQ(peerOf(client, how, uid), ERROR_CONNECTION_INVALID) << host << " / " << lookupName(how);
            EXPECT_EQ(uid, 12345u) << host << " / " << lookupName(how);
        }
        // The same from the other side: a client that went away.
        Socket client2 = connectTo(host, portOf(listener));
        Socket accepted2 = acceptOne(listener);
        client2.reset();
        for (PeerLookup how : kLookups) {
            uid = 12345;
            EXPECT_EQ(peerOf(accepted2, how, uid), ERROR_CONNECTION_INVALID)
                << host << " / " << lookupName(how);
        }
        uid = 12345;
        EXPECT_EQ(zplat::acceptedPeerUid(accepted2.get(), uid), ERROR_CONNECTION_INVALID) << host;
        EXPECT_EQ(uid, 12345u) << host;
        // A client that connects and closes before the server accepts: what a flood does.
        Socket client3 = asOwner(listenerUid, [&] { return connectTo(host, portOf(listener)); });
        // The handshake is already complete, so the closed connection stays in the accept queue
        // and the accept below still returns a descriptor for it.
        client3.reset();
        Socket accepted3 = acceptOne(listener);
        uid = 12345;
        EXPECT_EQ(zplat::acceptedPeerUid(accepted3.get(), uid), ERROR_CONNECTION_INVALID) << host;
        EXPECT_EQ(uid, 12345u) << host;
    }
}

// ---- Thrift servers ----

TEST(SocketsTest, AThriftServerKnowsEachOfAThousandCallers) {
    // 8 threads of 125 calls make the thousand calls per host.
    const int threads = 8, perThread = 125;
    for (const char* host : {"127.0.0.1", "::1"}) {
        sockets_test::WhoAmIServer server(host, false);
        std::atomic<int> wrong{0}, failed{0};
        std::vector<std::thread> clients;
        for (int t = 0; t < threads; ++t) {
            // As root every other client thread's sockets belong to another uid, so each answer
            // must name the caller of its own connection among many at once.
            const uint32_t uid = isRoot() && t % 2 == 1 ? kOtherUid : geteuid();
            // uid is captured by value because it ends with each turn of the loop, while the
            // thread runs on. What is captured by reference lives until the joins below.
            clients.emplace_back([&, uid] {
                for (int i = 0; i < perThread; ++i) {
                    // The switch wraps each single call and affects this thread only, so the
                    // connection is created under uid while other threads keep theirs.
                    sockets_test::CallResult r =
                        asOwner(uid, [&] { return sockets_test::callOnce(host, server.port()); });
                    // A negative value marks a call or lookup without an answer. Counting these
                    // apart from wrong answers tells a server that failed from one that mixed up
                    // its callers.
                    if (r.served < 0 || r.server < 0)
                        ++failed;
                    else if (r.served != uid || r.server != geteuid())
                        ++wrong;
                }
            });
        }
        for (auto& c : clients) c.join();
        EXPECT_EQ(failed, 0) << host;
        EXPECT_EQ(wrong, 0) << host;
        EXPECT_EQ(server.served().failedLookups, 0) << host;
        // As root the odd threads 1, 3, 5 and 7 use the other uid: 8 / 2 * 125 = 500 calls,
        // leaving 1000 - 500 = 500 for the own uid. Otherwise it is 0 and all 1000 are the test's
        // own.
        const int others = isRoot() ? threads / 2 * perThread : 0;
        EXPECT_EQ(server.served().callsOf(geteuid()), threads * perThread - others) << host;
        if (isRoot()) {
            EXPECT_EQ(server.served().callsOf(kOtherUid), others) << host;
        }
    }
}

// Runs the helper as another user against a server; returns its lines.
std::vector<sockets_test::CallResult> callsOfAnotherUser(const std::string& host, int port, int calls) {
    testkit::TempDir dir;
    const std::string out = dir.sub("calls");
    // A child process is needed because the helper gives up root for good with setuid, which would
    // change the whole test process.
    HANDLE p = zplat::startProcess(
        std::string(SOCKETS_HELPER),
        {std::to_string(kOtherUid), out, host, std::to_string(port), std::to_string(calls)});
    EXPECT_NE(p, nullptr);
    EXPECT_EQ(WaitForSingleObject(p, 60000), WAIT_OBJECT_0);
    // Starts as a failure, so an exit code that could not be read does not pass for success. The
    // helper returns 2 for a wrong argument count, 3 when the out file cannot be opened and 4 when
    // the user switch fails.
    DWORD code = 1;
    GetExitCodeProcess(p, &code);
    CloseHandle(p);
    EXPECT_EQ(code, 0u);
    std::vector<sockets_test::CallResult> results;
    std::istringstream lines(testkit::readFile(out));
    sockets_test::CallResult r;
    while (lines >> r.served >> r.server) results.push_back(r);
    return results;
}

// Runs the same 20 calls against an open and a guarded server. The open run shows that the helper
// can reach a server as the other user, so the missing answers of the guarded run come from the
// guard.
TEST(SocketsTest, AServerThatRefusesOtherUsersServesNoneOfTheirCalls) {
    if (!isRoot()) GTEST_SKIP() << "a process of another user can only be made by root";
    const int calls = 20;
    for (const char* host : {"127.0.0.1", "::1"}) {
        {
            // Without the guard the other user is served, and both ends see each other right.
            sockets_test::WhoAmIServer open(host, false);
            auto results = callsOfAnotherUser(host, open.port(), calls);
            ASSERT_EQ(results.size(), static_cast<size_t>(calls)) << host;
            for (const sockets_test::CallResult& r : results) {
                EXPECT_EQ(r.served, kOtherUid) << host;
                EXPECT_EQ(r.server, geteuid()) << host;
            }
            EXPECT_EQ(open.served().callsOf(kOtherUid), calls) << host;
        }
        sockets_test::WhoAmIServer guarded(host, true);
        auto results = callsOfAnotherUser(host, guarded.port(), calls);
        // Without this count an empty result would skip the loop below and pass as if each call
        // had been refused.
        ASSERT_EQ(results.size(), static_cast<size_t>(calls)) << host;
        for (const sockets_test::CallResult& r : results)
            EXPECT_EQ(r.served, -1) << host << ": a refused call has no answer";
        EXPECT_EQ(guarded.served().callsOf(kOtherUid), 0) << host;
        EXPECT_EQ(guarded.refused(), static_cast<uint64_t>(calls)) << host;
        EXPECT_GE(guarded.reports(), 1) << host;
        // Its own user still gets through, also after the refusals.
        for (int i = 0; i < 5; ++i) {
            sockets_test::CallResult own = sockets_test::callOnce(host, guarded.port());
            EXPECT_EQ(own.served, geteuid()) << host;
        }
        EXPECT_EQ(guarded.served().callsOf(geteuid()), 5) << host;
    }
}

// ---- the accept guard's gates ----

// A peer check that holds every check of the other uid until the test lets them go (then refuses
// them), and counts how many of them run at once.
class HeldCheck {
public:
    // The returned function keeps a pointer to this object, so the HeldCheck has to outlive the
    // server that calls it. The own uid is answered at once without the lock; only checks of the
    // other uid are held.
    zplat::PeerCheckedServerSocket::PeerCheck check() {
        return [this](uint32_t uid) {
            if (uid != kOtherUid) return uid == geteuid();
            std::unique_lock<std::mutex> lock(mutex_);
            ++running_;
            most_ = std::max(most_, running_);
            changed_.notify_all();
            // Waiting gives up the mutex, so further checks can enter and be counted, and
            // running() can be read meanwhile. After release() the condition is already true, and
            // later checks pass straight through to the refusal.
            changed_.wait(lock, [&] { return released_; });
            --running_;
            return false;
        };
    }
    int running() {
        std::lock_guard<std::mutex> lock(mutex_);
        return running_;
    }
    int most() {
        std::lock_guard<std::mutex> lock(mutex_);
        return most_;
    }
    // Can be called more than once: the test calls it in its course and the guard object calls it
    // again at the end. The flag is not set back.
    void release() {
        std::lock_guard<std::mutex> lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int running_ = 0, most_ = 0;
    bool released_ = false;
};

// Opens more connections of the other uid than the guard may check or queue, then watches three
// groups: those being checked, those waiting, and the 5 refused at once. The held checks keep the
// first two groups in place while the owner calls.
TEST(SocketsTest, AnotherUsersStuckChecksHoldUpNeitherTheOwnerNorMoreThanTheirShare) {
    if (!isRoot()) GTEST_SKIP() << "sockets of another user can only be made by root";
    HeldCheck held;
    sockets_test::WhoAmIServer server("127.0.0.1", held.check(), 2);
    // Let the checks go before the server stops, also when an assertion ends the test early.
    struct Release {
        // Locals are destroyed in reverse order: first this guard lets the checks go, then the
        // server stops, and held goes last, when no check can use it any more.
        HeldCheck& held;
        ~Release() { held.release(); }
    } releaseAtEnd{held};

    // One gate fewer than there are, since the guard is expected to keep one gate free of any
    // single uid.
    const int share = zplat::PeerCheckedServerSocket::kDefaultGates - 1;
    const int waiting = static_cast<int>(zplat::PeerCheckedServerSocket::kWaitingPerUid);
    const int beyond = 5;
    // Keeps the clients open to the end, so the refusals counted are not caused by clients that
    // went away.
    std::vector<Socket> others;
    for (int i = 0; i < share + waiting + beyond; ++i)
        others.push_back(asOwner(kOtherUid, [&] { return connectTo("127.0.0.1", server.port()); }));

    // The other uid fills its share of the checks, its next connections wait for them, and those
    // past the bound are refused at once (and told as such).
    ASSERT_TRUE(testkit::waitUntil([&] { return held.running() == share; })) << held.running();
    // Exactly the 5 beyond the bound may be refused at this point; the waiting ones are added to
    // the count only after the release.
    ASSERT_TRUE(testkit::waitUntil([&] { return server.refused() == static_cast<uint64_t>(beyond); }))
        << server.refused();
    EXPECT_TRUE(testkit::waitUntil([&] { return server.crowdReports() >= 1; }));

    // Meanwhile the owner is served, call after call (a single accepting thread stuck in the other
    // user's check answered none of them).
    for (int i = 0; i < 5; ++i) {
        const sockets_test::CallResult own = sockets_test::callOnce("127.0.0.1", server.port(), 10000);
        ASSERT_EQ(own.served, geteuid()) << "call " << i;
    }

    held.release();
    // The count now has to cover the whole flood: the held, the waiting and the 5 refused earlier.
    EXPECT_TRUE(testkit::waitUntil([&] { return server.refused() == static_cast<uint64_t>(others.size()); }))
        << server.refused() << " of " << others.size() << " refused";
    // Checked after the release, so it also covers the waiting connections that moved up to the
    // gates.
    EXPECT_EQ(held.most(), share) << "the other uid held more gates than its share";
    EXPECT_EQ(server.served().callsOf(kOtherUid), 0);
    EXPECT_EQ(server.served().callsOf(geteuid()), 5);
}

// Uses the accepting socket without a server around it. The options are set before listen() and
// must survive both the interrupted round and the close, as they are read from a connection
// accepted in the second round.
TEST(SocketsTest, TheGuardsConnectionsKeepTheOptionsAndAStopBeforeTheFirstAccept) {
    zplat::PeerCheckedServerSocket socket("127.0.0.1", 0, zplat::PeerCheckedServerSocket::sameUser());
    socket.setRecvTimeout(1500);
    socket.setSendTimeout(2500);
    socket.setKeepAlive(true);

    // A stop that comes before the serve ends the first accept, and only close lifts it.
    socket.interrupt();
    socket.listen();
    try {
        socket.accept();
        ADD_FAILURE() << "an accept after a stop went on";
    } catch (const apache::thrift::transport::TTransportException& e) {
        EXPECT_EQ(e.getType(), apache::thrift::transport::TTransportException::INTERRUPTED);
    }
    socket.close();

    socket.listen();
    // The port is read after the second listen(), because port 0 lets the kernel choose again. The
    // client runs as the test's own user, so the sameUser() check lets it in.
    Socket client = connectTo("127.0.0.1", static_cast<uint16_t>(socket.getPort()));
    // accept() returns a general transport; the cast reaches the descriptor, from which the
    // options are read as the kernel holds them.
    auto accepted = std::dynamic_pointer_cast<apache::thrift::transport::TSocket>(socket.accept());
    ASSERT_NE(accepted, nullptr);
    struct Option {
        int name;
        long milliseconds;  // -1: a flag that must be set
    };
    for (const Option& o : {Option{SO_RCVTIMEO, 1500}, Option{SO_SNDTIMEO, 2500}, Option{SO_KEEPALIVE, -1}}) {
        if (o.milliseconds < 0) {
            int on = 0;
            socklen_t len = sizeof on;
            ASSERT_EQ(getsockopt(accepted->getSocketFD(), SOL_SOCKET, o.name, &on, &len), 0);
            EXPECT_NE(on, 0) << "option " << o.name;
        } else {
            timeval tv{};
            socklen_t len = sizeof tv;
            ASSERT_EQ(getsockopt(accepted->getSocketFD(), SOL_SOCKET, o.name, &tv, &len), 0);
            // The kernel returns seconds and microseconds: 1500 ms comes back as 1 s and 500000
            // us, so 1 * 1000 + 500000 / 1000 = 1500.
            EXPECT_EQ(tv.tv_sec * 1000 + tv.tv_usec / 1000, o.milliseconds) << "option " << o.name;
        }
    }
    accepted->close();
    socket.close();
}

}  // namespace
