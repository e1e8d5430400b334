// Favourite, trash and server-task operations: favourites, the trash of an owner with single,
// batch and whole-trash deletion and restoration, the release of infected files, and the copy and
// trash tasks the server runs in the background.
#include <json/value.h>

#include <cinttypes>
#include <cstdint>

#include "cloudwire/client/HttpText.h"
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

// Builds a path and, where the call needs one, a JSON body, sends both through request() and lets
// JsonParser copy the reply into the caller's output arguments. A local OperationCall carries the
// body, the request parameters and the reply of one operation, while httpRequest_ is the member
// the methods share. Where JSON is built, it goes into bodyBuffer() first, then come sendBody()
// and request(). Copying nodes, cleaning the trash and restoring it whole are PUTs to /tasks/nodes
// that yield a task id, which the caller can pass to queryTaskStatus or queryTrashTaskStatus.
// Those task-creating calls expect kContentOnServer; the other requests here count 0 as success.
const char kModule[] = "RestClient";

// Owner 7 gives "/trash/7"; the listing uses this path as it is, and the batch operations append
// their own suffix to it.
std::string trashPath(int64_t ownerId) { return "/trash/" + int64ToString(ownerId); }

// Owner 7 and node 42 give "/trash/7/42". Deleting and restoring a single node share this path and
// differ in the HTTP method, DELETE against PUT.
std::string trashNodePath(int64_t ownerId, int64_t nodeId) {
    return trashPath(ownerId) + "/" + int64ToString(nodeId);
}

// The task id comes back from the server; encoded, it stays one path segment whatever it holds.
std::string taskPath(const std::string& taskId) { return "/tasks/nodes/" + encodeUrlComponent(taskId); }

// __LINE__ is taken inside this helper and is therefore the same for every caller, so the function
// string is what tells the operations apart in the log. The format must hold exactly one 64-bit
// conversion, written with PRId64 because int64_t is a different basic type from platform to
// platform.
void logFailure(const char* function, int result, const char* format, int64_t first) {
    CLogAssist::WriteLog(function, __LINE__, kModule, loglevel::kError, result, format, first);
}

// The same for a format with two 64-bit conversions; the callers pass the owner first and the node
// second, matching the order of their text.
void logFailure(const char* function, int result, const char* format, int64_t first, int64_t second) {
    CLogAssist::WriteLog(function, __LINE__, kModule, loglevel::kError, result, format, first, second);
}

}  // namespace

// Starts a server-side task of the given type on the source nodes and returns without waiting for
// the work itself. A return of 0 after a created task means that the id was read, not that the
// nodes have been processed; progress has to be asked for with the id.
int RestClient::addRestTask(int64_t srcOwnerId, const std::list<int64_t>& srcNodeIds, int64_t destOwnerId,
                            int64_t destFolderId, const std::string& type, bool autoRename,
                            std::string& taskId) {
    TraceObject trace(kModule, "RestClient::addRestTask " + type);
    OperationCall call(HTTP_METHOD_PUT);
    const int built = JsonGeneration::genTaskInfo(srcOwnerId, srcNodeIds, destOwnerId, destFolderId, type,
                                                  autoRename, call.bodyBuffer());
    if (built != 0) {
        CLogAssist::WriteLog("RestClient::addRestTask", __LINE__, kModule, loglevel::kError, built,
                             "failed to build json of task info.");
        // The generator's own code goes to the log while the caller gets this fixed one, and
        // nothing has been sent at this point.
        return resultcode::kBodyNotBuilt;
    }
    call.sendBody();
    const int result = request({}, "/tasks/nodes", SERVICE_UFM, httpRequest_, call.param, false);
    // Creation is reported as kContentOnServer rather than 0, so any other result, 0 included,
    // goes back as it is and taskId keeps the value the caller passed in.
    if (result != resultcode::kContentOnServer) return result;
    return JsonParser::parseTaskInfo(call.reply(), taskId);
}

// The return value tells whether the question was answered; the state of the task itself arrives
// in status, which is written by the parser and so stays untouched when the request fails.
int RestClient::queryTaskStatus(const std::string& taskId, std::string& status) {
    TraceObject trace(kModule, "RestClient::queryTaskStatus taskId:" + taskId);
    OperationCall call(HTTP_METHOD_GET);
    const int result = request({}, taskPath(taskId), SERVICE_UFM, httpRequest_, call.param, false);
    if (result != 0) return result;
    return JsonParser::parseTaskStatus(call.reply(), status);
}

