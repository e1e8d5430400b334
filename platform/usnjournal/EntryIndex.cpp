/*
 * Keeps a tree of files and folders in memory, keyed by id, with a copy in an SQLite database.
 * Opening either loads rows that a completed earlier walk of the same root left behind, or empties
 * the tables for a new walk. Changes touch memory first and mark their ids as dirty; a commit then
 * writes those ids in one transaction. A separate reader with its own connection turns an id into
 * a path from the committed rows, so it does not see uncommitted changes. The index itself takes
 * no lock, while the reader guards its connection with a mutex.
 */
#include "platform/usnjournal/EntryIndex.h"

#include <unistd.h>

#include <algorithm>

#include "platform/win/LastError.h"

namespace zplat {
namespace usn {
namespace {

// Compared with the stored "format" row. Another value here makes existing databases untrusted and
// empties their rows at the next open, but CREATE TABLE IF NOT EXISTS leaves the columns of an
// existing table as they were.
const char kFormat[] = "1";

// Statements finalised by scope.
class Statement {
public:
    // A failed prepare leaves the pointer null, so test the object before use. Finalising null
    // does nothing.
    Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr); }
    ~Statement() { sqlite3_finalize(stmt_); }
    // A copy would finalise the same statement twice.
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    sqlite3_stmt* get() const { return stmt_; }
    explicit operator bool() const { return stmt_ != nullptr; }

private:
    sqlite3_stmt* stmt_ = nullptr;
};

// SQLite integers are signed, so ids with the top bit set are stored as negative numbers:
// 0xFFFFFFFFFFFFFFFF becomes -1 and fromSql turns it back.
sqlite3_int64 asSql(uint64_t v) { return static_cast<sqlite3_int64>(v); }
uint64_t fromSql(sqlite3_int64 v) { return static_cast<uint64_t>(v); }

// False means that the key is missing or the query failed, and value is then left alone.
bool readInfo(sqlite3* db, const char* key, std::string& value) {
    Statement s(db, "SELECT value FROM info WHERE key = ?1");
    if (!s) return false;
    sqlite3_bind_text(s.get(), 1, key, -1, SQLITE_STATIC);
    if (sqlite3_step(s.get()) != SQLITE_ROW) return false;
    const unsigned char* text = sqlite3_column_text(s.get(), 0);
    // The text belongs to the statement, so it is copied before the statement goes out of scope.
    value = text != nullptr ? reinterpret_cast<const char*>(text) : "";
    return true;
}

bool writeInfo(sqlite3* db, const char* key, const std::string& value) {
    Statement s(db, "INSERT OR REPLACE INTO info(key, value) VALUES(?1, ?2)");
    if (!s) return false;
    sqlite3_bind_text(s.get(), 1, key, -1, SQLITE_STATIC);
    sqlite3_bind_text(s.get(), 2, value.c_str(), -1, SQLITE_TRANSIENT);
    return sqlite3_step(s.get()) == SQLITE_DONE;
}

// SQLITE_OPEN_NOMUTEX leaves out SQLite's own locking of the connection, so two threads must not
// use one at the same time.
sqlite3* openDatabase(const std::string& path) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        // SQLite can hand back a connection even when opening fails, and it still has to be
        // closed.
        sqlite3_close(db);
        return nullptr;
    }
    // Waits up to 15 seconds for a lock held by another connection before a statement fails as
    // busy.
    sqlite3_busy_timeout(db, 15000);
    return db;
}

}  // namespace

EntryIndex::EntryIndex(std::string path) : path_(std::move(path)) {}

EntryIndex::~EntryIndex() {
    if (db_ != nullptr) sqlite3_close(db_);
}

