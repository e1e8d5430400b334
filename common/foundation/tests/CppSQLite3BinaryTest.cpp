/*
 * Checks that arbitrary bytes survive being packed into text free of zeros and single quotes and
 * unpacked again. encodedOf and decodedOf each drive a fresh CppSQLite3Binary in one direction,
 * and samples supplies inputs that strain the escaping. The other tests cover re-encoding within
 * one object, broken escapes and the ownership of buffers by copies.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/foundation/CppSQLite3Binary.h"
#include "common/foundation/CppSQLite3Exception.h"

namespace {

typedef std::vector<unsigned char> Bytes;

// strlen can measure the result because the encoding holds no zero byte before its terminator. The
// bytes are copied out because the buffer belongs to the local object.
Bytes encodedOf(const Bytes& raw) {
    CppSQLite3Binary binary;
    binary.setBinary(raw.data(), static_cast<int>(raw.size()));
    const unsigned char* text = binary.getEncoded();
    return Bytes(text, text + std::strlen(reinterpret_cast<const char*>(text)));
}

Bytes decodedOf(const Bytes& encoded) {
    // setEncoded takes no length, so the text goes through a std::string, whose c_str() supplies
    // the ending zero.
    std::string text(encoded.begin(), encoded.end());
    CppSQLite3Binary binary;
    binary.setEncoded(reinterpret_cast<const unsigned char*>(text.c_str()));
    const int length = binary.getBinaryLength();
    const unsigned char* raw = binary.getBinary();
    return Bytes(raw, raw + length);
}

std::vector<Bytes> samples() {
    Bytes all;
    for (int i = 0; i < 256; ++i) all.push_back(static_cast<unsigned char>(i));
    Bytes quotes(300, 39);
    Bytes zeros(1000, 0);
    Bytes pseudoRandom;
    // The fixed seed gives the same 5000 bytes on each run. Unsigned overflow wraps, and the shift
    // skips the low bits, which repeat soonest in such a generator.
    unsigned state = 12345;
    for (int i = 0; i < 5000; ++i) {
        state = state * 1103515245 + 12345;
        pseudoRandom.push_back(static_cast<unsigned char>(state >> 16));
    }
    Bytes everyValueTwice = all;
    everyValueTwice.insert(everyValueTwice.end(), all.begin(), all.end());
    return {{}, {0}, {0, 1, 39}, {'a', 'b', 'c'}, all, quotes, zeros, pseudoRandom, everyValueTwice};
}

TEST(CppSQLite3BinaryTest, KnownEncodings) {
    // The first byte is an offset subtracted from each raw byte modulo 256: with 2, 0x00 becomes
    // 0xFE, 0x01 becomes 0xFF and 0x27 becomes 0x25, so nothing needs an escape.
    EXPECT_EQ(encodedOf({0x00, 0x01, 0x27}), (Bytes{0x02, 0xFE, 0xFF, 0x25}));
    EXPECT_EQ(encodedOf({}), (Bytes{'x'}));
    EXPECT_EQ(decodedOf({'x'}), Bytes{});
    // With every byte value present the offset must escape something: 0x01 0x01, 0x01 0x02, 0x01 0x03.
    EXPECT_EQ(decodedOf({0x05, 0x01, 0x01, 0x01, 0x02, 0x01, 0x03, 0x07}), (Bytes{0x05, 0x06, 0x2C, 0x0C}));
}

TEST(CppSQLite3BinaryTest, EncodedTextHasNoZeroOrQuoteAndDecodesBack) {
    for (const Bytes& raw : samples()) {
        const Bytes encoded = encodedOf(raw);
        for (unsigned char c : encoded) {
            EXPECT_NE(c, 0);
            EXPECT_NE(c, '\'');
        }
        // The one added is the terminating zero, which encodedSize has to leave room for.
        EXPECT_LE(static_cast<int>(encoded.size()) + 1,
                  CppSQLite3Binary::encodedSize(static_cast<int>(raw.size())));
        EXPECT_EQ(decodedOf(encoded), raw) << raw.size();
    }
}

TEST(CppSQLite3BinaryTest, DecodedTextCanBeEncodedAgainInItsOwnBuffer) {
    for (const Bytes& raw : samples()) {
        const Bytes encoded = encodedOf(raw);
        std::string text(encoded.begin(), encoded.end());
        CppSQLite3Binary binary;
        binary.setEncoded(reinterpret_cast<const unsigned char*>(text.c_str()));
        ASSERT_EQ(binary.getBinaryLength(), static_cast<int>(raw.size()));
        const unsigned char* again = binary.getEncoded();
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(again)), text);
    }
}

TEST(CppSQLite3BinaryTest, MalformedEscapeIsRefused) {
    // In the first text the escape byte 0x01 is followed by 0x04, which is no escape code; the
    // second ends right after the escape byte.
    const std::vector<Bytes> malformed = {{0x05, 0x01, 0x04}, {0x05, 'a', 0x01}};
    for (const Bytes& text : malformed) {
        std::string s(text.begin(), text.end());
        CppSQLite3Binary binary;
        binary.setEncoded(reinterpret_cast<const unsigned char*>(s.c_str()));
        try {
            binary.getBinary();
            ADD_FAILURE() << "no exception";
        } catch (const CppSQLite3Exception& e) {
            EXPECT_STREQ(e.errorMessage(), "CPPSQLITE_ERROR[1000]: Cannot decode binary");
        }
    }
}

TEST(CppSQLite3BinaryTest, CopiesOwnTheirBuffers) {
    const Bytes raw = {1, 2, 3, 39, 0};
    CppSQLite3Binary original;
    original.setBinary(raw.data(), static_cast<int>(raw.size()));
    CppSQLite3Binary copy(original);
    CppSQLite3Binary assigned;
    assigned.setBinary(raw.data(), 1);
    assigned = original;
    assigned = assigned;
    // Clearing the source before the copies are read shows that neither of them points into its
    // buffer.
    original.clear();
    EXPECT_EQ(copy.getBinaryLength(), 5);
    EXPECT_EQ(Bytes(copy.getBinary(), copy.getBinary() + 5), raw);
    EXPECT_EQ(Bytes(assigned.getBinary(), assigned.getBinary() + 5), raw);
    unsigned char* buffer = assigned.allocBuffer(3);
    buffer[0] = buffer[1] = buffer[2] = 9;
    EXPECT_EQ(assigned.getBinaryLength(), 3);
    EXPECT_EQ(copy.getBinaryLength(), 5);
}

}  // namespace
