// CMD5 is internal to the core library; this test carries its own copy of it, as every deliverable
// that needs it does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/foundation/CMD5.cpp"

namespace {

struct Vector {
    std::string message;
    const char* digest;
};

// The test suite of RFC 1321, and messages around the padding boundaries (digests from the
// reference implementation).
std::vector<Vector> vectors() {
    return {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
        {std::string(55, 'a'), "ef1772b6dff9a122358552954ad0df65"},
        {std::string(56, 'a'), "3b0c8ac703f828b04c6c197006d17218"},
        {std::string(63, 'a'), "b06521f39153d618550606be297466d5"},
        {std::string(64, 'a'), "014842d480b571495a4a0363793f7367"},
        {std::string(65, 'a'), "c743a45e0d2e6a95cb859adae0248435"},
        {std::string(1000, 'a'), "cabe45dcc9ae5b66ba86600cca6b8ba8"},
        {std::string("a\0b", 3), "70350f6027bce3713f6b76473084309b"},
    };
}

TEST(CMD5Test, WholeMessagesGiveTheReferenceDigests) {
    for (const auto& v : vectors()) {
        CMD5 md5;
        md5.reset();
        md5.update(v.message);
        EXPECT_EQ(md5.toString(), v.digest) << v.message.size();
    }
}

TEST(CMD5Test, PiecesOfEverySizeGiveTheSameDigest) {
    const std::vector<unsigned> pieceSizes = {1, 3, 7, 63, 64, 65, 200};
    for (const auto& v : vectors()) {
        for (unsigned piece : pieceSizes) {
            CMD5 md5;
            for (size_t at = 0; at < v.message.size(); at += piece) {
                const size_t n = std::min<size_t>(piece, v.message.size() - at);
                md5.update(v.message.data() + at, static_cast<unsigned>(n));
            }
            EXPECT_EQ(md5.toString(), v.digest) << v.message.size() << " in pieces of " << piece;
        }
    }
}

TEST(CMD5Test, DigestIsTakenOnceAndResetStartsAfresh) {
    CMD5 md5;
    md5.update("abc");
    const std::string first = md5.toString();
    EXPECT_EQ(md5.toString(), first);
    EXPECT_EQ(first.size(), 32u);
    md5.reset();
    md5.update("a");
    EXPECT_EQ(md5.toString(), "0cc175b9c0f1b6a831c399e269772661");
}

// A digest taken in the middle leaves the message open: the bytes after it extend the same
// message; a copy goes on on its own.
TEST(CMD5Test, MessageGoesOnAfterADigestAndCopiesGoApart) {
    CMD5 md5;
    md5.update("message ");
    EXPECT_EQ(md5.toString(), "9b10c9985311d8a19afc271140d7258e");
    CMD5 copy(md5);
    md5.update("digest");
    EXPECT_EQ(md5.toString(), "f96b697d7cb7938d525a2f31aaf161d0");
    EXPECT_EQ(copy.toString(), "9b10c9985311d8a19afc271140d7258e");
    copy = md5;
    EXPECT_EQ(copy.toString(), "f96b697d7cb7938d525a2f31aaf161d0");
}

TEST(CMD5Test, HexTextIsLowerCaseHighNibbleFirst) {
    const unsigned char data[] = {0x00, 0x0f, 0xa5, 0xff};
    EXPECT_EQ(CMD5::bytesToHexString(data, 4), "000fa5ff");
    EXPECT_EQ(CMD5::bytesToHexString(data, 0), "");
}

}  // namespace
