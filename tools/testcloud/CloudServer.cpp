#include "tools/testcloud/CloudServer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <deque>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <thread>

#include "tools/testcloud/Auth.h"
#include "tools/testcloud/CloudContext.h"
#include "tools/testcloud/Replies.h"
#include "tools/testcloud/Rights.h"
#include "tools/testcloud/RouteTable.h"
#include "tools/testcloud/Seed.h"
#include "tools/testcloud/TlsMaterial.h"
#include "tools/testcloud/WebsocketHub.h"

namespace testcloud {

namespace net = boost::asio;
namespace ssl = boost::asio::ssl;
namespace beast = boost::beast;
namespace http = boost::beast::http;
namespace websocket = boost::beast::websocket;
using tcp = boost::asio::ip::tcp;

namespace {

// 2^31 bytes, which is 2 GiB. The cast comes before the shift, since an int can not hold the
// result.
constexpr uint64_t kMaxRequestBody = uint64_t(1) << 31;

// The data folder holds the accounts' passwords and keys: a missing one is made private, and one
// another user owns or others can write is refused, since they could read or replace the state.
void openDataFolder(const std::string& dir) {
    namespace fs = std::filesystem;
    fs::path leaf = fs::path(dir).lexically_normal();
    // "data/" has an empty last part and the parent "data". Without this step create_directories
    // below would make the data folder itself, with ordinary rights, and mkdir would find it
    // there.
    if (leaf.has_parent_path() && leaf.filename().empty()) leaf = leaf.parent_path();
    if (!fs::exists(leaf)) {
        if (leaf.has_parent_path()) fs::create_directories(leaf.parent_path());
        // EEXIST is accepted because another process may have made the folder since the look
        // above; the checks below then judge it like one that was there from the start.
        if (::mkdir(leaf.c_str(), 0700) != 0 && errno != EEXIST)
            throw std::runtime_error("can not make the data folder " + dir + ": " + std::strerror(errno));
    }
    struct stat st {};
    if (::stat(leaf.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw std::runtime_error("the data folder " + dir + " is not a folder");
    if (st.st_uid != ::geteuid())
        throw std::runtime_error("the data folder " + dir + " belongs to uid " + std::to_string(st.st_uid) +
                                 ", not to this user");
    // One of the two write bits is enough: mode 0770 is refused for its group bit.
    if (st.st_mode & (S_IWGRP | S_IWOTH)) throw std::runtime_error("others can write the data folder " + dir);
}

// The cast to unsigned char is needed because tolower is undefined for negative values other than
// EOF, which a plain char can hold.
std::string lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// For query parts, where "+" stands for a space: "a%20b+c" gives "a b c". A "%" without two hex
// digits after it is kept as it is.
std::string percentDecode(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
            out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else if (s[i] == '+') {
            out += ' ';
        } else {
            out += s[i];
        }
    }
    return out;
}

// Takes the system time, not the context's clock, so moving that clock on does not change the Date
// header.
std::string httpDate() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[64];
    std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S GMT", &tm);
    return buf;
}

std::string statusLines(const CloudReply& reply) {
    return "HTTP/1.1 " + std::to_string(reply.status) + " " +
           std::string(http::obsolete_reason(static_cast<http::status>(reply.status))) + "\r\n" +
           "Server: testcloud\r\nDate: " + httpDate() + "\r\n";
}

std::string serialize(const CloudReply& reply, bool keepAlive) {
    std::string out = statusLines(reply);
    // Replies with these statuses end at the blank line. A length or body bytes here would be
    // taken for the start of the next reply on a kept connection.
    bool noBody = reply.status < 200 || reply.status == 204 || reply.status == 304;
    bool hasType = false;
    // A Content-Type set among the reply's own headers wins over contentType, so that the line is
    // not sent twice. The names are compared in lower case because setHeader keeps the case it is
    // given.
    for (const auto& h : reply.headers) hasType = hasType || lower(h.first) == "content-type";
    if (!noBody) {
        if (!hasType && !reply.body.empty()) out += "Content-Type: " + reply.contentType + "\r\n";
        out += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
    }
    out += keepAlive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
    for (const auto& h : reply.headers) out += h.first + ": " + h.second + "\r\n";
    out += "\r\n";
    if (!noBody) out += reply.body;
    return out;
}

// A pushed-message connection, driven on the event thread.
template <class Stream>
class WebsocketSession : public std::enable_shared_from_this<WebsocketSession<Stream>> {
public:
    WebsocketSession(Stream&& stream, WebsocketHub& hub, int64_t userId)
        : ws_(std::move(stream)), hub_(hub), userId_(userId) {}