bool EntryIndex::execute(const char* sql) {
    return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// Drops the contents in memory; the database and its connection stay as they are.
void EntryIndex::clearAll() {
    entries_.clear();
    children_.clear();
    dirty_.clear();
    complete_ = false;
}

// ERROR_SUCCESS with trusted false means an empty index that the caller has to fill with a whole
// walk before the first commit.
DWORD EntryIndex::open(const std::string& identity, bool& trusted) {
    trusted = false;
    clearAll();
    // The first failure deletes the database and tries once more with a new one. If that fails as
    // well, db_ is null after the loop and the error is returned.
    for (int attempt = 0; attempt < 2; ++attempt) {
        db_ = openDatabase(path_);
        // Write-ahead logging lets an IndexReader keep reading while a commit writes.
        bool ready = db_ != nullptr && execute("PRAGMA journal_mode=WAL") &&
                     execute("PRAGMA synchronous=NORMAL") &&
                     execute("CREATE TABLE IF NOT EXISTS info(key TEXT PRIMARY KEY, value TEXT)") &&
                     execute(
                         "CREATE TABLE IF NOT EXISTS entry(id INTEGER PRIMARY KEY, parent INTEGER NOT NULL, "
                         "name BLOB NOT NULL, folder INTEGER, size INTEGER, modified INTEGER, "
                         "attributes INTEGER, mode INTEGER, uid INTEGER, gid INTEGER, links INTEGER)") &&
                     execute("PRAGMA cache_size=-32768");
        if (ready) break;
        // A file that is not a database of ours cannot be trusted: start again without it.
        if (db_ != nullptr) sqlite3_close(db_);
        db_ = nullptr;
        unlink(path_.c_str());
        // These belong to the deleted database and must go with it, or its old log could be taken
        // for that of the new file.
        unlink((path_ + "-wal").c_str());
        unlink((path_ + "-shm").c_str());
    }
    if (db_ == nullptr) return ERROR_ACCESS_DENIED;

    std::string format, root, complete;
    // Stored rows count only if the format matches, they describe the same root and a whole walk
    // was committed. A missing row fails its test like a wrong value.
    trusted = readInfo(db_, "format", format) && format == kFormat && readInfo(db_, "root", root) &&
              root == identity && readInfo(db_, "complete", complete) && complete == "1";
    if (trusted) {
        Statement s(
            db_,
            "SELECT id, parent, name, folder, size, modified, attributes, mode, uid, gid, links FROM entry");
        if (!s) {
            trusted = false;
        } else {
            int rc;
            while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
                IndexEntry e;
                uint64_t id = fromSql(sqlite3_column_int64(s.get(), 0));
                e.parent = fromSql(sqlite3_column_int64(s.get(), 1));
                const void* name = sqlite3_column_blob(s.get(), 2);
                // Names are stored as bytes with a length, so one that is not valid UTF-8 comes
                // back unchanged.
                e.name.assign(static_cast<const char*>(name),
                              static_cast<size_t>(sqlite3_column_bytes(s.get(), 2)));
                e.folder = sqlite3_column_int(s.get(), 3) != 0;
                e.size = sqlite3_column_int64(s.get(), 4);
                e.modified = sqlite3_column_int64(s.get(), 5);
                e.attributes = static_cast<DWORD>(sqlite3_column_int64(s.get(), 6));
                e.mode = static_cast<uint32_t>(sqlite3_column_int64(s.get(), 7));
                e.uid = static_cast<uint32_t>(sqlite3_column_int64(s.get(), 8));
                e.gid = static_cast<uint32_t>(sqlite3_column_int64(s.get(), 9));
                e.links = static_cast<uint32_t>(sqlite3_column_int64(s.get(), 10));
                // The root is its own parent and is kept out of the child lists, or walking down
                // from it would never end. This has to come before the next line, which moves the
                // entry away.
                if (id != e.parent) children_[e.parent][e.name] = id;
                entries_.emplace(id, std::move(e));
            }
            // Any end other than SQLITE_DONE means that rows may be missing, so what was loaded is
            // thrown away and the index is rebuilt.
            if (rc != SQLITE_DONE) trusted = false;
        }
    }
    if (trusted) {
        complete_ = true;
        return ERROR_SUCCESS;
    }
    clearAll();
    // Rebuilt from nothing: the old rows go, and the index counts again only once a whole walk is in.
    if (!execute("BEGIN IMMEDIATE") || !execute("DELETE FROM entry") || !execute("DELETE FROM info") ||
        !writeInfo(db_, "format", kFormat) || !writeInfo(db_, "root", identity) || !execute("COMMIT")) {
        // If BEGIN itself failed there is nothing to roll back, and the result is ignored.
        execute("ROLLBACK");
        return ERROR_ACCESS_DENIED;
    }
    return ERROR_SUCCESS;
}