// Asks the same address as queryTaskStatus but reads the reply with another parser, which also
// extracts the ids of conflicting nodes. Use it for tasks whose conflicts the caller has to
// handle.
int RestClient::queryTrashTaskStatus(const std::string& taskId, std::string& status,
                                     std::string& conflictNodeIds) {
    TraceObject trace(kModule, "RestClient::queryTrashTaskStatus taskId:" + taskId);
    OperationCall call(HTTP_METHOD_GET);
    const int result = request({}, taskPath(taskId), SERVICE_UFM, httpRequest_, call.param, false);
    if (result != 0) return result;
    return JsonParser::parseTrashTaskStatus(call.reply(), status, conflictNodeIds);
}

int RestClient::listFavorFile(int64_t ownerId, std::list<FavorNodeInfo>& favourites, int64_t& total) {
    OperationCall call(HTTP_METHOD_POST);
    // The listing is a POST without any parameters, so an explicit empty body takes the place of
    // the generated JSON.
    call.setEmptyBody();
    const int result = request({}, "/favorites/" + int64ToString(ownerId) + "/items", SERVICE_UFM,
                               httpRequest_, call.param, false);
    if (result != 0) {
        logFailure("RestClient::listFavorFile", result, "failed to listFavorFile of id %" PRId64, ownerId);
        return result;
    }
    return JsonParser::parseFavorNodeList(call.reply(), favourites, total);
}

// The path takes the id of the favourite entry itself, not an owner or node id; getFavorFileInfo
// reads the same address with GET.
int RestClient::deleteFavorFile(int64_t favouriteId) {
    OperationCall call(HTTP_METHOD_DELETE);
    const int result =
        request({}, "/favorites/" + int64ToString(favouriteId), SERVICE_UFM, httpRequest_, call.param, false);
    if (result != 0)
        logFailure("RestClient::deleteFavorFile", result, "failed to deleteFavorFile of id %" PRId64,
                   favouriteId);
    return result;
}

int RestClient::getFavorFileInfo(int64_t favouriteId, FavorNodeInfo& favourite) {
    OperationCall call(HTTP_METHOD_GET);
    const int result =
        request({}, "/favorites/" + int64ToString(favouriteId), SERVICE_UFM, httpRequest_, call.param, false);
    if (result != 0) {
        logFailure("RestClient::getFavorFileInfo", result, "failed to getFavorFileInfo of id %" PRId64,
                   favouriteId);
        return result;
    }
    return JsonParser::parseFavorNode(call.reply(), favourite);
}

int RestClient::addFavorFile(FavorNodeInfoEx favourite) {
    (void)favourite;
    return 0;
}

// One request serves both output lists: the reply holds files and folders together and is parsed
// twice, once for each kind. The page argument goes into the POST body as limit, offset, sort
// field and direction.
int RestClient::listTrashFile(int64_t ownerId, std::list<FileNodeInfo>& files,
                              std::list<FolderNodeInfo>& folders, int64_t& total, ListParam page) {
    OperationCall call(HTTP_METHOD_POST);
    if (JsonGeneration::genListTrashFileParam(page.limit, page.offset, page.field, page.direction,
                                              call.bodyBuffer()) != 0)
        return resultcode::kBodyNotBuilt;
    call.sendBody();
    const int result = request({}, trashPath(ownerId), SERVICE_UFM, httpRequest_, call.param, false);
    if (result != 0) {
        logFailure("RestClient::listTrashFile", result, "failed to listTrashFile of id %" PRId64, ownerId);
        return result;
    }
    // Files are parsed first, so if the folder pass below fails, files and total may already have
    // been filled although the method returns an error. A caller should use the lists only after a
    // return of 0.
    int parsed = JsonParser::parseTrashNodeFileList(call.reply(), files, total);
    if (parsed != 0) {
        CLogAssist::WriteLog("RestClient::listTrashFile", __LINE__, kModule, loglevel::kError, parsed,
                             "failed to parseTrashNodeFileList.");
        return parsed;
    }
    // This pass is given the same total variable as the file pass, so total is one figure for the
    // reply and not a separate count for folders.
    parsed = JsonParser::parseTrashNodeFolderList(call.reply(), folders, total);
    if (parsed != 0)
        CLogAssist::WriteLog("RestClient::listTrashFile", __LINE__, kModule, loglevel::kError, parsed,
                             "failed to parseTrashNodeFolderList.");
    return parsed;
}

