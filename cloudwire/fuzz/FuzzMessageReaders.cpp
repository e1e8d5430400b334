// The message readers on one arbitrary reply; the single-message reader reads every frame that the
// push channel delivers.
#include <list>

#include "cloudwire/codec/JsonParserMessages.h"
#include "cloudwire/fuzz/FuzzReply.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    auto reply = fuzzreply::make(bytes, size);
    if (reply->data == nullptr) return 0;
    int64_t total = 0;
    std::list<MsgNode> messages;
    std::list<MsgNode> announcements;
    MsgNode pushed;
    JsonParserMessages::parseMsgInfo(*reply, messages, total);
    JsonParserMessages::parseSysMsgInfo(*reply, announcements, total);
    JsonParserMessages::parseMsgInfo(*reply, pushed);
    return 0;
}
