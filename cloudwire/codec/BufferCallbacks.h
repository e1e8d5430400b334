#pragma once
// The functions through which the HTTP layer fills reply buffers and drains request bodies.
#include <cstdint>

#include "cloudwire/codec/DataBuffer.h"
#include "cloudwire/codec/RequestParam.h"

// The most a reply held in memory may hold. Every reply kept whole is a JSON document of at most
// one page (a listing page of 1000 entries stays well below 4 MiB); file contents go to files.
// A server that sends more, or never ends, must not grow the client without bound.
constexpr int64_t kMaxReplyBytes = 8 * 1024 * 1024;

// Appends count bytes to a growing reply buffer and keeps a zero byte after them. Returns count;
// -1000 for null pointers; 0 (stops the transfer) when the buffer has no block; -9201 when the
// larger block cannot be allocated or its size would not fit; -2063 when the buffer would have to
// grow past kMaxReplyBytes: the block it owns is then freed at once (data null, size and length 0).
int appendToBufferCallback(const void* source, unsigned count, DATA_BUFFER_STRU* buffer);

// Serves the next bytes of a request body and advances its read position. Returns the bytes
// copied; -1000 for null pointers; 0 when there is no block or the body is exhausted.
int readFromBufferCallback(void* destination, unsigned count, DATA_BUFFER_STRU* body);

// Writes count bytes to the buffer's file. -1000 for null pointers, 0 without a file, else what
// fwrite reports.
int writeToFileCallback(const void* source, unsigned count, DATA_BUFFER_STRU* buffer);

// Moves the read position of the body of param: origin 0 from the start, 1 from the current
// position, 2 from the end. 0 done; 1 refused (position outside 0..size); 2 cannot seek (no param,
// no body or an unknown origin).
int curlSeekCallback(void* param, int64_t offset, int origin);