    void start(http::request<http::string_body> request) {
        auto self = this->shared_from_this();
        ws_.async_accept(request, [self](beast::error_code ec) {
            if (ec) return;
            // The hub's callbacks hold the session weakly, so the hub does not keep a finished
            // session alive. What keeps it alive is the self pointer in each pending operation.
            std::weak_ptr<WebsocketSession> weak = self;
            auto executor = self->ws_.get_executor();
            // Pings are counted so that tests see the client's keep-alive; beast answers them.
            auto& hub = self->hub_;
            const int64_t user = self->userId_;
            // Captures the hub and the id instead of self: the stream stores this callback, and a
            // shared pointer in it would make the session own itself.
            self->ws_.control_callback([&hub, user](websocket::frame_type kind, beast::string_view) {
                if (kind == websocket::frame_type::ping) hub.notePing(user);
            });
            // The hub may call these from other threads. They only post to the stream's executor,
            // so the queue and the flags are touched on the event thread alone and need no lock.
            self->connection_ = self->hub_.attach(
                self->userId_,
                [weak, executor](const std::string& message) {
                    net::post(executor, [weak, message] {
                        if (auto s = weak.lock()) s->enqueue(message);
                    });
                },
                [weak, executor](bool abrupt) {
                    net::post(executor, [weak, abrupt] {
                        if (auto s = weak.lock()) s->end(abrupt);
                    });
                });
            self->read();
        });
    }

private:
    // What the client sends is dropped, but a read has to be pending all the time: beast handles
    // pings and close frames while it reads, and a failed read is how the hub learns that the
    // session is over.
    void read() {
        auto self = this->shared_from_this();
        ws_.async_read(in_, [self](beast::error_code ec, size_t n) {
            if (ec) {
                self->hub_.detach(self->connection_);
                return;
            }
            self->in_.consume(n);
            self->read();
        });
    }

    void end(bool abrupt) {
        if (abrupt) {
            auto& socket = beast::get_lowest_layer(ws_);
            beast::error_code ec;
            // Lingering for zero seconds makes close send a reset, so the client sees a broken
            // connection instead of a websocket close.
            socket.set_option(net::socket_base::linger(true, 0), ec);
            socket.close(ec);
            return;
        }
        // A clean close goes out after the messages already queued, as a real server's would.
        if (!out_.empty()) {
            closeAfterWrites_ = true;
            return;
        }
        close();
    }

    void close() {
        auto self = this->shared_from_this();
        ws_.async_close(websocket::close_code::normal, [self](beast::error_code) {});
    }

    // Beast allows one write at a time. Only the message that makes the queue one long starts a
    // write; later ones wait for the handler in write to reach them. Once a clean close is
    // waiting, new messages are dropped.
    void enqueue(const std::string& message) {
        if (closeAfterWrites_) return;
        out_.push_back(message);
        if (out_.size() == 1) write();
    }

    void write() {
        auto self = this->shared_from_this();
        ws_.text(true);
        // The buffer points into the front string, so that string stays in the deque until the
        // write is done. Adding at the back of a deque does not move it.
        ws_.async_write(net::buffer(out_.front()), [self](beast::error_code ec, size_t) {
            if (ec) return;
            self->out_.pop_front();
            if (!self->out_.empty()) {
                self->write();
            } else if (self->closeAfterWrites_) {
                self->close();
            }
        });
    }

