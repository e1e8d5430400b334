// Node operations: records, folders, rename, move, copy, delete, look-ups, listings, search, paths,
// permissions, zip files, versions, the sync flag, the download allowance and the metadata database.
#include <json/json.h>

#include <cctype>
#include <cinttypes>
#include <sstream>

#include "cloudwire/client/FailureLog.h"
#include "cloudwire/client/FileSink.h"
#include "cloudwire/client/OperationCall.h"
#include "cloudwire/client/RestClient.h"
#include "cloudwire/client/TraceObject.h"
#include "cloudwire/codec/JsonBody.h"
#include "cloudwire/codec/JsonGeneration.h"
#include "cloudwire/codec/JsonParser.h"
#include "cloudwire/codec/TextConvert.h"
#include "cloudwire/model/FileItemPage.h"
#include "common/foundation/CLogAssist.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/ResultCodes.h"
#include "common/foundation/Utility.h"

namespace {

const char kModule[] = "RestClient";
// The shortest reply that can name a child: {"files":[],"folders":[]} and less hold none.
const int64_t kEmptyChildrenReply = 25;

// Joins two ids for a path, in the order given: 7 and 42 become "7/42". Node paths put the owner
// first. Both arguments have the same type, so the compiler does not notice a swap.
std::string ids(int64_t a, int64_t b) { return int64ToString(a) + "/" + int64ToString(b); }

// "/folders/" or "/files/" by type; false for any other type.
bool typeSegment(FILE_TYPE type, std::string& segment) {
    if (type == FILE_TYPE_DIR) {
        segment = "/folders/";
        return true;
    }
    if (type == FILE_TYPE_FILE) {
        segment = "/files/";
        return true;
    }
    return false;
}

// Every type other than FILE_TYPE_FILE is read as a folder. The callers have already passed the
// type through typeSegment, which leaves just files and folders, so call this only after that
// check.
int readNode(FILE_TYPE type, DATA_BUFFER_STRU& reply, FileItem& item) {
    return type == FILE_TYPE_FILE ? JsonParser::parseFileObj(reply, item)
                                  : JsonParser::parseFolderObj(reply, item);
}

std::string traceLabel(const char* name, int64_t id) {
    return std::string(name) + " id:" + int64ToString(id);
}

// Finds a header whatever its case and returns its value without surrounding blanks. Only the
// header's own name is lowered, so wanted must be given in lower case or it never matches. A
// missing header and a blank one both give an empty string; use hasHeader to tell them apart.
std::string headerValue(std::map<std::string, std::string>& headers, const char* wanted) {
    for (const auto& entry : headers) {
        // Equal lengths are required first, which also keeps wanted[i] inside the text in the loop
        // below.
        if (entry.first.size() != std::char_traits<char>::length(wanted)) continue;
        bool same = true;
        for (size_t i = 0; i < entry.first.size() && same; ++i) {
            // The cast matters: tolower is undefined for a negative char, which a byte above 127
            // would be where char is signed.
            same = std::tolower(static_cast<unsigned char>(entry.first[i])) == wanted[i];
        }
        if (!same) continue;
        std::string value = entry.second;
        const size_t start = value.find_first_not_of(" \t");
        // The end set also holds CR and LF, since a raw header line may still carry its line
        // ending. For " 500\r\n", start is 1 and end is 3, so substr(1, 3) gives "500".
        const size_t end = value.find_last_not_of(" \t\r\n");
        return start == std::string::npos ? std::string() : value.substr(start, end - start + 1);
    }
    return std::string();
}

// Applies the same name test as headerValue, with the same need for a lower-case wanted, but
// reports presence alone. The two loops must stay in step, or a header could be found by one and
// missed by the other.
bool hasHeader(std::map<std::string, std::string>& headers, const char* wanted) {
    for (const auto& entry : headers) {
        if (entry.first.size() != std::char_traits<char>::length(wanted)) continue;
        bool same = true;
        for (size_t i = 0; i < entry.first.size() && same; ++i) {
            same = std::tolower(static_cast<unsigned char>(entry.first[i])) == wanted[i];
        }
        if (same) return true;
    }
    return false;
}

}  // namespace

