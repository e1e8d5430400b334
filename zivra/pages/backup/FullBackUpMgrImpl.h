/*
 * Declares the panel in which click keys, engine calls and the skin's controls meet: executeFunc
 * looks a key up in handlers_ and calls the member function found there, while initPage and
 * refreshPanel write the engine's state into the controls.
 */
#pragma once
// The full-backup panel over the main window's skin.
#include <cstdint>
#include <map>
#include <string>

#include "fullsave/engine/FullsaveTaskState.h"
#include "zivra/pages/backup/FullBackUpMgr.h"

class FullsaveMgr;

namespace Vessa {

class CRoundGifUI;

class FullBackUpMgrImpl : public FullBackUpMgr {
public:
    FullBackUpMgrImpl(UserContext* userContext, DuiLib::CPaintManagerUI* paintManager);
    ~FullBackUpMgrImpl() override;
    FullBackUpMgrImpl(const FullBackUpMgrImpl&) = delete;
    FullBackUpMgrImpl& operator=(const FullBackUpMgrImpl&) = delete;

    void initPage() override;
    void showBackupError(int errorCode) override;
    void executeFunc(const std::wstring& key, DuiLib::TNotifyUI& msg) override;
    void updateProgress() override;
    void updateFailedCount(int count) override;
    int closeBackupTask() override;
    int pauseBackupTask() override;
    int resumeBackupTask() override;
    int restartBackupTask() override;
    int setNextStartTime(BackupSchedule schedule) override;
    void showNextTime() override;
    void notifyPeriodChanged() override;
    void setEngineFlag(bool continuous) override;
    int stopAll() override;

    // The task id of the last state record the panel showed; -1 before the first.
    int64_t taskId() const { return taskId_; }

private:
    using Handler = void (FullBackUpMgrImpl::*)(DuiLib::TNotifyUI&);

    // Null without a user context, so each use has to test it.
    FullsaveMgr* engine();
    void refreshPanel(const FullsaveTaskState& state);
    // The folder chooser, modal over the main window.
    void openChooser(int mode);

    void startClick(DuiLib::TNotifyUI& msg);
    void OnRetractClick(DuiLib::TNotifyUI& msg);
    void SetBackUpTask(DuiLib::TNotifyUI& msg);
    void onCloseClick(DuiLib::TNotifyUI& msg);
    void onFailedClick(DuiLib::TNotifyUI& msg);
    void onRemotePathClick(DuiLib::TNotifyUI& msg);

    UserContext* userContext_;
    // Filled once in the constructor; empty when there was no paint manager, which makes
    // executeFunc ignore every key.
    std::map<std::wstring, Handler> handlers_;
    // Borrowed, never deleted here. The click handlers return at once when it is null.
    DuiLib::CPaintManagerUI* paintManager_;
    // Null when the skin has no such control, so it is tested before use.
    CRoundGifUI* circle_ = nullptr;
    int64_t taskId_ = -1;
};

}  // namespace Vessa
