/*
 * Shows one cloud file's stored versions as list rows and carries out the download and delete
 * clicks on them. InitWindow fetches the versions and the user's permissions and hands each record
 * to addRow, which builds a row from its own skin and decides which buttons it shows. A row
 * carries its record, so Notify needs only rowOf to get from a clicked button to the version that
 * onDownload or onDelete works on. Downloads are handed over to TransTaskMgr, while a delete is
 * done here and takes the row out once the call has succeeded.
 */
#include "zivra/pages/filedialogs/FileVersionDialog.h"

#include <list>
#include <vector>

#include "common/foundation/Utility.h"
#include "common/resources/FileVersionInfo.h"
#include "common/resources/SyncFileSystemMgr.h"
#include "common/session/PathMgr.h"
#include "common/session/UserContext.h"
#include "metastore/ProxyMgr.h"
#include "platform/com/Com.h"
#include "zivra/controls/CaptionHitTest.h"
#include "zivra/controls/DialogBuilderCallbackImpl.h"
#include "zivra/controls/NoticeFrame.h"
#include "zivra/controls/NoticeMgr.h"
#include "zivra/pages/transfers/TransTaskMgr.h"
#include "zivra/ui_kit/LanguageHelper.h"
#include "zivra/ui_kit/ShellCommonFileDialog.h"
#include "zivra/ui_kit/TextUtility.h"
#include "zivra/ui_kit/TimeValue.h"
#include "zivra/ui_kit/UserConfig.h"

