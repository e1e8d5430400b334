#pragma once
// Brings the volumes' local tables up to date with the disk before and during a run, on a scan
// thread of its own: applies a pending change of the task's paths, walks new fixed volumes in
// full, otherwise reads the journal of the volumes already walked (walking a volume in full when
// its journal cannot answer), and walks new network volumes last.
#include <memory>

#include "fullsave/engine/ManagerLink.h"

class FullsaveDbMgr;
class UserContext;

class FullsaveScan {
public:
    virtual ~FullsaveScan();
    // 0 when a scan thread runs (also when one ran already); the task row's failure, or -1 when
    // the task has no remote root.
    virtual int start() = 0;
    // keep: only interrupt the thread; otherwise wait for it. Always 0.
    virtual int stop(bool keep) = 0;
    virtual bool isRunning() = 0;
    // The filter follows moved folders and reads the stored paths again.
    virtual void reloadPaths() = 0;

    // databases null: the process-wide manager's. manager: the link of the manager served, asked
    // to look at the task again when a path leaves it.
    static std::unique_ptr<FullsaveScan> create(UserContext* context, FullsaveDbMgr* databases = nullptr,
                                                Fullsave::ManagerLinkPtr manager = nullptr);
};
