/*
 * Runs one websocket connection on the calling thread until it ends. init picks the TLS or plain
 * client by the address and hands it to run, which sets the handlers, connects and blocks in the
 * event loop that calls them. A second thread, started by on_open and joined by stopPing, times
 * the pings and posts them to that loop. close works through closer_, which is set only while run
 * has a connection. closeMutex_ guards closer_ and closing_, pingMutex_ guards pingInterrupted_.
 * The library's own log lines pass through LogLines, which masks the address's secrets.
 */
#include "cloudwire/client/WebsocketImpl.h"

#include <boost/version.hpp>
#include <chrono>
#include <exception>
#include <memory>

#include "cloudwire/client/SecretMask.h"
#include "cloudwire/codec/TextConvert.h"
#include "common/foundation/CLogAssist.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/ResultCodes.h"
#include "platform/clock/Clock.h"

namespace {

const char kModule[] = "WebsocketClient";

}  // namespace

// Gathers the library's output one character at a time and writes it as one log entry at a
// newline. An end-of-file argument carries no character, so it only reports success.
int WebsocketImpl::LogLines::overflow(int c) {
    if (c == traits_type::eof()) return traits_type::not_eof(c);
    if (c == '\n') {
        sync();
    } else {
        line_.push_back(static_cast<char>(c));
    }
    return c;
}

void WebsocketImpl::LogLines::setAddress(const std::string& address) {
    // The listener address carries its access key in its last path segment (and may sign its query):
    // those parts never reach the log, whatever the library's line around them looks like.
    secrets_.clear();
    const size_t query = address.find('?');
    const std::string path = address.substr(0, query);
    const size_t slash = path.rfind('/');
    const size_t scheme = path.find("//");
    // For a path ending in /a/key the secret is key. The last slash must lie behind the two of the
    // scheme, or a bare host would be taken for the secret. An empty segment is not stored either:
    // sync would find an empty string at every position and never finish.
    if (slash != std::string::npos && (scheme == std::string::npos || slash > scheme + 1) &&
        slash + 1 < path.size()) {
        secrets_.push_back(path.substr(slash + 1));
    }
    if (query != std::string::npos && query + 1 < address.size())
        secrets_.push_back(address.substr(query + 1));
}

int WebsocketImpl::LogLines::sync() {
    if (!line_.empty()) {
        for (const auto& secret : secrets_) {
            // The search resumes 3 characters on, just behind the mask it wrote, so the mask
            // itself is not searched again.
            for (size_t at = line_.find(secret); at != std::string::npos; at = line_.find(secret, at + 3)) {
                line_.replace(at, secret.size(), "***");
            }
        }
        // The general masking comes second and catches named secrets that are not part of the
        // address. An empty line writes no entry.
        CLogAssist::WriteLog("WebsocketImpl::init", __LINE__, kModule, loglevel::kTrace, resultcode::kOk,
                             "%s", maskSecrets(line_).c_str());
        line_.clear();
    }
    return 0;
}

WebsocketImpl::WebsocketImpl()
    : logStream_(&logLines_), secure_(true), open_(true), pingInterrupted_(false), pingFailed_(false), closing_(false) {}

WebsocketImpl::~WebsocketImpl() {
    // A connection that opened is always closed (and its ping thread joined) before the event loop
    // ends; this only guards against an event loop left by an exception.
    stopPing();
}

int WebsocketImpl::init(const std::string& address, const Configure& settings, MessageHandler handler) {
    if (address.empty()) {
        CLogAssist::WriteLog("WebsocketImpl::init", __LINE__, kModule, loglevel::kError,
                             resultcode::kInvalidArgument, "the websocket uri is empty.");
        return resultcode::kInvalidArgument;
    }
    // Must come before run, because the library starts logging lines that can hold the address as
    // soon as the connection is set up.
    logLines_.setAddress(address);
    const std::string shown = maskTransferAddress(address);
    CLogAssist::WriteLog("WebsocketImpl::init", __LINE__, kModule, loglevel::kTrace, resultcode::kOk,
                         "the websocket uri is %s.", shown.c_str());
    settings_ = settings;
    if (address.find("wss:") != std::string::npos) {
        secure_ = true;
    } else if (address.find("ws:") != std::string::npos) {
        secure_ = false;
    } else {
        CLogAssist::WriteLog("WebsocketImpl::init", __LINE__, kModule, loglevel::kError,
                             resultcode::kInvalidArgument, "the websocket uri: %s is invalid.",
                             shown.c_str());
        return resultcode::kInvalidArgument;
    }
    // Both clients go through the same template; only the TLS one gets an extra handler there.
    return secure_ ? run(tlsClient_, address, std::move(handler))
                   : run(plainClient_, address, std::move(handler));
}