namespace Vessa {

using namespace DuiLib;

namespace {

constexpr wchar_t kRowSkin[] = L"fileVersionListItem.xml";
// Given to both listFileVersion and remove, so the versions listed and the version deleted are the
// server's.
constexpr int kRemoteFile = 1;

// Makes a path that carries nothing of the file but its id. The path manager creates it when there
// is one; with a null context or no manager a default Path takes its place.
Path blankPath(UserContext* context, int64_t id) {
    PathMgr* paths = context != nullptr ? context->getPathMgr() : nullptr;
    Path path = paths != nullptr ? paths->makePath() : Path();
    path.id = id;
    return path;
}

// Copies a version record into the row's own type. createdBy turns from a number into text, so 42
// becomes "42"; the name shown to the user comes from createdByName.
VersionListItemInfo toItemInfo(const FileVersionInfo& v) {
    VersionListItemInfo info;
    info.id = v.id;
    info.parent = v.parent;
    info.name = v.name;
    info.type = v.type;
    info.ownedBy = v.ownedBy;
    info.size = v.size;
    info.createdAt = v.createdAt;
    info.modifiedAt = v.modifiedAt;
    info.objectId = v.objectId;
    info.fingerprint = v.fingerprint;
    info.contentCreatedAt = v.contentCreatedAt;
    info.contentModifiedAt = v.contentModifiedAt;
    info.createdBy = std::to_wstring(v.createdBy);
    info.createdByName = v.createdByName;
    info.version = v.version;
    return info;
}

}  // namespace

// Keeps its own copy of the file's record, so the node passed in need not outlive the call. The
// context is held as a bare pointer and must outlive the dialog, whose destructor still uses it.
FileVersionDialog::FileVersionDialog(UserContext* userContext, const UIFileNode& node, int64_t userId)
    : userContext_(userContext), node_(node.fileInfo), userId_(userId) {
    filePath_ = Path();
}

// The refresh runs whether or not a version was deleted. Everything it throws is caught, because
// an exception leaving a destructor would end the program.
FileVersionDialog::~FileVersionDialog() {
    try {
        Path path = blankPath(userContext_, node_.id);
        path.type = 1;
        if (ProxyMgr* proxy = ProxyMgr::getInstance(userContext_)) proxy->flushFileInfo(userContext_, path);
    } catch (...) {
        // The pages show the record as it was; nothing else depends on the refresh.
    }
    closeButton_ = closeIconButton_ = nullptr;
    versionList_ = nullptr;
    versionCount_ = 0;
}

LPCTSTR FileVersionDialog::GetWindowClassName() const { return L"FileVersionDialog"; }
CDuiString FileVersionDialog::GetSkinFolder() { return processLanguage().getSkinFolder().c_str(); }
CDuiString FileVersionDialog::GetSkinFile() { return L"fileVersion.xml"; }

// addRow passes this object to the builder as its callback, so the row element of the row skin
// becomes a FileVersionListItem here and addRow's cast succeeds. Other class names go to the
// shared callback.
CControlUI* FileVersionDialog::CreateControl(LPCTSTR pstrClass) {
    if (std::wstring(pstrClass) == L"FileVersionListItem") return new FileVersionListItem;
    return DialogBuilderCallbackImpl::getInstance()->CreateControl(pstrClass);
}

LRESULT FileVersionDialog::OnNcHitTest(UINT, WPARAM, LPARAM lParam, BOOL& bHandled) {
    bHandled = TRUE;
    return passiveCaptionHitTest(GetHWND(), m_PaintManager, lParam);
}

void FileVersionDialog::InitWindow() {
    versionList_ = dynamic_cast<CListUI*>(m_PaintManager.FindControl(L"fileVersion_ListView"));
    closeButton_ = m_PaintManager.FindControl(L"fileVersion_close_btn");
    closeIconButton_ = m_PaintManager.FindControl(L"fileVersion_close_icon_btn");

    filePath_ = blankPath(userContext_, node_.id);
    SyncFileSystemMgr* files = userContext_ != nullptr ? userContext_->getSyncFileSystemMgr() : nullptr;
    std::vector<FileVersionInfo> versions;
    if (files != nullptr) files->listFileVersion(filePath_, versions, kRemoteFile);
    // A missing file manager also ends here, since it leaves the list empty; that is why files is
    // used below without another check.
    if (versions.empty()) return;

    if (CControlUI* title = m_PaintManager.FindControl(L"fileVersion_title")) {
        const LanguageHelper& language = processLanguage();
        const std::wstring text = language.getCommonText(L"myFile_version_start_text") + L" \u201C" +
                                  versions.front().name + L"\u201D " +
                                  language.getCommonText(L"myFile_version_start_end");
        title->SetText(text.c_str());
    }
    // A failed query leaves permissions_ at 0, which hides download and delete on every row. It
    // has to be asked before the rows are built, because addRow reads the result only while
    // building.
    File_Permissions granted = static_cast<File_Permissions>(0);
    if (files->getFilePermissions(filePath_, userId_, granted) == 0) permissions_ = static_cast<int>(granted);

    // Set before the loop because addRow compares each number with it to find the newest. Three
    // versions get the numbers 3, 2 and 1, and only the first equals versionCount_.
    versionCount_ = static_cast<unsigned int>(versions.size());
    for (unsigned int i = 0; i < versionCount_; ++i) addRow(versions[i], versionCount_ - i);
}

// The new row belongs to this method until Add hands it to the list, so each return after the
// build must delete it. The number only tells the newest version from the others; the label shows
// the record's own version text.
void FileVersionDialog::addRow(const FileVersionInfo& version, unsigned int number) {
    if (versionList_ == nullptr) return;
    CDialogBuilder builder;
    CControlUI* built = builder.Create(kRowSkin, nullptr, this, &m_PaintManager);
    auto* row = dynamic_cast<FileVersionListItem*>(built);
    if (row == nullptr) {
        delete built;
        return;
    }
    row->info = toItemInfo(version);
    row->userContext = userContext_;
    // Searches below this row only, since all rows come from one skin and repeat the same control
    // names.
    auto part = [&](const wchar_t* name) { return m_PaintManager.FindSubControlByName(row, name); };
    CControlUI* versionLabel = part(L"fileVersion_item_version");
    CControlUI* deleteButton = part(L"fileVersion_item_delete");
    CControlUI* restoreButton = part(L"fileVersion_item_restore");
    CControlUI* downButton = part(L"fileVersion_item_down");
    CControlUI* sizeLabel = part(L"fileVersion_item_size");
    CControlUI* virusLabel = part(L"fileVersion_item_virus");
    CControlUI* userLabel = part(L"fileVersion_item_user");
    CControlUI* timeLabel = part(L"fileVersion_item_time");
    // A row skin lacking one of these eight controls yields no row, so the code below uses them
    // unchecked.
    if (versionLabel == nullptr || deleteButton == nullptr || restoreButton == nullptr ||
        downButton == nullptr || sizeLabel == nullptr || virusLabel == nullptr || userLabel == nullptr ||
        timeLabel == nullptr) {
        delete row;
        return;
    }
    const bool newest = number == versionCount_;
    versionLabel->SetText((L"V" + row->info.version).c_str());
    if (newest) {
        deleteButton->SetVisible(false);
        restoreButton->SetVisible(false);
    } else {
        versionLabel->SetBkImage(L"file='..\\Image\\ic_popup_view_version.png' source='0,30,40,50'");
        deleteButton->SetVisible(false);
    }
    // infected() reads the status of the file, not of the version, so it takes the download away
    // from every row at once.
    downButton->SetVisible((permissions_ & FP_download) != 0 && !infected());
    // Decides the delete button for good. With both permission bits set and three versions of a
    // file that is not infected, the top row offers only the download and the two below offer
    // both.
    deleteButton->SetVisible((permissions_ & FP_deleteVersion) != 0 && !newest);
    sizeLabel->SetText(formatFileSize(row->info.size).c_str());
    if (infected()) {
        virusLabel->SetVisible(true);
        // The colour is alpha, red, green, blue: opaque red. A control that is not a label is
        // shown without it.
        if (auto* label = dynamic_cast<CLabelUI*>(virusLabel)) label->SetTextColor(0xFFFF0000);
    }
    userLabel->SetText(row->info.createdByName.c_str());
    userLabel->SetToolTip(row->info.createdByName.c_str());
    timeLabel->SetText(formatTimeText(1, row->info.createdAt, processLanguage().languageId).c_str());
    versionList_->Add(row);
}

// Climbs three parents, so the row skin must keep its buttons exactly three levels below the row
// element. At another depth the cast gives null and Notify ignores the click.
FileVersionListItem* FileVersionDialog::rowOf(CControlUI* sender) const {
    CControlUI* at = sender;
    for (int i = 0; i < 3 && at != nullptr; ++i) at = at->GetParent();
    return dynamic_cast<FileVersionListItem*>(at);
}

void FileVersionDialog::Notify(TNotifyUI& msg) {
    if (msg.sType == DUI_MSGTYPE_CLICK && msg.pSender != nullptr) {
        const CDuiString name = msg.pSender->GetName();
        if (name == L"fileVersion_close_btn" || name == L"fileVersion_close_icon_btn") {
            Close(1);
        } else if (name == L"fileVersion_item_down") {
            if (FileVersionListItem* row = rowOf(msg.pSender)) onDownload(row);
        } else if (name == L"fileVersion_item_delete") {
            if (FileVersionListItem* row = rowOf(msg.pSender)) onDelete(row);
        }
        // "fileVersion_item_restore" has no action.
    }
    WindowImplBase::Notify(msg);
}

void FileVersionDialog::onDownload(FileVersionListItem* row) {
    // The chooser runs its own message loop, so another click can arrive while it is open; that
    // click is dropped.
    if (chooserOpen_) return;
    // A version is downloaded as a file of its own: the node carries the version's id, and its
    // type is fixed to file whatever the record says.
    UIFileNode node;
    node.fileInfo.id = row->info.id;
    node.fileInfo.parent = row->info.parent;
    node.fileInfo.name = row->info.name;
    node.fileInfo.type = FILE_TYPE_FILE;
    node.fileInfo.size = row->info.size;
    node.userContext = row->userContext;

    std::wstring folder = getUserConfigValue<std::wstring>(L"SETTINGS", L"DownloadPath", L"");
    if (folder.empty()) {
        chooserOpen_ = true;
        // Only a successful call may be balanced by CoUninitialize. That includes S_FALSE, given
        // when COM was already initialised on this thread; a failure for a different threading
        // mode must not be balanced.
        const HRESULT com = CoInitialize(nullptr);
        ShellFileDialogParam param;
        param.mode = 2;
        param.owner = GetHWND();
        param.title = processLanguage().getCommonText(L"comment_download_title");
        std::vector<std::wstring> paths;
        bool chosen = false;
        {
            // The inner scope destroys the chooser while COM is still initialised.
            ShellCommonFileDialog chooser(&param);
            chosen = chooser.show(paths);
        }
        if (SUCCEEDED(com)) CoUninitialize();
        chooserOpen_ = false;
        // Cancelling, or any choice but one existing path, starts nothing. chooserOpen_ is already
        // cleared, so the next click opens the chooser again.
        if (!chosen || paths.size() != 1 || !isPathExist(paths.front())) return;
        folder = paths.front();
    }
    TransTaskMgr::startDownload({node}, folder, GetHWND(), false);
}

void FileVersionDialog::onDelete(FileVersionListItem* row) {
    {
        NoticeMgr question(GetHWND(), userContext_);
        // The answer is a static shared by the notices, so an earlier yes is wiped before asking;
        // closing the question without an answer then counts as no.
        NoticeFrame::answer_ = false;
        question.showNotice(1, 2, 1, false, false, false, L"msg_delConfirm_tile",
                            L"msg_vesionfile_delConfirm_notice");
    }
    // The question lets messages through while it is open, so the row must still be in the list
    // before its record is read.
    if (!NoticeFrame::answer_ || versionList_ == nullptr || versionList_->GetItemIndex(row) < 0) return;
    SyncFileSystemMgr* files = userContext_ != nullptr ? userContext_->getSyncFileSystemMgr() : nullptr;
    // Without a file manager the result is -1, which takes the same path as a refusal by the
    // server.
    const int result =
        files != nullptr ? files->remove(blankPath(userContext_, row->info.id), kRemoteFile) : -1;
    if (result == 0) {
        versionList_->Remove(row);
        return;
    }
    // The version is still on the server: its row stays, and the user is told.
    NoticeMgr failure(GetHWND(), userContext_);
    failure.showNotice(0, 4, 1, false, false, false, L"msg_delConfirm_tile", L"msg_vesionfile_delete_failed");
}

}  // namespace Vessa
