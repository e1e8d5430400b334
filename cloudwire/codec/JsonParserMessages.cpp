/*
 * Turns JSON replies into MsgNode records for three shapes: a page of messages, a page of
 * announcements and one pushed message. The two page readers supply a lambda that fills one node
 * from one element and leave the walk over the array to sharecodec::readPagedList. The
 * pushed-message reader fills the caller's node itself, and it alone insists on a params object.
 * On success all three leave times in seconds and system messages with a negated id, so nodes from
 * the different replies follow the same conventions.
 */
#include "cloudwire/codec/JsonParserMessages.h"

#include <string>

#include "cloudwire/codec/CodecResults.h"
#include "cloudwire/codec/JsonDocument.h"
#include "cloudwire/codec/JsonRules.h"
#include "cloudwire/codec/ShareCodecHelpers.h"
#include "cloudwire/codec/TextConvert.h"

using namespace jsonrules;

namespace {

// Server times are milliseconds and MsgNode keeps seconds. The integer division drops the rest:
// 1700000000999 becomes 1700000000.
constexpr int64_t kMsPerSecond = 1000;

// The position of a name in the table is the number cast to MsgType: "share" gives 1, "system" 12,
// "nodeUpdate" 15. The order must therefore match the enum, and a new name belongs at the index of
// its enum value.
MsgType msgTypeFromString(const std::string& name) {
    static const char* const kNames[] = {
        nullptr,
        "share",
        "deleteShare",
        "teamspaceUpload",
        "teamspaceAddMember",
        "teamspaceDeleteMember",
        "leaveTeamspace",
        "groupAddMember",
        "groupDeleteMember",
        "leaveGroup",
        "teamspaceRoleUpdate",
        "groupRoleUpdate",
        "system",
        "nodeRename",
        "nodeACLUpdate",
        "nodeUpdate",
    };
    // Starts at 1 because slot 0 holds nullptr, and comparing a std::string with a null pointer is
    // undefined behaviour.
    for (int value = 1; value < static_cast<int>(sizeof(kNames) / sizeof(kNames[0])); ++value) {
        if (name == kNames[value]) return static_cast<MsgType>(value);
    }
    // An empty name or one the table lacks is no error; the message is kept under this catch-all
    // type.
    return MSG_TYPE_OTHER;
}

// Only the exact text "read" counts as read; an empty, unknown or differently cased status leaves
// the message unread.
MsgStatus msgStatusFromString(const std::string& name) {
    return name == "read" ? MSG_STATUS_READ : MSG_STATUS_UNREAD;
}

// Yields 1 for "file" and 0 for any other text, the empty one included.
int32_t nodeTypeFromString(const std::string& name) { return name == "file" ? 1 : 0; }

// A system message carries the negated server id, so it never meets the id of a user message.
void markSystemId(MsgNode& message) {
    // Needs type and id to be set already. Calling it twice on one message would turn the id back
    // into its positive form.
    if (message.type == MSG_TYPE_SYSTEM) message.id = sharecodec::negated(message.id);
}

}  // namespace

int JsonParserMessages::parseMsgInfo(DATA_BUFFER_STRU& reply, std::list<MsgNode>& messages, int64_t& total) {
    const auto readItem = [&](const Json::Value& item, MsgNode& message) {
        message.id = getInt64(item, "id");
        message.providerId = getInt64(item, "providerId");
        message.receiverId = getInt64(item, "receiverId");
        message.providerUsername = getString(item, "providerUsername");
        message.providerName = getString(item, "providerName");
        message.appId = getString(item, "appId");
        message.type = msgTypeFromString(getString(item, "type"));
        message.status = msgStatusFromString(getString(item, "status"));
        message.createdAt = getInt64(item, "createdAt") / kMsPerSecond;
        message.expiredAt = getInt64(item, "expiredAt") / kMsPerSecond;
        // This reader does not test whether params is an object, while the pushed-message reader
        // returns kCodecMissingMember in that case.
        const Json::Value& p = member(item, "params");
        MsgParams params;
        params.nodeId = getInt64(p, "nodeId");
        // In a page this id and announcementId are read as numbers; the pushed form of a message
        // has them as texts.
        params.teamSpaceId = getInt64(p, "teamSpaceId");
        params.groupId = getInt64(p, "groupId");
        params.announcementId = getInt64(p, "announcementId");
        params.parentId = getInt64(p, "parentId");
        params.nodeName = getString(p, "nodeName");
        params.nodeOldName = getString(p, "nodeOLdName");  // the wire name is spelled so
        params.teamSpaceName = getString(p, "teamSpaceName");
        params.groupName = getString(p, "groupName");
        params.originalRole = getString(p, "originalRole");
        params.currentRole = getString(p, "currentRole");
        params.title = getString(p, "title");
        params.content = getString(p, "content");
        params.nodeType = nodeTypeFromString(getString(p, "nodeType"));
        // Runs after both id and type were read above; a system message with id 42 leaves here
        // with -42.
        markSystemId(message);
        message.params = params;
    };
    return sharecodec::readPagedList(reply, sharecodec::PagedTotal::Int64, total, "messages", messages,
                                     readItem);
}

