#pragma once
// How the plug-ins reach the running client: its IPC server listens on the loopback interface at a
// port it publishes as "Port" each time it starts. Every operation of a client object reads that
// port again, makes one connection under the object's lock, checks that the listener belongs to
// this user, makes its one call and closes the connection whatever happened, so a restarted client
// is reached at its new port and nothing is kept open in the host between operations.
//
// A call never hangs the host's thread on a client that does not answer: the connection and every
// reply have a time-out of their own (a few seconds of the platform clock).
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace apache {
namespace thrift {
namespace transport {
class TSocket;
}  // namespace transport
}  // namespace thrift
}  // namespace apache

namespace VessaThriftService {
class ThriftServiceIf;
}  // namespace VessaThriftService

namespace plugin {

// Which exceptions of a call end as the operation's failure; any other goes on to the caller, with
// the connection closed and the lock released all the same.
enum class CaughtExceptions {
    Library,  // the Thrift library's (TException and its kinds)
    All,
};

// How a call ended.
enum class CallOutcome {
    Answered,         // the call completed
    NoPort,           // "Port" is missing or not a port number: nothing was tried
    NotConnected,     // nothing could be connected at the port in time
    ForeignListener,  // the listener is not this user's: closed without a byte sent
    Failed,           // the call itself failed (dropped, timed out, malformed or exception reply)
};

constexpr int kConnectTimeoutMs = 3000;
constexpr int kReceiveTimeoutMs = 8000;

// The port of the value's text: decimal digits only (leading zeros allowed), 1 to 65535; 0 for
// anything else.
int parsePortText(const std::wstring& text);
// The port the client published; 0 when the value is missing or no port number.
int readPublishedPort();

class ServiceConnection {
public:
    // host: the name the socket connects to ("127.0.0.1" or "localhost").
    explicit ServiceConnection(const std::string& host);
    ~ServiceConnection();
    ServiceConnection(const ServiceConnection&) = delete;
    ServiceConnection& operator=(const ServiceConnection&) = delete;

    // One operation by the rule above: call gets the generated client of the open connection.
    CallOutcome run(const std::function<void(VessaThriftService::ThriftServiceIf&)>& call,
                    CaughtExceptions caught);
    // The answer of call(service) when the call completed, else failure.
    template <class Result, class Call>
    Result ask(Result failure, CaughtExceptions caught, Call call) {
        Result answer = failure;
        const CallOutcome outcome =
            run([&](VessaThriftService::ThriftServiceIf& service) { answer = call(service); }, caught);
        return outcome == CallOutcome::Answered ? answer : failure;
    }

private:
    std::mutex lock_;
    // The host is fixed, the port set before each operation. The buffers, protocol and generated
    // client above it are made for each operation, so that nothing a failed call left in a buffer
    // is ever read as the answer of the next one.
    std::shared_ptr<apache::thrift::transport::TSocket> socket_;
};

}  // namespace plugin
