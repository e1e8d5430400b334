// Share operations: sharing nodes with users and groups, withdrawing and leaving shares, leaving
// groups, the directory search, the share lists of both directions, groups and share mail texts.
#include <cinttypes>
#include <cstdint>
#include <limits>

#include "cloudwire/client/FailureLog.h"
#include "cloudwire/client/HttpText.h"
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

// Shares nodes with users and groups, ends shares and memberships, searches the directory, and
// lists shares, groups and share mail texts. Operations with a body generate it through
// JsonGeneration into the call's buffer, then call sendBody(), then request(); a generator failure
// ends in buildFailure and nothing is sent. Those that return data pass the reply to a JsonParser
// reader once the request has succeeded, and the reader's result becomes the method's own. Paging
// takes two forms: listShareRes moves a cursor for its caller, while the PageParam lists hand back
// a total.
const char kModule[] = "RestClient";

// The owner always comes first: owner 5 and node 9 give "5/9". Both are plain 64-bit numbers, so
// swapped arguments compile without complaint and address another node.
std::string ownerAndNode(int64_t ownerId, int64_t nodeId) {
    return int64ToString(ownerId) + "/" + int64ToString(nodeId);
}

std::string traceLabel(const char* name, int64_t id) {
    return std::string(name) + " id:" + int64ToString(id);
}

// Moves the share-list cursor on by one page; back to 0 at the end of the list.
void advanceCursor(int64_t& nextOffset, int limit, int64_t total) {
    // Tests for overflow before adding, because signed overflow is undefined. The subtraction
    // itself is sound only for a limit that is not negative, which listShareRes ensures before it
    // calls.
    if (nextOffset > std::numeric_limits<int64_t>::max() - limit) {
        nextOffset = 0;
        return;
    }
    nextOffset += static_cast<int64_t>(limit);
    // With a limit of 100 and a total of 250 the cursor goes 0, 100, 200 and then 0, since 300 is
    // past the end. With a total of 200 it goes 0, 100, 0: reaching the total exactly also ends
    // the list.
    if (nextOffset >= total) nextOffset = 0;
}

}  // namespace

// Puts the invitation on the node's shareships path. The reply isn't read, so the request's result
// is all the caller learns.
int RestClient::setShareRes(const int64_t& ownerId, const int64_t& nodeId, const ShareNodeEx& invitation) {
    TraceObject trace(kModule, traceLabel("RestClient::setShareRes", nodeId));
    OperationCall call(HTTP_METHOD_PUT);
    const int built = JsonGeneration::genInviteShares(invitation, call.bodyBuffer());
    if (built != 0)
        return buildFailure("RestClient::setShareRes", "failed to build json of invite shares.", built);
    // Comes after the generator has filled bodyBuffer() and before request() uses call.param; keep
    // that order.
    call.sendBody();
    const int result = request({}, "/shareships/" + ownerAndNode(ownerId, nodeId), SERVICE_UFM, httpRequest_,
                               call.param, false);
    if (result != 0) {
        CLogAssist::WriteLog("RestClient::setShareRes", __LINE__, kModule, loglevel::kError, result,
                             "RestClient::setShareRes id:%" PRId64, nodeId);
    }
    return result;
}

// Differs from setShareRes in the generator that writes the body; method, path and service are the
// same.
int RestClient::setShareResV2(const int64_t& ownerId, const int64_t& nodeId, const ShareNodeEx& invitation) {
    TraceObject trace(kModule, traceLabel("RestClient::setShareResV2", nodeId));
    OperationCall call(HTTP_METHOD_PUT);
    const int built = JsonGeneration::genInviteSharesV2(invitation, call.bodyBuffer());
    if (built != 0)
        return buildFailure("RestClient::setShareResV2", "failed to build json of invite sharesV2.", built);
    call.sendBody();
    const int result = request({}, "/shareships/" + ownerAndNode(ownerId, nodeId), SERVICE_UFM, httpRequest_,
                               call.param, false);
    if (result != 0) {
        CLogAssist::WriteLog("RestClient::setShareResV2", __LINE__, kModule, loglevel::kError, result,
                             "RestClient::setShareRes id:%" PRId64, nodeId);
    }
    return result;
}

// Of the invitation only sharedUserId and type are used, and they travel in the query, as this
// DELETE has no body.
int RestClient::delShareResOwner(const int64_t& ownerId, const int64_t& nodeId,
                                 const ShareNodeEx& invitation) {
    TraceObject trace(kModule, traceLabel("RestClient::delShareResOwner", nodeId));
    std::string path = "/shareships/" + ownerAndNode(ownerId, nodeId);
    // The value -1 means that no single user is named, and the DELETE then covers just the owner
    // and node path. For owner 5, node 9, user 7 and type "user" the path is
    // "/shareships/5/9?userId=7&type=user".
    if (invitation.sharedUserId != -1) {
        // The type is a value of the query, never a part of it.
        path += "?userId=" + int64ToString(invitation.sharedUserId) +
                "&type=" + encodeUrlComponent(invitation.type);
    }
    OperationCall call(HTTP_METHOD_DELETE);
    const int result = request({}, path, SERVICE_UFM, httpRequest_, call.param, false);
    if (result != 0) {
        CLogAssist::WriteLog("RestClient::delShareResOwner", __LINE__, kModule, loglevel::kError, result,
                             "RestClient::delShareResOwner id:%" PRId64, nodeId);
    }
    return result;
}

