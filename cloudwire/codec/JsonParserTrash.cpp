/*
 * Reads replies about trashed files and folders, favourites and server tasks into model records or
 * plain strings. The readers do their work in a lambda passed to sharecodec::readReply, and the
 * two trash lists share readTrashList, which takes the key and the function that reads one
 * element. List readers append to the caller's list without clearing it. A task id or status
 * changes only when the reply holds a text for it, whereas record fields are overwritten with 0,
 * false or empty text when their member is missing.
 */
#include "cloudwire/codec/JsonParserTrash.h"

#include "cloudwire/codec/JsonDocument.h"
#include "cloudwire/codec/JsonRules.h"
#include "cloudwire/codec/ShareCodecHelpers.h"
#include "cloudwire/codec/TextConvert.h"
#include "common/foundation/ResultCodes.h"

using namespace jsonrules;

namespace {

// As an int it matches the "return 0" of the lambda that uses it; the returns of a lambda without
// a declared type must all deduce the same one.
constexpr int kRestoreFailed = resultcode::kHttpNotFound;

// Sets out to the root's member when it is a text.
void takeText(const Json::Value& root, const char* key, std::string& out) {
    const Json::Value& value = member(root, key);
    if (value.isString()) out = value.asString();
}

// Given a null or non-object value, it still returns a reference, with both ids 0 and an empty
// type. The type is a text here, unlike the numeric type of trashed files and folders.
FavorNodeRef readNodeRef(const Json::Value& o) {
    FavorNodeRef node;
    node.id = getInt64(o, "id");
    node.ownedBy = getInt64(o, "ownedBy");
    node.type = getString(o, "type");
    return node;
}

std::list<FavorParam> readParams(const Json::Value& params) {
    std::list<FavorParam> result;
    // This test has to come before the loop: iterating over a jsoncpp object visits its member
    // values, which would then be taken for parameters.
    if (!params.isArray()) return result;
    for (const Json::Value& item : params) {
        if (!sharecodec::isRecordElement(item)) continue;
        FavorParam param;
        param.name = getString(item, "name");
        // Only a JSON string is kept: a value of 5 without quotes reads as empty text.
        param.value = getString(item, "value");
        result.push_back(param);
    }
    return result;
}

// Builds one file record by value from one element of "files". The times stay as the server sent
// them, with no FILETIME conversion: a createdAt of 1700000000000 is stored as that number. Code
// that compares these records with those of JsonParserTransfer has to convert one side first.
FileNodeInfo readTrashFile(const Json::Value& o) {
    FileNodeInfo file;
    file.id = getInt64(o, "id");
    file.parent = getInt64(o, "parent");
    file.type = getInt(o, "type");
    file.setName(getString(o, "name"));
    file.size = getInt64(o, "size");
    file.objectId = getString(o, "objectId");
    file.versions = getInt(o, "versions");
    file.status = getInt(o, "status");
    file.md5 = getString(o, "md5");
    file.createdAt = getInt64(o, "createdAt");
    file.modifiedAt = getInt64(o, "modifiedAt");
    file.ownedBy = getInt64(o, "ownedBy");
    file.createdBy = getInt64(o, "createdBy");
    file.modifiedBy = getInt64(o, "modifiedBy");
    file.mender = getString(o, "mender");
    file.menderName = getString(o, "menderName");
    file.contentCreatedAt = getInt64(o, "contentCreatedAt");
    file.contentModifiedAt = getInt64(o, "contentModifiedAt");
    file.isShare = getBool(o, "isShare");
    file.isSync = getBool(o, "isSync");
    file.isSharelink = getBool(o, "isSharelink");
    file.isEncrypt = getBool(o, "isEncrypt");
    file.linkCount = getInt(o, "linkCount");
    file.previewable = getBool(o, "previewable");
    file.veltStatus = getInt(o, "veltStatus");
    std::list<std::string> urls;
    for (const Json::Value& entry : arrayMember(o, "thumbnailUrlList")) {
        // An accepted entry without a "thumbnailUrl" text still adds an empty string, so positions
        // follow the accepted entries of the reply.
        if (sharecodec::isRecordElement(entry)) urls.push_back(getString(entry, "thumbnailUrl"));
    }
    file.setThumbnailUrls(urls);
    return file;
}

// The folder counterpart of readTrashFile, with the same untouched times. It reads no size,
// digest, object id, versions or thumbnails, but takes "extraType" in addition.
FolderNodeInfo readTrashFolder(const Json::Value& o) {
    FolderNodeInfo folder;
    folder.id = getInt64(o, "id");
    folder.type = getInt(o, "type");
    folder.setName(getString(o, "name"));
    folder.status = getInt(o, "status");
    folder.createdAt = getInt64(o, "createdAt");
    folder.modifiedAt = getInt64(o, "modifiedAt");
    folder.ownedBy = getInt64(o, "ownedBy");
    folder.createdBy = getInt64(o, "createdBy");
    folder.modifiedBy = getInt64(o, "modifiedBy");
    folder.mender = getString(o, "mender");
    folder.menderName = getString(o, "menderName");
    folder.contentCreatedAt = getInt64(o, "contentCreatedAt");
    folder.contentModifiedAt = getInt64(o, "contentModifiedAt");
    folder.parent = getInt64(o, "parent");
    folder.isShare = getBool(o, "isShare");
    folder.isSync = getBool(o, "isSync");
    folder.isSharelink = getBool(o, "isSharelink");
    folder.isEncrypt = getBool(o, "isEncrypt");
    folder.linkCount = getInt(o, "linkCount");
    folder.extraType = getString(o, "extraType");
    return folder;
}

// Shared body of the two trash lists: read turns one accepted element into a Record, which is
// appended in reply order. An unreadable reply returns its status before total or records are
// touched.
template <class Record, class Read>
int readTrashList(DATA_BUFFER_STRU& reply, const char* key, std::list<Record>& records, int64_t& total,
                  Read read) {
    JsonDocument doc(reply);
    if (doc.status() != 0) return doc.status();
    // The total comes from the reply's own member and not from counting, so it may differ from the
    // number of records added here.
    doc.getUInt64("totalCount", total);
    // Starts as null, over which the loop below runs zero times if no array is put into it.
    Json::Value list;
    doc.getArray(key, list);
    for (const Json::Value& item : list) {
        if (sharecodec::isRecordElement(item)) records.push_back(read(item));
    }
    return 0;
}

}  // namespace

