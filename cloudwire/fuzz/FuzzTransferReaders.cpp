// Every upload and download reader on one arbitrary reply.
#include <string>
#include <vector>

#include "cloudwire/codec/JsonParser.h"
#include "cloudwire/fuzz/FuzzReply.h"

// Passes one reply to the five transfer parsers in sequence; an input that yields no data ends the
// run before the first.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    auto reply = fuzzreply::make(bytes, size);
    if (reply->data == nullptr) return 0;
    UploadInfo info;
    BatchPreUploadResponse batch;
    std::vector<PartInfo> parts;
    std::string address;
    JsonParser::parseUploadInfo(*reply, info);
    JsonParser::parseBatchPreUploadInfo(*reply, batch);
    JsonParser::parseUploadUrl(*reply, address);
    JsonParser::parsePartInfo(*reply, parts);
    // Shares address with parseUploadUrl, so the text may not be empty on entry.
    JsonParser::parseDownloadInfo(*reply, address);
    return 0;
}