int RestClient::removeFile(const int64_t& ownerId, const int64_t& nodeId, FILE_TYPE type) {
    TraceObject trace(kModule, traceLabel("RestClient::removeFile", nodeId));
    std::string segment;
    // An unknown type is refused before anything is sent, so a delete never goes out with a path
    // that lacks its segment.
    if (!typeSegment(type, segment)) return resultcode::kInvalidArgument;
    OperationCall call(HTTP_METHOD_DELETE);
    const int result =
        request({}, segment + ids(ownerId, nodeId), SERVICE_UFM, httpRequest_, call.param, false);
    if (result != 0) {
        CLogAssist::WriteLog("RestClient::removeFile", __LINE__, kModule, loglevel::kError, result,
                             "RestClient::removeFile id:%" PRId64 ", ret:%d", nodeId, result);
    }
    return result;
}

int RestClient::renameFile(const int64_t& ownerId, const int64_t& nodeId, const std::string& newName,
                           FILE_TYPE type, FileItem& item) {
    TraceObject trace(kModule, "RestClient::renameFile name:" + newName);
    // An empty name is refused locally, before a body is built or a request is made.
    if (newName.empty()) return resultcode::kInvalidArgument;
    std::string segment;
    if (!typeSegment(type, segment)) return resultcode::kInvalidArgument;
    OperationCall call(HTTP_METHOD_PUT);
    const int built = JsonGeneration::genNewName(newName, call.bodyBuffer());
    if (built != 0) return buildFailure("RestClient::renameFile", "failed to build json of new name.", built);
    call.sendBody();
    // The same path serves look-up, delete and rename; the HTTP method set on the call tells them
    // apart. For a file 42 of owner 7 it is "/files/7/42".
    const int result =
        request({}, segment + ids(ownerId, nodeId), SERVICE_UFM, httpRequest_, call.param, false);
    if (result != 0) return result;
    const int read = readNode(type, call.reply(), item);
    // A rename must keep the node's id. The comparison comes before the parser's code is returned,
    // so a mismatch yields kInvalidArgument even if parsing failed too; the log line then keeps
    // the parser's code. By this point item may already have been changed, so use it only when 0
    // is returned.
    if (item.id != nodeId) {
        CLogAssist::WriteLog("RestClient::renameFile", __LINE__, kModule, loglevel::kError, read,
                             "RestClient::renameFile error, old id:%" PRId64 ", new id:%" PRId64 ", ret:%d",
                             nodeId, item.id, read);
        return resultcode::kInvalidArgument;
    }
    return read;
}

int RestClient::moveFile(const int64_t& ownerId, const int64_t& nodeId, const int64_t& destParentId,
                         bool autoRename, FILE_TYPE type, FileItem& item) {
    TraceObject trace(kModule, traceLabel("RestClient::moveFile", nodeId));
    std::string segment;
    if (!typeSegment(type, segment)) return resultcode::kInvalidArgument;
    OperationCall call(HTTP_METHOD_PUT);
    // The node's own owner is passed as the destination owner, so a move stays within one owner's
    // space. Crossing to another owner is possible with copyFile, which takes destOwnerId.
    const int built = JsonGeneration::genDestFolder(destParentId, ownerId, autoRename, call.bodyBuffer());
    if (built != 0)
        return buildFailure("RestClient::moveFile", "failed to build json of dest folder.", built);
    call.sendBody();
    const int result =
        request({}, segment + ids(ownerId, nodeId) + "/move", SERVICE_UFM, httpRequest_, call.param, false);
    if (result != 0) return result;
    const int read = readNode(type, call.reply(), item);
    // Like a rename, a move keeps the id, so a reply that describes another node is rejected with
    // kInvalidArgument, whatever the parser returned.
    if (item.id != nodeId) {
        CLogAssist::WriteLog("RestClient::moveFile", __LINE__, kModule, loglevel::kError, read,
                             "RestClient::moveFile error, old id:%" PRId64 ", new id:%" PRId64 ", ret:%d",
                             nodeId, item.id, read);
        return resultcode::kInvalidArgument;
    }
    return read;
}

