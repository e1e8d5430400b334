/*
 * Reads replies about share links into the share model: single links, pages of links, nodes that
 * have links, approval flow entries, one account's permission to share and a send result.
 * Single-link readers overwrite fields of the caller's link once the document has parsed, while
 * the list readers append new records. Validity times mostly pass through validityTime, which
 * keeps 0 apart from real dates. Return values differ by method: parseApplyInfo returns a count,
 * parseFilesHadShareLink has a code for an empty list, and parseAllowShareLink answers with its
 * result code.
 */
#include "cloudwire/codec/JsonParserShareLinks.h"

#include "cloudwire/codec/CodecResults.h"
#include "cloudwire/codec/JsonDocument.h"
#include "cloudwire/codec/JsonRules.h"
#include "cloudwire/codec/ShareCodecHelpers.h"
#include "cloudwire/codec/TimeValue.h"
#include "common/foundation/ResultCodes.h"

using namespace jsonrules;

namespace {

constexpr int kEmptyList = resultcode::kNotSupported;  // the shared code of an empty list
// Differs from the kCodecInvalidArgument that parseAllowShareLink returns for an unusable reply,
// so a caller can tell a refusal from a reply that decided nothing.
constexpr int kShareForbidden = resultcode::kFailed;

// Validity times: 0 means "not limited" and stays 0; anything else is server milliseconds.
int64_t validityTime(int64_t ms) { return ms == 0 ? 0 : unixMsToFileTime(ms); }

// Adds to link.identities and does not clear it first. A link that already holds two identities
// and gets a reply with three ends up with five, so a caller that reuses a link must empty the
// vector itself. Anything but an array, such as the null value of a missing member, adds nothing.
void appendIdentities(const Json::Value& identities, ShareLinkNode& link) {
    if (!identities.isArray()) return;
    for (const Json::Value& entry : identities) {
        if (!sharecodec::isRecordElement(entry)) continue;
        link.identities.push_back(getString(entry, "identity"));
    }
}

// Here the node's id comes under the key "id", while parseMyShareNodeList reads it from "nodeId".
MyShareNode folderHadLink(const Json::Value& item) {
    MyShareNode node;
    node.nodeId = getInt64(item, "id");
    node.parent = getInt64(item, "parent");
    node.type = getInt(item, "type");
    node.name = getString(item, "name");
    node.size = getInt64(item, "size");
    node.linkCount = getInt64(item, "linkCount");
    node.pathStr = getString(item, "pathStr");
    node.fictitiousTag = getInt(item, "fictitiousTag");
    // A nonzero fictitiousTag is the only thing that sets extraType here; with 0 the node keeps
    // the model's default.
    if (node.fictitiousTag != 0) node.extraType = "batch";
    return node;
}

// Reads fewer members than folderHadLink: parent, pathStr, fictitiousTag and extraType keep the
// defaults of MyShareNode.
MyShareNode fileHadLink(const Json::Value& item) {
    MyShareNode node;
    node.nodeId = getInt64(item, "id");
    node.type = getInt(item, "type");
    node.name = getString(item, "name");
    node.size = getInt64(item, "size");
    node.linkCount = getInt64(item, "linkCount");
    return node;
}

}  // namespace

// Reads the older member names: the node's id is under "iNodeId", where parseShareLinkNodeV2
// expects "nodeId". Access code mode, role, approval fields and identities are not read and keep
// the caller's values.
int JsonParserShareLinks::parseShareLinkNode(DATA_BUFFER_STRU& reply, ShareLinkNode& link) {
    return sharecodec::readReply([&] {
        JsonDocument doc(reply);
        // Checked before the first assignment, so a document that failed to parse leaves the
        // caller's link as it was.
        if (doc.status() != 0) return doc.status();
        const Json::Value& root = doc.root();
        link.id = getString(root, "id");
        link.nodeId = getUInt64(root, "iNodeId");
        link.ownedBy = getUInt64(root, "ownedBy");
        link.setUrl(getString(root, "url"));
        link.setPlainAccessCode(getString(root, "plainAccessCode"));
        // Both validity times use validityTime so that 0 reaches the model as 0 and can still be
        // recognised as "not limited"; createdAt and modifiedAt have no such special value and go
        // through the plain conversion.
        link.effectiveAt = validityTime(getUInt64(root, "effectiveAt"));
        link.expireAt = validityTime(getUInt64(root, "expireAt"));
        link.createdAt = getFileTimeFromMs(root, "createdAt");
        link.modifiedAt = getFileTimeFromMs(root, "modifiedAt");
        link.createdBy = getUInt64(root, "createdBy");
        link.modifiedBy = getUInt64(root, "modifiedBy");
        link.setCreator(getString(root, "creator"));
        link.downLoadTimes = getUInt64(root, "downLoadTimes");
        return 0;
    });
}

