#pragma once
// The buffers of one server operation: a growing reply buffer, an optional request body and the
// response-header record, wired into the RequestParam that goes to RestClient::request. Freed
// when the operation's scope ends.
#include <cstdint>
#include <string>

#include "cloudwire/client/HttpRequest.h"
#include "cloudwire/codec/DataBuffer.h"
#include "cloudwire/codec/RequestParam.h"

class OperationCall {
public:
    explicit OperationCall(_HttpMethod method, int32_t replySize = 65536);
    OperationCall(const OperationCall&) = delete;
    OperationCall& operator=(const OperationCall&) = delete;

    // The buffer a body writer fills; sendBody() then makes it the request's body.
    DATA_BUFFER_STRU& bodyBuffer() { return body_; }
    // Sends what bodyBuffer() holds, without the closing zero byte of a text.
    void sendBody();
    // Copies the text in as the body. 0, or -9201 when it cannot be allocated (nothing is sent then).
    int setBodyText(const std::string& text);
    // An explicit empty body (Content-Length 0).
    void setEmptyBody();

    // The reply text received (up to its first zero byte) and the number of bytes received.
    std::string replyText() const;
    int64_t replyLength() const { return reply_.length; }
    DATA_BUFFER_STRU& reply() { return reply_; }
    bool replyAllocated() const { return reply_.data != nullptr; }

    RequestParam param;
    HeaderBuffer headers;

private:
    Malloc_Buffer reply_;
    DATA_BUFFER_STRU body_;
    unsigned char emptyByte_;
};
