#pragma once
// The record of one server message. Unlike the file, link and group records, a message keeps its
// times as Unix seconds.
#include <cstdint>
#include <string>

// The kind of a message, read from its "type" name; any other name reads 0.
enum MsgType : int32_t {
    MSG_TYPE_OTHER = 0,
    MSG_TYPE_SHARE = 1,                    // "share"
    MSG_TYPE_DELETE_SHARE = 2,             // "deleteShare"
    MSG_TYPE_TEAMSPACE_UPLOAD = 3,         // "teamspaceUpload"
    MSG_TYPE_TEAMSPACE_ADD_MEMBER = 4,     // "teamspaceAddMember"
    MSG_TYPE_TEAMSPACE_DELETE_MEMBER = 5,  // "teamspaceDeleteMember"
    MSG_TYPE_LEAVE_TEAMSPACE = 6,          // "leaveTeamspace"
    MSG_TYPE_GROUP_ADD_MEMBER = 7,         // "groupAddMember"
    MSG_TYPE_GROUP_DELETE_MEMBER = 8,      // "groupDeleteMember"
    MSG_TYPE_LEAVE_GROUP = 9,              // "leaveGroup"
    MSG_TYPE_TEAMSPACE_ROLE_UPDATE = 10,   // "teamspaceRoleUpdate"
    MSG_TYPE_GROUP_ROLE_UPDATE = 11,       // "groupRoleUpdate"
    MSG_TYPE_SYSTEM = 12,                  // "system": system messages and announcements
    MSG_TYPE_NODE_RENAME = 13,             // "nodeRename"
    MSG_TYPE_NODE_ACL_UPDATE = 14,         // "nodeACLUpdate"
    MSG_TYPE_NODE_UPDATE = 15,             // "nodeUpdate"
};

// The read state of a message; also the filter of a message list request.
enum MsgStatus : int32_t {
    MSG_STATUS_ALL = 0,  // list filter only
    MSG_STATUS_UNREAD = 1,
    MSG_STATUS_READ = 2,
};

// What a message is about; which fields mean something depends on the message type.
struct MsgParams {
    MsgParams() : nodeId(-1), nodeType(0), teamSpaceId(-1), groupId(-1), announcementId(-1), parentId(-1) {}

    int64_t nodeId;
    std::string nodeName;
    std::string nodeOldName;  // the server's key is "nodeOLdName"
    int32_t nodeType;         // FILE_TYPE: "file" 1, anything else 0
    int64_t teamSpaceId;
    std::string teamSpaceName;
    int64_t groupId;
    std::string groupName;
    std::string originalRole;
    std::string currentRole;
    std::string title;
    std::string content;
    int64_t announcementId;
    int64_t parentId;
};

// One message. A system message carries the negated server id.
struct MsgNode {
    MsgNode()
        : id(-1),
          providerId(-1),
          receiverId(-1),
          type(MSG_TYPE_OTHER),
          status(MSG_STATUS_UNREAD),
          createdAt(0),
          expiredAt(0) {}

    int64_t id;
    int64_t providerId;  // the sender
    std::string providerUsername;
    std::string providerName;
    int64_t receiverId;
    std::string appId;
    MsgType type;
    MsgStatus status;
    int64_t createdAt;  // Unix seconds
    int64_t expiredAt;  // Unix seconds
    MsgParams params;
};
