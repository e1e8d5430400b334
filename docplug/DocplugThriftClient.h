#pragma once
// The office add-in's client of the running client's IPC service: one object per process, every
// operation one call by the plug-ins' connection rule (ServiceConnection: the published port read
// again, one loopback connection under the object's lock, the listener checked to be this user's,
// closed whatever happened). The ribbon, the upload-path dialog and the progress window's poller
// share it; the lock serialises their calls. Argument checks are made before anything is locked.
#include <cstdint>
#include <string>

#include "ThriftService.h"
#include "filemenu/shared/ServiceConnection.h"

class DocplugThriftClient {
public:
    // The process-wide client, made on first use (on the host's UI thread, before any poller).
    static DocplugThriftClient* getInstance();
    // Deletes the process-wide client (the module unloads).
    static void releaseInstance();

    // The session's state (0: the signed-in user is online); -1 when unreachable or on any exception.
    int getServiceStatus();
    // The signed-in user's id; -1 when unreachable.
    int64_t getCurrentUserId();
    // Whether the item still exists. When nothing can be reached the answer is true, so that an
    // unreachable client never makes a remembered folder look deleted; false when the call fails.
    bool checkFileExist(int64_t fileId);
    // The folder the client made or found; id -1 and an empty name when unreachable.
    VessaThriftService::File_Node createFolderNoSync(int64_t userId, int32_t userType, int64_t parentId,
                                                     const std::wstring& name, int32_t extraType);
    // The client's result (0 queued); -1000 for an empty path or a negative folder id (nothing
    // asked); -1 when unreachable.
    int uploadOffice(const std::wstring& localPath, int64_t folderId, const std::wstring& group);
    // 0 when the client answered the group (the node carries a group id), else -1; -1000 for an
    // empty group.
    int getTask(const std::wstring& group, VessaThriftService::TransTask_RootNode& node);
    // The client's result (-9301: no such task); -1000 for an empty group; -1 when unreachable.
    int isTaskExist(const std::wstring& group);
    // The client's result; 0 for an empty group without any call; -1 when unreachable.
    int delTask(const std::wstring& group);

private:
    DocplugThriftClient();
    ~DocplugThriftClient();
    DocplugThriftClient(const DocplugThriftClient&) = delete;
    DocplugThriftClient& operator=(const DocplugThriftClient&) = delete;

    plugin::ServiceConnection connection_;
};
