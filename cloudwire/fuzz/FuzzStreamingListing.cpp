// The event-driven folder listing reader on one arbitrary reply.
#include <list>

#include "cloudwire/codec/RapidjsonParser.h"
#include "cloudwire/fuzz/FuzzReply.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    auto reply = fuzzreply::make(bytes, size);
    if (reply->data == nullptr) return 0;
    std::list<FILE_DIR_INFO> items;
    int64_t total = 0;
    RapidjsonParser::parseListFolderResult(*reply, items, total);
    return 0;
}
