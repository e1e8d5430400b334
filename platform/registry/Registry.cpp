#include "platform/registry/Registry.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/knownfolders/KnownFolders.h"
#include "platform/registry/RegistryClasses.h"
#include "platform/text/Text.h"
#include "platform/win/Handle.h"
#include "platform/win/LastError.h"

namespace {

const LONG kRegistryIoFailed = 1016;  // ERROR_REGISTRY_IO_FAILED
const int64_t kRootKey = 1;
const size_t kMaxKeyNameLength = 255;
const size_t kMaxValueNameLength = 16383;

enum class Hive { CurrentUser, LocalMachine };

std::string hiveFile(Hive hive) {
    const char* moved = std::getenv("ZIVRA_REGISTRY_DIR");
    std::string folder;
    if (moved != nullptr && *moved != '\0')
        folder = moved;
    else
        folder =
            hive == Hive::CurrentUser ? zplat::userDataFolder() + "/registry" : "/var/lib/zivra/registry";
    return folder + (hive == Hive::CurrentUser ? "/HKCU.db" : "/HKLM.db");
}

// The folders above a store file that are missing, each created with the mode given (the
// process's umask may narrow it further, never widen it).
void makeFolders(const std::string& path, mode_t mode) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0) return;
    std::string parent = path.substr(0, slash);
    struct stat st;
    if (stat(parent.c_str(), &st) == 0) return;
    makeFolders(parent, 0755);
    mkdir(parent.c_str(), mode);
}

// The user's hive holds the user's settings: it and its folder are the owner's alone from the
// start (SQLite gives its journal files the mode of the store). The machine hive is readable by
// all, as on Windows, and writable by its owner alone. An existing user store left wider by an
// earlier build is narrowed; a link in the store's place is not opened through.
bool prepareStoreFile(const std::string& path, Hive hive) {
    const bool user = hive == Hive::CurrentUser;
    makeFolders(path, user ? 0700 : 0755);
    const char* moved = std::getenv("ZIVRA_REGISTRY_DIR");
    if (user && (moved == nullptr || *moved == '\0')) {
        // The user's own registry folder is narrowed too; a folder named by the environment may be
        // shared with other things and is left as it is.
        const std::string folder = path.substr(0, path.rfind('/'));
        struct stat st;
        if (lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
            (st.st_mode & 077) != 0) {
            chmod(folder.c_str(), 0700);
        }
    }
    const mode_t mode = user ? 0600 : 0644;
    const int fd = open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) return errno != ELOOP;  // a store that cannot be created is reported by SQLite
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid()) {
        const mode_t wanted = user ? 0600 : (st.st_mode & 0644);
        if ((st.st_mode & 07777) != wanted) fchmod(fd, wanted);
    }
    close(fd);
    return true;
}

LONG errorOfSqlite(int rc) {
    switch (rc & 0xFF) {
        case SQLITE_OK:
        case SQLITE_DONE:
        case SQLITE_ROW:
            return ERROR_SUCCESS;
        case SQLITE_READONLY:
        case SQLITE_PERM:
        case SQLITE_AUTH:
        case SQLITE_CANTOPEN:
            return ERROR_ACCESS_DENIED;
        case SQLITE_FULL:
            return ERROR_DISK_FULL;
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return ERROR_LOCK_VIOLATION;
        case SQLITE_NOMEM:
            return ERROR_NOT_ENOUGH_MEMORY;
        default:
            return kRegistryIoFailed;
    }
}

// Prepared statements kept per connection and text, so that the frequent lookups (each part of a
// key path, a value) are not parsed anew every time. A connection's are forgotten before it closes.
struct KeptStatement {
    sqlite3_stmt* stmt;
    bool inUse;
};
std::mutex& keptMutex() {
    static std::mutex* m = new std::mutex;
    return *m;
}
std::map<std::pair<sqlite3*, const char*>, KeptStatement>& keptStatements() {
    static auto* kept = new std::map<std::pair<sqlite3*, const char*>, KeptStatement>;
    return *kept;
}
// finalize: false after a fork, where the statements belong to the parent's connection.
void forgetStatements(sqlite3* db, bool finalize) {
    std::lock_guard<std::mutex> lock(keptMutex());
    auto& kept = keptStatements();
    for (auto it = kept.begin(); it != kept.end();) {
        if (it->first.first != db) {
            ++it;
            continue;
        }
        if (finalize) sqlite3_finalize(it->second.stmt);
        it = kept.erase(it);
    }
}

