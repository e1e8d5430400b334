/*
 * Reads team spaces, memberships and attributes from JSON replies. The two list readers take the
 * total first and stop with kCodecMissingMember when it is 0, then append one record per usable
 * element. readTeamspace and readMember build the nested records for the membership readers, and
 * the team space list uses the first of them too. The unit of createdAt depends on the reader:
 * only the membership list converts it to a file time, while the others keep the number as sent.
 */
#include "cloudwire/codec/JsonParserTeamspaces.h"

#include "cloudwire/codec/CodecResults.h"
#include "cloudwire/codec/JsonDocument.h"
#include "cloudwire/codec/JsonRules.h"
#include "cloudwire/codec/ShareCodecHelpers.h"
#include "cloudwire/codec/TextConvert.h"
#include "cloudwire/codec/TimeValue.h"

using namespace jsonrules;

namespace {

// The list readers and the membership reader differ in the key of the creator's name and in the
// unit of createdAt.
enum class CreatedAt { AsSent, FileTimeUnlessZero };

// Builds a fresh node, so nothing from an earlier record can remain in it. The caller names the
// key of the creator's name because the replies spell it in two ways; the spelling passed in must
// match the wire exactly.
TeamspaceNode readTeamspace(const Json::Value& o, const char* creatorKey, CreatedAt unit) {
    TeamspaceNode node;
    node.id = getInt64(o, "id");
    node.name = getString(o, "name");
    node.description = getString(o, "description");
    node.ownedByUserName = getString(o, "ownedByUserName");
    node.createdByUserName = getString(o, creatorKey);
    node.status = getInt(o, "status");
    node.curNumbers = getInt(o, "curNumbers");
    node.maxVersions = getInt(o, "maxVersions");
    node.maxMembers = getInt(o, "maxMembers");
    node.createdBy = getInt64(o, "createdBy");
    node.ownedBy = getInt64(o, "ownedBy");
    node.spaceQuota = getInt64(o, "spaceQuota");
    node.spaceUsed = getInt64(o, "spaceUsed");
    const int64_t createdAt = getInt64(o, "createdAt");
    // Under FileTimeUnlessZero a createdAt of 0 stays 0 instead of being converted to a date;
    // under AsSent every value is stored unchanged.
    node.createdAt =
        (unit == CreatedAt::FileTimeUnlessZero && createdAt != 0) ? unixMsToFileTime(createdAt) : createdAt;
    return node;
}

// Members carry their id as a decimal text.
TeamspaceMember readMember(const Json::Value& o, bool withNames) {
    // An id sent as "42" is stored as the number 42. With withNames false, name and departName are
    // not read and stay at their defaults, even if the reply has them.
    TeamspaceMember result;
    result.id = stringToInt64(getString(o, "id"));
    result.type = teamspaceMemberTypeFromString(getString(o, "type"));
    result.loginName = getString(o, "loginName");
    result.description = getString(o, "description");
    if (withNames) {
        result.name = getString(o, "name");
        result.departName = getString(o, "departName");
    }
    return result;
}

// total from "totalCount" by the unsigned rule; false when there is nothing to list.
bool readTotal(const JsonDocument& doc, int64_t& total) {
    // The caller's total is written even when the result is false, so it is up to date on the
    // early return as well.
    doc.getUInt64("totalCount", total);
    return total > 0;
}

}  // namespace

int JsonParserTeamspaces::parseTeamspaces(DATA_BUFFER_STRU& reply, std::list<TeamspaceNode>& teamspaces,
                                          int64_t& total) {
    return sharecodec::readReply([&] {
        JsonDocument doc(reply);
        // An empty list is reported by this code and not by 0, so callers have to expect it for a
        // user without team spaces.
        if (!readTotal(doc, total)) return kCodecMissingMember;
        Json::Value list;
        doc.getArray("teamspaces", list);
        for (const Json::Value& item : list) {
            if (!sharecodec::isRecordElement(item)) continue;
            // This list uses the regular spelling of the creator key and keeps createdAt as the
            // server sent it.
            teamspaces.push_back(readTeamspace(item, "createdByUserName", CreatedAt::AsSent));
        }
        return 0;
    });
}

