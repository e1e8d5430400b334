#pragma once
// The local tree of what other users shared with the signed-in user: the list of received shares
// and the folders below it that the user opened, paged, sorted and searched locally.
#include <cstdint>
#include <set>
#include <vector>

#include "cloudwire/model/PageParam.h"
#include "cloudwire/model/ShareNode.h"
#include "metastore/ShareNodeRef.h"

class CacheReceiveShare {
public:
    virtual ~CacheReceiveShare() {}

    // Appends one page of the folder's cached entries (type first, then the last order entry,
    // by default the newest first) and sets count to the folder's cached number of entries
    // (-1: never refreshed): 0; -1000 for a folder or owner id of -1, an order field the table
    // does not have or a direction other than ASC or DESC; -9300 on failure.
    virtual int listPage(const ShareNodeRef& folder, std::vector<ShareNode>& out, const PageParam& page,
                         int64_t& count) = 0;
    // The ids of the owner's entries in the root list.
    virtual int getSharePathRoot(const int64_t& ownerId, std::set<int64_t>& ids) = 0;
    // The ids cached under a folder (of every owner for the root, 0).
    virtual int getShareFileId(const int64_t& ownerId, const int64_t& parentId, std::set<int64_t>& ids) = 0;
    // The cached entry, with the folder it was listed in in parentId; out is untouched when none.
    virtual int getShareNode(int64_t id, int64_t ownerId, ShareNode& out) = 0;
    // Refreshes one folder from the server: on the caller's thread (its result: 0, or the server's
    // code, -1404 when the folder is gone, which posts 1004 and keeps the rows), or on the worker,
    // which keeps at most one request waiting (0).
    virtual int flushShareCache(const ShareNodeRef& folder, bool synchronous) = 0;
};
