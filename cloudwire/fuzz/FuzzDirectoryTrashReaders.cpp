// The directory-entry, trash, favourite and server-task readers on one arbitrary reply.
#include <json/json.h>

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "cloudwire/codec/JsonParserDirectory.h"
#include "cloudwire/codec/JsonParserTrash.h"
#include "cloudwire/codec/JsonRules.h"
#include "cloudwire/fuzz/FuzzReply.h"

// Calls the directory and trash classes directly instead of going through JsonParser. As the
// results are not checked, an input fails only by crashing, hanging or tripping a sanitizer.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    auto reply = fuzzreply::make(bytes, size);
    if (reply->data == nullptr) return 0;
    std::list<std::shared_ptr<TeamMemberlist>> users;
    std::list<std::shared_ptr<TeamMemberlist>> departments;
    std::vector<TeamMemberlist> found;
    TeamMemberlist entry;
    JsonParserDirectory::parseMemberList(*reply, users, departments);
    JsonParserDirectory::parseSearchMemberList(*reply, found);
    JsonParserDirectory::parseEnterpriseName(*reply, entry);
    // This reader takes an already parsed document, so the input goes through
    // jsonrules::parseReply first. The entry still holds what parseEnterpriseName wrote, which
    // makes this a read onto a used record.
    JsonParserDirectory::parseSearchName(
        jsonrules::parseReply(std::string(reinterpret_cast<const char*>(bytes), size)), entry);

    // The total, like taskId and ids below, is passed to several readers in turn, so they also run
    // with outputs that are no longer at their starting values.
    int64_t total = 0;
    std::string taskId;
    std::string status;
    std::string ids;
    FavorNodeInfo favourite;
    std::list<FavorNodeInfo> favourites;
    std::list<FileNodeInfo> files;
    std::list<FolderNodeInfo> folders;
    JsonParserTrash::parseTaskInfo(*reply, taskId);
    JsonParserTrash::parseTrashNodeTask(*reply, taskId);
    JsonParserTrash::parseTaskStatus(*reply, status);
    JsonParserTrash::parseTrashTaskStatus(*reply, status, ids);
    JsonParserTrash::parseTrashNodeRestoreFailedNodeIdsStr(*reply, ids);
    JsonParserTrash::parseFavorNode(*reply, favourite);
    JsonParserTrash::parseFavorNodeList(*reply, favourites, total);
    JsonParserTrash::parseTrashNodeFileList(*reply, files, total);
    JsonParserTrash::parseTrashNodeFolderList(*reply, folders, total);
    return 0;
}
