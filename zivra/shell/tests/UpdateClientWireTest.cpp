// The update service's client as a peer sees it: what each call writes (message name, type and
// sequence id, argument fields with their ids and types) and how it reads the replies a service
// may give: values, empty results, unknown extra fields, exceptions. The peer is a script of raw
// binary-protocol messages.
#include <gtest/gtest.h>
#include <thrift/TApplicationException.h>
#include <thrift/protocol/TBinaryProtocol.h>
#include <thrift/transport/TBufferTransports.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "KestroUpdateThriftService.h"

namespace {

using apache::thrift::TApplicationException;
using apache::thrift::protocol::TBinaryProtocol;
using apache::thrift::protocol::TMessageType;
using apache::thrift::protocol::TType;
using apache::thrift::transport::TMemoryBuffer;
using KestroUpdateThriftService::KestroUpdateThriftServiceClient;

// One field of a message as it was written or is to be written.
struct Field {
    int16_t id;
    TType type;
    std::string text;  // strings
    int64_t number;    // bool, i32
    // Compares text and number whatever the type, so the member a type does not use has to keep
    // its default: an empty text or 0.
    bool operator==(const Field& o) const {
        return id == o.id && type == o.type && text == o.text && number == o.number;
    }
};

// These three builders fill the unused member with its default, which is what received also starts
// from, so expected and read fields compare equal.
Field boolField(int16_t id, bool v) { return {id, apache::thrift::protocol::T_BOOL, "", v ? 1 : 0}; }
Field i32Field(int16_t id, int32_t v) { return {id, apache::thrift::protocol::T_I32, "", v}; }
Field textField(int16_t id, const std::string& v) { return {id, apache::thrift::protocol::T_STRING, v, 0}; }

// Lets a failed comparison print readable fields: i32Field(2, 60) shows as {2 type 8 '' 60}.
std::ostream& operator<<(std::ostream& out, const Field& f) {
    return out << "{" << f.id << " type " << int(f.type) << " '" << f.text << "' " << f.number << "}";
}

// One call as read from the wire, with its arguments in the order they were written.
struct Message {
    std::string name;
    TMessageType type;
    int32_t sequence;
    std::vector<Field> fields;
};

// Plays the service without a thread or socket. The client writes its calls into one memory buffer
// and reads replies from another, so a reply has to be queued before the call that needs it;
// otherwise the call finds an empty buffer and throws. The calls can be read back at any time
// afterwards.
class ScriptedPeer {
public:
    ScriptedPeer()
        : requests(std::make_shared<TMemoryBuffer>()),
          replies(std::make_shared<TMemoryBuffer>()),
          client(std::make_shared<TBinaryProtocol>(replies), std::make_shared<TBinaryProtocol>(requests)) {}

    // Appends one message, so several replies queue up in order. Field id 0 carries a method's
    // return value; an empty list writes a struct with just its stop mark. Only bool, i32 and
    // string fields can be scripted, since another type would get a header but no value. The
    // binary protocol does not send the names "result" and "f".
    void reply(const std::string& name, const std::vector<Field>& fields,
               TMessageType type = apache::thrift::protocol::T_REPLY) {
        TBinaryProtocol out(replies);
        out.writeMessageBegin(name, type, 0);
        out.writeStructBegin("result");
        for (const Field& f : fields) {
            out.writeFieldBegin("f", f.type, f.id);
            if (f.type == apache::thrift::protocol::T_BOOL) out.writeBool(f.number != 0);
            if (f.type == apache::thrift::protocol::T_I32) out.writeI32(static_cast<int32_t>(f.number));
            if (f.type == apache::thrift::protocol::T_STRING) out.writeString(f.text);
            out.writeFieldEnd();
        }
        out.writeFieldStop();
        out.writeStructEnd();
        out.writeMessageEnd();
    }
    // An exception message carries a TApplicationException struct where a normal reply has its
    // result struct.
    void exception(const std::string& name, TApplicationException::TApplicationExceptionType kind,
                   const std::string& text) {
        TBinaryProtocol out(replies);
        out.writeMessageBegin(name, apache::thrift::protocol::T_EXCEPTION, 0);
        TApplicationException(kind, text).write(&out);
        out.writeMessageEnd();
    }
    // The calls the client wrote, read back as a service reads them.
    std::vector<Message> received() {
        // Reading consumes the buffer, so a second call returns only what was written in between.
        std::vector<Message> all;
        TBinaryProtocol in(requests);
        while (requests->available_read() > 0) {
            Message m;
            in.readMessageBegin(m.name, m.type, m.sequence);
            std::string ignored;
            in.readStructBegin(ignored);
            for (;;) {
                Field f{0, apache::thrift::protocol::T_STOP, "", 0};
                in.readFieldBegin(ignored, f.type, f.id);
                // The stop mark ends the struct and has neither a value nor a field end to read.
                if (f.type == apache::thrift::protocol::T_STOP) break;
                if (f.type == apache::thrift::protocol::T_STRING) {
                    in.readString(f.text);
                } else if (f.type == apache::thrift::protocol::T_I32) {
                    // readI32 needs a 32-bit variable to fill; widening it afterwards keeps the
                    // sign, so -5 stays -5.
                    int32_t v = 0;
                    in.readI32(v);
                    f.number = v;
                } else {
                    // The value has to be consumed for the next field header to be read from the
                    // right place. Such a field keeps its id and type but an empty text and 0, so
                    // a bool argument would show as 0 even when true.
                    in.skip(f.type);
                }
                in.readFieldEnd();
                m.fields.push_back(f);
            }
            in.readStructEnd();
            in.readMessageEnd();
            all.push_back(m);
        }
        return all;
    }
    // True when the client has taken in whole replies. Bytes left over would be read as the start
    // of the next reply.
    bool repliesUsedUp() { return replies->available_read() == 0; }

