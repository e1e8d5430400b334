// The backup pages' recording stand-ins, for the main window's tests and the other pages' tests
// (the program and the backup pages' own tests link the real pages, whose objects come first):
// the panel records every call, and the two guide pages are a window with one button each.
#include <string>

#include "platform/text/Text.h"
#include "zivra/pages/backup/BackupGuide.h"
#include "zivra/pages/backup/FullBackUpMgr.h"
#include "zivra/testkit/fakes/ShellFakes.h"
#include "zivra/testkit/fakes/StandInPage.h"

namespace Vessa {

namespace {

using zivratest::recordCall;

// Calls that return nothing go straight to record, while those with a result go through answer, so
// a caller sees each backup task operation succeed with 0.
class StandInFullBackup : public zivratest::StandInPage<FullBackUpMgr> {
public:
    using InterfaceType = FullBackUpMgr;
    explicit StandInFullBackup(const char* name) : StandInPage(name) {}
    void initPage() override { record("initPage"); }
    void showBackupError(int errorCode) override { record("showBackupError " + std::to_string(errorCode)); }
    void updateProgress() override { record("updateProgress"); }
    void updateFailedCount(int count) override { record("updateFailedCount " + std::to_string(count)); }
    int closeBackupTask() override { return answer("closeBackupTask"); }
    int pauseBackupTask() override { return answer("pauseBackupTask"); }
    int resumeBackupTask() override { return answer("resumeBackupTask"); }
    int restartBackupTask() override { return answer("restartBackupTask"); }
    // Text and time share one entry: a schedule with text "daily" and start time 100 is recorded
    // as "setNextStartTime daily 100". The wide text is turned into UTF-8 because the entries are
    // narrow strings.
    int setNextStartTime(BackupSchedule schedule) override {
        return answer("setNextStartTime " + zplat::wideToUtf8(schedule.text) + " " +
                      std::to_string(schedule.nextStartTime));
    }
    void showNextTime() override { record("showNextTime"); }
    void notifyPeriodChanged() override { record("notifyPeriodChanged"); }
    void setEngineFlag(bool continuous) override {
        record(std::string("setEngineFlag ") + (continuous ? "1" : "0"));
    }
    int stopAll() override { return answer("stopAll"); }

private:
    // Records first and then reports 0, so a test checks the entry and not the result to learn
    // what was asked.
    int answer(const std::string& what) {
        record(what);
        return 0;
    }
};

// This is the markup itself and not a file name, so the guide windows need no skin file on disk.
// The button names must match those compared in CBackupGuideInstall::Notify.
const wchar_t kGuideSkin[] =
    L"<Window size=\"480,320\"><VerticalLayout bkcolor=\"#FFFFFFFF\"><Label name=\"backupguide_text\"/>"
    L"<HorizontalLayout height=\"40\"><Button name=\"backupguide_ok\" text=\"OK\"/>"
    L"<Button name=\"backupguide_close\" text=\"X\"/></HorizontalLayout></VerticalLayout></Window>";

}  // namespace

// The context and the manager are ignored, so the panel has no tie to a user or a window.
FullBackUpMgr* FullBackUpMgr::getInstance(UserContext*, DuiLib::CPaintManagerUI*) {
    return zivratest::pageInstance<StandInFullBackup>("FullBackUpMgr");
}

DuiLib::CDuiString BackupGuidePage::GetSkinFolder() { return L""; }

// Windows uses the low four bits of a system command itself, so they are masked off before
// comparing: 0xF063 becomes 0xF060, which is SC_CLOSE. Closing this way gives result 1, the same
// as the OK button; other commands go on to the base class.
LRESULT BackupGuidePage::OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    if ((wParam & 0xFFF0) == SC_CLOSE) {
        bHandled = TRUE;
        Close(1);
        return 0;
    }
    return WindowImplBase::OnSysCommand(uMsg, wParam, lParam, bHandled);
}

CBackupGuideInstall::CBackupGuideInstall(DuiLib::CPaintManagerUI* mainManager)
    : BackupGuidePage(mainManager) {
    recordCall("CBackupGuideInstall::CBackupGuideInstall");
}
DuiLib::CDuiString CBackupGuideInstall::GetSkinFile() { return kGuideSkin; }
// The sender is checked for null before its name is read. The result tells the buttons apart: 1
// for backupguide_ok, 8 for backupguide_close. A click on another control leaves the window open.
void CBackupGuideInstall::Notify(DuiLib::TNotifyUI& msg) {
    if (msg.sType != L"click" || msg.pSender == nullptr) return;
    if (msg.pSender->GetName() == L"backupguide_ok") Close(1);
    if (msg.pSender->GetName() == L"backupguide_close") Close(8);
}

CBackupGuideUpgrade::CBackupGuideUpgrade(DuiLib::CPaintManagerUI* mainManager)
    : BackupGuidePage(mainManager) {
    recordCall("CBackupGuideUpgrade::CBackupGuideUpgrade");
}
DuiLib::CDuiString CBackupGuideUpgrade::GetSkinFile() { return kGuideSkin; }
// Unlike the install guide, this one does not look at the sender: a click on either button closes
// with 1, so a test cannot tell them apart by the result.
void CBackupGuideUpgrade::Notify(DuiLib::TNotifyUI& msg) {
    if (msg.sType == L"click") Close(1);
}

}  // namespace Vessa
