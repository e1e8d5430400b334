#pragma once
// Hands out blank path descriptors that already belong to the context's owner, whose id decides
// whose cloud space a remote operation works in. Each context has its own.
#include "common/CommonExport.h"

struct Path;
class UserContext;

class COMMON_API PathMgr {
public:
    PathMgr();
    virtual ~PathMgr();
    PathMgr(const PathMgr&) = delete;
    PathMgr& operator=(const PathMgr&) = delete;

    // Null when memory runs out.
    static PathMgr* create(UserContext* context);

    // Ids -1, empty name and local path, type 0, owner id = the context's own id.
    virtual Path makePath() = 0;
};
