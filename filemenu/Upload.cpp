#include "filemenu/Upload.h"

#include "common/foundation/CLogAssist.h"
#include "filemenu/MyFileCommonFileDialogThriftNotify.h"
#include "filemenu/MyFileTeamspaceMixedCommonFileDialogThriftNotify.h"
#include "filemenu/shared/LogScope.h"
#include "filemenu/shared/NoticeFrame.h"
#include "filemenu/shared/PluginUtility.h"
#include "filemenu/shared/SyncServiceClientWrapper.h"
#include "zivra/ui_kit/ErrorConfMgr.h"
#include "zivra/ui_kit/LanguageHelper.h"

namespace {

const char kModule[] = "Upload";
const char kResultHandler[] = "Upload::resultHandler";
constexpr int kNoSuchSource = -9525;

// The language of the client's user, as the chooser and its notices show it.
int clientUserLanguage() {
    const int64_t userId = SyncServiceClientWrapper::getInstance()->getCurrentUserId();
    return plugin::getUserConfigValue(userId, L"SETTINGS", L"Language", -1);
}

}  // namespace

Upload* Upload::getInstance() {
    static Upload* const instance = new Upload();
    return instance;
}

std::wstring Upload::localPath() const {
    std::lock_guard<std::mutex> guard(lock_);
    return localPath_;
}

void Upload::show(const std::wstring& localPath) {
    std::lock_guard<std::mutex> guard(lock_);
    localPath_ = localPath;
}

void Upload::resultHandler(const Vessa::CommonFileDialogItemList& items) {
    if (items.empty()) return;
    const std::shared_ptr<MyFileCommonFileDialogThriftData> target = cloudItemData(items.front());
    if (!target) return;
    const std::wstring path = localPath();
    if (plugin::isPathExist(path)) {
        const int result =
            SyncServiceClientWrapper::getInstance()->upload(path, target->fileId, target->ownerId, target->ownerType);
        if (result != 0) {
            plugin::LogScope scope(true);
            CLogAssist::WriteLog(kResultHandler, __LINE__, kModule, 300, -1, "Upload file failed,error is %d.", result);
        }
        return;
    }
    {
        plugin::LogScope scope(true);
        CLogAssist::WriteLog(kResultHandler, __LINE__, kModule, 300, -1, "%s", "Upload file RT_NOSUCHSOURCE.");
    }
    const Vessa::LanguageHelper language(clientUserLanguage());
    const std::wstring errors = plugin::getInstallPath() +
                                (language.languageId == 2052 ? L"Language\\ChineseError.ini" : L"Language\\EnglishError.ini");
    Vessa::ErrorConfMgr* table = Vessa::ErrorConfMgr::getInstance();
    table->load(errors);
    Vessa::NoticeFrame::getInstance(nullptr)->showModal(
        0, 3, L"Vessa", L"msg_error_no_advice",
        {kNoSuchSource, table->getDescription(kNoSuchSource), table->getAdvice(kNoSuchSource)});
}
