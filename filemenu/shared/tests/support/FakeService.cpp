/*
 * Gives tests a Thrift server on a loopback port and a listener that misbehaves in a chosen way,
 * and writes or removes the port text in the current user's registry. Both servers bind in their
 * constructor and run on a thread of their own, which the destructor stops and joins. Publishing
 * is a separate step: neither server writes its port to the registry itself.
 */
#include "filemenu/shared/tests/support/FakeService.h"

#include <thrift/TApplicationException.h>
#include <thrift/TOutput.h>
#include <thrift/protocol/TBinaryProtocol.h>
#include <thrift/server/TThreadedServer.h>
#include <thrift/transport/TBufferTransports.h>
#include <thrift/transport/TServerSocket.h>
#include <thrift/transport/TSocket.h>

#include <future>

#include "platform/registry/Registry.h"

namespace plugintest {

using namespace apache::thrift;

namespace {

// The listeners' own read time-outs are no news.
const bool quietLibrary = [] {
    GlobalOutput.setOutputFunction([](const char*) {});
    return true;
}();

const wchar_t kPortKey[] = L"CLSID\\{C74D3B8F-99A0-4221-9FAE-E4C8418C448C}";

}  // namespace

// Takes text rather than a number, so a test can also publish something that is no port. If the
// key cannot be created, nothing is written and no error is reported.
void publishPortText(const std::wstring& text) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kPortKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
        0)
        return;
    // REG_SZ data counts bytes with the closing null: "9090" is 5 characters, 10 bytes.
    RegSetValueExW(key, L"Port", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
}

void publishPort(int port) { publishPortText(std::to_wstring(port)); }

// Deletes the value but leaves the key.
void removePublishedPort() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kPortKey, 0, KEY_SET_VALUE, &key) != 0) return;
    RegDeleteValueW(key, L"Port");
    RegCloseKey(key);
}

// ---- FakeService ----

FakeService::FakeService(std::shared_ptr<VessaThriftService::ThriftServiceIf> handler) {
    // Port 0 lets the system pick a free one, so the number is known only once the socket listens.
    auto socket = std::make_shared<transport::TServerSocket>("127.0.0.1", 0);
    std::promise<void> listening;
    std::future<void> listened = listening.get_future();
    socket->setListenCallback([&listening](THRIFT_SOCKET) { listening.set_value(); });
    server_ = std::make_shared<server::TThreadedServer>(
        std::make_shared<VessaThriftService::ThriftServiceProcessor>(handler), socket,
        std::make_shared<transport::TBufferedTransportFactory>(),
        std::make_shared<protocol::TBinaryProtocolFactory>());
    // An exception leaving a thread function would end the whole process.
    thread_ = std::thread([this] {
        try {
            server_->serve();
        } catch (...) {
        }
    });
    if (listened.wait_for(std::chrono::seconds(30)) == std::future_status::ready) port_ = socket->getPort();
    // The callback refers to a promise local to this constructor, so it must not outlive it.
    socket->setListenCallback(nullptr);
}

FakeService::~FakeService() {
    server_->stop();
    thread_.join();
}

// ---- RawListener ----

RawListener::RawListener(Mode mode) : mode_(mode) {
    socket_ = std::make_shared<transport::TServerSocket>("127.0.0.1", 0);
    // Listening starts before the thread does, so a client may connect as soon as the constructor
    // returns; it waits in the backlog until accept.
    socket_->listen();
    port_ = socket_->getPort();
    thread_ = std::thread([this] { serve(); });
}

RawListener::~RawListener() {
    // The flag comes first, so a loop woken by the interrupt or a read time-out sees it. The
    // socket is closed only after the thread has left it.
    stopping_ = true;
    socket_->interrupt();
    thread_.join();
    socket_->close();
}

// Serves one connection at a time. A failure in handle ends that connection only, and ended_ rises
// after the close either way.
void RawListener::serve() {
    while (!stopping_) {
        std::shared_ptr<transport::TTransport> connection;
        try {
            connection = socket_->accept();
        } catch (...) {
            return;
        }
        ++accepted_;
        try {
            handle(connection);
        } catch (...) {
        }
        try {
            connection->close();
        } catch (...) {
        }
        ++ended_;
    }
}

void RawListener::handle(const std::shared_ptr<transport::TTransport>& connection) {
    if (mode_ == CloseAtOnce) return;
    // The short time-out lets the Silent loop look at stopping_ about every 50 ms.
    if (auto socket = std::dynamic_pointer_cast<transport::TSocket>(connection)) socket->setRecvTimeout(50);
    auto buffered = std::make_shared<transport::TBufferedTransport>(connection);
    protocol::TBinaryProtocol protocol(buffered);
    if (mode_ == Silent) {
        uint8_t byte[256];
        while (!stopping_) {
            try {
                const uint32_t got = connection->read(byte, sizeof byte);
                if (got == 0) return;
                received_ += got;
            } catch (const transport::TTransportException& e) {
                if (e.getType() != transport::TTransportException::TIMED_OUT) return;
            }
        }
        return;
    }
    if (mode_ == Garbage) {
        uint8_t byte[4];
        const uint32_t got = connection->read(byte, sizeof byte);
        received_ += got;
        const std::string junk = "HTTP/1.1 400 Bad Request\r\n\r\n";
        connection->write(reinterpret_cast<const uint8_t*>(junk.data()), static_cast<uint32_t>(junk.size()));
        connection->flush();
        return;
    }
    // Name and sequence number go back in the reply, so the client can match it to its call.
    std::string name;
    protocol::TMessageType type;
    int32_t sequence = 0;
    protocol.readMessageBegin(name, type, sequence);
    protocol.skip(protocol::T_STRUCT);
    protocol.readMessageEnd();
    // Counts one per call here, but bytes in the Silent and Garbage modes.
    received_ += 1;
    if (mode_ == ExceptionReply) {
        protocol.writeMessageBegin(name, protocol::T_EXCEPTION, sequence);
        TApplicationException refusal(TApplicationException::INTERNAL_ERROR, "refused");
        refusal.write(&protocol);
    } else if (mode_ == HugeLength) {
        protocol.writeMessageBegin(name, protocol::T_REPLY, sequence);
        protocol.writeStructBegin("result");
        protocol.writeFieldBegin("success", protocol::T_STRING, 0);
        // Stands where the string's length belongs: it promises 2147483647 bytes, none follow, and
        // serve then closes the connection.
        protocol.writeI32(0x7FFFFFFF);
        buffered->flush();
        return;
    } else {
        protocol.writeMessageBegin(name, protocol::T_REPLY, sequence);
        // A well-formed reply with an empty result: a call that returns a value finds no success
        // field.
        protocol.writeStructBegin("result");
        protocol.writeFieldStop();
        protocol.writeStructEnd();
    }
    protocol.writeMessageEnd();
    buffered->flush();
}

}  // namespace plugintest
