// The My Files operations that move content or open it: uploads from local files, downloads with
// the server's download limit, opening a file through its cache folder, the online editor and
// preview, and unpacking archives on the server. Uploads and downloads go only through the
// transfer list's starters; opening goes through the shared opening helper.
#include <list>
#include <memory>
#include <vector>

#include "cloudwire/model/DownloadTimesInfo.h"
#include "cloudwire/model/LoginInfo.h"
#include "common/foundation/CLogAssist.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/ResultCodes.h"
#include "common/foundation/Utility.h"
#include "common/resources/Path.h"
#include "common/resources/SyncFileSystemMgr.h"
#include "common/session/CredentialMgr.h"
#include "common/session/PathMgr.h"
#include "common/session/UserContext.h"
#include "common/session/UserInfoMgr.h"
#include "metastore/ProxyMgr.h"
#include "zivra/controls/CCustomListUI.h"
#include "zivra/controls/CTileLayoutListUI.h"
#include "zivra/controls/ExtensionLists.h"
#include "zivra/controls/MyFileCommonFileDialogNotify.h"
#include "zivra/controls/MyFilesRows.h"
#include "zivra/controls/PageText.h"
#include "zivra/pages/filedialogs/DownloadFrame.h"
#include "zivra/pages/filedialogs/FileUnZipDialog.h"
#include "zivra/pages/filedialogs/OnlineEditFrame.h"
#include "zivra/pages/filedialogs/OpenFileDbClickDialog.h"
#include "zivra/pages/myfiles/MyFileMgrImpl.h"
#include "zivra/pages/myfiles/MyFilePageSupport.h"
#include "zivra/pages/opening/CloudFileOpening.h"
#include "zivra/pages/transfers/TransTaskMgr.h"
#include "zivra/ui_kit/CommonFileDialog.h"
#include "zivra/ui_kit/LanguageHelper.h"
#include "zivra/ui_kit/ShellCommonFileDialog.h"

