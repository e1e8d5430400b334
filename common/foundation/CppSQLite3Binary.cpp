/*
 * Keeps one value in one malloc'd buffer, either as raw bytes or as zero-terminated text, with
 * encoded_ telling which form is there. The setters store the form they are given, and getEncoded
 * and getBinary convert the buffer when the other form is asked for, so a pointer from one getter
 * must not be used after a call to the other. Encoding subtracts one offset, chosen per value,
 * from each byte so that few bytes need a two-byte escape; decoding adds it back.
 */
#include "common/foundation/CppSQLite3Binary.h"

#include <cstdlib>
#include <cstring>

#include "common/foundation/CppSQLite3Exception.h"

namespace {

const int kQuote = 39;

}  // namespace

// encodeBinary tries 254 offsets and a byte value needs an escape under at most three of them, so
// the best offset escapes at most 3n/254 bytes. For 254 bytes that gives 257 + 3 = 260. The
// product is formed in long long because length * 257 can overflow an int.
int CppSQLite3Binary::encodedSize(int length) {
    // The offset byte, at most two bytes per input byte in the worst case the offset choice leaves
    // (which is rare, hence n * 257 / 254), and the terminating zero.
    return static_cast<int>(static_cast<long long>(length) * 257 / 254) + 3;
}

int CppSQLite3Binary::encodeBinary(const unsigned char* in, int length, unsigned char* out) {
    // The 'x' only fills the offset position: decodeBinary meets the terminator right after it and
    // returns 0.
    if (length <= 0) {
        out[0] = 'x';
        out[1] = 0;
        return 1;
    }
    int count[256] = {0};
    for (int i = 0; i < length; ++i) ++count[in[i]];
    int offset = 0;
    int best = length;
    for (int i = 1; i < 256; ++i) {
        // The offset is itself written as the first byte, so it may be neither a quote nor, as the
        // loop starts at 1, zero.
        if (i == kQuote) continue;
        // These are the three input values that would become 0, 1 and the quote after the
        // subtraction. The mask wraps the index: for i = 250 the last one is (250 + 39) & 0xFF =
        // 33.
        const int sum = count[i] + count[(i + 1) & 0xFF] + count[(i + kQuote) & 0xFF];
        if (sum < best) {
            best = sum;
            offset = i;
            if (best == 0) break;
        }
    }
    out[0] = static_cast<unsigned char>(offset);
    int j = 1;
    for (int i = 0; i < length; ++i) {
        // The subtraction wraps modulo 256: with offset 1, input 0 becomes 255, and decoding gets
        // 1 + 255 = 256, which is 0 again.
        const unsigned char c = static_cast<unsigned char>(in[i] - offset);
        if (c == 0) {
            out[j++] = 1;
            out[j++] = 1;
        } else if (c == 1) {
            out[j++] = 1;
            out[j++] = 2;
        } else if (c == kQuote) {
            out[j++] = 1;
            out[j++] = 3;
        } else {
            out[j++] = c;
        }
    }
    out[j] = 0;
    return j;
}

int CppSQLite3Binary::decodeBinary(const unsigned char* in, unsigned char* out) {
    // Read before the loop, since decoding in place overwrites in[0] with the first result.
    const unsigned char offset = in[0];
    int i = 1;
    int j = 0;
    unsigned char c;
    while ((c = in[i++]) != 0) {
        if (c == 1) {
            // A terminator right after the escape mark also ends in -1, so the scan does not run
            // past the text.
            const unsigned char escaped = in[i++];
            if (escaped == 1)
                c = 0;
            else if (escaped == 2)
                c = 1;
            else if (escaped == 3)
                c = kQuote;
            else
                return -1;
        }
        out[j++] = static_cast<unsigned char>(offset + c);
    }
    return j;
}

CppSQLite3Binary::CppSQLite3Binary()
    : buffer_(nullptr), binaryLength_(0), bufferLength_(0), encodedLength_(0), encoded_(false) {}

CppSQLite3Binary::CppSQLite3Binary(const CppSQLite3Binary& other) : CppSQLite3Binary() { copyFrom(other); }

CppSQLite3Binary& CppSQLite3Binary::operator=(const CppSQLite3Binary& other) {
    if (this != &other) copyFrom(other);
    return *this;
}

CppSQLite3Binary::~CppSQLite3Binary() { clear(); }

