#pragma once
// The server side of the add-in protocol: one stateless object whose operations the processor
// calls for every message of the menu extension and the office and mail add-ins. Each operation
// looks its user context up anew, works through that context's managers and answers failures as
// results (a negative code, false, an empty value, a record with id -1); none raises.
#include <cstdint>
#include <string>
#include <vector>

#include "ThriftService.h"

class UserContext;

namespace relayhub {

class ThriftServiceImpl : public VessaThriftService::ThriftServiceIf {
public:
    ThriftServiceImpl() = default;
    ~ThriftServiceImpl() override = default;

    // --- Status and session (ThriftServiceImplStatus.cpp) ---
    int32_t getServiceStatus() override;
    int64_t getCurrentUserId() override;

    // --- Folders and files (ThriftServiceImplFolders.cpp) ---
    void listRemoteDir(std::vector<VessaThriftService::File_Node>& result, int64_t fileId, int64_t userId,
                       int32_t userType) override;
    void listLocalDir(std::vector<VessaThriftService::File_Node>& result,
                      const std::string& localPath) override;
    void GetPathName(std::string& result, int64_t fileId) override;
    bool checkFileExist(int64_t fileId) override;

    // --- Transfers (ThriftServiceImplTransfers.cpp) ---
    int32_t upload(const std::string& localPath, int64_t remoteParentId, int64_t userId, int32_t userType,
                   const std::string& group) override;
    void getTask(VessaThriftService::TransTask_RootNode& result, const std::string& group) override;
    int32_t pauseTask(const std::string& group) override;
    int32_t delTask(const std::string& group) override;
    int32_t resumeTask(const std::string& group) override;
    int32_t isTaskExist(const std::string& group) override;

    // --- Share links (ThriftServiceImplShares.cpp) ---
    void createShareLink(std::string& result, int64_t fileId) override;

    // --- Notifications (ThriftServiceImplStatus.cpp) ---
    int32_t addNotify(int64_t handle) override;
    int32_t removeNotify(int64_t handle) override;

    // --- Team spaces (ThriftServiceImplShares.cpp) ---
    void listTeamspace(std::vector<VessaThriftService::TeamSpace_Node>& result) override;
    void listTeamspaceMembers(std::vector<VessaThriftService::TeamSpaceMember_Node>& result,
                              int64_t teamspaceId) override;

    // --- Notifications (ThriftServiceImplStatus.cpp) ---
    int32_t sendMessage(int32_t type, const std::string& msg1, const std::string& msg2,
                        const std::string& msg3, const std::string& msg4, const std::string& msg5) override;

    // --- Folders and files (ThriftServiceImplFolders.cpp) ---
    int32_t getFilePermissions(int64_t userId, int32_t userType, int64_t parentId) override;
    void getNewName(std::string& result, int64_t userId, int32_t userType, int64_t parentId,
                    const std::string& defaultName) override;
    void createFolder(VessaThriftService::File_Node& result, int64_t userId, int32_t userType,
                      int64_t parentId, const std::string& name) override;
    void createFolderNoSync(VessaThriftService::File_Node& result, int64_t userId, int32_t userType,
                            int64_t parentId, const std::string& name, int32_t extraType) override;
    int32_t renameFolder(int64_t userId, int32_t userType, int64_t fileId, const std::string& name) override;

    // --- Transfers (ThriftServiceImplTransfers.cpp) ---
    int32_t uploadOutlook(const std::string& localPath, int64_t remoteParentId,
                          const std::string& group) override;
    int32_t uploadOffice(const std::string& localPath, int64_t remoteParentId,
                         const std::string& group) override;

    // --- Full backup (ThriftServiceImplBackup.cpp) ---
    bool needAddFullBackup(const std::string& strPath) override;
    int32_t addFullBackup(const std::string& strPath) override;

    // --- Status and session (ThriftServiceImplStatus.cpp) ---
    bool isAdministratorUser() override;

    // The common step of the three uploads: queues the local path under the remote folder of the
    // owner's context as one group of the task type; 0 or the transfer manager's code.
    int uploadImpl(const std::string& localPath, int64_t remoteParentId, UserContext* context, int taskType,
                   const std::string& group);
};

}  // namespace relayhub
