/*
 * Turns the replies to upload and download requests into addresses, part records and batch
 * results. Readers of records go through JsonDocument and those of a single address through
 * takeString; on a reply that cannot be read, both stop before they write to the output. List
 * elements then follow the rules of jsonrules, so a missing or mistyped member becomes 0, false or
 * empty text and the element is still kept.
 */
#include "cloudwire/codec/JsonParserTransfer.h"

#include <list>

#include "cloudwire/codec/JsonDocument.h"
#include "cloudwire/codec/JsonRules.h"

using namespace jsonrules;

namespace {

// A string member of the reply into out; out keeps its value otherwise, and when the reply is not
// JSON (-1000).
int takeString(const DATA_BUFFER_STRU& reply, const char* key, std::string& out) {
    int status = 0;
    const Json::Value root = parseReply(replyText(reply), status);
    // A blank text has status 0 and a null root, so the call then returns 0 with out unchanged: 0
    // alone does not prove that an address was found.
    if (status != 0) return status;
    const Json::Value& v = member(root, key);
    if (v.isString()) out = v.asString();
    return 0;
}

}  // namespace

int JsonParserTransfer::parseUploadInfo(DATA_BUFFER_STRU& reply, UploadInfo& info) {
    const JsonDocument doc(reply);
    if (doc.status() != 0) return doc.status();
    doc.getUInt64("fileId", info.fileId);
    doc.getString("uploadUrl", info.uploadUrl);
    return 0;
}

int JsonParserTransfer::parseBatchPreUploadInfo(DATA_BUFFER_STRU& reply, BatchPreUploadResponse& response) {
    const JsonDocument doc(reply);
    if (doc.status() != 0) return doc.status();
    const Json::Value& root = doc.root();

    // Each list is built aside and then assigned, so entries of an earlier reply do not survive,
    // and a reply without the member empties the list.
    std::list<UploadUrl> urls;
    for (const Json::Value& element : arrayMember(root, "uploadUrlList")) {
        UploadUrl url;
        url.name = getString(element, "name");
        url.fileId = getInt64(element, "fileId");
        url.uploadUrl = getString(element, "uploadUrl");
        urls.push_back(url);
    }
    response.uploadUrlList = urls;

    std::vector<FileItem> uploaded;
    for (const Json::Value& element : arrayMember(root, "uploadedList")) {
        FileItem item;
        item.id = getInt64(element, "id");
        item.size = getInt64(element, "size");
        item.parent = getInt64(element, "parent");
        item.ownedBy = getInt64(element, "ownedBy");
        item.createdBy = getInt64(element, "createdBy");
        item.type = getInt(element, "type");
        item.versions = getInt(element, "versions");
        item.name = getString(element, "name");
        item.objectId = getString(element, "objectId");
        // Read as a boolean here: true gives 1, and anything else, the number 1 included, gives 0.
        item.status = getBool(element, "status") ? 1 : 0;
        // The four times arrive as Unix milliseconds and are stored as FILETIME; the signed rule
        // lets moments before 1970 through.
        item.createdAt = getFileTimeFromSignedMs(element, "createdAt");
        item.modifiedAt = getFileTimeFromSignedMs(element, "modifiedAt");
        item.contentCreatedAt = getFileTimeFromSignedMs(element, "contentCreatedAt");
        item.contentModifiedAt = getFileTimeFromSignedMs(element, "contentModifiedAt");
        item.isShare = getBool(element, "isShare");
        item.isSync = getBool(element, "isSync");
        item.isEncrypt = getBool(element, "isEncrypt");
        item.isSharelink = getBool(element, "isSharelink");
        uploaded.push_back(item);
    }
    response.uploadedList = uploaded;

    std::list<FailedInfo> failed;
    for (const Json::Value& element : arrayMember(root, "failedList")) {
        FailedInfo info;
        info.name = getString(element, "name");
        // Each refused file carries its own error object.
        const Json::Value& exception = member(element, "exception");
        // getText instead of getString keeps a number: a code of 403 becomes "403", where
        // getString would give empty text. Without an exception object all four texts are empty.
        info.exception.type = getText(exception, "type");
        info.exception.code = getText(exception, "code");
        info.exception.message = getText(exception, "message");
        info.exception.requestId = getText(exception, "requestId");
        failed.push_back(info);
    }
    response.failedList = failed;
    return 0;
}

void JsonParserTransfer::parseUploadUrl(const DATA_BUFFER_STRU& reply, std::string& uploadUrl) {
    // The status is dropped, so an unreadable reply and a missing member look the same to the
    // caller: uploadUrl is unchanged.
    takeString(reply, "uploadUrl", uploadUrl);
}

int JsonParserTransfer::parsePartInfo(DATA_BUFFER_STRU& reply, std::vector<PartInfo>& parts) {
    const JsonDocument doc(reply);
    if (doc.status() != 0) return doc.status();
    // The caller's vector is not cleared, so reading the same reply twice lists its parts twice.
    for (const Json::Value& element : arrayMember(doc.root(), "parts")) {
        PartInfo part;
        part.partId = getInt(element, "partId");
        // Parts of 2 GiB and more are real: read the size as 64 bits.
        part.size = getInt64(element, "size");
        parts.push_back(part);
    }
    return 0;
}

int JsonParserTransfer::parseDownloadInfo(const DATA_BUFFER_STRU& reply, std::string& downloadUrl) {
    return takeString(reply, "downloadUrl", downloadUrl);
}