int RestClient::copyFile(const int64_t& ownerId, const int64_t& nodeId, const int64_t& destOwnerId,
                         const int64_t& destParentId, bool autoRename, FILE_TYPE type, FileItem& item) {
    TraceObject trace(kModule, traceLabel("RestClient::copyFile", nodeId));
    std::string segment;
    if (!typeSegment(type, segment)) return resultcode::kInvalidArgument;
    OperationCall call(HTTP_METHOD_PUT);
    // The body names the destination while the path names the source, so the two owners may
    // differ: copying 42 of owner 7 to owner 9 requests ".../7/42/copy" with 9 in the body.
    const int built = JsonGeneration::genDestFolder(destParentId, destOwnerId, autoRename, call.bodyBuffer());
    if (built != 0)
        return buildFailure("RestClient::copyFile", "failed to build json of dest folder.", built);
    call.sendBody();
    const int result =
        request({}, segment + ids(ownerId, nodeId) + "/copy", SERVICE_UFM, httpRequest_, call.param, false);
    if (result != 0) return result;
    // The id is not compared with nodeId as in moveFile, because a copy is a new node with an id
    // of its own.
    return readNode(type, call.reply(), item);
}

// Returns 0 when the node was found and its reply could be read. Every other value is the
// request's or the parser's code, so a nonzero result may mean a failed connection and not just an
// absent node.
int RestClient::checkFileExist(const int64_t& ownerId, const int64_t& nodeId, FILE_TYPE type) {
    TraceObject trace(kModule, traceLabel("RestClient::checkFileExist", nodeId));
    std::string segment;
    if (!typeSegment(type, segment)) return resultcode::kInvalidArgument;
    OperationCall call(HTTP_METHOD_GET);
    const int result =
        request({}, segment + ids(ownerId, nodeId), SERVICE_UFM, httpRequest_, call.param, false);
    if (result != 0) return result;
    // The reply is parsed in full only to confirm that it describes a node; the record itself is
    // thrown away. Callers who need it should use getFileInfo, which sends the same request.
    FileItem scratch;
    return readNode(type, call.reply(), scratch);
}

int RestClient::createFolder(const int64_t& ownerId, const int64_t& parentId, const std::string& name,
                             const int64_t& contentCreatedAt, const int64_t& contentModifiedAt,
                             const int& extraType, bool autoMerge, const int64_t& operate, FileItem& item) {
    TraceObject trace(kModule, "RestClient::createFolder name:" + name);
    // Checked first, so an empty name costs no request and leaves item as it was.
    if (name.empty()) return resultcode::kInvalidArgument;
    OperationCall call(HTTP_METHOD_POST);
    const int built = JsonGeneration::genNewFolder(name, parentId, contentCreatedAt, contentModifiedAt,
                                                   extraType, autoMerge, operate, call.bodyBuffer());
    if (built != 0)
        return buildFailure("RestClient::createFolder", "failed to build json of new folder.", built);
    call.sendBody();
    // Only the owner is in the path; the parent folder travels in the body. For owner 7 the path
    // is "/folders/7/", with its closing slash.
    int result =
        request({}, "/folders/" + int64ToString(ownerId) + "/", SERVICE_UFM, httpRequest_, call.param, false);
    // This code, not 0, is the one that comes with a folder to read, so item is filled on this
    // branch alone. The parser's result then becomes the return value, and the caller sees 0 after
    // a good parse.
    if (result == resultcode::kContentOnServer) return JsonParser::parseFolderObj(call.reply(), item);
    // For these two codes the reply can hold a more exact reason. If errorCodeDispatch returns 0,
    // its code is returned in place of the HTTP code; if not, the HTTP code stands.
    if (result == resultcode::kHttpBadRequest || result == resultcode::kHttpNotFound) {
        int mapped = 0;
        if (errorCodeDispatch(mapped, result, call.reply()) == 0) result = mapped;
    }
    return result;
}

