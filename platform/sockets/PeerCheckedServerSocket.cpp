#include "platform/sockets/PeerCheckedServerSocket.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <thrift/transport/TSocket.h>
#include <thrift/transport/TTransportException.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/sockets/Sockets.h"

namespace zplat {

using apache::thrift::transport::TTransportException;

namespace {

// As deep as the kernel lets it be (it caps the value at net.core.somaxconn): the queue holds a
// burst while the gates drain it.
constexpr int kBacklog = 65535;

// Waits for the wake event at most `ms` milliseconds; true when it came.
bool woken(int wake, int ms) {
    pollfd p{wake, POLLIN, 0};
    return ::poll(&p, 1, ms) > 0 && (p.revents & POLLIN) != 0;
}

bool isWildcard(const sockaddr_storage& address) {
    if (address.ss_family == AF_INET)
        return reinterpret_cast<const sockaddr_in&>(address).sin_addr.s_addr == htonl(INADDR_ANY);
    if (address.ss_family == AF_INET6)
        return IN6_IS_ADDR_UNSPECIFIED(&reinterpret_cast<const sockaddr_in6&>(address).sin6_addr);
    return true;
}

}  // namespace

PeerCheckedServerSocket::PeerCheckedServerSocket(const std::string& address, int port, PeerCheck allow,
                                                 int gates)
    : TServerSocket(address, port),
      allow_(std::move(allow)),
      gateCount_(std::max(1, gates)),
      checksPerUid_(std::max(1, std::max(1, gates) - 1)) {
    setAcceptBacklog(kBacklog);
}

PeerCheckedServerSocket::~PeerCheckedServerSocket() {
    // The base class closes its socket in its own destructor; the gates must be gone before.
    stopGates();
}

PeerCheckedServerSocket::PeerCheck PeerCheckedServerSocket::sameUser() {
    const uint32_t own = static_cast<uint32_t>(geteuid());
    return [own](uint32_t uid) { return uid == own; };
}

void PeerCheckedServerSocket::setSendTimeout(int milliseconds) { connectionSendTimeout_ = milliseconds; }
void PeerCheckedServerSocket::setRecvTimeout(int milliseconds) { connectionRecvTimeout_ = milliseconds; }
void PeerCheckedServerSocket::setKeepAlive(bool keepAlive) { connectionKeepAlive_ = keepAlive; }

void PeerCheckedServerSocket::listen() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (listened_) return;
    }
    TServerSocket::listen();  // throws when it cannot; nothing is started then
    const int fd = getSocketFD();
    // The gates take connections until the queue is empty; a gate that finds it empty waits in
    // poll, so the accepts themselves never block.
    const int flags = ::fcntl(fd, F_GETFL, 0);
    const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0 || wake < 0) {
        const int error = errno;
        if (wake >= 0) ::close(wake);
        TServerSocket::close();
        throw TTransportException(TTransportException::NOT_OPEN, "cannot set up the gates", error);
    }
    // Bound to one address, every connection's own end is that address: the gates need not ask.
    sockaddr_storage bound{};
    socklen_t boundLength = sizeof bound;
    boundToOne_ =
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &boundLength) == 0 && !isWildcard(bound);
    bound_ = bound;
    std::lock_guard<std::mutex> lock(mutex_);
    listened_ = true;
    wake_ = wake;
    stopping_ = interrupted_;
    if (interrupted_) return;  // a stop came first: nothing is taken
    for (int i = 0; i < gateCount_; ++i) gates_.emplace_back([this] { gate(); });
}

void PeerCheckedServerSocket::interrupt() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        interrupted_ = true;
        wakeGates();
    }
    readyChanged_.notify_all();
}

void PeerCheckedServerSocket::close() {
    stopGates();
    TServerSocket::close();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        interrupted_ = false;
        stopping_ = false;
        listened_ = false;
    }
    readyChanged_.notify_all();
}

void PeerCheckedServerSocket::wakeGates() {
    stopping_ = true;
    if (wake_ >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(wake_, &one, sizeof one);
    }
}

void PeerCheckedServerSocket::stopGates() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        wakeGates();
    }
    readyChanged_.notify_all();
    // Only the thread that serves (or the one that made the socket) stops it: nobody starts
    // gates while these are joined.
    for (auto& g : gates_) g.join();
    gates_.clear();
    std::lock_guard<std::mutex> lock(mutex_);
    if (wake_ >= 0) ::close(wake_);
    wake_ = -1;
    // What was taken and not handed over is closed unread.
    for (const Taken& t : ready_) ::close(t.fd);
    ready_.clear();
    for (auto& entry : checks_)
        for (const Taken& t : entry.second.waiting) ::close(t.fd);
    checks_.clear();
}

