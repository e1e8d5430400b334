/*
 * Lists a cloud archive's entries in a dialog, and asks for an archive password in a second one.
 * InitWindow starts a worker that gathers the entries page by page, stores them in listed under
 * listedLock and posts kEntriesListed; the window's thread then takes them, builds the rows and
 * enables the unzip button. Controls are touched only on the window's side, and listed is the
 * handover point between the two threads. The unzip click passes the page whether a password is
 * needed, while the password dialog just keeps the typed text and a cancelled flag for its opener.
 */
#include "zivra/pages/filedialogs/FileUnZipDialog.h"

#include "common/resources/SyncFileSystemMgr.h"
#include "common/session/PathMgr.h"
#include "common/session/UserContext.h"
#include "common/session/UserInfoMgr.h"
#include "metastore/ProxyMgr.h"
#include "metastore/ThumbMgr.h"
#include "zivra/controls/CaptionHitTest.h"
#include "zivra/controls/DialogBuilderCallbackImpl.h"
#include "zivra/controls/ExtensionLists.h"
#include "zivra/controls/SkinConfMgr.h"
#include "zivra/pages/myfiles/MyFileMgr.h"
#include "zivra/ui_kit/LanguageHelper.h"
#include "zivra/ui_kit/TextUtility.h"

namespace Vessa {

using namespace DuiLib;

namespace {

constexpr wchar_t kRowSkin[] = L"fileUnzipListItem.xml";
// Entries asked for per request; the listing goes on while whole pages come back.
constexpr int32_t kEntriesPerPage = 100;
// No archive is listed past this many entries: a server that never ends its pages cannot keep
// the worker (and the dialog's close) waiting for ever.
constexpr size_t kMostEntries = 100000;

// Without a context or path manager this falls back to a default Path, so callers always get one
// carrying the id.
Path blankPath(UserContext* context, int64_t id) {
    PathMgr* paths = context != nullptr ? context->getPathMgr() : nullptr;
    Path path = paths != nullptr ? paths->makePath() : Path();
    path.id = id;
    return path;
}

}  // namespace

// Messages from WM_USER upward are private to a window class, so the offset must not collide with
// another message this window handles.
const UINT FileUnZipDialog::kEntriesListed = WM_USER + 0x2F1;

FileUnZipDialog::FileUnZipDialog(MyFileMgr* opener, UserContext* context, CPaintManagerUI* manager,
                                 const UIFileNode& archive, int64_t, int)
    : userContext(context),
      node(archive.fileInfo),
      nodeContext(archive.userContext),
      page(opener),
      paintManager(manager) {
    filePath = blankPath(userContext, node.id);
}

FileUnZipDialog::~FileUnZipDialog() {
    // The listing's entries are the dialog's: it waits for the worker rather than leave it
    // writing into a dialog that is gone. Its message, if any, went to a window that no longer is.
    if (worker.joinable()) worker.join();
    // Runs after the join, when no worker is left. Everything thrown is swallowed because an
    // exception leaving a destructor ends the program.
    try {
        Path path = blankPath(userContext, node.id);
        path.type = 1;
        if (ProxyMgr* proxy = ProxyMgr::getInstance(userContext)) proxy->flushFileInfo(userContext, path);
    } catch (...) {
        // The page shows the record as it was; nothing else depends on the refresh.
    }
}

LPCTSTR FileUnZipDialog::GetWindowClassName() const { return L"FileUnZipDialog"; }
CDuiString FileUnZipDialog::GetSkinFolder() { return processLanguage().getSkinFolder().c_str(); }
CDuiString FileUnZipDialog::GetSkinFile() { return L"fileUnzip.xml"; }

CControlUI* FileUnZipDialog::CreateControl(LPCTSTR pstrClass) {
    // addRow passes the dialog as the builder's callback, so the row skin's own class is made
    // here. Without this branch the cast in addRow would not find its row type and no entry would
    // be shown.
    if (std::wstring(pstrClass) == L"FileUnZipListItem") return new FileUnZipListItem;
    return DialogBuilderCallbackImpl::getInstance()->CreateControl(pstrClass);
}

LRESULT FileUnZipDialog::OnNcHitTest(UINT, WPARAM, LPARAM lParam, BOOL& bHandled) {
    bHandled = TRUE;
    return passiveCaptionHitTest(GetHWND(), m_PaintManager, lParam);
}

int FileUnZipDialog::rowCount() const { return entryList != nullptr ? entryList->GetCount() : 0; }

// The worker starts only when the file has a version to name and the title label exists. On the
// early returns no message is ever posted, so the unzip button stays disabled.
void FileUnZipDialog::InitWindow() {
    entryList = dynamic_cast<CListUI*>(m_PaintManager.FindControl(L"fileUnzip_ListView"));
    closeButton = m_PaintManager.FindControl(L"fileUnzip_close_btn");
    closeIconButton = m_PaintManager.FindControl(L"fileUnzip_close_icon_btn");
    unzipButton = m_PaintManager.FindControl(L"fileUnzip_unzip_btn");
    titleLabel = m_PaintManager.FindControl(L"fileUnzip_title");
    // Nothing to unzip until the entries have come: whether a password is needed is not known.
    if (unzipButton != nullptr) unzipButton->SetEnabled(false);

    filePath = blankPath(userContext, node.id);
    SyncFileSystemMgr* files = userContext != nullptr ? userContext->getSyncFileSystemMgr() : nullptr;
    std::vector<FileVersionInfo> versions;
    if (files != nullptr) files->listFileVersion(filePath, versions, 1);
    if (versions.empty()) return;
    if (titleLabel == nullptr) return;
    titleLabel->SetText(versions.front().name.c_str());
    titleLabel->SetToolTip(versions.front().name.c_str());
    // The window handle, path and ids are read here and copied into the thread, so the worker does
    // not read node, which showEntries changes.
    worker = std::thread(&FileUnZipDialog::listEntries, this, GetHWND(), filePath, node.id, node.ownedBy);
}

// Runs on the worker thread. Without a file manager the loop is skipped, but the message is still
// posted with an empty list.
void FileUnZipDialog::listEntries(HWND window, Path folder, int64_t fileId, int64_t ownerId) {
    SyncFileSystemMgr* files = userContext != nullptr ? userContext->getSyncFileSystemMgr() : nullptr;
    std::list<FILE_DIR_INFO> entries;
    // The number of entries so far is the next offset. An archive of 250 is asked for at 0, 100
    // and 200, and the 50 that come back last end the loop; one of exactly 200 takes a third
    // request that returns nothing.
    while (files != nullptr && entries.size() < kMostEntries) {
        std::list<FILE_DIR_INFO> got;
        const int32_t result = files->listZipFileItem(folder, fileId, ownerId, "", kEntriesPerPage,
                                                      static_cast<int32_t>(entries.size()), got);
        ++pageIndex;
        // Counted before the splice, which empties got.
        const size_t count = got.size();
        entries.splice(entries.end(), got);
        // A failed request ends the listing but keeps what has been gathered, so a partial list
        // can still be shown.
        if (result != 0 || count < static_cast<size_t>(kEntriesPerPage)) break;
    }
    {
        // The entries are in place before the message is posted, so the handler finds them.
        std::lock_guard<std::mutex> hold(listedLock);
        listed.swap(entries);
    }
    // Posted, never sent: the window's thread adds the rows. A window already gone drops it.
    PostMessageW(window, kEntriesListed, 0, 0);
}

LRESULT FileUnZipDialog::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    if (uMsg == kEntriesListed) {
        bHandled = TRUE;
        showEntries();
        return 0;
    }
    return WindowImplBase::HandleCustomMessage(uMsg, wParam, lParam, bHandled);
}

