/*
 * Turns replies about node access entries and roles into model records. Single-entry readers open
 * the reply with JsonDocument, list readers go through readPagedList or readRoleList, and both
 * kinds hand nested objects to the JsonTo... helpers, so the mapping of a resource, a user or a
 * permission set is written once. The parse methods run their work inside sharecodec::readReply or
 * readPagedList and return the resulting status. The helpers themselves return 0 in all cases,
 * which is why their results are not checked.
 */
#include "cloudwire/codec/JsonParserAccessNodes.h"

#include "cloudwire/codec/CodecResults.h"
#include "cloudwire/codec/JsonDocument.h"
#include "cloudwire/codec/JsonRules.h"
#include "cloudwire/codec/ShareCodecHelpers.h"
#include "common/foundation/ResultCodes.h"

using namespace jsonrules;

namespace {

constexpr int kEmptyList = resultcode::kNotSupported;  // the shared code of an empty list

// The elements of a role-list reply, whose root must be an array.
template <class Role, class Fill>
int readRoleList(const DATA_BUFFER_STRU& reply, std::vector<Role>& roles, Fill fill) {
    int status = 0;
    const Json::Value root = sharecodec::parseWholeReply(reply, status);
    // The status has to be checked before the root is looked at, since a reply that failed to
    // parse must be reported as an error and not as an empty list.
    if (status != 0) return status;
    if (!root.isArray()) return 0;
    for (const Json::Value& item : root) {
        // Elements that isRecordElement rejects are skipped without failing the reply, so the
        // vector may grow by less than the array's length.
        if (!sharecodec::isRecordElement(item)) continue;
        // A new record per element keeps values of one role from leaking into the next.
        Role role;
        fill(item, role);
        roles.push_back(role);
    }
    return 0;
}

}  // namespace

// Overwrites all eight flags, including for a value without members. The names are case-sensitive,
// and "Delete" is the one that starts with a capital.
int JsonParserAccessNodes::JsonToPermissionsInfo(Json::Value value, Permission& permission) {
    permission.browse = getInt(value, "browse");
    permission.preview = getInt(value, "preview");
    permission.download = getInt(value, "download");
    permission.upload = getInt(value, "upload");
    permission.edit = getInt(value, "edit");
    permission.Delete = getInt(value, "Delete");
    permission.publishLink = getInt(value, "publishLink");
    permission.authorize = getInt(value, "authorize");
    return 0;
}

int JsonParserAccessNodes::JsonToResource(Json::Value value, AccesNodeResource& resource) {
    resource.ownerId = getInt64(value, "ownerId");
    resource.nodeId = getInt64(value, "nodeId");
    return 0;
}

int JsonParserAccessNodes::JsonToUser(Json::Value value, AccesNodeUser& user) {
    user.id = getInt64(value, "id");
    user.name = getString(value, "name");
    user.description = getString(value, "desciption");
    user.type = getString(value, "type");
    user.loginName = getString(value, "loginName");
    return 0;
}

int JsonParserAccessNodes::parseAccessNode(DATA_BUFFER_STRU& reply, AccesNode& entry) {
    return sharecodec::readReply([&] {
        JsonDocument doc(reply);
        if (doc.status() != 0) return doc.status();
        doc.getUInt64("id", entry.id);
        doc.getString("role", entry.role);
        // If the reply has no such object, the helper still runs and overwrites the ids, so values
        // from an earlier use of the entry do not survive. The same goes for the user below.
        Json::Value resource;
        doc.getObject("resource", resource);
        JsonToResource(resource, entry.resource);
        Json::Value user;
        doc.getObject("user", user);
        JsonToUser(user, entry.user);
        return 0;
    });
}

int JsonParserAccessNodes::parseAccessNodeList(DATA_BUFFER_STRU& reply, int64_t& total,
                                               std::vector<AccesNode>& entries) {
    // Handles one element of "acls". It fills the same fields as parseAccessNode, but through the
    // jsonrules getters, because an element is a plain Json::Value and not a whole reply.
    const auto readItem = [&](const Json::Value& item, AccesNode& entry) {
        entry.id = getInt64(item, "id");
        entry.role = getString(item, "role");
        JsonToResource(member(item, "resource"), entry.resource);
        JsonToUser(member(item, "user"), entry.user);
    };
    return sharecodec::readPagedList(reply, sharecodec::PagedTotal::Int64OrEmpty, total, "acls", entries,
                                     readItem);
}

int JsonParserAccessNodes::parseGetAccessNode(DATA_BUFFER_STRU& reply, AccesNode& entry) {
    return sharecodec::readReply([&] {
        JsonDocument doc(reply);
        if (doc.status() != 0) return doc.status();
        // Here the two ids sit at the top level of the reply, whereas parseAccessNode finds them
        // inside a "resource" object.
        doc.getInt64("ownerId", entry.resource.ownerId);
        doc.getInt64("nodeId", entry.resource.nodeId);
        Json::Value permissions;
        doc.getObject("permissions", permissions);
        JsonToPermissionsInfo(permissions, entry.resource.permission);
        return 0;
    });
}

int JsonParserAccessNodes::parseSystemRoleList(const DATA_BUFFER_STRU& reply,
                                               std::vector<PermissionRole>& roles) {
    return sharecodec::readReply([&] {
        return readRoleList(reply, roles, [](const Json::Value& item, PermissionRole& role) {
            role.name = getString(item, "name");
            role.description = getString(item, "description");
            role.status = getInt(item, "status");
            JsonToPermissionsInfo(member(item, "permissions"), role.permission);
        });
    });
}

int JsonParserAccessNodes::parseSysRoleInfo(const DATA_BUFFER_STRU& reply,
                                            std::vector<SysRoleInfoEx>& roles) {
    return sharecodec::readReply([&] {
        return readRoleList(reply, roles, [](const Json::Value& item, SysRoleInfoEx& role) {
            role.name = getString(item, "name");
            role.description = getString(item, "description");
            // The mask keeps the low byte, which is what the narrow field can hold: 257 is stored
            // as 1 and -1 as 255.
            role.status = static_cast<uint8_t>(getInt(item, "status") & 0xFF);
        });
    });
}

int JsonParserAccessNodes::parseSysRoleComboInfo(const DATA_BUFFER_STRU& reply,
                                                 std::vector<SysRoleInfo>& roles) {
    return sharecodec::readReply([&] {
        return readRoleList(reply, roles, [](const Json::Value& item, SysRoleInfo& role) {
            // This name is converted from UTF-8 to the ANSI code page, unlike the names the other
            // two role readers store, so the texts of the three lists must not be mixed without
            // conversion.
            role.roleName = sharecodec::utf8ToAnsi(getString(item, "roleName"));
            role.roleType = getString(item, "roleType");
            // Role and enterprise ids are the server's 64-bit ids; kept whole.
            role.id = getInt64(item, "id");
            role.enterpriseId = getInt64(item, "enterpriseId");
        });
    });
}