int RestClient::deleteTrashFile(int64_t ownerId, int64_t nodeId) {
    OperationCall call(HTTP_METHOD_DELETE);
    const int result =
        request({}, trashNodePath(ownerId, nodeId), SERVICE_UFM, httpRequest_, call.param, false);
    if (result != 0)
        logFailure("RestClient::deleteTrashFile", result,
                   "failed to deleteTrashFile of ownerId %" PRId64 ", nodeId %" PRId64, ownerId, nodeId);
    return result;
}

namespace {

// The whole-trash tasks: a created task (HTTP 201) gives its id and 0.
int trashTaskBody(int64_t ownerId, const char* type, OperationCall& call) {
    // The owner id travels as text in the body because the /tasks/nodes path names no owner. The
    // type string, "cleanTrash" or "restoreTrash", is what separates the two whole-trash tasks.
    if (JsonGeneration::genTrashFileTask(int64ToString(ownerId), type, call.bodyBuffer()) != 0)
        return resultcode::kBodyNotBuilt;
    call.sendBody();
    return 0;
}

}  // namespace

// Emptying the trash runs as a server task, unlike deleteTrashFileBatch, which gets its outcome
// directly from the request. When this returns 0 after a created task, the deletion may still be
// under way, and taskId is the handle for following it.
int RestClient::deleteTrashFileAll(int64_t ownerId, std::string& taskId) {
    OperationCall call(HTTP_METHOD_PUT);
    if (trashTaskBody(ownerId, "cleanTrash", call) != 0) return resultcode::kBodyNotBuilt;
    const int result = request({}, "/tasks/nodes", SERVICE_UFM, httpRequest_, call.param, false);
    if (result != resultcode::kContentOnServer) {
        // A plain 0 is no failure and is not logged, but it brings no task id either, so it is
        // returned without parsing the reply.
        if (result != 0)
            logFailure("RestClient::deleteTrashFileAll", result,
                       "failed to deleteTrashFileAll of ownerId %" PRId64, ownerId);
        return result;
    }
    return JsonParser::parseTaskInfo(call.reply(), taskId);
}

int RestClient::deleteTrashFileBatch(int64_t ownerId, std::vector<int64_t> nodeIds) {
    OperationCall call(HTTP_METHOD_POST);
    // Deletion shares its body generator with restoreTrashFileBatch: the empty first list stands
    // where the destination folders would go, and the last flag is false here and true for a
    // restore. The ids were taken by value, so moving them leaves the caller's vector alone.
    if (JsonGeneration::genTrashFileBatch({}, std::move(nodeIds), call.bodyBuffer(), false) != 0)
        return resultcode::kBodyNotBuilt;
    call.sendBody();
    const int result =
        request({}, trashPath(ownerId) + "/batch/delete", SERVICE_UFM, httpRequest_, call.param, false);
    if (result != 0)
        logFailure("RestClient::deleteTrashFileBatch", result,
                   "failed to deleteTrashFileBatch of ownerId %" PRId64, ownerId);
    return result;
}

int RestClient::recoverVirusFile(int64_t ownerId, std::vector<int64_t> nodeIds, const std::wstring& fileName,
                                 const std::wstring& loginName, int64_t userId) {
    // The ids are sent as one comma-separated string, not as a JSON array: 3, 5 and 8 become
    // "3,5,8". The separator is written before every element but the first, so a single id has no
    // comma and an empty vector gives an empty string.
    std::string joined;
    for (size_t i = 0; i < nodeIds.size(); ++i) {
        if (i != 0) joined += ',';
        joined += int64ToString(nodeIds[i]);
    }
    OperationCall call(HTTP_METHOD_POST);
    const int built = writeJsonBody(call.bodyBuffer(), [&](Json::Value& root) {
        // The casts name jsoncpp's own 64-bit type, so the matching Value constructor is chosen
        // whatever basic type int64_t is on the platform. The wide strings are converted because
        // jsoncpp strings hold UTF-8 bytes.
        root["ownerId"] = static_cast<Json::Int64>(ownerId);
        root["nodeId"] = joined;
        root["fileName"] = unicodeToUtf8(fileName);
        root["loginName"] = unicodeToUtf8(loginName);
        root["userId"] = static_cast<Json::Int64>(userId);
    });
    if (built != 0) {
        CLogAssist::WriteLog("RestClient::recoverVirusFile", __LINE__, kModule, loglevel::kError,
                             resultcode::kOutOfMemory, "failed to build json of name.");
        return resultcode::kBodyNotBuilt;
    }
    call.sendBody();
    // This request goes to SERVICE_UAM, whereas the other requests among these operations go to
    // SERVICE_UFM.
    const int result = request({}, "/mails/virusApply", SERVICE_UAM, httpRequest_, call.param, false);
    if (result != 0)
        logFailure("RestClient::recoverVirusFile", result, "failed to recoverVirusFile of ownerId %" PRId64,
                   ownerId);
    return result;
}

