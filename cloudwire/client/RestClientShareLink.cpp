// Share-link operations: links of nodes with their access codes, validity and roles, link lists,
// link mails, the node behind a link and the approval flows of links.
#include <cinttypes>
#include <cstdint>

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

// Creates, reads, changes and deletes share links, lists them, mails them and reads the node and
// approval flows behind them. Methods come in pairs: calls that name a link code or an access code
// mode mostly use the V2 generators and readers, the plain ones the older shape, so a generator
// and reader have to be changed together. A request result of 0 normally leads to the parser, but
// link creation is reported as kContentOnServer, which the add methods treat as their success.
// Methods that check an argument or build a body return before request() if that fails.
const char kModule[] = "RestClient";

// Takes the owner first although the public methods of this class take the node first: owner 5 and
// node 9 give "/links/5/9". Swapped ids would compile and point to another node.
std::string linkPath(int64_t ownerId, int64_t nodeId) {
    return "/links/" + int64ToString(ownerId) + "/" + int64ToString(nodeId);
}

std::string traceLabel(const char* name, int64_t id) {
    return std::string(name) + " id:" + int64ToString(id);
}

// Query values go in encoded, so a code or type can never add to or end the query.
std::string codeAndType(const std::string& linkCode, const std::string& linkType) {
    // Brings its own "?", so it can only follow a path that has no query yet. Code "ab" with type
    // "static" gives "?linkCode=ab&type=static".
    return "?linkCode=" + encodeUrlComponent(linkCode) + "&type=" + encodeUrlComponent(linkType);
}

// The caller's comma-separated id list, each item one encoded value, the commas kept.
std::string idListSegment(const std::wstring& nodeIds) {
    const std::string text = unicodeToUtf8(nodeIds);
    std::string out;
    size_t start = 0;
    // For "7,8,9" the commas are found at 1 and 3: the rounds append "7", "8" and then "9", after
    // which no comma is left and the loop ends. An empty list makes one round with an empty item.
    while (true) {
        const size_t comma = text.find(',', start);
        // Items are encoded one at a time so that the separating commas never pass through the
        // encoder.
        out += encodeUrlComponent(
            text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        out += ',';
        // After a trailing comma start equals the text's length, for which substr still returns an
        // empty string instead of throwing. Empty items are thus kept, and "7,,8" still has three
        // places.
        start = comma + 1;
    }
    return out;
}

}  // namespace

// Reads the link of a node without naming a code, and with the older reader. The overload with a
// link code uses the V2 reader, so the two may fill link differently.
int RestClient::getShareLink(const int64_t& nodeId, const int64_t& ownerId, ShareLinkNode& link) {
    TraceObject trace(kModule, traceLabel("RestClient::getShareLink", nodeId));
    OperationCall call(HTTP_METHOD_GET);
    const int result = request({}, linkPath(ownerId, nodeId), SERVICE_UFM, httpRequest_, call.param, false);
    if (result != 0) return result;
    return JsonParser::parseShareLinkNode(call.reply(), link);
}

// Picks one link of the node by its code. The code is the query's only value here; the type that
// the delete calls add is not sent.
int RestClient::getShareLink(const int64_t& nodeId, const int64_t& ownerId, const std::string& linkCode,
                             ShareLinkNode& link) {
    TraceObject trace(kModule, traceLabel("RestClient::getShareLink", nodeId));
    OperationCall call(HTTP_METHOD_GET);
    const int result = request({}, linkPath(ownerId, nodeId) + "?linkCode=" + encodeUrlComponent(linkCode),
                               SERVICE_UFM, httpRequest_, call.param, false);
    if (result != 0) return result;
    return JsonParser::parseShareLinkNodeV2(call.reply(), link);
}

// The link argument is output only: the body is made from a default ShareLinkNode, so settings
// placed in link by the caller are not sent. To choose settings at creation, use createShareLink.
int RestClient::addShareLink(const int64_t& nodeId, const int64_t& ownerId, ShareLinkNode& link) {
    TraceObject trace(kModule, traceLabel("RestClient::addShareLink", nodeId));
    const ShareLinkNode defaults;
    OperationCall call(HTTP_METHOD_POST);
    const int built = JsonGeneration::genShareLinkNode(defaults, call.bodyBuffer());
    if (built != 0)
        return buildFailure("RestClient::addShareLink", "failed to build json of share link node.", built);
    call.sendBody();
    const int result = request({}, linkPath(ownerId, nodeId), SERVICE_UFM, httpRequest_, call.param, false);
    // Creation is answered with kContentOnServer, and only that result leads to the parser. Other
    // results, 0 included, are returned with link untouched. On success the caller sees the
    // parser's result, not kContentOnServer.
    if (result != resultcode::kContentOnServer) return result;
    return JsonParser::parseShareLinkNode(call.reply(), link);
}

