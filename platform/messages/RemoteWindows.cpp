/*
 * Carries window calls between processes over Unix stream sockets, and plays both ends. On the
 * calling end, post, query, show, topLevelWindows and text fill a request frame and hand it to
 * call(), which finds or opens one connection per process and waits until that connection's reader
 * thread delivers the reply with the same id. On the serving end, listen() starts an accept loop
 * that gives each connection a reader thread; it answers lookups itself and passes sends to the
 * queue of the window's thread. RemoteWindows' lock_ is taken before a connection's pendingLock_,
 * never while holding it.
 */
#include "platform/messages/RemoteWindows.h"

#include <errno.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock/Clock.h"
#include "platform/messages/MessageQueue.h"
#include "platform/messages/Window.h"
#include "platform/messages/WindowTable.h"

namespace zplat {
namespace messages {

namespace {

// Loops because a stream socket may take fewer bytes than offered: if 10 of 24 go out, the next
// round offers the remaining 14. MSG_NOSIGNAL turns a vanished reader into an error return;
// without it SIGPIPE would by default end the process.
bool writeAll(int fd, const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::send(fd, p, size, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Returns true only with all size bytes read. An end of stream gives false even in the middle of
// an item, so callers never see a half-filled frame as valid.
bool readAll(int fd, void* data, size_t size) {
    char* p = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t n = ::recv(fd, p, size, 0);
        if (n == 0) return false;
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// The path must leave room for its terminating zero, which the memset supplies. With the 108-byte
// sun_path of Linux, 107 characters fit and 108 are refused rather than cut short, since a cut
// path would name another socket.
bool makeAddress(const std::string& path, sockaddr_un* address) {
    std::memset(address, 0, sizeof *address);
    address->sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address->sun_path) return false;
    std::memcpy(address->sun_path, path.c_str(), path.size());
    return true;
}

// The serving end of one connection: requests come in on its reader thread, replies go out from
// whichever thread finished the work.
class ServerConnection : public std::enable_shared_from_this<ServerConnection> {
public:
    // peer: the process at the other end, whose messages carry it as their sender.
    ServerConnection(int fd, DWORD peer) : fd_(fd), peer_(peer) {}
    // Runs when the last shared_ptr goes. The reader thread holds one while it serves, and a
    // send's done handler holds one just while it replies, so the descriptor number cannot be
    // reused under either of them.
    ~ServerConnection() { ::close(fd_); }

    void reply(uint64_t id, DWORD error, int64_t result, uint64_t info, const void* data = nullptr,
               uint32_t dataSize = 0) {
        wire::ReplyFrame frame{};
        frame.magic = wire::kReplyMagic;
        frame.error = error;
        frame.id = id;
        frame.result = result;
        frame.info = info;
        frame.dataSize = dataSize;
        // Frame and data must go out as one unit. Replies come from several threads, and another
        // frame between the two writes would be read by the peer as this one's data.
        std::lock_guard<std::mutex> guard(writeLock_);
        // A caller that went away needs no answer.
        if (writeAll(fd_, &frame, sizeof frame) && dataSize > 0) writeAll(fd_, data, dataSize);
    }

    // Handles requests one after another in the order they arrive. Returning ends the reader
    // thread and gives up its reference to the connection.
    void serve() {
        for (;;) {
            wire::RequestFrame request;
            if (!readAll(fd_, &request, sizeof request)) return;
            // The size is checked before the buffer is allocated, so a frame cannot ask for more
            // than kMaxData bytes. After a bad frame there is no way to find the start of the next
            // one, hence the connection ends instead of skipping it.
            if (request.magic != wire::kRequestMagic || request.dataSize > wire::kMaxData) return;
            std::vector<uint8_t> data(request.dataSize);
            if (request.dataSize > 0 && !readAll(fd_, data.data(), data.size())) return;
            handle(request, std::move(data));
        }
    }

private:
    void handle(const wire::RequestFrame& request, std::vector<uint8_t> data) {
        WindowTable& table = WindowTable::instance();
        // Answered before the window lookup because a list request names no window. Three windows
        // give a result of 3 and 12 bytes of data, four for each number.
        if (request.operation == wire::kList) {
            std::vector<uint32_t> numbers;
            for (const std::shared_ptr<Window>& w : table.topLevelWindows()) numbers.push_back(w->number);
            reply(request.id, 0, static_cast<int64_t>(numbers.size()), 0, numbers.data(),
                  static_cast<uint32_t>(numbers.size() * sizeof(uint32_t)));
            return;
        }
        // The request carries just the window's number; joining it with this process's own id
        // means a request can reach no window but those of this process.
        const HWND handle = makeWindowHandle(static_cast<DWORD>(getpid()), request.window);
        const std::shared_ptr<Window> window = table.find(handle);
        if (!window) {
            reply(request.id, ERROR_INVALID_WINDOW_HANDLE, 0, 0);
            return;
        }
        switch (request.operation) {
            case wire::kPost: {
                MSG m{};
                m.hwnd = handle;
                m.message = request.message;
                m.wParam = static_cast<WPARAM>(request.wParam);
                m.lParam = static_cast<LPARAM>(request.lParam);
                m.senderProcess = peer_;
                if (request.message == WM_COPYDATA) {
                    reply(request.id, ERROR_MESSAGE_SYNC_ONLY, 0, 0);
                    return;
                }
                // Has to be tested before the reply, because the success answer below goes out
                // ahead of the post and could not be taken back.
                if (!window->queue->isOpen()) {
                    reply(request.id, ERROR_INVALID_WINDOW_HANDLE, 0, 0);
                    return;
                }
                // The answer goes out before the message is queued: a WM_QUIT may end this process
                // before another line runs, and the sender must not take that for a missing window.
                reply(request.id, 0, 0, 0);
                postToWindow(window, m);
                return;
            }
            case wire::kQuery: {
                // The style is copied under the table's lock and the lock released before the
                // reply, so a slow reader at the other end does not hold up the window table.
                DWORD style = 0;
                {
                    std::lock_guard<std::mutex> guard(table.lock());
                    style = window->style;
                }
                int64_t bits = 0;
                if (style & WS_VISIBLE) bits |= wire::kVisible;
                if (style & WS_MINIMIZE) bits |= wire::kIconic;
                if (style & WS_MAXIMIZE) bits |= wire::kZoomed;
                // The one inverted bit: the style records disabled, the reply records enabled. The
                // thread id travels in the reply's info field.
                if (!(style & WS_DISABLED)) bits |= wire::kEnabled;
                reply(request.id, 0, bits, window->threadId);
                return;
            }
            case wire::kText: {
                std::wstring text;
                {
                    std::lock_guard<std::mutex> guard(table.lock());
                    text = window->text;
                }
                // Cuts the text to whole characters that fit in kMaxData, since the calling end
                // drops the connection on a larger reply. The result is the length after the cut.
                if (text.size() * sizeof(wchar_t) > wire::kMaxData)
                    text.resize(wire::kMaxData / sizeof(wchar_t));
                reply(request.id, 0, static_cast<int64_t>(text.size()), 0, text.data(),
                      static_cast<uint32_t>(text.size() * sizeof(wchar_t)));
                return;
            }
            case wire::kSend:
            case wire::kShow: {
                // Shared by send and show: both become a SentMessage for the window's queue, and
                // the result returns through done instead of being waited for here, so this reader
                // can go on to the next request.
                auto sent = std::make_shared<SentMessage>();
                sent->window = handle;
                sent->message = request.message;
                sent->wParam = static_cast<WPARAM>(request.wParam);
                sent->lParam = static_cast<LPARAM>(request.lParam);
                sent->senderProcess = peer_;
                if (request.operation == wire::kShow) {
                    const int command = static_cast<int>(request.wParam);
                    // Handle and command are captured by value because the request is a local of
                    // serve() and may be gone when the action runs.
                    sent->action = [handle, command]() -> LRESULT { return ShowWindow(handle, command); };
                } else if (request.flags & wire::kCopyData) {
                    sent->copyData = true;
                    sent->copyTag = static_cast<ULONG_PTR>(request.copyTag);
                    // Moving the bytes gives the message its own block, which therefore outlives
                    // this call.
                    sent->block = std::move(data);
                }
                // A weak pointer, so that an unfinished send does not keep a closed connection
                // alive. If the caller has gone by the time the result is there, lock() yields
                // null and the result is dropped.
                std::weak_ptr<ServerConnection> self = shared_from_this();
                const uint64_t id = request.id;
                sent->done = [self, id](DWORD error, LRESULT result) {
                    if (auto connection = self.lock()) connection->reply(id, error, result, 0);
                };
                // A non-zero error from the queue is answered here straight away, so the caller
                // does not wait for a result.
                const DWORD error = window->queue->send(sent);
                if (error != 0) reply(request.id, error, 0, 0);
                return;
            }
            default:
                reply(request.id, ERROR_INVALID_PARAMETER, 0, 0);
                return;
        }
    }

    const int fd_;
    const DWORD peer_;
    std::mutex writeLock_;
};

}  // namespace

// The calling end of the connection to one peer process.
class PeerConnection : public std::enable_shared_from_this<PeerConnection> {
public:
    PeerConnection(pid_t pid, int fd) : pid_(pid), fd_(fd) {}
    ~PeerConnection() {
        if (fd_ >= 0) ::close(fd_);
    }

    // Registers the reply and writes the request; false when the peer is gone.
    bool start(const wire::RequestFrame& request, const void* data, const std::shared_ptr<Reply>& reply) {
        {
            // The dead_ test and the registration share one lock hold with readReplies' final
            // sweep in mind: a request is either refused here or already in pending_ when the
            // sweep runs, so no caller is left waiting. Registering before writing matters too, as
            // the reply can arrive before the write returns.
            std::lock_guard<std::mutex> guard(pendingLock_);
            if (dead_) return false;
            pending_[request.id] = reply;
        }
        bool ok;
        {
            std::lock_guard<std::mutex> guard(writeLock_);
            ok = !dead_ && writeAll(fd_, &request, sizeof request) &&
                 (request.dataSize == 0 || writeAll(fd_, data, request.dataSize));
        }
        if (!ok) {
            // The reader notices the broken connection too and answers every waiting caller.
            ::shutdown(fd_, SHUT_RDWR);
            // The caller learns of the failure from the return value, so its entry is taken out.
            // The descriptor is only shut down above, not closed, because the reader thread may
            // still be using its number.
            abandon(request.id);
        }
        return ok;
    }

    // Called when a caller stops waiting. A reply that comes later finds no entry and is dropped;
    // if the reader has already taken the entry, the erase does nothing.
    void abandon(uint64_t id) {
        std::lock_guard<std::mutex> guard(pendingLock_);
        pending_.erase(id);
    }

    bool dead() {
        std::lock_guard<std::mutex> guard(pendingLock_);
        return dead_;
    }

    // Body of the connection's reader thread. It matches replies by id, not by order, because a
    // lookup may be answered while an earlier send is still being handled by its window.
    void readReplies() {
        for (;;) {
            wire::ReplyFrame frame;
            if (!readAll(fd_, &frame, sizeof frame) || frame.magic != wire::kReplyMagic) break;
            if (frame.dataSize > wire::kMaxData) break;
            std::vector<uint8_t> data(frame.dataSize);
            if (frame.dataSize > 0 && !readAll(fd_, data.data(), data.size())) break;
            std::shared_ptr<Reply> reply;
            {
                std::lock_guard<std::mutex> guard(pendingLock_);
                auto it = pending_.find(frame.id);
                // The reply's data has been read by this point, so skipping it leaves the stream
                // at the start of the next frame.
                if (it == pending_.end()) continue;  // its caller gave up
                reply = std::move(it->second);
                pending_.erase(it);
            }
            reply->complete(frame.error, static_cast<LRESULT>(frame.result), frame.info, std::move(data));
        }
        // The peer ended (or broke the protocol): every waiting caller learns it now, not at its
        // time-out, and the next call connects anew.
        std::unordered_map<uint64_t, std::shared_ptr<Reply>> waiting;
        {
            // pending_ is emptied under the lock but completed after it is released. forget()
            // below takes RemoteWindows' lock_, and connectionTo() holds that lock while calling
            // dead(); keeping pendingLock_ here would let the two threads block each other.
            std::lock_guard<std::mutex> guard(pendingLock_);
            dead_ = true;
            waiting.swap(pending_);
        }
        ::shutdown(fd_, SHUT_RDWR);
        RemoteWindows::instance().forget(pid_, this);
        for (auto& entry : waiting) entry.second->complete(ERROR_INVALID_WINDOW_HANDLE, 0, 0);
    }

private:
    const pid_t pid_;
    const int fd_;
    std::mutex writeLock_;
    std::mutex pendingLock_;
    bool dead_ = false;
    // Callers still waiting, by request id. An entry leaves through its reply, through abandon()
    // or through the sweep at the end of readReplies, whichever comes first.
    std::unordered_map<uint64_t, std::shared_ptr<Reply>> pending_;
};

// User id of the process at the other end as the kernel recorded it, not as the peer claims it. -1
// on failure, which the caller's comparison with its own user id treats as a mismatch.
long peerUid(int fd) {
    struct ucred credentials {};
    socklen_t size = sizeof credentials;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || size != sizeof credentials)
        return -1;
    return static_cast<long>(credentials.uid);
}

RemoteWindows& RemoteWindows::instance() {
    // Never destroyed: reader threads may still run while the process exits.
    static RemoteWindows* remote = new RemoteWindows();
    return *remote;
}

// Calling it again in the same process does nothing. The pid is compared as well because a forked
// child inherits listening_ as true but not the accept thread, so it needs a socket of its own.
bool RemoteWindows::listen() {
    std::lock_guard<std::mutex> guard(lock_);
    if (listening_ && listeningPid_ == getpid()) return true;
    const std::string path = WindowTable::instance().numbers().socketPath(getpid());
    sockaddr_un address;
    if (!makeAddress(path, &address)) return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    // A socket of this pid can only be left by an earlier process that had the same pid.
    ::unlink(path.c_str());
    // The order counts: until listen() succeeds no connection is accepted, so the file already has
    // mode 0600 when the first one can arrive.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(path.c_str(), 0600) != 0 || ::listen(fd, 64) != 0) {
        ::close(fd);
        return false;
    }
    listening_ = true;
    listeningPid_ = getpid();
    listenFd_ = fd;
    // The loop gets the descriptor by value and closes it itself, independent of later changes to
    // listenFd_.
    std::thread([this, fd] { acceptLoop(fd); }).detach();
    return true;
}

// Shuts the listening socket down rather than closing it: that makes the blocked accept fail, and
// the accept loop then closes the descriptor. The pid test keeps a forked child from removing its
// parent's socket file. Connections already accepted go on.
void RemoteWindows::stopListening() {
    std::lock_guard<std::mutex> guard(lock_);
    if (!listening_ || listeningPid_ != getpid()) return;
    ::shutdown(listenFd_, SHUT_RDWR);
    ::unlink(WindowTable::instance().numbers().socketPath(getpid()).c_str());
    listening_ = false;
}

void RemoteWindows::acceptLoop(int listenFd) {
    const long ownUid = static_cast<long>(geteuid());
    for (;;) {
        const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            // These errors pass, so the loop goes on; any other ends it. When descriptors have run
            // out, the waiting connection stays in the backlog and accept would fail again at
            // once, hence the short sleep instead of a busy loop.
            if (errno == EINTR || errno == ECONNABORTED || errno == EMFILE || errno == ENFILE) {
                if (errno == EMFILE || errno == ENFILE)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                continue;
            }
            ::close(listenFd);
            return;
        }
        // Only the user's own processes may reach the windows; nothing of anybody else's is read.
        struct ucred peer {};
        socklen_t size = sizeof peer;
        if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || size != sizeof peer ||
            static_cast<long>(peer.uid) != ownUid || peer.pid <= 0) {
            ::close(fd);
            continue;
        }
        // The thread's lambda owns the connection, which closes its descriptor when serve()
        // returns and no reply is in progress. The kernel's pid for the peer becomes the sender of
        // its messages.
        auto connection = std::make_shared<ServerConnection>(fd, static_cast<DWORD>(peer.pid));
        std::thread([connection] { connection->serve(); }).detach();
    }
}

