/*
 * Answers thumbnail requests from a SQLite table and fills that table from one background thread.
 * A request that finds no row puts its key into pending_; the worker takes the whole set over as
 * working_, downloads key by key and posts a notification for each success. A download asks the
 * server for an address, checks it, fetches into a side file, checks the bytes, moves the file
 * into place and records the row last. dbMutex_ guards the database and queueMutex_ the queue
 * sets, failure times and flags; the two are not held together, and neither is held during a
 * network call.
 */
#include "metastore/ThumbMgrImpl.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "cloudwire/client/RestClient.h"
#include "cloudwire/model/Configure.h"
#include "common/foundation/CLogAssist.h"
#include "common/foundation/CppSQLite3Exception.h"
#include "common/foundation/CppSQLite3Query.h"
#include "common/foundation/CppSQLiteUtility.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/ResultCodes.h"
#include "common/foundation/Utility.h"
#include "common/session/ConfigureMgr.h"
#include "common/session/ConnectionGuarder.h"
#include "common/session/NetworkMgr.h"
#include "common/session/NotifyMgr.h"
#include "common/session/NotifyMsg.h"
#include "common/session/UserContext.h"
#include "common/session/UserContextMgr.h"
#include "metastore/CacheLog.h"
#include "metastore/CacheStore.h"
#include "metastore/ThumbImage.h"
#include "platform/clock/Clock.h"
#include "platform/fs/FileSystem.h"
#include "platform/win/Handle.h"

using resultcode::kInvalidArgument;
using resultcode::kSqlFailed;

namespace {

const char* const kModule = "ThumbMgr";
const char* const kTable = "tb_thumb";
const char* const kDbFile = "thumbInfo.db";

// A function-local static is built on first use, so the lock is ready even for a call made during
// static initialisation.
std::mutex& instanceMutex() {
    static std::mutex mutex;
    return mutex;
}

const Metastore::CacheLog kLog(kModule, "ThumbMgrImpl");

std::string lower(std::string text) {
    // The lambda takes unsigned char because std::tolower is undefined for negative values other
    // than EOF.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// The scheme (lower case) and host (lower case, without user part and port) of an address;
// false when it has no "scheme://host".
bool splitAddress(const std::string& url, std::string& scheme, std::string& host) {
    const size_t colon = url.find("://");
    if (colon == std::string::npos || colon == 0) return false;
    scheme = lower(url.substr(0, colon));
    std::string authority = url.substr(colon + 3);
    // The path is cut off before the user part is looked for, so an "@" inside a path or query
    // cannot be mistaken for its end. With no delimiter, find_first_of gives npos and the whole
    // rest is kept.
    authority = authority.substr(0, authority.find_first_of("/?#\\"));
    const size_t at = authority.rfind('@');
    if (at != std::string::npos) authority = authority.substr(at + 1);
    // An IPv6 literal contains colons itself, so it ends at its bracket and not at the first
    // colon. The brackets stay part of the host.
    if (!authority.empty() && authority[0] == '[') {
        const size_t close = authority.find(']');
        if (close == std::string::npos) return false;
        host = authority.substr(0, close + 1);
    } else {
        // Cuts the port: "user@Host:8443/t" has become "Host:8443" by now and ends as "host".
        host = authority.substr(0, authority.find(':'));
    }
    host = lower(host);
    return !host.empty();
}

// Reads at most limit + 1 bytes of the file; false when it cannot be read.
bool readFileBytes(const std::wstring& path, int64_t limit, std::string& bytes) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    bytes.clear();
    std::vector<char> block(64 * 1024);
    bool ok = true;
    // The limit is tested before each 64 KB block, which bounds the memory used to the limit plus
    // one block.
    while (static_cast<int64_t>(bytes.size()) <= limit) {
        DWORD read = 0;
        if (!ReadFile(file, block.data(), static_cast<DWORD>(block.size()), &read, nullptr)) {
            ok = false;
            break;
        }
        // A successful read of zero bytes is the end of the file.
        if (read == 0) break;
        bytes.append(block.data(), read);
    }
    CloseHandle(file);
    return ok;
}

}  // namespace