void PeerCheckedServerSocket::gate() {
    const int listener = getSocketFD();
    while (!stopping()) {
        pollfd p[2] = {{listener, POLLIN, 0}, {wake_, POLLIN, 0}};
        if (::poll(p, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if ((p[1].revents & POLLIN) != 0) return;
        // Take what the queue holds, then wait again.
        while (!stopping()) {
            Taken t;
            t.length = sizeof t.address;
            t.fd = ::accept4(listener, reinterpret_cast<sockaddr*>(&t.address), &t.length, SOCK_CLOEXEC);
            if (t.fd >= 0) {
                admit(t);
                continue;
            }
            if (errno == EINTR || errno == ECONNABORTED || errno == EPROTO) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) break;  // empty, or another gate took it
            // Out of descriptors or memory (or worse): the queue stays readable until some are
            // freed, so wait a little instead of spinning on it.
            if (woken(wake_, 10)) return;
            break;
        }
    }
}

void PeerCheckedServerSocket::admit(Taken taken) {
    uint32_t uid = 0;
    const DWORD error =
        boundToOne_ ? acceptedPeerUid(taken.fd, bound_, taken.address, uid) : acceptedPeerUid(taken.fd, uid);
    if (error != ERROR_SUCCESS) {
        refuse(taken.fd, error, 0);
        return;
    }
    bool tooMany = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        UidChecks& checks = checks_[uid];
        if (checks.running < checksPerUid_) {
            ++checks.running;
        } else if (checks.waiting.size() < kWaitingPerUid) {
            // This uid's checks are all busy: the connection waits for them, not for a gate.
            checks.waiting.push_back(taken);
            return;
        } else {
            tooMany = true;
        }
    }
    if (tooMany) {
        refuse(taken.fd, ERROR_REQ_NOT_ACCEP, uid);
        return;
    }
    for (;;) {
        bool allowed = false;
        try {
            allowed = allow_ && allow_(uid);
        } catch (...) {
            // A check that fails refuses; it must not end the gate (and the process with it).
        }
        if (allowed)
            handOver(taken);
        else
            refuse(taken.fd, ERROR_SUCCESS, uid);
        // The gate goes on with the next connection of the same uid that waits, if any.
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = checks_.find(uid);
        UidChecks& checks = it->second;
        if (checks.waiting.empty() || stopping()) {
            // On a stop the waiting ones are closed with the rest of the table.
            if (--checks.running == 0 && checks.waiting.empty()) checks_.erase(it);
            return;
        }
        taken = checks.waiting.front();
        checks.waiting.pop_front();
    }
}

void PeerCheckedServerSocket::handOver(const Taken& taken) {
    std::unique_lock<std::mutex> lock(mutex_);
    readyChanged_.wait(lock, [&] { return ready_.size() < kReadyConnections || stopping(); });
    if (stopping()) {
        lock.unlock();
        ::close(taken.fd);
        return;
    }
    ready_.push_back(taken);
    lock.unlock();
    readyChanged_.notify_all();
}

std::shared_ptr<apache::thrift::transport::TTransport> PeerCheckedServerSocket::acceptImpl() {
    Taken taken;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!listened_) throw TTransportException(TTransportException::NOT_OPEN, "not listening");
        readyChanged_.wait(lock, [&] { return interrupted_ || !listened_ || !ready_.empty(); });
        // A close while the accept waits ends it as a stop does.
        if (interrupted_ || !listened_) throw TTransportException(TTransportException::INTERRUPTED);
        taken = ready_.front();
        ready_.pop_front();
    }
    readyChanged_.notify_all();  // a gate may wait for room
    std::shared_ptr<apache::thrift::transport::TSocket> client = createSocket(taken.fd);
    client->setCachedAddress(reinterpret_cast<const sockaddr*>(&taken.address), taken.length);
    if (connectionSendTimeout_ > 0) client->setSendTimeout(connectionSendTimeout_);
    if (connectionRecvTimeout_ > 0) client->setRecvTimeout(connectionRecvTimeout_);
    if (connectionKeepAlive_) client->setKeepAlive(true);
    return client;
}

void PeerCheckedServerSocket::refuse(int fd, DWORD error, uint32_t uid) {
    ::close(fd);
    ++refusedTotal_;
    if (!refused_) return;
    std::lock_guard<std::mutex> lock(reportMutex_);
    const auto now = std::chrono::steady_clock::now();
    HeldBack& held = heldBack_[{uid, error}];
    ++held.count;
    if (held.told && now - held.reported < std::chrono::seconds(1)) return;
    const uint64_t count = held.count;
    held.count = 0;
    held.told = true;
    held.reported = now;
    // The table stays small: a uid whose refusals have all been told is forgotten.
    if (heldBack_.size() > 1024) {
        for (auto it = heldBack_.begin(); it != heldBack_.end();)
            it = it->second.count == 0 ? heldBack_.erase(it) : std::next(it);
    }
    refused_(error, uid, count);
}

}  // namespace zplat
