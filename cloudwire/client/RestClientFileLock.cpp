// File lock and security-level operations.
#include <json/json.h>

#include <cinttypes>

#include "cloudwire/client/OperationCall.h"
#include "cloudwire/client/RestClient.h"
#include "cloudwire/client/TraceObject.h"
#include "cloudwire/codec/JsonBody.h"
#include "cloudwire/codec/JsonGeneration.h"
#include "cloudwire/codec/JsonParser.h"
#include "cloudwire/codec/TextConvert.h"
#include "common/foundation/CLogAssist.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/ResultCodes.h"

namespace {

// Asks the server to check, take, request and release file locks, and reads or sets the security
// level of files. The lock methods send the owner, parent and file ids, or a file name, and get
// their answer from parseLockFileInfo, which turns the reply text into a status number. What that
// number means depends on the method: askLockedfile and Lockedfile treat 0 as success, whereas
// fileLockedStatus, CheckFileStatus and unLockedfile log 0 as the failure. The local OperationCall
// must stay alive until its reply has been parsed.
const char kModule[] = "RestClient";

// Nothing is put between head and the owner id, so head has to end in a slash:
// "/fileLocked/unlock/" with 7, 20 and 42 gives "/fileLocked/unlock/7/20/42".
std::string lockPath(const char* head, int64_t ownerId, int64_t parentId, int64_t fileId) {
    return std::string(head) + int64ToString(ownerId) + "/" + int64ToString(parentId) + "/" +
           int64ToString(fileId);
}

// The ids as the server's applyUnlock and unlock bodies spell them.
Json::Value idsBody(int64_t ownerId, int64_t parentId, int64_t fileId) {
    // Starting from objectValue makes this a JSON object from the outset. The key spellings are
    // part of the exchange with the server and must not be tidied up; Lockedfile uses other
    // spellings and therefore builds its own body.
    Json::Value body(Json::objectValue);
    body["owerId"] = static_cast<Json::Int64>(ownerId);
    body["parenId"] = static_cast<Json::Int64>(parentId);
    body["fileId"] = static_cast<Json::Int64>(fileId);
    return body;
}

// True when the request failed before any reply text came back: the server was not reached
// or the transfer broke off.
bool nothingArrived(int result, OperationCall& call) {
    // A failing result with 0 reply bytes gives true, and the callers then return that result. The
    // same result with 12 bytes gives false, because the text may hold a more exact status. After
    // 0 or kContentOnServer the answer is false even for an empty reply. Call it after request(),
    // as it looks at the reply length.
    return result != 0 && result != resultcode::kContentOnServer && call.replyLength() <= 0;
}

}  // namespace

// The returned status is drawn from the reply text and not from the result of request(). Zero is
// the value logged as a failure, so a nonzero return is the ordinary outcome here, the opposite of
// askLockedfile.
int RestClient::fileLockedStatus(int64_t ownerId, int64_t parentId, int64_t fileId) {
    OperationCall call(HTTP_METHOD_GET);
    request({}, lockPath("/fileLocked/checkStatus/", ownerId, parentId, fileId), SERVICE_UFM, httpRequest_,
            call.param, false);
    const int status = JsonParser::parseLockFileInfo(call.reply());
    if (status == 0) {
        CLogAssist::WriteLog("RestClient::fileLockedStatus", __LINE__, kModule, loglevel::kError, status,
                             "failed fileLockedStatus, owerId id %" PRId64 ", parenId id %" PRId64
                             ", parenId id %" PRId64 ".",
                             ownerId, parentId, fileId);
    }
    return status;
}

// Sends the three ids twice, in the path and in the body. Success is 0; any other return is a
// build error, the request's own result or a status found in the reply.
int RestClient::askLockedfile(int64_t ownerId, int64_t parentId, int64_t fileId) {
    OperationCall call(HTTP_METHOD_PUT);
    if (writeJsonBody(idsBody(ownerId, parentId, fileId), call.bodyBuffer()) != 0) {
        CLogAssist::WriteLog("RestClient::askLockedfile", __LINE__, kModule, loglevel::kError,
                             resultcode::kOutOfMemory, "failed to build json of name.");
        return resultcode::kBodyNotBuilt;
    }
    call.sendBody();
    const int result = request({}, lockPath("/fileLocked/applyUnlock/", ownerId, parentId, fileId),
                               SERVICE_UFM, httpRequest_, call.param, false);
    // A reply that did arrive is preferred to the request's result, even when the request failed,
    // since the server's text can say why. Without any text the request's result is all there is
    // to return.
    const int status = nothingArrived(result, call) ? result : JsonParser::parseLockFileInfo(call.reply());
    if (status != 0) {
        CLogAssist::WriteLog("RestClient::askLockedfile", __LINE__, kModule, loglevel::kError, status,
                             "failed to askLockedStatus, owerId id %" PRId64 ", parenId id %" PRId64
                             ", parenId id %" PRId64 ".",
                             ownerId, parentId, fileId);
    }
    return status;
}