    // Both buffers are declared before the client because members are initialised in this order
    // and the client's protocols are built on them.
    std::shared_ptr<TMemoryBuffer> requests;
    std::shared_ptr<TMemoryBuffer> replies;
    KestroUpdateThriftServiceClient client;
};

TEST(UpdateClientWireTest, EveryCallWritesItsNameCallTypeSequenceZeroAndItsArguments) {
    ScriptedPeer peer;
    // All seven replies are queued first, in the order of the calls below; the client checks the
    // name of each reply against the method it called.
    peer.reply("IsUpgrade", {boolField(0, true)});
    peer.reply("GetUpdateType", {i32Field(0, 3)});
    peer.reply("Upgrade", {});
    peer.reply("GetUpdateProcess", {i32Field(0, 42)});
    peer.reply("GetUpdateMsg", {textField(0, "notes\r\nmore")});
    peer.reply("DeleteOldFile", {});
    peer.reply("IsUpgrade", {boolField(0, false)});

    // A negative number shows that the third argument travels signed.
    EXPECT_TRUE(peer.client.IsUpgrade("Bearer tok", 60, -5));
    EXPECT_EQ(3, peer.client.GetUpdateType());
    peer.client.Upgrade();
    EXPECT_EQ(42, peer.client.GetUpdateProcess());
    // Thrift's C++ clients return a string through a reference parameter. The line break inside
    // the text has to arrive unchanged.
    std::string message;
    peer.client.GetUpdateMsg(message);
    EXPECT_EQ("notes\r\nmore", message);
    peer.client.DeleteOldFile();
    // The second IsUpgrade covers the false result and arguments that are empty or zero.
    EXPECT_FALSE(peer.client.IsUpgrade("", 0, 0));
    EXPECT_TRUE(peer.repliesUsedUp());

    const std::vector<Field> none;
    // Empty and zero arguments are still expected as fields with their ids: the last call writes
    // three fields, not none. Methods without parameters write an empty argument struct.
    const struct {
        const char* name;
        std::vector<Field> fields;
    } expected[] = {
        {"IsUpgrade", {textField(1, "Bearer tok"), i32Field(2, 60), i32Field(3, -5)}},
        {"GetUpdateType", none},
        {"Upgrade", none},
        {"GetUpdateProcess", none},
        {"GetUpdateMsg", none},
        {"DeleteOldFile", none},
        {"IsUpgrade", {textField(1, ""), i32Field(2, 0), i32Field(3, 0)}},
    };
    const std::vector<Message> sent = peer.received();
    // Fatal, because the loop below indexes both lists by the same position.
    ASSERT_EQ(std::size(expected), sent.size());
    for (size_t i = 0; i < sent.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(expected[i].name, sent[i].name);
        EXPECT_EQ(apache::thrift::protocol::T_CALL, sent[i].type);
        // Stays 0 even for the seventh call: the client does not number its calls.
        EXPECT_EQ(0, sent[i].sequence);
        EXPECT_EQ(expected[i].fields, sent[i].fields);
    }
}

TEST(UpdateClientWireTest, RepliesWithoutTheirResultExtraFieldsAndExceptions) {
    using Kind = TApplicationException::TApplicationExceptionType;
    // One reply and the call that reads it. Each call turns its outcome into text, so methods
    // returning a bool, a number, a string or nothing fit one table; a true bool would read as
    // "1".
    struct Case {
        const char* what;
        std::function<void(ScriptedPeer&)> script;
        std::function<std::string(KestroUpdateThriftServiceClient&)> call;
        std::string result;   // when it returns
        // An int rather than the enum so that -1 can stand for no exception; the kinds themselves
        // start at 0.
        int exceptionKind;    // -1: it returns
        std::string exceptionText;
    };
    // A reply without field 0 makes a method with a return value throw MISSING_RESULT. An i32 in
    // field 0 where a bool is due ends the same way, since the client skips a field of the wrong
    // type and the result stays unset. Fields with unknown ids are skipped too, without harm to
    // the result.
    const Case cases[] = {
        {"IsUpgrade without its result", [](ScriptedPeer& p) { p.reply("IsUpgrade", {}); },
         [](KestroUpdateThriftServiceClient& c) { return std::to_string(c.IsUpgrade("t", 1, 2)); }, "",
         TApplicationException::MISSING_RESULT, "IsUpgrade failed: unknown result"},
        {"GetUpdateType without its result", [](ScriptedPeer& p) { p.reply("GetUpdateType", {}); },
         [](KestroUpdateThriftServiceClient& c) { return std::to_string(c.GetUpdateType()); }, "",
         TApplicationException::MISSING_RESULT, "GetUpdateType failed: unknown result"},
        {"GetUpdateProcess without its result", [](ScriptedPeer& p) { p.reply("GetUpdateProcess", {}); },
         [](KestroUpdateThriftServiceClient& c) { return std::to_string(c.GetUpdateProcess()); }, "",
         TApplicationException::MISSING_RESULT, "GetUpdateProcess failed: unknown result"},
        {"GetUpdateMsg without its result", [](ScriptedPeer& p) { p.reply("GetUpdateMsg", {}); },
         [](KestroUpdateThriftServiceClient& c) {
             // The call throws before the return is reached, so the empty string is not mistaken
             // for a result.
             std::string m;
             c.GetUpdateMsg(m);
             return m;
         },
         "", TApplicationException::MISSING_RESULT, "GetUpdateMsg failed: unknown result"},
        {"a result field of another type", [](ScriptedPeer& p) { p.reply("IsUpgrade", {i32Field(0, 1)}); },
         [](KestroUpdateThriftServiceClient& c) { return std::to_string(c.IsUpgrade("t", 1, 2)); }, "",
         TApplicationException::MISSING_RESULT, "IsUpgrade failed: unknown result"},
        {"Upgrade with its empty result", [](ScriptedPeer& p) { p.reply("Upgrade", {}); },
         [](KestroUpdateThriftServiceClient& c) {
             // A void method has no result to miss, so the same empty reply that fails the others
             // is a success here. The fixed text only proves that the call came back.
             c.Upgrade();
             return std::string("returned");
         },
         "returned", -1, ""},
        {"an extra field after the result",
         [](ScriptedPeer& p) { p.reply("GetUpdateProcess", {i32Field(0, 7), textField(5, "more")}); },
         [](KestroUpdateThriftServiceClient& c) { return std::to_string(c.GetUpdateProcess()); }, "7", -1, ""},
        {"an extra field before the result",
         [](ScriptedPeer& p) { p.reply("GetUpdateMsg", {i32Field(9, 1), textField(0, "text")}); },
         [](KestroUpdateThriftServiceClient& c) {
             // Field 9 comes first and has to be skipped by its exact length, or the text in field
             // 0 would be read from the wrong place.
             std::string m;
             c.GetUpdateMsg(m);
             return m;
         },
         "text", -1, ""},
        {"an extra field beside an empty Upgrade result",
         [](ScriptedPeer& p) { p.reply("Upgrade", {boolField(3, true)}); },
         [](KestroUpdateThriftServiceClient& c) {
             // Even a method without a result has to read past a field it does not know.
             c.Upgrade();
             return std::string("returned");
         },
         "returned", -1, ""},
        {"the service's exception keeps its kind and text",
         [](ScriptedPeer& p) {
             // The kind and text written here have to come out of the client's exception
             // unchanged, with no prefix added.
             p.exception("IsUpgrade", TApplicationException::UNKNOWN_METHOD, "Invalid method name: 'IsUpgrade'");
         },
         [](KestroUpdateThriftServiceClient& c) { return std::to_string(c.IsUpgrade("t", 1, 2)); }, "",
         TApplicationException::UNKNOWN_METHOD, "Invalid method name: 'IsUpgrade'"},
        {"an exception of Upgrade",
         [](ScriptedPeer& p) { p.exception("Upgrade", TApplicationException::INTERNAL_ERROR, "no package"); },
         [](KestroUpdateThriftServiceClient& c) {
             // A void call still waits for its reply, which is how the service's exception gets
             // through; the return after it is not reached.
             c.Upgrade();
             return std::string("returned");
         },
         "", TApplicationException::INTERNAL_ERROR, "no package"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new peer for each case, so bytes left by a failing case cannot disturb the next one.
        ScriptedPeer peer;
        c.script(peer);
        if (c.exceptionKind < 0) {
            EXPECT_EQ(c.result, c.call(peer.client));
        } else {
            try {
                c.call(peer.client);
                // Reached only when the call returned. It records the failure without throwing, so
                // the remaining cases still run.
                ADD_FAILURE() << "no exception";
            } catch (const TApplicationException& e) {
                // Only application exceptions are caught; a transport or protocol error would
                // leave the test and be reported by the framework.
                EXPECT_EQ(static_cast<Kind>(c.exceptionKind), e.getType());
                EXPECT_EQ(c.exceptionText, e.what());
            }
        }
        // Checked after exceptions as well: the client has to finish reading a reply before it
        // throws, or the connection could not serve another call.
        EXPECT_TRUE(peer.repliesUsedUp()) << "the reply was read to its end";
    }
}

}  // namespace