int JsonParserTeamspaces::parseTeamspaceMemberships(DATA_BUFFER_STRU& reply,
                                                    std::list<TeamspaceMembership>& memberships,
                                                    int64_t& total) {
    return sharecodec::readReply([&] {
        JsonDocument doc(reply);
        // Same rule as in parseTeamspaces: without a positive total the memberships array is not
        // looked at and nothing is appended.
        if (!readTotal(doc, total)) return kCodecMissingMember;
        Json::Value list;
        doc.getArray("memberships", list);
        for (const Json::Value& item : list) {
            if (!sharecodec::isRecordElement(item)) continue;
            TeamspaceMembership membership;
            membership.id = getInt64(item, "id");
            // The membership has two roles from two keys: teamRole is mapped to an enum, role is
            // kept as text.
            membership.teamRole = teamspaceRoleFromString(getString(item, "teamRole"));
            membership.role = getString(item, "role");
            membership.secretLevelId = getInt64(item, "secretLevelId");
            membership.top = getInt(item, "top");
            // The nested team space uses the other spelling of the creator key, and this is the
            // one reader that asks for createdAt as a file time. Code that compares these nodes
            // with those of parseTeamspaces must allow for the different units.
            membership.teamspace =
                readTeamspace(member(item, "teamspace"), "createedByUserName", CreatedAt::FileTimeUnlessZero);
            membership.member = readMember(member(item, "member"), true);
            memberships.push_back(membership);
        }
        return 0;
    });
}

// Writes each member straight into the caller's object through the document's getters instead of
// building a new node with readTeamspace. Ids, quota and createdAt are read by the unsigned rule
// here, while readTeamspace reads them as signed.
int JsonParserTeamspaces::parseTeamspace(DATA_BUFFER_STRU& reply, TeamspaceNode& teamspace) {
    return sharecodec::readReply([&] {
        JsonDocument doc(reply);
        if (doc.status() != 0) return doc.status();
        doc.getUInt64("id", teamspace.id);
        doc.getString("name", teamspace.name);
        doc.getString("description", teamspace.description);
        doc.getInt("status", teamspace.status);
        doc.getInt("curNumbers", teamspace.curNumbers);
        doc.getUInt64("createdBy", teamspace.createdBy);
        doc.getString("createedByUserName", teamspace.createdByUserName);
        doc.getUInt64("ownedBy", teamspace.ownedBy);
        doc.getString("ownedByUserName", teamspace.ownedByUserName);
        doc.getUInt64("createdAt", teamspace.createdAt);
        doc.getUInt64("spaceQuota", teamspace.spaceQuota);
        doc.getUInt64("spaceUsed", teamspace.spaceUsed);
        doc.getInt("maxVersions", teamspace.maxVersions);
        doc.getInt("maxMembers", teamspace.maxMembers);
        return 0;
    });
}

// Updates the caller's membership in place. secretLevelId and top are not read and keep their
// values, unlike in the list reader, but the nested teamspace and member are replaced as a whole.
int JsonParserTeamspaces::parseTeamspaceMembership(DATA_BUFFER_STRU& reply, TeamspaceMembership& membership) {
    return sharecodec::readReply([&] {
        JsonDocument doc(reply);
        if (doc.status() != 0) return doc.status();
        doc.getUInt64("id", membership.id);
        std::string teamRole;
        doc.getString("teamRole", teamRole);
        membership.teamRole = teamspaceRoleFromString(teamRole);
        doc.getString("role", membership.role);
        Json::Value teamspace;
        doc.getObject("teamspace", teamspace);
        // createdAt stays as sent here, though the list reader converts the same member to a file
        // time.
        membership.teamspace = readTeamspace(teamspace, "createedByUserName", CreatedAt::AsSent);
        Json::Value memberValue;
        doc.getObject("member", memberValue);
        // Passes false, so the new member has default name and departName, and any names the
        // caller's membership held before are gone.
        membership.member = readMember(memberValue, false);
        return 0;
    });
}

// Assigns value for each usable element without stopping, so the last one decides: elements with
// "a" and then "b" leave "b". With no usable element value is unchanged and the result is still 0.
int JsonParserTeamspaces::parseAttribute(DATA_BUFFER_STRU& reply, std::string& value) {
    return sharecodec::readReply([&] {
        JsonDocument doc(reply);
        if (doc.status() != 0) return doc.status();
        Json::Value attributes;
        doc.getArray("attributes", attributes);
        for (const Json::Value& item : attributes) {
            if (!sharecodec::isRecordElement(item)) continue;
            value = getString(item, "value");
        }
        return 0;
    });
}
