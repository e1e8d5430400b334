#pragma once
// The mail add-in's client of the running client's IPC service. Every operation is one call by the
// plug-ins' connection rule (ServiceConnection: the published port read again, one loopback
// connection under this object's lock, the listener checked to be this user's, closed whatever
// happened); the argument checks below are made before anything is locked or connected. Nothing
// is kept between operations, so callers make a client wherever they need one.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ThriftService.h"
#include "filemenu/shared/ServiceConnection.h"

class MailplugThriftClient {
public:
    static std::shared_ptr<MailplugThriftClient> create();
    ~MailplugThriftClient();
    MailplugThriftClient(const MailplugThriftClient&) = delete;
    MailplugThriftClient& operator=(const MailplugThriftClient&) = delete;

    // The session's state (0 signed in and online); -1 when unreachable or on any exception.
    int getServiceStatus();
    // The signed-in user's id; -1 when unreachable.
    int64_t getCurrentUserId();
    // The id of the folder the server gives for (user, type 1, parent, name, extra type 0), the
    // user asked for first on a connection of its own; -1 for a negative parent, an empty name, a
    // user that cannot be had, or when unreachable.
    int64_t createFolderNoSync(int64_t parentId, const std::wstring& name);
    // The server's result (0 queued); -1000 for an empty path or group or a parent of -1 (nothing
    // asked); -1 when unreachable.
    int uploadOutlook(const std::wstring& localPath, int64_t remoteParentId, const std::wstring& group);
    // One getTask per group, in order, over one connection; records of groups the server does not
    // hold (an empty group in the answer) are left out. 0; -1000 for no groups; -1 when the
    // connection failed or a call threw (the records appended before stay).
    int getTask(const std::vector<std::wstring>& groups, std::vector<VessaThriftService::TransTask_RootNode>& tasks);
    // The server's result (0 done); -1000 for an empty group; -1 when unreachable.
    int pauseTask(const std::wstring& group);
    int resumeTask(const std::wstring& group);
    int delTask(const std::wstring& group);

private:
    MailplugThriftClient();
    int groupCall(const std::wstring& group, int32_t (VessaThriftService::ThriftServiceIf::*call)(const std::string&));

    plugin::ServiceConnection connection_;
};
