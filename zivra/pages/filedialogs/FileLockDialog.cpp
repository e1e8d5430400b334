/*
 * Runs two small modal dialogs over a copied file record, one sending a lock and the other a
 * release request. The base class finds the shared controls and shows the name, and the close
 * controls are recognised by the pointers it stored, so InitWindow has to run before clicks are
 * handled. An OK click calls the team-space manager inside Notify, puts its answer in lockResult
 * and then closes, so the answer is there when the modal run ends.
 */
#include "zivra/pages/filedialogs/FileLockDialog.h"

#include <string>

#include "common/resources/TeamspaceResMgr.h"
#include "common/session/UserContext.h"
#include "zivra/controls/CaptionHitTest.h"
#include "zivra/ui_kit/LanguageHelper.h"

namespace Vessa {

using namespace DuiLib;

// ---- what both share ----

FileLockDialogBase::FileLockDialogBase(UserContext* userContext, const FILE_DIR_INFO& node)
    : userContext_(userContext), node_(node) {}

// The controls belong to the paint manager, so the pointers are dropped here and not deleted.
FileLockDialogBase::~FileLockDialogBase() {
    closeIconButton_ = closeButton_ = okButton_ = nameLabel_ = nullptr;
}

CDuiString FileLockDialogBase::GetSkinFolder() { return processLanguage().getSkinFolder().c_str(); }

LRESULT FileLockDialogBase::OnNcHitTest(UINT, WPARAM, LPARAM lParam, BOOL& bHandled) {
    bHandled = TRUE;
    return passiveCaptionHitTest(GetHWND(), m_PaintManager, lParam);
}

// All four pointers are stored before the check, so a false return can still leave some of them
// set. The label is written only when everything exists and showName holds: a.txt then appears as
// “a.txt”.
bool FileLockDialogBase::findCommon(const wchar_t* closeIcon, const wchar_t* close, const wchar_t* ok,
                                    const wchar_t* name, bool showName) {
    closeIconButton_ = m_PaintManager.FindControl(closeIcon);
    closeButton_ = m_PaintManager.FindControl(close);
    okButton_ = m_PaintManager.FindControl(ok);
    nameLabel_ = m_PaintManager.FindControl(name);
    if (closeIconButton_ == nullptr || closeButton_ == nullptr || okButton_ == nullptr ||
        nameLabel_ == nullptr || !showName)
        return false;
    const std::wstring quoted = L"\u201C" + node_.name + L"\u201D";
    nameLabel_->SetText(quoted.c_str());
    nameLabel_->SetToolTip(quoted.c_str());
    return true;
}

// The null test matters: a control that was not found leaves a null pointer, which a null sender
// would otherwise match.
bool FileLockDialogBase::isClose(CControlUI* sender) const {
    return sender != nullptr && (sender == closeIconButton_ || sender == closeButton_);
}

// ---- the lock ----

FileLockDialog::FileLockDialog(UserContext* userContext, const FILE_DIR_INFO& node)
    : FileLockDialogBase(userContext, node) {}

FileLockDialog::~FileLockDialog() { periodCombo_ = nullptr; }

LPCTSTR FileLockDialog::GetWindowClassName() const { return L"FileLockDialog"; }
CDuiString FileLockDialog::GetSkinFile() { return L"FileLockDialog.xml"; }

void FileLockDialog::InitWindow() {
    periodCombo_ = dynamic_cast<CComboUI*>(m_PaintManager.FindControl(L"filelockDialog_ComboTime"));
    // The combo's presence goes in as showName, so a skin without it gets neither a name nor a
    // preselected period, and expireType_ keeps its initial 1.
    if (!findCommon(L"filelock_close_icon_btn", L"filelock_close_btn", L"filelock_ok_btn", L"filelock_name",
                    periodCombo_ != nullptr))
        return;
    periodCombo_->SelectItem(0);
    expireType_ = periodCombo_->GetCurSel() + 1;
}

void FileLockDialog::Notify(TNotifyUI& msg) {
    // Every notification from the combo re-reads the selection, whatever its type, so the OK
    // branch finds expireType_ current. Row 2 gives 3.
    if (msg.pSender != nullptr && periodCombo_ != nullptr && msg.pSender == periodCombo_)
        expireType_ = periodCombo_->GetCurSel() + 1;
    if (msg.sType == DUI_MSGTYPE_CLICK && msg.pSender != nullptr) {
        if (isClose(msg.pSender)) {
            Close(1);
        } else if (msg.pSender->GetName() == L"filelock_ok_btn") {
            // Without a context or manager nothing is sent and lockResult stays 0, yet the dialog
            // closes all the same.
            TeamspaceResMgr* spaces = userContext_ != nullptr ? userContext_->getTeamspaceResMgr() : nullptr;
            std::wstring name = node_.name;
            if (spaces != nullptr)
                lockResult = spaces->Lockedfile(node_.ownedBy, node_.parent, node_.id, name,
                                                static_cast<int64_t>(expireType_));
            Close(1);
        }
    }
    WindowImplBase::Notify(msg);
}

// ---- the release request ----

FileApplyLockDialog::FileApplyLockDialog(UserContext* userContext, const FILE_DIR_INFO& node)
    : FileLockDialogBase(userContext, node) {}

FileApplyLockDialog::~FileApplyLockDialog() = default;

LPCTSTR FileApplyLockDialog::GetWindowClassName() const { return L"FileApplyLockDialog"; }
CDuiString FileApplyLockDialog::GetSkinFile() { return L"FileApplyLockDialog.xml"; }

void FileApplyLockDialog::InitWindow() {
    findCommon(L"fileapplylock_close_icon_btn", L"fileapplylock_close_btn", L"fileapplylock_ok_btn",
               L"fileapplylock_name", true);
}

void FileApplyLockDialog::Notify(TNotifyUI& msg) {
    if (msg.sType == DUI_MSGTYPE_CLICK && msg.pSender != nullptr) {
        if (isClose(msg.pSender)) {
            Close(1);
        } else if (msg.pSender->GetName() == L"fileapplylock_ok_btn") {
            // Same rule as for the lock: the answer is stored before Close, and a missing manager
            // leaves 0.
            TeamspaceResMgr* spaces = userContext_ != nullptr ? userContext_->getTeamspaceResMgr() : nullptr;
            if (spaces != nullptr) lockResult = spaces->askLockedfile(node_.ownedBy, node_.parent, node_.id);
            Close(1);
        }
    }
    WindowImplBase::Notify(msg);
}

}  // namespace Vessa
