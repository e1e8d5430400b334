#pragma once
// A thread-pool server of the tests' "whoami" protocol on a loopback address, and one call of it.
#include <thrift/concurrency/ThreadFactory.h>
#include <thrift/concurrency/ThreadManager.h>
#include <thrift/protocol/TBinaryProtocol.h>
#include <thrift/server/TThreadPoolServer.h>
#include <thrift/transport/TBufferTransports.h>
#include <thrift/transport/TServerSocket.h>
#include <thrift/transport/TSocket.h>

#include <atomic>
#include <cstdint>
#include <exception>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "platform/sockets/PeerCheckedServerSocket.h"
#include "platform/sockets/Sockets.h"
#include "platform/sockets/tests/WhoAmI.h"

namespace sockets_test {

class ServeOnPort : public apache::thrift::server::TServerEventHandler {
public:
    explicit ServeOnPort(std::promise<void>& ready) : ready_(ready) {}
    void preServe() override { ready_.set_value(); }

private:
    std::promise<void>& ready_;
};

// Runs until destroyed; with refuseOthers only the test's own uid is served (as every local
// server of the system does), with `workers` pool threads.
class WhoAmIServer {
public:
    WhoAmIServer(const std::string& host, bool refuseOthers, size_t workers = 8)
        : WhoAmIServer(host,
                       refuseOthers ? zplat::PeerCheckedServerSocket::sameUser()
                                    : zplat::PeerCheckedServerSocket::PeerCheck(),
                       workers) {}
    // Behind the peer check `allow` (none: a plain socket that serves everybody).
    WhoAmIServer(const std::string& host, zplat::PeerCheckedServerSocket::PeerCheck allow, size_t workers = 8)
        : served_(std::make_shared<ServedCalls>()) {
        using namespace apache::thrift;
        if (allow) {
            auto guarded = std::make_shared<zplat::PeerCheckedServerSocket>(host, 0, std::move(allow));
            guarded->setRefusalListener([this](DWORD error, uint32_t, uint64_t) {
                ++reports_;
                if (error == ERROR_REQ_NOT_ACCEP) ++crowdReports_;
            });
            guarded_ = guarded;
            socket_ = guarded;
        } else {
            socket_ = std::make_shared<transport::TServerSocket>(host, 0);
        }
        auto threads = concurrency::ThreadManager::newSimpleThreadManager(workers);
        threads->threadFactory(std::make_shared<concurrency::ThreadFactory>());
        threads->start();
        server_ = std::make_shared<server::TThreadPoolServer>(
            std::make_shared<WhoAmIProcessorFactory>(served_), socket_,
            std::make_shared<transport::TBufferedTransportFactory>(),
            std::make_shared<protocol::TBinaryProtocolFactory>(), threads);
        std::promise<void> ready;
        server_->setServerEventHandler(std::make_shared<ServeOnPort>(ready));
        thread_ = std::thread([this] { server_->serve(); });
        ready.get_future().wait();
    }
    ~WhoAmIServer() {
        server_->stop();
        thread_.join();
    }
    int port() const { return socket_->getPort(); }
    ServedCalls& served() { return *served_; }
    // Refused connections, and the reports the refusal listener had of them.
    uint64_t refused() const { return guarded_ ? guarded_->refusedConnections() : 0; }
    int reports() const { return reports_; }
    // Reports of connections refused because too many of their uid waited for a check.
    int crowdReports() const { return crowdReports_; }

private:
    std::shared_ptr<ServedCalls> served_;
    std::shared_ptr<apache::thrift::transport::TServerSocket> socket_;
    std::shared_ptr<zplat::PeerCheckedServerSocket> guarded_;
    std::shared_ptr<apache::thrift::server::TThreadPoolServer> server_;
    std::thread thread_;
    std::atomic<int> reports_{0};
    std::atomic<int> crowdReports_{0};
};

struct CallResult {
    int64_t served = -1;  // the uid the server found for us
    int64_t server = -1;  // the uid we found for the server
};

// timeoutMs > 0: a call not answered in that time fails (served stays -1).
inline CallResult callOnce(const std::string& host, int port, int timeoutMs = 0) {
    CallResult r;
    try {
        auto socket = std::make_shared<apache::thrift::transport::TSocket>(host, port);
        if (timeoutMs > 0) {
            socket->setConnTimeout(timeoutMs);
            socket->setRecvTimeout(timeoutMs);
            socket->setSendTimeout(timeoutMs);
        }
        auto transport = std::make_shared<apache::thrift::transport::TBufferedTransport>(socket);
        apache::thrift::protocol::TBinaryProtocol protocol(transport);
        transport->open();
        uint32_t uid = 0;
        if (zplat::loopbackPeerUid(socket->getSocketFD(), uid) == 0) r.server = uid;
        r.served = callWhoAmI(protocol);
        transport->close();
    } catch (const std::exception&) {
    }
    return r;
}

}  // namespace sockets_test
