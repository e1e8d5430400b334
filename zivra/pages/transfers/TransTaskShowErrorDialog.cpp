/*
 * Fills a dialog with a transfer group's failed items and acts on them. InitWindow finds the
 * controls, fetches the items, works out cloudPath and then builds the rows, because addRow puts
 * cloudPath into the tooltips of download rows. Each row carries its own copy of its item, and
 * Notify passes clicks on a row's buttons to openSource or removeItem, which read that copy. The
 * export fetches the items again instead of reading the rows, and shares describeFailure with
 * them. Work on the tasks goes through the AsyncTaskMgr of userContext, keyed by groupId.
 */
#include "zivra/pages/transfers/TransTaskShowErrorDialog.h"

#include <algorithm>
#include <cerrno>
#include <cwchar>
#include <cwctype>
#include <vector>

#include "cloudwire/model/FileItem.h"
#include "cloudwire/model/ShareNode.h"
#include "common/foundation/CLogAssist.h"
#include "common/resources/FilePathNode.h"
#include "common/resources/Path.h"
#include "common/resources/ShareResMgr.h"
#include "common/resources/SyncFileSystemMgr.h"
#include "common/session/NotifyMgr.h"
#include "common/session/NotifyMsg.h"
#include "common/session/UserContext.h"
#include "common/session/UserContextMgr.h"
#include "common/transfer/AsyncTaskMgr.h"
#include "metastore/ProxyMgr.h"
#include "platform/fs/FileSystem.h"
#include "platform/shelldlg/ShellDialogs.h"
#include "platform/text/Text.h"
#include "zivra/controls/DialogBuilderCallbackImpl.h"
#include "zivra/controls/NoticeFrame.h"
#include "zivra/controls/NoticeMgr.h"
#include "zivra/controls/PageRows.h"
#include "zivra/controls/SkinConfMgr.h"
#include "zivra/pages/transfers/TransTaskLocalFiles.h"
#include "zivra/ui_kit/ErrorConfMgr.h"
#include "zivra/ui_kit/LanguageHelper.h"
#include "zivra/ui_kit/TextUtility.h"

namespace Vessa {

namespace {

// Both the cap on rows built in InitWindow and the threshold at which showCount switches to "99+",
// so the two change together.
const int kShownRows = 100;
// Must stay negative: openSource tells a missing item from a folder id by the test parent < 0.
const int kMissingSource = -9525;

std::wstring common(const wchar_t* key) { return processLanguage().getCommonText(key); }

// GetCurrentDirectoryW returns the length without the terminator on success, but the needed size
// with it when the buffer is too small. A result not below the buffer size therefore means "did
// not fit", and the call is repeated once with a larger buffer. If that also does not fit, because
// the directory changed in between, or if the call fails with 0, the result is an empty string.
std::wstring workingDirectory() {
    std::vector<wchar_t> buffer(MAX_PATH + 1, L'\0');
    DWORD length = GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data());
    if (length >= buffer.size()) {
        buffer.assign(length + 1, L'\0');
        length = GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data());
    }
    return length < buffer.size() ? std::wstring(buffer.data(), length) : std::wstring();
}

// Escapes the inside of one field; the caller adds the surrounding quotes. With the guard on, =a"b
// becomes '=a""b: the apostrophe goes in front once and the inner quote is doubled.
std::wstring csvField(const std::wstring& text, bool guardFormula) {
    std::wstring field;
    if (guardFormula && !text.empty() &&
        (text[0] == L'=' || text[0] == L'+' || text[0] == L'-' || text[0] == L'@'))
        field.push_back(L'\'');
    for (wchar_t c : text) {
        if (c == L'"') field.push_back(L'"');
        field.push_back(c);
    }
    return field;
}

// Finds a named control inside a row, as type T. The result is null when the row is no container,
// the name is absent or the control has another type, so callers test it and leave out that part
// of the row.
template <class T>
T* sub(DuiLib::CControlUI* row, const wchar_t* name) {
    auto* container = dynamic_cast<DuiLib::CContainerUI*>(row);
    return container != nullptr ? dynamic_cast<T*>(container->FindSubControl(name)) : nullptr;
}

