#pragma once
// The thumbnail cache behind ThumbMgr: the thumb folder of the signed-in user, the table tb_thumb
// of thumbInfo.db, the queue of missing thumbnails and the worker that fetches them. Only pictures
// from the configured server's host over https, of at most kMaxBytes and in an image format the
// lists can show, are stored; a failed key rests kRetryPauseMs before it is fetched again.
#include <boost/thread/mutex.hpp>
#include <boost/thread/thread.hpp>
#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "common/foundation/CppSQLite3DB.h"
#include "metastore/ThumbMgr.h"

class UserContext;

class ThumbMgrImpl : public ThumbMgr {
public:
    static constexpr int kLargeBox = 72;
    static constexpr int kSmallBox = 32;
    // The longest body taken for a thumbnail.
    static constexpr int64_t kMaxBytes = 1024 * 1024;
    // How long a key whose fetch failed is not fetched again (wait clock).
    static constexpr int64_t kRetryPauseMs = 10 * 60 * 1000;

    // For the default context of the registry (none before sign-in).
    ThumbMgrImpl();
    // For the given context (the tests' own).
    explicit ThumbMgrImpl(UserContext* context);
    ~ThumbMgrImpl() override;

    int download(int64_t ownerId, int64_t nodeId, bool large) override;
    std::wstring getThumbPath(int64_t ownerId, int64_t nodeId, bool large) override;
    std::string getShowPath(std::string key) override;
    void getThumbPathAsync() override;

    int addThumbInfo(const std::string& key, const std::string& fileName, const std::string& dest);

    // Ends the worker (waiting for it) and starts none afterwards; the facade calls it for the
    // process-wide instance while the session it uses still exists.
    void stopWorker();
    static void stopInstanceWorker();

    static std::string makeKey(int64_t ownerId, int64_t nodeId, bool large);
    static std::string makeFileName(int64_t ownerId, int64_t nodeId, bool large);
    // True when the address is https on the host of the configured server address.
    static bool isAllowedAddress(const std::string& url, const std::wstring& serverAddress);

    const std::string& thumbFolder() const { return folder_; }
    // The keys waiting for the worker (for the tests).
    std::set<std::string> pendingKeys();
    // True while a worker thread runs.
    bool workerRunning();

private:
    ThumbMgrImpl(const ThumbMgrImpl&) = delete;
    ThumbMgrImpl& operator=(const ThumbMgrImpl&) = delete;

    void init(UserContext* context);
    void createTable();
    int fetch(int64_t ownerId, int64_t nodeId, bool large);

    UserContext* context_;
    std::string folder_;  // ANSI, ends with "\\"
    std::set<std::string> pending_;
    std::set<std::string> working_;
    std::map<std::string, int64_t> failedAt_;  // key -> wait-clock time of its last failure
    boost::mutex dbMutex_;
    CppSQLite3DB db_;
    boost::mutex queueMutex_;
    boost::thread worker_;
    bool running_;
    bool closed_;  // no worker starts any more
};