// Removes one membership, addressed by group and user. The group comes first both in the arguments
// and in the path.
int RestClient::exitGroup(const int64_t& groupId, const int64_t& userId) {
    TraceObject trace(kModule, traceLabel("RestClient::exitGroup", groupId));
    OperationCall call(HTTP_METHOD_DELETE);
    const int result =
        request({}, "/groups/" + int64ToString(groupId) + "/memberships/" + int64ToString(userId),
                SERVICE_UFM, httpRequest_, call.param, false);
    if (result != 0) {
        CLogAssist::WriteLog("RestClient::exitGroup", __LINE__, kModule, loglevel::kError, result,
                             "RestClient::exitGroup groupid:%" PRId64 "; userid:%" PRId64, groupId, userId);
    }
    return result;
}

// Takes the node before the owner, the reverse of setShareRes and delShareResOwner, while the path
// still has the owner first. Check the order when calling it, as the compiler can't tell the two
// ids apart.
int RestClient::quitShared(const int64_t& nodeId, const int64_t& ownerId) {
    TraceObject trace(kModule, traceLabel("RestClient::quitShared", nodeId));
    OperationCall call(HTTP_METHOD_DELETE);
    return request({}, "/share/reject/" + ownerAndNode(ownerId, nodeId), SERVICE_UFM, httpRequest_,
                   call.param, false);
}

namespace {

// The directory search of both record kinds: the same request, another reader.
template <class User, class Reader>
int searchDirectory(RestClient& client, HttpRequest& http, const std::string& keyword,
                    std::vector<User>& users, int limit, Reader read) {
    // An empty keyword is refused here for both overloads, so no search without a term reaches the
    // server and users stays untouched.
    if (keyword.empty()) return resultcode::kInvalidArgument;
    OperationCall call(HTTP_METHOD_POST);
    const int built = JsonGeneration::genListDomainUserParam(keyword, limit, call.bodyBuffer());
    if (built != 0)
        return buildFailure("RestClient::listDomainUsers", "failed to build json of domain user param.",
                            built);
    call.sendBody();
    // The HttpRequest arrives as a parameter because this free function has no members of its own;
    // both callers pass their httpRequest_.
    int result = client.request({}, "/users/search", SERVICE_UAM, http, call.param, false);
    // The reader alone depends on the record type. It runs only on a successful reply, and a parse
    // error takes the place of the 0.
    if (result == 0) result = read(call.reply(), users);
    CLogAssist::WriteLog("RestClient::listDomainUsers", __LINE__, kModule, loglevel::kError, result, "%s",
                         call.replyText().c_str());
    return result;
}

}  // namespace

// The element type of users picks between this overload and the next. Both run the same search, so
// the choice decides only which reader fills the records.
int RestClient::listDomainUsers(const std::string& keyword, std::vector<ShareUserInfo>& users, int limit) {
    TraceObject trace(kModule, "RestClient::listDomainUsers");
    return searchDirectory(*this, httpRequest_, keyword, users, limit,
                           [](DATA_BUFFER_STRU& reply, std::vector<ShareUserInfo>& out) {
                               return JsonParser::parseShareUserInfoList(reply, out);
                           });
}

// Shares its request and its checks with the overload above through searchDirectory; a change to
// the search there affects both.
int RestClient::listDomainUsers(const std::string& keyword, std::vector<SystemUserInfo>& users, int limit) {
    TraceObject trace(kModule, "RestClient::listDomainUsers");
    return searchDirectory(*this, httpRequest_, keyword, users, limit,
                           [](DATA_BUFFER_STRU& reply, std::vector<SystemUserInfo>& out) {
                               return JsonParser::parseSystemUserInfoList(reply, out);
                           });
}

// Fetches the page that starts at offset and moves nextOffset on. The cursor advances from the
// value passed in through nextOffset, not from offset, so a caller that pages through the list
// keeps the two equal.
int RestClient::listShareRes(const int64_t& ownerId, const int64_t& nodeId, std::vector<ShareNode>& entries,
                             int64_t& nextOffset, int64_t offset, int limit) {
    TraceObject trace(kModule, traceLabel("RestClient::listShareRes", nodeId));
    // Negative values are turned away before they enter the query, and also because advanceCursor
    // counts on a limit that is not negative. Zero is let through for both.
    if (offset < 0 || limit < 0) return resultcode::kInvalidArgument;
    OperationCall call(HTTP_METHOD_GET);
    const std::string path = "/shareships/" + ownerAndNode(ownerId, nodeId) +
                             "?offset=" + int64ToString(offset) + "&limit=" + std::to_string(limit) +
                             "&method=dept";
    int result = request({}, path, SERVICE_UFM, httpRequest_, call.param, false);
    // Starts at 0 so that the cursor has a defined total to compare with when the request fails
    // and nothing is parsed.
    int64_t total = 0;
    if (result == 0) result = JsonParser::parseShareNodeList(call.reply(), entries, total);
    // Runs after a failure as well: total is then still 0 if the request failed, so a cursor that
    // is not negative goes back to 0. Check the result before taking 0 for the end of the list.
    advanceCursor(nextOffset, limit, total);
    return result;
}

