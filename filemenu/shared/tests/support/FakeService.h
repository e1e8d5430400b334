#pragma once
// Stand-ins for the running client's IPC server, in the test's own process, on loopback ports:
// FakeService answers every call through a handler of the test's (a threaded Thrift server of the
// real protocol), RawListener takes connections and misbehaves on purpose. Either is reached by
// the plug-ins' clients once its port is published as "Port".
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "ThriftService.h"

namespace apache {
namespace thrift {
namespace server {
class TThreadedServer;
}
namespace transport {
class TServerSocket;
}
}  // namespace thrift
}  // namespace apache

namespace plugintest {

// "Port" of the current user's registry store: written as the given text, or removed.
void publishPortText(const std::wstring& text);
void publishPort(int port);
void removePublishedPort();

class FakeService {
public:
    explicit FakeService(std::shared_ptr<VessaThriftService::ThriftServiceIf> handler);
    ~FakeService();
    FakeService(const FakeService&) = delete;
    FakeService& operator=(const FakeService&) = delete;

    // 0 when the server did not come up.
    int port() const { return port_; }
    void publish() const { publishPort(port_); }

private:
    std::shared_ptr<apache::thrift::server::TThreadedServer> server_;
    std::thread thread_;
    int port_ = 0;
};

class RawListener {
public:
    enum Mode {
        Silent,          // reads what comes, never answers
        CloseAtOnce,     // closes each connection as soon as it has it
        Garbage,         // answers the first bytes with bytes that are no message
        ExceptionReply,  // answers each call with an exception reply
        NoResult,        // answers each call with a reply that has no result field
        HugeLength,      // answers each call with a result text said to be 2 GiB long, then closes
    };
    explicit RawListener(Mode mode);
    ~RawListener();
    RawListener(const RawListener&) = delete;
    RawListener& operator=(const RawListener&) = delete;

    int port() const { return port_; }
    void publish() const { publishPort(port_); }
    int accepted() const { return accepted_; }
    // Connections that the other end closed (or that this side gave up).
    int ended() const { return ended_; }
    long long bytesReceived() const { return received_; }

private:
    void serve();
    void handle(const std::shared_ptr<apache::thrift::transport::TTransport>& connection);

    Mode mode_;
    std::shared_ptr<apache::thrift::transport::TServerSocket> socket_;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::atomic<int> accepted_{0};
    std::atomic<int> ended_{0};
    std::atomic<long long> received_{0};
    int port_ = 0;
};

}  // namespace plugintest
