// A plug-in of another account: switches to the uid, connects to the port and asks for the
// signed-in user's id.   relayhub_test_client <uid> <port> <out file>
// Writes "answered <id>" when the server answered, "refused <reason>" when it did not.
#include <grp.h>
#include <thrift/protocol/TBinaryProtocol.h>
#include <thrift/transport/TBufferTransports.h>
#include <thrift/transport/TSocket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "ThriftService.h"

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    // The out file is opened before the switch: the test's folder belongs to the test's user.
    FILE* out = std::fopen(argv[3], "w");
    if (out == nullptr) return 3;
    const gid_t gid = static_cast<gid_t>(std::atol(argv[1]));
    if (setgroups(1, &gid) != 0 || setgid(gid) != 0 || setuid(static_cast<uid_t>(std::atol(argv[1]))) != 0) {
        std::fprintf(out, "cannot switch\n");
        std::fclose(out);
        return 4;
    }
    try {
        auto socket = std::make_shared<apache::thrift::transport::TSocket>("127.0.0.1", std::atoi(argv[2]));
        auto transport = std::make_shared<apache::thrift::transport::TBufferedTransport>(socket);
        auto protocol = std::make_shared<apache::thrift::protocol::TBinaryProtocol>(transport);
        VessaThriftService::ThriftServiceClient client(protocol);
        transport->open();
        const int64_t id = client.getCurrentUserId();
        std::fprintf(out, "answered %lld\n", static_cast<long long>(id));
    } catch (const std::exception& e) {
        std::fprintf(out, "refused %s\n", e.what());
    }
    std::fclose(out);
    return 0;
}
