#pragma once
// The records of shares and of directory users. Texts are UTF-8 as the server sends them; times
// called FILETIME are 100 ns intervals since 1601-01-01 UTC.
#include <cstdint>
#include <string>
#include <utility>

#include "cloudwire/CloudwireExport.h"

// One share entry, as the server lists the shares a user made or received.
class CLOUDWIRE_API ShareNode {
public:
    ShareNode();
    virtual ~ShareNode();
    ShareNode(const ShareNode&) = default;
    ShareNode& operator=(const ShareNode&) = default;

    void setRoleName(std::string value) { roleName = std::move(value); }
    void setStatus(int32_t value) { status = value; }
    void setSize(int64_t value) { size = value; }
    void setExtraType(std::string value) { extraType = std::move(value); }
    void setPermission(int32_t value) { permission = value; }

    int64_t nodeId;  // id of the share entry; written as "id", read from "nodeId"
    int32_t type;
    int64_t ownerId;
    std::string ownerName;
    int64_t sharedUserId;        // the user or group the node is shared with
    std::string sharedUserType;  // for instance "user"
    std::string sharedUserName;
    std::string sharedUserLoginName;
    std::string sharedUserDescription;
    int64_t inodeId;  // the shared file or folder
    std::string name;
    int64_t modifiedAt;  // FILETIME
    int64_t modifiedBy;
    std::string roleName;
    int32_t status;
    int64_t size;
    std::string extraType;
    std::string departName;
    int32_t permission;  // File_Permissions mask of what the receiver may do
    // No reply fills it: the shared-with-me cache answers in it the folder an entry was listed in.
    int64_t parentId;
    // The shared user's mail address; no reply fills it, the windows that collect recipients do.
    std::string sharedUserEmail;
};

// One invitation: the request side of sharing a node with one receiver.
class CLOUDWIRE_API ShareNodeEx {
public:
    ShareNodeEx();
    virtual ~ShareNodeEx();
    ShareNodeEx(const ShareNodeEx&) = default;
    ShareNodeEx& operator=(const ShareNodeEx&) = default;

    // 0: the receiver is known only by loginName and must first be created as a directory user;
    // -1: an invalid receiver.
    int64_t sharedUserId;
    std::string loginName;
    std::string type;  // "user" by default
    std::string email;
    std::string roleName;
};

// One user of the enterprise directory, as a user search returns it.
class CLOUDWIRE_API ShareUserInfo {
public:
    ShareUserInfo();
    virtual ~ShareUserInfo();
    ShareUserInfo(const ShareUserInfo&) = default;
    ShareUserInfo& operator=(const ShareUserInfo&) = default;

    std::string department;  // read from "description"
    std::string domain;
    std::string email;
    int64_t id;  // the cloud user id, read from "cloudUserId"
    std::string label;
    std::string loginName;
    std::string name;
    std::string objectSid;
    int32_t recycleDays;
    int32_t regionId;
    int64_t spaceQuota;
    int64_t spaceUsed;
    std::string status;
    int32_t type;
    int64_t accountId;
    std::string role;  // "viewer" by default
};

// The same fields as ShareUserInfo, filled by the other user-search overload.
class CLOUDWIRE_API SystemUserInfo {
public:
    SystemUserInfo();
    virtual ~SystemUserInfo();
    SystemUserInfo(const SystemUserInfo&) = default;
    SystemUserInfo& operator=(const SystemUserInfo&) = default;

    std::string department;
    std::string domain;
    std::string email;
    int64_t id;
    std::string label;
    std::string loginName;
    std::string name;
    std::string objectSid;
    int32_t recycleDays;
    int32_t regionId;
    int64_t spaceQuota;
    int64_t spaceUsed;
    std::string status;
    int32_t type;
    int64_t accountId;
    std::string role;
};