// Takes a lock on the file for the given expireType. The name is passed by non-const reference but
// is only read, and stays as the caller gave it.
int RestClient::Lockedfile(int64_t ownerId, int64_t parentId, int64_t fileId, std::wstring& fileName,
                           int64_t expireType) {
    OperationCall call(HTTP_METHOD_POST);
    Json::Value body(Json::objectValue);
    // These keys are spelled "ownerId" and "parentId", unlike those of idsBody, so the two bodies
    // cannot be merged into one helper without changing what is sent.
    body["ownerId"] = static_cast<Json::Int64>(ownerId);
    body["parentId"] = static_cast<Json::Int64>(parentId);
    body["fileId"] = static_cast<Json::Int64>(fileId);
    body["fileName"] = unicodeToUtf8(fileName);
    body["expireType"] = static_cast<Json::Int64>(expireType);
    if (writeJsonBody(body, call.bodyBuffer()) != 0) {
        CLogAssist::WriteLog("RestClient::Lockedfile", __LINE__, kModule, loglevel::kError,
                             resultcode::kOutOfMemory, "failed to build json of name.");
        return resultcode::kBodyNotBuilt;
    }
    call.sendBody();
    const int result = request({}, "/fileLocked/", SERVICE_UFM, httpRequest_, call.param, false);
    // This result is passed on before the reply is looked at and without a log entry, so callers
    // can tell it from other failures; parsing first could replace it with a status from the
    // reply.
    if (result == resultcode::kOperationHoldsFile) return resultcode::kOperationHoldsFile;
    const int status = nothingArrived(result, call) ? result : JsonParser::parseLockFileInfo(call.reply());
    if (status != 0) {
        CLogAssist::WriteLog("RestClient::Lockedfile", __LINE__, kModule, loglevel::kError, status,
                             "failed to Lockedfile, owerId id %" PRId64 ", parenId id %" PRId64
                             ", parenId id %" PRId64 ".",
                             ownerId, parentId, fileId);
    }
    return status;
}

// Finds the file by its name inside the parent folder, for callers that have no file id, and sends
// the name in the body. As in fileLockedStatus, the return is the parsed status, and 0 is the
// value that gets logged.
int RestClient::CheckFileStatus(int64_t ownerId, int64_t parentId, std::wstring& fileName) {
    OperationCall call(HTTP_METHOD_POST);
    Json::Value body(Json::objectValue);
    body["ownerId"] = static_cast<Json::Int64>(ownerId);
    body["parentId"] = static_cast<Json::Int64>(parentId);
    body["fileName"] = unicodeToUtf8(fileName);
    if (writeJsonBody(body, call.bodyBuffer()) != 0) {
        CLogAssist::WriteLog("RestClient::CheckFileStatus", __LINE__, kModule, loglevel::kError,
                             resultcode::kOutOfMemory, "failed to build json of name.");
        return resultcode::kBodyNotBuilt;
    }
    call.sendBody();
    request({}, "/fileLocked/checkStatus/name", SERVICE_UFM, httpRequest_, call.param, false);
    const int status = JsonParser::parseLockFileInfo(call.reply());
    if (status == 0) {
        CLogAssist::WriteLog("RestClient::CheckFileStatus", __LINE__, kModule, loglevel::kError, status,
                             "failed CheckFileStatus, owerId id %" PRId64 ", parenId id %" PRId64 ".",
                             ownerId, parentId);
    }
    return status;
}