// A remote id written as decimal text; false for anything else.
bool parseId(const std::wstring& text, int64_t& id) {
    if (text.empty()) return false;
    // wcstoll skips leading spaces and accepts a sign, so "-5" parses as -5 and callers check for
    // negative ids themselves. "12a" fails because end stops at the "a", and text without digits
    // fails because end stays at its start.
    wchar_t* end = nullptr;
    // wcstoll sets errno on overflow but does not clear it on success, so an old value would make
    // a good number look out of range.
    errno = 0;
    const long long value = std::wcstoll(text.c_str(), &end, 10);
    if (errno != 0 || end == nullptr || *end != L'\0') return false;
    // Written only on success; after a failure the caller's initial value, -1 in this file, is
    // still there.
    id = static_cast<int64_t>(value);
    return true;
}

void postNotify(UserContext* context, const NotifyMsg& msg) {
    if (context == nullptr) return;
    if (NotifyMgr* notify = context->getNotifyMgr()) notify->notify(msg);
}

}  // namespace

// Name =a"b, source C:\t, size -- and description Denied give "'=a""b","C:\t","--","Denied" and CR
// LF. The size is passed unguarded because the "--" of a folder would otherwise come out as '--.
std::wstring errorListCsvLine(const std::wstring& name, const std::wstring& source, const std::wstring& size,
                              const std::wstring& description) {
    // The size is the program's own text (a formatted size or "--"), never outside input.
    return L"\"" + csvField(name, true) + L"\",\"" + csvField(source, true) + L"\",\"" +
           csvField(size, false) + L"\",\"" + csvField(description, true) + L"\"\r\n";
}

// Builds the text from language strings and the error tables. A rootType other than 1 or 2 leaves
// the type part empty, and without an ErrorConfMgr the cause and advice are empty but the code
// number still appears. The row form has wider gaps and a period after the number; the export form
// uses single spaces. The advice label is left out along with empty advice.
std::wstring TransTaskShowErrorDialog::describeFailure(int rootType, int errorCode, bool row) {
    ErrorConfMgr* errors = ErrorConfMgr::getInstance();
    const std::wstring description = errors != nullptr ? errors->getDescription(errorCode) : std::wstring();
    const std::wstring advice = errors != nullptr ? errors->getAdvice(errorCode) : std::wstring();
    std::wstring typeText;
    if (rootType == 1) typeText = common(L"transError_Upload");
    if (rootType == 2) typeText = common(L"transError_Download");
    std::wstring text;
    if (row) {
        text = typeText + L"  " + common(L"backUpError_Value") + L"  " + std::to_wstring(errorCode) +
               common(L"common_period") + L"  " + common(L"backUpError_Cause") + L"  " + description;
        if (!advice.empty()) text += L"  " + common(L"backUpError_Propose") + L" " + advice;
    } else {
        text = typeText + common(L"backUpError_Value") + L" " + std::to_wstring(errorCode) + L" " +
               common(L"backUpError_Cause") + L" " + description;
        if (!advice.empty()) text += L" " + common(L"backUpError_Propose") + L" " + advice;
    }
    return text;
}

// Only stores its arguments; the control pointers and notices stay null until InitWindow runs. The
// opener's row is copied, so later changes to the original do not reach this dialog, while the
// context is a borrowed pointer that is not deleted here.
TransTaskShowErrorDialog::TransTaskShowErrorDialog(UserContext* context, const std::wstring& group, int file,
                                                   int owner, const UITransTaskRootNode& row)
    : userContext(context),
      groupId(group),
      fileTask(file),
      ownerKind(owner),
      openerRow(row),
      notices(nullptr),
      errorCount(0),
      closeButton(nullptr),
      okButton(nullptr),
      cancelButton(nullptr),
      listView(nullptr),
      retryButton(nullptr),
      countLabel(nullptr),
      exportButton(nullptr),
      maxButton(nullptr),
      restoreButton(nullptr) {}

// notices is owned by the dialog. It is still null when InitWindow returned early, and deleting
// null does nothing.
TransTaskShowErrorDialog::~TransTaskShowErrorDialog() {
    delete notices;
    notices = nullptr;
}

