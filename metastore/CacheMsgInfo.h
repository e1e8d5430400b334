#pragma once
// The local cache of the signed-in user's server messages. The cache manager and the message
// listener each hold one on the same database file; between them only SQLite's locking applies.
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <set>

#include "cloudwire/model/MsgNode.h"
#include "cloudwire/model/PageParam.h"

class CacheMsgInfo {
public:
    virtual ~CacheMsgInfo() {}

    // Fills node from the row of id: 0, or -9300 when there is no such row (node then unchanged).
    virtual int getMsg(int64_t id, std::shared_ptr<MsgNode> node) = 0;
    // Appends one page of the rows of those types (all types when empty) and that status (0: any)
    // and sets total to the number of matching rows: 0; -1000 for an order field or direction
    // the table does not know; -9300 on failure.
    virtual int getMsg(const PageParam& page, const std::list<int32_t>& types, std::list<MsgNode>& nodes,
                       int64_t& total, MsgStatus status) = 0;
    // Every cached id with its status; the map is cleared first.
    virtual int getAllMsgKeyInfo(std::map<int64_t, int>& keys) = 0;
    // 0 also when no row has that id.
    virtual int updateMsg(int64_t id, MsgStatus status) = 0;
    virtual int deleteMsg(const std::set<int64_t>& ids) = 0;
    virtual int deleteMsg(int64_t id) = 0;
    virtual int deleteAll() = 0;
    // Writes the messages in one transaction, then keeps only the three newest system messages.
    virtual int replaceMsg(const std::list<MsgNode>& nodes) = 0;
    // The number of unread rows of those types (all types when empty); -1 on failure.
    virtual int64_t hasUnRead(const std::list<int32_t>& types) = 0;
};