// Sends the same request as checkFileExist but hands the record to the caller. item is touched
// only after the request has succeeded.
int RestClient::getFileInfo(const int64_t& ownerId, const int64_t& nodeId, FILE_TYPE type, FileItem& item) {
    TraceObject trace(kModule, traceLabel("RestClient::getFileInfo", nodeId));
    std::string segment;
    if (!typeSegment(type, segment)) return resultcode::kInvalidArgument;
    OperationCall call(HTTP_METHOD_GET);
    const int result =
        request({}, segment + ids(ownerId, nodeId), SERVICE_UFM, httpRequest_, call.param, false);
    if (result != 0) return result;
    return readNode(type, call.reply(), item);
}

int RestClient::getFilePath(const int64_t& ownerId, const int64_t& nodeId, std::vector<int64_t>& pathIds,
                            std::vector<std::string>& names) {
    TraceObject trace(kModule, traceLabel("RestClient::getFilePath", nodeId));
    // Node 0 has no path to ask for: the method reports success at once and leaves both lists as
    // the caller passed them, so pass empty lists if old content would mislead.
    if (nodeId == 0) return 0;
    OperationCall call(HTTP_METHOD_GET);
    int result =
        request({}, "/nodes/" + ids(ownerId, nodeId) + "/path", SERVICE_UFM, httpRequest_, call.param, false);
    if (result != 0) {
        // The error reply is read together with the failure code, and what is returned is the
        // value result holds after that call. This is why result is not const here.
        JsonParser::parseFilePathError(call.reply(), result);
        return result;
    }
    return JsonParser::parseFilePath(call.reply(), pathIds, names);
}

int RestClient::getFilePermissions(const int64_t& ownerId, const int64_t& nodeId, const int64_t& userId,
                                   File_Permissions& permissions) {
    TraceObject trace(kModule, traceLabel("RestClient::getFilePermissions", nodeId));
    OperationCall call(HTTP_METHOD_GET);
    // The user whose rights are asked for comes last: owner 7, node 42 and user 9 give
    // "/permissions/7/42/9".
    const std::string path = "/permissions/" + ids(ownerId, nodeId) + "/" + int64ToString(userId);
    const int result = request({}, path, SERVICE_UFM, httpRequest_, call.param, false);
    if (result != 0) return result;
    return JsonParser::parseFilePermissions(call.reply(), permissions);
}

int RestClient::getFileInfoByParentAndName(const int64_t& ownerId, const int64_t& parentId,
                                           const std::string& name, std::list<FileItem*>& items) {
    TraceObject trace(kModule, "RestClient::getFileInfoByParentAndName name:" + name);
    OperationCall call(HTTP_METHOD_POST);
    // The name goes in the body and not in the path, so it needs no URL escaping; JSON quoting is
    // enough.
    const int built = writeJsonBody(call.bodyBuffer(), [&](Json::Value& root) { root["name"] = name; });
    if (built != 0)
        return buildFailure("RestClient::getFileInfoByParentAndName", "failed to build json of name.", built);
    call.sendBody();
    const int result = request({}, "/folders/" + ids(ownerId, parentId) + "/children", SERVICE_UFM,
                               httpRequest_, call.param, false);
    if (result != 0) return result;
    // The list holds raw pointers and nothing here deletes them, so what it contains on return is
    // left to the caller to manage.
    return JsonParser::parseFileFolders(call.reply(), items);
}

