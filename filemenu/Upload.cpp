#include "filemenu/Upload.h"

#include <memory>

#include "common/foundation/CLogAssist.h"
#include "filemenu/shared/chooser/MyFileCommonFileDialogThriftNotify.h"
#include "filemenu/MyFileTeamspaceMixedCommonFileDialogThriftNotify.h"
#include "filemenu/shared/LogScope.h"
#include "filemenu/shared/NoticeFrame.h"
#include "filemenu/shared/PluginUtility.h"
#include "filemenu/shared/SyncServiceClientWrapper.h"
#include "zivra/ui_kit/CommonFileDialog.h"
#include "zivra/ui_kit/ErrorConfMgr.h"
#include "zivra/ui_kit/LanguageHelper.h"

namespace {

const char kModule[] = "Upload";
const char kResultHandler[] = "Upload::resultHandler";
constexpr int kNoSuchSource = -9525;

// The language of the client's user, as the chooser and its notices show it.
int userLanguage(int64_t userId) { return plugin::getUserConfigValue(userId, L"SETTINGS", L"Language", -1); }
int clientUserLanguage() { return userLanguage(SyncServiceClientWrapper::getInstance()->getCurrentUserId()); }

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
    {
        std::lock_guard<std::mutex> guard(lock_);
        localPath_ = localPath;
    }
    // The client is asked for its user once: the chooser's language and its notify's user.
    const int64_t userId = SyncServiceClientWrapper::getInstance()->getCurrentUserId();
    Vessa::LanguageHelper language(userLanguage(userId));
    const std::wstring uploadText = language.getCommonText(L"comment_upload");
    const std::wstring caption = uploadText + L" \"" + localPath + L"\"";
    // The skins are the client's, in its install folder: the library's own instance path is the
    // host program's folder here, which holds none.
    const std::wstring skinFolder = plugin::getInstallPath() + language.getSkinFolder();
    std::unique_ptr<Vessa::CommonFileDialog> picker(Vessa::CommonFileDialog::create(
        skinFolder, nullptr, uploadText, kUploadFrameClass, language.getCommonText(L"comment_selectcloud"), caption,
        localPath, L"CommonFileDialogFrame.xml", nullptr));
    if (!picker) return;
    picker->setNotify(new MyFileTeamspaceMixedCommonFileDialogThriftNotify(userId, language.languageId));
    // Folders only, one at a time, no Cancel button.
    picker->setOption(1);
    // Modeless on this thread: the window lives on after its handle has gone and ends itself.
    picker->show([this](const Vessa::CommonFileDialogItemList& items) { resultHandler(items); });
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
