#pragma once
// The local copy of two server lists of the signed-in user: the nodes the user shared with others
// and the nodes that carry share links, paged, sorted and searched without asking the server.
#include <cstdint>
#include <list>
#include <string>

#include "cloudwire/model/FileItem.h"
#include "cloudwire/model/PageParam.h"
#include "cloudwire/model/ShareLinkNode.h"

class CacheMyShare {
public:
    virtual ~CacheMyShare() {}

    // Appends one page of the cached shares whose name contains the keyword (all for an empty
    // one), type first, then the page's order entries, and sets total to the number of matching
    // rows: 0; -1000 for an order field the list does not have or a direction other than ASC or
    // DESC; -9300 on failure.
    virtual int listMyShare(const std::string& keyword, std::list<MyShareNode>& out, const PageParam& page,
                            int64_t& total) = 0;
    // Rebuilds the shares from the server: on the caller's thread, or on the worker (dropped while
    // any rebuild runs). Always 0.
    virtual int flushMyShareCache(bool synchronous) = 0;
    virtual int listMyLink(const std::string& keyword, std::list<MyShareNode>& out, const PageParam& page,
                           int64_t& total) = 0;
    virtual int flushMyLinkCache(bool synchronous) = 0;
    // After a node's properties changed: its share row is written again or removed, and a link
    // rebuild starts when it has a link.
    virtual int flushMyShare(const FILE_DIR_INFO& item) = 0;
    virtual int deleteMyShareRes(const std::list<int64_t>& ids) = 0;
    virtual int deleteMyLinkRes(const std::list<int64_t>& ids) = 0;
    // Whether at least one link row is cached.
    virtual bool isMyShareLinkCacheExist() = 0;
};
