#pragma once
// The backup's uploads: files queued as items of the transfer group kFullsaveGroupId (task type
// 64) of the signed-in context's transfer manager, and the listener of that task type that keeps
// the live figures and has its writer thread store the outcomes in the volumes' local tables.
#include <cstdint>
#include <map>
#include <string>

#include "fullsave/db/FullsaveLocalNode.h"
#include "fullsave/engine/ManagerLink.h"

class UserContext;

class FullsaveTransTask {
public:
    virtual ~FullsaveTransTask();
    // Registers the listener of task type 64, which keeps the figures of the manager behind the
    // link (none: no figures); the transfer manager's result.
    virtual int init(Fullsave::ManagerLinkPtr manager) = 0;
    int init() { return init(nullptr); }
    // One file under the remote folder.
    virtual int upload(const std::wstring& localPath, int64_t parentId, int64_t size) = 0;
    // The named files of the folder row, in one call, under the folder's remote id.
    virtual int uploadSubFiles(const FullsaveLocalNode& folder, const std::map<std::wstring, int64_t>& files) = 0;

    // The process-wide instance, made on the first call for the context given then (no lock: the
    // first call comes from the backup manager's constructor).
    static FullsaveTransTask* getInstance(UserContext* context);
    static bool hasInstance();
    // Deletes the instance when it was made for that context (the backup manager that made it
    // goes; a later manager may serve another context).
    static void releaseInstance(UserContext* context);
};
