/*
 * Checks AES encryption of text to upper-case hex digits and back, through a CAes object built
 * from a key text. Plain text is filled with zero bytes to a whole number of 16-byte blocks, and
 * decrypting returns that filling too, so the tests compare the plain part and the zeros
 * separately. The last test goes below the text form to the byte calls, which report failure by -1
 * and hand out a buffer.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "common/foundation/CAes.h"

namespace {

// Reads two digits at a time and stops before an incomplete pair, so "0a1" gives the single byte
// 0x0a.
std::string bytes(const char* hex) {
    std::string out;
    for (size_t i = 0; hex[i] && hex[i + 1]; i += 2)
        out.push_back(static_cast<char>(std::stoi(std::string(hex + i, 2), nullptr, 16)));
    return out;
}

// A full 32-byte key that needs no filling; its first byte is zero, so it has to travel as a
// std::string with its length.
const std::string kFipsKey = bytes("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");

TEST(CAesTest, MatchesTheStandardBlockCipherAndPadsWithAWholeZeroBlock) {
    CAes aes(kFipsKey);
    // The FIPS-197 AES-256 example block, then the encryption of the 16 zero bytes of padding.
    EXPECT_EQ(aes.encrypt(bytes("00112233445566778899aabbccddeeff")),
              "8EA2B7CA516745BFEAFC49904B496089"
              "F29000B62A499FD0A9F39A6ADD2E7780");
}

TEST(CAesTest, StoredPasswordsUnderTheDefaultKeyKeepTheirForm) {
    // Written by earlier builds: "secret" under the default key.
    CAes aes(CAes::defaultPasswordKey());
    EXPECT_EQ(aes.encrypt("secret"), "71AF4ACAE49CDDA3868A29B16DDA2E1A");
    const std::string plain = aes.decrypt("71AF4ACAE49CDDA3868A29B16DDA2E1A");
    EXPECT_EQ(plain, std::string("secret") + std::string(10, '\0'));
    // With 23 characters, nine zero bytes fill the key up to 32.
    EXPECT_EQ(std::string(CAes::defaultPasswordKey()).size(), 23u);
}

TEST(CAesTest, CipherLengthGrowsByAWholeBlockAtEveryMultipleOfSixteen) {
    CAes aes("k");
    struct Case {
        size_t plainLength;
        size_t hexLength;
    };
    // Sixteen bytes take a second block of padding: 16 * (16 / 16 + 1) = 32 bytes, or 64 digits. A
    // hundred bytes give 16 * 7 = 112 bytes, or 224 digits.
    const std::vector<Case> cases = {{1, 32}, {15, 32}, {16, 64}, {17, 64}, {31, 64}, {32, 96}, {100, 224}};
    for (const auto& c : cases) {
        const std::string plain(c.plainLength, 'a');
        const std::string cipher = aes.encrypt(plain);
        ASSERT_EQ(cipher.size(), c.hexLength) << c.plainLength;
        for (char ch : cipher) EXPECT_TRUE(std::isdigit(ch) || (ch >= 'A' && ch <= 'F')) << cipher;
        const std::string back = aes.decrypt(cipher);
        EXPECT_EQ(back.size(), 16 * (c.plainLength / 16 + 1));
        EXPECT_EQ(back.substr(0, c.plainLength), plain);
        EXPECT_EQ(back.substr(c.plainLength), std::string(back.size() - c.plainLength, '\0'));
    }
}

TEST(CAesTest, DecryptRejectsOrTrimsMalformedText) {
    CAes aes("key");
    const std::string cipher = aes.encrypt(std::string(20, 'x'));  // 64 digits
    ASSERT_EQ(cipher.size(), 64u);
    std::string lower = cipher;
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    struct Case {
        const char* name;
        std::string text;
        bool decrypts;
    };
    // Thirty digits are 15 bytes and 34 are 17, neither a whole number of blocks. An odd last
    // digit is dropped first, which leaves 64 of 65 digits but nothing of a single one.
    const std::vector<Case> cases = {
        {"empty", "", false},
        {"30 digits", cipher.substr(0, 30), false},
        {"34 digits", cipher.substr(0, 34), false},
        {"lower case", lower, true},
        {"65 digits reads as 64", cipher + "7", true},
        {"single digit", "A", false},
    };
    for (const auto& c : cases) {
        const std::string out = aes.decrypt(c.text);
        if (c.decrypts) {
            EXPECT_EQ(out, std::string(20, 'x') + std::string(12, '\0')) << c.name;
        } else {
            EXPECT_TRUE(out.empty()) << c.name;
        }
    }
    // Empty text is the exception to the padding rule: it gives no block at all.
    EXPECT_EQ(aes.encrypt(""), "");
}

TEST(CAesTest, EqualBlocksGiveEqualCipherBlocks) {
    CAes aes("key");
    const std::string cipher = aes.encrypt(std::string(32, 'q'));
    // Two equal data blocks and one of padding, 32 digits each; equal output for the first two
    // shows that blocks are not chained.
    ASSERT_EQ(cipher.size(), 96u);
    EXPECT_EQ(cipher.substr(0, 32), cipher.substr(32, 32));
    EXPECT_NE(cipher.substr(0, 32), cipher.substr(64, 32));
}

TEST(CAesTest, KeyTextIsPaddedWithZerosToThirtyTwoBytes) {
    const std::string plain = "same text";
    // The explicit length keeps the zeros of the literal, which would otherwise end at "abc".
    EXPECT_EQ(CAes("abc").encrypt(plain), CAes(std::string("abc\0\0\0", 6)).encrypt(plain));
    EXPECT_EQ(CAes("").encrypt(plain), CAes(std::string(32, '\0')).encrypt(plain));
    const std::string full(32, 'z');
    EXPECT_NE(CAes(full).encrypt(plain), CAes(full.substr(0, 31)).encrypt(plain));
    EXPECT_NE(CAes("abc").encrypt(plain), CAes("abd").encrypt(plain));
}

TEST(CAesTest, ZeroBytesInsidePlainTextAreKept) {
    CAes aes("key");
    const std::string plain("a\0b", 3);
    EXPECT_EQ(aes.decrypt(aes.encrypt(plain)).substr(0, 3), plain);
}

TEST(CAesTest, ByteStepsRefuseBadArguments) {
    CAes aes("key");
    unsigned char* out = nullptr;
    int outLen = 0;
    const unsigned char data[17] = {1};
    EXPECT_EQ(aes.encryptBlocks(&out, &outLen, nullptr, 4), -1);
    EXPECT_EQ(aes.encryptBlocks(&out, &outLen, data, 0), -1);
    EXPECT_EQ(aes.decryptBlocks(&out, &outLen, data, 17), -1);
    EXPECT_EQ(aes.decryptBlocks(&out, &outLen, data, 0), -1);
    // The refused calls must leave the output pointer untouched.
    EXPECT_EQ(out, nullptr);
    ASSERT_EQ(aes.encryptBlocks(&out, &outLen, data, 17), 0);
    // The caller owns the returned array, and it must be released with delete[].
    std::unique_ptr<unsigned char[]> owned(out);
    EXPECT_EQ(outLen, 32);
}

}  // namespace