    websocket::stream<Stream> ws_;
    WebsocketHub& hub_;
    int64_t userId_;
    int64_t connection_ = 0;
    beast::flat_buffer in_;
    std::deque<std::string> out_;
    bool closeAfterWrites_ = false;
};

// The same reset as an abrupt websocket end, used for a reply that is cut off on purpose.
void closeHard(tcp::socket& socket) {
    beast::error_code ec;
    socket.set_option(net::socket_base::linger(true, 0), ec);
    socket.close(ec);
}

// The two overloads let the serve and send templates reach the TCP socket, with or without TLS
// around it.
tcp::socket& lowest(tcp::socket& s) { return s; }
tcp::socket& lowest(ssl::stream<tcp::socket>& s) { return s.next_layer(); }

}  // namespace

class CloudServer::Impl {
public:
    explicit Impl(const ServerOptions& options) : options_(options), tls_(ssl::context::tls_server) {}

    // Dropping the guard and stopping the context make io_.run() return. The join must come before
    // the members are destroyed, because that thread still uses io_.
    ~Impl() {
        work_.reset();
        io_.stop();
        if (eventThread_.joinable()) eventThread_.join();
    }

    std::string start() {
        if (options_.dataDir.empty()) throw std::runtime_error("--data is required");
        // Comes first, because the store, the contents and the TLS files are all put into this
        // folder.
        openDataFolder(options_.dataDir);
        context_.dataDir = options_.dataDir;
        context_.seedPath = options_.seedPath;
        context_.store = std::make_unique<Store>(options_.dataDir + "/cloud.db");
        context_.contents = std::make_unique<ContentStore>(options_.dataDir);
        // Auth and Rights get a reference to the context itself, which therefore has to stay where
        // it is for as long as they live.
        context_.auth = std::make_unique<Auth>(context_);
        context_.rights = std::make_unique<Rights>(context_);
        context_.hub = std::make_unique<WebsocketHub>();
        loadSeed();
        registerAllRoutes(routes_);
        registerControlRoutes();

        if (!options_.plain) {
            TlsMaterial material(options_.dataDir);
            // Must run before the two paths are loaded below.
            material.ensure();
            tls_.set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 |
                             ssl::context::no_sslv3 | ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1);
            tls_.use_certificate_chain_file(material.certPath());
            tls_.use_private_key_file(material.keyPath(), ssl::context::pem);
        }
        tcp::endpoint endpoint(net::ip::make_address("127.0.0.1"),
                               static_cast<unsigned short>(options_.port));
        acceptor_.open(endpoint.protocol());
        acceptor_.set_option(net::socket_base::reuse_address(true));
        acceptor_.bind(endpoint);
        acceptor_.listen(net::socket_base::max_listen_connections);
        // Port 0 lets the system choose a free port, so the address is built from the port really
        // bound and not from the option.
        unsigned short port = acceptor_.local_endpoint().port();
        context_.baseUrl =
            std::string(options_.plain ? "http" : "https") + "://127.0.0.1:" + std::to_string(port);
        // Started last, so a failure in an earlier step throws without leaving a running thread
        // behind.
        eventThread_ = std::thread([this] { io_.run(); });
        return context_.baseUrl;
    }

    void run() {
        for (;;) {
            tcp::socket socket(io_);
            beast::error_code ec;
            acceptor_.accept(socket, ec);
            if (ec) {
                // An aborted accept ends the loop. Another error concerns a single attempt, and
                // the next connection is awaited.
                if (ec == net::error::operation_aborted) return;
                continue;
            }
            std::thread([this, s = std::move(socket)]() mutable { serveSocket(std::move(s)); }).detach();
        }
    }

