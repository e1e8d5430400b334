/*
 * Puts the REST client's role and access-control calls behind an abstract interface. Callers hold
 * the base pointer that the factory returns, and their virtual calls land in the implementation
 * class below. That class stores nothing but the context, so results are not cached and no order
 * of calls is needed. Arguments are neither checked nor changed on the way.
 */
#include "common/resources/NodeControlResMgr.h"

#include <new>

#include "cloudwire/client/RestClient.h"
#include "common/resources/ResourceCall.h"

using resources::PlainClient;

// The interface holds no data: its special members only exist to be exported.
NodeControlResMgr::NodeControlResMgr() = default;
NodeControlResMgr::NodeControlResMgr(const NodeControlResMgr&) = default;
NodeControlResMgr& NodeControlResMgr::operator=(const NodeControlResMgr&) = default;
// Virtual in the header because the object behind a base pointer is a NodeControlResMgrImpl, which
// must be destroyed through that pointer.
NodeControlResMgr::~NodeControlResMgr() = default;

// Every operation forwards to the REST client on a client of its own and answers its code.
class NodeControlResMgrImpl : public NodeControlResMgr {
public:
    explicit NodeControlResMgrImpl(UserContext* owner) : context(owner) {}

    int32_t listSystemRole(std::vector<SysRoleInfoEx>& out) override {
        // The return expression runs before this local is destroyed, so the client is handed back
        // only after the call has finished.
        PlainClient client(context);
        return client->listSystemRole(out);
    }
    int32_t listSystemComboRole(std::vector<SysRoleInfo>& out, int64_t id) override {
        PlainClient client(context);
        return client->listSystemComboRole(out, id);
    }
    int32_t getSystemRoleList(std::vector<PermissionRole>& out) override {
        PlainClient client(context);
        return client->getSystemRoleList(out);
    }
    int32_t deleteNodeAccesControl(const int64_t& ownerId, const int64_t& aclId) override {
        PlainClient client(context);
        return client->deleteNodeAccesControl(ownerId, aclId);
    }
    // The ids go owner, user, node here but owner, node, user in getNodeAccesControl. All are
    // int64_t, so the compiler does not notice a swap.
    int32_t addNodeAccesControl(const int64_t& ownerId, const int64_t& userId, const int64_t& nodeId,
                                const std::string& userType, const std::string& role, AccesNode& out) override {
        PlainClient client(context);
        return client->addNodeAccesControl(ownerId, userId, nodeId, userType, role, out);
    }
    int32_t updateNodeAccesControl(const int64_t& ownerId, const int64_t& aclId, const std::string& role,
                                   AccesNode& out) override {
        PlainClient client(context);
        return client->updateNodeAccesControl(ownerId, aclId, role, out);
    }
    // Makes one request with offset and limit unchanged; a caller that wants further pages has to
    // call again with another offset.
    int32_t listNodeAccesControl(const int64_t& ownerId, const int64_t& nodeId, const int32_t& offset,
                                 const int32_t& limit, int64_t& total, std::vector<AccesNode>& out) override {
        PlainClient client(context);
        return client->listNodeAccesControl(ownerId, nodeId, offset, limit, total, out);
    }
    int32_t getNodeAccesControl(const int64_t& ownerId, const int64_t& nodeId, const int64_t& userId,
                                AccesNode& out) override {
        PlainClient client(context);
        return client->getNodeAccesControl(ownerId, nodeId, userId, out);
    }

private:
    // Not owned; it has to stay valid as long as this object is used.
    UserContext* context;
};

NodeControlResMgr* NodeControlResMgr::create(UserContext* context) {
    return new (std::nothrow) NodeControlResMgrImpl(context);
}
