#pragma once
// The frames that carry window calls between processes of the user over their local sockets.
// Both ends are the same build on the same machine, so the frames are the structures as they lie
// in memory. A request is a RequestFrame followed by dataSize bytes (the block of WM_COPYDATA);
// every request gets one ReplyFrame with the same id.
#include <cstdint>

namespace zplat {
namespace messages {
namespace wire {

constexpr uint32_t kRequestMagic = 0x314D575Au;  // "ZWM1"
constexpr uint32_t kReplyMagic = 0x3252575Au;    // "ZWR2"
// The largest block a request may carry; a frame announcing more ends the connection.
constexpr uint32_t kMaxData = 64u << 20;

enum Operation : uint32_t {
    kPost = 1,   // queue the message; the reply tells whether the window exists
    kSend = 2,   // run the procedure; the reply carries its result
    kQuery = 3,  // the window's state bits (result) and owner thread (info)
    kShow = 4,   // ShowWindow with wParam as command; result: visible before
    kList = 5,   // the numbers of the process's top-level windows (data: uint32_t each); no window
    kText = 6,   // the window's text (data: its wchar_t units), read without calling the procedure
};

// Bits of a query's result.
enum StateBits : int64_t {
    kVisible = 1,
    kIconic = 2,
    kZoomed = 4,
    kEnabled = 8,
};

// Request flags.
enum RequestFlags : uint32_t {
    kCopyData = 1,  // the data is a WM_COPYDATA block, copyTag its dwData
};

struct RequestFrame {
    uint32_t magic;
    uint32_t operation;
    uint64_t id;
    uint32_t window;  // the window's number
    uint32_t message;
    uint64_t wParam;
    int64_t lParam;
    uint64_t copyTag;
    uint32_t flags;
    uint32_t dataSize;
};
static_assert(sizeof(RequestFrame) == 56, "request frame layout");

struct ReplyFrame {
    uint32_t magic;
    uint32_t error;  // Win32 error, 0 on success
    uint64_t id;
    int64_t result;
    uint64_t info;
    uint32_t dataSize;
    uint32_t reserved;
};
static_assert(sizeof(ReplyFrame) == 40, "reply frame layout");

}  // namespace wire
}  // namespace messages
}  // namespace zplat