    // Back to a fresh store with the start seed, or with the seed text when one is given (so
    // that test programs with several seeds keep one server and its address).
    bool reset(const std::string& seedText = std::string(), std::string* error = nullptr) {
        // The old state is gone before the new seed is looked at: after a rejected seed text the
        // store stays wiped, false is returned and the reason goes to error. A bad start seed
        // throws from loadSeed instead.
        context_.store->wipe();
        context_.contents->wipe();
        context_.journal.clear();
        context_.scripts.clear();
        context_.hub->clear();
        context_.clockOffsetMs = 0;
        if (seedText.empty()) {
            loadSeed();
            return true;
        }
        // Starts from the defaults, so settings of the previous seed do not carry over.
        context_.settings = CloudSettings();
        std::string why;
        if (Seed::loadText(context_, seedText, why)) return true;
        if (error != nullptr) *error = why;
        return false;
    }

    CloudContext context_;

private:
    void loadSeed() {
        context_.settings = CloudSettings();
        if (context_.seedPath.empty()) return;
        std::string error;
        if (!Seed::load(context_, context_.seedPath, error)) throw std::runtime_error("seed: " + error);
    }

    void serveSocket(tcp::socket socket) {
        beast::error_code ec;
        // Fails when the client has already gone, and there is nobody to serve then.
        tcp::endpoint remote = socket.remote_endpoint(ec);
        if (ec) return;
        // Without this the system may gather small writes into one packet, which would undo the
        // slices that send makes.
        socket.set_option(tcp::no_delay(true), ec);
        std::string address = remote.address().to_string();
        bool loopback = remote.address().is_loopback();
        // An exception that left this detached thread would end the whole process, so it is logged
        // here and costs one connection only.
        try {
            if (options_.plain) {
                serve(socket, address, loopback);
            } else {
                ssl::stream<tcp::socket> stream(std::move(socket), tls_);
                stream.handshake(ssl::stream_base::server, ec);
                if (ec) return;
                serve(stream, address, loopback);
            }
        } catch (const std::exception& e) {
            std::cerr << "testcloud: connection from " << address << " ended: " << e.what() << std::endl;
        }
    }

    template <class Stream>
    void serve(Stream& stream, const std::string& address, bool loopback) {
        static std::atomic<uint64_t> connections{0};
        // Counting starts at 1, so 0 stays the mark of a request without a connection.
        const uint64_t connection = ++connections;
        // Lives as long as the connection: a read may take in the start of the next request, and
        // those bytes must still be there for the next parser.
        beast::flat_buffer buffer;
        for (;;) {
            http::request_parser<http::string_body> parser;
            parser.body_limit(kMaxRequestBody);
            parser.header_limit(64 * 1024);
            beast::error_code ec;
            // The header is read on its own because a client that sent "Expect: 100-continue"
            // holds its body back until it gets the interim reply below.
            http::read_header(stream, buffer, parser, ec);
            if (ec) return;
            if (beast::iequals(parser.get()[http::field::expect], "100-continue")) {
                static const std::string kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
                net::write(stream, net::buffer(kContinue), ec);
                if (ec) return;
            }
            if (!parser.is_done()) http::read(stream, buffer, parser, ec);
            if (ec) {
                // The limit was passed while the body was being read. The connection has to end
                // after the 413, since the rest of the body is still on its way and would be read
                // as a new request.
                if (ec == http::error::body_limit) {
                    std::string bytes =
                        serialize(Replies::error(413, "EntityTooLarge", "body too large"), false);
                    net::write(stream, net::buffer(bytes), ec);
                }
                return;
            }
            http::request<http::string_body> request = parser.release();
            // upgrade may move the stream away, so this thread must not touch it afterwards and
            // returns.
            if (websocket::is_upgrade(request)) {
                upgrade(stream, std::move(request));
                return;
            }
            CloudRequest cr = convert(request, address, loopback);
            cr.connectionId = connection;
            bool keepAlive = request.keep_alive();
            std::optional<ScriptedReplies::Script> shape;
            CloudReply reply = dispatch(cr, shape);
            if (!send(stream, reply, keepAlive, shape)) return;
            if (!keepAlive) {
                shutdown(stream);
                return;
            }
        }
    }

