#pragma once
// The per-user manager of the server's trash of one owner. A listing returns at once and leaves a
// worker that posts, per listed item, the folder it was deleted from (notification 410); emptying
// the trash and restoring everything run as server tasks whose end a worker reports (411 to 415).
// Made by the context on first request and deleted with it; the destructor waits for its workers.
#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "cloudwire/client/RestClientFavoriteTrashTaskTypes.h"
#include "cloudwire/model/ListParam.h"
#include "cloudwire/model/TrashNode.h"
#include "common/CommonExport.h"

class UserContext;

class COMMON_API TrashResMgr {
public:
    // The manager of the context, or null when memory runs out.
    static TrashResMgr* create(UserContext* context);

    TrashResMgr();
    TrashResMgr(const TrashResMgr& other);
    TrashResMgr& operator=(const TrashResMgr& other);
    virtual ~TrashResMgr();

    // --- Listing and paths ---
    virtual int32_t listTrashFile(int64_t ownerId, std::list<FileNodeInfo>& files,
                                  std::list<FolderNodeInfo>& folders, int64_t& total, ListParam param) = 0;
    // Appends the names of the node's path, in order.
    virtual int32_t getFilePathNode(const int64_t& ownerId, const int64_t& nodeId,
                                    std::list<std::wstring>& names) = 0;
    // Appends each name of the node's path followed by "/"; "NoSuchParent" when the server knows no
    // such item or parent.
    virtual int32_t getFilePath(const int64_t& ownerId, const int64_t& nodeId, std::wstring& path) = 0;

    // --- Deleting for good ---
    virtual int32_t deleteTrashFile(const int64_t& ownerId, const int64_t& nodeId) = 0;
    // Starts emptying the trash; -9450 while an emptying or a restore of everything runs.
    virtual int32_t deleteTrashFileAll(const int64_t& ownerId, std::string& taskIdOut) = 0;
    virtual int32_t deleteTrashFileBatch(const int64_t& ownerId, std::vector<int64_t> nodeIds) = 0;

    // --- Restoring ---
    virtual int32_t restoreTrashFile(const int64_t& ownerId, const int64_t& nodeId) = 0;
    // Starts restoring everything; -9450 while an emptying or a restore of everything runs.
    virtual int32_t restoreTrashFileAll(const int64_t& ownerId, std::string& taskIdOut) = 0;
    virtual int32_t restoreTrashFileBatch(const int64_t& ownerId, std::vector<int64_t> nodeIds,
                                          std::vector<int64_t> destFolderIds, std::string& failedIds) = 0;
    virtual int32_t restoreTrashFileBatchToDestFolder(int64_t ownerId, int64_t destFolderId,
                                                      const std::string& nodeIds) = 0;
    virtual int32_t recoverVirusFile(const int64_t& ownerId, std::vector<int64_t> nodeIds,
                                     std::wstring& fileName, std::wstring& loginName, int64_t userId) = 0;
};
