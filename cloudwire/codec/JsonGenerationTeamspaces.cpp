/*
 * Builds the JSON bodies for listing, creating and updating team spaces and for managing their
 * members. The listings begin with the local pageRoot, which sets limit, offset and one sort
 * order, and then add their filters. Member changes come in two forms: additions describe users as
 * objects, while role changes and deletions pass a plain array of ids from idArray. Enum arguments
 * are turned into texts by conversion functions, except the space's status, which goes out as a
 * number. Each method returns the result of writeBody, and nothing is kept between calls.
 */
#include "cloudwire/codec/JsonGenerationTeamspaces.h"

#include <json/value.h>

#include "cloudwire/codec/ShareCodecHelpers.h"

using sharecodec::int64Json;
using sharecodec::writeBody;

namespace {

// Limit and offset describe a window: limit 50 with offset 100 asks for the third page of 50. Only
// one sort field can be given, unlike the group listings with their list of sort entries.
Json::Value pageRoot(int limit, int64_t offset, const std::string& field, const std::string& direction) {
    Json::Value root(Json::objectValue);
    root["limit"] = limit;
    root["offset"] = int64Json(offset);
    root["order"] = sharecodec::singleOrder(field, direction);
    return root;
}

// Order and duplicates are kept as given, and an empty vector becomes an empty array, not null.
Json::Value idArray(const std::vector<int64_t>& ids) {
    Json::Value array(Json::arrayValue);
    for (int64_t id : ids) array.append(int64Json(id));
    return array;
}

}  // namespace

int JsonGenerationTeamspaces::genListTeamspacesParam(const std::string& keyword, int limit, int64_t offset,
                                                     const std::string& orderField,
                                                     const std::string& orderDirection,
                                                     DATA_BUFFER_STRU& out) {
    return writeBody(out, [&] {
        Json::Value root = pageRoot(limit, offset, orderField, orderDirection);
        // Without a keyword the key is left out, so no empty search text is sent. The keyword is
        // not trimmed, so one made of blanks is still written.
        if (!keyword.empty()) root["keyword"] = keyword;
        return root;
    });
}

int JsonGenerationTeamspaces::genListTeamspaceByUserParam(int64_t userId, int limit, int64_t offset,
                                                          const std::string& orderField,
                                                          const std::string& orderDirection,
                                                          DATA_BUFFER_STRU& out) {
    return writeBody(out, [&] {
        Json::Value root = pageRoot(limit, offset, orderField, orderDirection);
        root["userId"] = int64Json(userId);
        return root;
    });
}

int JsonGenerationTeamspaces::genCreateOrUpdateTeamspaceParam(const std::string& name,
                                                              const std::string& description,
                                                              int64_t spaceQuota, TeamspaceStatus status,
                                                              int maxVersions, int maxMembers, int regionId,
                                                              DATA_BUFFER_STRU& out) {
    return writeBody(out, [&] {
        Json::Value root(Json::objectValue);
        root["name"] = name;
        // An empty description leaves the key out, so the body carries no description at all
        // instead of a blank one.
        if (!description.empty()) root["description"] = description;
        root["spaceQuota"] = int64Json(spaceQuota);
        // The enum's numeric value is what goes out, so renumbering TeamspaceStatus would change
        // the request.
        root["status"] = static_cast<int>(status);
        root["maxVersions"] = maxVersions;
        root["maxMembers"] = maxMembers;
        // A negative region means none was chosen. Region 0 is a valid value and is sent, while -1
        // leaves the key out.
        if (regionId >= 0) root["regionId"] = regionId;
        return root;
    });
}

int JsonGenerationTeamspaces::genAddTeamspaceMemberParam(TeamspaceRoleType teamRole, const std::string& role,
                                                         int64_t memberId, TeamspaceMemberType memberType,
                                                         DATA_BUFFER_STRU& out) {
    return writeBody(out, [&] {
        // The member's id and type form a nested object, while the two roles stay on the root:
        // "teamRole" from the enum and "role" as the caller's text.
        Json::Value memberValue(Json::objectValue);
        memberValue["id"] = int64Json(memberId);
        memberValue["type"] = teamspaceMemberTypeToString(memberType);
        Json::Value root(Json::objectValue);
        root["member"] = memberValue;
        root["teamRole"] = teamspaceRoleToString(teamRole);
        root["role"] = role;
        return root;
    });
}

