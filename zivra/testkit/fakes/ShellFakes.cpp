#include "zivra/testkit/fakes/ShellFakes.h"

#include <memory>
#include <mutex>

#include "cloudwire/model/LoginInfo.h"
#include "common/session/UserContext.h"
#include "common/session/UserInfoMgr.h"
#include "platform/text/Text.h"
#include "zivra/login/LoginMgr.h"
#include "zivra/pages/sharedwithme/Share2MeMgr.h"
#include "zivra/pages/trash/TrashFrame.h"
#include "zivra/shell/MainFrame.h"
#include "zivra/testkit/fakes/StandInPage.h"
#include "zivra/ui_kit/RegistryAccess.h"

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

using zivratest::number;
using zivratest::pageInstance;
using zivratest::StandInPage;

std::string text(const std::wstring& value) { return zplat::wideToUtf8(value); }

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
    void openShareRoot(int64_t first, int64_t second) override {
        record("openShareRoot " + number(first) + " " + number(second));
    }
    void openShareFolder(int64_t first, int64_t second, const std::wstring& path) override {
        record("openShareFolder " + number(first) + " " + number(second) + " " + text(path));
    }
    void refreshList() override { record("refreshList"); }
};

}  // namespace

Share2MeMgr* Share2MeMgr::getInstance(UserContext*, DuiLib::CPaintManagerUI*) {
    return pageInstance<StandInShare2Me>("Share2MeMgr");
}

}  // namespace Vessa
