#pragma once
// Request bodies of shares and of directory users.
#include <cstdint>
#include <string>
#include <vector>

#include "cloudwire/CloudwireExport.h"
#include "cloudwire/codec/DataBuffer.h"
#include "cloudwire/model/PageParam.h"
#include "cloudwire/model/ShareNode.h"

class CLOUDWIRE_API JsonGenerationShareNodes {
public:
    // A JSON array with one object per node (not an object).
    static int genShareNodeList(const std::vector<ShareNode>& nodes, DATA_BUFFER_STRU& out);
    // {"sharedUser": {"id", "type"}}
    static int genInviteShares(const ShareNodeEx& invitation, DATA_BUFFER_STRU& out);
    // As genInviteShares, plus "roleName".
    static int genInviteSharesV2(const ShareNodeEx& invitation, DATA_BUFFER_STRU& out);
    // A JSON array of exactly one user object.
    static int genShareUserInfo(const ShareUserInfo& user, DATA_BUFFER_STRU& out);
    static int genListShareParam(const std::string& keyword, const PageParam& page, DATA_BUFFER_STRU& out);
    static int genListDomainUserParam(const std::string& keyword, int limit, DATA_BUFFER_STRU& out);
    // "sharedUserIds" as one comma-joined text and "roleName", both from the ANSI code page.
    static int genAddUsers(std::vector<int64_t> userIds, DATA_BUFFER_STRU& out, std::string roleName);
    static int genDeleteSharedUsers(std::vector<int64_t> userIds, DATA_BUFFER_STRU& out, std::string type);
};
