#pragma once
// The service's server: the log set-up and the thread that serves KestroThriftService on the
// loopback port (48004; ZIVRA_USNWATCH_PORT moves it, so that tests run side by side).
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace apache {
namespace thrift {
namespace server {
class TThreadPoolServer;
}
}  // namespace thrift
}  // namespace apache

namespace usnwatch {

class ChangeJournalServer {
public:
    virtual ~ChangeJournalServer();
    ChangeJournalServer(const ChangeJournalServer&) = delete;
    ChangeJournalServer& operator=(const ChangeJournalServer&) = delete;

    // The one instance of the process, made on first use.
    static ChangeJournalServer* getInstance();
    // Deletes the instance and forgets it.
    static void deleteInstance();
    static bool exists();

    // Starts the server thread. onFailure runs (on that thread) when the server cannot be set up or
    // cannot listen, so that the service ends instead of running without a server.
    void start(std::function<void()> onFailure = nullptr);
    // Stops a running server and waits for its thread.
    void stop();
    // True once the server failed to start or listen.
    bool failed() const { return failed_; }

    // The port the server listens on.
    static int port();

private:
    ChangeJournalServer();
    void ServerWorkThread();

    std::mutex mutex_;
    std::shared_ptr<apache::thrift::server::TThreadPoolServer> server_;
    std::thread thread_;
    bool stopping_ = false;
    std::function<void()> onFailure_;
    std::atomic<bool> failed_{false};
};

}  // namespace usnwatch
