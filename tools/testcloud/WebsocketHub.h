#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace testcloud {

// The push channel. A user gets a listener address whose last segment is a key of his own (the
// client's handshake carries no token, so the address is the credential); messages pushed to a
// user go to each of his open connections, and wait (a bounded number) while he has none.
class WebsocketHub {
public:
    static constexpr size_t kMaxWaiting = 1000;
    using Sender = std::function<void(const std::string&)>;
    // Ends a connection from the server side: a close handshake, or (abrupt) a reset socket.
    using Closer = std::function<void(bool abrupt)>;

    // The key of the user's listener address, made on first use and kept until reset.
    std::string keyFor(int64_t userId);
    // The user of a key, or -1.
    int64_t userOfKey(const std::string& key);

    // A connection opened: it receives the waiting messages and then every push. Returns its id.
    int64_t attach(int64_t userId, Sender sender, Closer closer = Closer());
    void detach(int64_t connectionId);
    // Number of connections that received it (0: it waits).
    size_t push(int64_t userId, const std::string& message);
    size_t connections(int64_t userId);
    // Id of the user's newest open connection, 0 when he has none: a test that dropped a
    // connection waits for a different id, since the closing one is still counted for a moment.
    int64_t newest(int64_t userId);
    // Ends every open connection of the user; the number asked to end.
    size_t drop(int64_t userId, bool abrupt);
    // Pings received from the user's connections since the last reset.
    void notePing(int64_t userId);
    size_t pings(int64_t userId);
    void clear();

private:
    struct Connection {
        int64_t userId;
        Sender send;
        Closer close;
    };
    std::mutex mutex_;
    std::map<std::string, int64_t> userOfKey_;
    std::map<int64_t, std::string> keyOfUser_;
    std::map<int64_t, Connection> connections_;
    std::map<int64_t, std::deque<std::string>> waiting_;
    std::map<int64_t, size_t> pings_;
    int64_t nextConnection_ = 1;
};

}  // namespace testcloud
