#pragma once
// The records of node access control and of roles. Texts are UTF-8 as the server sends them,
// except SysRoleInfo::roleName.
#include <cstdint>
#include <string>

// The eight permission switches of a role or of an access-control entry, each the JSON number as
// sent (not reduced to 0 or 1).
struct Permission {
    Permission()
        : browse(0), preview(0), download(0), upload(0), edit(0), Delete(0), publishLink(0), authorize(0) {}

    int32_t browse;
    int32_t preview;
    int32_t download;
    int32_t upload;
    int32_t edit;
    int32_t Delete;  // the server's key is "Delete"
    int32_t publishLink;
    int32_t authorize;
};

// One system role.
struct PermissionRole {
    PermissionRole() : status(0) {}

    Permission permission;
    std::string name;
    std::string description;
    int32_t status;
};

// The node part of an access-control entry.
struct AccesNodeResource {
    AccesNodeResource() : ownerId(0), nodeId(0) {}

    Permission permission;  // "permissions"
    int64_t ownerId;        // owner of the node
    int64_t nodeId;
};

// The user part of an access-control entry.
struct AccesNodeUser {
    AccesNodeUser() : id(0) {}

    int64_t id;
    std::string type;
    std::string name;
    std::string loginName;
    std::string description;  // the server's key is "desciption"
};

// One access-control entry: one user granted a named role on one node.
struct AccesNode {
    AccesNode() : id(0) {}

    AccesNodeResource resource;
    AccesNodeUser user;
    int64_t id;
    std::string role;
};

// One role of the role list.
struct SysRoleInfoEx {
    SysRoleInfoEx() : status(0) {}

    std::string name;
    std::string description;
    uint8_t status;  // the low 8 bits of "status"
};

// One role of the role choice. The ids are the server's 64-bit ids.
struct SysRoleInfo {
    SysRoleInfo() : id(0), enterpriseId(0) {}

    int64_t id;
    int64_t enterpriseId;
    std::string roleType;
    std::string roleName;  // in the ANSI code page
};