LPCTSTR TransTaskShowErrorDialog::GetWindowClassName() const { return L"TransTaskShowErrorDialog"; }
DuiLib::CDuiString TransTaskShowErrorDialog::GetSkinFolder() {
    return processLanguage().getSkinFolder().c_str();
}
DuiLib::CDuiString TransTaskShowErrorDialog::GetSkinFile() { return L"TransTaskShowErrorDialog.xml"; }
// Lets the builder create the program's own control classes named in the skin, which DuiLib itself
// does not know.
DuiLib::CControlUI* TransTaskShowErrorDialog::CreateControl(LPCTSTR pstrClass) {
    return DialogBuilderCallbackImpl::getInstance()->CreateControl(pstrClass);
}

// ---- window ----

void TransTaskShowErrorDialog::InitWindow() {
    closeButton = m_PaintManager.FindControl(L"BackUpError_close_btn");
    okButton = m_PaintManager.FindControl(L"BackUpError_ok");
    cancelButton = m_PaintManager.FindControl(L"BackUpError_cancel");
    listView = dynamic_cast<DuiLib::CListUI*>(m_PaintManager.FindControl(L"BackUpError_ListView"));
    retryButton = m_PaintManager.FindControl(L"BackUpError_retry");
    countLabel = dynamic_cast<DuiLib::CLabelUI*>(m_PaintManager.FindControl(L"BackUpError_count"));
    exportButton = m_PaintManager.FindControl(L"BackUpError_export");
    maxButton = m_PaintManager.FindControl(L"BackUpError_max_btn");
    restoreButton = m_PaintManager.FindControl(L"BackUpError_restore_btn");
    // Without one of these controls the setup stops: notices stays null and no row is added. The
    // other methods therefore test notices and the control pointers before use. The OK, maximize
    // and restore buttons are not required here.
    if (closeButton == nullptr || cancelButton == nullptr || retryButton == nullptr ||
        countLabel == nullptr || exportButton == nullptr)
        return;
    notices = new NoticeMgr(GetHWND(), nullptr);
    if (listView == nullptr) return;
    AsyncTaskMgr* tasks = userContext != nullptr ? userContext->getAsyncTaskMgr() : nullptr;
    std::list<std::shared_ptr<st_AsyncTransDetailNode>> items;
    // A failed query may leave a partial list, so it is treated as no items at all.
    if (tasks != nullptr && tasks->getErrorTasks(groupId, items, {0, -1}) != 0) items.clear();
    // All items belong to one group, so the root of the first one serves for the whole list. When
    // its source is not a non-negative decimal id, cloudPath stays empty.
    if (!items.empty() && items.front() && items.front()->root) {
        int64_t rootId = -1;
        const bool number = parseId(items.front()->root->source, rootId);
        UserContextMgr* contexts = UserContextMgr::getInstance();
        UserContext* signedIn = contexts != nullptr ? contexts->getDefaultUserContext() : nullptr;
        if (number && rootId >= 0 && signedIn != nullptr) {
            std::wstring folderPath;
            if (ShareResMgr* shares = signedIn->getShareResMgr()) shares->getFilePath(rootId, folderPath);
            FILE_DIR_INFO record;
            Path remote;
            remote.id = rootId;
            if (SyncFileSystemMgr* files = signedIn->getSyncFileSystemMgr())
                files->getProperty(remote, record, fileTask == 1 ? 1 : 3);
            // Has to be set before the rows are added below, since addRow copies it into the
            // tooltip text and does not update it later.
            cloudPath = folderPath + record.name;
        }
    }
    // Asked for separately because the number of rows stops at kShownRows and cannot tell whether
    // there are more failures.
    errorCount = tasks != nullptr ? tasks->getErrorTasksCount(groupId) : 0;
    int shown = 0;
    for (const std::shared_ptr<st_AsyncTransDetailNode>& item : items) {
        // The counter also advances for a null entry, so such an entry uses up one of the 100
        // places without giving a row.
        if (shown++ >= kShownRows) break;
        if (item) addRow(item);
    }
    showCount();
}

