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
#include "zivra/pages/trash/TrashFrame.h"
#include "zivra/shell/LoginStatusWatch.h"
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
using zivratest::ShellScript;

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

std::string ids(int64_t ownerId, int64_t folderId) {
    return std::to_string(ownerId) + " " + std::to_string(folderId);
}

// Whether the page shows that folder, as the script says; the question is recorded.
bool answerShowing(const std::string& page, int64_t ownerId, int64_t folderId) {
    recordCall(page + "::isShowingFolder " + ids(ownerId, folderId));
    const ShellScript& script = zivratest::shellScript();
    auto shown = script.shownFolders.find(page);
    return shown != script.shownFolders.end() && shown->second == std::make_pair(ownerId, folderId);
}

bool answerThumbnail(const std::string& page, const std::string& key) {
    recordCall(page + "::updateThumbnail " + key);
    return zivratest::shellScript().thumbnailTaker == page;
}

class StandInMyFiles : public StandInPage<MyFileMgr> {
public:
    using InterfaceType = MyFileMgr;
    StandInMyFiles(const char* name, bool shareAllowed) : StandInPage(name) {
        recordCall(std::string("MyFileMgr share ") + (shareAllowed ? "1" : "0"));
    }
    void setMainWindow(HWND) override { recordCall("MyFileMgr::setMainWindow"); }
    void initPage() override { recordCall("MyFileMgr::initPage"); }
    void focusView() override { recordCall("MyFileMgr::focusView"); }
    void reloadCurrentFolder() override { recordCall("MyFileMgr::reloadCurrentFolder"); }
    bool isShowingFolder(int64_t ownerId, int64_t folderId) override {
        return answerShowing("MyFileMgr", ownerId, folderId);
    }
    void reloadFolderIfShown(int64_t ownerId, int64_t folderId, bool flag) override {
        recordCall("MyFileMgr::reloadFolderIfShown " + ids(ownerId, folderId) + (flag ? " 1" : " 0"));
    }
    bool updateThumbnail(const std::string& key) override { return answerThumbnail("MyFileMgr", key); }
    bool resetIfShowingFolder(int64_t ownerId, int64_t folderId) override {
        recordCall("MyFileMgr::resetIfShowingFolder " + ids(ownerId, folderId));
        return false;
    }
};

class StandInShare2Me : public StandInPage<Share2MeMgr> {
public:
    using InterfaceType = Share2MeMgr;
    explicit StandInShare2Me(const char* name) : StandInPage(name) {}
    void initPage() override { recordCall("Share2MeMgr::initPage"); }
    void focusView() override { recordCall("Share2MeMgr::focusView"); }
    void reloadCurrentFolder() override { recordCall("Share2MeMgr::reloadCurrentFolder"); }
    bool isShowingFolder(int64_t ownerId, int64_t folderId) override {
        return answerShowing("Share2MeMgr", ownerId, folderId);
    }
    void refreshIfShowing(int64_t ownerId, int64_t folderId, int flag) override {
        recordCall("Share2MeMgr::refreshIfShowing " + ids(ownerId, folderId) + " " + std::to_string(flag));
    }
    bool updateThumbnail(const std::string& key) override { return answerThumbnail("Share2MeMgr", key); }
    bool resetIfShowingFolder(int64_t ownerId, int64_t folderId) override {
        recordCall("Share2MeMgr::resetIfShowingFolder " + ids(ownerId, folderId));
        return false;
    }
};

class StandInTeamSpaces : public StandInPage<TeamSpaceMgr> {
public:
    using InterfaceType = TeamSpaceMgr;
    explicit StandInTeamSpaces(const char* name) : StandInPage(name) {}
    void initPage() override { recordCall("TeamSpaceMgr::initPage"); }
    void focusView() override { recordCall("TeamSpaceMgr::focusView"); }
    void reloadCurrentView() override { recordCall("TeamSpaceMgr::reloadCurrentView"); }
    bool isShowingFolder(int64_t ownerId, int64_t folderId) override {
        return answerShowing("TeamSpaceMgr", ownerId, folderId);
    }
    void reloadFolderIfShown(int64_t ownerId, int64_t folderId, bool flag) override {
        recordCall("TeamSpaceMgr::reloadFolderIfShown " + ids(ownerId, folderId) + (flag ? " 1" : " 0"));
    }
    bool updateThumbnail(const std::string& key) override { return answerThumbnail("TeamSpaceMgr", key); }
    bool resetIfShowingFolder(int64_t ownerId, int64_t folderId) override {
        recordCall("TeamSpaceMgr::resetIfShowingFolder " + ids(ownerId, folderId));
        return false;
    }
};

