#pragma once
// The update protocol's server: the process log, the service's settings for the REST client and
// the Thrift server on a random loopback port published as "UpdatePort".
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "cloudwire/model/Configure.h"

namespace apache {
namespace thrift {
namespace server {
class TThreadPoolServer;
}
}  // namespace thrift
}  // namespace apache

namespace upgrader {

class CUpdateServerManager {
public:
    // The one instance of the process, made (log started, settings loaded) on the first call.
    static CUpdateServerManager* getInstance();
    // Deletes the instance (after Stop) and forgets it.
    static void deleteInstance();

    virtual ~CUpdateServerManager();
    CUpdateServerManager(const CUpdateServerManager&) = delete;
    CUpdateServerManager& operator=(const CUpdateServerManager&) = delete;

    // Starts the server thread; 0.
    int Start();
    // Ends the server for good: no try starts after it, a running server is stopped and the
    // server thread is joined; 0.
    int Stop();
    int ServerWorkThread();
    void loadSettings();

    const Configure& settings() const { return settings_; }
    // The port of the server that serves now, 0 when none does.
    int servingPort();

private:
    CUpdateServerManager();
    // Waits up to the given time unless Stop comes first; true when stopped.
    bool waitUnlessStopped(int milliseconds);

    std::mutex mutex_;
    std::condition_variable stopped_;
    bool stopping_ = false;
    std::shared_ptr<apache::thrift::server::TThreadPoolServer> server_;
    int servingPort_ = 0;
    std::thread thread_;
    bool threadDone_ = false;
    Configure settings_;
};

// Writes "UpdatePort" (the port as decimal text) under the setting key of HKLM, else of HKCU;
// false when neither can be written.
bool publishUpdatePort(int port);

}  // namespace upgrader