// Covers what parseShareLinkNode reads, with "nodeId" as the key of the node, and adds the access
// code mode, role, approval number and status, and identities. The two approval keys are written
// with underscores, unlike the other keys.
int JsonParserShareLinks::parseShareLinkNodeV2(DATA_BUFFER_STRU& reply, ShareLinkNode& link) {
    return sharecodec::readReply([&] {
        JsonDocument doc(reply);
        if (doc.status() != 0) return doc.status();
        const Json::Value& root = doc.root();
        link.id = getString(root, "id");
        link.nodeId = getUInt64(root, "nodeId");
        link.ownedBy = getUInt64(root, "ownedBy");
        link.setUrl(getString(root, "url"));
        link.setPlainAccessCode(getString(root, "plainAccessCode"));
        link.accessCodeMode = getString(root, "accessCodeMode");
        link.effectiveAt = validityTime(getUInt64(root, "effectiveAt"));
        link.expireAt = validityTime(getUInt64(root, "expireAt"));
        link.createdAt = getFileTimeFromMs(root, "createdAt");
        link.modifiedAt = getFileTimeFromMs(root, "modifiedAt");
        link.createdBy = getUInt64(root, "createdBy");
        link.modifiedBy = getUInt64(root, "modifiedBy");
        link.setCreator(getString(root, "creator"));
        link.setRole(getString(root, "role"));
        link.downLoadTimes = getUInt64(root, "downLoadTimes");
        link.setApprovalNo(getString(root, "approval_no"));
        link.approvalStatus = getUInt64(root, "approval_status");
        // Starts as a JSON null, which is not an array, so appendIdentities does nothing if
        // getArray leaves it unset.
        Json::Value identities;
        doc.getArray("identities", identities);
        appendIdentities(identities, link);
        return 0;
    });
}

// Fills the caller's link with a smaller set of members: createdBy and downLoadTimes are not read
// here and keep whatever the link held before the call.
int JsonParserShareLinks::parseFileInfoByShareLink(DATA_BUFFER_STRU& reply, ShareLinkNode& link,
                                                   const FileItem& /*file*/) {
    return sharecodec::readReply([&] {
        JsonDocument doc(reply);
        if (doc.status() != 0) return doc.status();
        const Json::Value& root = doc.root();
        link.id = getString(root, "id");
        link.nodeId = getUInt64(root, "iNodeId");
        link.ownedBy = getUInt64(root, "ownedBy");
        link.setUrl(getString(root, "url"));
        link.setPlainAccessCode(getString(root, "plainAccessCode"));
        link.effectiveAt = getFileTimeFromMs(root, "effectiveAt");
        link.expireAt = getFileTimeFromMs(root, "expireAt");
        link.createdAt = getFileTimeFromMs(root, "createdAt");
        link.modifiedAt = getFileTimeFromMs(root, "modifiedAt");
        link.modifiedBy = getUInt64(root, "modifiedBy");
        link.setCreator(getString(root, "creator"));
        return 0;
    });
}

int JsonParserShareLinks::parseShareLinkNodeList(DATA_BUFFER_STRU& reply, std::vector<ShareLinkNode>& links,
                                                 int64_t& total) {
    // Unlike the single-link readers, this one reads numbers by the signed rule and writes the
    // text fields directly instead of through setters. It also reads downLoadRealTimes, which the
    // single-link readers leave alone.
    const auto readItem = [&](const Json::Value& item, ShareLinkNode& link) {
        link.id = getString(item, "id");
        link.nodeId = getInt64(item, "iNodeId");
        link.ownedBy = getInt64(item, "ownedBy");
        link.url = getString(item, "url");
        link.plainAccessCode = getString(item, "plainAccessCode");
        link.accessCodeMode = getString(item, "accessCodeMode");
        link.effectiveAt = validityTime(getInt64(item, "effectiveAt"));
        link.expireAt = validityTime(getInt64(item, "expireAt"));
        link.createdAt = getFileTimeFromSignedMs(item, "createdAt");
        link.modifiedAt = getFileTimeFromSignedMs(item, "modifiedAt");
        link.createdBy = getInt64(item, "createdBy");
        link.modifiedBy = getInt64(item, "modifiedBy");
        link.creator = getString(item, "creator");
        link.role = getString(item, "role");
        link.downLoadTimes = getInt64(item, "downLoadTimes");
        link.downLoadRealTimes = getInt64(item, "downLoadRealTimes");
        link.approvalNo = getString(item, "approval_no");
        link.approvalStatus = getInt64(item, "approval_status");
        // The element's member is passed on unchecked because appendIdentities itself ignores a
        // value that is not an array.
        appendIdentities(member(item, "identities"), link);
    };
    // The total is read by the Int rule here, while the message pages ask for Int64.
    return sharecodec::readPagedList(reply, sharecodec::PagedTotal::Int, total, "links", links, readItem);
}

