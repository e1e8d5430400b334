#pragma once
// Reply readers of shares and of directory users.
#include <cstdint>
#include <vector>

#include "cloudwire/CloudwireExport.h"
#include "cloudwire/codec/DataBuffer.h"
#include "cloudwire/model/ShareNode.h"

class CLOUDWIRE_API JsonParserShareNodes {
public:
    // Appends one entry per element of "contents"; total from "totalCount".
    static int parseShareNodeList(DATA_BUFFER_STRU& reply, std::vector<ShareNode>& nodes, int64_t& total);
    // The id of a newly created directory user ("cloudUserId"; 0 when missing or negative).
    static int parseShareUserId(DATA_BUFFER_STRU& reply, int64_t& id);
    static int parseShareUserInfoList(DATA_BUFFER_STRU& reply, std::vector<ShareUserInfo>& users);
    static int parseSystemUserInfoList(DATA_BUFFER_STRU& reply, std::vector<SystemUserInfo>& users);
};
