/*
 * Builds the JSON bodies for listing the trash, for acting on batches of trashed nodes and for
 * starting server-side tasks. The methods give writeBody a lambda that returns the finished root
 * object, and pass its int result back to the caller. Nodes are named in two ways: as an array of
 * objects in genTaskInfo, and as one text in the batch methods.
 */
#include "cloudwire/codec/JsonGenerationTrash.h"

#include <json/value.h>

#include "cloudwire/codec/ShareCodecHelpers.h"

using sharecodec::int64Json;
using sharecodec::writeBody;

int JsonGenerationTrash::genTaskInfo(int64_t srcOwnerId, const std::list<int64_t>& srcNodeIds,
                                     int64_t destOwnerId, int64_t destFolderId, const std::string& taskKind,
                                     bool autoRename, DATA_BUFFER_STRU& out) {
    return writeBody(out, [&] {
        // A kind that matches none of the branches passes through unchanged with an empty method:
        // "move" gives type "move" and method "". The "method" member is therefore present for all
        // kinds.
        std::string type = taskKind;
        std::string method;
        if (taskKind == "copytoperson") {
            type = "copy";
            method = "1";
        } else if (taskKind == "copytoteam") {
            type = "copy";
            method = "2";
        } else if (taskKind == "sharecopytoperson") {
            type = "copy";
            method = "3";
        }
        // An explicit array keeps "srcNodeList" an array even when there are no source ids. Ids 5
        // and 8 give [{"srcNodeId":5},{"srcNodeId":8}].
        Json::Value nodes(Json::arrayValue);
        for (int64_t id : srcNodeIds) {
            Json::Value node(Json::objectValue);
            node["srcNodeId"] = int64Json(id);
            nodes.append(node);
        }
        Json::Value root(Json::objectValue);
        root["type"] = type;
        root["method"] = method;
        root["srcOwnerId"] = int64Json(srcOwnerId);
        root["destOwnerId"] = int64Json(destOwnerId);
        root["destFolderId"] = int64Json(destFolderId);
        root["srcNodeList"] = nodes;
        root["autoRename"] = autoRename;
        return root;
    });
}

int JsonGenerationTrash::genListTrashFileParam(int limit, int64_t offset, const std::string& orderField,
                                               const std::string& orderDirection, DATA_BUFFER_STRU& out) {
    return writeBody(out, [&] {
        Json::Value root(Json::objectValue);
        root["limit"] = limit;
        root["offset"] = int64Json(offset);
        root["order"] = sharecodec::singleOrder(orderField, orderDirection);
        return root;
    });
}

int JsonGenerationTrash::genTrashFileBatch(std::vector<int64_t> destFolderIds, std::vector<int64_t> nodeIds,
                                           DATA_BUFFER_STRU& out, bool withDestinations) {
    return writeBody(out, [&] {
        Json::Value root(Json::objectValue);
        root["nodeIds"] = sharecodec::joinIds(nodeIds);
        // Without this flag destFolderIds is ignored, even if the caller filled it.
        if (withDestinations) {
            root["autoRename"] = true;
            root["destFolderIds"] = sharecodec::joinIds(destFolderIds);
        }
        return root;
    });
}

int JsonGenerationTrash::genTrashFileBatchToDestFolder(const std::string& nodeIds,
                                                       const int64_t& destFolderId, DATA_BUFFER_STRU& out) {
    return writeBody(out, [&] {
        Json::Value root(Json::objectValue);
        // The text is written as received, so the caller must already have joined the ids as
        // genTrashFileBatch does through joinIds. The single destination goes out as a number
        // under "destFolderId", not as a text under "destFolderIds".
        root["nodeIds"] = nodeIds;
        root["destFolderId"] = int64Json(destFolderId);
        root["autoRename"] = true;
        return root;
    });
}

int JsonGenerationTrash::genTrashFileTask(const std::string& srcOwnerId, const std::string& taskType,
                                          DATA_BUFFER_STRU& out) {
    return writeBody(out, [&] {
        Json::Value root(Json::objectValue);
        root["srcOwnerId"] = srcOwnerId;
        root["type"] = taskType;
        return root;
    });
}
