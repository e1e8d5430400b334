#pragma once
// Reply readers of share links, of linked or distributed nodes, of approval flows, of the
// enterprise's link permission and of the device-switch result.
#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "cloudwire/CloudwireExport.h"
#include "cloudwire/codec/DataBuffer.h"
#include "cloudwire/model/ShareLinkNode.h"

class FileItem;

class CLOUDWIRE_API JsonParserShareLinks {
public:
    // Single links: the members of the reply's root into the caller's link; fields whose key the
    // reader does not know keep their values, identities are appended.
    static int parseShareLinkNode(DATA_BUFFER_STRU& reply, ShareLinkNode& link);
    static int parseShareLinkNodeV2(DATA_BUFFER_STRU& reply, ShareLinkNode& link);
    static int parseFileInfoByShareLink(DATA_BUFFER_STRU& reply, ShareLinkNode& link, const FileItem& file);
    // Appends one link per element of "links"; total from "totalCount".
    static int parseShareLinkNodeList(DATA_BUFFER_STRU& reply, std::vector<ShareLinkNode>& links,
                                      int64_t& total);
    static int parseMyShareNodeList(DATA_BUFFER_STRU& reply, std::list<MyShareNode>& nodes, int64_t& total);
    // -4 when the total is 0 or missing (list untouched); folders are appended before files.
    static int parseFilesHadShareLink(DATA_BUFFER_STRU& reply, std::list<MyShareNode>& nodes, int64_t& total);
    // The number of flow entries appended from the reply's array.
    static int parseApplyInfo(const DATA_BUFFER_STRU& reply, std::vector<ApplyList>& entries);
    // 0 when the account may share (its entry's "value" is "0", or it has no entry), -1 when its
    // entry forbids it, -1000 when the reply is not a complete JSON array.
    static int parseAllowShareLink(DATA_BUFFER_STRU& reply, int64_t accountId);
    // "sendResult" when it is a text; else the result keeps its value.
    static int parseSendResult(DATA_BUFFER_STRU& reply, std::string& result);
};