class StandInMyShares : public StandInPage<MyShareMgr> {
public:
    using InterfaceType = MyShareMgr;
    explicit StandInMyShares(const char* name) : StandInPage(name) {}
    void initPage() override { recordCall("MyShareMgr::initPage"); }
    void reloadPage() override { recordCall("MyShareMgr::reloadPage"); }
    bool containsItem(const std::string& key) override { return answerThumbnail("MyShareMgr", key); }
};

class StandInMyLinks : public StandInPage<MyLinkMgr> {
public:
    using InterfaceType = MyLinkMgr;
    explicit StandInMyLinks(const char* name) : StandInPage(name) {}
    void initPage() override { recordCall("MyLinkMgr::initPage"); }
    void reloadPage() override { recordCall("MyLinkMgr::reloadPage"); }
};

class StandInTransfers : public StandInPage<TransTaskMgr> {
public:
    using InterfaceType = TransTaskMgr;
    explicit StandInTransfers(const char* name) : StandInPage(name) {}
    void initPage() override { recordCall("TransTaskMgr::initPage"); }
    int startDownload(const std::list<FILE_DIR_INFO>& items, const std::wstring& folder, NoticeMgr*,
                      bool flag) override {
        std::string call = "TransTaskMgr::startDownload " + zplat::wideToUtf8(folder) + (flag ? " 1" : " 0");
        for (const FILE_DIR_INFO& item : items) {
            call += " " + std::to_string(item.id) + ":" + zplat::wideToUtf8(item.name) + ":" +
                    std::to_string(item.type) + ":" + std::to_string(item.size);
        }
        recordCall(call);
        return 0;
    }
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
    void initPage() override { recordCall("FullBackUpMgr::initPage"); }
    void markFilterChanged() override { recordCall("FullBackUpMgr::markFilterChanged"); }
    void setEngineFlag(bool value) override {
        recordCall(std::string("FullBackUpMgr::setEngineFlag ") + (value ? "1" : "0"));
    }
};

class StandInTrash : public StandInPage<TrashFrame> {
public:
    using InterfaceType = TrashFrame;
    explicit StandInTrash(const char* name) : StandInPage(name) {}
    void initPage(const TrashParam& param) override {
        recordCall("TrashFrame::initPage " + std::to_string(param.ownerId) + " " + param.type + " " +
                   (param.operationsAllowed ? "1" : "0"));
    }
};

}  // namespace

MyFileMgr* MyFileMgr::getInstance(UserContext*, DuiLib::CPaintManagerUI*, bool shareAllowed) {
    return pageInstance<StandInMyFiles>("MyFileMgr", shareAllowed);
}

Share2MeMgr* Share2MeMgr::getInstance(UserContext*, DuiLib::CPaintManagerUI*) {
    return pageInstance<StandInShare2Me>("Share2MeMgr");
}

MyShareMgr* MyShareMgr::getInstance(UserContext*, DuiLib::CPaintManagerUI*) {
    return pageInstance<StandInMyShares>("MyShareMgr");
}

MyLinkMgr* MyLinkMgr::getInstance(UserContext*, DuiLib::CPaintManagerUI*, bool) {
    return pageInstance<StandInMyLinks>("MyLinkMgr");
}

TeamSpaceMgr* TeamSpaceMgr::getInstance(UserContext*, DuiLib::CPaintManagerUI*) {
    return pageInstance<StandInTeamSpaces>("TeamSpaceMgr");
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
