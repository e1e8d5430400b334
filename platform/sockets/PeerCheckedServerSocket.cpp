#include "platform/sockets/PeerCheckedServerSocket.h"

#include <thrift/transport/TSocket.h>
#include <unistd.h>

#include "platform/sockets/Sockets.h"

namespace zplat {

PeerCheckedServerSocket::PeerCheckedServerSocket(const std::string& address, int port, PeerCheck allow)
    : TServerSocket(address, port), allow_(std::move(allow)) {}

PeerCheckedServerSocket::PeerCheck PeerCheckedServerSocket::sameUser() {
    const uint32_t own = static_cast<uint32_t>(geteuid());
    return [own](uint32_t uid) { return uid == own; };
}

std::shared_ptr<apache::thrift::transport::TTransport> PeerCheckedServerSocket::acceptImpl() {
    for (;;) {
        // Interruption and accept errors leave here as the base class throws them.
        std::shared_ptr<apache::thrift::transport::TTransport> client = TServerSocket::acceptImpl();
        auto socket = std::dynamic_pointer_cast<apache::thrift::transport::TSocket>(client);
        uint32_t uid = 0;
        DWORD error = socket ? loopbackPeerUid(socket->getSocketFD(), uid) : ERROR_INVALID_HANDLE;
        if (error == ERROR_SUCCESS && allow_ && allow_(uid)) return client;
        if (refused_) refused_(error, uid);
        client->close();
    }
}

}  // namespace zplat