// Takes the list out by a swap, so the lock is held only briefly and not while rows are built.
void FileUnZipDialog::showEntries() {
    std::list<FILE_DIR_INFO> entries;
    {
        std::lock_guard<std::mutex> hold(listedLock);
        entries.swap(listed);
    }
    // The password flag is set before the row is built, so a protected entry counts even if its
    // row cannot be made.
    for (const FILE_DIR_INFO& entry : entries) {
        node.locked = entry.locked;
        // Any protected entry needs the password, not only the last one listed.
        if (entry.locked == L"1") needsPassword_ = true;
        addRow(entry);
    }
    // Depends on the rows actually added: an empty archive, or one whose rows all failed to build,
    // leaves nothing to unzip.
    if (unzipButton != nullptr) unzipButton->SetEnabled(rowCount() > 0);
}

// The row belongs to this method until entryList->Add takes it, so each earlier exit has to delete
// it. An entry whose row cannot be built is left out without stopping the others.
void FileUnZipDialog::addRow(const FILE_DIR_INFO& entry) {
    if (entryList == nullptr) return;
    CDialogBuilder builder;
    CControlUI* built = builder.Create(kRowSkin, nullptr, this, &m_PaintManager);
    auto* row = dynamic_cast<FileUnZipListItem*>(built);
    if (row == nullptr) {
        // Covers a skin whose root is another class; deleting null, when nothing was built, does
        // nothing.
        delete built;
        return;
    }
    // Only these six fields are copied; the rest of the row's entry keeps its defaults.
    row->entry.name = entry.name;
    row->entry.type = entry.type;
    row->entry.size = entry.size;
    row->entry.locked = entry.locked;
    row->entry.id = entry.id;
    row->entry.extraType = entry.extraType;
    row->userContext = userContext;
    auto* icon = dynamic_cast<CButtonUI*>(m_PaintManager.FindSubControlByName(row, L"zipFileItem_icon"));
    CControlUI* name = m_PaintManager.FindSubControlByName(row, L"zipFileItem_Name");
    CControlUI* size = m_PaintManager.FindSubControlByName(row, L"zipFileItem_size");
    if (icon == nullptr || name == nullptr || size == nullptr) {
        delete row;
        return;
    }
    // Same order as for other file icons: a cached thumbnail first, the type icon when the path is
    // empty.
    std::wstring image;
    if (entry.type == FILE_TYPE_FILE && isSupportThumbnail(entry.name) && userContext != nullptr) {
        UserInfoMgr* users = userContext->getUserInfoMgr();
        ThumbMgr* thumbs = ThumbMgr::getInstance();
        if (users != nullptr && thumbs != nullptr)
            image = thumbs->getThumbPath(users->getCloudUserId(), entry.id, false);
    }
    if (image.empty())
        image = SkinConfMgr::getInstance()->getSmallIconByNode(entry.type, entry.name, entry.type,
                                                               entry.extraType);
    icon->SetNormalImage(image.c_str());
    // The tag carries the dialog's address, so it may be used only while the dialog lives.
    icon->SetTag(reinterpret_cast<UINT_PTR>(this));
    // Shown as text only: an entry's name never becomes a path here.
    name->SetText(entry.name.c_str());
    name->SetToolTip(entry.name.c_str());
    size->SetText(formatFileSize(entry.size).c_str());
    entryList->Add(row);
}