int JsonGenerationTeamspaces::genAddTeamspaceMembers(const std::string& role, std::vector<int64_t> userIds,
                                                     DATA_BUFFER_STRU& out) {
    return writeBody(out, [&] {
        Json::Value users(Json::arrayValue);
        for (int64_t id : userIds) {
            // Despite its key, "userIds" holds objects and not bare ids: 7 and 9 give two objects,
            // each with its id and the type "user". Members of another type need
            // genAddTeamspaceMemberParam, which takes the type as an argument.
            Json::Value user(Json::objectValue);
            user["id"] = int64Json(id);
            user["type"] = "user";
            users.append(user);
        }
        Json::Value root(Json::objectValue);
        root["userIds"] = users;
        root["role"] = role;
        return root;
    });
}

int JsonGenerationTeamspaces::genChangeTeamspaceMembersRole(const std::string& role,
                                                            std::vector<int64_t> membershipIds,
                                                            DATA_BUFFER_STRU& out) {
    return writeBody(out, [&] {
        Json::Value root(Json::objectValue);
        // These are ids of memberships, not of users, so the values passed to
        // genAddTeamspaceMembers don't fit here.
        root["memberIds"] = idArray(membershipIds);
        // This is the one role in these bodies that is converted from the ANSI code page; the
        // other methods write role unchanged, so theirs must already be UTF-8.
        root["role"] = sharecodec::ansiToUtf8(role);
        return root;
    });
}

int JsonGenerationTeamspaces::genDeleteTeamspaceMembers(std::vector<int64_t> membershipIds,
                                                        DATA_BUFFER_STRU& out) {
    return writeBody(out, [&] {
        Json::Value root(Json::objectValue);
        root["memberIds"] = idArray(membershipIds);
        return root;
    });
}

int JsonGenerationTeamspaces::genUpdateTeamspaceMemberParam(TeamspaceRoleType teamRole,
                                                            const std::string& /*role*/,
                                                            DATA_BUFFER_STRU& out) {
    return writeBody(out, [&] {
        Json::Value root(Json::objectValue);
        root["teamRole"] = teamspaceRoleToString(teamRole);
        // The server keeps the content role of a member whose team role changes as "auther".
        root["role"] = "auther";
        return root;
    });
}

int JsonGenerationTeamspaces::genUpdateTeamspaceMemberSecurity(TeamspaceRoleType teamRole,
                                                               const std::string& role, int64_t secretLevelId,
                                                               DATA_BUFFER_STRU& out) {
    return writeBody(out, [&] {
        Json::Value root(Json::objectValue);
        root["teamRole"] = teamspaceRoleToString(teamRole);
        // The caller's role is really sent here, in contrast to genUpdateTeamspaceMemberParam. The
        // secret level is written for every value, 0 included.
        root["role"] = role;
        root["secretLevelId"] = int64Json(secretLevelId);
        return root;
    });
}

int JsonGenerationTeamspaces::genListTeamspacesMembersParam(const std::string& keyword,
                                                            TeamspaceRoleType teamRole, int limit,
                                                            int64_t offset, const std::string& orderField,
                                                            const std::string& orderDirection,
                                                            DATA_BUFFER_STRU& out) {
    return writeBody(out, [&] {
        Json::Value root = pageRoot(limit, offset, orderField, orderDirection);
        if (!keyword.empty()) root["keyword"] = keyword;
        // The role filter is always part of the body, whereas the keyword appears only when it has
        // text.
        root["teamRole"] = teamspaceRoleToString(teamRole);
        root["method"] = "dept";
        return root;
    });
}

int JsonGenerationTeamspaces::genListSharedepat(DATA_BUFFER_STRU& out) {
    return writeBody(out, [&] {
        // The body is constant, so the output buffer is the only argument.
        Json::Value root(Json::objectValue);
        root["method"] = "dept";
        return root;
    });
}

int JsonGenerationTeamspaces::genSetTeamspaceExtAttributeParam(const std::string& name,
                                                               const std::string& value,
                                                               DATA_BUFFER_STRU& out) {
    return writeBody(out, [&] {
        // One call carries a single attribute, so several attributes need several requests. An
        // empty value is still written, as an empty text.
        Json::Value root(Json::objectValue);
        root["name"] = name;
        root["value"] = value;
        return root;
    });
}
