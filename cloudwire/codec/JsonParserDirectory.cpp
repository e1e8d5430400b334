/*
 * Fills TeamMemberlist records from directory replies: departments with their users, search hits
 * and the enterprise name. The reply readers run their body as a lambda inside
 * sharecodec::readReply and leave early with the parse status when it is not 0, before any output
 * is touched. List elements that fail isRecordElement are skipped without failing the whole reply.
 * The two readers that take a Json::Value work on an already parsed element and refuse a null one.
 */
#include "cloudwire/codec/JsonParserDirectory.h"

#include "cloudwire/codec/CodecResults.h"
#include "cloudwire/codec/JsonDocument.h"
#include "cloudwire/codec/JsonRules.h"
#include "cloudwire/codec/ShareCodecHelpers.h"

using namespace jsonrules;

namespace {

// Ids, cloud user ids included, are the server's 64-bit ids and are kept whole.
void appendListed(const Json::Value& list, std::list<std::shared_ptr<TeamMemberlist>>& entries) {
    // Entries are added behind whatever the list already holds, so a caller that wants just this
    // reply passes an empty list.
    for (const Json::Value& item : list) {
        if (!sharecodec::isRecordElement(item)) continue;
        auto entry = std::make_shared<TeamMemberlist>();
        entry->id = getInt64(item, "id");
        entry->cloudUserId = getInt64(item, "cloudUserId");
        entry->parentId = getInt64(item, "parentId");
        entry->name = getString(item, "name");
        // The reply's "orgName" lands in deptOrgName here, while the search and single-element
        // readers below store the same key in orgName.
        entry->deptOrgName = getString(item, "orgName");
        entry->mobile = getString(item, "mobile");
        entry->email = getString(item, "email");
        entry->isParent = getBool(item, "isParent");
        entries.push_back(entry);
    }
}

}  // namespace

int JsonParserDirectory::parseMemberList(DATA_BUFFER_STRU& reply,
                                         std::list<std::shared_ptr<TeamMemberlist>>& users,
                                         std::list<std::shared_ptr<TeamMemberlist>>& departments) {
    // The lambda's return type is deduced, so each of its returns has to be an int, the status
    // included.
    return sharecodec::readReply([&] {
        JsonDocument doc(reply);
        if (doc.status() != 0) return doc.status();
        // One value serves both lists in turn; the users have to be appended before it is refilled
        // with the departments.
        Json::Value list;
        doc.getArray("userLists", list);
        appendListed(list, users);
        doc.getArray("departmentLists", list);
        appendListed(list, departments);
        return 0;
    });
}

int JsonParserDirectory::parseSearchMemberList(DATA_BUFFER_STRU& reply, std::vector<TeamMemberlist>& users) {
    return sharecodec::readReply([&] {
        int status = 0;
        const Json::Value root = sharecodec::parseWholeReply(reply, status);
        if (status != 0) return status;
        // A reply that parses but is not an array counts as a search without hits: the result is 0
        // and users stays as it was.
        if (!root.isArray()) return 0;
        for (const Json::Value& item : root) {
            if (!sharecodec::isRecordElement(item)) continue;
            TeamMemberlist user;
            user.id = getInt64(item, "id");
            user.parentId = getInt64(item, "parentId");
            user.cloudUserId = getInt64(item, "cloudUserId");
            user.name = getString(item, "name");
            user.orgName = getString(item, "orgName");
            user.mobile = getString(item, "mobile");
            user.email = getString(item, "email");
            user.loginName = getString(item, "loginName");
            users.push_back(user);
        }
        return 0;
    });
}

int JsonParserDirectory::parseEnterpriseName(DATA_BUFFER_STRU& reply, TeamMemberlist& enterprise) {
    return sharecodec::readReply([&] {
        JsonDocument doc(reply);
        if (doc.status() != 0) return doc.status();
        doc.getString("name", enterprise.name);
        return 0;
    });
}

int JsonParserDirectory::getMemberUnitFromJson(const Json::Value& value, TeamMemberlist& entry) {
    // Null is the one kind of value refused here, and the test comes before the first assignment,
    // so a refused entry keeps its old fields. Unlike the list readers, this one also takes
    // "enterpriseId" and leaves cloudUserId alone.
    if (value.isNull()) return kCodecInvalidArgument;
    entry.id = getInt64(value, "id");
    entry.parentId = getInt64(value, "parentId");
    entry.enterpriseId = getInt64(value, "enterpriseId");
    entry.name = getString(value, "name");
    entry.orgName = getString(value, "orgName");
    entry.mobile = getString(value, "mobile");
    entry.email = getString(value, "email");
    return 0;
}

int JsonParserDirectory::parseSearchName(const Json::Value& value, TeamMemberlist& entry) {
    if (value.isNull()) return kCodecInvalidArgument;
    // Ids are not read, so an entry that already has them keeps them.
    entry.name = getString(value, "name");
    entry.orgName = getString(value, "orgName");
    entry.mobile = getString(value, "mobile");
    entry.email = getString(value, "email");
    return 0;
}
