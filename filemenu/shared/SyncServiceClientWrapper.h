#pragma once
// The menu extension's client of the running client's IPC service: the context-menu handler, the
// notice boxes and the upload verb ask through it. Each operation is one call by the rule of
// ServiceConnection; when the client cannot be reached it answers the operation's failure value
// (below), and exceptions of the Thrift library never leave it.
#include <cstdint>
#include <string>

#include "filemenu/shared/ServiceConnection.h"

class SyncServiceClientWrapper {
public:
    // The process-wide object, made by the first call (safely from any thread) and never deleted.
    static SyncServiceClientWrapper* getInstance();

    // The signed-in session's state (0 online); -1 when unreachable.
    int getServiceStatus();
    // The signed-in user's id; -1 when unreachable.
    int64_t getCurrentUserId();
    // false when unreachable.
    bool isAdministratorUser();
    // Whether the folder may be offered for the full backup; false when unreachable.
    bool needAddFullBackup(const std::string& utf8FolderPath);
    // The server's result (0 added or already selected); -1 when unreachable.
    int addFullBackup(const std::string& utf8FolderPath);
    // 0 once the call completed, whatever the server answered; -1 when unreachable.
    int sendMessage(int type, const std::string& msg1, const std::string& msg2, const std::string& msg3,
                    const std::string& msg4, const std::string& msg5);
    // Queues the upload of the local file or folder into the owner's folder under a new transfer
    // group; the server's result (0 queued); -1000 for an empty path (nothing asked); -1 when
    // unreachable.
    int upload(const std::wstring& localPath, int64_t remoteParentId, int64_t userId, int userType);

private:
    SyncServiceClientWrapper();
    ~SyncServiceClientWrapper();

    plugin::ServiceConnection connection_;
};
