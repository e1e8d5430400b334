/*
 * Builds a Thrift client's connection to the journal service on this machine and checks who is
 * listening before it is used. Construction only stacks socket, buffer and protocol; nothing
 * connects until open is called. A refused listener ends in the same exception type as a failed
 * connect, so callers need a single handler.
 */
#include "fullsave/engine/JournalConnection.h"

#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include "platform/sockets/Sockets.h"

namespace Fullsave {

namespace {
const int kJournalPort = 48004;
}  // namespace

JournalConnection::JournalConnection()
    : socket(std::make_shared<apache::thrift::transport::TSocket>("localhost", port())),
      transport(std::make_shared<apache::thrift::transport::TBufferedTransport>(socket)),
      protocol(std::make_shared<apache::thrift::protocol::TBinaryProtocol>(transport)) {}

int JournalConnection::port() {
    const char* setting = std::getenv("ZIVRA_USNWATCH_PORT");
    if (setting != nullptr && *setting != '\0') {
        char* end = nullptr;
        const long value = std::strtol(setting, &end, 10);
        // The whole text has to be a number from 1 to 65535; "48010x", "0" and "65536" all fall
        // back to the default port.
        if (end != nullptr && *end == '\0' && value > 0 && value < 65536) return static_cast<int>(value);
    }
    return kJournalPort;
}

void JournalConnection::open() {
    transport->open();
    uint32_t uid = 0;
    // The listener can be checked only once the socket is connected. No request may go out before
    // this check has passed.
    const DWORD found = zplat::loopbackPeerUid(static_cast<int>(socket->getSocketFD()), uid);
    if (found != 0 || (uid != static_cast<uint32_t>(geteuid()) && uid != 0)) {
        close();
        throw apache::thrift::transport::TTransportException(
            apache::thrift::transport::TTransportException::NOT_OPEN,
            found != 0 ? "the journal service's listener cannot be checked"
                       : "the journal service's port is held by another user");
    }
}

void JournalConnection::close() {
    try {
        transport->close();
    } catch (...) {
        // A transport that fails to close is closed by its destructor; nothing else to do.
    }
}

}  // namespace Fullsave