// Returns the live connection to the process or opens a new one; null with *error set when there
// is none to be had. lock_ is held through the connect, so two threads calling the same process at
// once share one connection.
std::shared_ptr<PeerConnection> RemoteWindows::connectionTo(pid_t pid, DWORD* error) {
    std::lock_guard<std::mutex> guard(lock_);
    auto it = peers_.find(pid);
    if (it != peers_.end()) {
        if (!it->second->dead()) return it->second;
        peers_.erase(it);
    }
    *error = ERROR_INVALID_WINDOW_HANDLE;
    sockaddr_un address;
    if (!makeAddress(WindowTable::instance().numbers().socketPath(pid), &address)) return nullptr;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return nullptr;
    int rc;
    do {
        rc = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    } while (rc != 0 && errno == EINTR);
    // A listener of another user (a socket planted in our folder) is no window of ours.
    if (rc != 0 || peerUid(fd) != static_cast<long>(geteuid())) {
        ::close(fd);
        return nullptr;
    }
    auto connection = std::make_shared<PeerConnection>(pid, fd);
    peers_[pid] = connection;
    std::thread([connection] { connection->readReplies(); }).detach();
    return connection;
}

// Compares the pointer as well as the pid: by the time a dead connection's reader gets here,
// connectionTo() may have put a new connection under the same pid, and that one must stay.
void RemoteWindows::forget(pid_t pid, const PeerConnection* connection) {
    std::lock_guard<std::mutex> guard(lock_);
    auto it = peers_.find(pid);
    if (it != peers_.end() && it->second.get() == connection) peers_.erase(it);
}

