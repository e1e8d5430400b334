/*
 * Wraps one SQLite statement from preparation to return: bind values, step through rows or run,
 * then read columns. On the connection of the thread's current request a finished statement goes
 * back to that connection's idle list under its SQL text; on any other connection it is finalized.
 * Preparing a changing statement also asks the Store for permission, which may open a span that
 * lasts as long as the object.
 */
#include "tools/testcloud/Statement.h"

#include <stdexcept>

namespace testcloud {

Statement::Statement(sqlite3* db, const char* sql) : db_(db), cache_(Store::connectionOf(db)) {
    if (cache_ != nullptr) {
        sql_ = sql;
        auto kept = cache_->idle.find(sql_);
        if (kept != cache_->idle.end() && !kept->second.empty()) {
            // Taken out of the list while in use, so a second live Statement with the same text
            // gets one of its own.
            stmt_ = kept->second.back();
            kept->second.pop_back();
        }
    }
    if (stmt_ == nullptr) {
        const unsigned flags = cache_ != nullptr ? SQLITE_PREPARE_PERSISTENT : 0;
        if (sqlite3_prepare_v3(db, sql, -1, flags, &stmt_, nullptr) != SQLITE_OK) {
            sqlite3_finalize(stmt_);
            stmt_ = nullptr;
            throw std::runtime_error(std::string("sqlite prepare: ") + sqlite3_errmsg(db) + " in " + sql);
        }
    }
    // Asked at construction, so a change in a reading request throws before anything runs.
    if (!sqlite3_stmt_readonly(stmt_)) {
        try {
            span_ = Store::beforeWrite(db);
        } catch (...) {
            // The destructor does not run when a constructor throws, so the statement is given
            // back here.
            giveBack();
            throw;
        }
    }
}

// Runs before span_ is destroyed, so the statement is reset by the time its span commits.
Statement::~Statement() { giveBack(); }

void Statement::giveBack() {
    if (stmt_ == nullptr) return;
    if (cache_ != nullptr) {
        // The next user of the same text must find it rewound and without old values.
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
        cache_->idle[sql_].push_back(stmt_);
    } else {
        sqlite3_finalize(stmt_);
    }
    stmt_ = nullptr;
}

// Parameters count from 1, while the columns read below count from 0.
Statement& Statement::bind(int index, int64_t value) {
    sqlite3_bind_int64(stmt_, index, value);
    return *this;
}

Statement& Statement::bind(int index, const std::string& value) {
    // SQLITE_TRANSIENT makes SQLite copy the text, so a temporary string may be bound.
    sqlite3_bind_text(stmt_, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
    return *this;
}

Statement& Statement::bindNull(int index) {
    sqlite3_bind_null(stmt_, index);
    return *this;
}

bool Statement::step() {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw std::runtime_error(std::string("sqlite step: ") + sqlite3_errmsg(db_));
}

// Resets but keeps the bound values; reset clears them too.
void Statement::run() {
    step();
    sqlite3_reset(stmt_);
}

void Statement::reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

int64_t Statement::integer(int column) const { return sqlite3_column_int64(stmt_, column); }

// NULL reads as empty text; isNull tells the two apart. The byte count is asked after the text,
// since fetching the text may convert the value and change its length.
std::string Statement::text(int column) const {
    const unsigned char* p = sqlite3_column_text(stmt_, column);
    int n = sqlite3_column_bytes(stmt_, column);
    return p ? std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(n)) : std::string();
}

bool Statement::isNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

}  // namespace testcloud
