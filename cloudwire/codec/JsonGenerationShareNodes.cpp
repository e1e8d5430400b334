/*
 * Builds the JSON bodies for share lists, invitations, user records, directory searches and
 * changes to a share's users. Every method fills a tree inside a lambda, hands it to writeBody
 * with the output buffer and returns that call's result. The root differs by method: share lists
 * and user records are arrays, the rest are objects. The text encoding differs as well, since
 * genAddUsers converts from the ANSI code page while the other methods write their texts as they
 * receive them.
 */
#include "cloudwire/codec/JsonGenerationShareNodes.h"

#include <json/value.h>

#include "cloudwire/codec/ShareCodecHelpers.h"
#include "cloudwire/codec/TimeValue.h"

using sharecodec::int64Json;
using sharecodec::writeBody;

namespace {

// Both invitation bodies use this, so a change to the user object reaches genInviteShares and
// genInviteSharesV2 alike.
Json::Value sharedUser(const ShareNodeEx& invitation) {
    Json::Value user(Json::objectValue);
    user["id"] = int64Json(invitation.sharedUserId);
    user["type"] = invitation.type;
    return user;
}

}  // namespace

int JsonGenerationShareNodes::genShareNodeList(const std::vector<ShareNode>& nodes, DATA_BUFFER_STRU& out) {
    return writeBody(out, [&] {
        // Starting from an array value makes an empty node list go out as [] and not as null.
        Json::Value root(Json::arrayValue);
        for (const ShareNode& node : nodes) {
            Json::Value item(Json::objectValue);
            item["id"] = int64Json(node.nodeId);
            item["type"] = node.type;
            item["ownerId"] = int64Json(node.ownerId);
            item["ownerName"] = node.ownerName;
            item["sharedUserId"] = int64Json(node.sharedUserId);
            item["sharedUserType"] = node.sharedUserType;
            item["sharedUserName"] = node.sharedUserName;
            item["sharedUserLoginName"] = node.sharedUserLoginName;
            item["sharedUserDescription"] = node.sharedUserDescription;
            item["inodeId"] = int64Json(node.inodeId);
            item["name"] = node.name;
            // The node holds a FILETIME, so it is converted here; "modifiedBy" beside it is an id
            // and goes out unconverted.
            item["modifiedAt"] = int64Json(fileTimeToUnixMs(node.modifiedAt));
            item["modifiedBy"] = int64Json(node.modifiedBy);
            item["roleName"] = node.roleName;
            item["status"] = node.status;
            item["size"] = int64Json(node.size);
            root.append(item);
        }
        return root;
    });
}

int JsonGenerationShareNodes::genInviteShares(const ShareNodeEx& invitation, DATA_BUFFER_STRU& out) {
    return writeBody(out, [&] {
        Json::Value root(Json::objectValue);
        root["sharedUser"] = sharedUser(invitation);
        return root;
    });
}

int JsonGenerationShareNodes::genInviteSharesV2(const ShareNodeEx& invitation, DATA_BUFFER_STRU& out) {
    return writeBody(out, [&] {
        Json::Value root(Json::objectValue);
        root["sharedUser"] = sharedUser(invitation);
        root["roleName"] = invitation.roleName;
        return root;
    });
}

int JsonGenerationShareNodes::genShareUserInfo(const ShareUserInfo& user, DATA_BUFFER_STRU& out) {
    return writeBody(out, [&] {
        Json::Value item(Json::objectValue);
        item["department"] = user.department;
        item["domain"] = user.domain;
        item["email"] = user.email;
        item["id"] = int64Json(user.id);
        item["label"] = user.label;
        item["loginName"] = user.loginName;
        item["name"] = user.name;
        item["objectSid"] = user.objectSid;
        item["recycleDays"] = user.recycleDays;
        item["regionId"] = user.regionId;
        item["spaceQuota"] = int64Json(user.spaceQuota);
        item["spaceUsed"] = int64Json(user.spaceUsed);
        item["status"] = user.status;
        item["type"] = user.type;
        item["accountId"] = int64Json(user.accountId);
        // The single user is still wrapped in an array, so the root has the same shape as a list
        // with one entry.
        Json::Value root(Json::arrayValue);
        root.append(item);
        return root;
    });
}

int JsonGenerationShareNodes::genListShareParam(const std::string& keyword, const PageParam& page,
                                                DATA_BUFFER_STRU& out) {
    return writeBody(out, [&] {
        Json::Value root(Json::objectValue);
        root["limit"] = sharecodec::unsignedJson(page.limit);
        // Surrounding white space is removed first, so " plan " searches for "plan". The key is
        // written even when the keyword is empty.
        root["keyword"] = sharecodec::trimWhiteSpace(keyword);
        root["offset"] = int64Json(page.offset);
        // The server keeps its own order for shares; the page's sort list is not sent.
        root["order"] = Json::Value(Json::arrayValue);
        root["thumbnail"] = sharecodec::thumbnailArray(page);
        return root;
    });
}

int JsonGenerationShareNodes::genListDomainUserParam(const std::string& keyword, int limit,
                                                     DATA_BUFFER_STRU& out) {
    return writeBody(out, [&] {
        Json::Value root(Json::objectValue);
        root["type"] = "auto";
        root["keyword"] = sharecodec::trimWhiteSpace(keyword);
        // The offset is fixed at 0, so a call can only ask for the first matches, up to limit. A
        // caller who needs more has to raise limit or narrow the keyword.
        root["offset"] = 0;
        root["limit"] = limit;
        return root;
    });
}

int JsonGenerationShareNodes::genAddUsers(std::vector<int64_t> userIds, DATA_BUFFER_STRU& out,
                                          std::string roleName) {
    return writeBody(out, [&] {
        Json::Value root(Json::objectValue);
        // The ids 3, 5 and 8 go out as the one text "3,5,8", not as an array. Digits and commas
        // are the same in ANSI and UTF-8, so the conversion matters for roleName, which may hold
        // other characters.
        root["sharedUserIds"] = sharecodec::ansiToUtf8(sharecodec::joinIds(userIds));
        root["roleName"] = sharecodec::ansiToUtf8(roleName);
        return root;
    });
}

int JsonGenerationShareNodes::genDeleteSharedUsers(std::vector<int64_t> userIds, DATA_BUFFER_STRU& out,
                                                   std::string type) {
    return writeBody(out, [&] {
        Json::Value root(Json::objectValue);
        // The key is singular, but its value is the same joined text as in genAddUsers and can
        // hold several ids.
        root["userId"] = sharecodec::joinIds(userIds);
        // No conversion from the ANSI code page happens here, unlike for roleName in genAddUsers,
        // so type must arrive as UTF-8 or plain ASCII.
        root["type"] = type;
        return root;
    });
}