// Sends a DELETE that carries a JSON body repeating the ids of its path. The return follows
// fileLockedStatus rather than askLockedfile: the status comes from the reply text, and 0 is what
// is logged as a failure.
int RestClient::unLockedfile(int64_t ownerId, int64_t parentId, int64_t fileId) {
    OperationCall call(HTTP_METHOD_DELETE);
    if (writeJsonBody(idsBody(ownerId, parentId, fileId), call.bodyBuffer()) != 0) {
        CLogAssist::WriteLog("RestClient::unLockedfile", __LINE__, kModule, loglevel::kError,
                             resultcode::kOutOfMemory, "failed to build json of name.");
        return resultcode::kBodyNotBuilt;
    }
    call.sendBody();
    request({}, lockPath("/fileLocked/unlock/", ownerId, parentId, fileId), SERVICE_UFM, httpRequest_,
            call.param, false);
    const int status = JsonParser::parseLockFileInfo(call.reply());
    if (status == 0) {
        CLogAssist::WriteLog("RestClient::unLockedfile", __LINE__, kModule, loglevel::kError, status,
                             "failed to unLockedfile, owerId id %" PRId64 ", parenId id %" PRId64
                             ", parenId id %" PRId64 ".",
                             ownerId, parentId, fileId);
    }
    return status;
}

// Asks whether one operation may be carried out on a group of nodes of the same owner. The
// operation is read as the last path segment and is not written to, although it is a non-const
// reference.
int RestClient::checkNodeListOperation(int64_t ownerId, std::vector<int64_t> nodeIds,
                                       std::string& operation) {
    TraceObject trace(kModule, "RestClient::checkNodeListOperation");
    OperationCall call(HTTP_METHOD_POST);
    // The body is a bare array, not an object: ids 3 and 5 are sent as [3,5]. Creating the value
    // as arrayValue matters for an empty vector, which then gives [] where a default-constructed
    // value would give null.
    Json::Value ids(Json::arrayValue);
    for (int64_t id : nodeIds) ids.append(static_cast<Json::Int64>(id));
    if (writeJsonBody(ids, call.bodyBuffer()) != 0) {
        CLogAssist::WriteLog("RestClient::checkNodeListOperation", __LINE__, kModule, loglevel::kError,
                             resultcode::kOutOfMemory, "failed to build json of name.");
        return resultcode::kBodyNotBuilt;
    }
    call.sendBody();
    const std::string path =
        "/folders/" + int64ToString(ownerId) + "/checkNodeListOperationPermission/" + operation;
    const int result = request({}, path, SERVICE_UFM, httpRequest_, call.param, false);
    // Whatever went wrong, the caller sees kFailed and loses the exact code. After success the
    // return value is the number parsed from the reply, not a plain success code.
    if (result != 0) return resultcode::kFailed;
    return JsonParser::parseNumberInfo(call.reply());
}

// The expiry date and both level ids go into the body while owner and node make up the path. The
// reply is not parsed, so the request's result is the whole answer.
int RestClient::setSecurityFile(const int64_t ownerId, const int64_t nodeId, const std::string expiredDate,
                                int64_t secretLevelId, int64_t expiredSecretLevelId) {
    TraceObject trace(kModule, "RestClient::setSecurityFile");
    OperationCall call(HTTP_METHOD_PUT);
    const int built =
        JsonGeneration::genSecurity(expiredDate, secretLevelId, expiredSecretLevelId, call.bodyBuffer());
    if (built != 0) {
        CLogAssist::WriteLog("RestClient::setSecurityFile", __LINE__, kModule, loglevel::kError, built,
                             "failed to build json of genSecurity.");
        return resultcode::kBodyNotBuilt;
    }
    call.sendBody();
    const std::string path = "/files/" + int64ToString(ownerId) + "/" + int64ToString(nodeId);
    return request({}, path, SERVICE_UFM, httpRequest_, call.param, false);
}

// Both ids become path segments in the order given, so swapping them asks a different question.
// The levels are filled by the parser after a result of 0 and are left alone when the request
// fails.
int RestClient::getSecretLevel(int64_t firstId, int64_t secondId, std::vector<SecurityItem>& levels) {
    TraceObject trace(kModule, "RestClient::getSecretLevel");
    OperationCall call(HTTP_METHOD_GET);
    const std::string path =
        "/secretLevelManage/getSecretLevelForV2/" + int64ToString(firstId) + "/" + int64ToString(secondId);
    const int result = request({}, path, SERVICE_UFM, httpRequest_, call.param, false);
    if (result != 0) return result;
    return JsonParser::parseSecurityInfo(call.reply(), levels);
}
