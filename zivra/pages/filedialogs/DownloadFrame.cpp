/*
 * Sends a selection of cloud items to the transfer starter, either straight to the saved folder or
 * through a modal dialog that asks for one. In the dialog, typing, browsing and Return all store
 * the folder in downloadPath_ and pass it to showFreeSpace, which sets pathReady_ once the
 * folder's drive has answered. The download button first runs checkPath on the text in the edit,
 * then queues the nodes for downloadPath_ if pathReady_ is set. The folder is saved as the default
 * only after that.
 */
#include "zivra/pages/filedialogs/DownloadFrame.h"

#include <list>

#include "common/foundation/Utility.h"
#include "platform/com/Com.h"
#include "platform/fs/FileSystem.h"
#include "zivra/controls/DialogBuilderCallbackImpl.h"
#include "zivra/controls/InputControls.h"
#include "zivra/controls/NoticeFrame.h"
#include "zivra/controls/NoticeMgr.h"
#include "zivra/pages/filedialogs/FileDialogIcons.h"
#include "zivra/pages/transfers/TransTaskMgr.h"
#include "zivra/ui_kit/FileUtility.h"
#include "zivra/ui_kit/LanguageHelper.h"
#include "zivra/ui_kit/ShellCommonFileDialog.h"
#include "zivra/ui_kit/TextUtility.h"
#include "zivra/ui_kit/UserConfig.h"

