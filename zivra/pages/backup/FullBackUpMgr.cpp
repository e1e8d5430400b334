/*
 * Drives the full-backup panel: it looks up the skin's controls by name, fills them from a copy of
 * the engine's state and turns button clicks into engine calls or modal windows. A click arrives
 * in executeFunc as a key, which handlers_ maps to a member function. A refresh runs from
 * updateProgress through initPage to refreshPanel, where makeBackupPanelView works out what to
 * show. The engine is fetched anew through engine() for each operation and is null without a user
 * context. g_panel holds the shared panel, and deleting a panel also releases the engine.
 */
#include <string>

#include "common/foundation/CLogAssist.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/ScopeTrace.h"
#include "common/session/NotifyMgr.h"
#include "common/session/NotifyMsg.h"
#include "common/session/NotifyNumbers.h"
#include "common/session/UserContext.h"
#include "common/session/UserInfoMgr.h"
#include "fullsave/engine/FullsaveMgr.h"
#include "platform/text/Text.h"
#include "zivra/controls/NoticeFrame.h"
#include "zivra/controls/NoticeMgr.h"
#include "zivra/controls/SimpleNoticeFrame.h"
#include "zivra/pages/backup/BackupTexts.h"
#include "zivra/pages/backup/FullBackUpErrorDialog.h"
#include "zivra/pages/backup/FullBackUpMgrImpl.h"
#include "zivra/pages/backup/FullBackUpTreeDialog.h"
#include "zivra/ui_kit/CRoundGifUI.h"
#include "zivra/ui_kit/ErrorConfMgr.h"
#include "zivra/ui_kit/LanguageHelper.h"
#include "zivra/ui_kit/TimeValue.h"

