#pragma once
// The my-shares and my-links cache on "cacheMyShare8.2.db" in the per-user folder, tables
// tb_MyShare_v4 and tb_MyLink_v4.
#include <atomic>
#include <boost/thread/mutex.hpp>
#include <boost/thread/thread.hpp>
#include <string>

#include "metastore/CacheMyShare.h"
#include "metastore/CacheStore.h"

class UserContext;

class CacheMyShareImpl : public CacheMyShare, private Metastore::CacheDb {
public:
    // The cache of the signed-in user's context on its per-user folder; null when memory runs out.
    static CacheMyShare* create(UserContext* context, const std::wstring& userFolder);

    // Opens (creating folder, file and tables as needed) the database in userFolder, a Windows
    // path. A failure is logged and leaves an object whose statements fail.
    CacheMyShareImpl(UserContext* context, const std::wstring& userFolder);
    // Interrupts the worker and waits for it.
    ~CacheMyShareImpl() override;

    int listMyShare(const std::string& keyword, std::list<MyShareNode>& out, const PageParam& page,
                    int64_t& total) override;
    int flushMyShareCache(bool synchronous) override;
    int listMyLink(const std::string& keyword, std::list<MyShareNode>& out, const PageParam& page,
                   int64_t& total) override;
    int flushMyLinkCache(bool synchronous) override;
    int flushMyShare(const FILE_DIR_INFO& item) override;
    int deleteMyShareRes(const std::list<int64_t>& ids) override;
    int deleteMyLinkRes(const std::list<int64_t>& ids) override;
    bool isMyShareLinkCacheExist() override;

    // The ORDER BY clause: type first, then each entry whose field is a column of the list (the
    // share list skips "linkCount"), names and paths in the PINYIN collation; false for another
    // field or a direction other than ASC or DESC (any case), which never reach the statement.
    static bool makeOrder(const PageParam& page, bool links, std::string& order);
    // The WHERE clause of a keyword, matched literally against the name; empty for none.
    static std::string makeSelection(const std::string& keyword);

private:
    CacheMyShareImpl(const CacheMyShareImpl&) = delete;
    CacheMyShareImpl& operator=(const CacheMyShareImpl&) = delete;

    void createMyShareTable(const std::wstring& userFolder);
    int list(bool links, const std::string& keyword, std::list<MyShareNode>& out, const PageParam& page,
             int64_t& total);
    int flush(bool links, bool synchronous);
    void runPass(bool links);
    // Fetches the whole list; false when any page request failed.
    bool fetch(bool links, std::list<MyShareNode>& nodes);
    void completePath(MyShareNode& node);
    int saveResult(bool links, std::list<MyShareNode>& fetched);
    int saveMyShare(const MyShareNode& node);
    int deleteIds(bool links, const std::list<int64_t>& ids, const char* operation);
    void post(bool links);

    UserContext* context_;
    boost::mutex threadMutex_;
    boost::thread worker_;
    std::atomic<int> running_;
    std::atomic<bool> synchronous_;
};