namespace Vessa {

using namespace DuiLib;

namespace {

constexpr wchar_t kInvalidChars[] = L": * | < > ? \" /";
constexpr int kNamesWidth = 450;
constexpr int kNamesFont = 12;
// Counted in characters. A longer text is cut here and gets three dots, so a tooltip has at most
// 303.
constexpr size_t kTooltipLength = 300;

// Removes trailing blanks and backslashes, repeating until the text ends with neither.
void stripTrailing(std::wstring& text) {
    while (!text.empty() && (text.back() == L' ' || text.back() == L'\\')) text.pop_back();
}

// The local-drive test of a stripped path: its text with a backslash must lie on a fixed or a
// network drive. A relative path whose first backslash happens to be its third character ("dl\")
// would pass the drive test for the drive of its first letter and be made in the current folder:
// a drive path also needs its colon.
bool onUsableDrive(const std::wstring& stripped) {
    // A network path such as "\\server\share" has no drive letter and is let through without a
    // colon.
    const bool network = stripped.size() > 1 && stripped[0] == L'\\' && stripped[1] == L'\\';
    if (!network && (stripped.size() < 2 || stripped[1] != L':')) return false;
    // stripTrailing has turned "D:\" into "D:", so the backslash is put back for the test.
    // checkLocalDrivePath answers true for a path to refuse, hence the negation.
    return !checkLocalDrivePath(stripped + L"\\");
}

template <typename T>
T* find(CPaintManagerUI& manager, const wchar_t* name) {
    return dynamic_cast<T*>(manager.FindControl(name));
}

}  // namespace

// Cuts the fraction off without rounding. "12.34 GB" splits at the dot into "12" and "34 GB";
// skipping two decimals and the blank leaves "GB", which gives "12GB" after the prefix. This
// relies on formatFileSize writing two decimals whenever it writes a dot.
std::wstring freeSpaceText(uint64_t bytes) {
    const std::wstring formatted = formatFileSize(static_cast<int64_t>(bytes));
    std::wstring whole, unit;
    const size_t dot = formatted.find(L'.');
    if (dot != std::wstring::npos) {
        whole = formatted.substr(0, dot);
        const std::wstring after = formatted.substr(dot + 1);
        if (after.size() > 3) unit = after.substr(3, 2);
    } else {
        // Below 1 KiB the size has no fraction ("512 B"): the number and the unit around the blank.
        const size_t blank = formatted.find(L' ');
        whole = formatted.substr(0, blank);
        if (blank != std::wstring::npos) unit = formatted.substr(blank + 1);
    }
    return processLanguage().getCommonText(L"downloadframe_freespace_prefix") + whole + unit;
}

DownloadFrame::DownloadFrame(UserContext* userContext, HWND ownerWindow)
    : userContext_(userContext), ownerWindow_(ownerWindow) {
    // DuiLib calls InitWindow while the window is being created, so the controls are looked up
    // here, before notices_ exists. The assignments after it put the state back to its start,
    // whatever notifications during creation have written.
    Create(ownerWindow_, L"DUI_DOWNLOAD", 0x96C80000, WS_EX_TOOLWINDOW, RECT{0, 0, 0, 0});
    notices_ = new NoticeMgr(ownerWindow_, userContext_);
    totalSize_ = 0;
    namesText_.clear();
    downloadPath_.clear();
    namesLeft_ = 0;
    pathReady_ = false;
}

DownloadFrame::~DownloadFrame() {
    // The notice manager is owned here, while the control pointers are only borrowed from the
    // window and are just cleared. They are cleared before DestroyWindow, so that a handler
    // running during the destruction meets null and not a dying control.
    delete notices_;
    notices_ = nullptr;
    closeButton_ = infoIcon_ = infoName_ = infoSize_ = freeSpaceLabel_ = browseButton_ = downloadButton_ =
        cancelButton_ = nullptr;
    pathEdit_ = nullptr;
    autoDirCheck_ = nullptr;
    if (GetHWND() != nullptr && IsWindow(GetHWND())) DestroyWindow(GetHWND());
}

LPCTSTR DownloadFrame::GetWindowClassName() const { return L"DUI_DOWNLOADFRAME_CLS_NAME"; }
CDuiString DownloadFrame::GetSkinFolder() { return processLanguage().getSkinFolder().c_str(); }
CDuiString DownloadFrame::GetSkinFile() { return L"downloadFrame.xml"; }

CControlUI* DownloadFrame::CreateControl(LPCTSTR pstrClass) {
    return DialogBuilderCallbackImpl::getInstance()->CreateControl(pstrClass);
}

UINT DownloadFrame::showModal() {
    if (GetHWND() == nullptr || !IsWindow(GetHWND())) return 0;
    CenterWindow();
    return ShowModal();
}

void DownloadFrame::initControls() {
    closeButton_ = m_PaintManager.FindControl(L"downloadframe_close_btn");
    infoIcon_ = m_PaintManager.FindControl(L"downloadframe_infoIcon");
    infoName_ = m_PaintManager.FindControl(L"downloadframe_infoName");
    infoSize_ = m_PaintManager.FindControl(L"downloadframe_infoSize");
    pathEdit_ = find<CSearchTxtUI>(m_PaintManager, L"downloadframe_edtAutodir");
    freeSpaceLabel_ = m_PaintManager.FindControl(L"downloadframe_freespace");
    browseButton_ = m_PaintManager.FindControl(L"downloadframe_Browse");
    autoDirCheck_ = find<CCheckBoxUI>(m_PaintManager, L"downloadframe_autodir");
    downloadButton_ = m_PaintManager.FindControl(L"downloadframe_download");
    cancelButton_ = m_PaintManager.FindControl(L"downloadframe_cancel");
    // Stays disabled until onPathChanged sees a text that is not empty.
    if (downloadButton_ != nullptr) downloadButton_->SetEnabled(false);
}

void DownloadFrame::InitWindow() {
    initControls();
    if (pathEdit_ == nullptr) return;
    // No placeholder: an empty box until a path is typed, chosen or saved.
    pathEdit_->placeholder.clear();
    if (pathEdit_->showingPlaceholder) pathEdit_->resetSearchText();
}

// Call it once per dialog: names and sizes are added to what is already there. After the swap the
// caller's map holds what nodes_ held before, which is nothing on a first call, so the caller
// can't go on using its selection.
size_t DownloadFrame::setDownloadNodes(std::map<int64_t, UIFileNode>& nodes) {
    nodes_.swap(nodes);
    if (nodes_.empty()) return 0;
    namesLeft_ = nodes_.size();
    // This general image stays for two or more nodes; a single node gets the icon of its own file
    // type.
    std::wstring icon = L"..\\image\\icon\\icon_set.png";
    if (nodes_.size() == 1) {
        const UIFileNode& only = nodes_.begin()->second;
        icon = fileDialogIcon(userContext_, only.fileInfo, true);
    }
    if (infoIcon_ != nullptr) infoIcon_->SetBkImage(icon.c_str());
    bool anyFolder = false;
    for (const auto& entry : nodes_) {
        const FILE_DIR_INFO& info = entry.second.fileInfo;
        // namesLeft_ counts down to the last node, which gets no slash. Three nodes a, b and c,
        // taken in the order of their map keys, give "a/b/c".
        if (namesLeft_ == 1) {
            namesText_ += info.name;
        } else {
            namesText_ += info.name + L"/";
            --namesLeft_;
        }
        // Folders add nothing and a size of zero or below counts as zero, so the unsigned total
        // can't wrap through a negative size.
        if (info.type == FILE_TYPE_FILE) totalSize_ += static_cast<uint64_t>(info.size > 0 ? info.size : 0);
        if (info.type == FILE_TYPE_DIR) anyFolder = true;
    }
    if (infoName_ != nullptr) {
        infoName_->SetText(infoName_->GetEndellipsisText(namesText_.c_str(), kNamesWidth, kNamesFont));
        const std::wstring tip =
            namesText_.size() < kTooltipLength ? namesText_ : namesText_.substr(0, kTooltipLength) + L"...";
        infoName_->SetToolTip(tip.c_str());
    }
    if (infoSize_ != nullptr) {
        // With a folder in the selection the total covers only the files picked directly, so it is
        // not shown.
        if (anyFolder) infoSize_->SetVisible(false);
        infoSize_->SetText(formatFileSize(static_cast<int64_t>(totalSize_)).c_str());
    }
    return nodes_.size();
}

// Does nothing, without a message, while the path is not ready; onDownloadClick looks at
// pathReady_ afterwards to learn whether anything was queued.
void DownloadFrame::downloadNodes() {
    if (!pathReady_ || nodes_.empty()) return;
    std::list<UIFileNode> list;
    for (const auto& entry : nodes_) list.push_back(entry.second);
    TransTaskMgr::startDownload(list, downloadPath_, nullptr, false);
}

void DownloadFrame::onDownloadClick() {
    // Tests the edit's text as it stands at the click. An emptied edit does not disable the button
    // again, so an empty path is refused here.
    if (!checkPath()) return;
    downloadNodes();
    if (pathReady_) {
        // Kept only for a download that went out: a folder whose drive could not be read is no
        // default for later downloads that skip this dialog.
        saveDefaultPath();
        Close(1);
    } else {
        // The path passed the check but its drive gave no answer: nothing was queued, and the
        // dialog stays open for another folder.
        focusPath();
    }
}

void DownloadFrame::onBrowseClick() {
    // The shell's chooser objects need COM on the thread; a thread that has it already keeps it.
    const HRESULT com = CoInitialize(nullptr);
    ShellFileDialogParam param;
    param.mode = 2;
    param.owner = ownerWindow_;
    param.title = processLanguage().getCommonText(L"comment_download_title");
    std::vector<std::wstring> paths;
    bool chosen = false;
    {
        // The block destroys the chooser before CoUninitialize, while COM is still there for the
        // objects it holds.
        ShellCommonFileDialog chooser(&param);
        chosen = chooser.show(paths);
    }
    // Only a successful CoInitialize may be balanced. S_FALSE, for a thread that already has COM,
    // is a success too and needs its own CoUninitialize; a failure, as on a thread with another
    // COM model, must not get one.
    if (SUCCEEDED(com)) CoUninitialize();
    if (!chosen || paths.empty()) return;
    downloadPath_ = paths.front();
    if (pathEdit_ != nullptr) {
        pathEdit_->setSearchText(downloadPath_);
        pathEdit_->SetTextColor(0xFF333333);
    }
    showFreeSpace();
}

// Return confirms the typed folder, with the offer to create it, and shows its free space, but
// does not start the download.
void DownloadFrame::onPathReturn() {
    if (pathEdit_ == nullptr) return;
    downloadPath_ = pathEdit_->GetText().GetData();
    pathEdit_->setSearchText(downloadPath_);
    pathEdit_->SetTextColor(0xFF333333);
    if (checkPath()) showFreeSpace();
}

void DownloadFrame::onPathReturnAgain() { onPathReturn(); }

void DownloadFrame::warn(const wchar_t* textKey) {
    notices_->showNotice(0, 3, 1, false, false, false, L"msg_setting_savetile", textKey);
    focusPath();
}

void DownloadFrame::focusPath() {
    if (pathEdit_ != nullptr) pathEdit_->SetFocus();
}

// Works on a stripped copy and leaves downloadPath_ alone. The order matters: drive and characters
// are tested first, so the user is never asked to create a folder whose path is refused anyway.
// Each refusal puts the focus back in the edit. A missing edit gives an empty path, which fails
// the drive test.
bool DownloadFrame::checkPath() {
    std::wstring path = pathEdit_ != nullptr ? std::wstring(pathEdit_->GetText().GetData()) : std::wstring();
    stripTrailing(path);
    if (!onUsableDrive(path)) {
        warn(L"msg_setsyncdir_invalidpath");
        return false;
    }
    if (containsAnyChar(path, kInvalidChars)) {
        warn(L"msg_setsyncdir_invalidchar");
        return false;
    }
    if (isPathExist(path)) return true;
    // The answer is a static member shared by the notices, so an earlier yes is cleared before
    // asking.
    NoticeFrame::answer_ = false;
    notices_->showNotice(1, 2, 1, false, false, false, L"msg_setting_savetile", L"msg_notcdir_is_create");
    if (!NoticeFrame::answer_) {
        focusPath();
        return false;
    }
    // Zero means success; the second test makes sure that a folder really stands there.
    if (createDirectories(path) == 0 && isDirectory(path)) return true;
    warn(L"msg_dowloadecdir_create_failed");
    return false;
}

// Also decides whether a download may go out, through pathReady_, so it has to run for a new path
// even where the label is missing.
void DownloadFrame::showFreeSpace() {
    if (downloadPath_.empty()) return;
    // A path like "\\server\share" has no drive letter to ask, so it counts as ready without a
    // free-space figure.
    if (downloadPath_.size() > 1 && downloadPath_[1] == L'\\') {
        pathReady_ = true;
        return;
    }
    // Changes the member itself: "D:\dl\" is queued and saved as "D:\dl", while the edit keeps
    // what was typed.
    stripTrailing(downloadPath_);
    if (!onUsableDrive(downloadPath_) || containsAnyChar(downloadPath_, kInvalidChars)) {
        if (freeSpaceLabel_ != nullptr) freeSpaceLabel_->SetVisible(false);
        return;
    }
    // Asks the root and not the folder, which may not exist yet: "D:\music\new" gives "D:\". The
    // colon is certain here, since onUsableDrive lets only network paths do without one and those
    // have returned above.
    const std::wstring drive = downloadPath_.substr(0, downloadPath_.find(L':')) + L":\\";
    ULARGE_INTEGER available{};
    // The second argument receives the bytes available to the current user, which a disk quota can
    // make fewer than the bytes free on the drive.
    if (GetDiskFreeSpaceExW(drive.c_str(), &available, nullptr, nullptr)) {
        if (freeSpaceLabel_ != nullptr) {
            freeSpaceLabel_->SetText(freeSpaceText(available.QuadPart).c_str());
            freeSpaceLabel_->SetVisible(true);
        }
        pathReady_ = true;
    } else if (freeSpaceLabel_ != nullptr) {
        freeSpaceLabel_->SetVisible(false);
    }
}

void DownloadFrame::onPathChanged() {
    if (pathEdit_ == nullptr) return;
    downloadPath_ = pathEdit_->GetText().GetData();
    if (downloadPath_.empty()) return;
    if (downloadButton_ != nullptr) downloadButton_->SetEnabled(true);
    showFreeSpace();
}

// Once a folder is saved, downloadSelection no longer opens this dialog. An unticked box leaves
// the setting as it is.
void DownloadFrame::saveDefaultPath() {
    if (autoDirCheck_ != nullptr && autoDirCheck_->GetCheck())
        setUserConfigValue(L"SETTINGS", L"DownloadPath", downloadPath_);
}

// The base class's Notify is not called, so a notification without a branch here ends here.
void DownloadFrame::Notify(TNotifyUI& msg) {
    if (msg.pSender == nullptr) return;
    const CDuiString name = msg.pSender->GetName();
    if (msg.sType == DUI_MSGTYPE_CLICK) {
        if (name == L"downloadframe_close_btn" || name == L"downloadframe_cancel") {
            Close(1);
        } else if (name == L"downloadframe_download") {
            onDownloadClick();
        } else if (name == L"downloadframe_Browse") {
            onBrowseClick();
        }
    } else if (msg.sType == DUI_MSGTYPE_TEXTCHANGED) {
        // Not filtered by sender: whichever control changed, the handler reads the path edit.
        onPathChanged();
    } else if (msg.sType == DUI_MSGTYPE_RETURN && name == L"downloadframe_edtAutodir") {
        onPathReturn();
    }
}

// With a saved folder the nodes are copied and the caller's map stays whole; through the dialog
// its contents are swapped away. The saved folder is passed on as it is, without the dialog's
// checks.
void downloadSelection(UserContext* userContext, HWND ownerWindow, std::map<int64_t, UIFileNode>& nodes) {
    const std::wstring folder = getUserConfigValue<std::wstring>(L"SETTINGS", L"DownloadPath", L"");
    if (!folder.empty()) {
        std::list<UIFileNode> list;
        for (const auto& entry : nodes) list.push_back(entry.second);
        TransTaskMgr::startDownload(list, folder, nullptr, false);
        return;
    }
    DownloadFrame* dialog = new DownloadFrame(userContext, ownerWindow);
    dialog->InitWindow();
    // Has to come before showModal, which returns only after the dialog has closed.
    dialog->setDownloadNodes(nodes);
    dialog->showModal();
    delete dialog;
}

}  // namespace Vessa
