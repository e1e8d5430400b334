#pragma once
// The connection driver of the push channel: one websocket connection, plain or TLS as the
// address says, run on the calling thread until it ends, with a ping thread while it is open.
// Made afresh for each connection and destroyed when it is over; internal to the library.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <ostream>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>
#include <websocketpp/client.hpp>
#include <websocketpp/config/asio_client.hpp>

#include "cloudwire/model/Configure.h"

class WebsocketImpl {
public:
    using TlsClient = websocketpp::client<websocketpp::config::asio_tls_client>;
    using PlainClient = websocketpp::client<websocketpp::config::asio_client>;
    using MessageHandler = std::function<void(const std::string& payload)>;

    // How long the connection waits between two pings (on the platform's wait clock).
    static constexpr int kPingIntervalMs = 45000;
    // How long a close waits for the server's answer before the socket is dropped.
    static constexpr int kCloseHandshakeMs = 1000;

    WebsocketImpl();
    ~WebsocketImpl();
    WebsocketImpl(const WebsocketImpl&) = delete;
    WebsocketImpl& operator=(const WebsocketImpl&) = delete;

    // Connects to the address and runs the connection to its end. 0 after a connection that ended
    // without error; -1000 for an empty address or one that is neither "wss:" nor "ws:"; otherwise
    // the positive error value of the websocket library or the socket layer.
    int init(const std::string& address, const Configure& settings, MessageHandler handler);
    // From any thread: ends the connection with a close handshake (at once when it is not open
    // yet), so that init returns; a connection not yet started is never made.
    void close();

private:
    // The library's own log lines, one line at a time into the module's log.
    // The library's log channels, line by line into the log, with the listener's access key
    // masked wherever the library prints the address.
    class LogLines : public std::streambuf {
    public:
        void setAddress(const std::string& address);

    protected:
        int overflow(int c) override;
        int sync() override;

    private:
        std::string line_;
        std::vector<std::string> secrets_;
    };

    template <class Client>
    int run(Client& client, const std::string& address, MessageHandler handler);

    std::shared_ptr<boost::asio::ssl::context> on_tls_init(websocketpp::connection_hdl hdl);
    template <class Client>
    void on_open(Client& client, websocketpp::connection_hdl hdl);
    void on_close(websocketpp::connection_hdl hdl);
    template <class Client>
    void on_fail(Client& client, websocketpp::connection_hdl hdl);
    template <class Client>
    void ping(Client& client, websocketpp::connection_hdl hdl);
    void stopPing();

    LogLines logLines_;
    std::ostream logStream_;
    std::string host_;  // of the address, for the certificate's host-name check

    bool secure_;
    TlsClient tlsClient_;
    PlainClient plainClient_;
    std::thread pingThread_;
    std::atomic<bool> open_;
    Configure settings_;

    // Wakes the ping thread at once when the connection ends.
    std::mutex pingMutex_;
    std::condition_variable pingWake_;
    bool pingInterrupted_;
    std::atomic<bool> pingFailed_;

    // What close() runs on the event loop while one exists; closing_ once close() was called.
    std::mutex closeMutex_;
    std::function<void()> closer_;
    bool closing_;
};
