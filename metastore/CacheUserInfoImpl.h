#pragma once
// The user directory cache on "cacheUserInfo.db" in the per-user folder, table tb_user.
#include <boost/thread/mutex.hpp>
#include <map>
#include <string>

#include "common/foundation/CppSQLite3DB.h"
#include "metastore/CacheUserInfo.h"

class UserContext;

class CacheUserInfoImpl : public CacheUserInfo {
public:
    // Opens (creating folder, file and table as needed) the database in userFolder, a Windows
    // path; a new table gets the signed-in user's row from the server. A failure is logged and
    // leaves an object whose operations fail.
    CacheUserInfoImpl(UserContext* context, const std::wstring& userFolder);
    ~CacheUserInfoImpl() override;

    int addUser(const std::vector<ShareUserInfo>& users) override;
    int addUser(const ShareUserInfo& user) override;
    int getUser(const std::string& keyword, std::vector<SystemUserInfo>& users, int32_t limit) override;
    int getUser(const std::string& keyword, std::vector<ShareUserInfo>& users, int32_t limit) override;
    std::string getUserName(int64_t teamId, int64_t userId) override;
    int getCurUserInfo(StorageUserInfo& info) override;

    // The member's name from the team space's member record on the server (written to the
    // cache); empty on failure.
    virtual std::string getRemoteUserName(int64_t teamId, int64_t userId);

    // The WHERE clause of a search: the signed-in user (by id) left out, and for a keyword the
    // rows whose name or login name contain it or whose address of mailDomain does before the
    // domain (no address condition without a domain). The keyword is matched literally.
    static std::string makeCondition(int64_t selfId, const std::string& keyword, const std::string& mailDomain);

private:
    CacheUserInfoImpl(const CacheUserInfoImpl&) = delete;
    CacheUserInfoImpl& operator=(const CacheUserInfoImpl&) = delete;

    void createUserTable(const std::wstring& userFolder);
    template <typename Record>
    int getUsers(const std::string& keyword, std::vector<Record>& users, int32_t limit);
    int64_t selfId();

    UserContext* context_;
    boost::mutex mutex_;
    CppSQLite3DB db_;
    bool ready_;
    std::string mailDomain_;
    std::map<int64_t, std::string> names_;
};
