/*
 * Receives pushed messages over one blocking connection per getMsg call. Impl::getMsg asks
 * RestClient for the listener address, runs a WebsocketImpl on its own stack and has each payload
 * parsed and passed to the callback by on_getMsg_message. close comes from another thread and
 * reaches the connection through driver_; mutex_ guards driver_ and closed_, and once set closed_
 * stays set.
 */
#include "cloudwire/client/WebsocketClient.h"

#include <exception>
#include <mutex>
#include <string>

#include "cloudwire/client/RestClient.h"
#include "cloudwire/client/SecretMask.h"
#include "cloudwire/client/WebsocketImpl.h"
#include "cloudwire/codec/DataBuffer.h"
#include "cloudwire/codec/JsonParser.h"
#include "common/foundation/CLogAssist.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/ResultCodes.h"

namespace {

const char kModule[] = "WebsocketClient";

// A buffer that reads the payload in place, without copying or owning it.
class PayloadBuffer : public DATA_BUFFER_STRU {
public:
    explicit PayloadBuffer(const std::string& payload) {
        // The cast only fits the buffer's non-const field; the payload still belongs to the caller
        // and must outlive this object.
        data = reinterpret_cast<unsigned char*>(const_cast<char*>(payload.data()));
        size = static_cast<int64_t>(payload.size());
        length = size;
        release = nullptr;
    }
    // Drops the borrowed pointer before the base destructor runs, since the bytes belong to the
    // payload string.
    ~PayloadBuffer() override { data = nullptr; }
};

}  // namespace

class WebsocketClient::Impl {
public:
    Impl(const TOKEN& token, const Configure& settings) : token_(token), settings_(settings) {}

    int getMsg(const Callback& callback);
    void close();
    static void on_getMsg_message(const std::string& payload, const Callback& callback);

private:
    const TOKEN token_;
    const Configure settings_;

    std::mutex mutex_;
    bool closed_ = false;
    WebsocketImpl* driver_ = nullptr;  // the connection under way
};

int WebsocketClient::Impl::getMsg(const Callback& callback) {
    {
        // An early check that spares a closed client the listener request.
        std::lock_guard<std::mutex> guard(mutex_);
        if (closed_) return resultcode::kFailed;
    }
    RestClient rest(token_, settings_);
    std::string address;
    const int result = rest.getMsgListener(address);
    if (result != 0) return result;
    if (address.empty()) return resultcode::kInvalidArgument;
    if (settings_.UseSSL && address.compare(0, 3, "ws:") == 0) {
        CLogAssist::WriteLog("WebsocketClient::Impl::getMsg", __LINE__, kModule, loglevel::kError,
                             resultcode::kInvalidArgument, "%s",
                             "a plain websocket address is refused while SSL is on.");
        return resultcode::kInvalidArgument;
    }
    WebsocketImpl driver;
    {
        // close may have come while the address was being requested, as the lock is not held then.
        // Checking closed_ and publishing the driver under one lock leaves no gap: close either is
        // seen here or finds driver_ set.
        std::lock_guard<std::mutex> guard(mutex_);
        if (closed_) return resultcode::kFailed;
        driver_ = &driver;
    }
    // Blocks for the life of the connection, so mutex_ must be free here; otherwise close would
    // wait for the very connection it is meant to end.
    const int ended = driver.init(
        address, settings_, [callback](const std::string& payload) { on_getMsg_message(payload, callback); });
    // The driver is destroyed as this method returns, so the pointer is cleared first, under the
    // lock that close holds while using it.
    std::lock_guard<std::mutex> guard(mutex_);
    driver_ = nullptr;
    return ended;
}

void WebsocketClient::Impl::close() {
    std::lock_guard<std::mutex> guard(mutex_);
    // Set even when no connection is under way, so that a getMsg still waiting for its address
    // stops at its second check.
    closed_ = true;
    if (driver_) driver_->close();
}

void WebsocketClient::Impl::on_getMsg_message(const std::string& payload, const Callback& callback) {
    try {
        CLogAssist::WriteLog("WebsocketClient::Impl::on_getMsg_message", __LINE__, kModule, loglevel::kTrace,
                             resultcode::kOk, "msg: %s", maskSecrets(payload).c_str());
        PayloadBuffer buffer(payload);
        MsgNode message;
        if (JsonParser::parseMsgInfo(buffer, message) != 0) {
            CLogAssist::WriteLog("WebsocketClient::Impl::on_getMsg_message", __LINE__, kModule,
                                 loglevel::kTrace, resultcode::kOk, "failed to parse message json: %s",
                                 maskSecrets(payload).c_str());
            return;
        }
        // An empty callback is treated like one that throws: the catch below logs it and the
        // message is dropped.
        if (!callback) throw std::bad_function_call();
        callback(message);
    } catch (...) {
        // The message is lost; the connection and the process go on.
        CLogAssist::WriteLog("WebsocketClient::Impl::on_getMsg_message", __LINE__, kModule, loglevel::kTrace,
                             resultcode::kOk, "the websocket is interrupted.");
    }
}

// Copies of the client point to the same Impl, which is why a close on one of them also stops
// later getMsg calls on the others.
WebsocketClient::WebsocketClient(const TOKEN& token, const Configure& settings)
    : impl_(std::make_shared<Impl>(token, settings)) {}

WebsocketClient::WebsocketClient(const WebsocketClient& other) = default;

WebsocketClient& WebsocketClient::operator=(const WebsocketClient& other) = default;

WebsocketClient::~WebsocketClient() = default;

void WebsocketClient::close() { impl_->close(); }

int WebsocketClient::getMsg(Callback callback) {
    // Exceptions from the request or the connection setup end here as a logged kFailed, so the
    // caller's loop sees only return codes.
    try {
        return impl_->getMsg(callback);
    } catch (const std::exception& e) {
        CLogAssist::WriteLog("WebsocketClient::getMsg", __LINE__, kModule, loglevel::kError,
                             resultcode::kFailed, "%s", e.what());
    } catch (...) {
        CLogAssist::WriteLog("WebsocketClient::getMsg", __LINE__, kModule, loglevel::kError,
                             resultcode::kFailed, "unknown exception");
    }
    return resultcode::kFailed;
}