// Sends one request and blocks the calling thread until its reply, the deadline or the loss of the
// connection. Returns 0 or an error code; *reply and *replyData are written only on 0. After
// ERROR_TIMEOUT the peer may still carry out the request.
DWORD RemoteWindows::call(pid_t pid, wire::RequestFrame request, const void* data, int64_t deadline,
                          bool handleSends, wire::ReplyFrame* reply, std::vector<uint8_t>* replyData) {
    DWORD error = ERROR_INVALID_WINDOW_HANDLE;
    const std::shared_ptr<PeerConnection> connection = connectionTo(pid, &error);
    if (!connection) return error;
    request.magic = wire::kRequestMagic;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // One counter serves all connections, so ids do not repeat between them.
        request.id = nextId_++;
    }
    const std::shared_ptr<MessageQueue> queue = currentQueue();
    // Tied to the calling thread's queue, where the thread waits; with handleSends it can
    // meanwhile handle messages sent to its own windows.
    auto outcome = std::make_shared<Reply>(queue);
    if (!connection->start(request, data, outcome)) return ERROR_INVALID_WINDOW_HANDLE;
    if (!queue->waitForReply(*outcome, deadline, handleSends)) {
        connection->abandon(request.id);
        return ERROR_TIMEOUT;
    }
    if (outcome->error() != 0) return outcome->error();
    reply->magic = wire::kReplyMagic;
    reply->error = 0;
    reply->id = request.id;
    reply->result = outcome->result();
    reply->info = outcome->info();
    // The size is read before the swap below, which leaves the caller's old vector in its place.
    reply->dataSize = static_cast<uint32_t>(outcome->data().size());
    if (replyData) replyData->swap(outcome->data());
    return 0;
}