// Lists what others have shared with the user. The keyword and page go into a JSON body, and total
// is set by the parser, so it is not updated when the request fails.
int RestClient::listReceiveShareRes(const std::string& keyword, const PageParam& page, int64_t& total,
                                    std::vector<ShareNode>& entries) {
    TraceObject trace(kModule, "RestClient::listReceiveShareRes");
    OperationCall call(HTTP_METHOD_POST);
    const int built = JsonGeneration::genListShareParam(keyword, page, call.bodyBuffer());
    if (built != 0)
        return buildFailure("RestClient::listReceiveShareRes",
                            "failed to build json of list share link param.", built);
    call.sendBody();
    const int result = request({}, "/shares/received", SERVICE_UFM, httpRequest_, call.param, false);
    if (result != 0) return result;
    return JsonParser::parseShareNodeList(call.reply(), entries, total);
}

// The other direction of listReceiveShareRes: the same body generator, but another path and a
// reader that fills a std::list of MyShareNode.
int RestClient::listDistributeShareRes(const std::string& keyword, const PageParam& page, int64_t& total,
                                       std::list<MyShareNode>& entries) {
    TraceObject trace(kModule, "RestClient::listDistributeShareRes");
    OperationCall call(HTTP_METHOD_POST);
    const int built = JsonGeneration::genListShareParam(keyword, page, call.bodyBuffer());
    if (built != 0)
        return buildFailure("RestClient::listDistributeShareRes",
                            "failed to build json of list share link param.", built);
    call.sendBody();
    const int result = request({}, "/shares/distributed", SERVICE_UFM, httpRequest_, call.param, false);
    if (result != 0) return result;
    return JsonParser::parseMyShareNodeList(call.reply(), entries, total);
}

// Reads the mail text kept for a node. The source is free text from the caller and is therefore
// encoded before it joins the query.
int RestClient::getMailInfo(int64_t ownerId, int64_t nodeId, std::string source, EmailInfoNode& mail) {
    TraceObject trace(kModule, traceLabel("RestClient::getMailInfo", nodeId));
    OperationCall call(HTTP_METHOD_GET);
    const std::string path =
        "/mailmsgs/" + ownerAndNode(ownerId, nodeId) + "?source=" + encodeUrlComponent(source);
    const int result = request({}, path, SERVICE_UFM, httpRequest_, call.param, false);
    if (result != 0) return result;
    return JsonParser::parseEmailInfoNode(call.reply(), mail);
}

// Here mail is input and output: its content forms the body, and after a successful request the
// reply is parsed back into the same object. A caller that still needs the values it sent must
// keep a copy.
int RestClient::setMailInfo(int64_t ownerId, int64_t nodeId, EmailInfoNode& mail) {
    TraceObject trace(kModule, traceLabel("RestClient::setMailInfo", nodeId));
    OperationCall call(HTTP_METHOD_PUT);
    const int built = JsonGeneration::genSetEmailInfo(mail, call.bodyBuffer());
    if (built != 0)
        return buildFailure("RestClient::setMailInfo", "failed to build json of set email information.",
                            built);
    call.sendBody();
    const int result = request({}, "/mailmsgs/" + ownerAndNode(ownerId, nodeId), SERVICE_UFM, httpRequest_,
                               call.param, false);
    if (result != 0) return result;
    return JsonParser::parseEmailInfoNode(call.reply(), mail);
}

// Type and keyword are both passed to the body generator without a check here, so empty strings
// are not refused as listDomainUsers refuses an empty keyword.
int RestClient::listGroups(const std::string& keyword, const std::string& type, const PageParam& page,
                           int64_t& total, std::vector<GroupNode>& groups) {
    TraceObject trace(kModule, "RestClient::listGroups");
    OperationCall call(HTTP_METHOD_POST);
    const int built = JsonGeneration::genListGroups(keyword, type, page, call.bodyBuffer());
    if (built != 0)
        return buildFailure("RestClient::listGroups", "failed to build json of list groups.", built);
    call.sendBody();
    const int result = request({}, "/groups/all", SERVICE_UFM, httpRequest_, call.param, false);
    if (result != 0) return result;
    return JsonParser::parseGroupNode(call.reply(), groups, total);
}
