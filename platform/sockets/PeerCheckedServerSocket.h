#pragma once
// A Thrift server socket for the loopback interface that hands its server only the connections
// whose peer passes a check of its uid. Any local user can reach a loopback port; a local server
// that answers everybody lends its rights (and the signed-in user's data) to every account of the
// machine, so each local server of the system accepts through this class.
//
// A refused connection is closed before a byte of it is read, so the server's loop never sees
// it. Connections are taken from the kernel and checked by a few gate threads of the socket's
// own, side by side, and the server's accept only picks up those that passed: a flood of another
// user's connections is drained as fast as it comes (the kernel's queue never fills and drops the
// owner's connection), and no connection waits for the check of another. Each check is one
// question to the kernel (acceptedPeerUid). A uid has at most all gates but one in its peer check
// at a time; its further connections wait for its own checks, so that a slow check of one user
// never holds up the others, and past a bound they are refused.
#include <sys/socket.h>
#include <thrift/transport/TServerSocket.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/Export.h"
#include "platform/win/WinTypes.h"

namespace zplat {

class ZPLAT_API PeerCheckedServerSocket : public apache::thrift::transport::TServerSocket {
public:
    // True for a uid whose calls the server takes. Runs on a gate thread, several at once.
    using PeerCheck = std::function<bool(uint32_t uid)>;
    // Told about refused connections: the lookup's error (0 when the uid was found but not
    // allowed; ERROR_REQ_NOT_ACCEP when the uid had too many connections waiting for their
    // check), the uid found (0 when none was) and how many refusals of that uid (with that
    // error) the report stands for. Runs on a gate thread, one report at a time; for the
    // server's log. A flood of one uid is reported at most once a second, so that it costs the
    // server no more than the refusals themselves.
    using RefusalListener = std::function<void(DWORD error, uint32_t uid, uint64_t count)>;

    static constexpr int kDefaultGates = 4;
    // Connections of one uid that wait while its checks are all busy; more are refused.
    static constexpr size_t kWaitingPerUid = 64;
    // Checked connections the server has not picked up yet; the gates wait past that.
    static constexpr size_t kReadyConnections = 256;

    // address: "127.0.0.1", "::1" or "localhost"; port 0 takes a free one (see getPort after
    // listen). gates: the threads that take and check connections (at least 1).
    PeerCheckedServerSocket(const std::string& address, int port, PeerCheck allow, int gates = kDefaultGates);
    ~PeerCheckedServerSocket() override;

    // Only processes of the server's own effective uid.
    static PeerCheck sameUser();

    void setRefusalListener(RefusalListener listener) { refused_ = std::move(listener); }
    // Every connection refused since the socket was made.
    uint64_t refusedConnections() const { return refusedTotal_.load(); }

    // Options of the connections handed to the server (the base class's setters of these are
    // hidden: the base class's own accept is not used).
    void setSendTimeout(int milliseconds);
    void setRecvTimeout(int milliseconds);
    void setKeepAlive(bool keepAlive);

    // Listens once and starts the gates: a server that publishes its port listens before it
    // publishes, so that the published value never names a port nobody of ours holds (one
    // another user squats), and the listen at the start of the server's loop keeps that socket.
    // After close the next listen binds again.
    void listen() override;
    // Ends every accept, also one still to come, until close; the gates stop taking connections.
    void interrupt() override;
    // Stops the gates (waiting for a check that runs), closes the connections not handed over
    // yet, and the listening socket.
    void close() override;

protected:
    std::shared_ptr<apache::thrift::transport::TTransport> acceptImpl() override;

private:
    struct Taken {
        int fd = -1;
        sockaddr_storage address{};
        socklen_t length = 0;
    };
    // The checks of one uid that run, and its connections that wait for them.
    struct UidChecks {
        int running = 0;
        std::deque<Taken> waiting;
    };
    // Refusals not yet reported, by uid and error, with the time of the last report.
    struct HeldBack {
        uint64_t count = 0;
        bool told = false;
        std::chrono::steady_clock::time_point reported;
    };

    void gate();
    void admit(Taken taken);
    void handOver(const Taken& taken);
    void refuse(int fd, DWORD error, uint32_t uid);
    void wakeGates();  // under mutex_
    void stopGates();
    bool stopping() const { return stopping_.load(); }

    PeerCheck allow_;
    RefusalListener refused_;
    const int gateCount_;
    const int checksPerUid_;
    int connectionSendTimeout_ = 0;
    int connectionRecvTimeout_ = 0;
    bool connectionKeepAlive_ = false;
    std::atomic<uint64_t> refusedTotal_{0};

    bool boundToOne_ = false;  // the listener's address, when it is not a wildcard; set by listen
    sockaddr_storage bound_{};
    int wake_ = -1;  // an event that ends the gates' waits; written on interrupt and close (under mutex_)
    std::atomic<bool> stopping_{false};  // written under mutex_
    std::vector<std::thread> gates_;

    std::mutex mutex_;  // the state below
    std::condition_variable readyChanged_;
    bool listened_ = false;
    bool interrupted_ = false;
    std::deque<Taken> ready_;
    std::map<uint32_t, UidChecks> checks_;

    std::mutex reportMutex_;
    std::map<std::pair<uint32_t, DWORD>, HeldBack> heldBack_;
};

}  // namespace zplat