void CppSQLite3Binary::copyFrom(const CppSQLite3Binary& other) {
    // Each object owns its own buffer.
    unsigned char* copy = nullptr;
    // The new buffer is made before the old one is released, so a failed allocation leaves this
    // object unchanged.
    if (other.buffer_ && other.bufferLength_ > 0) {
        copy = static_cast<unsigned char*>(std::malloc(other.bufferLength_));
        if (!copy) throw CppSQLite3Exception(CPPSQLITE_ERROR, "Cannot allocate memory");
        std::memcpy(copy, other.buffer_, other.bufferLength_);
    }
    clear();
    buffer_ = copy;
    binaryLength_ = other.binaryLength_;
    bufferLength_ = copy ? other.bufferLength_ : 0;
    encodedLength_ = other.encodedLength_;
    encoded_ = other.encoded_;
}

void CppSQLite3Binary::clear() {
    if (buffer_) {
        std::free(buffer_);
        buffer_ = nullptr;
        binaryLength_ = 0;
        bufferLength_ = 0;
    }
}

// Drops the old value and reserves room for the encoded form too, so getEncoded need not grow this
// buffer. The contents are uninitialised until the caller fills them; a negative length counts as
// 0.
unsigned char* CppSQLite3Binary::allocBuffer(int length) {
    clear();
    if (length < 0) length = 0;
    binaryLength_ = length;
    bufferLength_ = encodedSize(length);
    buffer_ = static_cast<unsigned char*>(std::malloc(bufferLength_));
    if (!buffer_) {
        binaryLength_ = bufferLength_ = 0;
        throw CppSQLite3Exception(CPPSQLITE_ERROR, "Cannot allocate memory");
    }
    encoded_ = false;
    return buffer_;
}

// The bytes must not lie in this object's own buffer, which allocBuffer frees before the copy.
void CppSQLite3Binary::setBinary(const unsigned char* bytes, int length) {
    unsigned char* target = allocBuffer(length);
    if (length > 0) std::memcpy(target, bytes, length);
}

void CppSQLite3Binary::setEncoded(const unsigned char* text) {
    clear();
    const size_t length = std::strlen(reinterpret_cast<const char*>(text));
    encodedLength_ = static_cast<int>(length);
    bufferLength_ = encodedLength_ + 1;
    buffer_ = static_cast<unsigned char*>(std::malloc(bufferLength_));
    if (!buffer_) {
        bufferLength_ = 0;
        throw CppSQLite3Exception(CPPSQLITE_ERROR, "Cannot allocate memory");
    }
    std::memcpy(buffer_, text, length + 1);
    encoded_ = true;
}

const unsigned char* CppSQLite3Binary::getEncoded() {
    if (!encoded_) {
        // An object without a value encodes as an empty one, giving the text "x".
        if (!buffer_) allocBuffer(0);
        // Bytes decoded from an encoded text sit in a buffer sized for that text, which can be
        // smaller than their encoded form needs: grow it first.
        const int needed = encodedSize(binaryLength_);
        // encodeBinary writes the offset over the first byte before reading it, so it needs a
        // separate source. At least one byte is requested because malloc(0) may return null
        // without having failed.
        unsigned char* raw = static_cast<unsigned char*>(std::malloc(binaryLength_ > 0 ? binaryLength_ : 1));
        if (!raw) return buffer_;
        if (binaryLength_ > 0) std::memcpy(raw, buffer_, binaryLength_);
        if (bufferLength_ < needed) {
            unsigned char* bigger = static_cast<unsigned char*>(std::malloc(needed));
            if (!bigger) {
                std::free(raw);
                return buffer_;
            }
            std::free(buffer_);
            buffer_ = bigger;
            bufferLength_ = needed;
        }
        encodedLength_ = encodeBinary(raw, binaryLength_, buffer_);
        std::free(raw);
        encoded_ = true;
    }
    return buffer_;
}

const unsigned char* CppSQLite3Binary::getBinary() {
    if (encoded_) {
        // Decoding never writes past what it has read, so it works in place.
        binaryLength_ = decodeBinary(buffer_, buffer_);
        if (binaryLength_ == -1) {
            binaryLength_ = 0;
            throw CppSQLite3Exception(CPPSQLITE_ERROR, "Cannot decode binary");
        }
        encoded_ = false;
    }
    return buffer_;
}

// The length is known only once the value is decoded, so this may convert the buffer and throws on
// malformed text.
int CppSQLite3Binary::getBinaryLength() {
    getBinary();
    return binaryLength_;
}
