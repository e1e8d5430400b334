// The online viewer and editor: which types it takes, preview and edit addresses of a file, the
// office service's check before editing, and the suffixes the desktop client may preview.
#include <cctype>

#include "tools/testcloud/Auth.h"
#include "tools/testcloud/CloudContext.h"
#include "tools/testcloud/Nodes.h"
#include "tools/testcloud/Replies.h"
#include "tools/testcloud/Rights.h"
#include "tools/testcloud/RouteArgs.h"
#include "tools/testcloud/routes/Routes.h"

namespace testcloud {

namespace {

// Lower case, separated by commas without blanks: listed() searches the text for ",suffix," and
// suffixOf() gives lower case, so a blank or a capital here would keep a type from matching. The
// same text goes to the client unchanged.
const char kPreviewTypes[] = "doc,docx,xls,xlsx,ppt,pptx,pdf,txt";
const char kEditTypes[] = "docx,xlsx,pptx";
const char kEditSizeMaxMb[] = "20";

// The part after the last dot, in lower case: "Plan.v2.DOCX" gives "docx". Both "notes" and
// "notes." give an empty text, which listed() rejects.
std::string suffixOf(const std::string& name) {
    const size_t dot = name.rfind('.');
    std::string s = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The commas put around both texts keep a short type from matching inside a longer one: "doc" is
// not found in ",docx,xlsx,pptx,", while "docx" is.
bool listed(const std::string& list, const std::string& suffix) {
    if (suffix.empty()) return false;
    return ("," + list + ",").find("," + suffix + ",") != std::string::npos;
}

// The answer is made of constants only and is the same for each signed-in user. The size limit
// goes out as a text, not as a number.
CloudReply fileTypes(CloudContext& ctx, CloudRequest& req) {
    int64_t user = 0;
    if (auto refusal = ctx.auth->requireUser(req, user)) return *refusal;
    Json::Value out(Json::objectValue);
    out["canEdit"] = true;
    out["preview"] = kPreviewTypes;
    out["preedit"] = kEditTypes;
    out["sizemax"] = kEditSizeMaxMb;
    return Replies::json(200, out);
}

// Serves preview and edit alike; the flag picks the needed right (write or read), the list of
// types and the part of the address. Editing file 7 of owner 3 gives the base address followed by
// "/office/edit/3/7".
CloudReply address(CloudContext& ctx, CloudRequest& req, bool edit) {
    int64_t user = 0, owner = 0, id = 0;
    if (auto refusal = ctx.auth->requireUser(req, user)) return *refusal;
    if (!RouteArgs::param(req, "ownerId", owner) || !RouteArgs::param(req, "nodeId", id)) {
        return Replies::badParameter("owner and node ids are numbers");
    }
    // Taken before the rights check and held while the node is read, so both see the same state of
    // the store.
    auto guard = ctx.store->lock();
    if (auto refusal = ctx.rights->require(user, owner, id, edit ? Rights::kWrite : Rights::kRead))
        return *refusal;
    Node n;
    if (!Nodes(*ctx.store).get(owner, id, n) || n.type != 1)
        return Replies::error(404, "NoSuchFile", "no such file");
    // The type is judged last, from the stored name, so an unsuitable file is reported as such
    // only to a user who passed the rights check.
    if (!listed(edit ? kEditTypes : kPreviewTypes, suffixOf(n.name))) {
        return Replies::error(400, "InvalidFileType", "the online office does not take this type");
    }
    Json::Value out(Json::objectValue);
    out["preUrl"] = ctx.baseUrl + "/office/" + (edit ? "edit/" : "view/") + std::to_string(owner) + "/" +
                    std::to_string(id);
    return Replies::json(200, out);
}

// The office service answers the text the client opens, or a refusal with a text code and message.
CloudReply checkIncrement(CloudContext& ctx, CloudRequest& req) {
    int64_t user = 0, owner = 0, id = 0, currentUser = 0;
    if (auto refusal = ctx.auth->requireUser(req, user)) return *refusal;
    Json::Value body;
    std::string action, fileName;
    if (!Replies::parseObject(req.body, body) || !RouteArgs::text(body, "action", action) ||
        !RouteArgs::text(body, "fileName", fileName) || !RouteArgs::integer(body, "ownerBy", owner, -1) ||
        !RouteArgs::integer(body, "nodeId", id, -1) ||
        !RouteArgs::integer(body, "currentUser", currentUser, -1)) {
        return Replies::badParameter("action, fileName, ownerBy, nodeId and currentUser are required");
    }
    if (action != "preedit") return Replies::badParameter("unknown action");
    // The office service acts for the signed-in user only.
    if (currentUser != user) return Replies::error(403, "Forbidden", "currentUser is not the signed-in user");
    auto guard = ctx.store->lock();
    if (auto refusal = ctx.rights->require(user, owner, id, Rights::kWrite)) return *refusal;
    Node n;
    if (!Nodes(*ctx.store).get(owner, id, n) || n.type != 1)
        return Replies::error(404, "NoSuchFile", "no such file");
    // The type is taken from the node's stored name; the fileName of the body has to be present
    // but decides nothing here.
    if (!listed(kEditTypes, suffixOf(n.name))) {
        return Replies::error(400, "InvalidFileType", "the online office does not edit this type");
    }
    // The same address that address() gives for editing, but as the bare text of the reply instead
    // of a field in a JSON object. A change of the form must be made in both places.
    return Replies::text(200,
                         ctx.baseUrl + "/office/edit/" + std::to_string(owner) + "/" + std::to_string(id));
}

// ownerBy is checked but does not affect the answer: the list is the constant that fileTypes also
// reports, so both routes name the same types.
CloudReply previewSuffixes(CloudContext& ctx, CloudRequest& req) {
    int64_t user = 0, ownerBy = 0;
    if (auto refusal = ctx.auth->requireUser(req, user)) return *refusal;
    Json::Value body;
    if (!Replies::parseObject(req.body, body) || !RouteArgs::integer(body, "ownerBy", ownerBy, -1) ||
        ownerBy < 0) {
        return Replies::badParameter("ownerBy is required");
    }
    Json::Value out(Json::objectValue);
    out["suffixList"] = kPreviewTypes;
    return Replies::json(200, out);
}

}  // namespace

void registerOnlineEditRoutes(RouteTable& t) {
    const std::string u = kUfm;
    t.add("GET", u + "/fileOnline/filetype", fileTypes);
    // One handler serves both routes, and the lambda's last argument decides between viewing
    // (false) and editing (true).
    t.add("GET", u + "/fileOnline/preview/{ownerId}/{nodeId}",
          [](CloudContext& c, CloudRequest& r) { return address(c, r, false); });
    t.add("GET", u + "/fileOnline/preedit/{ownerId}/{nodeId}",
          [](CloudContext& c, CloudRequest& r) { return address(c, r, true); });
    t.add("POST", u + "/office/checkIncrementService", checkIncrement);
    t.add("PUT", u + "/office/getPreviewSuffixListPc", previewSuffixes);
}

}  // namespace testcloud
