#pragma once
// Reply readers of node access control and of roles.
#include <json/value.h>

#include <cstdint>
#include <vector>

#include "cloudwire/CloudwireExport.h"
#include "cloudwire/codec/DataBuffer.h"
#include "cloudwire/model/AccessNode.h"

class CLOUDWIRE_API JsonParserAccessNodes {
public:
    // The entry made or changed by a request; its resource's permission keeps its value.
    static int parseAccessNode(DATA_BUFFER_STRU& reply, AccesNode& entry);
    // -4 when "totalCount" is 0, missing or not an integer (entries untouched); else 0.
    static int parseAccessNodeList(DATA_BUFFER_STRU& reply, int64_t& total, std::vector<AccesNode>& entries);
    // The owner, node and permissions of one user on one node; user, id and role are not touched.
    static int parseGetAccessNode(DATA_BUFFER_STRU& reply, AccesNode& entry);
    // Readers of one object; a value that is not an object reads as one without members.
    static int JsonToResource(Json::Value value, AccesNodeResource& resource);
    static int JsonToUser(Json::Value value, AccesNodeUser& user);
    static int JsonToPermissionsInfo(Json::Value value, Permission& permission);
    // Role lists: the reply is an array of roles; anything else gives no roles.
    static int parseSystemRoleList(const DATA_BUFFER_STRU& reply, std::vector<PermissionRole>& roles);
    static int parseSysRoleInfo(const DATA_BUFFER_STRU& reply, std::vector<SysRoleInfoEx>& roles);
    static int parseSysRoleComboInfo(const DATA_BUFFER_STRU& reply, std::vector<SysRoleInfo>& roles);
};
