#pragma once
#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <string>

#include "tools/testcloud/Store.h"

namespace testcloud {

// One prepared SQLite statement. Every value goes in through a bound parameter, never into the
// SQL text, so names and paths sent by clients cannot change what a statement does. On a
// request's connection the prepared statement is kept for the next use of the same text.
class Statement {
public:
    Statement(sqlite3* db, const char* sql);
    Statement(sqlite3* db, const std::string& sql) : Statement(db, sql.c_str()) {}
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int index, int64_t value);
    Statement& bind(int index, const std::string& value);
    Statement& bindNull(int index);

    // True while a row is available; throws on an error.
    bool step();
    // Runs a statement that returns no rows.
    void run();
    void reset();

    int64_t integer(int column) const;
    std::string text(int column) const;
    bool isNull(int column) const;

private:
    void giveBack();

    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
    Store::Connection* cache_ = nullptr;
    std::string sql_;  // the cache's key
    // A change outside any span runs in a span of its own, for as long as the statement lives.
    std::unique_ptr<Store::Guard> span_;
};

}  // namespace testcloud
