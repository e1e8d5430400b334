#pragma once
// The per-request parameters a REST operation hands to the HTTP layer.
#include <cstdint>

#include "cloudwire/CloudwireExport.h"
#include "cloudwire/codec/DataBuffer.h"

// The caller's record of response headers; the HTTP layer defines it.
struct HeaderBuffer;

// Read function: fills at most count bytes at destination from the body; returns the bytes supplied.
using BodyReadFunction = int (*)(void* destination, unsigned count, DATA_BUFFER_STRU* body);
// Write function: takes count bytes from source; a result of zero or less stops the transfer.
using ReplyWriteFunction = int (*)(const void* source, unsigned count, DATA_BUFFER_STRU* target);
// libcurl transfer-information function (user data, download total, downloaded, upload total, uploaded).
using TransferProgressFunction = int (*)(void* data, int64_t downloadTotal, int64_t downloaded,
                                         int64_t uploadTotal, int64_t uploaded);

class CLOUDWIRE_API RequestParam {
public:
    RequestParam();

    DATA_BUFFER_STRU* replyBuffer;
    DATA_BUFFER_STRU* bodyBuffer;
    void* progressData;
    HeaderBuffer* headerRecord;
    BodyReadFunction readFunction;
    ReplyWriteFunction writeFunction;
    TransferProgressFunction progressFunction;
    // _HttpMethod: 0 GET, 1 PUT, 2 POST, 3 DELETE; -1 not set (a plain GET).
    int method;
};
