#pragma once
// Reply readers of groups and of group memberships.
#include <json/value.h>

#include <cstdint>
#include <vector>

#include "cloudwire/CloudwireExport.h"
#include "cloudwire/codec/DataBuffer.h"
#include "cloudwire/model/GroupNode.h"

class CLOUDWIRE_API JsonParserGroups {
public:
    // Appends one group per element of "groups"; total from "totalCount".
    static int parseGroupNode(DATA_BUFFER_STRU& reply, std::vector<GroupNode>& groups, int64_t& total);
    // -4 when "totalCount" is 0 or missing (nothing appended).
    static int parseGroupUserInfoList(DATA_BUFFER_STRU& reply, std::vector<UserGroupNodeInfo>& memberships,
                                      int64_t& total);
    // The reply root as one group; appId keeps the caller's value.
    static int parseGroupNode(DATA_BUFFER_STRU& reply, GroupNode& group);
    static int parseGroupMemberInfo(DATA_BUFFER_STRU& reply, UserGroupNodeInfo& membership);
    // Readers of one object; a value that is not an object reads as one without members.
    static int JsonToGroupNode(Json::Value value, GroupNode& group);
    static int JsonToGroupMemberNodeInfo(Json::Value value, GroupMemberNodeInfo& member);
};
