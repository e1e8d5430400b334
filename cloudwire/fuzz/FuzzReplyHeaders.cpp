// The readers of a reply's header block: the header callback that records it line by line, the
// split of each line into name and value, and the Content-Range check of a ranged download.
#include <cstring>
#include <string>
#include <vector>

#include "cloudwire/client/HttpRequest.h"
#include "cloudwire/client/RangeSink.h"
#include "cloudwire/codec/RequestParam.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    // The first byte picks the offset the download asked for, so that both outcomes are reached.
    const int64_t offset = size > 0 ? static_cast<int64_t>(bytes[0]) * 1000 : 0;
    const char* text = reinterpret_cast<const char*>(bytes) + (size > 0 ? 1 : 0);
    const size_t length = size > 0 ? size - 1 : 0;

    HeaderBuffer headers;
    RequestParam param;
    param.headerRecord = &headers;
    // libcurl hands the header block over one line at a time.
    size_t start = 0;
    while (start < length) {
        const void* newline = std::memchr(text + start, '\n', length - start);
        const size_t end = newline ? static_cast<size_t>(static_cast<const char*>(newline) - text) + 1 : length;
        std::vector<char> line(text + start, text + end);
        curlHeaderCallback(line.data(), 1, line.size(), &param);
        start = end;
    }
    headers.done = true;
    for (size_t at = 0; at <= headers.text.size();) {
        size_t end = headers.text.find("\r\n", at);
        if (end == std::string::npos) end = headers.text.size();
        std::string name, value;
        splitHeaderLine(headers.text.substr(at, end - at), name, value);
        at = end + 2;
    }

    std::vector<unsigned char> target(64);
    RangeSink sink(offset, static_cast<int64_t>(target.size()), target.data());
    sink.watch(&headers);
    const char body[100] = {};
    RangeSink::write(body, sizeof(body), &sink);
    sink.settle(0);
    return 0;
}
