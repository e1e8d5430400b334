#pragma once
// A one-call Thrift protocol for the tests, written by hand so that no generated code is needed:
// "whoami" answers with the uid that the server found for the caller's connection.
#include <thrift/TProcessor.h>
#include <thrift/protocol/TProtocol.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace sockets_test {

// What a server saw: calls served per peer uid, and lookups that failed.
struct ServedCalls {
    std::mutex mutex;
    std::map<int64_t, int> callsByUid;
    std::atomic<int> failedLookups{0};
    int callsOf(int64_t uid) {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = callsByUid.find(uid);
        return it == callsByUid.end() ? 0 : it->second;
    }
};

// Processors that look the peer up once per connection and answer every call with that uid
// (-1 when the lookup failed).
class WhoAmIProcessorFactory : public apache::thrift::TProcessorFactory {
public:
    explicit WhoAmIProcessorFactory(std::shared_ptr<ServedCalls> served) : served_(std::move(served)) {}
    std::shared_ptr<apache::thrift::TProcessor> getProcessor(
        const apache::thrift::TConnectionInfo& connection) override;

private:
    std::shared_ptr<ServedCalls> served_;
};

// One call: the uid the server answered, or -1 when the call failed (connection refused, closed,
// malformed reply).
int64_t callWhoAmI(apache::thrift::protocol::TProtocol& protocol, std::string* failure = nullptr);

}  // namespace sockets_test
