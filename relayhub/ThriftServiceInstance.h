#pragma once
// The process-wide shell of the add-in IPC server: the worker thread that makes at most five
// attempts to serve (a random loopback port, listened on, then published in the registry, then a
// thread-pool server of two workers on it) and the stop that ends it in every state.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/win/WinTypes.h"

namespace apache {
namespace thrift {
namespace server {
class TServer;
}
}  // namespace thrift
}  // namespace apache

namespace relayhub {

// The key under HKEY_CURRENT_USER whose value "Port" names the served port.
extern const wchar_t kPortKey[];

class ThriftServiceInstance {
public:
    // The one instance, made when the library is loaded.
    static ThriftServiceInstance* instance();

    ThriftServiceInstance() = default;
    ~ThriftServiceInstance();
    ThriftServiceInstance(const ThriftServiceInstance&) = delete;
    ThriftServiceInstance& operator=(const ThriftServiceInstance&) = delete;

    // Starts logging and the worker thread: 0, non-zero when the thread cannot be made. A second
    // call while the worker exists does nothing and answers 0.
    int startService();
    // Asks the worker to stop (between attempts it does not start another; a published server is
    // stopped), waits for it and ends logging: 0, or -1 when stopping the server raised.
    int stopService();
    // The body of the worker thread: 0 after serving or a stop, else the last failure's code
    // (-1 after an exception, or the registry's error).
    int thriftServiceWorker();

    // The port of the server now published, 0 while none is (for the tests' host).
    int servingPort();

private:
    // Waits up to the time unless a stop comes first; true when a stop was asked.
    bool waitUnlessStopped(int milliseconds);

    std::mutex mutex_;
    std::condition_variable stopAsked_;
    bool stopRequested_ = false;
    std::shared_ptr<apache::thrift::server::TServer> server;
    int servingPort_ = 0;
    std::thread worker;
};

// Writes the integer as decimal text (REG_SZ, its terminating zero counted) into the value under
// the sub-key of HKEY_CURRENT_USER, creating the key when needed: 0 or the registry's error.
LONG writeRegistryString(const std::wstring& subKey, const std::wstring& valueName, int value);

// The port of a random number: 9999 to 65535.
int portOfRandom(unsigned int random);

}  // namespace relayhub
