/*
 * Reads groups, group members and the memberships that link them, singly or as paged lists. The
 * list readers hand a per-item lambda to sharecodec::readPagedList, which is also given the total,
 * the key of the list and the output vector. The single readers run inside sharecodec::readReply
 * and return the parse status before writing anything if it is not 0. Memberships in both forms
 * fill their nested member and group through the two JsonTo functions.
 */
#include "cloudwire/codec/JsonParserGroups.h"

#include "cloudwire/codec/JsonDocument.h"
#include "cloudwire/codec/JsonRules.h"
#include "cloudwire/codec/ShareCodecHelpers.h"
#include "cloudwire/codec/TimeValue.h"
#include "common/foundation/ResultCodes.h"

using namespace jsonrules;

namespace {

constexpr int kEmptyList = resultcode::kNotSupported;  // the shared code of an empty list

}  // namespace

// Overwrites the listed fields without checking the value's kind first and returns 0 in every
// case, which is why the callers here ignore the result. Ids other than accountId are read as
// signed, and the two times go through different getters, so check both when changing how numbers
// are read.
int JsonParserGroups::JsonToGroupNode(Json::Value value, GroupNode& group) {
    group.id = getInt64(value, "id");
    group.setName(getString(value, "name"));
    group.setDescription(getString(value, "description"));
    group.accountId = getUInt64(value, "accountId");
    group.maxMembers = getInt(value, "maxMembers");
    group.ownedBy = getInt64(value, "ownedBy");
    group.createdAt = getFileTimeFromSignedMs(value, "createdAt");
    group.modifiedAt = getFileTimeFromMs(value, "modifiedAt");
    group.createdBy = getInt64(value, "createdBy");
    group.setStatus(getString(value, "status"));
    group.setAppId(getString(value, "appId"));
    group.setType(getString(value, "type"));
    return 0;
}

// The member's own groupId and groupRole matter beyond this record: parseGroupUserInfoList falls
// back to them when the membership itself has none. Like the group reader, it returns 0 in every
// case.
int JsonParserGroups::JsonToGroupMemberNodeInfo(Json::Value value, GroupMemberNodeInfo& memberInfo) {
    memberInfo.id = getInt64(value, "id");
    memberInfo.userId = getInt64(value, "userId");
    memberInfo.groupId = getInt64(value, "groupId");
    memberInfo.setName(getString(value, "name"));
    memberInfo.setUsername(getString(value, "username"));
    memberInfo.setUserType(getString(value, "userType"));
    memberInfo.setLoginName(getString(value, "loginName"));
    memberInfo.setGroupRole(getString(value, "groupRole"));
    return 0;
}

int JsonParserGroups::parseGroupNode(DATA_BUFFER_STRU& reply, std::vector<GroupNode>& groups,
                                     int64_t& total) {
    // Reads the same keys as JsonToGroupNode but takes "accountId" and "modifiedAt" through the
    // signed getters, so the two are not interchangeable.
    const auto readItem = [&](const Json::Value& item, GroupNode& group) {
        group.id = getInt64(item, "id");
        group.setName(getString(item, "name"));
        group.setDescription(getString(item, "description"));
        group.accountId = getInt64(item, "accountId");
        group.maxMembers = getInt(item, "maxMembers");
        group.ownedBy = getInt64(item, "ownedBy");
        group.createdAt = getFileTimeFromSignedMs(item, "createdAt");
        group.modifiedAt = getFileTimeFromSignedMs(item, "modifiedAt");
        group.createdBy = getInt64(item, "createdBy");
        group.setStatus(getString(item, "status"));
        group.setAppId(getString(item, "appId"));
        group.setType(getString(item, "type"));
    };
    // The total of this list is declared as Int, while the membership list below uses
    // Int64OrEmpty; the mode is chosen per reply, not shared.
    return sharecodec::readPagedList(reply, sharecodec::PagedTotal::Int, total, "groups", groups, readItem);
}

int JsonParserGroups::parseGroupUserInfoList(DATA_BUFFER_STRU& reply,
                                             std::vector<UserGroupNodeInfo>& memberships, int64_t& total) {
    const auto readItem = [&](const Json::Value& item, UserGroupNodeInfo& membership) {
        membership.id = getInt64(item, "id");
        membership.setGroupRole(getString(item, "groupRole"));
        // The nested member has to be filled before the fallbacks below, since they copy from it.
        JsonToGroupMemberNodeInfo(member(item, "member"), membership.member);
        JsonToGroupNode(member(item, "group"), membership.group);
        // A membership listed under a member carries its role and group
        // there.
        if (membership.groupRole.empty()) membership.setGroupRole(membership.member.groupRole);
        // The item's own "groupId" is not read by this lambda, so a membership whose groupId is 0
        // takes the member's; any other value is kept.
        if (membership.groupId == 0) membership.groupId = membership.member.groupId;
    };
    return sharecodec::readPagedList(reply, sharecodec::PagedTotal::Int64OrEmpty, total, "memberships",
                                     memberships, readItem);
}

// The overload for a reply whose root is the group itself. It reads ids and both times through the
// unsigned getters and leaves the group's appId untouched, unlike the list overload.
int JsonParserGroups::parseGroupNode(DATA_BUFFER_STRU& reply, GroupNode& group) {
    return sharecodec::readReply([&] {
        JsonDocument doc(reply);
        if (doc.status() != 0) return doc.status();
        const Json::Value& root = doc.root();
        group.id = getUInt64(root, "id");
        group.setName(getString(root, "name"));
        group.setDescription(getString(root, "description"));
        group.accountId = getUInt64(root, "accountId");
        group.maxMembers = getInt(root, "maxMembers");
        group.ownedBy = getUInt64(root, "ownedBy");
        group.createdAt = getFileTimeFromMs(root, "createdAt");
        group.modifiedAt = getFileTimeFromMs(root, "modifiedAt");
        group.createdBy = getUInt64(root, "createdBy");
        group.setStatus(getString(root, "status"));
        group.setType(getString(root, "type"));
        return 0;
    });
}

int JsonParserGroups::parseGroupMemberInfo(DATA_BUFFER_STRU& reply, UserGroupNodeInfo& membership) {
    return sharecodec::readReply([&] {
        JsonDocument doc(reply);
        if (doc.status() != 0) return doc.status();
        // Here the membership's id, group and role come straight from the root of the reply, and
        // there is no fallback to the nested member as in the list reader.
        doc.getUInt64("id", membership.id);
        doc.getUInt64("groupId", membership.groupId);
        doc.getString("groupRole", membership.groupRole);
        Json::Value memberValue;
        doc.getObject("member", memberValue);
        // The nested records are filled even if the reply lacks them: the value is then whatever
        // getObject left in it, and the fields are overwritten all the same.
        JsonToGroupMemberNodeInfo(memberValue, membership.member);
        Json::Value group;
        doc.getObject("group", group);
        JsonToGroupNode(group, membership.group);
        return 0;
    });
}