// Sends the same request as getFileInfoByParentAndName but judges the reply by its length, which
// avoids building any records.
int RestClient::checkExistByParentAndName(const int64_t& ownerId, const int64_t& parentId,
                                          const std::string& name) {
    TraceObject trace(kModule, "RestClient::checkExistByParentAndName name:" + name);
    OperationCall call(HTTP_METHOD_POST);
    const int built = writeJsonBody(call.bodyBuffer(), [&](Json::Value& root) { root["name"] = name; });
    if (built != 0)
        return buildFailure("RestClient::checkExistByParentAndName", "failed to build json of name.", built);
    call.sendBody();
    const int result = request({}, "/folders/" + ids(ownerId, parentId) + "/children", SERVICE_UFM,
                               httpRequest_, call.param, false);
    if (result != 0) return result;
    // An empty listing is turned into kHttpNotFound, so the caller sees one code for "no such
    // child" whether the request failed with it or the reply was merely empty. A reply of 25 bytes
    // counts as empty, one of 26 as a match. The test relies on the server sending compact JSON:
    // extra blanks in an empty listing would count as a match.
    return call.replyLength() <= kEmptyChildrenReply ? resultcode::kHttpNotFound : 0;
}

int RestClient::getZipFileInnerInfo(int64_t fileId, int64_t ownerId, std::string parentId, int pageSize,
                                    int offset, std::list<FILE_DIR_INFO>& entries) {
    TraceObject trace(kModule, traceLabel("RestClient::getZipFileInnerInfo", fileId));
    OperationCall call(HTTP_METHOD_POST);
    const int built = writeJsonBody(call.bodyBuffer(), [&](Json::Value& root) {
        // The casts pick one Json::Value constructor. Where int64_t is long and Json::Int64 is
        // long long, an uncast value would be ambiguous and not compile.
        root["fileId"] = static_cast<Json::Int64>(fileId);
        root["ownerId"] = static_cast<Json::Int64>(ownerId);
        // The parent is a string here, while unZipFile sends its parent as a number and under the
        // key "parent". The two bodies are not interchangeable.
        root["parentId"] = parentId;
        root["pageSize"] = pageSize;
        root["offset"] = offset;
    });
    if (built != 0)
        return buildFailure("RestClient::getZipFileInnerInfo", "failed to build json of name.", built);
    call.sendBody();
    const int result = request({}, "/unzip/innerList", SERVICE_UFM, httpRequest_, call.param, false);
    if (result != 0) return result;
    return JsonParser::parseZipInnerInfo(call.reply(), entries);
}

int RestClient::unZipFile(int64_t fileId, int64_t ownerId, int64_t parentId, std::string password,
                          std::string idList) {
    // The trace names the file id alone; keep the password out of this label, since it is a
    // parameter of the same call.
    TraceObject trace(kModule, traceLabel("RestClient::unZipFile", fileId));
    OperationCall call(HTTP_METHOD_POST);
    const int built = writeJsonBody(call.bodyBuffer(), [&](Json::Value& root) {
        root["fileId"] = static_cast<Json::Int64>(fileId);
        root["ownerId"] = static_cast<Json::Int64>(ownerId);
        root["parent"] = static_cast<Json::Int64>(parentId);
        root["password"] = password;
        // The key is left out altogether when no ids are given, so the server can tell "no
        // selection" from a list.
        if (!idList.empty()) root["ids"] = idList;
    });
    if (built != 0) return buildFailure("RestClient::unZipFile", "failed to build json of name.", built);
    call.sendBody();
    // No reply is parsed: the request's own result is the whole answer.
    return request({}, "/unzip/dumped", SERVICE_UFM, httpRequest_, call.param, false);
}

int RestClient::getDownloadNumber(int64_t accountId, int64_t userId, DownloadTimesInfo& info) {
    TraceObject trace(kModule, traceLabel("RestClient::getDownloadNumber", userId));
    OperationCall call(HTTP_METHOD_POST);
    const int built = writeJsonBody(call.bodyBuffer(), [&](Json::Value& root) {
        root["accountId"] = static_cast<Json::Int64>(accountId);
        root["userId"] = static_cast<Json::Int64>(userId);
    });
    if (built != 0)
        return buildFailure("RestClient::getDownloadNumber", "failed to build json of name.", built);
    call.sendBody();
    // Both ids appear in the path as well as in the body, account before user in each. This is the
    // one operation of this group that goes to SERVICE_UAM.
    const int result = request({}, "/users/getDownloadNumber/" + ids(accountId, userId), SERVICE_UAM,
                               httpRequest_, call.param, false);
    if (result != 0) return result;
    return JsonParser::parseDownloadTimesInfo(call.reply(), info);
}

