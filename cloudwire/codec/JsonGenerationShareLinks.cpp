/*
 * Builds the JSON bodies for creating and changing share links, mailing them, and listing the
 * files that have one. Each method assembles its tree in a lambda run through writeBody and
 * returns that call's result. Link times pass through msJson on their way out, and the two
 * ShareLinkNode writers first test them against kTimeNotSet. The mail body instead carries its
 * details as a list of name and value pairs made by param.
 */
#include "cloudwire/codec/JsonGenerationShareLinks.h"

#include <json/value.h>

#include "cloudwire/codec/ShareCodecHelpers.h"
#include "cloudwire/codec/TimeValue.h"

using sharecodec::int64Json;
using sharecodec::writeBody;

namespace {

// Marks a link time as absent. It must be tested before msJson, which would convert -1 as if it
// were a real time.
constexpr int64_t kTimeNotSet = -1;

// A FILETIME counts steps of 100 nanoseconds from 1601, so 10000 of them make one millisecond, and
// the Unix epoch lies at 116444736000000000.
Json::Value msJson(int64_t fileTime) { return int64Json(fileTimeToUnixMs(fileTime)); }

// Taking a Json::Value lets one helper accept both texts and numbers, since strings convert to it
// implicitly.
Json::Value param(const char* name, const Json::Value& value) {
    Json::Value entry(Json::objectValue);
    entry["name"] = name;
    entry["value"] = value;
    return entry;
}

}  // namespace

int JsonGenerationShareLinks::genShareLinkNode(const ShareLinkNode& link, DATA_BUFFER_STRU& out) {
    return writeBody(out, [&] {
        Json::Value root(Json::objectValue);
        root["plainAccessCode"] = link.plainAccessCode;
        if (link.effectiveAt != kTimeNotSet) root["effectiveAt"] = msJson(link.effectiveAt);
        if (link.expireAt != kTimeNotSet) root["expireAt"] = msJson(link.expireAt);
        return root;
    });
}

int JsonGenerationShareLinks::genShareLinkNodeV2(const ShareLinkNode& link, DATA_BUFFER_STRU& out) {
    return writeBody(out, [&] {
        Json::Value root(Json::objectValue);
        root["plainAccessCode"] = link.plainAccessCode;
        // Unlike the short body, both keys are present in every case, with 0 standing for a time
        // that is not set.
        root["effectiveAt"] = link.effectiveAt == kTimeNotSet ? int64Json(0) : msJson(link.effectiveAt);
        root["expireAt"] = link.expireAt == kTimeNotSet ? int64Json(0) : msJson(link.expireAt);
        root["role"] = link.role;
        root["accessCodeMode"] = link.accessCodeMode;
        Json::Value identities(Json::arrayValue);
        for (const std::string& identity : link.identities) {
            // Each identity is wrapped in its own object: "a" and "b" become
            // [{"identity":"a"},{"identity":"b"}]. No identities give an empty array.
            Json::Value entry(Json::objectValue);
            entry["identity"] = identity;
            identities.append(entry);
        }
        root["identities"] = identities;
        root["downLoadTimes"] = int64Json(link.downLoadTimes);
        root["flowNo"] = link.approvalNo;
        root["language"] = "zh";
        return root;
    });
}

int JsonGenerationShareLinks::genCreateShareLink(const std::string& access, const ShareLinkNodeEx& request,
                                                 DATA_BUFFER_STRU& out) {
    return writeBody(out, [&] {
        Json::Value root(Json::objectValue);
        root["access"] = access;
        root["plainAccessCode"] = request.plainAccessCode;
        // Both times are converted and sent with no test for kTimeNotSet, so the request must hold
        // real FILETIMEs.
        root["effectiveAt"] = msJson(request.effectiveAt);
        root["expireAt"] = msJson(request.expireAt);
        return root;
    });
}

int JsonGenerationShareLinks::genSendShareLinkByEmailParam(const std::string& linkUrl,
                                                           std::vector<std::string>& emails,
                                                           DATA_BUFFER_STRU& out) {
    return writeBody(out, [&] {
        // Addresses A and B become "A;B;", with the separator after the last one too, and an empty
        // list gives an empty text.
        std::string joined;
        for (const std::string& address : emails) {
            joined += address;
            joined += ';';
        }
        Json::Value root(Json::objectValue);
        root["linkUrl"] = linkUrl;
        root["emails"] = joined;
        return root;
    });
}

int JsonGenerationShareLinks::genEmailNode(const EmailNode& mail, DATA_BUFFER_STRU& out) {
    return writeBody(out, [&] {
        const EmailParams& p = mail.params;
        Json::Value params(Json::arrayValue);
        params.append(param("message", p.message));
        params.append(param("sender", p.sender));
        params.append(param("nodeName", p.nodeName));
        // The type decides which pairs follow the three common ones. A type other than "link" or
        // "share" sends only message, sender and nodeName.
        if (mail.type == "link") {
            if (!p.plainAccessCode.empty()) params.append(param("plainAccessCode", p.plainAccessCode));
            if (!p.linkUrl.empty()) params.append(param("linkUrl", p.linkUrl));
            // Here 0 means not set, not -1, and the value goes out without msJson, so the caller
            // supplies it in the unit to be sent.
            if (p.start != 0) params.append(param("start", int64Json(p.start)));
            if (p.end != 0) params.append(param("end", int64Json(p.end)));
        } else if (mail.type == "share") {
            params.append(param("type", p.type));
            params.append(param("ownerId", int64Json(p.ownerId)));
            params.append(param("nodeId", int64Json(p.nodeId)));
            params.append(param("inodeId", int64Json(p.nodeId)));
        }
        Json::Value recipient(Json::objectValue);
        recipient["email"] = mail.email;
        Json::Value root(Json::objectValue);
        root["type"] = mail.type;
        // "mailTo" is an array although one call names a single recipient.
        root["mailTo"] = Json::Value(Json::arrayValue);
        root["mailTo"].append(recipient);
        root["params"] = params;
        return root;
    });
}

int JsonGenerationShareLinks::genListFilesHadShareLink(int64_t ownerId, const PageParam& page,
                                                       DATA_BUFFER_STRU& out) {
    return writeBody(out, [&] {
        Json::Value root(Json::objectValue);
        root["ownedBy"] = int64Json(ownerId);
        root["offset"] = int64Json(page.offset);
        root["limit"] = sharecodec::unsignedJson(page.limit);
        root["type"] = 1;
        // The page's sort list is not used; an empty array is sent in its place.
        root["order"] = Json::Value(Json::arrayValue);
        root["thumbnail"] = sharecodec::thumbnailArray(page);
        return root;
    });
}
