#pragma once
// One connection to the change-journal service on the loopback port: a Thrift socket, the
// buffered transport over it and the binary protocol over that. The port is 48004 unless
// ZIVRA_USNWATCH_PORT moves it (tests run several services side by side).
//
// Any local user can listen on a loopback port; the answers of the service decide which local
// files the backup opens and uploads. So the connection is used only when the process listening
// on the port is of this process's own user or root; otherwise open() fails as a refused peer.
#include <memory>
#include <string>

#include <thrift/protocol/TBinaryProtocol.h>
#include <thrift/transport/TBufferTransports.h>
#include <thrift/transport/TSocket.h>

namespace Fullsave {

class JournalConnection {
public:
    JournalConnection();
    // Opens the transport and checks the listener's user; throws a TTransportException when the
    // service cannot be reached or its listener is of another user.
    void open();
    // Closes the transport; a failure of the close is ignored.
    void close();

    static int port();

    std::shared_ptr<apache::thrift::transport::TSocket> socket;
    std::shared_ptr<apache::thrift::transport::TTransport> transport;
    std::shared_ptr<apache::thrift::protocol::TProtocol> protocol;
};

}  // namespace Fullsave