namespace Vessa {

namespace {

const char kModule[] = "FullBackUp";
constexpr int kChinese = 2052;
// DuiLib's dialog style: popup, visible, caption, system menu, clip children and siblings.
constexpr DWORD kDialogStyle = 0x96C80000;
constexpr DWORD kDialogExStyle = 0x100;
constexpr DWORD kErrorListStyle = 0x80B;

// Set by getInstance and cleared by the destructor, so a call after the panel's deletion builds a
// new one instead of returning a dangling pointer. Nothing locks it, which is why calls must stay
// on one thread.
FullBackUpMgr* g_panel = nullptr;

std::wstring T(const wchar_t* key) { return processLanguage().getCommonText(key); }

DuiLib::CControlUI* find(DuiLib::CPaintManagerUI* manager, const wchar_t* name) {
    return manager != nullptr ? manager->FindControl(name) : nullptr;
}

// Hidden, given its text, shown again: the label measures the new text at once.
void showText(DuiLib::CControlUI* control, const std::wstring& text) {
    control->SetVisible(false);
    control->SetText(text.c_str());
    control->SetVisible(true);
}

}  // namespace

// The word order depends on the language: for id 2052 the device name comes first with nothing
// between, otherwise the folder word comes first and a blank follows. With device "PC1" and the
// word "Backup" that gives "PC1Backup" or "Backup PC1". The folder chooser builds its default
// cloud name with this function too, so both agree.
std::wstring backupRootName(const std::wstring& deviceName, int languageId) {
    if (languageId == kChinese) return deviceName + T(L"myspace_backup_folder_name");
    return T(L"myspace_backup_folder_name") + L" " + deviceName;
}

FullBackUpMgr* FullBackUpMgr::getInstance(UserContext* userContext, DuiLib::CPaintManagerUI* paintManager) {
    if (g_panel == nullptr) g_panel = new FullBackUpMgrImpl(userContext, paintManager);
    return g_panel;
}

FullBackUpMgrImpl::FullBackUpMgrImpl(UserContext* userContext, DuiLib::CPaintManagerUI* paintManager)
    : userContext_(userContext), paintManager_(paintManager) {
    // Without a paint manager the constructor stops here: handlers_ stays empty, so executeFunc
    // ignores every key, and the engine is not told the root name.
    if (paintManager_ == nullptr) return;
    circle_ = dynamic_cast<CRoundGifUI*>(paintManager_->FindControl(L"fullBackup_roundprogress"));
    // The first handler entered for a key holds.
    const std::pair<const wchar_t*, Handler> handlers[] = {
        {L"start_click", &FullBackUpMgrImpl::startClick},
        {L"roundprogress_click", &FullBackUpMgrImpl::OnRetractClick},
        {L"setTask_click", &FullBackUpMgrImpl::SetBackUpTask},
        {L"close_click", &FullBackUpMgrImpl::onCloseClick},
        {L"failed_count_click", &FullBackUpMgrImpl::onFailedClick},
        {L"failed_des_click", &FullBackUpMgrImpl::onFailedClick},
        {L"remotePath_click", &FullBackUpMgrImpl::onRemotePathClick},
    };
    for (const auto& entry : handlers) handlers_.emplace(entry.first, entry.second);
    UserInfoMgr* user = userContext_ != nullptr ? userContext_->getUserInfoMgr() : nullptr;
    FullsaveMgr* backup = engine();
    if (user != nullptr && backup != nullptr)
        backup->setRootName(backupRootName(user->getDeviceName(), processLanguage().languageId));
}

FullBackUpMgrImpl::~FullBackUpMgrImpl() {
    // The engine goes first, while the members are still set. g_panel is cleared only when it
    // points at this object, so deleting a separately built panel leaves the shared one in place.
    FullsaveMgr::releaseInstance();
    circle_ = nullptr;
    paintManager_ = nullptr;
    userContext_ = nullptr;
    if (g_panel == this) g_panel = nullptr;
}

// Fetched at each use rather than kept in a member, so no pointer outlives releaseInstance. Null
// without a user context; callers test for it.
FullsaveMgr* FullBackUpMgrImpl::engine() {
    return userContext_ != nullptr ? FullsaveMgr::getInstance(userContext_) : nullptr;
}

void FullBackUpMgrImpl::initPage() {
    FullsaveMgr* backup = engine();
    if (paintManager_ == nullptr || backup == nullptr) return;
    const FullsaveTaskState state = backup->copyBackupTaskInfo();
    DuiLib::CControlUI* haveTask = find(paintManager_, L"fullBackup_haveTask");
    DuiLib::CControlUI* noTask = find(paintManager_, L"fullBackup_noTask");
    // A state of 0 means there is no task. The no-task view is also the fallback when the skin
    // lacks one of the two containers.
    if (haveTask != nullptr && noTask != nullptr && state.state != 0) {
        haveTask->SetVisible(true);
        noTask->SetVisible(false);
        refreshPanel(state);
        return;
    }
    if (noTask != nullptr) noTask->SetVisible(true);
    if (haveTask != nullptr) haveTask->SetVisible(false);
}

void FullBackUpMgrImpl::updateProgress() { initPage(); }

void FullBackUpMgrImpl::showBackupError(int errorCode) {
    if (paintManager_ == nullptr) return;
    ErrorConfMgr* errors = ErrorConfMgr::getInstance();
    // The line is put together as heading, cause label and description, then a proposal label with
    // the advice. An empty advice drops its label too, and without an ErrorConfMgr the text ends
    // after the cause label.
    std::wstring text = T(L"backUpError_Create") + T(L"backUpError_Cause") + L" ";
    if (errors != nullptr) {
        text += errors->getDescription(errorCode);
        const std::wstring advice = errors->getAdvice(errorCode);
        if (!advice.empty()) text += L" " + T(L"backUpError_Propose") + L" " + advice;
    }
    SimpleNoticeFrame strip(paintManager_);
    strip.show(text, 4);
}

void FullBackUpMgrImpl::executeFunc(const std::wstring& key, DuiLib::TNotifyUI& msg) {
    const auto handler = handlers_.find(key);
    // Returning before the log line keeps notifications without a handler out of the log.
    if (handler == handlers_.end()) return;
    CLogAssist::WriteLog("Vessa::FullBackUpMgrImpl::executeFunc", __LINE__, kModule, loglevel::kEvent, 0,
                         "executeFunc %s", zplat::wideToUtf8(key).c_str());
    (this->*handler->second)(msg);
}

void FullBackUpMgrImpl::updateFailedCount(int count) {
    if (DuiLib::CControlUI* failed = find(paintManager_, L"fullBackup_failed_count"))
        failed->SetText(std::to_wstring(count).c_str());
}

// Like the four commands after it, this passes the engine's own result through and answers -1 when
// there is no engine to ask.
int FullBackUpMgrImpl::closeBackupTask() {
    FullsaveMgr* backup = engine();
    return backup != nullptr ? backup->closeBackupTask() : -1;
}

int FullBackUpMgrImpl::pauseBackupTask() {
    FullsaveMgr* backup = engine();
    return backup != nullptr ? backup->pauseBackupTask() : -1;
}

int FullBackUpMgrImpl::resumeBackupTask() {
    FullsaveMgr* backup = engine();
    return backup != nullptr ? backup->resumeBackupTask() : -1;
}

int FullBackUpMgrImpl::restartBackupTask() {
    FullsaveMgr* backup = engine();
    return backup != nullptr ? backup->restartBackupTask() : -1;
}

int FullBackUpMgrImpl::setNextStartTime(BackupSchedule schedule) {
    FullsaveMgr* backup = engine();
    return backup != nullptr ? backup->updateNextStartTime(schedule.text, schedule.nextStartTime) : -1;
}

void FullBackUpMgrImpl::showNextTime() {
    DuiLib::CControlUI* next = find(paintManager_, L"fullBackup_nextTime");
    FullsaveMgr* backup = engine();
    if (next == nullptr || backup == nullptr) return;
    // -1 stands for no known next start and is shown as "--". It is set again on a failed query,
    // in case the engine wrote to the variable before failing.
    int64_t nextStart = -1;
    if (backup->selectNextStartTime(&nextStart) != 0) nextStart = -1;
    showText(next, nextStart == -1 ? L"--" : formatTimeText(0, nextStart, processLanguage().languageId));
}

void FullBackUpMgrImpl::notifyPeriodChanged() {
    if (FullsaveMgr* backup = engine()) backup->setPeriodChanged();
}

void FullBackUpMgrImpl::setEngineFlag(bool continuous) {
    if (FullsaveMgr* backup = engine()) backup->setBackupType(continuous);
}

int FullBackUpMgrImpl::stopAll() {
    // No engine was ever made: nothing runs, and none is made now at shutdown.
    if (!FullsaveMgr::hasInstance()) return 0;
    FullsaveMgr* backup = engine();
    return backup != nullptr ? backup->stopBackup(false) : 0;
}

void FullBackUpMgrImpl::refreshPanel(const FullsaveTaskState& state) {
    // Kept for onRemotePathClick, and stored even when a missing control ends the refresh below.
    taskId_ = state.remote_id;
    DuiLib::CControlUI* close = find(paintManager_, L"fullBackup_close");
    DuiLib::CControlUI* setTask = find(paintManager_, L"fullBackup_setTask");
    DuiLib::CControlUI* stateDes = find(paintManager_, L"fullBackup_state_des");
    DuiLib::CControlUI* result = find(paintManager_, L"fullBackup_state_result");
    DuiLib::CControlUI* failedCount = find(paintManager_, L"fullBackup_failed_count");
    DuiLib::CControlUI* failedDes = find(paintManager_, L"fullBackup_failed_des");
    DuiLib::CControlUI* count = find(paintManager_, L"fullBackup_backupCount");
    DuiLib::CControlUI* usedTime = find(paintManager_, L"fullBackup_usedTime");
    DuiLib::CControlUI* remotePath = find(paintManager_, L"fullBackup_remotePath");
    DuiLib::CControlUI* newTime = find(paintManager_, L"fullBackup_newTime");
    // All ten controls must exist before one is touched; a skin lacking any of them leaves the
    // panel as it was rather than half filled.
    for (DuiLib::CControlUI* control :
         {close, setTask, stateDes, result, failedCount, failedDes, count, usedTime, remotePath, newTime}) {
        if (control == nullptr) return;
    }
    const std::wstring root = state.root_name.str();
    showText(remotePath, root.empty() ? L"--" : T(L"common_file_dialog_default_myfile_name") + L"\\" + root);
    showText(newTime, state.cur_start_time == 0
                          ? L"--"
                          : formatTimeText(0, state.cur_start_time, processLanguage().languageId));
    showNextTime();

    if (circle_ != nullptr) circle_->SetToolTip(L"");
    stateDes->SetText(L"");
    for (DuiLib::CControlUI* control : {result, count, usedTime, failedCount}) control->SetVisible(false);
    failedDes->SetVisible(false);
    failedDes->SetEnabled(false);
    remotePath->SetEnabled(true);

    // initPage reads the state afresh and comes back here only for a state other than 0, so this
    // cannot loop on the same record.
    if (state.state == 0) initPage();
    const BackupPanelView view = makeBackupPanelView(state);
    // Both buttons are switched together, and only when one differs from the wanted state. A
    // buttonsEnabled other than 1 or 0 leaves them as they are.
    if (view.buttonsEnabled == 1 && (!close->IsEnabled() || !setTask->IsEnabled())) {
        close->SetEnabled(true);
        setTask->SetEnabled(true);
    } else if (view.buttonsEnabled == 0 && (close->IsEnabled() || setTask->IsEnabled())) {
        close->SetEnabled(false);
        setTask->SetEnabled(false);
    }
    remotePath->SetEnabled(view.remotePathEnabled);
    if (view.resultShown) result->SetVisible(true);
    if (view.countShown) {
        count->SetText(view.countText.c_str());
        count->SetVisible(true);
    }
    if (view.timeShown) {
        usedTime->SetText(view.timeText.c_str());
        usedTime->SetVisible(true);
    }
    if (view.failedCountShown) {
        failedCount->SetEnabled(true);
        failedCount->SetText(view.failedCountText.c_str());
        failedCount->SetVisible(true);
    }
    if (view.descShown) {
        failedDes->SetToolTip(view.descTooltip.c_str());
        failedDes->SetText(view.descText.c_str());
        failedDes->SetVisible(true);
        failedDes->SetEnabled(view.descEnabled);
    }

    if (circle_ != nullptr) {
        // Percent to degrees, cut down to a whole number: 50 gives 180, and 33 gives 118.8 and so
        // 118. A negative angle leaves the drawn one alone, and an unchanged one saves the
        // repaint.
        const int angle = static_cast<int>(static_cast<double>(view.circlePercent) * 3.6);
        if (angle != circle_->getAngle() && angle >= 0) {
            circle_->setAngle(angle);
            circle_->Invalidate();
        }
        circle_->setStatus(view.circleStatus);
        circle_->SetToolTip(view.circleTooltip.c_str());
    }
    stateDes->SetText(view.stateText.c_str());
    stateDes->SetToolTip(view.stateText.c_str());
}

// Callers must have checked paintManager_. Mode 0 leads through the cloud page for a new task, 1
// changes the folders of an existing one. The chooser lives on this stack frame, which ShowModal
// holds until the window is closed; it refreshes the panel itself on finishing.
void FullBackUpMgrImpl::openChooser(int mode) {
    HWND parent = paintManager_->GetPaintWindow();
    FullBackUpTreeDialog chooser(userContext_, parent, mode);
    const RECT none{0, 0, 0, 0};
    if (chooser.Create(parent, L"FullBackUpTreeDialog", kDialogStyle, kDialogExStyle, none) == nullptr)
        return;
    chooser.CenterWindow();
    chooser.ShowModal();
}

void FullBackUpMgrImpl::startClick(DuiLib::TNotifyUI&) {
    if (paintManager_ == nullptr) return;
    CScopeTrace trace(kModule, "startClick");
    FullsaveMgr* backup = engine();
    // A task id of -1, or no engine, opens the chooser for a new task; any other id opens it as a
    // change of that task.
    const int64_t task = backup != nullptr ? backup->copyBackupTaskInfo().remote_id : -1;
    openChooser(task != -1 ? 1 : 0);
}

void FullBackUpMgrImpl::SetBackUpTask(DuiLib::TNotifyUI&) {
    if (paintManager_ == nullptr) return;
    CScopeTrace trace(kModule, "SetBackUpTask");
    openChooser(1);
}

void FullBackUpMgrImpl::OnRetractClick(DuiLib::TNotifyUI& msg) {
    if (paintManager_ == nullptr) return;
    CScopeTrace trace(kModule, "OnRetractClick");
    // Only the circle itself may trigger this, since what the click does is read from the circle's
    // current status.
    if (msg.pSender == nullptr || msg.pSender->GetName() != L"fullBackup_roundprogress" || circle_ == nullptr)
        return;
    const int status = circle_->getStatus();
    FullsaveMgr* backup = engine();
    if (status == 5 || backup == nullptr) return;
    bool paused = false;
    switch (status) {
        case 1:
            backup->resumeBackupTask();
            break;
        case 2:
            backup->pauseBackupTask();
            paused = true;
            break;
        case 0:
        case 3:
        case 4:
            backup->restartBackupTask();
            break;
        default:
            break;
    }
    DuiLib::CControlUI* stateDes = find(paintManager_, L"fullBackup_state_des");
    const std::wstring tooltip =
        T(paused ? L"backup_state_pause_description_tooltip" : L"backup_button_state_backup_tooltip");
    const std::wstring text =
        T(paused ? L"backup_state_pause_description" : L"backup_button_state_backup_text");
    circle_->SetToolTip(tooltip.c_str());
    if (stateDes != nullptr) stateDes->SetText(text.c_str());
    circle_->setStatus(paused ? 2 : 1);
}

void FullBackUpMgrImpl::onCloseClick(DuiLib::TNotifyUI&) {
    if (paintManager_ == nullptr) return;
    NoticeMgr notices(paintManager_->GetPaintWindow(), userContext_);
    // The answer is a static member shared by all notices, so it is cleared first: a yes left from
    // an earlier question would otherwise close the task when this one is dismissed.
    NoticeFrame::answer_ = false;
    notices.showNotice(1, 2, 1, false, false, false, L"", L"msg_fullbackup_closetips");
    if (NoticeFrame::answer_) closeBackupTask();
}

void FullBackUpMgrImpl::onFailedClick(DuiLib::TNotifyUI&) {
    if (paintManager_ == nullptr) return;
    HWND parent = paintManager_->GetPaintWindow();
    FullBackUpErrorDialog failures(userContext_);
    const RECT none{0, 0, 0, 0};
    if (failures.Create(parent, L"FullBackUpErrorDialog", kErrorListStyle, kDialogExStyle, none) == nullptr)
        return;
    failures.CenterWindow();
    failures.ShowModal();
}

void FullBackUpMgrImpl::onRemotePathClick(DuiLib::TNotifyUI&) {
    if (paintManager_ == nullptr || userContext_ == nullptr) return;
    // taskId_ is the id from the last refresh and goes as decimal text; it is still "-1" when
    // refreshPanel has not yet run.
    if (NotifyMgr* notify = userContext_->getNotifyMgr())
        notify->notify(NotifyMsg(NOTIFY_MSG_SHOW_IN_MYFILES, std::to_wstring(taskId_), L"", L"computer", L"",
                                 L"", L"", L"", L""));
}

}  // namespace Vessa
