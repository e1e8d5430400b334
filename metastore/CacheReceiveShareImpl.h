#pragma once
// The shared-with-me cache on "cacheShare2Me8.1.db" in the per-user folder, table tb_S2M_v5.
#include <atomic>
#include <boost/thread/mutex.hpp>
#include <boost/thread/thread.hpp>
#include <mutex>
#include <string>

#include "metastore/CacheReceiveShare.h"
#include "metastore/CacheStore.h"

class UserContext;

class CacheReceiveShareImpl : public CacheReceiveShare, private Metastore::CacheDb {
public:
    // The cache of the signed-in user's context on its per-user folder; null when memory runs out.
    static CacheReceiveShare* create(UserContext* context, const std::wstring& userFolder);

    // Opens (creating folder, file, table and root row, or bringing an older table to this
    // layout) the database in userFolder, a Windows path. A failure is logged and leaves an
    // object whose statements fail.
    CacheReceiveShareImpl(UserContext* context, const std::wstring& userFolder);
    // Interrupts the worker and waits for it (and so for the refresh it runs and the one waiting).
    ~CacheReceiveShareImpl() override;

    int listPage(const ShareNodeRef& folder, std::vector<ShareNode>& out, const PageParam& page,
                 int64_t& count) override;
    int getSharePathRoot(const int64_t& ownerId, std::set<int64_t>& ids) override;
    int getShareFileId(const int64_t& ownerId, const int64_t& parentId, std::set<int64_t>& ids) override;
    int getShareNode(int64_t id, int64_t ownerId, ShareNode& out) override;
    int flushShareCache(const ShareNodeRef& folder, bool synchronous) override;

    // The ORDER BY clause of a page: type first, then the last order entry (by default stime
    // DESC), names in the PINYIN collation; false for a field that is no column of the table or
    // a direction other than ASC or DESC (any case), which never reach the statement.
    static bool makeOrder(const PageParam& page, std::string& order);

private:
    CacheReceiveShareImpl(const CacheReceiveShareImpl&) = delete;
    CacheReceiveShareImpl& operator=(const CacheReceiveShareImpl&) = delete;

    void createS2MTable(const std::wstring& userFolder);
    void createRoot();
    int saveCache(const ShareNodeRef& folder);
    void saveCacheAsync();
    int saveResult(const ShareNodeRef& folder, const std::vector<ShareNode>& entries);
    int updateCount(int64_t ownerId, int64_t folderId, int64_t count);
    void postGone(const ShareNodeRef& folder);

    UserContext* context_;
    std::mutex requestMutex_;
    ShareNodeRef current_;
    ShareNodeRef pending_;
    boost::thread worker_;
    std::atomic<bool> synchronous_;
};
