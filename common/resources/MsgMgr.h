#pragma once
// Reads, sets the status of and deletes the system messages that the server keeps for the user in
// its two services (ufm and uam). Copies share one implementation, which ends with the last copy.
// Made by the context on first request and deleted with it.
#include <cstdint>
#include <list>
#include <memory>

#include "cloudwire/client/RestClientMessageTypes.h"
#include "cloudwire/model/MsgNode.h"
#include "common/CommonExport.h"

class UserContext;

class COMMON_API MsgMgr {
public:
    // The manager of the context, or null when memory runs out.
    static MsgMgr* create(UserContext* context);

    MsgMgr(const MsgMgr& other);
    MsgMgr& operator=(const MsgMgr& other);
    virtual ~MsgMgr();

    // Every message of both services, ufm (with status) first, then uam; messages is cleared first.
    // Each page starts with a thread interruption point, so a thread being stopped leaves at the
    // next page with the pages read so far.
    int32_t getAllMsg(std::list<MsgNode>& messages, MsgStatus status);
    // One page of ufm messages selected by startId.
    int32_t getMsg(int64_t startId, std::list<MsgNode>& messages, MsgStatus status);
    // An id below 0 names the uam message of its absolute value, any other id the ufm message.
    int32_t updateMsg(int64_t id, MsgStatus status);
    // A message the server no longer has counts as deleted.
    int32_t deleteMsg(int64_t id);

    class Impl;

private:
    explicit MsgMgr(UserContext* context);

    std::shared_ptr<Impl> impl;
};
