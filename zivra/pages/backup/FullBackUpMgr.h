#pragma once
// Vessa::FullBackUpMgr: the full-backup panel of the main window. It owns no backup state: every
// figure it shows is read from the backup engine's state record at each refresh, and every
// command it gives is one call of the engine. It runs on the UI thread only.
//
// The order of the operations is part of the interface.
#include <cstdint>
#include <string>

#include "platform/dui/Dui.h"

class UserContext;

namespace Vessa {

// The backup schedule the settings window stores: the schedule text ("_<hour>:<minute>", empty
// for a continuous backup) and the next start in Unix seconds.
struct BackupSchedule {
    std::wstring text;
    int64_t nextStartTime = 0;
};

class FullBackUpMgr {
public:
    virtual ~FullBackUpMgr() = default;
    // Shows the panel with or without a backup task, from the engine's state.
    virtual void initPage() = 0;
    // The main window's failure strip for a task the folder chooser could not set up.
    virtual void showBackupError(int errorCode) = 0;
    // Runs the handler the panel registered for the key (the control's name without
    // "fullBackup_", "_" and the notification type); a key without a handler does nothing.
    virtual void executeFunc(const std::wstring& key, DuiLib::TNotifyUI& msg) = 0;
    // Refreshes the panel from the engine's state (notification 242).
    virtual void updateProgress() = 0;
    virtual void updateFailedCount(int count) = 0;
    // The engine's commands; each answers the engine's result.
    virtual int closeBackupTask() = 0;
    virtual int pauseBackupTask() = 0;
    virtual int resumeBackupTask() = 0;
    virtual int restartBackupTask() = 0;
    virtual int setNextStartTime(BackupSchedule schedule) = 0;
    // The next start time label (notification 244).
    virtual void showNextTime() = 0;
    virtual void notifyPeriodChanged() = 0;
    // True: the engine backs up continuously (task type 0); false: on its schedule (type 1).
    virtual void setEngineFlag(bool continuous) = 0;
    // Stops the engine's scan and diff threads; the main window calls it first at shutdown.
    virtual int stopAll() = 0;

    // The process-wide panel, made by the first call with its arguments (later calls ignore
    // them); the main window deletes it at shutdown.
    static FullBackUpMgr* getInstance(UserContext* userContext, DuiLib::CPaintManagerUI* paintManager);
};

}  // namespace Vessa
