#pragma once
// A Thrift server socket for the loopback interface that hands its server only the connections
// whose peer passes a check of its uid. Any local user can reach a loopback port; a local server
// that answers everybody lends its rights (and the signed-in user's data) to every account of the
// machine, so each local server of the system accepts through this class.
//
// A refused connection is closed before a byte of it is read, and the accept goes on with the next
// one, so the server's loop never sees it. The check is one question to the kernel per connection
// (acceptedPeerUid), so that a flood of another user's connections cannot hold up the owner's.
#include <thrift/transport/TServerSocket.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "platform/Export.h"
#include "platform/win/WinTypes.h"

namespace zplat {

class ZPLAT_API PeerCheckedServerSocket : public apache::thrift::transport::TServerSocket {
public:
    // True for a uid whose calls the server takes.
    using PeerCheck = std::function<bool(uint32_t uid)>;
    // Told about refused connections: the lookup's error (0 when the uid was found but not
    // allowed), the uid found (0 when none was) and how many refusals of that uid (with that
    // error) the report stands for. Runs on the accepting thread; for the server's log. A flood
    // of one uid is reported at most once a second, so that it costs the server no more than the
    // refusals themselves.
    using RefusalListener = std::function<void(DWORD error, uint32_t uid, uint64_t count)>;

    // address: "127.0.0.1", "::1" or "localhost"; port 0 takes a free one (see getPort after listen).
    PeerCheckedServerSocket(const std::string& address, int port, PeerCheck allow);

    // Only processes of the server's own effective uid.
    static PeerCheck sameUser();

    void setRefusalListener(RefusalListener listener) { refused_ = std::move(listener); }
    // Every connection refused since the socket was made.
    uint64_t refusedConnections() const { return refusedTotal_.load(); }

    // Listens once: a server that publishes its port listens before it publishes, so that the
    // published value never names a port nobody of ours holds (one another user squats), and the
    // listen at the start of the server's loop keeps that socket (and the interrupt a stop may
    // already have left in it). After close the next listen binds again.
    void listen() override;
    void close() override;

protected:
    std::shared_ptr<apache::thrift::transport::TTransport> acceptImpl() override;

private:
    void reportRefusal(DWORD error, uint32_t uid);

    // Refusals not yet reported, by uid and error, with the time of the last report.
    struct HeldBack {
        uint64_t count = 0;
        bool told = false;
        std::chrono::steady_clock::time_point reported;
    };

    PeerCheck allow_;
    RefusalListener refused_;
    bool listened_ = false;
    std::atomic<uint64_t> refusedTotal_{0};
    std::map<std::pair<uint32_t, DWORD>, HeldBack> heldBack_;  // only the accepting thread
};

}  // namespace zplat
