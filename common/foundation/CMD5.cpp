#include "common/foundation/CMD5.h"

#include <cstring>

namespace {

inline uint32_t rotateLeft(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }
inline uint32_t funcF(uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (~x & z); }
inline uint32_t funcG(uint32_t x, uint32_t y, uint32_t z) { return (x & z) | (y & ~z); }
inline uint32_t funcH(uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; }
inline uint32_t funcI(uint32_t x, uint32_t y, uint32_t z) { return y ^ (x | ~z); }

// Per-step shift amounts and sine-derived constants of RFC 1321.
const int kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                        5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                        4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                        6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};
const uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

const unsigned char kPadding[64] = {0x80};

}  // namespace

CMD5::CMD5() : finished_(false) {
    std::memset(buffer_, 0, sizeof(buffer_));
    std::memset(digest_, 0, sizeof(digest_));
    reset();
}

void CMD5::reset() {
    finished_ = false;
    count_[0] = count_[1] = 0;
    state_[0] = 0x67452301;
    state_[1] = 0xefcdab89;
    state_[2] = 0x98badcfe;
    state_[3] = 0x10325476;
}

void CMD5::update(const void* input, unsigned length) {
    finished_ = false;
    addBytes(static_cast<const unsigned char*>(input), length);
}

void CMD5::update(const std::string& input) { update(input.data(), static_cast<unsigned>(input.size())); }

void CMD5::addBytes(const unsigned char* input, unsigned length) {
    if (length == 0) return;
    unsigned index = (count_[0] >> 3) & 0x3F;
    const uint32_t bits = static_cast<uint32_t>(length) << 3;
    count_[0] += bits;
    if (count_[0] < bits) ++count_[1];
    count_[1] += length >> 29;
    const unsigned room = 64 - index;
    unsigned i = 0;
    if (length >= room) {
        std::memcpy(&buffer_[index], input, room);
        transform(buffer_);
        for (i = room; i + 63 < length; i += 64) transform(&input[i]);
        index = 0;
    }
    std::memcpy(&buffer_[index], &input[i], length - i);
}

std::string CMD5::toString() {
    if (!finished_) {
        finished_ = true;
        finalize();
    }
    return bytesToHexString(digest_, 16);
}

void CMD5::finalize() {
    uint32_t savedState[4];
    uint32_t savedCount[2];
    std::memcpy(savedState, state_, sizeof(state_));
    std::memcpy(savedCount, count_, sizeof(count_));

    unsigned char bits[8];
    for (int i = 0; i < 8; ++i) bits[i] = static_cast<unsigned char>(count_[i / 4] >> (8 * (i % 4)));
    const unsigned index = (count_[0] >> 3) & 0x3F;
    const unsigned padLength = index < 56 ? 56 - index : 120 - index;
    addBytes(kPadding, padLength);
    addBytes(bits, 8);
    for (int i = 0; i < 16; ++i) digest_[i] = static_cast<unsigned char>(state_[i / 4] >> (8 * (i % 4)));

    std::memcpy(state_, savedState, sizeof(state_));
    std::memcpy(count_, savedCount, sizeof(count_));
}

void CMD5::transform(const unsigned char block[64]) {
    uint32_t x[16];
    for (int i = 0; i < 16; ++i)
        x[i] = uint32_t(block[4 * i]) | (uint32_t(block[4 * i + 1]) << 8) |
               (uint32_t(block[4 * i + 2]) << 16) | (uint32_t(block[4 * i + 3]) << 24);
    uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
    for (int step = 0; step < 64; ++step) {
        uint32_t f;
        int g;
        if (step < 16) {
            f = funcF(b, c, d);
            g = step;
        } else if (step < 32) {
            f = funcG(b, c, d);
            g = (5 * step + 1) % 16;
        } else if (step < 48) {
            f = funcH(b, c, d);
            g = (3 * step + 5) % 16;
        } else {
            f = funcI(b, c, d);
            g = (7 * step) % 16;
        }
        const uint32_t next = b + rotateLeft(a + f + kSine[step] + x[g], kShift[step]);
        a = d;
        d = c;
        c = b;
        b = next;
    }
    state_[0] += a;
    state_[1] += b;
    state_[2] += c;
    state_[3] += d;
}

std::string CMD5::bytesToHexString(const unsigned char* input, unsigned length) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(2 * length);
    for (unsigned i = 0; i < length; ++i) {
        text.push_back(digits[input[i] >> 4]);
        text.push_back(digits[input[i] & 0x0F]);
    }
    return text;
}