// Like the overload above, but the default node carries the caller's access code mode, and the
// body and the reply both use the V2 form.
int RestClient::addShareLink(const int64_t& nodeId, const int64_t& ownerId, const std::string& accessCodeMode,
                             ShareLinkNode& link) {
    TraceObject trace(kModule, traceLabel("RestClient::addShareLink", nodeId));
    ShareLinkNode defaults;
    defaults.accessCodeMode = accessCodeMode;
    OperationCall call(HTTP_METHOD_POST);
    const int built = JsonGeneration::genShareLinkNodeV2(defaults, call.bodyBuffer());
    if (built != 0)
        return buildFailure("RestClient::addShareLink", "failed to build json of share link nodeV2.", built);
    call.sendBody();
    const int result = request({}, linkPath(ownerId, nodeId), SERVICE_UFM, httpRequest_, call.param, false);
    if (result != resultcode::kContentOnServer) return result;
    return JsonParser::parseShareLinkNodeV2(call.reply(), link);
}

// Creates a link for several nodes at once. The ids travel in the path as a comma-separated
// segment after the owner, while the body holds only the defaults and the access code mode.
int RestClient::batchAddShareLink(const std::wstring& nodeIds, const int64_t& ownerId,
                                  const std::string& accessCodeMode, ShareLinkNode& link) {
    TraceObject trace(kModule, traceLabel("RestClient::batchAddShareLink", ownerId));
    ShareLinkNode defaults;
    defaults.accessCodeMode = accessCodeMode;
    OperationCall call(HTTP_METHOD_POST);
    const int built = JsonGeneration::genShareLinkNodeV2(defaults, call.bodyBuffer());
    if (built != 0)
        return buildFailure("RestClient::batchAddShareLink", "failed to build json of share link nodeV2.",
                            built);
    call.sendBody();
    const std::string path = "/links/batch/" + int64ToString(ownerId) + "/" + idListSegment(nodeIds);
    const int result = request({}, path, SERVICE_UFM, httpRequest_, call.param, false);
    // As in addShareLink, the creation result is the one that leads on to the parser; a single
    // ShareLinkNode is filled, however many ids were passed.
    if (result != resultcode::kContentOnServer) return result;
    return JsonParser::parseShareLinkNodeV2(call.reply(), link);
}

// Sends the caller's settings and fills link from the reply, so link shows the state the server
// answered with and not merely what was asked for.
int RestClient::modifyShareLink(const int64_t& nodeId, const int64_t& ownerId,
                                const ShareLinkNodeEx& settings, ShareLinkNode& link) {
    TraceObject trace(kModule, traceLabel("RestClient::modifyShareLink", nodeId));
    OperationCall call(HTTP_METHOD_PUT);
    // The generator takes a ShareLinkNode, so the settings are converted first by toShareLinkNode.
    const int built = JsonGeneration::genShareLinkNode(toShareLinkNode(settings), call.bodyBuffer());
    if (built != 0)
        return buildFailure("RestClient::modifyShareLink", "failed to build json of share link node.", built);
    call.sendBody();
    const int result = request({}, linkPath(ownerId, nodeId), SERVICE_UFM, httpRequest_, call.param, false);
    if (result != 0) return result;
    return JsonParser::parseShareLinkNode(call.reply(), link);
}

// Changes the one link that linkCode names. Since the code stands in the query, it is the address
// of the change and not one of the new settings.
int RestClient::modifyShareLink(const int64_t& nodeId, const int64_t& ownerId, const std::string& linkCode,
                                const ShareLinkNodeEx& settings, ShareLinkNode& link) {
    TraceObject trace(kModule, traceLabel("RestClient::modifyShareLink", nodeId));
    OperationCall call(HTTP_METHOD_PUT);
    const int built = JsonGeneration::genShareLinkNodeV2(toShareLinkNode(settings), call.bodyBuffer());
    if (built != 0)
        return buildFailure("RestClient::modifyShareLink", "failed to build json of share link nodeV2.",
                            built);
    call.sendBody();
    const int result = request({}, linkPath(ownerId, nodeId) + "?linkCode=" + encodeUrlComponent(linkCode),
                               SERVICE_UFM, httpRequest_, call.param, false);
    // An update succeeds with 0, unlike a creation, so kContentOnServer would be returned here as
    // an error.
    if (result != 0) return result;
    return JsonParser::parseShareLinkNodeV2(call.reply(), link);
}

