#pragma once
// Works off the pending rows of the volumes' local tables while a run is active, on a diff thread
// of its own: each row goes to the remote executor, which creates, renames or moves the remote
// item or queues its upload in the backup's transfer group. The thread ends by itself once the
// manager is no longer running.
#include <memory>

#include "fullsave/engine/ManagerLink.h"

class FullsaveDbMgr;
class UserContext;

class FullsaveProcess {
public:
    virtual ~FullsaveProcess();
    // keep: only interrupt the thread; otherwise wait for it. Always 0.
    virtual int stop(bool keep) = 0;
    // resumeFailed: failed rows are re-armed and the group resumed before the first pass. 0.
    virtual int start(bool resumeFailed) = 0;
    // The group is opened again for batched additions before the next pass.
    virtual void reopenBatch() = 0;

    // manager: the link of the manager served, whose state tells whether to go on.
    static std::unique_ptr<FullsaveProcess> create(UserContext* context, FullsaveDbMgr* databases = nullptr,
                                                   Fullsave::ManagerLinkPtr manager = nullptr);
};