// --- The process-wide instance ----------------------------------------------------------------

std::unique_ptr<ThumbMgr> ThumbMgr::instance_;

// The base class has no data besides the static instance_, so its copy operations have nothing to
// carry over.
ThumbMgr::ThumbMgr() {}
ThumbMgr::ThumbMgr(const ThumbMgr&) {}
ThumbMgr& ThumbMgr::operator=(const ThumbMgr&) { return *this; }
ThumbMgr::~ThumbMgr() {}

ThumbMgr* ThumbMgr::getInstance() {
    std::lock_guard<std::mutex> guard(instanceMutex());
    if (!instance_) {
        // A constructor that throws leaves instance_ empty: the caller gets null and the next call
        // tries again.
        try {
            instance_.reset(new ThumbMgrImpl());
        } catch (...) {
            instance_.reset();
        }
    }
    return instance_.get();
}

void ThumbMgr::releaseInstance() {
    std::unique_ptr<ThumbMgr> ending;
    {
        std::lock_guard<std::mutex> guard(instanceMutex());
        // instance_ is already null when the old object ends, so a getInstance on another thread
        // can make a new one meanwhile. Pointers handed out earlier must not be used after this.
        ending.swap(instance_);
    }
    // Its destructor waits for the worker, outside the lock that getInstance takes.
}

// Ends the worker but keeps the instance: recorded thumbnails are still answered, new ones are no
// longer queued. The instance lock is held until the worker has ended, so getInstance waits that
// long too.
void ThumbMgrImpl::stopInstanceWorker() {
    std::lock_guard<std::mutex> guard(instanceMutex());
    if (instance_) static_cast<ThumbMgrImpl*>(instance_.get())->stopWorker();
}

// --- Construction -------------------------------------------------------------------------------

ThumbMgrImpl::ThumbMgrImpl() : context_(nullptr), running_(false), closed_(false) {
    UserContextMgr* registry = UserContextMgr::getInstance();
    init(registry ? registry->getDefaultUserContext() : nullptr);
}

ThumbMgrImpl::ThumbMgrImpl(UserContext* context) : context_(nullptr), running_(false), closed_(false) {
    init(context);
}

void ThumbMgrImpl::init(UserContext* context) {
    context_ = context;
    if (context_) {
        Configure settings;
        if (ConfigureMgr* configure = context_->getConfigureMgr()) configure->copyConfigure(settings);
        // The user's id is part of the folder, which keeps the files and the table of different
        // users apart.
        folder_ = wstringToAnsi(settings.UserDataPath) + "\\" + std::to_string(context_->id.id) + "\\";
    }
    // The trailing backslash matters: file names are appended to folder_ directly. Without a
    // context the folder is just this relative one.
    folder_ += "thumb\\";
    const std::wstring wide = ansiToWString(folder_);
    if (!isPathExist(wide)) createDirectories(wide);
    createTable();
}

ThumbMgrImpl::~ThumbMgrImpl() {
    // The worker uses db_ and the queue members, so it has to end before the store is closed and
    // the members are destroyed.
    stopWorker();
    Metastore::closeStore(db_);
}

// Failures are logged and not passed on, so a store that cannot be opened does not keep the object
// from being constructed.
void ThumbMgrImpl::createTable() {
    boost::mutex::scoped_lock guard(dbMutex_);
    try {
        Metastore::openStore(db_, ansiToWString(folder_), ansiToWString(folder_ + kDbFile));
        Metastore::createTable(
            db_, kTable,
            formatString("CREATE TABLE %s ( %s VARCHAR PRIMARY KEY NOT NULL, %s VARCHAR, %s VARCHAR);",
                         kTable, "key", "fileName", "dest"),
            "tb_thumb_idx1", "key");
    } catch (const CppSQLite3Exception& e) {
        kLog.failure("createTable", e);
    } catch (...) {
        kLog.unknown("createTable");
    }
}

// --- Names --------------------------------------------------------------------------------------