namespace {
// Bookkeeping calls must not fail early when a test runs the wait clock fast.
int64_t realTimeDeadline(int64_t realMs) {
    // Stretches the wait by the clock's speed: at speed 100, 10000 real milliseconds become
    // 1000000 on the wait clock, which still last ten seconds.
    return clockNowMs() + static_cast<int64_t>(static_cast<double>(realMs) * clockSpeed());
}
constexpr int64_t kBookkeepingMs = 10000;
}  // namespace

// 0 means that the peer accepted the message, not that the window has handled it. The peer's
// reader thread gives the answer, so a busy window procedure does not delay it, and this thread
// need not handle sends while it waits.
DWORD RemoteWindows::post(pid_t pid, uint32_t window, UINT message, WPARAM wParam, LPARAM lParam) {
    wire::RequestFrame request{};
    request.operation = wire::kPost;
    request.window = window;
    request.message = message;
    request.wParam = wParam;
    request.lParam = lParam;
    wire::ReplyFrame reply{};
    return call(pid, request, nullptr, realTimeDeadline(kBookkeepingMs), false, &reply);
}

// Either output pointer may be null, and both targets keep their values on an error.
DWORD RemoteWindows::query(pid_t pid, uint32_t window, int64_t* bits, DWORD* threadId) {
    wire::RequestFrame request{};
    request.operation = wire::kQuery;
    request.window = window;
    wire::ReplyFrame reply{};
    const DWORD error = call(pid, request, nullptr, realTimeDeadline(kBookkeepingMs), false, &reply);
    if (error == 0) {
        if (bits) *bits = reply.result;
        if (threadId) *threadId = static_cast<DWORD>(reply.info);
    }
    return error;
}

