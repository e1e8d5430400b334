#pragma once
// A client of a local Thrift service over loopback TCP (buffered transport, binary protocol), as
// the system's own programs make one. Header only: the test links the service's generated code
// and Thrift itself.
#include <thrift/protocol/TBinaryProtocol.h>
#include <thrift/transport/TBufferTransports.h>
#include <thrift/transport/TSocket.h>

#include <memory>

namespace testkit {

template <class ServiceClient>
class LoopbackThriftClient {
public:
    // A receive timeout of 0 waits for answers without bound.
    explicit LoopbackThriftClient(int port, int receiveTimeoutMs = 0) {
        socket_ = std::make_shared<apache::thrift::transport::TSocket>("127.0.0.1", port);
        if (receiveTimeoutMs > 0) socket_->setRecvTimeout(receiveTimeoutMs);
        transport_ = std::make_shared<apache::thrift::transport::TBufferedTransport>(socket_);
        protocol_ = std::make_shared<apache::thrift::protocol::TBinaryProtocol>(transport_);
        client_ = std::make_shared<ServiceClient>(protocol_);
    }
    ~LoopbackThriftClient() {
        try {
            transport_->close();
        } catch (...) {
        }
    }
    LoopbackThriftClient(const LoopbackThriftClient&) = delete;
    LoopbackThriftClient& operator=(const LoopbackThriftClient&) = delete;

    bool open() {
        try {
            transport_->open();
            return true;
        } catch (...) {
            return false;
        }
    }
    ServiceClient& operator*() { return *client_; }
    ServiceClient* operator->() { return client_.get(); }
    apache::thrift::protocol::TBinaryProtocol& protocol() { return *protocol_; }
    apache::thrift::transport::TSocket& socket() { return *socket_; }

private:
    std::shared_ptr<apache::thrift::transport::TSocket> socket_;
    std::shared_ptr<apache::thrift::transport::TBufferedTransport> transport_;
    std::shared_ptr<apache::thrift::protocol::TBinaryProtocol> protocol_;
    std::shared_ptr<ServiceClient> client_;
};

}  // namespace testkit
