/*
 * Filters the reply of a ranged download on its way to a buffer or a caller's function. The first
 * write() makes decide() read the recorded headers and fix the state for the rest of the reply;
 * later chunks only follow that state. write() ends a transfer by returning fewer bytes than it
 * was given, so the request's result alone is ambiguous, and settle() must interpret it
 * afterwards.
 */
#include "cloudwire/client/RangeSink.h"

#include <cctype>
#include <cstring>
#include <string>

#include "cloudwire/codec/TextConvert.h"
#include "common/foundation/ResultCodes.h"

namespace {

std::string lower(const std::string& text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

RangeSink::RangeSink(int64_t offset, int64_t length, unsigned char* buffer)
    : headers_(nullptr),
      offset_(offset),
      wanted_(length),
      buffer_(buffer),
      writeFunction_(nullptr),
      state_(Undecided),
      delivered_(0),
      overflow_(false) {}

RangeSink::RangeSink(int64_t offset, int64_t length, ReplyWriteFunction writeFunction, void* writeContext)
    : headers_(nullptr),
      offset_(offset),
      wanted_(length),
      buffer_(nullptr),
      writeFunction_(writeFunction),
      state_(Undecided),
      delivered_(0),
      overflow_(false) {
    callerSink_.data = static_cast<unsigned char*>(writeContext);
}

RangeSink::~RangeSink() {
    // The caller's context is not ours to free.
    callerSink_.data = nullptr;
}

// Needs watch() to have been called before the first byte arrives: with no header record the
// status stays 0 and the reply counts as an ErrorReply.
void RangeSink::decide() {
    // The headers of every response so far, redirects included: the last status line is the reply's.
    const std::string text = headers_ != nullptr ? headers_->text : std::string();
    size_t statusAt = std::string::npos;
    for (size_t at = text.find("HTTP/"); at != std::string::npos; at = text.find("HTTP/", at + 1)) {
        // Only a match at the start of a line is a status line; "HTTP/" inside a header value is
        // passed over.
        if (at == 0 || text[at - 1] == '\n') statusAt = at;
    }
    int status = 0;
    std::string block;
    if (statusAt != std::string::npos) {
        const size_t space = text.find(' ', statusAt);
        if (space != std::string::npos) status = static_cast<int>(stringToInt64(text.substr(space + 1, 3)));
        block = lower(text.substr(statusAt));
    }
    if (status < 200 || status > 299) {
        state_ = ErrorReply;
        return;
    }
    if (status != 206) {
        state_ = RangeRefused;
        return;
    }
    const size_t header = block.find("\ncontent-range:");
    if (header == std::string::npos) {
        state_ = RangeRefused;
        return;
    }
    const size_t bytes = block.find("bytes", header);
    const size_t lineEnd = block.find('\n', header + 1);
    // "bytes" must stand on the Content-Range line itself; a later "Accept-Ranges: bytes" must not
    // be taken for it.
    if (bytes == std::string::npos || (lineEnd != std::string::npos && bytes > lineEnd)) {
        state_ = RangeRefused;
        return;
    }
    const int64_t first = stringToInt64(block.substr(bytes + 5));
    state_ = first == offset_ ? Taking : RangeRefused;
}

bool RangeSink::deliver(const unsigned char* bytes, unsigned count) {
    if (buffer_ != nullptr) {
        std::memcpy(buffer_ + delivered_, bytes, count);
        return true;
    }
    if (writeFunction_ == nullptr) return false;
    return writeFunction_(bytes, count, &callerSink_) == static_cast<int>(count);
}

int RangeSink::write(const void* data, unsigned count, DATA_BUFFER_STRU* sink) {
    RangeSink* self = static_cast<RangeSink*>(sink);
    if (self == nullptr || data == nullptr) return 0;
    if (self->state_ == Undecided) self->decide();
    switch (self->state_) {
        case ErrorReply:
            // Claiming the bytes lets the transfer run to its end, so the request reports the
            // error status rather than a write failure.
            return static_cast<int>(count);  // an error text is no content
        case RangeRefused:
            return 0;  // stop: what comes is not the asked range
        default:
            break;
    }
    const int64_t room = self->wanted_ - self->delivered_;
    // With 100 wanted, 90 delivered and a chunk of 16, room is 10: ten bytes go out, overflow_ is
    // set and 0 stops the transfer. settle() then turns the write error into success.
    const unsigned taken = room < static_cast<int64_t>(count) ? static_cast<unsigned>(room) : count;
    if (taken > 0) {
        if (!self->deliver(static_cast<const unsigned char*>(data), taken)) return 0;
        self->delivered_ += taken;
    }
    if (taken < count) {
        self->overflow_ = true;
        return 0;
    }
    return static_cast<int>(count);
}

int RangeSink::settle(int result) const {
    // Checked first, because the stop caused by a refused range also shows up as a write error.
    if (state_ == RangeRefused) return resultcode::curlError(33);
    if (result == -2023 && overflow_ && delivered_ == wanted_) return 0;
    // Also catches a successful reply without a body, for which write() never ran.
    if (result == 0 && delivered_ < wanted_) return resultcode::curlError(18);
    return result;
}
