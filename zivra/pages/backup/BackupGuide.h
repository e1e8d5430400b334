#pragma once
// The two pages of the first-run backup guide, run as modal windows of the main window. The
// install page ends its modal loop with 1 when the user chose to set up a backup ("backupguide_ok")
// or closed it from the system menu, and with 8 when closed by its own button
// ("backupguide_close"); the upgrade page (shown once a backup has started) ends with 1 on any
// click.
#include "platform/dui/Dui.h"

namespace Vessa {

// What both pages share: the main window's paint manager, the skin folder of the UI language and
// the system close, which ends the modal loop with 1.
class BackupGuidePage : public DuiLib::WindowImplBase {
public:
    explicit BackupGuidePage(DuiLib::CPaintManagerUI* mainManager) : mainManager_(mainManager) {}
    LRESULT OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

protected:
    DuiLib::CDuiString GetSkinFolder() override;
    DuiLib::CPaintManagerUI* mainManager_;
};

class CBackupGuideInstall : public BackupGuidePage {
public:
    explicit CBackupGuideInstall(DuiLib::CPaintManagerUI* mainManager);
    void Notify(DuiLib::TNotifyUI& msg) override;

protected:
    LPCTSTR GetWindowClassName() const override { return L"DUI_CBACKLEAD_2_CLS_NAME"; }
    DuiLib::CDuiString GetSkinFile() override;
};

class CBackupGuideUpgrade : public BackupGuidePage {
public:
    explicit CBackupGuideUpgrade(DuiLib::CPaintManagerUI* mainManager);
    void Notify(DuiLib::TNotifyUI& msg) override;

protected:
    LPCTSTR GetWindowClassName() const override { return L"DUI_CBACKLEAD_1_CLS_NAME"; }
    DuiLib::CDuiString GetSkinFile() override;
};

}  // namespace Vessa