template <class Client>
int WebsocketImpl::run(Client& client, const std::string& address, MessageHandler handler) {
    // All channels are switched on because the library's lines end up in LogLines, which logs them
    // at trace level.
    client.set_access_channels(websocketpp::log::alevel::all);
    client.set_error_channels(websocketpp::log::elevel::all);
    client.get_alog().set_ostream(&logStream_);
    client.get_elog().set_ostream(&logStream_);

    websocketpp::lib::error_code ec;
    client.init_asio(ec);
    if (!ec) {
        client.set_socket_init_handler([](websocketpp::connection_hdl, auto&) {});
        if (secure_) {
            // Names tlsClient_ instead of client because the template is also compiled for the
            // plain client, which has no such handler. When secure_ is set the two are the same
            // object.
            tlsClient_.set_tls_init_handler(
                [this](websocketpp::connection_hdl hdl) { return on_tls_init(hdl); });
        }
        // The handler runs on the event loop's thread, so a slow one holds back further messages,
        // pings and a requested close.
        client.set_message_handler(
            [handler](websocketpp::connection_hdl, typename Client::message_ptr message) {
                if (handler) handler(message->get_payload());
            });
        client.set_open_handler([this, &client](websocketpp::connection_hdl hdl) { on_open(client, hdl); });
        client.set_close_handler([this](websocketpp::connection_hdl hdl) { on_close(hdl); });
        client.set_fail_handler([this, &client](websocketpp::connection_hdl hdl) { on_fail(client, hdl); });

        // The host is read before the connection exists: the TLS context is built while the
        // connection is created, before it knows its address.
        try {
            host_ = websocketpp::uri(address).get_host();
        } catch (const std::exception&) {
            // With no host name on_tls_init refuses to build a context, so a TLS connection fails
            // rather than going on without a name check.
            host_.clear();
        }
    }
    typename Client::connection_ptr connection;
    // Skipped after a failed init_asio, so that both failures leave through the one error return
    // below.
    if (!ec) connection = client.get_connection(address, ec);
    if (ec) {
        CLogAssist::WriteLog("WebsocketImpl::init", __LINE__, kModule, loglevel::kError, ec.value(),
                             "websocket client failed to create the connection, uri: %s",
                             maskTransferAddress(address).c_str());
        return ec.value();
    }

    // A close that is asked for before the loop runs is queued and runs as the loop starts.
    {
        // The lock covers both the test of closing_ and the setting of closer_. A close from
        // another thread therefore either is seen here, and run returns 0 without connecting, or
        // finds closer_ ready to call.
        std::lock_guard<std::mutex> guard(closeMutex_);
        if (closing_) return 0;
        // Bounds the wait for a peer that does not answer the close frame.
        connection->set_close_handshake_timeout(kCloseHandshakeMs);
        closer_ = [&client, connection] {
            // Posting moves the work to the loop's thread, since close may be called from any
            // thread. The lambda holds the connection pointer, which keeps the connection alive
            // until it has run.
            boost::asio::post(client.get_io_service(), [&client, connection] {
                websocketpp::lib::error_code closeError;
                connection->close(websocketpp::close::status::going_away, "", closeError);
                // Not open (still connecting, or closing already): the loop ends without waiting.
                if (closeError) client.stop();
            });
        };
    }
    client.connect(connection);
    // connect only queues the attempt; the work happens here, and run returns when the loop has
    // nothing left to do or is stopped.
    client.run();
    {
        // From here on a close finds no closer_ and only sets closing_. Clearing it also releases
        // the connection pointer it holds.
        std::lock_guard<std::mutex> guard(closeMutex_);
        closer_ = nullptr;
    }

    // Read only after the loop has ended, when the connection holds its final error; a connection
    // that ended without one gives 0.
    ec = connection->get_ec();
    if (ec) {
        CLogAssist::WriteLog("WebsocketImpl::init", __LINE__, kModule, loglevel::kError, ec.value(),
                             "request the websocket uri: %s failed, error code: %d, error message: %s.",
                             maskTransferAddress(address).c_str(), ec.value(), ec.message().c_str());
    }
    return ec.value();
}

void WebsocketImpl::close() {
    // The lock is held across closer_, which keeps run from clearing it in the middle of the call.
    // This does not block for long, because closer_ only posts and does not wait for the loop.
    std::lock_guard<std::mutex> guard(closeMutex_);
    // A second close does nothing, so the close frame is requested once at most.
    if (closing_) return;
    closing_ = true;
    if (!closer_) return;
    try {
        closer_();
    } catch (const std::exception& e) {
        CLogAssist::WriteLog("WebsocketImpl::close", __LINE__, kModule, loglevel::kError, resultcode::kFailed,
                             "%s", e.what());
    }
}