int JsonParserShareLinks::parseMyShareNodeList(DATA_BUFFER_STRU& reply, std::list<MyShareNode>& nodes,
                                               int64_t& total) {
    const auto readItem = [&](const Json::Value& item, MyShareNode& node) {
        node.nodeId = getInt64(item, "nodeId");
        node.type = getInt(item, "type");
        node.name = getString(item, "name");
        node.size = getInt64(item, "size");
        const std::string extraType = getString(item, "extraType");
        // An empty text must not replace the extraType the node starts with, so it is assigned
        // only when there is something to store.
        if (!extraType.empty()) node.extraType = extraType;
    };
    return sharecodec::readPagedList(reply, sharecodec::PagedTotal::Int, total, "contents", nodes, readItem);
}

// Merges two arrays of one reply into one list, so it walks them itself instead of using
// readPagedList, which takes a single array key.
int JsonParserShareLinks::parseFilesHadShareLink(DATA_BUFFER_STRU& reply, std::list<MyShareNode>& nodes,
                                                 int64_t& total) {
    return sharecodec::readReply([&] {
        JsonDocument doc(reply);
        doc.getInt64("totalCount", total);
        // Tests the total, not the arrays: a total of 5 with no usable elements still returns 0
        // and appends nothing. The total has been written to the caller's variable by then.
        if (total == 0) return kEmptyList;
        for (const Json::Value& item : arrayMember(doc.root(), "folders")) {
            if (sharecodec::isRecordElement(item)) nodes.push_back(folderHadLink(item));
        }
        for (const Json::Value& item : arrayMember(doc.root(), "files")) {
            if (sharecodec::isRecordElement(item)) nodes.push_back(fileHadLink(item));
        }
        return 0;
    });
}

// A positive result is a success here: it is the number of entries added by this call, not the
// size of the vector. With three elements, one of them refused by isRecordElement, the result is
// 2. Callers must not treat every nonzero value as an error.
int JsonParserShareLinks::parseApplyInfo(const DATA_BUFFER_STRU& reply, std::vector<ApplyList>& entries) {
    return sharecodec::readReply([&] {
        int status = 0;
        const Json::Value root = sharecodec::parseWholeReply(reply, status);
        if (status != 0) return status;
        // A reply that parses but is no array counts as zero entries, not as a failure.
        if (!root.isArray()) return 0;
        int appended = 0;
        for (const Json::Value& item : root) {
            if (!sharecodec::isRecordElement(item)) continue;
            ApplyList entry;
            entry.no = getString(item, "no");
            entry.isStartInMobile = getInt64(item, "isStartInMobile");
            entry.publish = getInt64(item, "publish");
            entry.isBatchStart = getInt64(item, "isBatchStart");
            entry.idx = getInt64(item, "idx");
            // Only the name is converted with utf8ToAnsi; the other texts are stored as getString
            // returns them, so the fields of one entry can differ in encoding.
            entry.name = sharecodec::utf8ToAnsi(getString(item, "name"));
            entry.designerName = getString(item, "designerName");
            entry.designerNo = getString(item, "designerNo");
            entry.flowMark = getString(item, "flowMark");
            entries.push_back(entry);
            ++appended;
        }
        return appended;
    });
}

// Searches the array for the account and lets the first matching entry decide; later entries for
// the same account are not looked at. For account 7 the entries {5, "1"} and {7, "0"} give 0,
// because the first belongs to another account.
int JsonParserShareLinks::parseAllowShareLink(DATA_BUFFER_STRU& reply, int64_t accountId) {
    return sharecodec::readReply([&] {
        // The reply is read as it is: a reply that is cut short or is not the array of entries
        // decides nothing, so it can never grant sharing.
        Json::Value root;
        if (!sharecodec::parseCompleteReply(reply, root) || !root.isArray()) return kCodecInvalidArgument;
        for (const Json::Value& entry : root) {
            // An element that is no object cannot name an account, so it is passed over before its
            // members are read.
            if (!entry.isObject()) continue;
            if (getInt64(entry, "accountId") != accountId) continue;
            // Only the exact text "0" permits sharing; every other text from getString, the empty
            // one included, forbids it.
            return getString(entry, "value") == "0" ? 0 : kShareForbidden;
        }
        // Reached when no entry names the account, which includes an empty array: without an entry
        // there is no restriction.
        return 0;
    });
}

int JsonParserShareLinks::parseSendResult(DATA_BUFFER_STRU& reply, std::string& result) {
    return sharecodec::readReply([&] {
        int status = 0;
        const Json::Value root = sharecodec::parseWholeReply(reply, status);
        if (status != 0) return status;
        const Json::Value& sendResult = member(root, "sendResult");
        // A missing sendResult, or one that is a number or boolean, still returns 0 and leaves
        // result alone. A caller that needs to notice this should clear result before the call.
        if (sendResult.isString()) result = sendResult.asString();
        return 0;
    });
}
