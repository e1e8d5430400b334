#pragma once
// Starts server-side copy and save tasks and polls each on a worker thread of its own until it
// ends, posting 230 (still running), 231 (ended, the server no longer knows it) or 232 (ended in
// any other state). One task at a time; copies share one implementation. Made by the context on
// first request and deleted with it; the destructor stops and joins the poller.
#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "common/CommonExport.h"

class UserContext;

class COMMON_API RestTaskMgr {
public:
    // The manager of the context, or null when memory runs out.
    static RestTaskMgr* create(UserContext* context);

    RestTaskMgr(const RestTaskMgr& other);
    RestTaskMgr& operator=(const RestTaskMgr& other);
    virtual ~RestTaskMgr();

    // Starts a task of type ("save", "copytoperson", "copytoteam", "sharecopytoperson") over
    // nodeIds of srcOwnerId into destFolderId of destOwnerId; secondId is only reported back.
    // 0, -9450 while a task is polled, -9201 without an implementation, or the REST code.
    int32_t addRestTask(int64_t srcOwnerId, int64_t secondId, const std::list<int64_t>& nodeIds,
                        int64_t destOwnerId, int64_t destFolderId, const std::string& type, bool autoRename);
    // The type of the last accepted request as the caller gave it.
    std::string getLastType();

    class Impl;

private:
    explicit RestTaskMgr(UserContext* context);

    std::shared_ptr<Impl> impl;
};