std::string ThumbMgrImpl::makeKey(int64_t ownerId, int64_t nodeId, bool large) {
    // Owner 7, node 42, large gives "7_42_1". The same text is the table key, the queue entry and
    // the text of the notification, and getThumbPathAsync splits it at "_" into three parts, so
    // the form must change in both places together.
    return std::to_string(ownerId) + "_" + std::to_string(nodeId) + "_" + (large ? "1" : "0");
}

std::string ThumbMgrImpl::makeFileName(int64_t ownerId, int64_t nodeId, bool large) {
    // The name ends in .jpg for every accepted format; the real one shows only in the bytes.
    return std::to_string(ownerId) + "_" + std::to_string(nodeId) + (large ? "_l.jpg" : "_s.jpg");
}

// Hosts must be equal, so a subdomain of the server does not pass. The port is not compared, nor
// is the scheme of the configured address. A server address that cannot be split refuses every
// thumbnail.
bool ThumbMgrImpl::isAllowedAddress(const std::string& url, const std::wstring& serverAddress) {
    std::string scheme, host, serverScheme, serverHost;
    if (!splitAddress(url, scheme, host) || scheme != "https") return false;
    if (!splitAddress(wstringToUtf8(serverAddress), serverScheme, serverHost)) return false;
    return host == serverHost;
}

// --- Download -----------------------------------------------------------------------------------

int ThumbMgrImpl::download(int64_t ownerId, int64_t nodeId, bool large) {
    try {
        // An exception becomes a result code here, so the worker marks this one key as failed and
        // goes on with the rest of its batch.
        return fetch(ownerId, nodeId, large);
    } catch (...) {
        CLogAssist::WriteLog(kLog.function("download"), __LINE__, kModule, loglevel::kError,
                             resultcode::kFailed, "%s", "thumbnail download failed unexpectedly");
        return resultcode::kFailed;
    }
}

int ThumbMgrImpl::fetch(int64_t ownerId, int64_t nodeId, bool large) {
    if (!context_) return resultcode::kFailed;
    NetworkMgr* network = context_->getNetworkMgr();
    if (!network) return resultcode::kFailed;
    const int kind = RestClient_Plain;
    RestClient* client = network->getRestClient(kind);
    if (!client) return resultcode::kOutOfMemory;
    // Lives to the end of the method and so spans both requests made with this client.
    ConnectionGuarder guard(context_, client);

    // The same side is requested from the server and later used as the box for the placement.
    const int box = large ? kLargeBox : kSmallBox;
    std::string url;
    int result = client->getThumbUrl(ownerId, nodeId, box, box, url);
    if (result != 0) return result;

    // The address comes from a reply: only the configured server, and only over TLS, is asked.
    Configure settings;
    // Copied afresh for each download, so a changed server address counts from the next one on.
    if (ConfigureMgr* configure = context_->getConfigureMgr()) configure->copyConfigure(settings);
    if (!isAllowedAddress(url, settings.StorageServerURL)) {
        CLogAssist::WriteLog(kLog.function("download"), __LINE__, kModule, loglevel::kError, kInvalidArgument,
                             "thumbnail address of %s refused: not https on the server's host",
                             makeKey(ownerId, nodeId, large).c_str());
        return kInvalidArgument;
    }

    // Fetched beside the thumbnail and put in place only when it is a picture, so that a bad reply
    // never replaces a good thumbnail.
    const std::string fileName = makeFileName(ownerId, nodeId, large);
    const std::string target = folder_ + fileName;
    // In the same folder as the target, so that the move below is a rename within one volume.
    const std::string fetched = target + ".new";
    const std::wstring fetchedWide = ansiToWString(fetched);
    result = client->downloadByUrl(url, fetched, kMaxBytes);
    if (result != 0) {
        // A failed transfer may have left part of the file behind.
        DeleteFileW(fetchedWide.c_str());
        return result;
    }
    std::string bytes;
    if (!readFileBytes(fetchedWide, kMaxBytes, bytes) || ThumbImage::formatOf(bytes) == ThumbImage::None) {
        DeleteFileW(fetchedWide.c_str());
        CLogAssist::WriteLog(kLog.function("download"), __LINE__, kModule, loglevel::kError, kInvalidArgument,
                             "thumbnail of %s refused: not an image",
                             makeKey(ownerId, nodeId, large).c_str());
        return kInvalidArgument;
    }
    if (!MoveFileExW(fetchedWide.c_str(), ansiToWString(target).c_str(), MOVEFILE_REPLACE_EXISTING)) {
        DeleteFileW(fetchedWide.c_str());
        return resultcode::kLocalWriteFailed;
    }
    // The row comes last, so it never names a file that was not yet put in place. If recording
    // fails, the file stays but getShowPath finds no row, and a later request fetches it again.
    return addThumbInfo(makeKey(ownerId, nodeId, large), fileName, ThumbImage::placement(bytes, box));
}

