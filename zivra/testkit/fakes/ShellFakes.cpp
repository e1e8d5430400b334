#include "zivra/testkit/fakes/ShellFakes.h"

#include <memory>
#include <mutex>

#include "cloudwire/model/LoginInfo.h"
#include "cloudwire/model/MsgNode.h"
#include "common/session/UserContext.h"
#include "common/session/UserInfoMgr.h"
#include "platform/text/Text.h"
#include "zivra/login/LoginMgr.h"
#include "zivra/ui_kit/RegistryAccess.h"
#include "zivra/pages/fullbackup/FullBackUpMgr.h"
#include "zivra/pages/mylink/MyLinkMgr.h"
#include "zivra/pages/myfiles/MyFileMgr.h"
#include "zivra/pages/myshare/MyShareMgr.h"
#include "zivra/pages/share2me/Share2MeMgr.h"
#include "zivra/pages/teamspace/TeamSpaceMgr.h"
#include "zivra/pages/transtask/TransTaskMgr.h"
#include "zivra/pages/trash/TrashFrame.h"
#include "zivra/pages/fullbackup/BackupGuide.h"
#include "zivra/shell/LeftRegionMgr.h"
#include "zivra/shell/MainFrame.h"
#include "zivra/shell/LoginStatusWatch.h"
#include "zivra/shell/MsgFrame.h"
#include "zivra/shell/NotifyIconMgr.h"

namespace zivratest {

namespace {
std::mutex recordLock;
std::vector<std::string>& calls() {
    static std::vector<std::string> list;
    return list;
}
}  // namespace

ShellScript& shellScript() {
    static ShellScript script;
    return script;
}

void recordCall(const std::string& call) {
    std::lock_guard<std::mutex> hold(recordLock);
    calls().push_back(call);
}

std::vector<std::string> recordedCalls() {
    std::lock_guard<std::mutex> hold(recordLock);
    return calls();
}

void clearRecordedCalls() {
    std::lock_guard<std::mutex> hold(recordLock);
    calls().clear();
}

int recordedIndex(const std::string& prefix) {
    std::lock_guard<std::mutex> hold(recordLock);
    for (size_t i = 0; i < calls().size(); ++i) {
        if (calls()[i].rfind(prefix, 0) == 0) return static_cast<int>(i);
    }
    return -1;
}

bool signInWith(UserContext* userContext, const std::string& account, const std::string& password) {
    UserInfoMgr* userInfo = userContext != nullptr ? userContext->getUserInfoMgr() : nullptr;
    if (userInfo == nullptr ||
        userInfo->authen(zplat::utf8ToWide(account), zplat::utf8ToWide(password), false) != 0) {
        return false;
    }
    // As the sign-in window does: the user's Config.ini is found by the recorded id.
    Vessa::writeRegistryValue(Vessa::kSettingKey, L"UserID", std::to_wstring(userInfo->getUserId()));
    return true;
}

}  // namespace zivratest

using zivratest::recordCall;

// ---- the shell's own windows ----

