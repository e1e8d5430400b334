#include "filemenu/shared/ServiceConnection.h"

#include <thrift/protocol/TBinaryProtocol.h>
#include <thrift/transport/TBufferTransports.h>
#include <thrift/transport/TSocket.h>

#include <chrono>

#include "ThriftService.h"
#include "platform/clock/Clock.h"
#include "platform/process/SessionProcess.h"
#include "platform/sockets/Sockets.h"
#include "zivra/ui_kit/RegistryAccess.h"

namespace plugin {

namespace {

using apache::thrift::TException;
using apache::thrift::protocol::TBinaryProtocol;
using apache::thrift::transport::TBufferedTransport;
using apache::thrift::transport::TSocket;
using apache::thrift::transport::TTransport;

const wchar_t kPortKey[] = L"CLSID\\{C74D3B8F-99A0-4221-9FAE-E4C8418C448C}";
constexpr int kHighestPort = 65535;
// A reply is read strictly (the server writes versioned messages) and no length in it may ask for
// more than these: a broken or hostile reply must not make the host allocate gigabytes. No text
// of the protocol comes near a megabyte, no list near 100 000 entries.
constexpr int32_t kLongestText = 1 << 20;
constexpr int32_t kLongestList = 100000;

// The real milliseconds a span of the platform clock lasts now (tests run the clock fast).
int realMilliseconds(int clockMs) {
    const auto real = zplat::clockToReal(std::chrono::milliseconds(clockMs));
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(real).count();
    return ms < 1 ? 1 : static_cast<int>(ms);
}

// Any local account can listen on a loopback port, also one that a stopped client left in "Port":
// only a listener of this very user may hear what a plug-in asks and answer it.
bool listenerIsOwn(TSocket& socket) {
    uint32_t uid = 0;
    return zplat::loopbackPeerUid(socket.getSocketFD(), uid) == ERROR_SUCCESS &&
           uid == zplat::currentUserId();
}

// Closes the connection when the operation ends, however it ends. The buffered transport flushes
// before it closes, which can throw; the socket is closed in any case.
class ConnectionCloser {
public:
    ConnectionCloser(TTransport& transport, TSocket& socket) : transport_(transport), socket_(socket) {}
    ~ConnectionCloser() {
        try {
            transport_.close();
        } catch (...) {
        }
        try {
            socket_.close();
        } catch (...) {
        }
    }
    ConnectionCloser(const ConnectionCloser&) = delete;
    ConnectionCloser& operator=(const ConnectionCloser&) = delete;

private:
    TTransport& transport_;
    TSocket& socket_;
};

}  // namespace

int parsePortText(const std::wstring& text) {
    if (text.empty()) return 0;
    int port = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9') return 0;
        port = port * 10 + (c - L'0');
        if (port > kHighestPort) return 0;
    }
    return port;
}

int readPublishedPort() {
    std::wstring text;
    if (Vessa::readRegistryString(HKEY_CURRENT_USER, kPortKey, L"Port", text) != ERROR_SUCCESS) return 0;
    return parsePortText(text);
}

ServiceConnection::ServiceConnection(const std::string& host) : socket_(std::make_shared<TSocket>(host, 0)) {}

ServiceConnection::~ServiceConnection() = default;

CallOutcome ServiceConnection::run(const std::function<void(VessaThriftService::ThriftServiceIf&)>& call,
                                   CaughtExceptions caught) {
    std::lock_guard<std::mutex> guard(lock_);
    const int port = readPublishedPort();
    if (port == 0) return CallOutcome::NoPort;
    socket_->setPort(port);
    socket_->setConnTimeout(realMilliseconds(kConnectTimeoutMs));
    socket_->setRecvTimeout(realMilliseconds(kReceiveTimeoutMs));
    auto transport = std::make_shared<TBufferedTransport>(socket_);
    auto protocol = std::make_shared<TBinaryProtocol>(transport, kLongestText, kLongestList, true, true);
    VessaThriftService::ThriftServiceClient client(protocol);
    ConnectionCloser closer(*transport, *socket_);
    try {
        transport->open();
    } catch (const TException&) {
        return CallOutcome::NotConnected;
    } catch (...) {
        if (caught != CaughtExceptions::All) throw;
        return CallOutcome::NotConnected;
    }
    if (!listenerIsOwn(*socket_)) return CallOutcome::ForeignListener;
    try {
        call(client);
        return CallOutcome::Answered;
    } catch (const TException&) {
        return CallOutcome::Failed;
    } catch (...) {
        if (caught != CaughtExceptions::All) throw;
        return CallOutcome::Failed;
    }
}

}  // namespace plugin
