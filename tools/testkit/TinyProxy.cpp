/*
 * Runs tinyproxy as a child process on a free loopback port and reports success once a connection
 * is accepted. Each attempt in start() picks a port, writes the configuration anew, spawns the
 * program and polls it; a failed attempt is cleaned up through stop() before the next.
 */
#include "tools/testkit/TinyProxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

extern char** environ;

namespace testkit {

namespace {

int freeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    int port = 0;
    // Port 0 lets the kernel choose, and getsockname reads the choice back. The port is free again
    // after the close, so another process can take it before the proxy does, which is why start()
    // makes several attempts.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    ::close(fd);
    return port;
}

bool accepts(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return connected;
}

}  // namespace

bool TinyProxy::start() {
    for (int attempt = 0; attempt < 5; ++attempt) {
        port_ = freeLoopbackPort();
        const std::string config = dir_.sub("tinyproxy.conf");
        writeFile(config, "Port " + std::to_string(port_) +
                              "\nListen 127.0.0.1\nTimeout 30\nMaxClients 16\nLogLevel Critical\n"
                              "Allow 127.0.0.1\nBasicAuth " +
                              user_ + " " + password_ + "\n");
        std::string program = "tinyproxy", foreground = "-d", configFlag = "-c";
        char* argv[] = {&program[0], &foreground[0], &configFlag[0], const_cast<char*>(config.c_str()), nullptr};
        // A program that cannot be spawned would not start on another port either, so no further
        // attempt is made.
        if (::posix_spawnp(&pid_, "tinyproxy", nullptr, nullptr, argv, environ) != 0) return false;
        // Ready once it accepts connections; a process that ended lost the port to someone else.
        for (int wait = 0; wait < 400; ++wait) {
            if (accepts(port_)) return true;
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                // waitpid has already reaped the child; clearing the id keeps stop() from
                // signalling a number the system may have reused.
                pid_ = -1;
                break;
            }
            // 400 pauses of 25 ms give each attempt about 10 seconds.
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        stop();
    }
    return false;
}

void TinyProxy::stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
}

}  // namespace testkit
