#pragma once
#include <sqlite3.h>

#include <cstdint>
#include <string>

namespace testcloud {

// One prepared SQLite statement. Every value goes in through a bound parameter, never into the
// SQL text, so names and paths sent by clients cannot change what a statement does.
class Statement {
public:
    Statement(sqlite3* db, const char* sql);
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
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

}  // namespace testcloud
