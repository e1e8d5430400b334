/*
 * Routes messages to users' open connections and queues them for users who have none. One mutex
 * guards all the maps, but senders and closers are copied out and called after it is released, so
 * a slow one holds up no other user and one that calls back into the hub does not deadlock. A
 * connection stays registered from attach() until detach().
 */
#include "tools/testcloud/WebsocketHub.h"

#include "tools/testcloud/Auth.h"

namespace testcloud {

// Both maps change under one lock, so they stay each other's inverse.
std::string WebsocketHub::keyFor(int64_t userId) {
    std::lock_guard<std::mutex> guard(mutex_);
    auto it = keyOfUser_.find(userId);
    if (it != keyOfUser_.end()) return it->second;
    std::string key = Auth::randomHex(16);
    keyOfUser_[userId] = key;
    userOfKey_[key] = userId;
    return key;
}

int64_t WebsocketHub::userOfKey(const std::string& key) {
    std::lock_guard<std::mutex> guard(mutex_);
    auto it = userOfKey_.find(key);
    return it == userOfKey_.end() ? -1 : it->second;
}

int64_t WebsocketHub::attach(int64_t userId, Sender sender, Closer closer) {
    std::deque<std::string> waiting;
    int64_t id;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        id = nextConnection_++;
        connections_[id] = Connection{userId, sender, closer};
        // Registering and emptying the queue share one lock: a concurrent push() either queued its
        // message before this or finds the new connection.
        waiting.swap(waiting_[userId]);
    }
    for (const auto& m : waiting) sender(m);
    return id;
}

void WebsocketHub::detach(int64_t connectionId) {
    std::lock_guard<std::mutex> guard(mutex_);
    connections_.erase(connectionId);
}

size_t WebsocketHub::push(int64_t userId, const std::string& message) {
    std::vector<Sender> targets;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        for (const auto& c : connections_) {
            if (c.second.userId == userId) targets.push_back(c.second.send);
        }
        if (targets.empty()) {
            auto& q = waiting_[userId];
            // The oldest message gives way when the queue is full: the 1001st pushes out the
            // first.
            q.push_back(message);
            while (q.size() > kMaxWaiting) q.pop_front();
            return 0;
        }
    }
    for (const auto& send : targets) send(message);
    return targets.size();
}

size_t WebsocketHub::connections(int64_t userId) {
    std::lock_guard<std::mutex> guard(mutex_);
    size_t n = 0;
    for (const auto& c : connections_) n += c.second.userId == userId ? 1 : 0;
    return n;
}

int64_t WebsocketHub::newest(int64_t userId) {
    std::lock_guard<std::mutex> guard(mutex_);
    // Ids start at 1, so 0 is free to mean no connection.
    int64_t id = 0;
    for (const auto& c : connections_) {
        if (c.second.userId == userId && c.first > id) id = c.first;
    }
    return id;
}

// Only asks for the end: entries stay in the map until detach(), and connections attached without
// a closer are neither asked nor counted.
size_t WebsocketHub::drop(int64_t userId, bool abrupt) {
    std::vector<Closer> targets;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        for (const auto& c : connections_) {
            if (c.second.userId == userId && c.second.close) targets.push_back(c.second.close);
        }
    }
    for (const auto& close : targets) close(abrupt);
    return targets.size();
}

void WebsocketHub::notePing(int64_t userId) {
    std::lock_guard<std::mutex> guard(mutex_);
    ++pings_[userId];
}

size_t WebsocketHub::pings(int64_t userId) {
    std::lock_guard<std::mutex> guard(mutex_);
    auto it = pings_.find(userId);
    return it == pings_.end() ? 0 : it->second;
}

// Open connections and the id counter are kept, so ids are not reused after a reset, while old
// listener keys stop resolving.
void WebsocketHub::clear() {
    std::lock_guard<std::mutex> guard(mutex_);
    pings_.clear();
    userOfKey_.clear();
    keyOfUser_.clear();
    waiting_.clear();
}

}  // namespace testcloud
