#pragma once
// The two pages of the first-run backup guide, run as modal windows of the main window on its
// paint manager. The install page ends its modal loop with 1 when the user chose to set up a
// backup ("backupguide_ok") and with 8 when closed ("backupguide_close"); the upgrade page (shown
// when a backup task exists) ends with 1 on any click.
#include "platform/dui/Dui.h"

namespace Vessa {

// What both pages share: the main window's paint manager and the skin folder.
class BackupGuidePage : public DuiLib::WindowImplBase {
public:
    explicit BackupGuidePage(DuiLib::CPaintManagerUI* mainManager) : mainManager_(mainManager) {}

protected:
    DuiLib::CDuiString GetSkinFolder() override;
    DuiLib::CPaintManagerUI* mainManager_;
};

class CBackupGuideInstall : public BackupGuidePage {
public:
    explicit CBackupGuideInstall(DuiLib::CPaintManagerUI* mainManager);
    void Notify(DuiLib::TNotifyUI& msg) override;

protected:
    LPCTSTR GetWindowClassName() const override { return L"VessaBackupGuideInstall"; }
    DuiLib::CDuiString GetSkinFile() override;
};

class CBackupGuideUpgrade : public BackupGuidePage {
public:
    explicit CBackupGuideUpgrade(DuiLib::CPaintManagerUI* mainManager);
    void Notify(DuiLib::TNotifyUI& msg) override;

protected:
    LPCTSTR GetWindowClassName() const override { return L"VessaBackupGuideUpgrade"; }
    DuiLib::CDuiString GetSkinFile() override;
};

}  // namespace Vessa
