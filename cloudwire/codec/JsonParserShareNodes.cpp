/*
 * Reads shares and directory users from JSON replies. A page of shares goes through readPagedList
 * with a lambda per element, and the permission object of each share is folded into a bit mask by
 * way of a key table. Both user lists run through one template, so they follow the same keys and
 * rules. The readers append to the caller's vectors without clearing them, so successive pages can
 * be collected in one vector.
 */
#include "cloudwire/codec/JsonParserShareNodes.h"

#include "cloudwire/codec/JsonDocument.h"
#include "cloudwire/codec/JsonRules.h"
#include "cloudwire/codec/ShareCodecHelpers.h"
#include "cloudwire/model/FileItem.h"

namespace {

// Pairs one member name of the permission object with the FP_ bit it grants. Supporting a further
// right takes only one more row in the table below.
struct PermissionKey {
    const char* key;
    int32_t bit;
};

// The rights a share grants; "authorize" and "folderAuthorization" are one right.
const PermissionKey kSharePermissions[] = {
    {"browse", FP_browse},
    {"preview", FP_preview},
    {"download", FP_download},
    {"upload", FP_upload},
    {"editFile", FP_editFile},
    {"delete", FP_delete},
    {"publishLink", FP_publishLink},
    {"authorize", FP_authorize},
    {"folderAuthorization", FP_authorize},
    {"newFolder", FP_newFolder},
    {"newFile", FP_newFile},
    {"updatedVersion", FP_updatedVersion},
    {"replyVersion", FP_replyVersion},
    {"deleteVersion", FP_deleteVersion},
    {"deleteFolder", FP_deleteFolder},
    {"deleteFile", FP_deleteFile},
    {"copy", FP_copy},
    {"renameFile", FP_renameFile},
    {"renameFolder", FP_renameFolder},
    {"forwardPersonalSpace", FP_forwardPersonalSpace},
    {"sendEmail", FP_sendEmail},
    {"managingMembers", FP_managingMembers},
    {"viewLog", FP_viewLog},
};

// A right counts only when its value is the integer 1; true, "1" and anything else grant nothing.
int32_t sharePermissionMask(const Json::Value& permission) {
    // Starts with no rights and only adds bits. {"browse": 1, "download": 1, "upload": 0} gives
    // FP_browse | FP_download. Because bits are joined with OR, either of the two keys for
    // FP_authorize is enough, and having both changes nothing.
    int32_t mask = 0;
    for (const PermissionKey& entry : kSharePermissions) {
        if (jsonrules::getInt(permission, entry.key) == 1) mask |= entry.bit;
    }
    return mask;
}

// Serves ShareUserInfo and SystemUserInfo alike, so each must have every field assigned below
// under the same name. A field added here has to exist in both types.
template <class User>
int readUserList(DATA_BUFFER_STRU& reply, std::vector<User>& users) {
    using namespace jsonrules;
    JsonDocument doc(reply);
    // Leaves before the vector is touched, so a reply that failed to parse adds no users.
    if (doc.status() != 0) return doc.status();
    // Stays a JSON null unless an array is stored in it; looping over null runs zero times, so the
    // call then ends with 0 and no users.
    Json::Value list;
    doc.getArray("users", list);
    for (const Json::Value& item : list) {
        if (!sharecodec::isRecordElement(item)) continue;
        User user;
        // Several keys differ from the fields they fill: "description" supplies the department
        // here, and "cloudUserId" supplies id below, while accountId is a separate number with its
        // own key.
        user.department = getString(item, "description");
        user.email = getString(item, "email");
        user.loginName = getString(item, "loginName");
        user.name = getString(item, "name");
        user.status = getString(item, "status");
        user.id = getInt64(item, "cloudUserId");
        user.spaceQuota = getInt64(item, "spaceQuota");
        user.spaceUsed = getInt64(item, "spaceUsed");
        user.accountId = getInt64(item, "accountId");
        user.regionId = getInt(item, "regionId");
        users.push_back(user);
    }
    // Success is 0 whatever the number of users, so an empty list must be recognised by the vector
    // not having grown.
    return 0;
}

}  // namespace

int JsonParserShareNodes::parseShareNodeList(DATA_BUFFER_STRU& reply, std::vector<ShareNode>& nodes,
                                             int64_t& total) {
    // Fills one share from one element. Size, status, role name, extra type and permission go
    // through the setters of ShareNode, the other fields are assigned directly; keep using the
    // setter where there is one.
    const auto readItem = [&](const Json::Value& item, ShareNode& node) {
        using namespace jsonrules;
        node.nodeId = getInt64(item, "nodeId");
        node.ownerId = getInt64(item, "ownerId");
        node.sharedUserId = getInt64(item, "sharedUserId");
        node.inodeId = getInt64(item, "inodeId");
        node.modifiedBy = getInt64(item, "modifiedBy");
        node.setSize(getInt64(item, "size"));
        node.type = getInt(item, "type");
        node.setStatus(getInt(item, "status"));
        node.ownerName = getString(item, "ownerName");
        node.sharedUserType = getString(item, "sharedUserType");
        node.sharedUserName = getString(item, "sharedUserName");
        node.sharedUserLoginName = getString(item, "sharedUserLoginName");
        node.sharedUserDescription = getString(item, "sharedUserDescription");
        node.name = getString(item, "name");
        node.departName = getString(item, "departName");
        node.setRoleName(getString(item, "roleName"));
        node.setExtraType(getString(item, "extraType"));
        node.modifiedAt = getFileTimeFromSignedMs(item, "modifiedAt");
        // The rights arrive as a nested object and are stored as one mask; a share without any
        // right set to 1 gets the mask 0.
        node.setPermission(sharePermissionMask(member(item, "permission")));
    };
    return sharecodec::readPagedList(reply, sharecodec::PagedTotal::Int, total, "contents", nodes, readItem);
}

int JsonParserShareNodes::parseShareUserId(DATA_BUFFER_STRU& reply, int64_t& id) {
    return sharecodec::readReply([&] {
        JsonDocument doc(reply);
        // On a parse failure id keeps the caller's value, so the return code must be checked
        // before id is used.
        if (doc.status() != 0) return doc.status();
        doc.getUInt64("cloudUserId", id);
        return 0;
    });
}

int JsonParserShareNodes::parseShareUserInfoList(DATA_BUFFER_STRU& reply, std::vector<ShareUserInfo>& users) {
    // The lambda passes on the template's result, so a parse status from readUserList goes through
    // readReply like that of the other readers.
    return sharecodec::readReply([&] { return readUserList(reply, users); });
}

int JsonParserShareNodes::parseSystemUserInfoList(DATA_BUFFER_STRU& reply,
                                                  std::vector<SystemUserInfo>& users) {
    return sharecodec::readReply([&] { return readUserList(reply, users); });
}