// --- The table ----------------------------------------------------------------------------------

int ThumbMgrImpl::addThumbInfo(const std::string& key, const std::string& fileName, const std::string& dest) {
    boost::mutex::scoped_lock guard(dbMutex_);
    try {
        // REPLACE goes by the primary key, so a repeated download overwrites its row. dest carries
        // quotes of its own, as in '0,9,72,63', and would end the SQL literal early if it were
        // inserted as it is.
        const std::string sql = formatString(
            "REPLACE INTO %s (%s,%s,%s) VALUES ('%s','%s','%s')", kTable, "key", "fileName", "dest",
            CppSQLiteUtility::formatSqlStr(key).c_str(), CppSQLiteUtility::formatSqlStr(fileName).c_str(),
            CppSQLiteUtility::formatSqlStr(dest).c_str());
        kLog.modify("addThumbInfo", db_.execDML(sql.c_str()), sql);
        return 0;
    } catch (const CppSQLite3Exception& e) {
        kLog.failure("addThumbInfo", e);
    } catch (...) {
        kLog.unknown("addThumbInfo");
    }
    return kSqlFailed;
}

std::string ThumbMgrImpl::getShowPath(std::string key) {
    boost::mutex::scoped_lock guard(dbMutex_);
    try {
        const std::string sql =
            formatString("SELECT %s, %s FROM %s WHERE %s = '%s' LIMIT 0, 1", "fileName", "dest", kTable,
                         "key", CppSQLiteUtility::formatSqlStr(key).c_str());
        CppSQLite3Query q = db_.execQuery(sql.c_str());
        // An empty answer means no row, but a database error below gives the same, so getThumbPath
        // treats both as a miss.
        if (q.eof()) return std::string();
        // The row holds the bare file name and folder_ is added here. The file part gets its
        // quotes now, while dest was stored with them: file='...7_42_l.jpg' dest='0,9,72,63'. Only
        // the row is consulted, not the disk.
        return "file='" + folder_ + q.getStringField(0, "") + "' dest=" + q.getStringField(1, "");
    } catch (const CppSQLite3Exception& e) {
        kLog.failure("getShowPath", e);
    } catch (...) {
        kLog.unknown("getShowPath");
    }
    return std::string();
}

// --- The queue and the worker -------------------------------------------------------------------

std::wstring ThumbMgrImpl::getThumbPath(int64_t ownerId, int64_t nodeId, bool large) {
    const std::string key = makeKey(ownerId, nodeId, large);
    // Done before queueMutex_ is taken, so that callers do not wait for the database while holding
    // the queue.
    const std::string answer = getShowPath(key);
    if (answer.empty()) {
        boost::mutex::scoped_lock guard(queueMutex_);
        auto failed = failedAt_.find(key);
        // During the pause after a failure the row gets an empty answer and nothing is queued, so
        // a list that keeps repainting does not repeat a failing request each time.
        if (failed != failedAt_.end() && zplat::clockNowMs() - failed->second < kRetryPauseMs) {
            return std::wstring();
        }
        // The pause is over: the mark goes, and the key may be tried again.
        if (failed != failedAt_.end()) failedAt_.erase(failed);
        // A key that is being fetched now is not fetched a second time.
        if (!closed_ && working_.count(key) == 0) {
            // A set, so many rows asking for the same thumbnail make one entry.
            pending_.insert(key);
            if (!running_) {
                // Set under the lock before the thread exists, so a second caller cannot start
                // another worker.
                running_ = true;
                // Joining with queueMutex_ held cannot block for long: the worker clears running_
                // in its last locked section and does not take the lock again.
                if (worker_.joinable()) worker_.join();  // the previous one has ended
                worker_ = boost::thread([this] { getThumbPathAsync(); });
            }
        }
    }
    return ansiToWString(answer);
}