// Writes the changes since the last successful commit, all or nothing. The first commit after a
// rebuild also marks the index as complete, so it must not come before the walk has put in every
// entry.
DWORD EntryIndex::commit() {
    if (db_ == nullptr) return ERROR_INVALID_HANDLE;
    // An incomplete index goes on even with no changes, because the mark still has to be written.
    if (dirty_.empty() && complete_) return ERROR_SUCCESS;
    // Takes the write lock at the start, so a competing writer shows up here and not halfway
    // through the rows.
    if (!execute("BEGIN IMMEDIATE")) return ERROR_LOCK_VIOLATION;
    Statement put(
        db_,
        "INSERT OR REPLACE INTO entry(id, parent, name, folder, size, modified, attributes, mode, uid, gid, "
        "links) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)");
    Statement drop(db_, "DELETE FROM entry WHERE id = ?1");
    bool ok = put && drop;
    // In id order the rows go in one after the other instead of all over the table.
    std::vector<uint64_t> ids(dirty_.begin(), dirty_.end());
    // Compares as signed numbers because that is the order of the table's key: an id with the top
    // bit set is negative there and comes first.
    std::sort(ids.begin(), ids.end(), [](uint64_t a, uint64_t b) { return asSql(a) < asSql(b); });
    for (auto it = ids.begin(); ok && it != ids.end(); ++it) {
        auto e = entries_.find(*it);
        // A dirty id that is no longer in memory was erased, so its row is deleted. If the row had
        // not been written yet, the delete matches nothing and still succeeds.
        sqlite3_stmt* s = e == entries_.end() ? drop.get() : put.get();
        // A statement that has been stepped must be reset before it takes new values.
        sqlite3_reset(s);
        sqlite3_bind_int64(s, 1, asSql(*it));
        if (e != entries_.end()) {
            const IndexEntry& v = e->second;
            sqlite3_bind_int64(s, 2, asSql(v.parent));
            // SQLITE_STATIC avoids a copy; the name stays in entries_, which does not change
            // during this loop.
            sqlite3_bind_blob(s, 3, v.name.data(), static_cast<int>(v.name.size()), SQLITE_STATIC);
            sqlite3_bind_int(s, 4, v.folder ? 1 : 0);
            sqlite3_bind_int64(s, 5, v.size);
            sqlite3_bind_int64(s, 6, v.modified);
            sqlite3_bind_int64(s, 7, v.attributes);
            sqlite3_bind_int64(s, 8, v.mode);
            sqlite3_bind_int64(s, 9, v.uid);
            sqlite3_bind_int64(s, 10, v.gid);
            sqlite3_bind_int64(s, 11, v.links);
        }
        ok = sqlite3_step(s) == SQLITE_DONE;
    }
    // Goes into the same transaction as the rows, so a crash cannot leave the mark without the
    // entries it vouches for.
    if (ok && !complete_) ok = writeInfo(db_, "complete", "1");
    if (!ok || !execute("COMMIT")) {
        execute("ROLLBACK");
        return ERROR_DISK_FULL;  // kept dirty: the next commit tries again
    }
    // Reached only after COMMIT has succeeded, so no change is forgotten before it is stored.
    dirty_.clear();
    complete_ = true;
    return ERROR_SUCCESS;
}

// The pointer leads into the index itself: a put for the same id changes what it shows, and it
// must not be used after that id is erased.
const IndexEntry* EntryIndex::find(uint64_t id) const {
    auto it = entries_.find(id);
    return it == entries_.end() ? nullptr : &it->second;
}

// Returns 0 when the folder or the name is unknown, so 0 cannot also stand for a real child.
uint64_t EntryIndex::childOf(uint64_t folder, const std::string& name) const {
    auto f = children_.find(folder);
    if (f == children_.end()) return 0;
    auto c = f->second.find(name);
    return c == f->second.end() ? 0 : c->second;
}

// Appends everything below a folder, but not the folder itself. The list doubles as the queue: if
// 5 holds 6 and 7, and 7 holds 8, then 6 and 7 are added first and 8 when 7 is reached.
void EntryIndex::subtree(uint64_t folder, std::vector<uint64_t>& ids) const {
    // Starting at the old end keeps ids that the caller already had from being expanded. A
    // position is used because the vector may move as it grows.
    size_t at = ids.size();
    auto add = [&](uint64_t f) {
        auto c = children_.find(f);
        if (c == children_.end()) return;
        for (const auto& child : c->second) ids.push_back(child.second);
    };
    add(folder);
    while (at < ids.size()) add(ids[at++]);
}

void EntryIndex::allIds(std::vector<uint64_t>& ids) const {
    ids.reserve(ids.size() + entries_.size());
    for (const auto& e : entries_) ids.push_back(e.first);
}

