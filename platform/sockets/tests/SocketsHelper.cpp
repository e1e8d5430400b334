// A client of the sockets tests' Thrift servers, run as a child process that may switch to
// another user first:  platform_sockets_helper <uid or -1> <out file> <host> <port> <calls>
// Writes one line per call to the out file: "<uid the server answered> <uid found for the server>"
// (-1 for a failed call or lookup).
#include <grp.h>
#include <thrift/protocol/TBinaryProtocol.h>
#include <thrift/transport/TBufferTransports.h>
#include <thrift/transport/TSocket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/sockets/Sockets.h"
#include "platform/sockets/tests/WhoAmI.h"

int main(int argc, char** argv) {
    if (argc != 6) return 2;
    const long uid = std::strtol(argv[1], nullptr, 10);
    // The out file is opened before the switch: the test's folder belongs to the test's user.
    FILE* out = std::fopen(argv[2], "w");
    if (out == nullptr) return 3;
    if (uid >= 0) {
        const gid_t gid = static_cast<gid_t>(uid);
        if (setgroups(1, &gid) != 0 || setgid(gid) != 0 || setuid(static_cast<uid_t>(uid)) != 0) return 4;
    }
    const std::string host = argv[3];
    const int port = std::atoi(argv[4]);
    const int calls = std::atoi(argv[5]);
    for (int i = 0; i < calls; ++i) {
        int64_t served = -1, server = -1;
        try {
            auto socket = std::make_shared<apache::thrift::transport::TSocket>(host, port);
            auto transport = std::make_shared<apache::thrift::transport::TBufferedTransport>(socket);
            apache::thrift::protocol::TBinaryProtocol protocol(transport);
            transport->open();
            uint32_t found = 0;
            if (zplat::loopbackPeerUid(socket->getSocketFD(), found) == 0) server = found;
            served = sockets_test::callWhoAmI(protocol);
            transport->close();
        } catch (const std::exception&) {
        }
        std::fprintf(out, "%lld %lld\n", static_cast<long long>(served), static_cast<long long>(server));
    }
    std::fclose(out);
    return 0;
}
