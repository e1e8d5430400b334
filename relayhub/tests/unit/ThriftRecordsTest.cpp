// The protocol's records as the plug-ins read them: fields that did not arrive, arrived with
// another wire type or with an id the reader does not know, and texts outside ASCII.
#include <gtest/gtest.h>
#include <thrift/protocol/TBinaryProtocol.h>
#include <thrift/transport/TBufferTransports.h>

#include <functional>
#include <memory>

#include "VessaThriftService_types.h"

namespace relayhub {
namespace {

using namespace apache::thrift;

// A File_Node read from a struct whose fields the writer chooses.
VessaThriftService::File_Node readFileNode(const std::function<void(protocol::TProtocol&)>& fields) {
    auto buffer = std::make_shared<transport::TMemoryBuffer>();
    protocol::TBinaryProtocol out(buffer);
    out.writeStructBegin("File_Node");
    fields(out);
    out.writeFieldStop();
    out.writeStructEnd();
    VessaThriftService::File_Node node;
    protocol::TBinaryProtocol in(buffer);
    node.read(&in);
    return node;
}

TEST(ThriftRecordsTest, FieldsThatDoNotArriveOrArriveOtherwiseKeepTheirInitialValues) {
    const VessaThriftService::File_Node node = readFileNode([](protocol::TProtocol& out) {
        out.writeFieldBegin("id", protocol::T_I64, 1);
        out.writeI64(42);
        out.writeFieldEnd();
        out.writeFieldBegin("type", protocol::T_STRING, 4);  // another wire type: skipped
        out.writeString("1");
        out.writeFieldEnd();
        out.writeFieldBegin("later", protocol::T_STRING, 10);  // an id the reader does not know
        out.writeString("x");
        out.writeFieldEnd();
        out.writeFieldBegin("name", protocol::T_STRING, 3);
        out.writeString(u8"Über 报告");
        out.writeFieldEnd();
    });
    EXPECT_EQ(42, node.id);
    EXPECT_TRUE(node.__isset.id);
    EXPECT_EQ(0, node.type);
    EXPECT_FALSE(node.__isset.type);
    EXPECT_EQ(u8"Über 报告", node.name);
    EXPECT_EQ(0, node.parent);
    EXPECT_FALSE(node.__isset.parent);
    EXPECT_EQ(0, node.extraType);
}

TEST(ThriftRecordsTest, EveryFieldIsWrittenAndAnEmptyTextStaysEmpty) {
    VessaThriftService::TransTask_RootNode written;
    written.group = "g";
    written.transedSize = 5;
    auto buffer = std::make_shared<transport::TMemoryBuffer>();
    protocol::TBinaryProtocol protocol(buffer);
    written.write(&protocol);
    VessaThriftService::TransTask_RootNode read;
    read.read(&protocol);
    EXPECT_EQ(written, read);
    EXPECT_TRUE(read.__isset.source) << "an empty text is written like any other";
    EXPECT_EQ("", read.source);
    EXPECT_TRUE(read.__isset.errorCode);
}

}  // namespace
}  // namespace relayhub