// Names no code, so the request addresses the node's link path as a whole. Use the overload with a
// code and type to pick out one link.
int RestClient::delShareLink(const int64_t& nodeId, const int64_t& ownerId) {
    TraceObject trace(kModule, traceLabel("RestClient::delShareLink", nodeId));
    OperationCall call(HTTP_METHOD_DELETE);
    const int result = request({}, linkPath(ownerId, nodeId), SERVICE_UFM, httpRequest_, call.param, false);
    if (result != 0) {
        CLogAssist::WriteLog("RestClient::delShareLink", __LINE__, kModule, loglevel::kError, result,
                             "RestClient::delShareLink id:%" PRId64 ", ret:%d", nodeId, result);
    }
    return result;
}

// Passes the type on just as given: an empty one is sent as an empty value, whereas
// batchDelShareLink replaces it.
int RestClient::delShareLink(const int64_t& nodeId, const int64_t& ownerId, const std::string& linkCode,
                             const std::string& linkType) {
    TraceObject trace(kModule, traceLabel("RestClient::delShareLink", nodeId));
    OperationCall call(HTTP_METHOD_DELETE);
    const int result = request({}, linkPath(ownerId, nodeId) + codeAndType(linkCode, linkType), SERVICE_UFM,
                               httpRequest_, call.param, false);
    if (result != 0) {
        CLogAssist::WriteLog("RestClient::delShareLink", __LINE__, kModule, loglevel::kError, result,
                             "RestClient::delShareLink id:%" PRId64 ", ret:%d", nodeId, result);
    }
    return result;
}

// Each call covers one node, in spite of the name, and sends the same request as delShareLink with
// a code and type.
int RestClient::batchDelShareLink(int64_t nodeId, const int64_t& ownerId, const std::string& linkCode,
                                  const std::string& linkType) {
    TraceObject trace(kModule, traceLabel("RestClient::batchDelShareLink", nodeId));
    OperationCall call(HTTP_METHOD_DELETE);
    // An empty type falls back to "static", so the query always names one. A type given by the
    // caller is used unchanged.
    const std::string type = linkType.empty() ? std::string("static") : linkType;
    const int result = request({}, linkPath(ownerId, nodeId) + codeAndType(linkCode, type), SERVICE_UFM,
                               httpRequest_, call.param, false);
    if (result != 0) {
        CLogAssist::WriteLog("RestClient::batchDelShareLink", __LINE__, kModule, loglevel::kError, result,
                             "RestClient::delShareLink id:%" PRId64 ", ret:%d", nodeId, result);
    }
    return result;
}

// Uses the "/nodes/.../links" path rather than linkPath, with the owner again before the node. The
// links and their total both come from the parser and are not set when the request fails.
int RestClient::listShareLinkByFile(const int64_t& nodeId, const int64_t& ownerId, int64_t& total,
                                    std::vector<ShareLinkNode>& links) {
    TraceObject trace(kModule, traceLabel("RestClient::listShareLinkByFile", nodeId));
    OperationCall call(HTTP_METHOD_GET);
    const int result =
        request({}, "/nodes/" + int64ToString(ownerId) + "/" + int64ToString(nodeId) + "/links", SERVICE_UFM,
                httpRequest_, call.param, false);
    if (result != 0) return result;
    return JsonParser::parseShareLinkNodeList(call.reply(), links, total);
}

// Lists the nodes of an owner that have links, one page per call. The owner's id goes into the
// JSON body here, not into the path as in the calls for one node.
int RestClient::listFilesHadShareLink(const int64_t& ownerId, const PageParam& page, int64_t& total,
                                      std::list<MyShareNode>& nodes) {
    TraceObject trace(kModule, traceLabel("RestClient::listFilesHadShareLink", ownerId));
    OperationCall call(HTTP_METHOD_POST);
    const int built = JsonGeneration::genListFilesHadShareLink(ownerId, page, call.bodyBuffer());
    if (built != 0)
        return buildFailure("RestClient::listFilesHadShareLink",
                            "failed to build json of files have share link.", built);
    call.sendBody();
    const int result = request({}, "/links/items", SERVICE_UFM, httpRequest_, call.param, false);
    if (result != 0) return result;
    return JsonParser::parseFilesHadShareLink(call.reply(), nodes, total);
}