DWORD RemoteWindows::show(pid_t pid, uint32_t window, int command, LRESULT* wasVisible) {
    wire::RequestFrame request{};
    request.operation = wire::kShow;
    request.window = window;
    // Widening through int64_t keeps the sign: -1 travels as 64 set bits, and the serving end's
    // cast to int gives -1 again.
    request.wParam = static_cast<uint64_t>(static_cast<int64_t>(command));
    wire::ReplyFrame reply{};
    // Unlike the lookups, this runs ShowWindow through the window's queue, so window code may send
    // messages back to this thread. Handling sends while waiting keeps the two from blocking each
    // other.
    const DWORD error = call(pid, request, nullptr, -1, true, &reply);
    if (error == 0) *wasVisible = static_cast<LRESULT>(reply.result);
    return error;
}

DWORD RemoteWindows::topLevelWindows(pid_t pid, std::vector<uint32_t>* numbers) {
    wire::RequestFrame request{};
    request.operation = wire::kList;
    wire::ReplyFrame reply{};
    std::vector<uint8_t> data;
    const DWORD error = call(pid, request, nullptr, realTimeDeadline(kBookkeepingMs), false, &reply, &data);
    if (error == 0) {
        // The count comes from the bytes received, not from the reply's result, so the copy cannot
        // read past the data. Twelve bytes give three numbers.
        numbers->resize(data.size() / sizeof(uint32_t));
        if (!numbers->empty()) std::memcpy(numbers->data(), data.data(), numbers->size() * sizeof(uint32_t));
    }
    return error;
}

DWORD RemoteWindows::text(pid_t pid, uint32_t window, std::wstring* text) {
    wire::RequestFrame request{};
    request.operation = wire::kText;
    request.window = window;
    wire::ReplyFrame reply{};
    std::vector<uint8_t> data;
    const DWORD error = call(pid, request, nullptr, realTimeDeadline(kBookkeepingMs), false, &reply, &data);
    if (error == 0) {
        // The length again follows from the data: 20 bytes with a four-byte wchar_t give five
        // characters. A text longer than kMaxData arrives already cut by the serving end.
        text->resize(data.size() / sizeof(wchar_t));
        if (!text->empty()) std::memcpy(&(*text)[0], data.data(), text->size() * sizeof(wchar_t));
    }
    return error;
}

}  // namespace messages
}  // namespace zplat
