/*
 * Implements the backup guide's two pages as a shared window base and two thin subclasses. The
 * base picks the skin folder and handles the system close, while each subclass names its skin file
 * and turns clicks into a Close code. That code is how a page reports the user's choice.
 */
#include "zivra/pages/backup/BackupGuide.h"

#include "zivra/ui_kit/LanguageHelper.h"

namespace Vessa {

DuiLib::CDuiString BackupGuidePage::GetSkinFolder() { return processLanguage().getSkinFolder().c_str(); }

LRESULT BackupGuidePage::OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    // Windows uses the low four bits of the command itself, so they are masked off before
    // comparing.
    if ((wParam & 0xFFF0) == SC_CLOSE) {
        bHandled = TRUE;
        Close(1);
        return 0;
    }
    return WindowImplBase::OnSysCommand(uMsg, wParam, lParam, bHandled);
}

CBackupGuideInstall::CBackupGuideInstall(DuiLib::CPaintManagerUI* mainManager)
    : BackupGuidePage(mainManager) {}

DuiLib::CDuiString CBackupGuideInstall::GetSkinFile() { return L"BackupGuide_2.xml"; }

void CBackupGuideInstall::Notify(DuiLib::TNotifyUI& msg) {
    // The sender is checked because its name is read next.
    if (msg.sType != DUI_MSGTYPE_CLICK || msg.pSender == nullptr) return;
    const DuiLib::CDuiString name = msg.pSender->GetName();
    if (name == L"backupguide_close") {
        Close(8);
    } else if (name == L"backupguide_ok") {
        Close(1);
    }
}

CBackupGuideUpgrade::CBackupGuideUpgrade(DuiLib::CPaintManagerUI* mainManager)
    : BackupGuidePage(mainManager) {}

DuiLib::CDuiString CBackupGuideUpgrade::GetSkinFile() { return L"BackupGuide_1.xml"; }

void CBackupGuideUpgrade::Notify(DuiLib::TNotifyUI& msg) {
    if (msg.sType == DUI_MSGTYPE_CLICK) Close(1);
}

}  // namespace Vessa