int RestClient::restoreTrashFile(int64_t ownerId, int64_t nodeId) {
    OperationCall call(HTTP_METHOD_PUT);
    // The path alone says what to restore and no destination is given, so the PUT carries an empty
    // body. To choose a target folder, use one of the batch restores.
    call.setEmptyBody();
    const int result =
        request({}, trashNodePath(ownerId, nodeId), SERVICE_UFM, httpRequest_, call.param, false);
    if (result != 0)
        logFailure("RestClient::restoreTrashFile", result,
                   "failed to restoreTrashFile of ownerId %" PRId64 ", nodeId %" PRId64, ownerId, nodeId);
    return result;
}

// Mirrors deleteTrashFileAll with another task type: kContentOnServer leads to the task id, 0 is
// passed back unlogged, and other results are logged and returned.
int RestClient::restoreTrashFileAll(int64_t ownerId, std::string& taskId) {
    OperationCall call(HTTP_METHOD_PUT);
    if (trashTaskBody(ownerId, "restoreTrash", call) != 0) return resultcode::kBodyNotBuilt;
    const int result = request({}, "/tasks/nodes", SERVICE_UFM, httpRequest_, call.param, false);
    if (result != resultcode::kContentOnServer) {
        if (result != 0)
            logFailure("RestClient::restoreTrashFileAll", result,
                       "failed to restoreTrashFileAll of ownerId %" PRId64, ownerId);
        return result;
    }
    return JsonParser::parseTaskInfo(call.reply(), taskId);
}

int RestClient::restoreTrashFileBatch(int64_t ownerId, std::vector<int64_t> destFolderIds,
                                      std::vector<int64_t> nodeIds, std::string& failedNodeIds) {
    OperationCall call(HTTP_METHOD_PUT);
    if (JsonGeneration::genTrashFileBatch(std::move(destFolderIds), std::move(nodeIds), call.bodyBuffer(),
                                          true) != 0)
        return resultcode::kBodyNotBuilt;
    call.sendBody();
    const int result =
        request({}, trashPath(ownerId) + "/batch/restore", SERVICE_UFM, httpRequest_, call.param, false);
    // A 404 is the one failure whose reply is read, since it lists the nodes that could not be
    // restored. It is returned unlogged, and the parser's own result is not consulted, so the
    // caller sees kHttpNotFound whether or not ids were found. With other results failedNodeIds is
    // left as it was.
    if (result == resultcode::kHttpNotFound) {
        JsonParser::parseTrashNodeRestoreFailedNodeIdsStr(call.reply(), failedNodeIds);
        return resultcode::kHttpNotFound;
    }
    if (result != 0)
        logFailure("RestClient::restoreTrashFileBatch", result,
                   "failed to restoreTrashFileBatch of ownerId %" PRId64, ownerId);
    return result;
}

int RestClient::restoreTrashFileBatchToDestFolder(int64_t ownerId, int64_t destFolderId,
                                                  const std::string& nodeIds) {
    OperationCall call(HTTP_METHOD_PUT);
    // Here the node ids arrive as one ready-made string and a single folder receives them all,
    // while restoreTrashFileBatch takes both as vectors. The path ends in "/batch", without the
    // "/restore" of that method.
    if (JsonGeneration::genTrashFileBatchToDestFolder(nodeIds, destFolderId, call.bodyBuffer()) != 0)
        return resultcode::kBodyNotBuilt;
    call.sendBody();
    const int result =
        request({}, trashPath(ownerId) + "/batch", SERVICE_UFM, httpRequest_, call.param, false);
    if (result != 0)
        logFailure("RestClient::restoreTrashFileBatchToDestFolder", result,
                   "failed to restoreTrashFileBatchToDestFolder of ownerId %" PRId64, ownerId);
    return result;
}
