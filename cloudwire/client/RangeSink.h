#pragma once
// The reply sink of a ranged download. It looks at the reply's status before the first byte is
// passed on: only a 206 whose Content-Range starts at the asked offset delivers, and never more
// than the asked length. A 200 (the server ignored the range) or a range that starts elsewhere
// stops the transfer with nothing delivered; the body of an error reply is never delivered as
// content.
#include <cstdint>

#include "cloudwire/client/HttpRequest.h"
#include "cloudwire/codec/DataBuffer.h"
#include "cloudwire/codec/RequestParam.h"

class RangeSink : public DATA_BUFFER_STRU {
public:
    // Delivers into a buffer of at least length bytes.
    RangeSink(int64_t offset, int64_t length, unsigned char* buffer);
    // Delivers through the caller's write function; its sink buffer carries writeContext as data.
    RangeSink(int64_t offset, int64_t length, ReplyWriteFunction writeFunction, void* writeContext);
    ~RangeSink() override;
    RangeSink(const RangeSink&) = delete;
    RangeSink& operator=(const RangeSink&) = delete;

    // The header record of the request whose reply this sink takes.
    void watch(const HeaderBuffer* headers) { headers_ = headers; }
    static int write(const void* data, unsigned count, DATA_BUFFER_STRU* sink);

    // The request's result turned into the download's: -2033 when the range was not honoured,
    // -2018 when fewer bytes than asked arrived, 0 when the whole range arrived (also when the
    // transfer was stopped because the server sent more).
    int settle(int result) const;
    int64_t delivered() const { return delivered_; }

private:
    enum State { Undecided, Taking, RangeRefused, ErrorReply };

    void decide();
    bool deliver(const unsigned char* bytes, unsigned count);

    const HeaderBuffer* headers_;
    int64_t offset_;
    int64_t wanted_;
    unsigned char* buffer_;
    ReplyWriteFunction writeFunction_;
    DATA_BUFFER_STRU callerSink_;
    State state_;
    int64_t delivered_;
    bool overflow_;
};