namespace Vessa {

namespace {

// A page of the main window: records its making and its end, and is the one of the process.
template <class Interface>
class StandInPage : public Interface {
public:
    explicit StandInPage(std::string name) : name_(std::move(name)) { recordCall(name_ + "::getInstance"); }
    ~StandInPage() override {
        recordCall("delete " + name_);
        if (Interface* self = this; instance == self) instance = nullptr;
    }
    static Interface* instance;
    void executeFunc(const std::wstring& key, DuiLib::TNotifyUI&) override {
        recordCall(name_ + "::executeFunc " + zplat::wideToUtf8(key));
    }

protected:
    void record(const std::string& what) { recordCall(name_ + "::" + what); }
    std::string name_;
};

std::string text(const std::wstring& value) { return zplat::wideToUtf8(value); }
std::string number(int64_t value) { return std::to_string(value); }
template <class Interface>
Interface* StandInPage<Interface>::instance = nullptr;

template <class Page, class... Args>
typename Page::InterfaceType* pageInstance(const char* name, Args... args) {
    using Interface = typename Page::InterfaceType;
    if (StandInPage<Interface>::instance == nullptr) StandInPage<Interface>::instance = new Page(name, args...);
    return StandInPage<Interface>::instance;
}

class StandInLeftRegion : public StandInPage<LeftRegionMgr> {
public:
    using InterfaceType = LeftRegionMgr;
    StandInLeftRegion(const char* name, DuiLib::CPaintManagerUI* manager) : StandInPage(name), manager_(manager) {}
    // Shows the page in the main window's page area, as the navigation does.
    void selectPage(int page) override {
        recordCall("LeftRegionMgr::selectPage " + std::to_string(page));
        show(page);
    }
    // An option of the navigation shows its page (the pages themselves are empty here).
    void executeFunc(const std::wstring& key, DuiLib::TNotifyUI& msg) override {
        StandInPage::executeFunc(key, msg);
        static const wchar_t* const options[] = {L"myFile",    L"myLink",        L"share2Me",
                                                 L"myShare",   L"teamSpace",     L"transfersList",
                                                 L"trashFrame", L"backup",       L"other"};
        // An option that was switched off (another one took its place) selects nothing.
        auto* option = msg.pSender != nullptr
                           ? static_cast<DuiLib::COptionUI*>(msg.pSender->GetInterface(L"Option"))
                           : nullptr;
        if (option != nullptr && !option->IsSelected()) return;
        for (int page = 0; page < 9; ++page) {
            if (key == std::wstring(options[page]) + L"_selectchanged") show(page);
        }
    }
    int getCurrentPage() override { return current_; }
    void selectLeftOption(int page) override {
        record("selectLeftOption " + number(page));
        show(page);
    }
    void postRefresh(int kind, int64_t owner, int64_t folder) override {
        record("postRefresh " + number(kind) + " " + number(owner) + " " + number(folder));
    }
    void refreshShownFolder(int64_t owner, int64_t folder) override {
        record("refreshShownFolder " + number(owner) + " " + number(folder));
    }
    void updateThumbnail(const std::string& key) override { record("updateThumbnail " + key); }
    bool isPageOpen(int page) override { return (opened_ & (1u << page)) != 0; }
    bool isPaused() override { return false; }
    void onFolderGone(int64_t owner, int64_t folder) override {
        record("onFolderGone " + number(owner) + " " + number(folder));
    }

private:
    void show(int page) {
        if (page < 0 || page > 8) return;
        current_ = page;
        opened_ |= 1u << page;
        if (auto* pages = static_cast<DuiLib::CTabLayoutUI*>(manager_->FindControl(L"tb_listView")))
            pages->SelectItem(page);
        // The page area comes back from the message centre.
        DuiLib::CControlUI* area = manager_->FindControl(L"mainFrame");
        DuiLib::CControlUI* centre = manager_->FindControl(L"msgFrame");
        if (area != nullptr && centre != nullptr) {
            area->SetVisible(true);
            centre->SetVisible(false);
        }
    }
    DuiLib::CPaintManagerUI* manager_;
    int current_ = 0;
    unsigned opened_ = 0;
};

class StandInMyFiles : public StandInPage<MyFileMgr> {
public:
    using InterfaceType = MyFileMgr;
    StandInMyFiles(const char* name, bool shareAllowed) : StandInPage(name) {
        recordCall(std::string("MyFileMgr share ") + (shareAllowed ? "1" : "0"));
    }
    void setMainWindow(HWND) override { recordCall("MyFileMgr::setMainWindow"); }
    void refreshIfShowing(int64_t owner, int64_t folder, int flag) override {
        record("refreshIfShowing " + number(owner) + " " + number(folder) + " " + number(flag));
    }
    void openFolderAndSelectItem(int64_t folder, int64_t owner, const std::wstring& name) override {
        record("openFolderAndSelectItem " + number(folder) + " " + number(owner) + " " + text(name));
    }
    void openFolderAndSelect(int64_t folder, const std::wstring& name) override {
        record("openFolderAndSelect " + number(folder) + " " + text(name));
    }
    void reloadPage(DuiLib::TNotifyUI&) override { record("reloadPage"); }
};

class StandInShare2Me : public StandInPage<Share2MeMgr> {
public:
    using InterfaceType = Share2MeMgr;
    explicit StandInShare2Me(const char* name) : StandInPage(name) {}
    void refreshIfShowing(int64_t owner, int64_t folder, int flag) override {
        record("refreshIfShowing " + number(owner) + " " + number(folder) + " " + number(flag));
    }
    void openShareRoot(int64_t first, int64_t second) override {
        record("openShareRoot " + number(first) + " " + number(second));
    }
    void openShareFolder(int64_t first, int64_t second, const std::wstring& path) override {
        record("openShareFolder " + number(first) + " " + number(second) + " " + text(path));
    }
    void refreshList() override { record("refreshList"); }
};

class StandInMyShare : public StandInPage<MyShareMgr> {
public:
    using InterfaceType = MyShareMgr;
    explicit StandInMyShare(const char* name) : StandInPage(name) {}
    void reloadPage() override { record("reloadPage"); }
    void refreshList() override { record("refreshList"); }
};

class StandInMyLink : public StandInPage<MyLinkMgr> {
public:
    using InterfaceType = MyLinkMgr;
    explicit StandInMyLink(const char* name) : StandInPage(name) {}
    void reloadPage() override { record("reloadPage"); }
};

class StandInTeamSpace : public StandInPage<TeamSpaceMgr> {
public:
    using InterfaceType = TeamSpaceMgr;
    explicit StandInTeamSpace(const char* name) : StandInPage(name) {}
    void refreshIfShowing(int64_t owner, int64_t folder, int flag) override {
        record("refreshIfShowing " + number(owner) + " " + number(folder) + " " + number(flag));
    }
    void showTeamSpaceList(int64_t id, int mode) override {
        record("showTeamSpaceList " + number(id) + " " + number(mode));
    }
    void setBusy(bool busy) override {
        record(std::string("setBusy ") + (busy ? "1" : "0"));
        busy_ = busy;
    }
    bool isBusy() override { return busy_; }
    void dispatchNotify(DuiLib::TNotifyUI& msg) override {
        record("dispatchNotify " + text(msg.pSender != nullptr ? msg.pSender->GetName().GetData() : L"") + " " +
               text(msg.sType.GetData()));
    }
    void openTeamSpaceFolder(UserContext* space, int64_t folder, const std::wstring& name) override {
        record("openTeamSpaceFolder " + number(space != nullptr ? space->id.id : -1) + " " + number(folder) + " " +
               text(name));
    }
    void showTeamSpaceRoot() override { record("showTeamSpaceRoot"); }
    void refreshList() override { record("refreshList"); }

private:
    bool busy_ = false;
};

class StandInTransfers : public StandInPage<TransTaskMgr> {
public:
    using InterfaceType = TransTaskMgr;
    explicit StandInTransfers(const char* name) : StandInPage(name) {}
    void onTaskStateChanged(const std::wstring& group, int state) override {
        record("onTaskStateChanged " + text(group) + " " + number(state));
    }
    void updateTaskItem(const std::wstring& group, int64_t done, int64_t total) override {
        record("updateTaskItem " + text(group) + " " + number(done) + " " + number(total));
    }
    void updateProgress(const std::wstring& group, int64_t size) override {
        record("updateProgress " + text(group) + " " + number(size));
    }
    void updateSpeeds(int64_t upload, int64_t download) override {
        record("updateSpeeds " + number(upload) + " " + number(download));
    }
    void wakeRefresh(int64_t value) override { record("wakeRefresh " + number(value)); }
    void showTaskError(uint64_t row) override { record("showTaskError " + std::to_string(row)); }
    void deleteTaskItem(uint64_t row) override { record("deleteTaskItem " + std::to_string(row)); }
};

class StandInMessages : public StandInPage<MsgFrame> {
public:
    using InterfaceType = MsgFrame;
    explicit StandInMessages(const char* name) : StandInPage(name) {}
    void initPage() override { record("initPage"); }
    void refreshToTop() override { record("refreshToTop"); }
};

class StandInFullBackup : public StandInPage<FullBackUpMgr> {
public:
    using InterfaceType = FullBackUpMgr;
    explicit StandInFullBackup(const char* name) : StandInPage(name) {}
    void stopAll() override { recordCall("FullBackUpMgr::stopAll"); }
    void setNextStartTime(const std::wstring& text, int64_t startTime) override {
        recordCall("FullBackUpMgr::setNextStartTime " + zplat::wideToUtf8(text) + " " + std::to_string(startTime));
    }
    void showNextTime() override { recordCall("FullBackUpMgr::showNextTime"); }
    void markFilterChanged() override { recordCall("FullBackUpMgr::markFilterChanged"); }
    void setEngineFlag(bool value) override {
        recordCall(std::string("FullBackUpMgr::setEngineFlag ") + (value ? "1" : "0"));
    }
    void updateProgress() override { record("updateProgress"); }
};

class StandInTrash : public StandInPage<TrashFrame> {
public:
    using InterfaceType = TrashFrame;
    explicit StandInTrash(const char* name) : StandInPage(name) {}
    void initPage(const TrashParam& param) override {
        recordCall("TrashFrame::initPage " + std::to_string(param.ownerId) + " " + param.type + " " +
                   (param.operationsAllowed ? "1" : "0"));
    }
    void onTrashItemNotify(int64_t id, const std::wstring& value) override {
        record("onTrashItemNotify " + number(id) + " " + text(value));
    }
    void onTrashTextNotify(const std::string& value) override { record("onTrashTextNotify " + value); }
    void onTrashAllDone() override { record("onTrashAllDone"); }
    void refreshList() override { record("refreshList"); }
};

}  // namespace

LeftRegionMgr* LeftRegionMgr::getInstance(UserContext*, DuiLib::CPaintManagerUI* paintManager) {
    return pageInstance<StandInLeftRegion>("LeftRegionMgr", paintManager);
}

MsgFrame* MsgFrame::getInstance(UserContext*, DuiLib::CPaintManagerUI*) {
    return pageInstance<StandInMessages>("MsgFrame");
}

MyFileMgr* MyFileMgr::getInstance(UserContext*, DuiLib::CPaintManagerUI*, bool shareAllowed) {
    return pageInstance<StandInMyFiles>("MyFileMgr", shareAllowed);
}

Share2MeMgr* Share2MeMgr::getInstance(UserContext*, DuiLib::CPaintManagerUI*) {
    return pageInstance<StandInShare2Me>("Share2MeMgr");
}

MyShareMgr* MyShareMgr::getInstance(UserContext*, DuiLib::CPaintManagerUI*) {
    return pageInstance<StandInMyShare>("MyShareMgr");
}

MyLinkMgr* MyLinkMgr::getInstance(UserContext*, DuiLib::CPaintManagerUI*, bool) {
    return pageInstance<StandInMyLink>("MyLinkMgr");
}

TeamSpaceMgr* TeamSpaceMgr::getInstance(UserContext*, DuiLib::CPaintManagerUI*) {
    return pageInstance<StandInTeamSpace>("TeamSpaceMgr");
}

FullBackUpMgr* FullBackUpMgr::getInstance(UserContext*, DuiLib::CPaintManagerUI*) {
    return pageInstance<StandInFullBackup>("FullBackUpMgr");
}

TransTaskMgr* TransTaskMgr::getInstance(UserContext*, DuiLib::CPaintManagerUI*) {
    return pageInstance<StandInTransfers>("TransTaskMgr");
}

TrashFrame* TrashFrame::getInstance(UserContext*, DuiLib::CPaintManagerUI*) {
    return pageInstance<StandInTrash>("TrashFrame");
}

// ---- the tray ----

namespace {
const wchar_t* const kIconPictures[] = {L".\\skin\\Image\\tsk_offine.ico", L".\\skin\\Image\\tsk_online.ico",
                                        L".\\skin\\Image\\tsk_online.ico", L".\\skin\\Image\\tsk_online.ico",
                                        L".\\skin\\Image\\tsk_online.ico", L".\\skin\\Image\\ic_upgrade.ico"};
}  // namespace

NotifyIconMgr::NotifyIconMgr(UserContext* context, DuiLib::CNotifyIconUI* icon, DuiLib::CPaintManagerUI* manager,
                             MainFrame* frame)
    : userContext(context),
      notifyIcon(icon),
      paintManager(manager),
      mainFrame(frame),
      settingsOpen(0),
      balloon(nullptr) {
    recordCall("NotifyIconMgr::NotifyIconMgr");
}

NotifyIconMgr::~NotifyIconMgr() { recordCall("delete NotifyIconMgr"); }

void NotifyIconMgr::setIconState(int state) {
    recordCall("NotifyIconMgr::setIconState " + std::to_string(state));
    if (notifyIcon == nullptr || state < 0 || state > 5) return;
    notifyIcon->SetNotifyIcon(kIconPictures[state]);
}

// The tray's notifications: its icon's and the balloon's; the icon's menu is not built here.
bool NotifyIconMgr::handleNotify(DuiLib::TNotifyUI& msg) {
    if (msg.sType != L"notifyiconevent") return false;
    recordCall("NotifyIconMgr::handleNotify " + std::to_string(static_cast<int64_t>(msg.lParam)));
    return true;
}

void NotifyIconMgr::openSettings(int page) { recordCall("NotifyIconMgr::openSettings " + std::to_string(page)); }

// As the tray's exit: the reason is a normal end, and the run ends.
void NotifyIconMgr::exitProgram() {
    recordCall("NotifyIconMgr::exitProgram");
    LoginMgr::getInstance(nullptr)->logout(0);
}

void NotifyIconMgr::showBubble(int kind, const std::wstring& title, const std::wstring& text, const std::wstring&,
                               std::shared_ptr<MsgNode>) {
    recordCall("NotifyIconMgr::showBubble " + std::to_string(kind) + " " + zplat::wideToUtf8(title) + "|" +
               zplat::wideToUtf8(text));
}

// ---- the user area of the main window ----

void MainFrame::openFavorites() { recordCall("MainFrame::openFavorites"); }
void MainFrame::uploadCollectedLogs() { recordCall("MainFrame::uploadCollectedLogs"); }
void MainFrame::collectLogs() { recordCall("MainFrame::collectLogs"); }

// ---- the first-run backup guide: its two pages with a button each ----

namespace {
const wchar_t kGuideSkin[] =
    L"<Window size=\"480,320\"><VerticalLayout bkcolor=\"#FFFFFFFF\"><Label name=\"backupguide_text\"/>"
    L"<HorizontalLayout height=\"40\"><Button name=\"backupguide_ok\" text=\"OK\"/>"
    L"<Button name=\"backupguide_close\" text=\"X\"/></HorizontalLayout></VerticalLayout></Window>";
}  // namespace

DuiLib::CDuiString BackupGuidePage::GetSkinFolder() { return L""; }

CBackupGuideInstall::CBackupGuideInstall(DuiLib::CPaintManagerUI* mainManager) : BackupGuidePage(mainManager) {
    recordCall("CBackupGuideInstall::CBackupGuideInstall");
}
DuiLib::CDuiString CBackupGuideInstall::GetSkinFile() { return kGuideSkin; }
void CBackupGuideInstall::Notify(DuiLib::TNotifyUI& msg) {
    if (msg.sType != L"click" || msg.pSender == nullptr) return;
    if (msg.pSender->GetName() == L"backupguide_ok") Close(1);
    if (msg.pSender->GetName() == L"backupguide_close") Close(8);
}

CBackupGuideUpgrade::CBackupGuideUpgrade(DuiLib::CPaintManagerUI* mainManager) : BackupGuidePage(mainManager) {
    recordCall("CBackupGuideUpgrade::CBackupGuideUpgrade");
}
DuiLib::CDuiString CBackupGuideUpgrade::GetSkinFile() { return kGuideSkin; }
void CBackupGuideUpgrade::Notify(DuiLib::TNotifyUI& msg) {
    if (msg.sType == L"click") Close(1);
}

}  // namespace Vessa

// ---- the session watch's record ----

namespace {
std::unique_ptr<LoginStatusWatch> watchRecord;
}  // namespace

LoginStatusWatch* LoginStatusWatch::getInstance() {
    if (!watchRecord) {
        watchRecord.reset(new LoginStatusWatch());
        recordCall("LoginStatusWatch::getInstance");
    }
    return watchRecord.get();
}

void LoginStatusWatch::release() {
    if (watchRecord) recordCall("LoginStatusWatch::release");
    watchRecord.reset();
}
