// The server's own small rules, without a server: the port of a random number, the wire's text
// conversion and the mapping of file records.
#include <gtest/gtest.h>

#include "cloudwire/model/FileItem.h"
#include "relayhub/ThriftServiceInstance.h"
#include "relayhub/ThriftServiceSupport.h"

namespace relayhub {
namespace {

TEST(ThriftServiceSupportTest, PortsOfRandomNumbersSpanTheRange) {
    struct Case {
        unsigned int random;
        // Each port is 9999 plus the remainder by 55537, so 55536 still gives 65535 and 55537
        // wraps back to 9999. The last number checks unsigned arithmetic: its remainder is 13400
        // and its port 23399, whereas as a signed -1 it would land on 9998, below the range.
        int port;
    } cases[] = {{0, 9999}, {55536, 65535}, {55537, 9999}, {4294967295u, 4294967295u % 55537u + 9999}};
    for (const Case& c : cases) EXPECT_EQ(c.port, portOfRandom(c.random)) << c.random;
}

TEST(ThriftServiceSupportTest, WireTextThatIsNotUtf8BecomesEmpty) {
    struct Case {
        std::string wire;
        std::wstring wide;
    } cases[] = {
        {"", L""},
        {"plain", L"plain"},
        {u8"D:\\Bücher\\报告", L"D:\\Bücher\\报告"},
        {"\xff\xfe", L""},
        {"ok\xc3", L""},        // cut inside a character
        {"\xed\xa0\x80", L""},  // a surrogate
        {"\xc0\xaf", L""},      // an overlong slash
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.wide, fromWire(c.wire)) << c.wire;
        // The way back is tested only for texts that survived. Refused bytes have become the empty
        // text, from which the original cannot be rebuilt.
        if (!c.wide.empty()) {
            EXPECT_EQ(c.wire, toWire(c.wide));
        }
    }
}

TEST(ThriftServiceSupportTest, FileRecordsMapToFileNodes) {
    FILE_DIR_INFO info;
    info.id = 42;
    info.parent = 7;
    info.name = L"Bericht.docx";
    info.type = 1;
    info.size = 1234;
    info.modifiedAt = 131000000000000000;
    info.createdAt = 130000000000000000;
    info.flags = FILE_DIR_INFO::FLAG_SHARE | FILE_DIR_INFO::FLAG_SYNC;
    const VessaThriftService::File_Node node = toFileNode(info, ExtraTypes::ComputerAndDisk);
    EXPECT_EQ(42, node.id);
    EXPECT_EQ(7, node.parent);
    EXPECT_EQ("Bericht.docx", node.name);
    EXPECT_EQ(1, node.type);
    EXPECT_EQ(1234, node.size);
    EXPECT_EQ(131000000000000000, node.mtime);
    EXPECT_EQ(130000000000000000, node.ctime);
    // Compared with the record's own field, so that both flags have to come through together.
    EXPECT_EQ(info.flags, node.flags);

    // The numbers depend on the set of known names as well as on the text: "disk" is 2 where disks
    // are known and 0 where only computers are. "Computer" gives 0, as letter case counts.
    struct Case {
        const wchar_t* extraType;
        ExtraTypes known;
        int32_t expected;
    } cases[] = {
        {L"", ExtraTypes::ComputerAndDisk, 0},         {L"computer", ExtraTypes::ComputerAndDisk, 1},
        {L"disk", ExtraTypes::ComputerAndDisk, 2},     {L"batch", ExtraTypes::ComputerAndDisk, 0},
        {L"Computer", ExtraTypes::ComputerAndDisk, 0}, {L"computer", ExtraTypes::ComputerOnly, 1},
        {L"disk", ExtraTypes::ComputerOnly, 0},
    };
    for (const Case& c : cases) {
        info.extraType = c.extraType;
        // Copying character by character narrows the name correctly only because the names above
        // are ASCII.
        EXPECT_EQ(c.expected, toFileNode(info, c.known).extraType)
            << std::string(info.extraType.begin(), info.extraType.end());
    }
}

}  // namespace
}  // namespace relayhub
