#pragma once
// Reply readers of the trash, of favourites and of server-side tasks.
#include <cstdint>
#include <list>
#include <string>

#include "cloudwire/CloudwireExport.h"
#include "cloudwire/codec/DataBuffer.h"
#include "cloudwire/model/FavorNode.h"
#include "cloudwire/model/TrashNode.h"

class CLOUDWIRE_API JsonParserTrash {
public:
    // The task id: the reply's "id" when it is a text, else taskId keeps its value.
    static int parseTaskInfo(const DATA_BUFFER_STRU& reply, std::string& taskId);
    static int parseTrashNodeTask(DATA_BUFFER_STRU& reply, std::string& taskId);
    // The task's "status" when it is a text.
    static int parseTaskStatus(const DATA_BUFFER_STRU& reply, std::string& status);
    // As parseTaskStatus; for "AsyncNodesConflict" also appends the conflicting ids, comma-joined.
    static int parseTrashTaskStatus(DATA_BUFFER_STRU& reply, std::string& status,
                                    std::string& conflictNodeIds);
    // 0 with the ids of the items whose parent folder is gone, for the "NoSuchParent" error;
    // -1404 for any other reply.
    static int parseTrashNodeRestoreFailedNodeIdsStr(DATA_BUFFER_STRU& reply, std::string& failedNodeIds);
    static int parseFavorNode(DATA_BUFFER_STRU& reply, FavorNodeInfo& favourite);
    static int parseFavorNodeList(DATA_BUFFER_STRU& reply, std::list<FavorNodeInfo>& favourites,
                                  int64_t& total);
    static int parseTrashNodeFileList(DATA_BUFFER_STRU& reply, std::list<FileNodeInfo>& files,
                                      int64_t& total);
    static int parseTrashNodeFolderList(DATA_BUFFER_STRU& reply, std::list<FolderNodeInfo>& folders,
                                        int64_t& total);
};
