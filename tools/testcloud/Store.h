#pragma once
#include <sqlite3.h>

#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace testcloud {

// The server's state in one SQLite database in write-ahead-log mode, served to many requests at
// once, as a real server serves them.
//
// Each request works on a connection of its own, taken from a pool for the request's time
// (Store::Request). Every guarded span (lock()) is one transaction on it: what the span reads is
// one snapshot, and what it writes is committed whole when the span ends, or taken back when an
// exception leaves it, so no reply ever sees half a change. Spans nest; the outermost one is the
// transaction. Reading spans run side by side and never wait for writers; changing spans run one
// at a time (the database has one writer), each only as long as its check and change.
//
// A request says beforehand whether it may change the store: a reading request's spans are read
// transactions. A statement that would change the store inside one throws WriteNeeded before it
// changes anything; the server then runs the request again as a changing one.
class Store {
public:
    enum class Access { kRead, kWrite };

    struct WriteNeeded : std::exception {
        const char* what() const noexcept override { return "a reading request changes the store"; }
    };

    // One connection and its prepared statements, kept for the next request that takes it.
    struct Connection {
        sqlite3* db = nullptr;
        std::unordered_map<std::string, std::vector<sqlite3_stmt*>> idle;
    };

    // The connection of one request on this thread, given back to the pool at the end.
    class Request {
    public:
        Request(Store& store, Access access);
        ~Request();
        Request(const Request&) = delete;
        Request& operator=(const Request&) = delete;
        // False when a span's commit failed: its changes are gone, the reply must not claim them.
        bool committed() const;

    private:
        friend class Store;
        Store& store_;
        Connection* connection_;
        Access access_;
        int depth_ = 0;
        bool writing_ = false;  // the writer's mutex is held by the open span
        bool spanReads_ = false;  // the open span was begun as a reading one
        bool failed_ = false;  // a commit or a savepoint's rollback failed
        Request* outer_;
    };

    // A guarded span: one transaction of this thread's request (its outermost span).
    class Guard {
    public:
        ~Guard();
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;

    private:
        friend class Store;
        Guard(Store& store, bool reading);
        std::unique_ptr<Request> own_;  // for threads that serve no request (start-up)
        Request* request_;
        int uncaught_;
    };

    explicit Store(const std::string& path);
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    // The connection of this thread's request; outside any request the store's own.
    sqlite3* db() const;
    // Hold the returned guard across a check and the change it guards.
    Guard lock() { return Guard(*this, false); }
    // A span that only reads, even in a changing request: it runs beside every other span. When
    // it is the outermost span, a change inside it throws WriteNeeded.
    Guard read() { return Guard(*this, true); }

    void exec(const char* sql);
    // Drops every row of every table: the state a fresh data folder starts with.
    void wipe();
    // Hands out ids for nodes, unique across restarts.
    int64_t nextId(const std::string& counter);
    int64_t lastChanges() const { return sqlite3_changes(db()); }

    // For Statement: the prepared-statement cache of the connection db when it is this thread's
    // request's, else null.
    static Connection* connectionOf(sqlite3* db);
    // For Statement, before a statement that changes the store runs on db: throws WriteNeeded in
    // a reading request; outside any span, gives the span the statement runs in.
    static std::unique_ptr<Guard> beforeWrite(sqlite3* db);
    // Takes back this thread's open span as a whole when it ends; its request fails.
    static void failSpan();

private:
    Connection* acquire();
    void release(Connection* connection);
    void begin(Request& request, bool reading);
    void end(Request& request, bool keep);
    static void execOn(sqlite3* db, const char* sql);

    std::string path_;
    Connection own_;  // start-up and anything outside a request
    std::mutex poolMutex_;
    std::vector<std::unique_ptr<Connection>> all_;
    std::vector<Connection*> free_;
    std::mutex writer_;  // held by the one changing span at a time
};

// A part of a span that is kept or taken back on its own (a savepoint): begun on construction,
// taken back on destruction unless committed. It holds a span of its own, so that it is always
// inside a transaction.
class Transaction {
public:
    explicit Transaction(Store& store);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

private:
    Store& store_;
    Store::Guard guard_;
    bool done_ = false;
};

}  // namespace testcloud