// One statement for the time it is in scope: the connection's kept one for that text, or (while
// that one is in use) one of its own, finalized at the end.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) {
        {
            std::lock_guard<std::mutex> lock(keptMutex());
            auto it = keptStatements().find({db, sql});
            if (it != keptStatements().end() && !it->second.inUse) {
                it->second.inUse = true;
                stmt_ = it->second.stmt;
                key_ = it->first;
                kept_ = true;
                rc_ = SQLITE_OK;
                return;
            }
        }
        rc_ = sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr);
        if (rc_ != SQLITE_OK) return;
        std::lock_guard<std::mutex> lock(keptMutex());
        if (keptStatements().emplace(std::make_pair(db, sql), KeptStatement{stmt_, true}).second) {
            key_ = {db, sql};
            kept_ = true;
        }
    }
    ~Statement() {
        if (!kept_) {
            sqlite3_finalize(stmt_);
            return;
        }
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
        std::lock_guard<std::mutex> lock(keptMutex());
        auto it = keptStatements().find(key_);
        if (it != keptStatements().end()) it->second.inUse = false;
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    bool ok() const { return rc_ == SQLITE_OK; }
    int prepareResult() const { return rc_; }
    Statement& bind(int i, int64_t v) {
        sqlite3_bind_int64(stmt_, i, v);
        return *this;
    }
    Statement& bind(int i, const std::string& text) {
        sqlite3_bind_text(stmt_, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& bindBlob(int i, const void* data, size_t size) {
        sqlite3_bind_blob(stmt_, i, size == 0 ? "" : data, static_cast<int>(size), SQLITE_TRANSIENT);
        return *this;
    }
    int step() { return sqlite3_step(stmt_); }
    int64_t integer(int col) { return sqlite3_column_int64(stmt_, col); }
    bool isNull(int col) { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }
    std::string text(int col) {
        const unsigned char* t = sqlite3_column_text(stmt_, col);
        return t ? std::string(reinterpret_cast<const char*>(t),
                               static_cast<size_t>(sqlite3_column_bytes(stmt_, col)))
                 : std::string();
    }
    std::string blob(int col) {
        const void* b = sqlite3_column_blob(stmt_, col);
        int n = sqlite3_column_bytes(stmt_, col);
        return b ? std::string(static_cast<const char*>(b), static_cast<size_t>(n)) : std::string();
    }

private:
    sqlite3_stmt* stmt_ = nullptr;
    int rc_;
    bool kept_ = false;
    std::pair<sqlite3*, const char*> key_{nullptr, nullptr};
};

// The store of one hive in this process: one connection, opened on first use (again after a
// fork or a move of ZIVRA_REGISTRY_DIR) and used under a mutex.
class HiveStore {
public:
    explicit HiveStore(Hive hive) : hive_(hive) {}

    std::mutex& mutex() { return mutex_; }

    // The connection, or null with the error; the caller holds the mutex.
    sqlite3* open(LONG& error) {
        std::string path = hiveFile(hive_);
        if (db_ != nullptr && (pid_ != getpid() || path != path_)) {
            // A connection must not cross a fork; the child leaves the parent's one alone.
            forgetStatements(db_, pid_ == getpid());
            if (pid_ == getpid()) sqlite3_close_v2(db_);
            db_ = nullptr;
        }
        if (db_ != nullptr) return db_;
        if (!prepareStoreFile(path, hive_)) {
            error = ERROR_ACCESS_DENIED;
            return nullptr;
        }
        sqlite3* db = nullptr;
        int rc = sqlite3_open_v2(path.c_str(), &db,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
        if (rc != SQLITE_OK) {
            sqlite3_close_v2(db);
            db = nullptr;
            // A machine store that only an administrator may change can still be read.
            rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX, nullptr);
            if (rc != SQLITE_OK) {
                sqlite3_close_v2(db);
                error = ERROR_FILE_NOT_FOUND;  // nothing stored there: every key is missing
                return nullptr;
            }
        }
        sqlite3_busy_timeout(db, 15000);
        sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
        if (!sqlite3_db_readonly(db, "main")) {
            rc = sqlite3_exec(
                db,
                "BEGIN IMMEDIATE;"
                "CREATE TABLE IF NOT EXISTS keys(id INTEGER PRIMARY KEY, parent INTEGER NOT NULL,"
                " name TEXT NOT NULL, folded TEXT NOT NULL, written INTEGER NOT NULL,"
                " UNIQUE(parent, folded));"
                "CREATE TABLE IF NOT EXISTS vals(key INTEGER NOT NULL, name TEXT NOT NULL,"
                " folded TEXT NOT NULL, type INTEGER NOT NULL, data BLOB NOT NULL,"
                " UNIQUE(key, folded));"
                "INSERT OR IGNORE INTO keys(id, parent, name, folded, written) VALUES(1, 0, '', '', 0);"
                "COMMIT;",
                nullptr, nullptr, nullptr);
            if (rc != SQLITE_OK) {
                sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
                sqlite3_close_v2(db);
                error = errorOfSqlite(rc);
                return nullptr;
            }
        }
        db_ = db;
        pid_ = getpid();
        path_ = path;
        return db_;
    }

    void reset() {
        if (db_ != nullptr) forgetStatements(db_, pid_ == getpid());
        if (db_ != nullptr && pid_ == getpid()) sqlite3_close_v2(db_);
        db_ = nullptr;
    }

private:
    Hive hive_;
    std::mutex mutex_;
    sqlite3* db_ = nullptr;
    pid_t pid_ = 0;
    std::string path_;
};

HiveStore& store(Hive hive) {
    static HiveStore* currentUser = new HiveStore(Hive::CurrentUser);
    static HiveStore* localMachine = new HiveStore(Hive::LocalMachine);
    return hive == Hive::CurrentUser ? *currentUser : *localMachine;
}

class RegistryKey : public zplat::HandleObject {
public:
    RegistryKey(Hive hive, int64_t id, REGSAM access, std::wstring path)
        : hive(hive), id(id), access(access), path(std::move(path)) {}
    Hive hive;
    int64_t id;
    REGSAM access;
    std::wstring path;  // below the hive, parts joined by "\", as first opened
};

// What a key handle stands for.
struct KeyRef {
    Hive hive;
    int64_t id;
    REGSAM access;
    std::wstring path;
};

LONG resolveKey(HKEY key, KeyRef& ref) {
    if (key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE) {
        ref.hive = key == HKEY_CURRENT_USER ? Hive::CurrentUser : Hive::LocalMachine;
        ref.id = kRootKey;
        ref.access = KEY_ALL_ACCESS;
        ref.path.clear();
        return ERROR_SUCCESS;
    }
    std::shared_ptr<RegistryKey> k = zplat::lookupHandleAs<RegistryKey>(reinterpret_cast<HANDLE>(key));
    if (!k) return ERROR_INVALID_HANDLE;
    ref.hive = k->hive;
    ref.id = k->id;
    ref.access = k->access;
    ref.path = k->path;
    return ERROR_SUCCESS;
}

std::wstring joinedPath(const std::wstring& base, const std::vector<std::wstring>& parts) {
    std::wstring path = base;
    for (const std::wstring& part : parts) path += (path.empty() ? L"" : L"\\") + part;
    return path;
}

// ZIVRA_REGISTRY_DENY_WRITE: keys whose writes are refused with 5, as the access rules of a machine
// refuse them to an account: "HKLM\\SOFTWARE;HKCU\\SOFTWARE\\Halvern" (a hive alone denies the
// whole hive). A key is denied when it is one of them or lies below one.
bool writeDenied(Hive hive, const std::wstring& path) {
    const char* setting = std::getenv("ZIVRA_REGISTRY_DENY_WRITE");
    if (setting == nullptr || *setting == '\0') return false;
    std::wstring key = std::wstring(hive == Hive::CurrentUser ? L"HKCU" : L"HKLM") + (path.empty() ? L"" : L"\\" + path);
    for (wchar_t& c : key) c = zplat::foldCase(c);
    std::wstring list = zplat::utf8ToWide(setting);
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(L';', start);
        if (end == std::wstring::npos) end = list.size();
        std::wstring rule = list.substr(start, end - start);
        start = end + 1;
        while (!rule.empty() && rule.back() == L'\\') rule.pop_back();
        if (rule.rfind(L"HKEY_LOCAL_MACHINE", 0) == 0) rule = L"HKLM" + rule.substr(18);
        if (rule.rfind(L"HKEY_CURRENT_USER", 0) == 0) rule = L"HKCU" + rule.substr(17);
        for (wchar_t& c : rule) c = zplat::foldCase(c);
        if (rule.empty()) continue;
        if (key == rule || (key.size() > rule.size() && key.compare(0, rule.size(), rule) == 0 && key[rule.size()] == L'\\'))
            return true;
    }
    return false;
}

constexpr REGSAM kWriteAccess = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK;

std::string folded(const std::wstring& name) {
    std::wstring f = name;
    for (wchar_t& c : f) c = zplat::foldCase(c);
    return zplat::wideToUtf8(f);
}

std::vector<std::wstring> splitKeyPath(LPCWSTR subKey) {
    std::vector<std::wstring> parts;
    if (subKey == nullptr) return parts;
    std::wstring path = subKey;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find(L'\\', start);
        if (end == std::wstring::npos) end = path.size();
        if (end > start) parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

bool sameName(const std::wstring& a, const wchar_t* b) {
    std::wstring x = a, y = b;
    for (wchar_t& c : x) c = zplat::foldCase(c);
    for (wchar_t& c : y) c = zplat::foldCase(c);
    return x == y;
}

// The 32- and 64-bit views are one store: a "Wow6432Node" step right below a hive's SOFTWARE key
// names the key without it.
std::vector<std::wstring> withoutWow64Step(const std::wstring& base, std::vector<std::wstring> parts) {
    if (base.empty() && parts.size() >= 2 && sameName(parts[0], L"SOFTWARE") && sameName(parts[1], L"Wow6432Node"))
        parts.erase(parts.begin() + 1);
    else if (sameName(base, L"SOFTWARE") && !parts.empty() && sameName(parts[0], L"Wow6432Node"))
        parts.erase(parts.begin());
    return parts;
}

bool keyExists(sqlite3* db, int64_t id) {
    Statement s(db, "SELECT 1 FROM keys WHERE id = ?");
    return s.bind(1, id).step() == SQLITE_ROW;
}

// The walk from a key (?1) down a path in one statement: ?2 holds the folded parts, each followed by
// a backslash (no part holds one). The row whose rest is empty is the key the path names; a missing
// part leaves no such row.
#define ZIVRA_WALK_SQL                                                                                   \
    "WITH RECURSIVE w(id, rest) AS (SELECT ?1, ?2 UNION ALL"                                             \
    " SELECT k.id, substr(w.rest, instr(w.rest, char(92)) + 1) FROM w JOIN keys k"                       \
    " ON k.parent = w.id AND k.folded = substr(w.rest, 1, instr(w.rest, char(92)) - 1) WHERE w.rest <> '')"

// The parts in the form the walk statement takes; false when a part is too long for a key name.
bool walkPath(const std::vector<std::wstring>& parts, std::string& path) {
    path.clear();
    for (const std::wstring& part : parts) {
        if (part.size() > kMaxKeyNameLength) return false;
        path += folded(part);
        path += '\\';
    }
    return true;
}

// Walks from a key down the parts; creates missing keys when asked. 0, 2 or a store error.
LONG walk(sqlite3* db, int64_t from, const std::vector<std::wstring>& parts, bool create, int64_t& id,
          bool& created) {
    id = from;
    created = false;
    std::string path;
    if (!create && !parts.empty() && walkPath(parts, path)) {
        // Only looking: the whole path in one read.
        Statement find(db, ZIVRA_WALK_SQL " SELECT id FROM w WHERE rest = ''");
        if (!find.ok()) return errorOfSqlite(find.prepareResult());
        const int rc = find.bind(1, from).bind(2, path).step();
        if (rc == SQLITE_DONE) return ERROR_FILE_NOT_FOUND;
        if (rc != SQLITE_ROW) return errorOfSqlite(rc);
        id = find.integer(0);
        return ERROR_SUCCESS;
    }
    for (const std::wstring& part : parts) {
        if (part.size() > kMaxKeyNameLength) return ERROR_INVALID_PARAMETER;
        std::string f = folded(part);
        Statement find(db, "SELECT id FROM keys WHERE parent = ? AND folded = ?");
        if (!find.ok()) return errorOfSqlite(find.prepareResult());
        int rc = find.bind(1, id).bind(2, f).step();
        if (rc == SQLITE_ROW) {
            id = find.integer(0);
            continue;
        }
        if (rc != SQLITE_DONE) return errorOfSqlite(rc);
        if (!create) return ERROR_FILE_NOT_FOUND;
        Statement insert(db, "INSERT INTO keys(parent, name, folded, written) VALUES(?, ?, ?, ?)");
        if (!insert.ok()) return errorOfSqlite(insert.prepareResult());
        struct timespec now;
        clock_gettime(CLOCK_REALTIME, &now);
        int64_t written =
            static_cast<int64_t>(now.tv_sec) * 10000000 + now.tv_nsec / 100 + 116444736000000000ll;
        rc = insert.bind(1, id).bind(2, zplat::wideToUtf8(part)).bind(3, f).bind(4, written).step();
        if (rc != SQLITE_DONE) return errorOfSqlite(rc);
        id = sqlite3_last_insert_rowid(db);
        created = true;
    }
    return ERROR_SUCCESS;
}

// A write transaction that rolls back unless committed.
class WriteTransaction {
public:
    explicit WriteTransaction(sqlite3* db) : db_(db) {
        rc_ = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    }
    ~WriteTransaction() {
        if (rc_ == SQLITE_OK && !done_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    WriteTransaction(const WriteTransaction&) = delete;
    WriteTransaction& operator=(const WriteTransaction&) = delete;
    LONG begun() const { return errorOfSqlite(rc_); }
    LONG commit() {
        int rc = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
        done_ = rc == SQLITE_OK;
        return errorOfSqlite(rc);
    }

private:
    sqlite3* db_;
    int rc_;
    bool done_ = false;
};

bool isText(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

// Stored form of value data: texts as UTF-8 (their zeros included), everything else as bytes.
std::string storedData(DWORD type, const BYTE* data, DWORD size) {
    if (data == nullptr || size == 0) return std::string();
    if (!isText(type)) return std::string(reinterpret_cast<const char*>(data), size);
    std::wstring units(size / sizeof(wchar_t), L'\0');
    std::memcpy(&units[0], data, units.size() * sizeof(wchar_t));
    return zplat::wideToUtf8(units);
}

std::string callerData(DWORD type, const std::string& stored) {
    if (!isText(type)) return stored;
    std::wstring units = zplat::utf8ToWide(stored);
    return std::string(reinterpret_cast<const char*>(units.data()), units.size() * sizeof(wchar_t));
}

// Copies value data out with the size rules of the registry calls.
LONG copyData(const std::string& bytes, LPBYTE data, LPDWORD dataSize) {
    DWORD needed = static_cast<DWORD>(bytes.size());
    if (data == nullptr) {
        if (dataSize != nullptr) *dataSize = needed;
        return ERROR_SUCCESS;
    }
    if (dataSize == nullptr) return ERROR_INVALID_PARAMETER;
    if (*dataSize < needed) {
        *dataSize = needed;
        return ERROR_MORE_DATA;
    }
    if (needed > 0) std::memcpy(data, bytes.data(), needed);
    *dataSize = needed;
    return ERROR_SUCCESS;
}

// One read transaction over the statements of a reading call: the store is locked and checked once
// for them all, not once for each statement. Without it (the store busy) each statement reads on
// its own, as before.
class ReadTransaction {
public:
    explicit ReadTransaction(sqlite3* db) : db_(db) {
        Statement begin(db_, "BEGIN");
        begun_ = begin.ok() && begin.step() == SQLITE_DONE;
    }
    ~ReadTransaction() {
        if (!begun_) return;
        Statement commit(db_, "COMMIT");
        if (!commit.ok() || commit.step() != SQLITE_DONE) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    ReadTransaction(const ReadTransaction&) = delete;
    ReadTransaction& operator=(const ReadTransaction&) = delete;

private:
    sqlite3* db_;
    bool begun_ = false;
};

// Reading: the statements (the key's check among them) share one read transaction. Lookup: a
// single-statement read, in a transaction only where the handle's key is checked first. OwnCheck:
// a single-statement read that tells a deleted key itself.
enum class Calls { Writing, Reading, Lookup, OwnCheck };

// Runs one call on the store of a key: resolves the handle, opens the store, checks the key.
template <class Body>
LONG onKey(HKEY key, REGSAM needed, Body body, Calls calls = Calls::Writing) {
    KeyRef ref;
    LONG error = resolveKey(key, ref);
    if (error != ERROR_SUCCESS) return error;
    if (needed != 0 && (ref.access & needed) != needed) return ERROR_ACCESS_DENIED;
    if ((needed & kWriteAccess) != 0 && writeDenied(ref.hive, ref.path)) return ERROR_ACCESS_DENIED;
    HiveStore& hive = store(ref.hive);
    std::lock_guard<std::mutex> lock(hive.mutex());
    sqlite3* db = hive.open(error);
    if (db == nullptr) return error;
    if (calls == Calls::OwnCheck) return body(db, ref);
    std::optional<ReadTransaction> reading;
    if (calls == Calls::Reading || (calls == Calls::Lookup && ref.id != kRootKey)) reading.emplace(db);
    if (ref.id != kRootKey && !keyExists(db, ref.id)) return ERROR_KEY_DELETED;
    return body(db, ref);
}

LONG returnError(LONG error) {
    SetLastError(static_cast<DWORD>(error));
    return error;
}

// Deletes a key and everything below it (the key itself too unless keepKey).
LONG deleteTree(sqlite3* db, int64_t id, bool keepKey) {
    const char* valuesSql =
        "WITH RECURSIVE t(id) AS (SELECT ? UNION ALL SELECT k.id FROM keys k JOIN t ON k.parent = t.id)"
        " DELETE FROM vals WHERE key IN (SELECT id FROM t)";
    const char* keysSql =
        "WITH RECURSIVE t(id) AS (SELECT ? UNION ALL SELECT k.id FROM keys k JOIN t ON k.parent = t.id)"
        " DELETE FROM keys WHERE id IN (SELECT id FROM t) AND (id <> ? OR ? = 0)";
    Statement values(db, valuesSql);
    int rc = values.bind(1, id).step();
    if (rc != SQLITE_DONE) return errorOfSqlite(rc);
    Statement keys(db, keysSql);
    rc = keys.bind(1, id).bind(2, id).bind(3, keepKey ? 1 : 0).step();
    if (rc != SQLITE_DONE) return errorOfSqlite(rc);
    return ERROR_SUCCESS;
}

}  // namespace

LONG RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD, REGSAM access, PHKEY result) {
    if (result == nullptr) return returnError(ERROR_INVALID_PARAMETER);
    *result = nullptr;
    if (zplat::registry::isClassesKey(key)) return returnError(zplat::registry::classesOpen(key, subKey, access, result));
    return returnError(onKey(key, 0, [&](sqlite3* db, const KeyRef& ref) {
        int64_t id;
        bool created;
        const std::vector<std::wstring> parts = withoutWow64Step(ref.path, splitKeyPath(subKey));
        LONG error = walk(db, ref.id, parts, false, id, created);
        if (error != ERROR_SUCCESS) return error;
        const std::wstring path = joinedPath(ref.path, parts);
        if ((access & kWriteAccess) != 0 && writeDenied(ref.hive, path)) return static_cast<LONG>(ERROR_ACCESS_DENIED);
        *result = reinterpret_cast<HKEY>(
            zplat::registerHandle(std::make_shared<RegistryKey>(ref.hive, id, access, path)));
        return static_cast<LONG>(ERROR_SUCCESS);
    }, Calls::Lookup));
}

LONG RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD, LPWSTR, DWORD, REGSAM access, LPSECURITY_ATTRIBUTES,
                     PHKEY result, LPDWORD disposition) {
    if (result == nullptr) return returnError(ERROR_INVALID_PARAMETER);
    *result = nullptr;
    if (zplat::registry::isClassesKey(key))
        return returnError(zplat::registry::classesCreate(key, subKey, access, result, disposition));
    return returnError(onKey(key, 0, [&](sqlite3* db, const KeyRef& ref) {
        std::vector<std::wstring> parts = withoutWow64Step(ref.path, splitKeyPath(subKey));
        const std::wstring path = joinedPath(ref.path, parts);
        if (writeDenied(ref.hive, path)) return static_cast<LONG>(ERROR_ACCESS_DENIED);
        int64_t id;
        bool created = false;
        LONG error = walk(db, ref.id, parts, false, id, created);
        if (error == ERROR_FILE_NOT_FOUND) {
            if (!(ref.access & KEY_CREATE_SUB_KEY)) return static_cast<LONG>(ERROR_ACCESS_DENIED);
            WriteTransaction transaction(db);
            if (transaction.begun() != ERROR_SUCCESS) return transaction.begun();
            error = walk(db, ref.id, parts, true, id, created);  // again: another process may have been first
            if (error != ERROR_SUCCESS) return error;
            error = transaction.commit();
        }
        if (error != ERROR_SUCCESS) return error;
        if (disposition != nullptr) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
        *result = reinterpret_cast<HKEY>(
            zplat::registerHandle(std::make_shared<RegistryKey>(ref.hive, id, access, path)));
        return static_cast<LONG>(ERROR_SUCCESS);
    }));
}

LONG RegCloseKey(HKEY key) {
    if (key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE || key == HKEY_CLASSES_ROOT)
        return returnError(ERROR_SUCCESS);
    if (zplat::registry::isClassesKey(key)) {
        CloseHandle(reinterpret_cast<HANDLE>(key));
        return returnError(ERROR_SUCCESS);
    }
    if (!zplat::lookupHandleAs<RegistryKey>(reinterpret_cast<HANDLE>(key)))
        return returnError(ERROR_INVALID_HANDLE);
    CloseHandle(reinterpret_cast<HANDLE>(key));
    return returnError(ERROR_SUCCESS);
}

LONG RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD dataSize) {
    if (data != nullptr && dataSize == nullptr) return returnError(ERROR_INVALID_PARAMETER);
    if (zplat::registry::isClassesKey(key))
        return returnError(zplat::registry::classesQueryValue(key, valueName, type, data, dataSize));
    return returnError(onKey(key, KEY_QUERY_VALUE, [&](sqlite3* db, const KeyRef& ref) {
        // The key and its value in one read: no row, the key is gone; no type, the value is missing.
        Statement s(db,
                    "SELECT v.type, v.data FROM keys k LEFT JOIN vals v ON v.key = k.id AND v.folded = ?2"
                    " WHERE k.id = ?1");
        if (!s.ok()) return errorOfSqlite(s.prepareResult());
        const int rc = s.bind(1, ref.id).bind(2, folded(valueName ? valueName : L"")).step();
        if (rc == SQLITE_DONE) return static_cast<LONG>(ERROR_KEY_DELETED);
        if (rc != SQLITE_ROW) return errorOfSqlite(rc);
        if (s.isNull(0)) return static_cast<LONG>(ERROR_FILE_NOT_FOUND);
        const DWORD storedType = static_cast<DWORD>(s.integer(0));
        if (type != nullptr) *type = storedType;
        return copyData(callerData(storedType, s.blob(1)), data, dataSize);
    }, Calls::OwnCheck));
}

LONG RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD, DWORD type, const BYTE* data, DWORD dataSize) {
    if (data == nullptr && dataSize != 0) return returnError(ERROR_INVALID_PARAMETER);
    std::wstring name = valueName ? valueName : L"";
    if (name.size() > kMaxValueNameLength) return returnError(ERROR_INVALID_PARAMETER);
    if (zplat::registry::isClassesKey(key))
        return returnError(zplat::registry::classesSetValue(key, valueName, type, data, dataSize));
    return returnError(onKey(key, KEY_SET_VALUE, [&](sqlite3* db, const KeyRef& ref) {
        WriteTransaction transaction(db);
        if (transaction.begun() != ERROR_SUCCESS) return transaction.begun();
        if (ref.id != kRootKey && !keyExists(db, ref.id)) return static_cast<LONG>(ERROR_KEY_DELETED);
        std::string stored = storedData(type, data, dataSize);
        // The first spelling of a name stays; the order of first writes is the order of listing.
        Statement s(db,
                    "INSERT INTO vals(key, name, folded, type, data) VALUES(?, ?, ?, ?, ?)"
                    " ON CONFLICT(key, folded) DO UPDATE SET type = excluded.type, data = excluded.data");
        if (!s.ok()) return errorOfSqlite(s.prepareResult());
        int rc = s.bind(1, ref.id)
                     .bind(2, zplat::wideToUtf8(name))
                     .bind(3, folded(name))
                     .bind(4, static_cast<int64_t>(type))
                     .bindBlob(5, stored.data(), stored.size())
                     .step();
        if (rc != SQLITE_DONE) return errorOfSqlite(rc);
        return transaction.commit();
    }));
}

LONG RegDeleteValueW(HKEY key, LPCWSTR valueName) {
    if (zplat::registry::isClassesKey(key)) return returnError(zplat::registry::classesDeleteValue(key, valueName));
    return returnError(onKey(key, KEY_SET_VALUE, [&](sqlite3* db, const KeyRef& ref) {
        Statement s(db, "DELETE FROM vals WHERE key = ? AND folded = ?");
        if (!s.ok()) return errorOfSqlite(s.prepareResult());
        int rc = s.bind(1, ref.id).bind(2, folded(valueName ? valueName : L"")).step();
        if (rc != SQLITE_DONE) return errorOfSqlite(rc);
        return static_cast<LONG>(sqlite3_changes(db) > 0 ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
    }));
}

LONG RegDeleteKeyW(HKEY key, LPCWSTR subKey) {
    if (subKey == nullptr) return returnError(ERROR_INVALID_PARAMETER);
    if (zplat::registry::isClassesKey(key)) return returnError(zplat::registry::classesDeleteKey(key, subKey));
    std::vector<std::wstring> parts = splitKeyPath(subKey);
    if (parts.empty()) return returnError(ERROR_ACCESS_DENIED);  // a hive root or the key itself
    return returnError(onKey(key, 0, [&](sqlite3* db, const KeyRef& ref) {
        parts = withoutWow64Step(ref.path, parts);
        if (writeDenied(ref.hive, joinedPath(ref.path, parts))) return static_cast<LONG>(ERROR_ACCESS_DENIED);
        WriteTransaction transaction(db);
        if (transaction.begun() != ERROR_SUCCESS) return transaction.begun();
        int64_t id;
        bool created;
        LONG error = walk(db, ref.id, parts, false, id, created);
        if (error != ERROR_SUCCESS) return error;
        Statement children(db, "SELECT 1 FROM keys WHERE parent = ? LIMIT 1");
        if (children.bind(1, id).step() == SQLITE_ROW) return static_cast<LONG>(ERROR_ACCESS_DENIED);
        error = deleteTree(db, id, false);
        if (error != ERROR_SUCCESS) return error;
        return transaction.commit();
    }));
}

LONG RegDeleteKeyExW(HKEY key, LPCWSTR subKey, REGSAM, DWORD) { return RegDeleteKeyW(key, subKey); }

LONG RegDeleteTreeW(HKEY key, LPCWSTR subKey) {
    if (zplat::registry::isClassesKey(key)) return returnError(zplat::registry::classesDeleteTree(key, subKey));
    std::vector<std::wstring> parts = splitKeyPath(subKey);
    return returnError(onKey(key, parts.empty() ? KEY_SET_VALUE : 0, [&](sqlite3* db, const KeyRef& ref) {
        parts = withoutWow64Step(ref.path, parts);
        if (writeDenied(ref.hive, joinedPath(ref.path, parts))) return static_cast<LONG>(ERROR_ACCESS_DENIED);
        WriteTransaction transaction(db);
        if (transaction.begun() != ERROR_SUCCESS) return transaction.begun();
        int64_t id;
        bool created;
        LONG error = walk(db, ref.id, parts, false, id, created);
        if (error != ERROR_SUCCESS) return error;
        error = deleteTree(db, id, parts.empty() || id == kRootKey);
        if (error != ERROR_SUCCESS) return error;
        return transaction.commit();
    }));
}

LONG RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameLength, LPDWORD, LPWSTR keyClass,
                   LPDWORD classLength, LPFILETIME lastWriteTime) {
    if (name == nullptr || nameLength == nullptr) return returnError(ERROR_INVALID_PARAMETER);
    if (zplat::registry::isClassesKey(key)) {
        if (classLength != nullptr) *classLength = 0;
        return returnError(zplat::registry::classesEnumKey(key, index, name, nameLength, lastWriteTime));
    }
    return returnError(onKey(key, KEY_ENUMERATE_SUB_KEYS, [&](sqlite3* db, const KeyRef& ref) {
        Statement s(
            db,
            "SELECT name, written FROM keys WHERE parent = ? AND id <> 1 ORDER BY folded LIMIT 1 OFFSET ?");
        if (!s.ok()) return errorOfSqlite(s.prepareResult());
        int rc = s.bind(1, ref.id).bind(2, static_cast<int64_t>(index)).step();
        if (rc == SQLITE_DONE) return static_cast<LONG>(ERROR_NO_MORE_ITEMS);
        if (rc != SQLITE_ROW) return errorOfSqlite(rc);
        std::wstring found = zplat::utf8ToWide(s.text(0));
        if (*nameLength < found.size() + 1) return static_cast<LONG>(ERROR_MORE_DATA);
        wmemcpy(name, found.c_str(), found.size() + 1);
        *nameLength = static_cast<DWORD>(found.size());
        if (keyClass != nullptr && classLength != nullptr && *classLength > 0) keyClass[0] = L'\0';
        if (classLength != nullptr) *classLength = 0;
        if (lastWriteTime != nullptr) {
            uint64_t t = static_cast<uint64_t>(s.integer(1));
            lastWriteTime->dwLowDateTime = static_cast<DWORD>(t & 0xFFFFFFFFu);
            lastWriteTime->dwHighDateTime = static_cast<DWORD>(t >> 32);
        }
        return static_cast<LONG>(ERROR_SUCCESS);
    }, Calls::Reading));
}

LONG RegEnumValueW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameLength, LPDWORD, LPDWORD type, LPBYTE data,
                   LPDWORD dataSize) {
    if (name == nullptr || nameLength == nullptr) return returnError(ERROR_INVALID_PARAMETER);
    if (data != nullptr && dataSize == nullptr) return returnError(ERROR_INVALID_PARAMETER);
    if (zplat::registry::isClassesKey(key))
        return returnError(zplat::registry::classesEnumValue(key, index, name, nameLength, type, data, dataSize));
    return returnError(onKey(key, KEY_QUERY_VALUE, [&](sqlite3* db, const KeyRef& ref) {
        Statement s(db, "SELECT name, type, data FROM vals WHERE key = ? ORDER BY rowid LIMIT 1 OFFSET ?");
        if (!s.ok()) return errorOfSqlite(s.prepareResult());
        int rc = s.bind(1, ref.id).bind(2, static_cast<int64_t>(index)).step();
        if (rc == SQLITE_DONE) return static_cast<LONG>(ERROR_NO_MORE_ITEMS);
        if (rc != SQLITE_ROW) return errorOfSqlite(rc);
        std::wstring found = zplat::utf8ToWide(s.text(0));
        DWORD storedType = static_cast<DWORD>(s.integer(1));
        if (*nameLength < found.size() + 1) return static_cast<LONG>(ERROR_MORE_DATA);
        LONG error = copyData(callerData(storedType, s.blob(2)), data, dataSize);
        if (error != ERROR_SUCCESS) return error;
        wmemcpy(name, found.c_str(), found.size() + 1);
        *nameLength = static_cast<DWORD>(found.size());
        if (type != nullptr) *type = storedType;
        return static_cast<LONG>(ERROR_SUCCESS);
    }, Calls::Reading));
}

namespace zplat {
std::string registryHiveFile(HKEY hive) {
    if (hive == HKEY_CURRENT_USER) return hiveFile(Hive::CurrentUser);
    if (hive == HKEY_LOCAL_MACHINE) return hiveFile(Hive::LocalMachine);
    return std::string();
}

bool registryHiveWritable(HKEY hive) {
    std::string path = registryHiveFile(hive);
    if (path.empty()) return false;
    // The store itself when it exists, else the folder that would be made to hold it.
    for (;;) {
        if (faccessat(AT_FDCWD, path.c_str(), F_OK, AT_EACCESS) == 0)
            return faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
        size_t slash = path.rfind('/');
        if (slash == std::string::npos || slash == 0) return faccessat(AT_FDCWD, "/", W_OK, AT_EACCESS) == 0;
        path.resize(slash);
    }
}

void reopenRegistry() {
    for (Hive hive : {Hive::CurrentUser, Hive::LocalMachine}) {
        HiveStore& s = store(hive);
        std::lock_guard<std::mutex> lock(s.mutex());
        s.reset();
    }
}
}  // namespace zplat
