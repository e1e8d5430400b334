/*
 * Keeps all server state in one SQLite database and decides which connection a thread uses and
 * when its changes become lasting. A Request borrows a pooled connection and makes itself the
 * thread's current one; Guards open a span on it, and nested Guards join the outermost span, which
 * commits or rolls back at its end. Write spans of a store queue on one mutex, while reading spans
 * work from a snapshot beside them. A Transaction is a savepoint inside a span, for undoing just a
 * part. Code finds the right connection through the thread's current request, so these objects
 * must end on the thread that made them, in reverse order.
 */
#include "tools/testcloud/Store.h"

#include <iostream>
#include <stdexcept>

#include "tools/testcloud/Statement.h"

namespace testcloud {

namespace {

// Run at every start, so each statement must be harmless on a filled database. IF NOT EXISTS does
// not add columns to a table that exists; a new column also needs a step in the constructor. The
// triggers keep `usage` in line with untrashed files (type 1). When a file grows from 100 to 250
// bytes, the update trigger takes off 100 bytes and one file, then adds 250 and one: 150 bytes
// more, same count. When it is trashed, only the first half applies.
const char* const kSchema = R"SQL(
CREATE TABLE IF NOT EXISTS counters(name TEXT PRIMARY KEY, value INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS users(
  id INTEGER PRIMARY KEY, loginName TEXT NOT NULL UNIQUE, salt TEXT NOT NULL, passwordHash TEXT NOT NULL,
  name TEXT NOT NULL DEFAULT '', email TEXT NOT NULL DEFAULT '', mobile TEXT NOT NULL DEFAULT '',
  domain TEXT NOT NULL DEFAULT '', enterpriseId INTEGER NOT NULL DEFAULT 0, accountId INTEGER NOT NULL DEFAULT 0,
  role TEXT NOT NULL DEFAULT '', spaceQuota INTEGER NOT NULL DEFAULT -1, status INTEGER NOT NULL DEFAULT 0,
  networkType INTEGER, needChangePassword INTEGER NOT NULL DEFAULT 0, needDeclaration INTEGER NOT NULL DEFAULT 0,
  regionId INTEGER NOT NULL DEFAULT 0, maxVersions INTEGER NOT NULL DEFAULT -1, description TEXT NOT NULL DEFAULT '',
  lastAccessAt INTEGER, lastDeviceType TEXT, lastDeviceName TEXT, lastDeviceOS TEXT, lastDeviceAgent TEXT,
  lastAccessIP TEXT, personalSpace INTEGER NOT NULL DEFAULT 1);
CREATE TABLE IF NOT EXISTS teamspaces(
  id INTEGER PRIMARY KEY, name TEXT NOT NULL, ownerId INTEGER NOT NULL, description TEXT NOT NULL DEFAULT '',
  spaceQuota INTEGER NOT NULL DEFAULT -1, maxMembers INTEGER NOT NULL DEFAULT -1, status INTEGER NOT NULL DEFAULT 0,
  maxVersions INTEGER NOT NULL DEFAULT -1, createdAt INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS teammembers(
  id INTEGER PRIMARY KEY, teamId INTEGER NOT NULL, userId INTEGER NOT NULL, teamRole TEXT NOT NULL,
  role TEXT NOT NULL, memberType TEXT NOT NULL DEFAULT 'user', secretLevelId INTEGER NOT NULL DEFAULT 0,
  top INTEGER NOT NULL DEFAULT 0, UNIQUE(teamId, userId));
CREATE TABLE IF NOT EXISTS teamattributes(
  teamId INTEGER NOT NULL, name TEXT NOT NULL, value TEXT NOT NULL, PRIMARY KEY(teamId, name));
CREATE TABLE IF NOT EXISTS departments(
  id INTEGER PRIMARY KEY, parentId INTEGER NOT NULL, name TEXT NOT NULL, enterpriseId INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS departmentmembers(userId INTEGER PRIMARY KEY, departmentId INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS groups(
  id INTEGER PRIMARY KEY, name TEXT NOT NULL, ownerId INTEGER NOT NULL, description TEXT NOT NULL DEFAULT '',
  type TEXT NOT NULL DEFAULT 'private', status TEXT NOT NULL DEFAULT 'enable', createdAt INTEGER NOT NULL DEFAULT 0,
  modifiedAt INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS groupmembers(
  groupId INTEGER NOT NULL, userId INTEGER NOT NULL, role TEXT NOT NULL, PRIMARY KEY(groupId, userId));
CREATE TABLE IF NOT EXISTS tokens(
  hash TEXT PRIMARY KEY, family TEXT NOT NULL, userId INTEGER NOT NULL, kind INTEGER NOT NULL,
  expiresAt INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS nodes(
  id INTEGER PRIMARY KEY, ownerId INTEGER NOT NULL, parent INTEGER NOT NULL, type INTEGER NOT NULL,
  name TEXT NOT NULL, size INTEGER NOT NULL DEFAULT 0, sha1 TEXT NOT NULL DEFAULT '', md5 TEXT NOT NULL DEFAULT '',
  fingerprintKind INTEGER NOT NULL DEFAULT 0, fingerprint TEXT NOT NULL DEFAULT '',
  createdAt INTEGER NOT NULL, modifiedAt INTEGER NOT NULL, contentCreatedAt INTEGER NOT NULL DEFAULT 0,
  contentModifiedAt INTEGER NOT NULL DEFAULT 0, createdBy INTEGER NOT NULL, modifiedBy INTEGER NOT NULL,
  versions INTEGER NOT NULL DEFAULT 1, extraType TEXT NOT NULL DEFAULT '', syncStatus INTEGER NOT NULL DEFAULT 0,
  encryptKey TEXT NOT NULL DEFAULT '', trashed INTEGER NOT NULL DEFAULT 0,
  virusStatus INTEGER NOT NULL DEFAULT 0);
CREATE INDEX IF NOT EXISTS nodesByParent ON nodes(ownerId, parent, trashed);
CREATE INDEX IF NOT EXISTS nodesByName ON nodes(ownerId, parent, name COLLATE NOCASE) WHERE trashed = 0;
CREATE TABLE IF NOT EXISTS usage(ownerId INTEGER PRIMARY KEY, bytes INTEGER NOT NULL, files INTEGER NOT NULL);
CREATE TRIGGER IF NOT EXISTS usageOfNew AFTER INSERT ON nodes WHEN NEW.type = 1 AND NEW.trashed = 0 BEGIN
  INSERT INTO usage(ownerId, bytes, files) VALUES(NEW.ownerId, NEW.size, 1)
    ON CONFLICT(ownerId) DO UPDATE SET bytes = bytes + excluded.bytes, files = files + 1;
END;
CREATE TRIGGER IF NOT EXISTS usageOfGone AFTER DELETE ON nodes WHEN OLD.type = 1 AND OLD.trashed = 0 BEGIN
  UPDATE usage SET bytes = bytes - OLD.size, files = files - 1 WHERE ownerId = OLD.ownerId;
END;
CREATE TRIGGER IF NOT EXISTS usageOfChanged AFTER UPDATE OF ownerId, type, size, trashed ON nodes BEGIN
  UPDATE usage SET bytes = bytes - OLD.size, files = files - 1
    WHERE ownerId = OLD.ownerId AND OLD.type = 1 AND OLD.trashed = 0;
  INSERT INTO usage(ownerId, bytes, files) SELECT NEW.ownerId, NEW.size, 1 WHERE NEW.type = 1 AND NEW.trashed = 0
    ON CONFLICT(ownerId) DO UPDATE SET bytes = bytes + excluded.bytes, files = files + 1;
END;
CREATE TABLE IF NOT EXISTS versions(
  id INTEGER PRIMARY KEY, fileId INTEGER NOT NULL, ownerId INTEGER NOT NULL, version INTEGER NOT NULL,
  name TEXT NOT NULL, size INTEGER NOT NULL, sha1 TEXT NOT NULL, md5 TEXT NOT NULL, fingerprintKind INTEGER NOT NULL,
  fingerprint TEXT NOT NULL, createdAt INTEGER NOT NULL, modifiedAt INTEGER NOT NULL, contentCreatedAt INTEGER NOT NULL,
  contentModifiedAt INTEGER NOT NULL, createdBy INTEGER NOT NULL, modifiedBy INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS versionsByFile ON versions(ownerId, fileId);
CREATE TABLE IF NOT EXISTS contents(sha1 TEXT PRIMARY KEY, md5 TEXT NOT NULL, size INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS contentsByMd5 ON contents(md5);
CREATE TABLE IF NOT EXISTS uploads(
  partKey TEXT PRIMARY KEY, urlKey TEXT NOT NULL UNIQUE, fileId INTEGER NOT NULL, ownerId INTEGER NOT NULL,
  parent INTEGER NOT NULL, name TEXT NOT NULL, size INTEGER NOT NULL, userId INTEGER NOT NULL,
  expiresAt INTEGER NOT NULL, contentCreatedAt INTEGER NOT NULL, contentModifiedAt INTEGER NOT NULL,
  claimKind INTEGER NOT NULL, claim TEXT NOT NULL, blockMd5 TEXT NOT NULL, encryptKey TEXT NOT NULL,
  replaces INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS parts(
  partKey TEXT NOT NULL, partId INTEGER NOT NULL, size INTEGER NOT NULL, PRIMARY KEY(partKey, partId));
CREATE TABLE IF NOT EXISTS downloads(
  urlKey TEXT PRIMARY KEY, sha1 TEXT NOT NULL, size INTEGER NOT NULL, expiresAt INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS shares(
  id INTEGER PRIMARY KEY, ownerId INTEGER NOT NULL, nodeId INTEGER NOT NULL, sharedUserId INTEGER NOT NULL,
  sharedUserType TEXT NOT NULL, roleName TEXT NOT NULL, sharedBy INTEGER NOT NULL, modifiedAt INTEGER NOT NULL,
  UNIQUE(ownerId, nodeId, sharedUserId, sharedUserType));
CREATE TABLE IF NOT EXISTS sharemails(
  userId INTEGER NOT NULL, ownerId INTEGER NOT NULL, nodeId INTEGER NOT NULL, source TEXT NOT NULL,
  subject TEXT NOT NULL, message TEXT NOT NULL, PRIMARY KEY(userId, ownerId, nodeId, source));
CREATE TABLE IF NOT EXISTS links(
  code TEXT PRIMARY KEY, ownerId INTEGER NOT NULL, nodeId INTEGER NOT NULL, accessCode TEXT NOT NULL,
  accessCodeMode TEXT NOT NULL, role TEXT NOT NULL, effectiveAt INTEGER NOT NULL, expireAt INTEGER NOT NULL,
  createdAt INTEGER NOT NULL, modifiedAt INTEGER NOT NULL, createdBy INTEGER NOT NULL, modifiedBy INTEGER NOT NULL,
  downLoadTimes INTEGER NOT NULL, identities TEXT NOT NULL, flowNo TEXT NOT NULL, seq INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS linknodes(code TEXT NOT NULL, ownerId INTEGER NOT NULL, nodeId INTEGER NOT NULL,
  PRIMARY KEY(code, nodeId));
CREATE TABLE IF NOT EXISTS approvalflows(
  id INTEGER PRIMARY KEY, firstId INTEGER NOT NULL, secondId INTEGER NOT NULL, flow TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS messages(
  id INTEGER PRIMARY KEY, receiverId INTEGER NOT NULL, service TEXT NOT NULL, providerId INTEGER NOT NULL,
  type TEXT NOT NULL, status TEXT NOT NULL, createdAt INTEGER NOT NULL, expiredAt INTEGER NOT NULL,
  params TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS acls(
  id INTEGER PRIMARY KEY, ownerId INTEGER NOT NULL, nodeId INTEGER NOT NULL, userId INTEGER NOT NULL,
  userType TEXT NOT NULL, role TEXT NOT NULL, UNIQUE(ownerId, nodeId, userId, userType));
CREATE TABLE IF NOT EXISTS favorites(
  id INTEGER PRIMARY KEY, userId INTEGER NOT NULL, ownerId INTEGER NOT NULL, nodeId INTEGER NOT NULL,
  type TEXT NOT NULL, name TEXT NOT NULL, createdAt INTEGER NOT NULL, modifiedAt INTEGER NOT NULL,
  parent INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS tasks(
  id TEXT PRIMARY KEY, userId INTEGER NOT NULL, request TEXT NOT NULL, status TEXT NOT NULL,
  conflicts TEXT NOT NULL DEFAULT '');
CREATE TABLE IF NOT EXISTS virusapplies(
  id INTEGER PRIMARY KEY, userId INTEGER NOT NULL, ownerId INTEGER NOT NULL, nodeIds TEXT NOT NULL,
  fileName TEXT NOT NULL, loginName TEXT NOT NULL, applicantId INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS announcements(
  id INTEGER PRIMARY KEY, title TEXT NOT NULL, content TEXT NOT NULL, createdAt INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS mailjournal(
  id INTEGER PRIMARY KEY, sender INTEGER NOT NULL, type TEXT NOT NULL, recipient TEXT NOT NULL,
  params TEXT NOT NULL, sentAt INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS nodeflags(
  ownerId INTEGER NOT NULL, id INTEGER NOT NULL, status INTEGER NOT NULL DEFAULT 0,
  fileLockedStatus INTEGER NOT NULL DEFAULT 0, secretLevelId INTEGER NOT NULL DEFAULT 0,
  author INTEGER NOT NULL DEFAULT 1, setAuthor INTEGER NOT NULL DEFAULT 0, PRIMARY KEY(ownerId, id));
)SQL";

// The innermost live request of this thread, or null. Being per thread, it needs no lock.
thread_local Store::Request* tCurrent = nullptr;

// shared: the store's own connection, which any thread may use; the others serve one request at a
// time.
sqlite3* openConnection(const std::string& path, bool shared) {
    sqlite3* db = nullptr;
    const int threading = shared ? SQLITE_OPEN_FULLMUTEX : SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | threading, nullptr) !=
        SQLITE_OK) {
        // A failed open usually still yields a handle, which holds the message and must be closed.
        // The text is copied first, because closing frees it.
        std::string message = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        throw std::runtime_error("cannot open " + path + ": " + message);
    }
    // Writers of this process queue on the writer's mutex, so the database itself is seldom busy
    // (a checkpoint); the time-out covers that.
    sqlite3_busy_timeout(db, 5000);
    // Each change is in the write-ahead log before its reply goes out, so a stopped or killed
    // server keeps all it answered; nothing waits for the disk, so only a crash of the machine
    // could lose or damage the data folder (fine for tests). The setting belongs to each
    // connection.
    sqlite3_exec(db, "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
    // A REPLACE that drops the old row of a node fires the row's delete trigger, so that the
    // usage its triggers keep counts each file once.
    sqlite3_exec(db, "PRAGMA recursive_triggers=ON", nullptr, nullptr, nullptr);
    return db;
}

// Kept statements go first: SQLite refuses to close a connection that still has unfinalized ones.
// A statement in use is not in `idle`, so no Statement may outlive its connection.
void closeConnection(Store::Connection& connection) {
    for (auto& kept : connection.idle)
        for (sqlite3_stmt* stmt : kept.second) sqlite3_finalize(stmt);
    connection.idle.clear();
    sqlite3_close(connection.db);
    connection.db = nullptr;
}

}  // namespace

Store::Store(const std::string& path) : path_(path) {
    // Opened as shared, since db() returns it to any thread that has no current request of this
    // store.
    own_.db = openConnection(path, true);
    // The log (kept by the file from then on) lets reading requests go on while one request writes.
    exec("PRAGMA journal_mode=WAL;");
    // The tables must exist before the checks below, which take a failing SELECT as the sign of a
    // missing column.
    execOn(own_.db, kSchema);
    // A data folder an older server kept has no personal-space switch yet: everyone's is on.
    if (sqlite3_exec(own_.db, "SELECT personalSpace FROM users LIMIT 0", nullptr, nullptr, nullptr) != SQLITE_OK)
        execOn(own_.db, "ALTER TABLE users ADD COLUMN personalSpace INTEGER NOT NULL DEFAULT 1;");
    // Nor the scan's verdict of the nodes: every node is clean.
    if (sqlite3_exec(own_.db, "SELECT virusStatus FROM nodes LIMIT 0", nullptr, nullptr, nullptr) != SQLITE_OK)
        execOn(own_.db, "ALTER TABLE nodes ADD COLUMN virusStatus INTEGER NOT NULL DEFAULT 0;");
    // The usage of a data folder an older server kept, or one whose triggers came later, counted
    // afresh.
    execOn(own_.db,
           "BEGIN IMMEDIATE; DELETE FROM usage; INSERT INTO usage(ownerId, bytes, files) SELECT ownerId,"
           " SUM(size), COUNT(*) FROM nodes WHERE type = 1 AND trashed = 0 GROUP BY ownerId; COMMIT;");
}

// All requests must have ended by now, as their connections are closed here as well.
Store::~Store() {
    for (auto& connection : all_) closeConnection(*connection);
    closeConnection(own_);
}

// SQLite allocates the message, so it is copied and then released with sqlite3_free before the
// throw.
void Store::execOn(sqlite3* db, const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::string message = error ? error : "unknown";
        sqlite3_free(error);
        throw std::runtime_error("sqlite: " + message);
    }
}

// Does not pass through beforeWrite, so a caller that changes rows takes a guard first, as wipe
// does.
void Store::exec(const char* sql) { execOn(db(), sql); }

// Inside a request of this store the answer is the request's connection, otherwise the store's
// own. Since a Guard may create a request, fetch the handle after taking the guard; one fetched
// before could belong to another connection, outside the span. Comparing the store's address keeps
// two stores in one process apart.
sqlite3* Store::db() const {
    const Request* request = tCurrent;
    if (request != nullptr && &request->store_ == this) return request->connection_->db;
    return const_cast<sqlite3*>(own_.db);
}

// The connection released last is handed out first, with the statements it has kept. The pool has
// no upper limit: it grows to the largest number of requests that were alive at once.
Store::Connection* Store::acquire() {
    {
        std::lock_guard<std::mutex> hold(poolMutex_);
        if (!free_.empty()) {
            Connection* connection = free_.back();
            free_.pop_back();
            return connection;
        }
    }
    // Opened without the pool's lock, so a slow open does not hold up threads that take or return
    // connections. all_ owns the connection, while free_ holds plain pointers to the idle ones.
    auto made = std::make_unique<Connection>();
    made->db = openConnection(path_, false);
    std::lock_guard<std::mutex> hold(poolMutex_);
    all_.push_back(std::move(made));
    return all_.back().get();
}

// The connection must have no open transaction, or the next request would inherit it; ~Request
// sees to that before it calls this.
void Store::release(Connection* connection) {
    std::lock_guard<std::mutex> hold(poolMutex_);
    free_.push_back(connection);
}

// Remembers the request that was current before, so that requests can nest on one thread, for
// example for two stores.
Store::Request::Request(Store& store, Access access)
    : store_(store), connection_(store.acquire()), access_(access), outer_(tCurrent) {
    tCurrent = this;
}

Store::Request::~Request() {
    // Spans always end before their request; one left open by a fault is taken back.
    if (depth_ > 0) {
        // However many guards were counted, 1 makes the decrement in end reach 0, so the rollback
        // really happens.
        depth_ = 1;
        store_.end(*this, false);
    }
    // Restored before the connection is returned, so this thread no longer resolves to a
    // connection that another may take.
    tCurrent = outer_;
    store_.release(connection_);
}

// False after a failed commit or a call of failSpan. A span rolled back because of an exception
// does not set the flag; there the exception itself tells the caller.
bool Store::Request::committed() const { return !failed_; }

void Store::begin(Request& request, bool reading) {
    // Decided by the outermost guard for the whole span. A request with read access gets a reading
    // span whatever the guard asked for.
    request.spanReads_ = reading || request.access_ == Access::kRead;
    if (!request.spanReads_) {
        // The mutex comes before BEGIN IMMEDIATE, so writers in this process wait here without a
        // limit and do not run into SQLite's busy time-out. It stays locked until end.
        writer_.lock();
        request.writing_ = true;
        try {
            execOn(request.connection_->db, "BEGIN IMMEDIATE");
        } catch (...) {
            // Without a transaction there will be no call of end for this span, so the mutex has
            // to be released here.
            request.writing_ = false;
            writer_.unlock();
            throw;
        }
    } else {
        // A deferred transaction reads one snapshot, taken by its first read, and takes no lock
        // that a writer waits for.
        execOn(request.connection_->db, "BEGIN");
    }
}

// Closes one level. With two nested guards the count goes from 2 to 1 and nothing else happens;
// the outer one brings it to 0 and settles the span. `keep` from an inner guard is therefore
// ignored: if its exception is caught before the outer guard ends, the inner changes stay. Use a
// Transaction to undo just a part.
void Store::end(Request& request, bool keep) {
    if (--request.depth_ > 0) return;
    sqlite3* db = request.connection_->db;
    // A request that has failed once keeps none of its later changes either.
    if (request.failed_) keep = false;
    // Reported through the flag and not thrown, since this runs inside destructors. committed()
    // lets the caller find out before it answers.
    if (keep && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        std::cerr << "testcloud: a commit failed, its changes are taken back: " << sqlite3_errmsg(db) << std::endl;
        request.failed_ = true;
        keep = false;
    }
    // Some errors make SQLite roll back by itself, and a second ROLLBACK would then fail.
    // Autocommit is 0 just while a transaction is still open.
    if (!keep && sqlite3_get_autocommit(db) == 0) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    // Released after the commit or rollback, so the next writer does not meet this one's database
    // lock.
    if (request.writing_) {
        request.writing_ = false;
        writer_.unlock();
    }
}

// Remembers how many exceptions are in flight now. The destructor compares with that number, so a
// guard made during the unwinding of another exception can still commit.
Store::Guard::Guard(Store& store, bool reading) : uncaught_(std::uncaught_exceptions()) {
    Request* current = tCurrent;
    if (current == nullptr || &current->store_ != &store) {
        // A thread without a request of this store gets one for the guard's lifetime. It goes away
        // after the guard's destructor has ended the span.
        own_ = std::make_unique<Request>(store, Access::kWrite);
        current = own_.get();
    }
    request_ = current;
    // Only the first guard opens a transaction; the others just raise the count and take over its
    // kind, reading or writing.
    if (request_->depth_++ == 0) {
        try {
            store.begin(*request_, reading);
        } catch (...) {
            // The destructor will not run after this throw. With the count back at 0, ~Request
            // does not try to end a span that never began.
            request_->depth_ = 0;
            throw;
        }
    }
}

// More exceptions in flight than at the start means the scope is left by a throw, so the span is
// not kept.
Store::Guard::~Guard() { request_->store_.end(*request_, std::uncaught_exceptions() <= uncaught_); }

// Null for the store's own connection, so its statements are not cached. The idle lists have no
// lock and rely on a connection serving one request at a time.
Store::Connection* Store::connectionOf(sqlite3* db) {
    Request* request = tCurrent;
    return request != nullptr && request->connection_->db == db ? request->connection_ : nullptr;
}

// Called for each changing statement as it is prepared. A connection that is not the current
// request's gets null, and SQLite commits the statement by itself unless a transaction is open
// there. Inside a write span null means the change is covered already. Outside any span, the
// returned guard makes the statement a span of its own.
std::unique_ptr<Store::Guard> Store::beforeWrite(sqlite3* db) {
    Request* request = tCurrent;
    if (request == nullptr || request->connection_->db != db) return nullptr;
    // A reading span does not hold the writer's mutex, so a change in it would bypass the queue.
    // The exception lets the caller repeat the work with write access.
    if (request->access_ == Access::kRead || (request->depth_ > 0 && request->spanReads_)) throw WriteNeeded();
    if (request->depth_ > 0) return nullptr;
    return std::unique_ptr<Guard>(new Guard(request->store_, false));
}

// Only sets a mark; end reads it when the outermost guard finishes and then rolls back. Without a
// current request it does nothing.
void Store::failSpan() {
    if (tCurrent != nullptr) tCurrent->failed_ = true;
}

void Store::wipe() {
    // Puts all the deletes into one span, so other connections see the store either full or
    // emptied.
    auto guard = lock();
    // Tables and triggers stay, so the store can be filled again at once. With the counters gone,
    // nextId starts from 1 again. `usage` is cleared after `nodes`, whose delete trigger still
    // updates it.
    exec(
        "DELETE FROM counters; DELETE FROM users; DELETE FROM teamspaces; DELETE FROM teammembers;"
        " DELETE FROM groups; DELETE FROM groupmembers; DELETE FROM tokens; DELETE FROM nodes;"
        " DELETE FROM contents; DELETE FROM versions; DELETE FROM uploads; DELETE FROM parts; DELETE FROM "
        "downloads; DELETE FROM shares; DELETE FROM sharemails; DELETE FROM links; DELETE FROM linknodes;"
        " DELETE FROM approvalflows; DELETE FROM messages; DELETE FROM announcements; DELETE FROM teamattributes;"
        " DELETE FROM acls; DELETE FROM favorites; DELETE FROM tasks; DELETE FROM virusapplies;"
        " DELETE FROM usage; DELETE FROM departments; DELETE FROM departmentmembers; DELETE FROM mailjournal;");
}

// The first call for a name returns 1, the next 2. The guard covers both statements, so no other
// writer can raise the counter between them. Within a larger span the step is undone with it, and
// the number can come up again. With read access the insert throws WriteNeeded.
int64_t Store::nextId(const std::string& counter) {
    auto guard = lock();
    Statement up(
        db(),
        "INSERT INTO counters(name, value) VALUES(?, 1) ON CONFLICT(name) DO UPDATE SET value = value + 1");
    up.bind(1, counter).run();
    Statement get(db(), "SELECT value FROM counters WHERE name = ?");
    get.bind(1, counter);
    get.step();
    return get.integer(0);
}

// The guard comes first, so the savepoint lies inside a span and does not become a transaction of
// its own. Nested ones share the name "part"; SQLite takes the latest savepoint of that name,
// which is right as long as they end in reverse order.
Transaction::Transaction(Store& store) : store_(store), guard_(store.lock()) { store_.exec("SAVEPOINT part"); }

Transaction::~Transaction() {
    if (done_) return;
    try {
        // Undoes the changes but leaves the savepoint in place; the RELEASE after it removes it.
        store_.exec("ROLLBACK TO part");
        store_.exec("RELEASE part");
    } catch (const std::exception& e) {
        // Then the whole span is taken back when it ends, and the request fails.
        std::cerr << "testcloud: a part of a change could not be taken back: " << e.what() << std::endl;
        Store::failSpan();
    }
}

// Merges the part into the span around it. Nothing is lasting until the outermost guard commits,
// and a rollback there still undoes this part.
void Transaction::commit() {
    store_.exec("RELEASE part");
    // Set after the RELEASE, so if that throws, the destructor still tries to roll back.
    done_ = true;
}

}  // namespace testcloud