// Takes an entry's name out of its parent's child list, and drops the list once it is empty.
void EntryIndex::forgetName(uint64_t id, const IndexEntry& entry) {
    auto f = children_.find(entry.parent);
    if (f == children_.end()) return;
    auto c = f->second.find(entry.name);
    // The name may have passed to another id by now. If 8 was put under the name that 7 had,
    // erasing 7 must leave the name with 8.
    if (c != f->second.end() && c->second == id) f->second.erase(c);
    if (f->second.empty()) children_.erase(f);
}

void EntryIndex::put(uint64_t id, const IndexEntry& entry) {
    auto it = entries_.find(id);
    if (it != entries_.end()) {
        // Must happen before the entry is overwritten, because the old parent and name are what
        // lead to the old place in the child lists.
        if (it->second.parent != entry.parent || it->second.name != entry.name) forgetName(id, it->second);
        it->second = entry;
    } else {
        entries_.emplace(id, entry);
    }
    if (id != entry.parent) children_[entry.parent][entry.name] = id;
    dirty_.insert(id);
}

// Removes this one entry. Children stay in the index, so to remove a whole folder collect them
// with subtree first. An unknown id is ignored and not marked dirty.
void EntryIndex::erase(uint64_t id) {
    auto it = entries_.find(id);
    if (it == entries_.end()) return;
    // Reads the entry, so it has to run before the entry is erased.
    forgetName(id, it->second);
    entries_.erase(it);
    dirty_.insert(id);
}

IndexReader::IndexReader(std::string path) : path_(std::move(path)) {}

IndexReader::~IndexReader() {
    // The statement goes first, because sqlite3_close refuses a connection that still has one.
    sqlite3_finalize(lookup_);
    if (db_ != nullptr) sqlite3_close(db_);
}

// Climbs from id to rootId by parent and returns the names from the top down. For a file b in
// folder a under the root it collects b, a and returns a, b. The root itself gives an empty list
// and true. On failure names is empty.
bool IndexReader::pathOf(uint64_t id, uint64_t rootId, std::vector<std::string>& names, bool& folder) {
    names.clear();
    folder = false;
    // The connection and the prepared look-up are shared by all callers of this reader, so one
    // path is resolved at a time.
    std::lock_guard<std::mutex> lock(mutex_);
    if (db_ == nullptr) {
        // Opened at the first request. If the table does not exist yet the prepare fails and the
        // connection is closed again, so a later call can retry.
        db_ = openDatabase(path_);
        if (db_ == nullptr) return false;
        if (sqlite3_prepare_v2(db_, "SELECT parent, name, folder FROM entry WHERE id = ?1", -1, &lookup_,
                               nullptr) != SQLITE_OK) {
            sqlite3_close(db_);
            db_ = nullptr;
            lookup_ = nullptr;
            return false;
        }
    }
    // One look-up per level, all inside one read transaction so that a rename committed meanwhile
    // cannot mix two states of the tree.
    if (sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) return false;
    bool found = false;
    uint64_t at = id;
    // The limit ends the climb if damaged rows form a loop of parents; the path then counts as not
    // found.
    for (int depth = 0; depth < 4096; ++depth) {
        sqlite3_reset(lookup_);
        sqlite3_bind_int64(lookup_, 1, asSql(at));
        if (sqlite3_step(lookup_) != SQLITE_ROW) break;
        uint64_t parent = fromSql(sqlite3_column_int64(lookup_, 0));
        // Taken on the first step, since it describes the id asked for and not the folders above
        // it.
        if (depth == 0) folder = sqlite3_column_int(lookup_, 2) != 0;
        // Met when the root itself was asked for; from below, the test on parent further down
        // stops the climb one level earlier.
        if (at == rootId) {
            found = true;
            break;
        }
        const void* name = sqlite3_column_blob(lookup_, 1);
        names.emplace_back(static_cast<const char*>(name),
                           static_cast<size_t>(sqlite3_column_bytes(lookup_, 1)));
        if (parent == rootId) {
            found = true;
            break;
        }
        at = parent;
    }
    // A look-up that is not reset would keep its read open beyond the COMMIT.
    sqlite3_reset(lookup_);
    sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    if (!found) {
        names.clear();
        return false;
    }
    // The names were gathered from the bottom up, so they are reversed here.
    std::vector<std::string> downward(names.rbegin(), names.rend());
    names.swap(downward);
    return true;
}

}  // namespace usn
}  // namespace zplat