// Asks the server to mail the link to the addresses, which go in the body together with the
// address of the link. Only the request's result is returned.
int RestClient::sendShareLinkByEmail(const int64_t& nodeId, const int64_t& ownerId,
                                     const std::string& linkUrl, std::vector<std::string>& addresses) {
    TraceObject trace(kModule, traceLabel("RestClient::sendShareLinkByEmail", nodeId));
    // A mail without a link would serve no purpose, so this is refused before a body is built. An
    // empty address list isn't checked here.
    if (linkUrl.empty()) return resultcode::kInvalidArgument;
    OperationCall call(HTTP_METHOD_PUT);
    const int built = JsonGeneration::genSendShareLinkByEmailParam(linkUrl, addresses, call.bodyBuffer());
    if (built != 0)
        return buildFailure("RestClient::sendShareLinkByEmail",
                            "failed to build json of send share link by email.", built);
    call.sendBody();
    const int result =
        request({}, "/link/" + int64ToString(ownerId) + "/" + int64ToString(nodeId) + "/sendemail",
                SERVICE_UFM, httpRequest_, call.param, false);
    if (result != 0) {
        CLogAssist::WriteLog("RestClient::sendShareLinkByEmail", __LINE__, kModule, loglevel::kError, result,
                             "%s", "sendShareLinkByEmail failed.");
    }
    return result;
}

// Neither argument shapes the request: link and item are both handed to the parser, which fills
// link from the reply.
int RestClient::getFileInfoByShareLink(ShareLinkNode& link, const FileItem& item) {
    TraceObject trace(kModule, "RestClient::getFileInfoByShareLink");
    OperationCall call(HTTP_METHOD_POST);
    // The operation is a POST with nothing to say, so the body is explicitly set as empty instead
    // of being generated and passed to sendBody().
    call.setEmptyBody();
    const int result = request({}, "/links/node", SERVICE_UFM, httpRequest_, call.param, false);
    if (result != 0) return result;
    return JsonParser::parseFileInfoByShareLink(call.reply(), link, item);
}

// Creates a link with the caller's access value and settings in one step, where addShareLink sends
// defaults. An empty access is refused before anything is built.
int RestClient::createShareLink(const int64_t& nodeId, const int64_t& ownerId, const std::string& access,
                                const ShareLinkNodeEx& settings, ShareLinkNode& link) {
    TraceObject trace(kModule, traceLabel("RestClient::createShareLink", nodeId));
    if (access.empty()) return resultcode::kInvalidArgument;
    OperationCall call(HTTP_METHOD_POST);
    const int built = JsonGeneration::genCreateShareLink(access, settings, call.bodyBuffer());
    if (built != 0)
        return buildFailure("RestClient::createShareLink", "failed to build json of create share link.",
                            built);
    call.sendBody();
    const int result = request({}, linkPath(ownerId, nodeId), SERVICE_UFM, httpRequest_, call.param, false);
    // A new link is answered with 201 (-1005): that is the success to read, as a plain 200 is.
    if (result != 0 && result != resultcode::kContentOnServer) return result;
    // Both accepted results end here, so the caller gets 0 or a parse error and never has to know
    // about kContentOnServer.
    return JsonParser::parseShareLinkNode(call.reply(), link);
}

// Posts a ready mail and goes to SERVICE_UAM, whereas the link operations around it use
// SERVICE_UFM.
int RestClient::sendEmail(const EmailNode& mail) {
    TraceObject trace(kModule, "RestClient::sendEmail");
    OperationCall call(HTTP_METHOD_POST);
    const int built = JsonGeneration::genEmailNode(mail, call.bodyBuffer());
    if (built != 0)
        return buildFailure("RestClient::sendEmail", "failed to build json of email node.", built);
    call.sendBody();
    const int result = request({}, "/mails", SERVICE_UAM, httpRequest_, call.param, false);
    if (result != 0) {
        CLogAssist::WriteLog("RestClient::sendEmail", __LINE__, kModule, loglevel::kError, result, "%s",
                             "RestClient::sendEmail");
    }
    return result;
}

// The two ids form the last two path segments in the order firstId, secondId, though flows stands
// between them in the argument list. Flows are appended, so entries already in the vector remain;
// pass an empty one for a fresh list.
int RestClient::getLinkapply(int64_t firstId, std::vector<ApplyList>& flows, int64_t secondId) {
    TraceObject trace(kModule, traceLabel("RestClient::getLinkapply", firstId));
    OperationCall call(HTTP_METHOD_GET);
    const int result = request({},
                               "/teamspaces/getTeamApprovalProcessApplyList/" + int64ToString(firstId) + "/" +
                                   int64ToString(secondId),
                               SERVICE_UFM, httpRequest_, call.param, false);
    if (result != 0) {
        CLogAssist::WriteLog("RestClient::getLinkapply", __LINE__, kModule, loglevel::kError, result,
                             "RestClient::getLinkapply ret:%d", result);
        return result;
    }
    // The reader answers the number of flows it appended; any count is a success.
    const int read = JsonParser::parseApplyInfo(call.reply(), flows);
    // Folds the count into the usual convention: 3 flows or none both return 0, while a negative
    // value is passed on as the error. Returned as it is, a count of 3 would look like a failure
    // to callers that test for 0.
    return read >= 0 ? 0 : read;
}
