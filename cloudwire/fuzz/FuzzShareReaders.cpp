// Every share and share-link reader on one arbitrary reply.
#include <list>
#include <string>
#include <vector>

#include "cloudwire/codec/JsonParserShareLinks.h"
#include "cloudwire/codec/JsonParserShareNodes.h"
#include "cloudwire/fuzz/FuzzReply.h"
#include "cloudwire/model/FileItem.h"

// Wraps the input as one reply and runs the parsers on it one after another. The outputs are
// shared as well: total, link and mine go to several calls, so a later parser can start from what
// an earlier one left in them.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    auto reply = fuzzreply::make(bytes, size);
    // Without data there is nothing to parse; returning 0 tells libFuzzer that the input was
    // handled normally.
    if (reply->data == nullptr) return 0;
    int64_t total = 0;
    int64_t id = 0;
    std::vector<ShareNode> shares;
    std::vector<ShareUserInfo> shareUsers;
    std::vector<SystemUserInfo> systemUsers;
    JsonParserShareNodes::parseShareNodeList(*reply, shares, total);
    JsonParserShareNodes::parseShareUserId(*reply, id);
    JsonParserShareNodes::parseShareUserInfoList(*reply, shareUsers);
    JsonParserShareNodes::parseSystemUserInfoList(*reply, systemUsers);

    ShareLinkNode link;
    FileItem file;
    std::vector<ShareLinkNode> links;
    std::list<MyShareNode> mine;
    std::vector<ApplyList> flow;
    std::string text;
    JsonParserShareLinks::parseShareLinkNode(*reply, link);
    JsonParserShareLinks::parseShareLinkNodeV2(*reply, link);
    // Takes link as the two calls above left it, and file as a second target beside it.
    JsonParserShareLinks::parseFileInfoByShareLink(*reply, link, file);
    JsonParserShareLinks::parseShareLinkNodeList(*reply, links, total);
    JsonParserShareLinks::parseMyShareNodeList(*reply, mine, total);
    JsonParserShareLinks::parseFilesHadShareLink(*reply, mine, total);
    JsonParserShareLinks::parseApplyInfo(*reply, flow);
    JsonParserShareLinks::parseAllowShareLink(*reply, 7);
    JsonParserShareLinks::parseSendResult(*reply, text);
    return 0;
}
