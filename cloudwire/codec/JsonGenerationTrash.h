#pragma once
// Request bodies of the trash and of server-side tasks.
#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "cloudwire/CloudwireExport.h"
#include "cloudwire/codec/DataBuffer.h"

class CLOUDWIRE_API JsonGenerationTrash {
public:
    // A server-side copy of a list of nodes; the kinds "copytoperson", "copytoteam" and
    // "sharecopytoperson" become "copy" with the methods "1", "2" and "3".
    static int genTaskInfo(int64_t srcOwnerId, const std::list<int64_t>& srcNodeIds, int64_t destOwnerId,
                           int64_t destFolderId, const std::string& taskKind, bool autoRename,
                           DATA_BUFFER_STRU& out);
    static int genListTrashFileParam(int limit, int64_t offset, const std::string& orderField,
                                     const std::string& orderDirection, DATA_BUFFER_STRU& out);
    // The ids travel as comma-joined texts; destinations and "autoRename" only when asked.
    static int genTrashFileBatch(std::vector<int64_t> destFolderIds, std::vector<int64_t> nodeIds,
                                 DATA_BUFFER_STRU& out, bool withDestinations);
    static int genTrashFileBatchToDestFolder(const std::string& nodeIds, const int64_t& destFolderId,
                                             DATA_BUFFER_STRU& out);
    // srcOwnerId is the owner's decimal text and goes out as a JSON string.
    static int genTrashFileTask(const std::string& srcOwnerId, const std::string& taskType,
                                DATA_BUFFER_STRU& out);
};