std::shared_ptr<boost::asio::ssl::context> WebsocketImpl::on_tls_init(websocketpp::connection_hdl) {
    namespace ssl = boost::asio::ssl;
    auto context = std::make_shared<ssl::context>(ssl::context::tlsv12_client);
    try {
        context->set_options(ssl::context::default_workarounds | ssl::context::single_dh_use);
        // Verification is switched on before anything that can fail, and a context that could not
        // be set up completely is never used: the connection fails instead.
        context->set_verify_mode(ssl::verify_peer);
        const std::string caFile = unicodeToAnsi(settings_.CAPath);
        // Without a configured CA file the system's default certificate locations are used; with
        // one, only that file is loaded.
        if (caFile.empty()) {
            context->set_default_verify_paths();
        } else {
            context->load_verify_file(caFile);
        }
        // Thrown into the catch below, which turns each setup failure into a null context.
        if (host_.empty()) throw std::runtime_error("the websocket uri names no host to verify");
#if BOOST_VERSION >= 107300
        // verify_peer checks the certificate chain only; this callback adds the check that the
        // certificate was issued for host_. Boost offers this class from 1.73 on, and the other
        // branch does the same check with its older counterpart.
        context->set_verify_callback(ssl::host_name_verification(host_));
#else
        context->set_verify_callback(ssl::rfc2818_verification(host_));
#endif
    } catch (const std::exception& e) {
        CLogAssist::WriteLog("WebsocketImpl::on_tls_init", __LINE__, kModule, loglevel::kError,
                             resultcode::kFailed, "%s", e.what());
        return nullptr;
    }
    return context;
}

template <class Client>
void WebsocketImpl::on_open(Client& client, websocketpp::connection_hdl hdl) {
    open_ = true;
    // Joins a ping thread left from before, since assigning to a std::thread that is still
    // joinable ends the process. It also sets pingInterrupted_, so the flag must be cleared after
    // this call and before the new thread starts.
    stopPing();
    {
        std::lock_guard<std::mutex> guard(pingMutex_);
        pingInterrupted_ = false;
    }
    pingFailed_ = false;
    pingThread_ = std::thread([this, &client, hdl] { ping(client, hdl); });
}

// Runs on the event loop's thread and waits there for the ping thread. That cannot deadlock,
// because the ping thread only posts to the loop and does not wait for it.
void WebsocketImpl::on_close(websocketpp::connection_hdl) {
    open_ = false;
    stopPing();
}

// The flag is set under the mutex so that the wake-up cannot slip in between the ping thread's
// test and its wait. The mutex is released before the join, as the ping thread needs it to wake.
// Without a running thread the call has no further effect.
void WebsocketImpl::stopPing() {
    {
        std::lock_guard<std::mutex> guard(pingMutex_);
        pingInterrupted_ = true;
    }
    pingWake_.notify_all();
    if (pingThread_.joinable()) pingThread_.join();
}

// Only logs: the error that init returns is read from the connection by run once the loop has
// ended.
template <class Client>
void WebsocketImpl::on_fail(Client& client, websocketpp::connection_hdl hdl) {
    websocketpp::lib::error_code ec;
    auto connection = client.get_con_from_hdl(hdl, ec);
    if (connection) ec = connection->get_ec();
    CLogAssist::WriteLog("WebsocketImpl::on_fail", __LINE__, kModule, loglevel::kError, resultcode::kFailed,
                         "websocket failed, error code: %d, error message: %s", ec.value(),
                         ec.message().c_str());
}

template <class Client>
void WebsocketImpl::ping(Client& client, websocketpp::connection_hdl hdl) {
    while (open_) {
        {
            std::unique_lock<std::mutex> lock(pingMutex_);
            // True means stopPing asked for the end; false means the full interval passed and a
            // ping is due. The first ping thus goes out one interval after opening, and a stop
            // does not have to wait for the interval to run out.
            if (zplat::clockWaitFor(pingWake_, lock, std::chrono::milliseconds(kPingIntervalMs),
                                    [this] { return pingInterrupted_; })) {
                CLogAssist::WriteLog("WebsocketImpl::ping", __LINE__, kModule, loglevel::kEvent,
                                     resultcode::kInterrupted, "ping interrupt");
                return;
            }
        }
        // The posted task reports a failure through this flag, so the thread notices it one
        // interval later and ends without sending again.
        if (pingFailed_) return;
        // The ping is sent from the event loop's thread: the socket is not safe to write from two
        // threads, and the library does not hand writes over to the loop by itself.
        try {
            boost::asio::post(client.get_io_service(), [this, &client, hdl] {
                websocketpp::lib::error_code ec;
                // The handle does not keep the connection alive; if it is gone by the time this
                // task runs, ec is set and pinging ends as after a failed send.
                auto connection = client.get_con_from_hdl(hdl, ec);
                if (connection) connection->ping("", ec);
                if (ec) {
                    pingFailed_ = true;
                    CLogAssist::WriteLog("WebsocketImpl::ping", __LINE__, kModule, loglevel::kError,
                                         resultcode::kFailed, "%s", ec.message().c_str());
                }
            });
        } catch (const std::exception& e) {
            CLogAssist::WriteLog("WebsocketImpl::ping", __LINE__, kModule, loglevel::kError,
                                 resultcode::kFailed, "%s", e.what());
            return;
        }
    }
}