int JsonParserTrash::parseTaskInfo(const DATA_BUFFER_STRU& reply, std::string& taskId) {
    return sharecodec::readReply([&] {
        int status = 0;
        const Json::Value root = sharecodec::parseWholeReply(reply, status);
        if (status != 0) return status;
        // A numeric "id" is not converted: taskId then keeps its value and the result is still 0.
        takeText(root, "id", taskId);
        return 0;
    });
}

int JsonParserTrash::parseTrashNodeTask(DATA_BUFFER_STRU& reply, std::string& taskId) {
    // Both names share one rule for the id, so a change to parseTaskInfo also changes this reader.
    return parseTaskInfo(reply, taskId);
}

int JsonParserTrash::parseTaskStatus(const DATA_BUFFER_STRU& reply, std::string& status) {
    return sharecodec::readReply([&] {
        // The result code is named result because status is already the caller's output string.
        int result = 0;
        const Json::Value root = sharecodec::parseWholeReply(reply, result);
        if (result != 0) return result;
        takeText(root, "status", status);
        return 0;
    });
}

// Works in two steps: the status text is taken from the whole reply first, and the reply is read
// again through JsonDocument only when there are conflicts to list. A root without a text "status"
// ends in 0 with both outputs unchanged.
int JsonParserTrash::parseTrashTaskStatus(DATA_BUFFER_STRU& reply, std::string& status,
                                          std::string& conflictNodeIds) {
    return sharecodec::readReply([&] {
        const Json::Value root = sharecodec::parseWholeReply(reply);
        const Json::Value& statusValue = member(root, "status");
        if (!statusValue.isString()) return 0;
        // Written before the conflicts are looked at, so the caller has the status even if the
        // second reading returns an error.
        status = statusValue.asString();
        if (status != "AsyncNodesConflict" || !member(root, "conflictNodes").isArray()) return 0;
        JsonDocument doc(reply);
        if (doc.status() != 0) return doc.status();
        Json::Value conflicts;
        doc.getArray("conflictNodes", conflicts);
        // Tracks the first id added by this call, not the first element: for 12, a skipped element
        // and 15 the text added is "12,15". It does not look at what conflictNodeIds already
        // holds, so pass that string in empty.
        bool first = true;
        for (const Json::Value& item : conflicts) {
            if (!sharecodec::isRecordElement(item)) continue;
            if (!first) conflictNodeIds += ',';
            // An accepted element without an integer "id" is listed as 0.
            conflictNodeIds += int64ToString(getInt64(item, "id"));
            first = false;
        }
        return 0;
    });
}

