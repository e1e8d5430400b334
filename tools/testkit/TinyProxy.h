#pragma once
// A real HTTP proxy with basic authentication on loopback (tinyproxy), for the life of the object.
#include <sys/types.h>

#include <string>

#include "tools/testkit/TempDir.h"

namespace testkit {

class TinyProxy {
public:
    TinyProxy(const std::string& user, const std::string& password) : user_(user), password_(password) {}
    ~TinyProxy() { stop(); }
    TinyProxy(const TinyProxy&) = delete;
    TinyProxy& operator=(const TinyProxy&) = delete;

    // False when tinyproxy is missing or never accepted connections.
    bool start();
    void stop();
    int port() const { return port_; }

private:
    std::string user_;
    std::string password_;
    TempDir dir_;
    pid_t pid_ = -1;
    int port_ = 0;
};

}  // namespace testkit
