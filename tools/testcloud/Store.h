#pragma once
#include <sqlite3.h>

#include <cstdint>
#include <mutex>
#include <string>

namespace testcloud {

// The server's state in one SQLite database. One connection, used under one mutex: a route
// holds the lock for its whole read-check-write so that concurrent clients see each change whole.
class Store {
public:
    explicit Store(const std::string& path);
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    sqlite3* db() const { return db_; }
    std::unique_lock<std::recursive_mutex> lock() { return std::unique_lock<std::recursive_mutex>(mutex_); }

    void exec(const char* sql);
    // Drops every row of every table: the state a fresh data folder starts with.
    void wipe();
    // Hands out ids for nodes, unique across restarts.
    int64_t nextId(const std::string& counter);
    int64_t lastChanges() const { return sqlite3_changes(db_); }

private:
    void createSchema();

    sqlite3* db_ = nullptr;
    std::recursive_mutex mutex_;
};

// Begin on construction, roll back on destruction unless committed.
class Transaction {
public:
    explicit Transaction(Store& store);
    ~Transaction();
    void commit();

private:
    Store& store_;
    bool done_ = false;
};

}  // namespace testcloud
