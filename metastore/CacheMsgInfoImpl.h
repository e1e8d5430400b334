#pragma once
// The message cache on "cacheMsg8.2.db" in the per-user folder, table tb_msg.
#include <string>

#include "metastore/CacheMsgInfo.h"
#include "metastore/CacheStore.h"

class UserContext;

class CacheMsgInfoImpl : public CacheMsgInfo, private Metastore::CacheDb {
public:
    // Opens (creating folder, file and table as needed) the database in userFolder, a Windows
    // path. A failure is logged and leaves an object whose operations all fail.
    CacheMsgInfoImpl(UserContext* context, const std::wstring& userFolder);
    ~CacheMsgInfoImpl() override;

    int getMsg(int64_t id, std::shared_ptr<MsgNode> node) override;
    int getMsg(const PageParam& page, const std::list<int32_t>& types, std::list<MsgNode>& nodes, int64_t& total,
               MsgStatus status) override;
    int getAllMsgKeyInfo(std::map<int64_t, int>& keys) override;
    int updateMsg(int64_t id, MsgStatus status) override;
    int deleteMsg(const std::set<int64_t>& ids) override;
    int deleteMsg(int64_t id) override;
    int deleteAll() override;
    int replaceMsg(const std::list<MsgNode>& nodes) override;
    int64_t hasUnRead(const std::list<int32_t>& types) override;

    // The WHERE clause of a type list and a status (0: any); empty when neither restricts.
    static std::string makeFilter(const std::list<int32_t>& types, int32_t status);
    // The ORDER BY clause of a page: only columns of tb_msg and ASC or DESC (any case) pass;
    // false for anything else, which must never reach the statement.
    static bool makeOrder(const PageParam& page, std::string& order);

private:
    CacheMsgInfoImpl(const CacheMsgInfoImpl&) = delete;
    CacheMsgInfoImpl& operator=(const CacheMsgInfoImpl&) = delete;

    void createMsgTable(const std::wstring& userFolder);

    UserContext* context_;
};