int JsonParserMessages::parseSysMsgInfo(DATA_BUFFER_STRU& reply, std::list<MsgNode>& announcements,
                                        int64_t& total) {
    // An announcement's type and status are not taken from the element but fixed here. The id is
    // negated directly, with no call to markSystemId, because the type is known beforehand. Of the
    // params only title and content are filled; the rest keep the defaults of MsgParams.
    const auto readItem = [&](const Json::Value& item, MsgNode& message) {
        message.type = MSG_TYPE_SYSTEM;
        message.status = MSG_STATUS_READ;
        message.id = sharecodec::negated(getInt64(item, "id"));
        message.createdAt = getInt64(item, "createdAt") / kMsPerSecond;
        MsgParams params;
        params.title = getString(item, "title");
        params.content = getString(item, "content");
        message.params = params;
    };
    return sharecodec::readPagedList(reply, sharecodec::PagedTotal::Int64, total, "announcements",
                                     announcements, readItem);
}

int JsonParserMessages::parseMsgInfo(DATA_BUFFER_STRU& reply, MsgNode& message) {
    // The top-level fields go straight into the caller's message, so they are already changed if
    // the params check further down ends the read early.
    return sharecodec::readReply([&] {
        JsonDocument doc(reply);
        int64_t number = 0;
        doc.getUInt64("id", message.id);
        doc.getUInt64("providerId", message.providerId);
        doc.getUInt64("receiverId", message.receiverId);
        doc.getString("providerUsername", message.providerUsername);
        doc.getString("providerName", message.providerName);
        doc.getString("appId", message.appId);
        std::string text;
        doc.getString("type", text);
        message.type = msgTypeFromString(text);
        doc.getString("status", text);
        message.status = msgStatusFromString(text);
        doc.getUInt64("createdAt", number);
        message.createdAt = number / kMsPerSecond;
        doc.getUInt64("expiredAt", number);
        message.expiredAt = number / kMsPerSecond;

        // The reply is parsed a second time, now as a Json::Value tree, to reach the nested
        // params. The tree stays in a named local because p can refer into it.
        const Json::Value root = sharecodec::parseWholeReply(reply);
        const Json::Value& p = member(root, "params");
        // A frame whose "params" is missing or not an object is not a message the client can use.
        if (!p.isObject()) return kCodecMissingMember;
        // Filled as a local and assigned at the end, so the caller's old params are replaced as a
        // whole; members not read here fall back to their defaults.
        MsgParams params;
        params.nodeId = getInt64(p, "nodeId");
        params.groupId = getInt64(p, "groupId");
        params.nodeName = getString(p, "nodeName");
        params.teamSpaceName = getString(p, "teamSpaceName");
        params.groupName = getString(p, "groupName");
        params.originalRole = getString(p, "originalRole");
        params.currentRole = getString(p, "currentRole");
        params.title = getString(p, "title");
        params.content = getString(p, "content");
        params.nodeType = nodeTypeFromString(getString(p, "nodeType"));
        // A pushed message carries these two ids as decimal texts.
        params.teamSpaceId = stringToInt64(getString(p, "teamSpaceId"));
        params.announcementId = stringToInt64(getString(p, "announcementId"));
        // Must stay below the reads of type and id, since it tests the one and changes the other.
        markSystemId(message);
        message.params = params;
        return 0;
    });
}
