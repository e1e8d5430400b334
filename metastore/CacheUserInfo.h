#pragma once
// The local directory of the users the signed-in user has met: people found by a directory
// search, owners and editors named in listings, team-space members and the user itself.
#include <cstdint>
#include <string>
#include <vector>

#include "cloudwire/model/LoginInfo.h"
#include "cloudwire/model/ShareNode.h"

class CacheUserInfo {
public:
    virtual ~CacheUserInfo() {}

    // Writes every user (a cached user is replaced as a whole): 0, also at once for an empty
    // vector, or -9300 with nothing written.
    virtual int addUser(const std::vector<ShareUserInfo>& users) = 0;
    virtual int addUser(const ShareUserInfo& user) = 0;
    // Appends up to limit cached users other than the signed-in user whose name or login name
    // contains the keyword, or whose mail address of the configured search domain does before
    // the domain (every user for an empty keyword): 0, or -9300.
    virtual int getUser(const std::string& keyword, std::vector<SystemUserInfo>& users, int32_t limit) = 0;
    virtual int getUser(const std::string& keyword, std::vector<ShareUserInfo>& users, int32_t limit) = 0;
    // The user's name: remembered answers first, then the cache, then the team space's member
    // record on the server (cached when found); empty when none knows it.
    virtual std::string getUserName(int64_t teamId, int64_t userId) = 0;
    // The signed-in user's cached row: 0, or -9300 when there is none.
    virtual int getCurUserInfo(StorageUserInfo& info) = 0;
};
