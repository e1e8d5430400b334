/*
 * Wires the buffers owned by one operation into its RequestParam; the object must outlive the
 * request, because param holds pointers to its members.
 */
#include "cloudwire/client/OperationCall.h"

OperationCall::OperationCall(_HttpMethod method, int32_t replySize) : reply_(replySize), emptyByte_(0) {
    param.method = method;
    param.headerRecord = &headers;
    // Without a reply buffer no write function is set, and RestClient::performRequest then tries a
    // buffer of its own.
    if (reply_.data != nullptr) {
        param.replyBuffer = &reply_;
        param.writeFunction = appendToBufferCallback;
    }
}

void OperationCall::sendBody() {
    if (body_.data != nullptr && body_.size > 0 && body_.data[body_.size - 1] == 0) body_.size -= 1;
    body_.length = 0;
    param.bodyBuffer = &body_;
    param.readFunction = readFromBufferCallback;
}

int OperationCall::setBodyText(const std::string& text) {
    const int made = stringToDataBuffer(text, body_);
    if (made != 0) return made;
    sendBody();
    return 0;
}

void OperationCall::setEmptyBody() {
    // Points at a member byte so that data is not null although size is 0.
    body_.data = &emptyByte_;
    body_.size = 0;
    body_.length = 0;
    body_.release = nullptr;
    param.bodyBuffer = &body_;
    param.readFunction = readFromBufferCallback;
}

std::string OperationCall::replyText() const { return ::replyText(reply_); }