void ThumbMgrImpl::getThumbPathAsync() {
    try {
        for (;;) {
            std::vector<std::string> batch;
            {
                boost::mutex::scoped_lock guard(queueMutex_);
                // The test for an empty queue and the clearing of running_ share one lock. A key
                // added afterwards therefore sees running_ false and starts a new worker, and no
                // key is left waiting without one.
                if (pending_.empty() || closed_) {
                    running_ = false;
                    return;
                }
                // working_ is empty here, since each key of the previous batch was erased after
                // its turn. From now on getThumbPath sees these keys as being fetched, while new
                // ones gather in pending_.
                working_.swap(pending_);
                pending_.clear();
                batch.assign(working_.begin(), working_.end());
            }
            for (const std::string& key : batch) {
                // Lets the interrupt from stopWorker end the loop between two keys and not only
                // after the whole batch.
                boost::this_thread::interruption_point();
                std::vector<std::string> parts;
                splitString(key, parts, "_");
                // Stays the result for a key without exactly three parts, which is then marked as
                // failed like any other.
                int result = kInvalidArgument;
                if (parts.size() == 3) {
                    result = download(std::strtoll(parts[0].c_str(), nullptr, 10),
                                      std::strtoll(parts[1].c_str(), nullptr, 10),
                                      std::strtol(parts[2].c_str(), nullptr, 10) != 0);
                }
                {
                    // The failure time is set and the key leaves working_ under one lock;
                    // otherwise a request in between would find it neither failed nor in work and
                    // queue it at once.
                    boost::mutex::scoped_lock guard(queueMutex_);
                    if (result != 0) failedAt_[key] = zplat::clockNowMs();
                    working_.erase(key);
                }
                // A failure posts nothing: the row would only ask again and queue it again.
                if (result == 0 && context_) {
                    // Posted after the row is written and the lock released, so a window that asks
                    // again right away finds the thumbnail.
                    if (NotifyMgr* notify = context_->getNotifyMgr()) {
                        notify->notify(NotifyMsg(NOTIFY_MSG_THUMB_READY, ansiToWString(key)));
                    }
                }
            }
        }
    } catch (const boost::thread_interrupted&) {
        CLogAssist::WriteLog(kLog.function("getThumbPathAsync"), __LINE__, kModule, loglevel::kEvent,
                             resultcode::kInterrupted, "%s", "getThumbPathAsync interrupt");
    } catch (...) {
        CLogAssist::WriteLog(kLog.function("getThumbPathAsync"), __LINE__, kModule, loglevel::kError,
                             resultcode::kFailed, "%s", "getThumbPathAsync ended by an unexpected failure");
    }
    // Reached only after an exception. Keys left in working_ would count as being fetched for good
    // and never be queued again. pending_ is kept, and the next miss starts a new worker for it.
    boost::mutex::scoped_lock guard(queueMutex_);
    working_.clear();
    running_ = false;
}

void ThumbMgrImpl::stopWorker() {
    {
        boost::mutex::scoped_lock guard(queueMutex_);
        // Not set back anywhere here, so a stopped object queues nothing more.
        closed_ = true;
        pending_.clear();
    }
    // Runs after the lock is released, because the worker needs queueMutex_ to finish and a join
    // under it would never return.
    worker_.interrupt();
    if (worker_.joinable()) worker_.join();
}

// A copy taken under the lock; keys the worker has already taken over are not in it.
std::set<std::string> ThumbMgrImpl::pendingKeys() {
    boost::mutex::scoped_lock guard(queueMutex_);
    return pending_;
}

// True from the moment getThumbPath decides to start the worker, even before the thread runs.
bool ThumbMgrImpl::workerRunning() {
    boost::mutex::scoped_lock guard(queueMutex_);
    return running_;
}