// With an errorCount of 100 or more the label reads "99+"; with 99 or fewer it shows the list's
// present number of rows. It must therefore be called after rows have been added or removed.
void TransTaskShowErrorDialog::showCount() {
    if (countLabel == nullptr) return;
    const std::wstring number = errorCount >= kShownRows
                                    ? std::wstring(L"99+")
                                    : std::to_wstring(listView != nullptr ? listView->GetCount() : 0);
    // Makes the label treat the {f} and {c} marks in the text below as font and colour instead of
    // printing them.
    countLabel->SetShowHtml(true);
    countLabel->SetText(
        (L"{f 13}{c #000000}" + number + L"{/c}{/f} {c #666666}" + common(L"transError_Text") + L"{/c}")
            .c_str());
}

// Builds one row from its skin file, fills whichever named parts the skin has, and hands the row
// to the list. The caller must pass a non-null item and have checked listView.
void TransTaskShowErrorDialog::addRow(const std::shared_ptr<st_AsyncTransDetailNode>& item) {
    DuiLib::CDialogBuilder builder;
    auto* row = dynamic_cast<TransErrorListContainerElement*>(builder.Create(
        L"TransErrorListItem.xml", L"", DialogBuilderCallbackImpl::getInstance(), &m_PaintManager));
    if (row == nullptr) return;
    // A copy, because the fetched list is gone once InitWindow returns, while clicks on the row
    // need the item's source, name and type later.
    row->detailNode = *item;
    const std::shared_ptr<st_AsyncTransRootNode>& root = item->root;
    const int rootType = root ? static_cast<int>(root->type) : 0;
    if (auto* icon = sub<DuiLib::CControlUI>(row, L"backupError_item_fileIcon"))
        icon->SetBkImage(
            SkinConfMgr::getInstance()->getSmallIconByExt(item->fileType, item->name, 0).c_str());
    if (auto* name = sub<DuiLib::CControlUI>(row, L"backupError_item_fileName")) {
        name->SetText(item->name.c_str());
        name->SetToolTip(item->name.c_str());
    }
    if (auto* path = sub<DuiLib::CButtonUI>(row, L"backupError_item_filePath")) {
        const std::wstring working = workingDirectory();
        std::wstring tip = common(L"transtask_msg_open_source") + L" ";
        if (rootType == 2) {
            // The item's place below the transfer's top folder: its parent and name less the top
            // folder's own parent and name; never past the end of the text.
            std::wstring remote = item->parent + L"/" + item->name;
            // With a root of parent "/a" and name "b", cut is 2 + 1 + 1 = 4, so an item at
            // "/a/b/c/d" keeps "/c/d", which follows cloudPath in the tip. For the top folder
            // itself cut equals the length and nothing is appended.
            const size_t cut = root ? root->parent.size() + 1 + root->name.size() : 0;
            remote = cut < remote.size() ? remote.substr(cut) : std::wstring();
            tip += cloudPath + remote;
            path->SetBkImage((working + L"\\skin\\Image\\ic_transfer_open_cloudpath.png").c_str());
        } else if (rootType == 1) {
            // An upload shows the local folder of the item: "C:\d\f.txt" gives "C:\d". A source
            // without a backslash adds nothing to the tip.
            const size_t slash = item->source.rfind(L'\\');
            tip += slash == std::wstring::npos ? std::wstring() : item->source.substr(0, slash);
            path->SetBkImage((working + L"\\skin\\Image\\ic_transfer_open_locallist.png").c_str());
        }
        path->SetToolTip(tip.c_str());
    }
    if (auto* desc = sub<DuiLib::CControlUI>(row, L"backupError_item_desc")) {
        const std::wstring text = describeFailure(rootType, item->errorCode, true);
        desc->SetText(text.c_str());
        desc->SetToolTip(text.c_str());
    }
    // The list takes ownership of the row only when Add succeeds; otherwise it has to be freed
    // here.
    if (!listView->Add(row)) delete row;
}