int RestClient::listPage(const int64_t& ownerId, const int64_t& folderId, const PageParam& page,
                         int64_t& total, std::list<FileItem*>& items) {
    TraceObject trace(kModule, "RestClient::listPage folder_id:" + int64ToString(folderId));
    OperationCall call(HTTP_METHOD_POST);
    // requestPage fills and sends the call made here, and the reply stays in that object, so it
    // has to outlive the parsing below.
    const int result = requestPage(ownerId, folderId, page, call);
    if (result != 0) return result;
    // A second trace object covers the parsing alone; requestPage has one for the request, so the
    // two phases can be told apart in the trace.
    TraceObject timing(kModule, "listPage JsonParser");
    return JsonParser::parseListFolderResult(call.reply(), items, total);
}

// Works like the overload above but fills a FileItemPage, which can reserve its room in advance.
int RestClient::listPage(const int64_t& ownerId, const int64_t& folderId, const PageParam& page,
                         int64_t& total, FileItemPage& items) {
    TraceObject trace(kModule, "RestClient::listPage folder_id:" + int64ToString(folderId));
    OperationCall call(HTTP_METHOD_POST);
    const int result = requestPage(ownerId, folderId, page, call);
    if (result != 0) return result;
    TraceObject timing(kModule, "listPage JsonParser");
    // Room for the page's records from its limit (a limit past any the server takes reserves none).
    constexpr int32_t kLargestReserved = 10000;
    // The limit comes from the caller, so it is bounded before it is used as a size: 200 reserves
    // 200 records, while 0, a negative number or 10001 reserves nothing. The reservation affects
    // memory only; the parser may still deliver any number of records.
    if (page.paging && page.limit > 0 && page.limit <= kLargestReserved)
        items.reserve(static_cast<size_t>(page.limit));
    return JsonParser::parseListFolderResult(call.reply(), items, total);
}

// Shared by both listPage overloads. It chooses the body and sends the request, and leaves the
// reply in the caller's call, which must have been created with the POST method.
int RestClient::requestPage(const int64_t& ownerId, const int64_t& folderId, const PageParam& page,
                            OperationCall& call) {
    if (page.paging) {
        // The writer's result is not checked: a body it could not make goes out empty.
        if (JsonGeneration::genListFolder(page, call.bodyBuffer()) == 0 &&
            call.bodyBuffer().data != nullptr) {
            call.sendBody();
        } else {
            call.setEmptyBody();
        }
    } else {
        call.setEmptyBody();
    }
    // Created after the body is ready, so it covers the request without the time spent on writing
    // JSON.
    TraceObject timing(kModule, "listPage request");
    return request({}, "/folders/" + ids(ownerId, folderId) + "/items", SERVICE_UFM, httpRequest_, call.param,
                   false);
}

int RestClient::search(const int64_t& ownerId, const std::string& name, const PageParam& page, int64_t& total,
                       std::list<FileItem*>& items, bool withPath, std::map<int64_t, std::wstring>& paths) {
    TraceObject trace(kModule, "RestClient::search name:" + name);
    OperationCall call(HTTP_METHOD_POST);
    if (page.paging) {
        // Unlike requestPage, a body that cannot be built ends the operation here and nothing is
        // sent.
        const int built = JsonGeneration::genSearch(page, name, withPath, call.bodyBuffer());
        if (built != 0)
            return buildFailure("RestClient::search", "failed to build json of search information.", built);
        call.sendBody();
    } else {
        call.setEmptyBody();
    }
    const int result = request({}, "/nodes/" + int64ToString(ownerId) + "/search", SERVICE_UFM, httpRequest_,
                               call.param, false);
    if (result != 0) return result;
    // The same reply is read twice, first for the records and then for their paths. The returned
    // code is that of the records; the path step has no say in it, so a caller should allow for
    // ids without an entry in paths.
    const int read = JsonParser::parseListFolderResult(call.reply(), items, total);
    if (withPath) JsonParser::parsePathInfo(call.reply(), paths);
    return read;
}