namespace Vessa {

namespace {

using myfiles::confirmed;

// Moves file content in and out of My Files and opens it, each time checking conditions before the
// real work is handed on. Uploads pass a name check, downloads a count check, and opening a dialog
// whose answer picks between opening and downloading. Most commands act on the first selected
// item, through that item's own context if it has one. Unpacking runs in steps that share state:
// unzipToFolder lets the user choose the destination and keeps it in unzipTarget, which
// unzipWithPassword later needs for its own request.
const char kModule[] = "MyFile";
constexpr DWORD kDialogStyle = 0x96C80000;
// The server's result for a wrong archive password.
constexpr int kWrongPassword = -1024;

std::wstring commonText(const wchar_t* key) { return processLanguage().getCommonText(key); }

// Items can belong to another context than the page's, and requests for them must go through their
// own. The result is null only if both are.
UserContext* contextOf(const UIFileNode& item, UserContext* fallback) {
    return item.userContext != nullptr ? item.userContext : fallback;
}

// A path of the item: id, name, parent and owner.
Path itemPath(UserContext* context, const FILE_DIR_INFO& info) {
    // Without a path manager the fields are set on a default Path, so callers get a filled path in
    // either case and need no null check of their own.
    PathMgr* paths = context != nullptr ? context->getPathMgr() : nullptr;
    Path path = paths != nullptr ? paths->makePath() : Path();
    path.id = info.id;
    path.name = info.name;
    path.parentId = info.parent;
    path.ownerId = info.ownedBy;
    path.type = info.type;
    return path;
}

}  // namespace

void MyFileMgrImpl::addTransferHandlers() {
    const std::map<std::wstring, Handler> transfers = {
        {L"upload_click", &MyFileMgrImpl::uploadClick},
        {L"download_click", &MyFileMgrImpl::downloadClick},
        {L"isOpen_click", &MyFileMgrImpl::isOpenClick},
    };
    for (const auto& entry : transfers) handlers[entry.first] = entry.second;
}

HWND MyFileMgrImpl::ownerWindow() const {
    return mainWindow != nullptr ? mainWindow
                                 : (paintManager != nullptr ? paintManager->GetPaintWindow() : nullptr);
}

// ---- uploads ----

void MyFileMgrImpl::uploadClick(DuiLib::TNotifyUI&) {
    if (navStack.empty() || userContext == nullptr) return;
    ShellFileDialogParam param;
    param.mode = 3;
    param.title = commonText(L"comment_upload");
    param.owner = ownerWindow();
    std::vector<std::wstring> chosen;
    {
        BusyScope hold(busy);
        ShellCommonFileDialog chooser(&param);
        // A cancelled chooser leaves the method here; the scope object still releases the busy
        // state on the way out.
        if (!chooser.show(chosen)) return;
    }
    if (chosen.empty()) return;
    UIFileNode target = currentNode().folder;
    // The upload goes to the page's own user, whatever context the folder's node carried.
    target.userContext = userContext;
    uploadInto(std::list<std::wstring>(chosen.begin(), chosen.end()), target);
}

int MyFileMgrImpl::uploadInto(const std::list<std::wstring>& paths, const UIFileNode& target) {
    // The question is asked once for the whole batch, and declining it stops all of the upload,
    // not only the clashing names. Without a proxy the check is skipped and the upload starts
    // directly.
    if (ProxyMgr* proxy = ProxyMgr::getInstance(userContext)) {
        // Any chosen name that a child of the folder already has, a file's as well as a folder's.
        const bool clash = proxy->hasSameName(paths, userContext, target.fileInfo.id) ||
                           proxy->countSameName(paths, userContext, target.fileInfo.id) > 0;
        if (clash &&
            !confirmed(noticeMgr, busy, 3, L"msg_dragFile_setting_title", L"msg_dragFile_tip_setting_text"))
            return -1;
    }
    const int result = TransTaskMgr::startUpload(paths, target);
    // Only a started upload brings the list forward, replacing the "no files" panel of a folder
    // that was empty until now. The result goes back to the caller either way, and -1 is also what
    // a declined question returns.
    if (result == 0) {
        if (DuiLib::CControlUI* files = find(L"myFile_files")) files->SetVisible(true);
        if (DuiLib::CControlUI* noFiles = find(L"myFile_noFiles")) noFiles->SetVisible(false);
    }
    return result;
}

// ---- downloads ----

int MyFileMgrImpl::checkDownloadTimes() {
    if (userContext == nullptr || selection.empty()) return -1;
    const UIFileNode& last = selection.rbegin()->second;
    SyncFileSystemMgr* files = userContext->getSyncFileSystemMgr();
    UserInfoMgr* users = userContext->getUserInfoMgr();
    if (files == nullptr || users == nullptr) return -1;
    Path path = itemPath(userContext, last.fileInfo);
    DownloadTimesInfo allowance;
    // -1: the server sets no limit (also when it does not answer).
    allowance.downloadTimes = -1;
    files->getDownloadNumber(path, users->getAccountId(), users->getUserId(), allowance);
    // The allowance must cover the number of selected items. With 2 downloads left and 3 items
    // selected the user gets the notice and -1; with 3 left the method returns 0. The value -1 has
    // to be excluded first, as it would be smaller than any selection.
    if (allowance.downloadTimes != -1 && allowance.downloadTimes < static_cast<int64_t>(selection.size())) {
        BusyScope hold(busy);
        noticeMgr->showNotice(0, 4, 1, false, false, false, L"msg_message_title",
                              L"msg_downloadtimes_setting");
        return -1;
    }
    return 0;
}

void MyFileMgrImpl::downloadClick(DuiLib::TNotifyUI&) {
    // Comes first because both the check and the copy below read the selection.
    collectSelection();
    if (checkDownloadTimes() != 0) return;
    // The download works on its own copy, so changes to the selection in the meantime do not reach
    // it.
    std::map<int64_t, UIFileNode> items = selection;
    BusyScope hold(busy);
    downloadSelection(userContext, ownerWindow(), items);
}

// ---- opening ----

void MyFileMgrImpl::openFile(const UIFileNode& item) {
    UserContext* context = contextOf(item, userContext);
    // Any answer other than 1 or 2, such as closing the dialog, leaves the file alone.
    int choice = 0;
    {
        // The dialog's hold ends with this block; the download branch below takes a new one of its
        // own.
        BusyScope hold(busy);
        auto dialog =
            std::make_unique<OpenFileDbClickDialog>(context, item, isSupportOnlineOpen(item.fileInfo.name));
        dialog->Create(ownerWindow(), L"OpenFileDbClickDialog", kDialogStyle, WS_EX_WINDOWEDGE);
        dialog->CenterWindow();
        choice = static_cast<int>(dialog->ShowModal());
    }
    if (choice == 1) {
        openCloudFile(item);
    } else if (choice == 2) {
        // downloadSelection takes a map keyed by id, so the single item is wrapped in one. It need
        // not be the selected item, and the count check of downloadClick is not made on this way.
        std::map<int64_t, UIFileNode> items{{item.fileInfo.id, item}};
        BusyScope hold(busy);
        downloadSelection(context, ownerWindow(), items);
    }
}

// Opens the clicked row's file directly, without the choice that openFile offers.
void MyFileMgrImpl::isOpenClick(DuiLib::TNotifyUI& msg) {
    CMyFileElementUI* row = rowAbove<CMyFileElementUI>(msg.pSender);
    if (row == nullptr) return;
    UIFileNode item = row->getFileNode();
    if (item.userContext == nullptr) item.userContext = userContext;
    openCloudFile(item);
}

// ---- the online editor and preview ----

void MyFileMgrImpl::onlineOpen() {
    if (selection.empty()) return;
    const UIFileNode item = selection.begin()->second;
    // The managers below all come from this one context, so the path, the user and the credential
    // belong to the same account.
    UserContext* context = contextOf(item, userContext);
    if (context == nullptr) return;
    SyncFileSystemMgr* files = context->getSyncFileSystemMgr();
    UserInfoMgr* users = context->getUserInfoMgr();
    CredentialMgr* credentials = context->getCredentialMgr();
    if (files == nullptr || users == nullptr || credentials == nullptr) return;
    const Path path = itemPath(context, item.fileInfo);
    std::wstring address;
    std::wstring message;
    const int result =
        files->getOnLineEditUrl(path, 1, users->getCloudUserId(), wstringToAnsi(users->getDisplayName()),
                                credentials->getRefreshToken().token, address, message);
    // Two results have texts of their own and are handled before the general test, which ends
    // without a message when there is a failure or no address.
    if (result == -1031) {
        showStrip(paintManager, 4, L"msg_file_editing");
        return;
    }
    if (result == -1032) {
        showStrip(paintManager, 4, L"msg_cobweb_failed");
        return;
    }
    if (result != 0 || address.empty()) return;
    // An address that is not the server's own https page, or that carries a credential, is no
    // address: nothing opens.
    if (!openOnlineAddress(context, address))
        CLogAssist::WriteLog("Vessa::MyFileMgrImpl::onlineOpen", __LINE__, kModule, loglevel::kError, -1,
                             "the online address of item %lld is refused.",
                             static_cast<long long>(item.fileInfo.id));
}

// On the screen: the busy window is placed by screen coordinates.
RECT MyFileMgrImpl::listArea() {
    // Falls back to the list when no view is shown, so there is still a control to take the place
    // from.
    DuiLib::CControlUI* view = shownView();
    if (view == nullptr) view = listView;
    return screenPlaceOf(view);
}

void MyFileMgrImpl::onlineEdit() {
    if (selection.empty()) return;
    const UIFileNode item = selection.begin()->second;
    UserContext* context = contextOf(item, userContext);
    BusyScope hold(busy);
    auto frame = std::make_unique<COnlineEditFrame>(ownerWindow(), context, itemPath(context, item.fileInfo),
                                                    0, listArea());
    // The constructor may leave the frame without a window, and running it modally then would have
    // nothing to wait for.
    if (frame->GetHWND() != nullptr && IsWindow(frame->GetHWND())) frame->ShowModal();
}

// ---- archives ----

bool MyFileMgrImpl::isArchive(const std::wstring& extension) {
    // The comparison is exact: the extension must come in lower case and without its dot, so "ZIP"
    // and ".zip" are both no archive here.
    return extension == L"zip" || extension == L"rar" || extension == L"7z";
}

bool MyFileMgrImpl::canUnzip() {
    UserInfoMgr* users = userContext != nullptr ? userContext->getUserInfoMgr() : nullptr;
    if (users == nullptr) return false;
    VipRespInfo switches;
    users->getVipFlags(switches);
    return switches.packageOnlineCompressionable;
}

void MyFileMgrImpl::unzipClick() {
    if (selection.empty() || userContext == nullptr) return;
    const UIFileNode item = selection.begin()->second;
    UserContext* context = contextOf(item, userContext);
    SyncFileSystemMgr* files = context->getSyncFileSystemMgr();
    UserInfoMgr* users = userContext->getUserInfoMgr();
    if (files == nullptr || users == nullptr) return;
    std::list<FILE_DIR_INFO> entries;
    files->listZipFileItem(itemPath(context, item.fileInfo), item.fileInfo.id, item.fileInfo.ownedBy, "RFPID",
                           20, 0, entries);
    // The listing serves only as a test that the archive can be read. The call's result is not
    // looked at, because a failure that returns no entries ends in this same branch.
    if (entries.empty()) {
        noticeMgr->showNotice(0, 4, 0, false, false, false, L"msg_failure_title",
                              L"msg_unzip_bad_error_status");
        return;
    }
    // Taken before the dialog is created, so it is released only after the dialog object has been
    // destroyed.
    BusyScope hold(busy);
    auto dialog =
        std::make_unique<FileUnZipDialog>(this, context, paintManager, item, users->getCloudUserId(), 0);
    dialog->Create(ownerWindow(), L"FileUnZipDialog", kDialogStyle, WS_EX_WINDOWEDGE);
    dialog->CenterWindow();
    dialog->ShowModal();
}

namespace {

void unzipFailed(HWND owner, const wchar_t* textKey) {
    const LanguageHelper& language = processLanguage();
    MessageBoxW(owner, language.getMsgDesc(textKey).c_str(),
                language.getMsgTitle(L"msg_unzip_title_error_status").c_str(), MB_OK | MB_ICONERROR);
}

}  // namespace

// Returns false when the user cancels, and then leaves password untouched. An empty password that
// was confirmed still returns true, so callers must go by the result and not by the text.
bool MyFileMgrImpl::askUnzipPassword(const UIFileNode& archive, std::wstring& password) {
    BusyScope hold(busy);
    auto dialog = std::make_unique<FileUnZipPWDialog>(userContext, paintManager, archive, 0);
    dialog->Create(ownerWindow(), L"FileUnZipPWDialog", kDialogStyle, WS_EX_WINDOWEDGE);
    dialog->CenterWindow();
    dialog->ShowModal();
    if (dialog->cancelled) return false;
    password = dialog->getPassword();
    return true;
}

void MyFileMgrImpl::unzipToFolder(bool needsPassword) {
    if (userContext == nullptr) return;
    int shown = -1;
    {
        BusyScope hold(busy);
        // The list is shared by all pickers; a leftover entry would otherwise pass the size test
        // below after this picker was closed without a choice.
        pickedItems().clear();
        LanguageHelper& language = processLanguage();
        const std::wstring title = language.getCommonText(L"unzipfile_directory");
        std::unique_ptr<CommonFileDialog> picker(CommonFileDialog::create(
            language.getSkinFolder(), ownerWindow(), language.getCommonText(L"unzipfile_tocurrentdir"),
            L"fileUnzipToDir", L"fileUnzipToDir", title, title, L"fileUnzipToDir.xml", nullptr));
        if (!picker) return;
        picker->setNotify(new MyFileCommonFileDialogNotify(userContext, language.languageId));
        picker->setOption(1);
        shown = picker->showModal(&MyFileMgrImpl::storePickerResult, 9);
    }
    // Exactly one folder with data must have been chosen; the tests run from left to right, so
    // front() is not called on an empty list.
    if (shown == -1 || pickedItems().size() != 1 || !pickedItems().front() || !pickedItems().front()->data)
        return;
    SyncFileSystemMgr* files = userContext->getSyncFileSystemMgr();
    // The selection is tested only now, after the modal picker, since the archive is read from it
    // below.
    if (files == nullptr || selection.empty()) return;
    const int64_t destination = pickedItems().front()->data->id;
    // The chosen folder stays the page's unzip target.
    unzipTarget = destination;
    const UIFileNode archive = selection.begin()->second;
    PathMgr* paths = userContext->getPathMgr();
    const Path path = paths != nullptr ? paths->makePath() : Path();

    // With needsPassword false the archive is first tried with an empty password. If the server
    // answers kWrongPassword, askPassword becomes true and the user is asked; other failures end
    // with a message. With needsPassword true the first attempt is left out.
    bool askPassword = needsPassword;
    if (!askPassword) {
        const int result =
            files->unZipRemoteFile(path, archive.fileInfo.id, archive.fileInfo.ownedBy, destination, "", "");
        if (result == 0) return;
        // The server tells that a password is needed after all: it is asked for, not refused.
        if (result != kWrongPassword) {
            unzipFailed(ownerWindow(), L"msg_unzip_todir_error_status");
            return;
        }
        askPassword = true;
    }
    std::wstring password;
    // Cancelling ends the command quietly, as no request with a password has been made.
    if (!askUnzipPassword(archive, password)) return;
    const int result = files->unZipRemoteFile(path, archive.fileInfo.id, archive.fileInfo.ownedBy,
                                              destination, wstringToAnsi(password), "");
    if (result == 0) return;
    // The password is asked for once. A second kWrongPassword is reported as such and not asked
    // again, and the user has to start the command anew.
    unzipFailed(ownerWindow(), result == kWrongPassword ? L"msg_unzip_password_error_status"
                                                        : L"msg_unzip_todir_error_status");
}

void MyFileMgrImpl::unzipWithPassword(const std::wstring& password) {
    // Needs a destination chosen earlier in unzipToFolder; a negative unzipTarget means there is
    // none to unpack into. The archive is taken from the selection at this moment, so it must
    // still be the one the password was typed for.
    if (userContext == nullptr || selection.empty() || unzipTarget < 0) return;
    SyncFileSystemMgr* files = userContext->getSyncFileSystemMgr();
    if (files == nullptr) return;
    const UIFileNode archive = selection.begin()->second;
    PathMgr* paths = userContext->getPathMgr();
    const Path path = paths != nullptr ? paths->makePath() : Path();
    // Makes a single attempt and shows one general text for each failure, a wrong password
    // included. Success is silent.
    if (files->unZipRemoteFile(path, archive.fileInfo.id, archive.fileInfo.ownedBy, unzipTarget,
                               wstringToAnsi(password), "") != 0)
        noticeMgr->showNotice(0, 4, 0, false, false, false, L"msg_failure_title",
                              L"msg_unzip_todir_error_status");
}

}  // namespace Vessa
