#pragma once
// The two lock dialogs over one cloud file: Vessa::FileLockDialog locks it for the period chosen
// in "filelockDialog_ComboTime" (1-based, in the server's order: 2 hours, a day, a week);
// Vessa::FileApplyLockDialog asks whoever holds the lock to release it. Both leave the server's
// answer in lockResult for the opener (lock: 1 locked; release request: 1 sent, -1 one is
// already waiting). The opener creates the window, runs it modally, reads lockResult and deletes
// the dialog.
#include "cloudwire/model/FileItem.h"
#include "platform/dui/Dui.h"

class UserContext;

namespace Vessa {

class FileLockDialogBase : public DuiLib::WindowImplBase {
public:
    FileLockDialogBase(UserContext* userContext, const FILE_DIR_INFO& node);
    ~FileLockDialogBase() override;

    LRESULT OnNcHitTest(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

    int lockResult = 0;

protected:
    DuiLib::CDuiString GetSkinFolder() override;
    // Finds the four common controls by these names; true when all exist. The name label shows the
    // file's name in quotation marks, also as its tooltip.
    bool findCommon(const wchar_t* closeIcon, const wchar_t* close, const wchar_t* ok, const wchar_t* name,
                    bool showName);
    bool isClose(DuiLib::CControlUI* sender) const;

    UserContext* userContext_;
    FILE_DIR_INFO node_;
    DuiLib::CControlUI* closeIconButton_ = nullptr;
    DuiLib::CControlUI* closeButton_ = nullptr;
    DuiLib::CControlUI* okButton_ = nullptr;
    DuiLib::CControlUI* nameLabel_ = nullptr;
};

class FileLockDialog : public FileLockDialogBase {
public:
    FileLockDialog(UserContext* userContext, const FILE_DIR_INFO& node);
    ~FileLockDialog() override;

    void InitWindow() override;
    void Notify(DuiLib::TNotifyUI& msg) override;

    int expireType() const { return expireType_; }

protected:
    LPCTSTR GetWindowClassName() const override;
    DuiLib::CDuiString GetSkinFile() override;

private:
    DuiLib::CComboUI* periodCombo_ = nullptr;
    int expireType_ = 1;
};

class FileApplyLockDialog : public FileLockDialogBase {
public:
    FileApplyLockDialog(UserContext* userContext, const FILE_DIR_INFO& node);
    ~FileApplyLockDialog() override;

    void InitWindow() override;
    void Notify(DuiLib::TNotifyUI& msg) override;

protected:
    LPCTSTR GetWindowClassName() const override;
    DuiLib::CDuiString GetSkinFile() override;
};

}  // namespace Vessa
