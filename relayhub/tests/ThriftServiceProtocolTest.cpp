// The message rules of the add-in protocol as the server applies them, on raw connections: the
// reply names the call and keeps its sequence id, an unknown name is an exception of kind 1 and
// leaves the connection open, a reply or exception sent to the server closes the connection
// unanswered, and missing or mistyped argument fields reach the handler at their initial values.
#include <thrift/TApplicationException.h>
#include <thrift/protocol/TBinaryProtocol.h>
#include <thrift/transport/TBufferTransports.h>
#include <thrift/transport/TSocket.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "relayhub/tests/RelayhubTestSupport.h"

namespace relayhubtest {
namespace {

using namespace apache::thrift;
using protocol::TType;

// One field of an argument struct as the test writes it.
struct Field {
    // The id and type go on the wire as given, so a test can leave a field out, give it an unknown
    // id or send it with the wrong type. Just one of text and number is written, chosen by type.
    int16_t id;
    TType type;
    std::string text;  // T_STRING
    int64_t number;    // T_I32, T_I64
};

// Writes one whole message by hand instead of through the generated client, which could not send a
// wrong type or a wrong message kind. Fields may be typed T_STRING, T_I32 or T_I64; anything else
// would be written as eight bytes of integer under its own type tag and put the reader out of
// step.
void writeCall(protocol::TProtocol& out, const std::string& name, protocol::TMessageType type, int32_t seq,
               const std::vector<Field>& fields) {
    out.writeMessageBegin(name, type, seq);
    out.writeStructBegin("args");
    for (const Field& field : fields) {
        // The binary protocol sends just the type and the id of a field, so the same name "f" can
        // serve for all of them.
        out.writeFieldBegin("f", field.type, field.id);
        if (field.type == protocol::T_STRING)
            out.writeString(field.text);
        else if (field.type == protocol::T_I32)
            out.writeI32(static_cast<int32_t>(field.number));
        else
            out.writeI64(field.number);
        out.writeFieldEnd();
    }
    // The stop marker ends the argument struct. With an empty field list it is the whole body,
    // which is how a call without arguments is sent.
    out.writeFieldStop();
    out.writeStructEnd();
    out.writeMessageEnd();
    out.getTransport()->writeEnd();
    // The writes above may sit in the transport's buffer until the flush; without it the server
    // might see no message and readAnswer would wait for a reply.
    out.getTransport()->flush();
}

// What came back for one message.
struct Answer {
    std::string name;
    protocol::TMessageType type = protocol::T_CALL;
    // The initial values cannot pass for a good reply: the tests send sequence ids from 1 up, and
    // T_STOP is never the type of a real field.
    int32_t seq = -1;
    TType successType = protocol::T_STOP;  // the wire type of field 0, T_STOP when missing
    int64_t number = 0;                    // field 0 when it is a number
    std::string exceptionText;             // an exception message's text
    int exceptionKind = -1;
};

// Reads one message to its last byte, so the next call on the same connection starts at a message
// boundary. A connection closed by the server shows up as a TTransportException out of
// readMessageBegin, which the caller has to catch.
Answer readAnswer(protocol::TProtocol& in) {
    Answer answer;
    in.readMessageBegin(answer.name, answer.type, answer.seq);
    // An exception message carries a TApplicationException struct in place of the result struct,
    // so the two bodies need different readers.
    if (answer.type == protocol::T_EXCEPTION) {
        TApplicationException e;
        e.read(&in);
        answer.exceptionText = e.what();
        answer.exceptionKind = e.getType();
    } else {
        std::string structName;
        in.readStructBegin(structName);
        for (;;) {
            std::string fieldName;
            TType type;
            int16_t id = 0;
            in.readFieldBegin(fieldName, type, id);
            if (type == protocol::T_STOP) break;
            // A Thrift result struct holds the return value in field 0. Its type is recorded
            // before the value is read, so bools, strings, lists and structs can be checked by
            // type even though their values are skipped.
            if (id == 0) {
                answer.successType = type;
                if (type == protocol::T_I32) {
                    int32_t v = 0;
                    in.readI32(v);
                    answer.number = v;
                    in.readFieldEnd();
                    continue;
                }
                if (type == protocol::T_I64) {
                    in.readI64(answer.number);
                    in.readFieldEnd();
                    continue;
                }
            }
            // The value must be consumed even when nobody wants it; otherwise its bytes would be
            // taken for the next field header.
            in.skip(type);
            in.readFieldEnd();
        }
        in.readStructEnd();
    }
    in.readMessageEnd();
    in.getTransport()->readEnd();
    return answer;
}

class ThriftServiceProtocolTest : public RelayhubTest {
protected:
    // The base set-up comes first, then the host is started. A failed assertion here keeps the
    // test body from running against a host that is not there.
    void SetUp() override {
        RelayhubTest::SetUp();
        ASSERT_TRUE(startHost());
    }
};

TEST_F(ThriftServiceProtocolTest, RepliesNameTheCallAndKeepItsSequenceId) {
    PluginConnection connection;
    ASSERT_TRUE(connection.open()) << connection.failure();
    // The sequence ids differ from call to call, so a server that answered with a fixed or stale
    // id would fail. The type is the one expected for field 0.
    struct Case {
        const char* name;
        int32_t seq;
        TType type;
    } cases[] = {
        {"getServiceStatus", 7, protocol::T_I32},     {"getCurrentUserId", 8, protocol::T_I64},
        {"isAdministratorUser", 9, protocol::T_BOOL}, {"listTeamspace", 10, protocol::T_LIST},
        {"getTask", 11, protocol::T_STRUCT},  // a record even when the handler filled nothing
        {"GetPathName", 12, protocol::T_STRING},
    };
    for (const Case& c : cases) {
        // The calls go out without arguments over one connection, one after the other, so a reply
        // with missing or surplus bytes would also upset the call after it.
        writeCall(connection.protocol(), c.name, protocol::T_CALL, c.seq, {});
        const Answer answer = readAnswer(connection.protocol());
        EXPECT_EQ(protocol::T_REPLY, answer.type) << c.name;
        EXPECT_EQ(c.name, answer.name);
        EXPECT_EQ(c.seq, answer.seq) << c.name;
        EXPECT_EQ(c.type, answer.successType) << c.name;
    }
}

TEST_F(ThriftServiceProtocolTest, UnknownNameIsAnExceptionAndTheConnectionServesOn) {
    PluginConnection connection;
    ASSERT_TRUE(connection.open()) << connection.failure();
    // The first two names differ from GetPathName and getServiceStatus in letter case alone, so
    // they show that the lookup is case-sensitive.
    for (const char* name : {"getPathName", "GETSERVICESTATUS", "noSuchOperation"}) {
        writeCall(connection.protocol(), name, protocol::T_CALL, 3, {});
        const Answer answer = readAnswer(connection.protocol());
        EXPECT_EQ(protocol::T_EXCEPTION, answer.type) << name;
        EXPECT_EQ(name, answer.name);
        EXPECT_EQ(3, answer.seq);
        EXPECT_EQ(TApplicationException::UNKNOWN_METHOD, answer.exceptionKind) << name;
        EXPECT_EQ(std::string("Invalid method name: '") + name + "'", answer.exceptionText);
    }
    // A good call on the same connection shows that the server consumed the three refused messages
    // completely. It gets its own sequence id, 4, and a T_STRING result as proof that the handler
    // ran.
    writeCall(connection.protocol(), "GetPathName", protocol::T_CALL, 4, {{1, protocol::T_I64, "", 987654}});
    const Answer answer = readAnswer(connection.protocol());
    EXPECT_EQ(protocol::T_REPLY, answer.type);
    EXPECT_EQ(protocol::T_STRING, answer.successType);
}

TEST_F(ThriftServiceProtocolTest, ReplyOrExceptionSentToTheServerClosesTheConnectionUnanswered) {
    for (protocol::TMessageType type : {protocol::T_REPLY, protocol::T_EXCEPTION}) {
        // A new connection is opened for each message type, because the server is expected to
        // close the one before.
        PluginConnection connection;
        ASSERT_TRUE(connection.open()) << connection.failure();
        writeCall(connection.protocol(), "getServiceStatus", type, 1, {});
        bool closed = false;
        try {
            readAnswer(connection.protocol());
        } catch (const transport::TTransportException& e) {
            // END_OF_FILE is the kind thrown when the peer has closed. A timeout has another kind
            // and an answer throws nothing, so both leave closed false and fail the test.
            closed = e.getType() == transport::TTransportException::END_OF_FILE;
        }
        EXPECT_TRUE(closed) << "message type " << type;
    }
    // The server itself serves on.
    EXPECT_TRUE(callPlugin([](auto& c) { c.getServiceStatus(); }));
}

TEST_F(ThriftServiceProtocolTest, MissingAndMistypedFieldsReachTheHandlerAtTheirInitialValues) {
    struct Case {
        const char* what;
        const char* name;
        std::vector<Field> fields;
        TType type;
        int64_t expected;
    };
    // In the upload case the text "1001" would make a number, yet it is not converted: the field
    // is skipped for its type and userId stays 0. The fields around it have the right types, so
    // the -1000 comes from that one.
    const std::vector<Case> cases = {
        // No group: the handler sees an empty text, which names no group.
        {"pauseTask without its field", "pauseTask", {}, protocol::T_I32, -1000},
        {"pauseTask with the group sent as a number",
         "pauseTask",
         {{1, protocol::T_I64, "", 5}},
         protocol::T_I32,
         -1000},
        // userId 0 is refused before anything is done.
        {"upload with userId sent as a string",
         "upload",
         {{1, protocol::T_STRING, "C:\\install\\Config.ini", 0},
          {2, protocol::T_I64, "", 0},
          {3, protocol::T_STRING, "1001", 0},
          {4, protocol::T_I32, "", 1},
          {5, protocol::T_STRING, "g", 0}},
         protocol::T_I32,
         -1000},
        {"checkFileExist without its field", "checkFileExist", {}, protocol::T_BOOL, 0},
        {"getFilePermissions with unknown fields only",
         "getFilePermissions",
         {{10, protocol::T_STRING, "x", 0}, {11, protocol::T_I64, "", 1}},
         protocol::T_I32,
         0},
    };
    // One connection serves the whole table, so a skipped field whose value was not fully consumed
    // would break the next case.
    PluginConnection connection;
    ASSERT_TRUE(connection.open()) << connection.failure();
    for (const Case& c : cases) {
        writeCall(connection.protocol(), c.name, protocol::T_CALL, 1, c.fields);
        const Answer answer = readAnswer(connection.protocol());
        ASSERT_EQ(protocol::T_REPLY, answer.type) << c.what << ": " << answer.exceptionText;
        EXPECT_EQ(c.type, answer.successType) << c.what;
        // readAnswer keeps the value of T_I32 and T_I64 results alone, so for a bool just the type
        // is compared.
        if (c.type != protocol::T_BOOL) {
            EXPECT_EQ(c.expected, answer.number) << c.what;
        }
    }
}

// An upload whose remote parent arrives as a string reaches the handler with parent 0 (the
// user's root), which is accepted; the group queued says so.
TEST_F(ThriftServiceProtocolTest, MistypedRemoteParentIsTheRoot) {
    // The file is created below the test's folder and named to the server by its Windows path,
    // C:\data\one.txt.
    std::filesystem::create_directories(sub("data"));
    ASSERT_TRUE(testkit::writeFile(sub("data/one.txt"), "one"));
    PluginConnection connection;
    ASSERT_TRUE(connection.open()) << connection.failure();
    writeCall(connection.protocol(), "upload", protocol::T_CALL, 1,
              {{1, protocol::T_STRING, "C:\\data\\one.txt", 0},
               {2, protocol::T_STRING, "12345", 0},
               {3, protocol::T_I64, "", kAlice},
               {4, protocol::T_I32, "", 1},
               {5, protocol::T_STRING, "grp-1", 0}});
    const Answer answer = readAnswer(connection.protocol());
    ASSERT_EQ(protocol::T_REPLY, answer.type) << answer.exceptionText;
    EXPECT_EQ(0, answer.number);
    VessaThriftService::TransTask_RootNode group;
    // The pause comes before the read: a paused group stays queued, so getTask can still find it.
    ASSERT_TRUE(callPlugin([&](auto& c) {
        c.pauseTask("grp-1");
        c.getTask(group, "grp-1");
    }));
    // A group that is not found comes back with an empty name, so this check has to hold before
    // the parent means anything.
    EXPECT_EQ("grp-1", group.group);
    // The record holds the parent as text. A server that had converted the mistyped field would
    // show "12345" here.
    EXPECT_EQ("0", group.parent);
}

}  // namespace
}  // namespace relayhubtest