    // Closes the sending side only, so the client reads the reply to its end before it sees the
    // end of the stream. The TLS overload sends the closing alert of TLS instead.
    static void shutdown(tcp::socket& s) {
        beast::error_code ec;
        s.shutdown(tcp::socket::shutdown_send, ec);
    }
    static void shutdown(ssl::stream<tcp::socket>& s) {
        beast::error_code ec;
        s.shutdown(ec);
    }

    template <class Stream>
    bool send(Stream& stream, const CloudReply& reply, bool keepAlive,
              const std::optional<ScriptedReplies::Script>& shape) {
        // Repeated replies write their own head and end the connection, so the delay, cut and
        // trickle settings below do not apply to them.
        if (shape && (shape->repeatBodyBytes > 0 || shape->repeatHeaderBytes > 0)) {
            sendRepeated(stream, reply, *shape);
            return false;
        }
        std::string bytes = serialize(reply, keepAlive);
        beast::error_code ec;
        if (shape && shape->delayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(shape->delayMs));
        size_t limit = bytes.size();
        // The cut counts from the first byte of the status line. With a 250-byte reply, 100 sends
        // 100 bytes and then a reset; 0 sends only the reset; 400 sends all 250 and still resets.
        bool cut = shape && shape->cutAfterBytes >= 0;
        if (cut && static_cast<size_t>(shape->cutAfterBytes) < limit)
            limit = static_cast<size_t>(shape->cutAfterBytes);
        if (shape && shape->trickleChunkBytes > 0) {
            // Small pieces, each its own write, so the client gets the reply in many reads.
            const size_t slice = static_cast<size_t>(shape->trickleChunkBytes);
            // With slices of 10 and a limit of 25 the writes are 10, 10 and 5 bytes. There is no
            // pause after the last one.
            for (size_t at = 0; at < limit && !ec; at += slice) {
                net::write(stream, net::buffer(bytes.data() + at, std::min(slice, limit - at)), ec);
                if (at + slice < limit) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        } else if (shape && shape->trickleBytesPerSecond > 0) {
            // Twenty slices a second at the asked rate.
            size_t slice = std::max<size_t>(1, static_cast<size_t>(shape->trickleBytesPerSecond / 20));
            for (size_t at = 0; at < limit && !ec; at += slice) {
                net::write(stream, net::buffer(bytes.data() + at, std::min(slice, limit - at)), ec);
                if (at + slice < limit) std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        } else {
            net::write(stream, net::buffer(bytes.data(), limit), ec);
        }
        if (ec) return false;
        if (cut) {
            closeHard(lowest(stream));
            return false;
        }
        return true;
    }

    // A reply of filler header lines and a body repeated to the asked size, written until the
    // client stops reading; the connection then ends.
    template <class Stream>
    void sendRepeated(Stream& stream, const CloudReply& reply, const ScriptedReplies::Script& shape) {
        // The head stays open, without its blank line, so that the filler lines can follow as
        // further headers.
        std::string head = statusLines(reply);
        // Without an announced length only the end of the connection tells the client where the
        // body ends.
        if (shape.announceLength) head += "Content-Length: " + std::to_string(shape.repeatBodyBytes) + "\r\n";
        head += "Connection: close\r\n";
        for (const auto& h : reply.headers) head += h.first + ": " + h.second + "\r\n";
        beast::error_code ec;
        net::write(stream, net::buffer(head), ec);
        const std::string filler = "X-Filler: " + std::string(1000, 'f') + "\r\n";
        // Whole lines of 1012 bytes are written, so the size asked for is rounded up: 2000 gives
        // two lines, 2024 bytes.
        for (int64_t sent = 0; sent < shape.repeatHeaderBytes && !ec;
             sent += static_cast<int64_t>(filler.size()))
            net::write(stream, net::buffer(filler), ec);
        if (!ec) net::write(stream, net::buffer(std::string("\r\n")), ec);
        const std::string unit = reply.body.empty() ? std::string("x") : reply.body;
        std::string block;
        while (block.size() < 65536) block += unit;
        // The block holds whole copies of the unit, so the pattern runs on unbroken from write to
        // write. With the unit "x" and 100000 bytes asked, the writes are 65536 and 34464.
        for (int64_t sent = 0; sent < shape.repeatBodyBytes && !ec;) {
            const size_t n = static_cast<size_t>(
                std::min<int64_t>(static_cast<int64_t>(block.size()), shape.repeatBodyBytes - sent));
            net::write(stream, net::buffer(block.data(), n), ec);
            sent += static_cast<int64_t>(n);
        }
        if (!ec) shutdown(stream);
    }

    template <class Stream>
    void upgrade(Stream& stream, http::request<http::string_body> request) {
        std::string target(request.target());
        const std::string prefix = "/ws/";
        int64_t user = -1;
        if (target.compare(0, prefix.size(), prefix) == 0) {
            std::string key = target.substr(prefix.size());
            // The key ends at a "?": "/ws/abc?x=1" looks up "abc". Without one, find gives npos
            // and the whole rest is the key.
            key = key.substr(0, key.find('?'));
            user = context_.hub->userOfKey(key);
        }
        // Refused with a plain HTTP reply, before a websocket handshake has begun.
        if (user < 0) {
            std::string bytes = serialize(Replies::forbidden("unknown listener address"), false);
            beast::error_code ec;
            net::write(stream, net::buffer(bytes), ec);
            return;
        }
        auto session = std::make_shared<WebsocketSession<Stream>>(std::move(stream), *context_.hub, user);
        // Posted, not called, so that the session runs on the event thread from its first step.
        // The lambda owns both the session and the request until then.
        net::post(io_,
                  [session, request = std::move(request)]() mutable { session->start(std::move(request)); });
    }

    CloudRequest convert(const http::request<http::string_body>& request, const std::string& address,
                         bool loopback) {
        CloudRequest cr;
        cr.method = std::string(request.method_string());
        cr.target = std::string(request.target());
        size_t q = cr.target.find('?');
        cr.path = cr.target.substr(0, q);
        if (q != std::string::npos) {
            std::string query = cr.target.substr(q + 1);
            size_t start = 0;
            while (start <= query.size()) {
                size_t amp = query.find('&', start);
                // Parts are split before they are decoded, so an encoded "&" or "=" stays inside
                // its value: "a=1%262&commit" gives a = "1&2" and an empty commit. When a name
                // comes twice, the last value stays.
                std::string part =
                    query.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
                if (!part.empty()) {
                    size_t eq = part.find('=');
                    cr.query[percentDecode(part.substr(0, eq))] =
                        eq == std::string::npos ? std::string() : percentDecode(part.substr(eq + 1));
                }
                if (amp == std::string::npos) break;
                start = amp + 1;
            }
        }
        for (const auto& field : request) {
            cr.headers[lower(std::string(field.name_string()))] = std::string(field.value());
        }
        cr.body = request.body();
        cr.remoteAddress = address;
        cr.fromLoopback = loopback;
        return cr;
    }

    CloudReply dispatch(CloudRequest& request, std::optional<ScriptedReplies::Script>& shape) {
        bool pathKnown = false, control = false, reads = false;
        const RouteTable::Handler* handler = routes_.find(request, pathKnown, control, reads);
        // Control requests return before the journal, scripts and faults, so a test's own control
        // calls are not recorded and do not use up a scripted reply. They run with write access.
        if (control) {
            if (!request.fromLoopback)
                return Replies::forbidden("the control interface serves loopback only");
            return run(*handler, request, false);
        }
        context_.journal.record(request);
        shape = context_.scripts.take(request.method, request.path);
        // A random fault is drawn only when no script was waiting for this request.
        if (!shape) shape = context_.faults.draw(request.method, request.path);
        CloudReply reply;
        // A scripted status replaces the route, which does not run and so changes nothing in the
        // store. A script with only a body lets the route do its work and then swaps the text.
        if (shape && shape->status) {
            reply.status = *shape->status;
            reply.body = shape->body.value_or(std::string());
        } else if (handler) {
            reply = run(*handler, request, reads);
            if (shape && shape->body) reply.body = *shape->body;
        } else if (pathKnown) {
            reply = Replies::error(405, "MethodNotAllowed", "method not allowed here");
        } else {
            reply = Replies::error(404, "NoSuchApi", "no such path");
        }
        // These go in last and through setHeader, so a script can also replace a header that the
        // route has set.
        if (shape) {
            for (const auto& h : shape->headers) reply.setHeader(h.first, h.second);
        }
        return reply;
    }

    // Runs a route on a connection of the store of its own. Reading requests run as readers, side
    // by side with everything else; one that turns out to change the store is stopped before its
    // first change and run again as a writer.
    CloudReply run(const RouteTable::Handler& handler, CloudRequest& request, bool reads) {
        Store::Access access = reads ? Store::Access::kRead : Store::Access::kWrite;
        // At most two rounds: a reader that needs to write leaves its scope through the exception,
        // and the second round is a writer. The handler then runs again from its start on the same
        // request object.
        for (;;) {
            try {
                Store::Request scope(*context_.store, access);
                CloudReply reply = handler(context_, request);
                // The reply goes out only when the scope reports the changes as committed, so a
                // client is not told of a success that was not stored.
                if (scope.committed()) return reply;
                return Replies::error(500, "InternalServerError", "the change could not be stored");
            } catch (const Store::WriteNeeded&) {
                // Only reading requests are stopped so; a writer never is.
                if (access == Store::Access::kWrite)
                    return Replies::error(500, "InternalServerError", "the server failed");
                access = Store::Access::kWrite;
            } catch (const std::exception& e) {
                std::cerr << "testcloud: " << request.method << " " << request.path << " failed: " << e.what()
                          << std::endl;
                return Replies::error(500, "InternalServerError", "the server failed");
            }
        }
    }

    void registerControlRoutes() {
        const std::string c = kControl;
        // The request body is the seed text; an empty one brings back the start seed. A rejected
        // seed gives 400 with the reason.
        routes_.addControl("POST", c + "/reset", [this](CloudContext&, CloudRequest& request) {
            std::string error;
            if (!reset(request.body, &error)) return Replies::error(400, "InvalidSeed", error);
            return Replies::empty(200);
        });
    }

    ServerOptions options_;
    // Comes before the work guard and the acceptor, which are built from it: members are
    // initialised in this order and destroyed in reverse.
    net::io_context io_;
    // Keeps io_.run() from returning while there is no websocket session to drive.
    std::unique_ptr<net::executor_work_guard<net::io_context::executor_type>> work_ =
        std::make_unique<net::executor_work_guard<net::io_context::executor_type>>(io_.get_executor());
    ssl::context tls_;
    tcp::acceptor acceptor_{io_};
    RouteTable routes_;
    std::thread eventThread_;
};

CloudServer::CloudServer(const ServerOptions& options) : impl_(std::make_unique<Impl>(options)) {}
CloudServer::~CloudServer() = default;
std::string CloudServer::start() { return impl_->start(); }
void CloudServer::run() { impl_->run(); }
CloudContext& CloudServer::context() { return impl_->context_; }
// The result can be dropped: without a seed text reset returns true or throws.
void CloudServer::reset() { impl_->reset(); }

}  // namespace testcloud
