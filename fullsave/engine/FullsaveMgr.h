#pragma once
// The one way into the full backup from outside the library: the main program's backup panel and
// the add-in IPC server define, start, pause, resume, restart and close the signed-in user's one
// backup task through it, read its progress and failed items and change its schedule. The
// engine's own parts reach the manager through it as well.
//
// The backup's uploads are the items of one transfer group of the signed-in context's transfer
// manager (kFullsaveGroupId, task type 64); the engine tells the windows about every change of the
// state or the figures with notification 242 (eight empty strings).
#include <cstdint>
#include <list>
#include <set>
#include <string>

#include "common/session/NotifyNumbers.h"
#include "fullsave/FullsaveExport.h"
#include "fullsave/db/FullsaveLocalNode.h"
#include "fullsave/engine/FullsaveTaskState.h"

class UserContext;

// The transfer group of the backup's uploads, and its task type.
extern FULLSAVE_API const wchar_t* const kFullsaveGroupId;
constexpr int kFullsaveTaskType = 64;

// The manager's states; the same numbers are stored as the task row's status (offline only in
// memory).
enum FullsaveState : int32_t {
    FULLSAVE_CLOSED = 0,
    FULLSAVE_RUNNING = 1,
    FULLSAVE_PAUSED = 2,
    FULLSAVE_FINISHED = 3,
    FULLSAVE_FINISHED_WITH_FAILURES = 4,
    FULLSAVE_OFFLINE = 5,
};

// Schedule types of the task row; the schedule text is "<day>_<hour>:<minute>".
enum FullsaveScheduleType : int {
    FULLSAVE_CONTINUOUS = 0,
    FULLSAVE_DAILY = 1,
    FULLSAVE_WEEKLY = 2,
    FULLSAVE_MONTHLY = 3,
};

class FULLSAVE_API FullsaveMgr {
public:
    FullsaveMgr();
    FullsaveMgr(const FullsaveMgr& other);
    FullsaveMgr& operator=(const FullsaveMgr& other);
    virtual ~FullsaveMgr();

    // keep: the scan and diff threads are only interrupted, not waited for. Always 0.
    virtual int stopBackup(bool keep) = 0;
    virtual int setBackupTask(const std::list<std::wstring>& selected, const std::list<std::wstring>& filtered,
                              const int& type, const std::wstring& schedule, const std::wstring& rootName) = 0;
    virtual int closeBackupTask() = 0;
    virtual int checkBackupTask() = 0;
    virtual int pauseBackupTask() = 0;
    virtual int resumeBackupTask() = 0;
    virtual int restartBackupTask() = 0;
    // limit -1: no limit. Always 0.
    virtual int getFailedList(std::list<FullsaveLocalNode>& nodes, int offset, int limit) = 0;
    virtual int ignoreFailedNode(const FullsaveLocalNode& node) = 0;
    virtual int ignoreFailedNodes(const std::list<FullsaveLocalNode>& nodes) = 0;
    // Never null; owned by the manager until releaseInstance. Read without a lock while the engine
    // writes it.
    virtual FullsaveTaskState* getBackupTaskInfo() = 0;
    // The task database's result; -1 when the task has no remote root.
    virtual int updateNextStartTime(std::wstring schedule, int64_t nextStartTime) = 0;
    virtual int selectNextStartTime(int64_t* nextStartTime) = 0;
    virtual void setPeriodChanged() = 0;
    virtual void setBackupType(bool continuous) = 0;
    virtual int getPathInfo(std::set<std::wstring>& selected, std::set<std::wstring>& filtered) = 0;
    virtual void setRootName(std::wstring name) = 0;
    virtual bool hasStarted() = 0;
    virtual std::wstring getProgress(std::wstring path) = 0;
    // A copy of the state record taken under the manager's figures lock, which the manager holds
    // while it rewrites the record's figures: a reader on another thread gets one consistent set
    // of counts, sizes and state, never half of an update.
    virtual FullsaveTaskState copyBackupTaskInfo() = 0;

    // The process-wide manager, made for the context on the first call (later calls ignore the
    // argument); its manager thread starts once it can be found. Null when memory runs out.
    static FullsaveMgr* getInstance(UserContext* context);
    // Deletes the manager (the engine's threads stop finding it first); nothing when there is none.
    static void releaseInstance();
    // Whether a manager exists now.
    static bool hasInstance();

    static FullsaveMgr* instance_;
};
