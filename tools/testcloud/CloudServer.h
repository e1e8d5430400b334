#pragma once
#include <memory>
#include <string>

namespace testcloud {

struct CloudContext;

struct ServerOptions {
    std::string dataDir;
    int port = 0;  // 0: any free port
    bool plain = false;
    std::string seedPath;
};

// The test cloud: HTTP/1.1 (over TLS unless plain) on 127.0.0.1, one thread per connection,
// websocket push connections on one event thread. Routes come from the route table; the server
// adds the request journal, the scripted replies and the loopback-only control API around them.
class CloudServer {
public:
    explicit CloudServer(const ServerOptions& options);
    ~CloudServer();
    CloudServer(const CloudServer&) = delete;
    CloudServer& operator=(const CloudServer&) = delete;

    // Opens the state, makes the TLS material, binds; returns the base address. Throws on failure.
    std::string start();
    // Accepts connections until the process ends.
    void run();

    CloudContext& context();
    // Back to the state of a fresh data folder with the seed loaded again.
    void reset();

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace testcloud
