#pragma once
// Request bodies of server messages.
#include <cstdint>

#include "cloudwire/CloudwireExport.h"
#include "cloudwire/codec/DataBuffer.h"
#include "cloudwire/model/MsgNode.h"

class CLOUDWIRE_API JsonGenerationMessages {
public:
    // One page of 100 messages from a start id, of the filter's state.
    static int genMsgStartId(int64_t startId, MsgStatus filter, DATA_BUFFER_STRU& out);
    // One page of 100 messages from an offset, of the filter's state.
    static int genMsgOffset(int64_t offset, MsgStatus filter, DATA_BUFFER_STRU& out);
    // One page of 100 announcements from an offset.
    static int genSysMsgOffset(int64_t offset, DATA_BUFFER_STRU& out);
    // The new read state of a message.
    static int genMsgStatus(MsgStatus status, DATA_BUFFER_STRU& out);
};
