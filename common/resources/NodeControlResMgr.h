#pragma once
// The per-user manager of system roles and the access-control entries of nodes. Every operation
// forwards to the REST client on a client of its own and answers its code. Made by the context on
// first request and deleted with it.
#include <cstdint>
#include <string>
#include <vector>

#include "cloudwire/client/RestClientGroupAccessTypes.h"
#include "cloudwire/model/AccessNode.h"
#include "common/CommonExport.h"

class UserContext;

class COMMON_API NodeControlResMgr {
public:
    // The manager of the context, or null when memory runs out.
    static NodeControlResMgr* create(UserContext* context);

    NodeControlResMgr();
    NodeControlResMgr(const NodeControlResMgr& other);
    NodeControlResMgr& operator=(const NodeControlResMgr& other);
    virtual ~NodeControlResMgr();

    // --- Roles ---
    virtual int32_t listSystemRole(std::vector<SysRoleInfoEx>& out) = 0;
    virtual int32_t listSystemComboRole(std::vector<SysRoleInfo>& out, int64_t id) = 0;
    virtual int32_t getSystemRoleList(std::vector<PermissionRole>& out) = 0;

    // --- Access-control entries ---
    virtual int32_t deleteNodeAccesControl(const int64_t& ownerId, const int64_t& aclId) = 0;
    virtual int32_t addNodeAccesControl(const int64_t& ownerId, const int64_t& userId, const int64_t& nodeId,
                                        const std::string& userType, const std::string& role,
                                        AccesNode& out) = 0;
    virtual int32_t updateNodeAccesControl(const int64_t& ownerId, const int64_t& aclId,
                                           const std::string& role, AccesNode& out) = 0;
    // One page.
    virtual int32_t listNodeAccesControl(const int64_t& ownerId, const int64_t& nodeId, const int32_t& offset,
                                         const int32_t& limit, int64_t& total,
                                         std::vector<AccesNode>& out) = 0;
    virtual int32_t getNodeAccesControl(const int64_t& ownerId, const int64_t& nodeId, const int64_t& userId,
                                        AccesNode& out) = 0;
};
