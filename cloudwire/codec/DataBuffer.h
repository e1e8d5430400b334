#pragma once
// The byte buffer that carries request bodies and replies between the JSON codec and the HTTP
// layer. A reply buffer always keeps at least one zero byte after the received text, because the
// readers take the text up to the first zero byte.
#include <cstdint>
#include <cstdio>
#include <string>

#include "cloudwire/CloudwireExport.h"

class CLOUDWIRE_API DATA_BUFFER_STRU {
public:
    DATA_BUFFER_STRU();
    virtual ~DATA_BUFFER_STRU();

    DATA_BUFFER_STRU(const DATA_BUFFER_STRU&) = delete;
    DATA_BUFFER_STRU& operator=(const DATA_BUFFER_STRU&) = delete;

    unsigned char* data;
    // Reply buffer: bytes allocated at data. Request body: bytes to send.
    int64_t size;
    // Reply buffer: bytes received so far. Request body: read position of the upload.
    int64_t length;
    FILE* file;
    // Frees data (always free() where set); null means the buffer does not own data.
    void (*release)(void*);
};

class CLOUDWIRE_API Malloc_Buffer : public DATA_BUFFER_STRU {
public:
    // A zero-filled block of size bytes; on failure data is null and size 0. A negative size is
    // treated as a failed allocation.
    explicit Malloc_Buffer(int32_t size);
};

// Copies the text and a terminating zero into a new malloc'd block owned by the buffer
// (size = text length + 1). 0, or -9201 when the block cannot be allocated (data is then null).
// The buffer must be empty: a block it already holds is not released.
int stringToDataBuffer(const std::string& text, DATA_BUFFER_STRU& buffer);

// The text of a reply: the bytes from data up to the first zero byte, never past size.
std::string replyText(const DATA_BUFFER_STRU& buffer);
