// Message operations: the user's messages and the announcements, their read state, deletion, and
// the address of the push channel.
#include <cinttypes>
#include <cstdint>

#include "cloudwire/client/FailureLog.h"
#include "cloudwire/client/OperationCall.h"
#include "cloudwire/client/RestClient.h"
#include "cloudwire/client/TraceObject.h"
#include "cloudwire/codec/JsonGeneration.h"
#include "cloudwire/codec/JsonParser.h"
#include "cloudwire/codec/TextConvert.h"
#include "common/foundation/CLogAssist.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/ResultCodes.h"

namespace {

const char kModule[] = "RestClient";

std::string traceLabel(const char* name, int64_t id) {
    return std::string(name) + " id:" + int64ToString(id);
}

// Gives the service for operations whose caller chooses between the two: true selects SERVICE_UAM,
// false SERVICE_UFM. Methods without such a flag name their service directly in the request.
_SERVICE_TYPE serviceOf(bool useUam) { return useUam ? SERVICE_UAM : SERVICE_UFM; }

}  // namespace

int RestClient::getMsg(int64_t startId, std::list<MsgNode>& messages, MsgStatus status) {
    TraceObject trace(kModule, traceLabel("RestClient::getMsg", startId));
    // The body has to be in this call's buffer before sendBody, and the reply is read back from
    // the same object, so call must stay alive until parsing is over.
    OperationCall call(HTTP_METHOD_POST);
    const int built = JsonGeneration::genMsgStartId(startId, status, call.bodyBuffer());
    if (built != 0)
        return buildFailure("RestClient::getMsg", "failed to build json of message start id.", built);
    call.sendBody();
    // A request failure is returned as it came, without the errorCodeDispatch step of the overload
    // that takes an offset; messages is not touched in that case.
    const int result = request({}, "/message/items", SERVICE_UFM, httpRequest_, call.param, false);
    if (result != 0) return result;
    // parseMsgInfo has to put a total somewhere; this overload has no parameter for it, so the
    // number is dropped.
    int64_t unusedTotal = 0;
    return JsonParser::parseMsgInfo(call.reply(), messages, unusedTotal);
}

int RestClient::getMsg(int64_t offset, std::list<MsgNode>& messages, int64_t& total, bool useUam,
                       MsgStatus status) {
    TraceObject trace(kModule, traceLabel("RestClient::getMsg", offset));
    OperationCall call(HTTP_METHOD_POST);
    const int built = JsonGeneration::genMsgOffset(offset, status, call.bodyBuffer());
    if (built != 0)
        return buildFailure("RestClient::getMsg", "failed to build json of message offset.", built);
    call.sendBody();
    // The flag decides only which service gets the request; path, body and parser are the same for
    // both.
    int result = request({}, "/messages/items", serviceOf(useUam), httpRequest_, call.param, false);
    if (result == 0) result = JsonParser::parseMsgInfo(call.reply(), messages, total);
    // Tested after parsing, so such a code from the request or from the parser lands here. When
    // errorCodeDispatch returns 0, the code it derived with the reply replaces the HTTP code;
    // otherwise the caller gets the HTTP code unchanged.
    if (result == resultcode::kHttpBadRequest || result == resultcode::kHttpNotFound) {
        int mapped = 0;
        if (errorCodeDispatch(mapped, result, call.reply()) == 0) result = mapped;
    }
    return result;
}

// Announcements are asked of SERVICE_UAM and have their own body writer and parser, although they
// fill the same MsgNode type as messages.
int RestClient::getSysMsg(int64_t offset, std::list<MsgNode>& announcements, int64_t& total) {
    TraceObject trace(kModule, traceLabel("RestClient::getSysMsg", offset));
    OperationCall call(HTTP_METHOD_POST);
    const int built = JsonGeneration::genSysMsgOffset(offset, call.bodyBuffer());
    if (built != 0)
        return buildFailure("RestClient::getSysMsg", "failed to build json of sys message offset.", built);
    call.sendBody();
    const int result = request({}, "/announcements/items", SERVICE_UAM, httpRequest_, call.param, false);
    if (result != 0) return result;
    return JsonParser::parseSysMsgInfo(call.reply(), announcements, total);
}

// The path carries nothing but the id, so useUam must name the service that holds the message: id
// 15 gives "/messages/15" on either one.
int RestClient::updateMsg(int64_t msgId, bool useUam, MsgStatus status) {
    TraceObject trace(kModule, traceLabel("RestClient::updateMsg", msgId));
    OperationCall call(HTTP_METHOD_PUT);
    const int built = JsonGeneration::genMsgStatus(status, call.bodyBuffer());
    if (built != 0)
        return buildFailure("RestClient::updateMsg", "failed to build json of message status.", built);
    call.sendBody();
    const int result =
        request({}, "/messages/" + int64ToString(msgId), serviceOf(useUam), httpRequest_, call.param, false);
    if (result != 0) {
        CLogAssist::WriteLog("RestClient::updateMsg", __LINE__, kModule, loglevel::kError, result,
                             "RestClient::updateMsg id:%" PRId64, msgId);
    }
    return result;
}

// The service is fixed to SERVICE_UFM, so unlike updateMsg this cannot address a message held by
// SERVICE_UAM.
int RestClient::deleteMsg(int64_t msgId) {
    TraceObject trace(kModule, traceLabel("RestClient::deleteMsg", msgId));
    OperationCall call(HTTP_METHOD_DELETE);
    const int result =
        request({}, "/messages/" + int64ToString(msgId), SERVICE_UFM, httpRequest_, call.param, false);
    if (result != 0) {
        CLogAssist::WriteLog("RestClient::deleteMsg", __LINE__, kModule, loglevel::kError, result,
                             "RestClient::deleteMsg id:%" PRId64, msgId);
    }
    return result;
}

int RestClient::getMsgListener(std::string& address) {
    TraceObject trace(kModule, "RestClient::getMsgListener");
    OperationCall call(HTTP_METHOD_GET);
    const int result = request({}, "/messages/listener", SERVICE_UFM, httpRequest_, call.param, false);
    if (result != 0) return result;
    // The address is handed to the parser only here, so after a failed request it keeps the
    // caller's value.
    return JsonParser::parseListenerUrl(call.reply(), address);
}
