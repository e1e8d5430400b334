#pragma once
// One entry of the enterprise directory: a department, a user or the enterprise itself. Texts are
// UTF-8 as the server sends them.
#include <cstdint>
#include <string>

struct TeamMemberlist {
    TeamMemberlist()
        : id(0), parentId(0), enterpriseId(0), spareFlag(false), isParent(false), cloudUserId(0) {}

    int64_t id;
    int64_t parentId;
    std::string name;
    int64_t enterpriseId;
    std::string orgName;  // "orgName" of the user search and the single-entry readers
    bool spareFlag;       // no reader sets it; copies carry it
    bool isParent;        // a parent node of the directory tree
    std::string mobile;
    std::string email;
    int64_t cloudUserId;      // the user's cloud user id (0 for a department), kept whole
    std::string deptOrgName;  // "orgName" of the department listing
    std::string loginName;
};
