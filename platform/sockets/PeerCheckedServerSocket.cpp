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

void PeerCheckedServerSocket::listen() {
    if (listened_) return;
    listened_ = true;
    TServerSocket::listen();
}

void PeerCheckedServerSocket::close() {
    TServerSocket::close();
    listened_ = false;
}

std::shared_ptr<apache::thrift::transport::TTransport> PeerCheckedServerSocket::acceptImpl() {
    for (;;) {
        // Interruption and accept errors leave here as the base class throws them.
        std::shared_ptr<apache::thrift::transport::TTransport> client = TServerSocket::acceptImpl();
        auto socket = std::dynamic_pointer_cast<apache::thrift::transport::TSocket>(client);
        uint32_t uid = 0;
        DWORD error = socket ? acceptedPeerUid(socket->getSocketFD(), uid) : ERROR_INVALID_HANDLE;
        if (error == ERROR_SUCCESS && allow_ && allow_(uid)) return client;
        client->close();
        reportRefusal(error, uid);
    }
}

void PeerCheckedServerSocket::reportRefusal(DWORD error, uint32_t uid) {
    ++refusedTotal_;
    if (!refused_) return;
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
