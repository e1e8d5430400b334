#pragma once
// Reply readers of server messages: a page of messages, a page of announcements and one message
// as the server pushes it.
#include <cstdint>
#include <list>

#include "cloudwire/CloudwireExport.h"
#include "cloudwire/codec/DataBuffer.h"
#include "cloudwire/model/MsgNode.h"

class CLOUDWIRE_API JsonParserMessages {
public:
    // Appends one node per element of "messages"; total from "totalCount".
    static int parseMsgInfo(DATA_BUFFER_STRU& reply, std::list<MsgNode>& messages, int64_t& total);
    // Appends one node per element of "announcements", each read and of the system type.
    static int parseSysMsgInfo(DATA_BUFFER_STRU& reply, std::list<MsgNode>& announcements, int64_t& total);
    // One pushed message. -1003 when the text has no "params" object: the message's own fields
    // are then set, its params keep their values.
    static int parseMsgInfo(DATA_BUFFER_STRU& reply, MsgNode& message);
};