void FileUnZipDialog::Notify(TNotifyUI& msg) {
    if (msg.sType != DUI_MSGTYPE_CLICK || msg.pSender == nullptr) return;
    const CDuiString name = msg.pSender->GetName();
    if (name == L"fileUnzip_close_btn" || name == L"fileUnzip_close_icon_btn") {
        Close(1);
    } else if (name == L"fileUnzip_unzip_btn") {
        // The page is called before Close, so its unzip command starts while this dialog still
        // exists. needsPassword_ reflects all entries taken from the worker; a null page just
        // closes the dialog.
        if (page != nullptr) page->unzipToFolder(needsPassword_);
        Close(1);
    }
}

// ---- the password ----

FileUnZipPWDialog::FileUnZipPWDialog(UserContext* context, CPaintManagerUI* manager,
                                     const UIFileNode& archive, int)
    : userContext(context), node(archive.fileInfo), paintManager(manager) {}

FileUnZipPWDialog::~FileUnZipPWDialog() { closeButton = okButton = passwordEdit = titleLabel = nullptr; }

LPCTSTR FileUnZipPWDialog::GetWindowClassName() const { return L"FileUnZipPWDialog"; }
CDuiString FileUnZipPWDialog::GetSkinFolder() { return processLanguage().getSkinFolder().c_str(); }
CDuiString FileUnZipPWDialog::GetSkinFile() { return L"fileUnzipPW.xml"; }

LRESULT FileUnZipPWDialog::OnNcHitTest(UINT, WPARAM, LPARAM lParam, BOOL& bHandled) {
    bHandled = TRUE;
    return passiveCaptionHitTest(GetHWND(), m_PaintManager, lParam);
}

void FileUnZipPWDialog::InitWindow() {
    closeButton = m_PaintManager.FindControl(L"fileUnzipPW_close_btn");
    okButton = m_PaintManager.FindControl(L"fileUnzipPW_ok_btn");
    passwordEdit = m_PaintManager.FindControl(L"fileUnzipPW_password");
    titleLabel = m_PaintManager.FindControl(L"fileUnzipPW_title");
    // A skin lacking one of the four controls gets no title or focus, but Notify still works
    // because it goes by control names.
    if (closeButton == nullptr || okButton == nullptr || passwordEdit == nullptr || titleLabel == nullptr)
        return;
    titleLabel->SetText(node.name.c_str());
    titleLabel->SetToolTip(node.name.c_str());
    passwordEdit->SetText(L"");
    passwordEdit->SetFocus();
}

// Reads the edit control directly and keeps no copy, so it has to be called before the dialog is
// deleted. Text typed before a cancel is returned too, so the opener needs to look at cancelled
// first. A missing edit gives an empty password.
std::wstring FileUnZipPWDialog::getPassword() const {
    return passwordEdit != nullptr ? std::wstring(passwordEdit->GetText().GetData()) : std::wstring();
}

void FileUnZipPWDialog::Notify(TNotifyUI& msg) {
    if (msg.sType != DUI_MSGTYPE_CLICK || msg.pSender == nullptr) return;
    const CDuiString name = msg.pSender->GetName();
    if (name == L"fileUnzipPW_close_btn") {
        // Set before Close so that the opener finds it when the modal run ends.
        cancelled = true;
        Close(1);
    } else if (name == L"fileUnzipPW_ok_btn") {
        cancelled = false;
        Close(1);
    }
}

}  // namespace Vessa
