// A listener of another account on the loopback port of the client's IPC server:
//   plugin_other_user_listener <uid> <port>
// switches to the uid (and its group of the same number), listens, writes "listening", then for
// each connection writes "received <bytes>" once the other end has closed it.
#include <grp.h>
#include <thrift/transport/TServerSocket.h>
#include <thrift/transport/TSocket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    const uid_t uid = static_cast<uid_t>(std::atol(argv[1]));
    const gid_t gid = static_cast<gid_t>(uid);
    if (setgroups(1, &gid) != 0 || setgid(gid) != 0 || setuid(uid) != 0) {
        std::printf("cannot switch\n");
        return 3;
    }
    try {
        apache::thrift::transport::TServerSocket server("127.0.0.1", std::atoi(argv[2]));
        server.listen();
        std::printf("listening\n");
        std::fflush(stdout);
        for (;;) {
            std::shared_ptr<apache::thrift::transport::TTransport> connection = server.accept();
            if (auto socket = std::dynamic_pointer_cast<apache::thrift::transport::TSocket>(connection))
                socket->setRecvTimeout(20000);
            long long received = 0;
            uint8_t buffer[256];
            try {
                for (uint32_t got; (got = connection->read(buffer, sizeof buffer)) > 0;) received += got;
            } catch (...) {
            }
            connection->close();
            std::printf("received %lld\n", received);
            std::fflush(stdout);
        }
    } catch (const std::exception& e) {
        std::printf("failed %s\n", e.what());
        return 4;
    }
}