// Takes the owner before the node. setFileVersion takes them the other way round, and as both are
// int64_t a mix-up compiles and addresses the wrong node.
int RestClient::createVersion(const int64_t& ownerId, const int64_t& nodeId) {
    TraceObject trace(kModule, traceLabel("RestClient::createVersion", nodeId));
    OperationCall call(HTTP_METHOD_PUT);
    call.setEmptyBody();
    return request({}, "/files/" + ids(ownerId, nodeId) + "/versions", SERVICE_UFM, httpRequest_, call.param,
                   false);
}

int RestClient::setFileVersion(const int64_t& nodeId, const int64_t& ownerId) {
    TraceObject trace(kModule, traceLabel("RestClient::setFileVersion", nodeId));
    OperationCall call(HTTP_METHOD_PUT);
    // A PUT with nothing to say still has its body set explicitly to empty, as in createVersion.
    call.setEmptyBody();
    const int result = request({}, "/files/" + ids(ownerId, nodeId) + "/versions", SERVICE_UFM, httpRequest_,
                               call.param, false);
    if (result != 0) {
        CLogAssist::WriteLog("RestClient::setFileVersion", __LINE__, kModule, loglevel::kError, result,
                             "RestClient::setFileVersion id:%" PRId64 ", ret:%d", nodeId, result);
    }
    return result;
}

int RestClient::listFileVersion(int64_t ownerId, int64_t nodeId, const PageParam& page, int64_t& cursor,
                                std::vector<FileVersionItem>& versions) {
    TraceObject trace(kModule, traceLabel("RestClient::listFileVersion", nodeId));
    OperationCall call(HTTP_METHOD_GET);
    // A GET has no body here, so the page goes into the query: offset 100 and limit 50 give
    // "/versions?offset=100&limit=50". Both are sent even when paging is off.
    const std::string path = "/files/" + ids(ownerId, nodeId) +
                             "/versions?offset=" + int64ToString(page.offset) +
                             "&limit=" + std::to_string(page.limit);
    int result = request({}, path, SERVICE_UFM, httpRequest_, call.param, false);
    // Stays 0 when the request fails, which the cursor step below depends on.
    int64_t totalCount = 0;
    if (result == 0) result = JsonParser::parseFileVersionInfo(call.reply(), versions, totalCount);
    if (!page.paging) {
        cursor = 0;
    } else {
        // Moves on to the next page, with 0 as the sign that none is left. With limit 100 and 250
        // versions, a cursor of 0 becomes 100, then 200, then 300, which is past the total and
        // turns into 0. The request uses page.offset, so the caller must copy the cursor there for
        // the next page. A failed call normally gives 0 as well, so check the result before taking
        // 0 for the end.
        cursor += page.limit;
        if (cursor >= totalCount) cursor = 0;
    }
    return result;
}

int RestClient::setSyncStatus(const int64_t& ownerId, const int64_t& nodeId, FILE_TYPE type,
                              bool syncStatus) {
    TraceObject trace(kModule, traceLabel("RestClient::setSyncStatus", nodeId));
    OperationCall call(HTTP_METHOD_PUT);
    const int built =
        writeJsonBody(call.bodyBuffer(), [&](Json::Value& root) { root["syncStatus"] = syncStatus; });
    if (built != 0)
        return buildFailure("RestClient::setSyncStatus", "failed to build json of syncStatus.", built);
    call.sendBody();
    // Any type other than a folder is sent as a file; there is no kInvalidArgument here as in the
    // methods that use typeSegment.
    const std::string segment = type == FILE_TYPE_DIR ? "/folders/" : "/files/";
    return request({}, segment + ids(ownerId, nodeId), SERVICE_UFM, httpRequest_, call.param, false);
}

