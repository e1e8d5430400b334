#include "zivra/testkit/fakes/ShellFakes.h"

#include <memory>
#include <mutex>

#include "cloudwire/model/LoginInfo.h"
#include "cloudwire/model/MsgNode.h"
#include "common/session/UserContext.h"
#include "common/session/UserInfoMgr.h"
#include "platform/text/Text.h"
#include "zivra/ui_kit/RegistryAccess.h"
#include "zivra/pages/fullbackup/FullBackUpMgr.h"
#include "zivra/pages/mylink/MyLinkMgr.h"
#include "zivra/pages/myfiles/MyFileMgr.h"
#include "zivra/pages/myshare/MyShareMgr.h"
#include "zivra/pages/share2me/Share2MeMgr.h"
#include "zivra/pages/teamspace/TeamSpaceMgr.h"
#include "zivra/pages/transtask/TransTaskMgr.h"
#include "zivra/shell/LeftRegionMgr.h"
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

protected:
    std::string name_;
};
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
        if (auto* pages = static_cast<DuiLib::CTabLayoutUI*>(manager_->FindControl(L"tb_listView")))
            pages->SelectItem(page);
    }

private:
    DuiLib::CPaintManagerUI* manager_;
};

class StandInMyFiles : public StandInPage<MyFileMgr> {
public:
    using InterfaceType = MyFileMgr;
    StandInMyFiles(const char* name, bool shareAllowed) : StandInPage(name) {
        recordCall(std::string("MyFileMgr share ") + (shareAllowed ? "1" : "0"));
    }
    void setMainWindow(HWND) override { recordCall("MyFileMgr::setMainWindow"); }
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
};

template <class Interface>
class StandInPlainPage : public StandInPage<Interface> {
public:
    using InterfaceType = Interface;
    explicit StandInPlainPage(const char* name) : StandInPage<Interface>(name) {}
};

}  // namespace

LeftRegionMgr* LeftRegionMgr::getInstance(UserContext*, DuiLib::CPaintManagerUI* paintManager) {
    return pageInstance<StandInLeftRegion>("LeftRegionMgr", paintManager);
}

MsgFrame* MsgFrame::getInstance(UserContext*, DuiLib::CPaintManagerUI*) {
    return pageInstance<StandInPlainPage<MsgFrame>>("MsgFrame");
}

MyFileMgr* MyFileMgr::getInstance(UserContext*, DuiLib::CPaintManagerUI*, bool shareAllowed) {
    return pageInstance<StandInMyFiles>("MyFileMgr", shareAllowed);
}

Share2MeMgr* Share2MeMgr::getInstance(UserContext*, DuiLib::CPaintManagerUI*) {
    return pageInstance<StandInPlainPage<Share2MeMgr>>("Share2MeMgr");
}

MyShareMgr* MyShareMgr::getInstance(UserContext*, DuiLib::CPaintManagerUI*) {
    return pageInstance<StandInPlainPage<MyShareMgr>>("MyShareMgr");
}

MyLinkMgr* MyLinkMgr::getInstance(UserContext*, DuiLib::CPaintManagerUI*, bool) {
    return pageInstance<StandInPlainPage<MyLinkMgr>>("MyLinkMgr");
}

TeamSpaceMgr* TeamSpaceMgr::getInstance(UserContext*, DuiLib::CPaintManagerUI*) {
    return pageInstance<StandInPlainPage<TeamSpaceMgr>>("TeamSpaceMgr");
}

FullBackUpMgr* FullBackUpMgr::getInstance(UserContext*, DuiLib::CPaintManagerUI*) {
    return pageInstance<StandInFullBackup>("FullBackUpMgr");
}

TransTaskMgr* TransTaskMgr::getInstance(UserContext*, DuiLib::CPaintManagerUI*) {
    return pageInstance<StandInPlainPage<TransTaskMgr>>("TransTaskMgr");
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

void NotifyIconMgr::showBubble(int kind, const std::wstring& title, const std::wstring& text, const std::wstring&,
                               std::shared_ptr<MsgNode>) {
    recordCall("NotifyIconMgr::showBubble " + std::to_string(kind) + " " + zplat::wideToUtf8(title) + "|" +
               zplat::wideToUtf8(text));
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