LRESULT TransTaskShowErrorDialog::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    if (uMsg == WM_SYSCOMMAND) {
        // Windows uses the low four bits of wParam internally, so they are masked off before
        // comparing. The close command ends the dialog here with result 0 and does not reach the
        // base class.
        if ((wParam & 0xFFF0) == SC_CLOSE) {
            Close(0);
            return 0;
        }
        // The state is read before and after the base class handles the command, so the buttons
        // change only when the window really did. On maximizing, wasZoomed is false, which hides
        // the maximize button and shows the restore button; restoring does the reverse.
        const bool wasZoomed = IsZoomed(GetHWND()) != FALSE;
        const LRESULT result = WindowImplBase::HandleMessage(uMsg, wParam, lParam);
        if (wasZoomed != (IsZoomed(GetHWND()) != FALSE) && maxButton != nullptr && restoreButton != nullptr) {
            maxButton->SetVisible(wasZoomed);
            restoreButton->SetVisible(!wasZoomed);
        }
        return result;
    }
    return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}

// The fixed buttons are mostly recognised by the pointers found in InitWindow. The buttons inside
// rows exist once per row, so they can only be recognised by name. Other events go to the base
// class, but a click with a sender ends here even if no branch matches.
void TransTaskShowErrorDialog::Notify(DuiLib::TNotifyUI& msg) {
    if (msg.sType != L"click" || msg.pSender == nullptr) return WindowImplBase::Notify(msg);
    const std::wstring name = msg.pSender->GetName().GetData();
    AsyncTaskMgr* tasks = userContext != nullptr ? userContext->getAsyncTaskMgr() : nullptr;
    if ((closeButton != nullptr && msg.pSender == closeButton) ||
        (cancelButton != nullptr && msg.pSender == cancelButton)) {
        if (listView != nullptr) listView->RemoveAll();
        Close(0);
    } else if (retryButton != nullptr && msg.pSender == retryButton) {
        Close(0);
        // Resumes the group as a whole, not single rows, after the dialog has been told to close.
        if (tasks != nullptr) tasks->resumeTask(groupId);
    } else if (exportButton != nullptr && msg.pSender == exportButton) {
        ExportErrorList();
    } else if (name == L"BackUpError_max_btn") {
        SendMessageW(GetHWND(), WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    } else if (name == L"BackUpError_restore_btn") {
        SendMessageW(GetHWND(), WM_SYSCOMMAND, SC_RESTORE, 0);
    } else if (name == L"backupError_item_filePath") {
        // The row is expected exactly two levels above the button, so a change of nesting in the
        // row's skin must be matched here and in the delete branch. A control that is not a row is
        // rejected by the cast in openSource.
        openSource(msg.pSender->GetParent() != nullptr ? msg.pSender->GetParent()->GetParent() : nullptr);
    } else if (name == L"backupError_item_delete") {
        removeItem(msg.pSender->GetParent() != nullptr ? msg.pSender->GetParent()->GetParent() : nullptr);
    }
}

// ---- one item ----

void TransTaskShowErrorDialog::showMissingSource() {
    if (notices != nullptr)
        notices->showNotice(0, 4, 1, false, false, false, L"msg_default_tile", L"NoSuchSource");
}

// Looks up the parent through a team space context for kind 2 and through the share records for
// kind 4. It returns 0 for another kind or when a needed manager is unavailable; openSource does
// not treat that as missing and still sends its notification with parent 0.
int64_t TransTaskShowErrorDialog::findRemoteParent(int64_t itemId, int64_t ownerId, int kind, int fileType) {
    if (userContext == nullptr) return 0;
    if (kind == 2) {
        UserContextMgr* contexts = UserContextMgr::getInstance();
        UserContext* space = contexts != nullptr ? contexts->createUserContext(userContext, ownerId,
                                                                               UserContext_Teamspace, L"")
                                                 : nullptr;
        SyncFileSystemMgr* files = space != nullptr ? space->getSyncFileSystemMgr() : nullptr;
        if (files == nullptr) return 0;
        Path item;
        item.id = itemId;
        FILE_DIR_INFO record;
        if (files->getProperty(item, record, fileType == 1 ? 1 : 3) != 0) return kMissingSource;
        return record.parent;
    }
    if (kind == 4) {
        ProxyMgr* proxy = ProxyMgr::getInstance(userContext);
        if (proxy == nullptr) return 0;
        ShareNode entry;
        const int result = proxy->getShareNode(itemId, ownerId, entry);
        if (result != 0) return result;
        // A lookup can report success and yet deliver an entry for a different id; its parent
        // would lead to the wrong folder, so it counts as missing.
        if (entry.inodeId != itemId) return kMissingSource;
        return entry.parentId;
    }
    return 0;
}

// Handles a download by sending a notification with the remote parent folder and the item's name,
// and other items by showing the local file. The dialog closes only when a notification is sent; a
// missing source leaves it open with a notice.
void TransTaskShowErrorDialog::openSource(DuiLib::CControlUI* rowControl) {
    auto* row = dynamic_cast<TransErrorListContainerElement*>(rowControl);
    if (row == nullptr) return;
    const st_AsyncTransDetailNode& item = row->detailNode;
    const int rootType = item.root ? static_cast<int>(item.root->type) : 0;
    // An item without a root has rootType 0 and is also treated as local.
    if (rootType != 2) {
        if (PathFileExistsW(item.source.c_str())) {
            showInFileManager(item.source);
        } else if (notices != nullptr) {
            notices->showNotice(0, 1, 1, false, false, false, L"", L"msg_tanserror_noexit");
        }
        return;
    }
    int64_t id = -1;
    if (!parseId(item.source, id) || id < 0) return;
    if (ownerKind == 1) {
        std::list<FilePathNode> nodes;
        ShareResMgr* shares = userContext != nullptr ? userContext->getShareResMgr() : nullptr;
        if (shares != nullptr) shares->getFilePathNodes(id, nodes);
        // The last node of the path is taken as the item's parent folder; an empty path, also
        // after a missing manager, gives 0.
        const int64_t parent = nodes.empty() ? 0 : nodes.back().id;
        UserContext* context = userContext;
        // The row's item and members of this dialog are still read after Close, here and at the
        // end of the method. That relies on DuiLib's Close only posting WM_CLOSE, so that the
        // window and its rows outlive this call.
        Close(0);
        postNotify(context, NotifyMsg(2231, std::to_wstring(parent), item.name));
        return;
    }
    // Leaves only 2 and 4, which is why the plain else at the end can stand for 4.
    if (ownerKind != 2 && ownerKind != 4) return;
    const int64_t parent = findRemoteParent(id, openerRow.userId, ownerKind, item.fileType);
    if (parent < 0) {
        showMissingSource();
        return;
    }
    UserContext* context = userContext;
    Close(0);
    // The two messages order their arguments differently: 2251 has the item name before the owner
    // id and adds the owner name, while 2241 has the owner id before the item name.
    if (ownerKind == 2)
        postNotify(context, NotifyMsg(2251, std::to_wstring(parent), item.name,
                                      std::to_wstring(openerRow.userId), openerRow.userName));
    else
        postNotify(context,
                   NotifyMsg(2241, std::to_wstring(parent), std::to_wstring(openerRow.userId), item.name));
}

// Asks first, then deletes the task, and takes the row out only once the deletion has succeeded,
// so a refused deletion leaves the list as it was.
void TransTaskShowErrorDialog::removeItem(DuiLib::CControlUI* rowControl) {
    auto* row = dynamic_cast<TransErrorListContainerElement*>(rowControl);
    AsyncTaskMgr* tasks = userContext != nullptr ? userContext->getAsyncTaskMgr() : nullptr;
    if (row == nullptr || tasks == nullptr || listView == nullptr) return;
    NoticeMgr question(GetHWND(), nullptr);
    // The answer comes back through a static member shared by all notices. Without this reset, a
    // "yes" left from an earlier question would delete the item even if this one was dismissed.
    NoticeFrame::answer_ = false;
    question.showNotice(1, 2, 1, false, false, false, L"msg_delConfirm_tile", L"msg_delConfirm_notice");
    if (!NoticeFrame::answer_) return;
    if (tasks->deleteErrorTask(groupId, row->detailNode.source) != 0) return;
    // A transfer of one file has no other items to show, so the dialog closes without updating the
    // list.
    if (fileTask == 1) {
        Close(0);
        return;
    }
    listView->Remove(row);
    if (listView->GetCount() == 0) Close(0);
    showCount();
}

// ---- the export ----

void TransTaskShowErrorDialog::ExportErrorList() {
    if (exportButton == nullptr) return;
    // The file chooser has no owner window, so this dialog stays clickable while it is open.
    // Disabling the button prevents a second export meanwhile; both ways out below enable it
    // again.
    exportButton->SetEnabled(false);
    // The chooser can change the process's current directory. It is remembered here and set back
    // on both ways out, because addRow, for one, builds image paths from it.
    const std::wstring working = workingDirectory();
    // Trailing backslashes and spaces are cut so that the join below does not double the
    // separator: "C:\" becomes "C:" and then "C:\TransTaskErrorList".
    std::wstring base = working;
    while (!base.empty() && (base.back() == L' ' || base.back() == L'\\')) base.pop_back();
    const std::wstring defaultName = base + L"\\TransTaskErrorList";
    // The name the user may type is as long as the dialog allows; the default always fits.
    std::vector<wchar_t> buffer(std::max<size_t>(MAX_PATH, defaultName.size() + 1) + 32768, L'\0');
    // The rest of the buffer is zero, which supplies the terminator the chooser needs after the
    // default name.
    std::copy(defaultName.begin(), defaultName.end(), buffer.begin());
    // The list of filter pairs must end with two null characters: one is written out, the other is
    // the literal's own terminator.
    static const wchar_t kFilter[] = L"csv files\0*.csv\0";
    OPENFILENAMEW chooser{};
    chooser.lStructSize = OPENFILENAME_SIZE_88;
    chooser.hwndOwner = nullptr;
    chooser.lpstrFilter = kFilter;
    chooser.lpstrFile = buffer.data();
    chooser.nMaxFile = static_cast<DWORD>(buffer.size());
    // Asks before replacing a file; only the folder must exist.
    chooser.Flags = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_OVERWRITEPROMPT;
    if (!GetSaveFileNameW(&chooser)) {
        SetCurrentDirectoryW(working.c_str());
        exportButton->SetEnabled(true);
        return;
    }
    std::wstring path(buffer.data());
    // The ending is compared in lower case, so "list.CSV" stays as it is, while "list.txt" becomes
    // "list.txt.csv". A path shorter than four characters is compared whole, which avoids a substr
    // position below zero.
    std::wstring ending = path.size() >= 4 ? path.substr(path.size() - 4) : path;
    for (wchar_t& c : ending) c = static_cast<wchar_t>(std::towlower(c));
    if (ending != L".csv") path += L".csv";
    // Fetched anew so that the file also covers failures beyond the 100 rows and reflects the
    // state at the time of export.
    AsyncTaskMgr* tasks = userContext != nullptr ? userContext->getAsyncTaskMgr() : nullptr;
    std::list<std::shared_ptr<st_AsyncTransDetailNode>> items;
    if (tasks != nullptr && tasks->getErrorTasks(groupId, items, {0, -1}) != 0) items.clear();
    std::wstring text;
    for (const std::shared_ptr<st_AsyncTransDetailNode>& item : items) {
        if (!item) continue;
        const int rootType = item->root ? static_cast<int>(item->root->type) : 0;
        text += errorListCsvLine(item->name, item->source,
                                 item->fileType == 0 ? L"--" : formatFileSize(item->size),
                                 describeFailure(rootType, item->errorCode, false));
    }
    // The leading bytes are the UTF-8 byte order mark, by which spreadsheet programs recognise the
    // encoding; without it non-ASCII names may be misread.
    const std::string bytes = "\xEF\xBB\xBF" + zplat::wideToUtf8(text);
    HANDLE file =
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    bool written = file != INVALID_HANDLE_VALUE;
    if (written) {
        DWORD done = 0;
        // A write that succeeds but stores fewer bytes than asked, for instance on a full disk,
        // counts as a failure too.
        written = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr) != FALSE &&
                  done == bytes.size();
        CloseHandle(file);
    }
    if (!written)
        CLogAssist::WriteLog("Vessa::TransTaskShowErrorDialog::ExportErrorList", 597,
                             "TransTaskErrorShowDilog", 300, -1, "%s", "Export errorList failed.");
    exportButton->SetEnabled(true);
    SetCurrentDirectoryW(working.c_str());
}

}  // namespace Vessa
