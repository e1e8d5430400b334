/*
 * Makes blank path descriptors for one context, keeping only a pointer to it, so the context must
 * outlive the manager.
 */
#include "common/session/PathMgr.h"

#include <new>

#include "common/resources/Path.h"
#include "common/session/UserContext.h"

PathMgr::PathMgr() = default;
PathMgr::~PathMgr() = default;

class PathMgrImpl : public PathMgr {
public:
    explicit PathMgrImpl(UserContext* context) : context_(context) {}

    Path makePath() override {
        Path path;
        path.id = -1;
        path.parentId = -1;
        path.name.clear();
        path.localPath.clear();
        path.type = 0;
        // The id is read on each call, not kept from creation.
        path.ownerId = context_->id.id;
        return path;
    }

private:
    UserContext* context_;
};

PathMgr* PathMgr::create(UserContext* context) { return new (std::nothrow) PathMgrImpl(context); }