// Asks for metadata by sync version: owner 7 and version 42 give
// "/metadata/7?syncVersion=42&zip=false". The database lands in the same syncdata.db that
// getAllMetadata writes, so each success replaces the result of the other.
int RestClient::getSyncMetadata(const int64_t& ownerId, int64_t syncVersion, std::string& nodeLimit,
                                std::string& nodeCurrent) {
    TraceObject trace(kModule, "RestClient::getSyncMetadata owner:" + int64ToString(ownerId));
    return fetchMetadata(
        "/metadata/" + int64ToString(ownerId) + "?syncVersion=" + int64ToString(syncVersion) + "&zip=false",
        nodeLimit, nodeCurrent);
}

int RestClient::getAllMetadata(const int64_t& ownerId, const int64_t& folderId, std::string& nodeLimit,
                               std::string& nodeCurrent) {
    TraceObject trace(kModule, "RestClient::getAllMetadata folder_id:" + int64ToString(folderId));
    // Here the folder is part of the path and no version is sent: owner 7 and folder 3 give
    // "/metadata/7/3?zip=false".
    return fetchMetadata("/metadata/" + ids(ownerId, folderId) + "?zip=false", nodeLimit, nodeCurrent);
}

// Downloads the metadata database for both public methods. The two node strings are changed only
// when the request fails and its reply has the matching header; after a success they hold what the
// caller passed.
int RestClient::fetchMetadata(const std::string& path, std::string& nodeLimit, std::string& nodeCurrent) {
    std::wstring folder = configureNow().UserConfigFolder;
    while (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
    const std::wstring syncFolder = folder + L"\\SyncData";
    // The empty test must come first: without it the path would be "\SyncData" at the root of the
    // current drive, and the directory would be created there.
    if (folder.empty() || createOwnerOnlyDirectories(syncFolder) != 0) {
        CLogAssist::WriteLog("RestClient::fetchMetadata", __LINE__, kModule, loglevel::kError,
                             resultcode::kNotOpen, "cannot create the metadata folder");
        return resultcode::kNotOpen;
    }
    // The body goes to a temporary file that replaces syncdata.db only when the reply is whole
    // and successful: a failed or broken transfer leaves the earlier database as it was.
    FileSink sink(syncFolder + L"\\syncdata.db");
    // Opened before the request, so a folder that cannot be written to costs no transfer.
    if (!sink.open()) return resultcode::kNotOpen;
    OperationCall call(HTTP_METHOD_GET);
    // These two belong together: the write function receives the buffer pointer and has to find a
    // FileSink behind it. The sink is declared before the call, so it is still alive when the call
    // is destroyed.
    call.param.replyBuffer = &sink;
    call.param.writeFunction = FileSink::write;
    int result = request({}, path, SERVICE_UFM, httpRequest_, call.param, false);
    if (result != 0) {
        // The headers belong to the shared httpRequest_, so they must be read before this client
        // makes another request.
        std::map<std::string, std::string>& headers = httpRequest_.getResponseHeaders();
        // Presence is tested first, so an absent header leaves the caller's value alone and does
        // not blank it.
        if (hasHeader(headers, "x-user-node-limit")) nodeLimit = headerValue(headers, "x-user-node-limit");
        if (hasHeader(headers, "x-user-node-current"))
            nodeCurrent = headerValue(headers, "x-user-node-current");
        CLogAssist::WriteLog("RestClient::fetchMetadata", __LINE__, kModule, loglevel::kError, result,
                             "failed to get metadata");
        sink.discard();
        return result;
    }
    // A request that returned 0 may still have failed to reach the disk. failed() is asked first,
    // so an incomplete file is never committed over the earlier database.
    if (sink.failed() || !sink.commit()) {
        CLogAssist::WriteLog("RestClient::fetchMetadata", __LINE__, kModule, loglevel::kError,
                             resultcode::kNotOpen, "the metadata file cannot be written");
        return resultcode::kNotOpen;
    }
    return 0;
}
