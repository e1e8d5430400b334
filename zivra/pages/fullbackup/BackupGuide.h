#pragma once
// The two pages of the first-run backup guide, run as modal windows of the main window on its
// paint manager. The install page ends its modal loop with 1 when the user chose to set up a
// backup ("backupguide_ok") and with 8 when closed ("backupguide_close"); the upgrade page (shown
// when a backup task exists) ends with 1 on any click.
#include "platform/dui/Dui.h"

namespace Vessa {

class CBackupGuideInstall : public DuiLib::WindowImplBase {
public:
    explicit CBackupGuideInstall(DuiLib::CPaintManagerUI* mainManager);
    ~CBackupGuideInstall() override;
    void Notify(DuiLib::TNotifyUI& msg) override;

protected:
    LPCTSTR GetWindowClassName() const override { return L"VessaBackupGuideInstall"; }
    DuiLib::CDuiString GetSkinFolder() override;
    DuiLib::CDuiString GetSkinFile() override;

private:
    DuiLib::CPaintManagerUI* mainManager_;
};

class CBackupGuideUpgrade : public DuiLib::WindowImplBase {
public:
    explicit CBackupGuideUpgrade(DuiLib::CPaintManagerUI* mainManager);
    ~CBackupGuideUpgrade() override;
    void Notify(DuiLib::TNotifyUI& msg) override;

protected:
    LPCTSTR GetWindowClassName() const override { return L"VessaBackupGuideUpgrade"; }
    DuiLib::CDuiString GetSkinFolder() override;
    DuiLib::CDuiString GetSkinFile() override;

private:
    DuiLib::CPaintManagerUI* mainManager_;
};

}  // namespace Vessa
