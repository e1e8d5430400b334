#pragma once
// The metadata cache on "cacheMetaData8.2.db", table tb_CMD_v3: the local reads and writes here
// and in CacheMetaDataImpl.cpp, the refresh from the server in CacheMetaDataRefresh.cpp.
#include <atomic>
#include <boost/thread/mutex.hpp>
#include <boost/thread/thread.hpp>
#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "common/foundation/CppSQLite3DB.h"
#include "metastore/CacheMetaData.h"

class CacheMetaDataImpl : public CacheMetaData {
public:
    // Opens (creating folder, file, table and root row as needed) the database in folder. A
    // failure is logged and leaves an object whose database operations all fail.
    CacheMetaDataImpl(UserContext* context, const std::wstring& folder, bool ownFiles);
    // Interrupts the worker and waits for it: a page request under way is answered first.
    ~CacheMetaDataImpl() override;

    // --- Local reads ---
    int listPage(int64_t folderId, std::list<FILE_DIR_INFO>& out, const PageParam& page, int64_t& count) override;
    int getAllFileId(int64_t folderId, std::set<int64_t>& ids) override;

    // --- Local writes ---
    int flushFileInfo(const Path& item) override;
    int saveName(const Path& item, const std::wstring& name) override;
    int saveParent(const Path& item, const Path& newParent) override;
    int saveDelete(const Path& item) override;
    int saveCreate(int64_t ownerId, const FILE_DIR_INFO& info) override;

    // --- Refresh from the server ---
    int flushCache(const Path& folder, bool synchronous) override;

    // The ORDER BY clause of a page: the last order entry's field must be a column of the table and
    // its direction ASC or DESC (any case); false for anything else, which never reaches SQL.
    static bool makeOrder(const PageParam& page, std::string& clause);
    // The REPLACE statement that writes one row.
    static std::string replaceStatement(const FILE_DIR_INFO& info, const std::wstring& modifierName);

    // A listing page is 1000 items.
    static constexpr int32_t kPageSize = 1000;

private:
    CacheMetaDataImpl(const CacheMetaDataImpl&) = delete;
    CacheMetaDataImpl& operator=(const CacheMetaDataImpl&) = delete;

    // --- Opening ---
    void createCMDTable(const std::wstring& folder);
    void createRoot();

    // --- Counts (the cache mutex held by the caller; failures logged, -9300) ---
    int addCount(int64_t folderId, int32_t delta);
    int updateCount(int64_t folderId, int64_t count);

    // --- Refresh ---
    // Lists the folder page by page and stores the listing: 0, -9300 or the listing's code.
    int saveCache(const Path& folder, bool synchronous);
    // Compares (background mode) and writes the listing: 0 or -9300.
    int saveResult(const Path& folder, std::list<FILE_DIR_INFO>& listing, bool synchronous);
    // The worker's body: the in-progress folder, then each folder that waited.
    void saveCacheAsync();
    void notifyGone(const Path& folder);

    // Runs one changing statement under the held mutex and logs it.
    int modify(const char* operation, const std::string& sql);

    // --- Pages from the sorted children (the cache mutex held by the caller) ---
    // Fills rows with a page of the folder from its children sorted once for every page in that
    // order, sorting them first when the page lies past the first one; false when the page is
    // better asked of SQL alone (a first page with nothing sorted, or a slice SQL reads its way).
    bool pageOfSortedChildren(int64_t folderId, const std::string& order, const PageParam& page,
                              std::list<FILE_DIR_INFO>& rows);

    UserContext* context_;
    boost::mutex mutex_;  // the connection and the flushed-id list
    CppSQLite3DB db_;
    bool ready_;
    boost::thread worker_;
    boost::mutex handOver_;  // the in-progress and pending folders
    Path inProgress_;
    Path pending_;
    int32_t ownerKind_;  // 0 the signed-in user's own files, 4 any other owner
    std::list<int64_t> flushedIds_;
    // Pages waiting for the mutex. The lock does not hand itself over, so a refresh that let it go
    // between the slices of its reading and took it again at once would keep a waiting page (the
    // UI thread) out until it had read the whole folder; it steps aside while this is above 0.
    std::atomic<int> pagesWaiting_{0};
    // One folder's child ids in one page order. For a page at an offset SQLite keeps and orders
    // every row up to the page's end, so a deep page of a big folder would cost many times the
    // first; sorted once, a page is its own rows read by id. Valid while the file is as it was when sorted: no change on
    // this connection (total_changes) and no commit by another one (data_version).
    struct SortedChildren {
        int64_t folder = -1;
        std::string order;
        int64_t changes = -1;
        int64_t dataVersion = -1;
        std::vector<int64_t> ids;
    };
    SortedChildren sorted_;
};
