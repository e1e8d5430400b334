/*
 * Hand-writes both ends of a Thrift call whose answer is the uid found for the connection's peer.
 * The factory resolves that uid from the socket when a processor is made, and the processor then
 * repeats it in each reply without another lookup. callWhoAmI is the client end and must agree
 * with process on the message name, the field id and the field type. Processors share one
 * ServedCalls with the factory, so its counters span connections.
 */
#include "platform/sockets/tests/WhoAmI.h"

#include <thrift/transport/TSocket.h>

#include "platform/sockets/Sockets.h"

namespace sockets_test {

using apache::thrift::protocol::T_CALL;
using apache::thrift::protocol::T_I64;
using apache::thrift::protocol::T_REPLY;
using apache::thrift::protocol::T_STOP;
using apache::thrift::protocol::TMessageType;
using apache::thrift::protocol::TProtocol;
using apache::thrift::protocol::TType;

namespace {

class WhoAmIProcessor : public apache::thrift::TProcessor {
public:
    WhoAmIProcessor(int64_t uid, std::shared_ptr<ServedCalls> served)
        : uid_(uid), served_(std::move(served)) {}

    // Whatever method name arrives is answered and echoed with its sequence number; checking the
    // name is left to callWhoAmI.
    bool process(std::shared_ptr<TProtocol> in, std::shared_ptr<TProtocol> out, void*) override {
        std::string name;
        TMessageType type;
        int32_t seq = 0;
        in->readMessageBegin(name, type, seq);
        in->skip(apache::thrift::protocol::T_STRUCT);
        in->readMessageEnd();
        in->getTransport()->readEnd();
        {
            // Counted before the reply is written, so a caller that has its answer already finds
            // the call in callsOf.
            std::lock_guard<std::mutex> lock(served_->mutex);
            ++served_->callsByUid[uid_];
        }
        out->writeMessageBegin(name, T_REPLY, seq);
        out->writeStructBegin("result");
        // Field id 0 with type i64 is exactly what callWhoAmI looks for; other fields are skipped
        // there.
        out->writeFieldBegin("success", T_I64, 0);
        out->writeI64(uid_);
        out->writeFieldEnd();
        out->writeFieldStop();
        out->writeStructEnd();
        out->writeMessageEnd();
        out->getTransport()->writeEnd();
        out->getTransport()->flush();
        return true;
    }

private:
    int64_t uid_;
    std::shared_ptr<ServedCalls> served_;
};

}  // namespace

std::shared_ptr<apache::thrift::TProcessor> WhoAmIProcessorFactory::getProcessor(
    const apache::thrift::TConnectionInfo& connection) {
    // A found uid is an unsigned 32-bit value widened to 64 bits, so it can't collide with -1.
    int64_t uid = -1;
    auto socket = std::dynamic_pointer_cast<apache::thrift::transport::TSocket>(connection.transport);
    uint32_t found = 0;
    if (socket && zplat::loopbackPeerUid(socket->getSocketFD(), found) == 0)
        uid = found;
    else
        ++served_->failedLookups;
    return std::make_shared<WhoAmIProcessor>(uid, served_);
}

int64_t callWhoAmI(TProtocol& protocol, std::string* failure) {
    try {
        protocol.writeMessageBegin("whoami", T_CALL, 1);
        protocol.writeStructBegin("args");
        protocol.writeFieldStop();
        protocol.writeStructEnd();
        protocol.writeMessageEnd();
        protocol.getTransport()->writeEnd();
        protocol.getTransport()->flush();

        std::string name;
        TMessageType type;
        int32_t seq = 0;
        protocol.readMessageBegin(name, type, seq);
        if (type != T_REPLY || name != "whoami") throw std::runtime_error("not a whoami reply");
        std::string structName;
        protocol.readStructBegin(structName);
        // Stays -1 if the reply has no such field. In that case, as when the server itself answers
        // -1, failure is left untouched; only an exception fills it.
        int64_t uid = -1;
        for (;;) {
            std::string fieldName;
            TType fieldType;
            int16_t id = 0;
            protocol.readFieldBegin(fieldName, fieldType, id);
            if (fieldType == T_STOP) break;
            if (id == 0 && fieldType == T_I64)
                protocol.readI64(uid);
            else
                protocol.skip(fieldType);
            protocol.readFieldEnd();
        }
        protocol.readStructEnd();
        protocol.readMessageEnd();
        protocol.getTransport()->readEnd();
        return uid;
    } catch (const std::exception& e) {
        if (failure) *failure = e.what();
        return -1;
    }
}

}  // namespace sockets_test