int JsonParserTrash::parseTrashNodeRestoreFailedNodeIdsStr(DATA_BUFFER_STRU& reply,
                                                           std::string& failedNodeIds) {
    return sharecodec::readReply([&] {
        const Json::Value root = sharecodec::parseWholeReply(reply);
        const Json::Value& code = member(root, "code");
        const Json::Value& message = member(root, "message");
        // The reply expected here is an error reply, so 0 means that the known error was
        // recognised. Each isString() test runs before the text is used, and a failed test leaves
        // failedNodeIds unchanged.
        if (!code.isString() || code.asString() != "NoSuchParent" || !message.isString())
            return kRestoreFailed;
        // The ids are the error's message itself, handed over unsplit and unchecked.
        failedNodeIds = message.asString();
        return 0;
    });
}

int JsonParserTrash::parseFavorNode(DATA_BUFFER_STRU& reply, FavorNodeInfo& favourite) {
    return sharecodec::readReply([&] {
        JsonDocument doc(reply);
        if (doc.status() != 0) return doc.status();
        const Json::Value& root = doc.root();
        // Numbers follow the unsigned rule here, while parseFavorNodeList uses the signed one. A
        // parent of -1 therefore reads as 0 in this reader and as -1 in the list.
        favourite.id = getUInt64(root, "id");
        favourite.ownedBy = getUInt64(root, "ownedBy");
        favourite.setType(getString(root, "type"));
        favourite.parent = getUInt64(root, "parent");
        favourite.setName(getString(root, "name"));
        favourite.createdAt = getUInt64(root, "createdAt");
        favourite.modifiedAt = getUInt64(root, "modifiedAt");
        Json::Value node;
        doc.getObject("node", node);
        // Runs even when the reply has no "node", so a reused favourite does not keep the
        // reference of an earlier reply.
        favourite.setNode(readNodeRef(node));
        Json::Value params;
        doc.getArray("params", params);
        favourite.setParams(readParams(params));
        return 0;
    });
}

int JsonParserTrash::parseFavorNodeList(DATA_BUFFER_STRU& reply, std::list<FavorNodeInfo>& favourites,
                                        int64_t& total) {
    return sharecodec::readReply([&] {
        JsonDocument doc(reply);
        if (doc.status() != 0) return doc.status();
        doc.getUInt64("totalCount", total);
        Json::Value contents;
        doc.getArray("contents", contents);
        for (const Json::Value& item : contents) {
            if (!sharecodec::isRecordElement(item)) continue;
            FavorNodeInfo favourite;
            favourite.id = getInt64(item, "id");
            favourite.ownedBy = getInt64(item, "ownedBy");
            favourite.parent = getInt64(item, "parent");
            favourite.createdAt = getInt64(item, "createdAt");
            favourite.modifiedAt = getInt64(item, "modifiedAt");
            favourite.setType(getString(item, "type"));
            favourite.setName(getString(item, "name"));
            // member() gives the null value for a missing "node" or "params", which the two
            // helpers turn into a zero reference and an empty list.
            favourite.setNode(readNodeRef(member(item, "node")));
            favourite.setParams(readParams(member(item, "params")));
            favourites.push_back(favourite);
        }
        return 0;
    });
}

int JsonParserTrash::parseTrashNodeFileList(DATA_BUFFER_STRU& reply, std::list<FileNodeInfo>& files,
                                            int64_t& total) {
    // The record type is deduced from files, and readTrashFile has to return that same type or one
    // that converts to it.
    return sharecodec::readReply([&] { return readTrashList(reply, "files", files, total, readTrashFile); });
}

int JsonParserTrash::parseTrashNodeFolderList(DATA_BUFFER_STRU& reply, std::list<FolderNodeInfo>& folders,
                                              int64_t& total) {
    // Same path as the file list, with the "folders" key and the folder reader.
    return sharecodec::readReply(
        [&] { return readTrashList(reply, "folders", folders, total, readTrashFolder); });
}
