/*
 * Shows the files a full backup could not save, and lets the user retry, drop or export them.
 * InitWindow fills the list with the first failures from the backup engine, and each row keeps its
 * own node so that later clicks can act on it. Notify sends clicks to the methods that open a
 * folder, delete a row or clear everything, and changes to the list are passed on to the backup
 * panel. Export runs on a thread of its own and reports to the window by posted message, so that
 * controls are changed only in the window's message handling.
 */
#include "zivra/pages/backup/FullBackUpErrorDialog.h"

#include <algorithm>
#include <cwctype>
#include <thread>
#include <vector>

#include "common/foundation/CLogAssist.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/Utility.h"
#include "fullsave/engine/FullsaveMgr.h"
#include "platform/fs/FileSystem.h"
#include "platform/shell/Shell.h"
#include "platform/shelldlg/ShellDialogs.h"
#include "platform/text/Text.h"
#include "platform/win/Handle.h"
#include "zivra/controls/DialogBuilderCallbackImpl.h"
#include "zivra/controls/NoticeFrame.h"
#include "zivra/controls/NoticeMgr.h"
#include "zivra/controls/PageRows.h"
#include "zivra/controls/SkinConfMgr.h"
#include "zivra/pages/backup/FullBackUpMgr.h"
#include "zivra/ui_kit/CommonLoadingFrame.h"
#include "zivra/ui_kit/ErrorConfMgr.h"
#include "zivra/ui_kit/LanguageHelper.h"

namespace Vessa {

namespace {

const char kExportModule[] = "FullbackupErrorDilog";
constexpr int kFirstRows = 100;
// Long enough for any path the save dialog can give.
constexpr size_t kFileNameCharacters = 32768;

std::wstring T(const wchar_t* key) { return processLanguage().getCommonText(key); }

// The file name of an entry: the drive letter alone for a drive root.
std::wstring entryName(const std::wstring& path) {
    // A drive root has no file name part, so "C:\" is shown as "C:".
    if (isDriveRoot(path)) return path.substr(0, 2);
    return getFileName(path);
}

// The null arguments only ask for the panel's instance; callers check the result for null before
// using it.
FullBackUpMgr* panel() { return FullBackUpMgr::getInstance(nullptr, nullptr); }

}  // namespace

// Several bits can be set at once, and the first match in this order wins: an entry both created
// and uploaded is worded as created. With none of the four bits set the text is empty.
std::wstring backupOperationText(int operationBits) {
    if (operationBits & FullsaveOpType::kCreate) return T(L"backUpError_Create");
    if (operationBits & FullsaveOpType::kRenamed) return T(L"backUpError_Rename");
    if (operationBits & FullsaveOpType::kMoved) return T(L"backUpError_Move");
    if (operationBits & FullsaveOpType::kUpload) return T(L"backUpError_Upload");
    return std::wstring();
}

// Builds one sentence from the operation, the error code, the cause and, if there is any, the
// advice. The export form leaves out the period after the code.
std::wstring backupErrorDescription(const FullsaveLocalNode& node, bool forExport) {
    std::wstring text = backupOperationText(node.op_type) + T(L"backUpError_Value") + L" " +
                        std::to_wstring(node.error_code) + (forExport ? L" " : T(L"common_period") + L" ") +
                        T(L"backUpError_Cause") + L" ";
    ErrorConfMgr* errors = ErrorConfMgr::getInstance();
    // Without the error table the text still carries the operation and the code, and simply ends
    // after the cause label.
    if (errors == nullptr) return text;
    text += errors->getDescription(node.error_code);
    const std::wstring advice = errors->getAdvice(node.error_code);
    if (!advice.empty()) text += L" " + T(L"backUpError_Propose") + L" " + advice;
    return text;
}

// Quotes one field for a spreadsheet. Quotes inside are doubled, and a leading =, +, - or @ gets
// an apostrophe in front so that the cell is read as text and not as a formula. For example, =a"b
// becomes "'=a""b".
std::wstring backupExportField(const std::wstring& text) {
    std::wstring field = L"\"";
    if (!text.empty() && (text[0] == L'=' || text[0] == L'+' || text[0] == L'-' || text[0] == L'@'))
        field += L'\'';
    for (wchar_t c : text) {
        if (c == L'"') field += L'"';
        field += c;
    }
    return field + L"\"";
}

bool writeBackupErrorExport(const std::wstring& path, const std::list<FullsaveLocalNode>& nodes) {
    // The title text separates its columns with commas while the rows below use tabs, so it is
    // converted to match them.
    std::wstring text = replaceAll(T(L"backup_error_export_excel_title"), L",", L"\t") + L"\n";
    for (const FullsaveLocalNode& node : nodes) {
        text += backupExportField(entryName(node.path)) + L"\t" +
                backupExportField(getParentPath(node.path)) + L"\t" +
                backupExportField(backupErrorDescription(node, true)) + L"\n";
    }
    // The byte order mark comes first, so that a reader can tell the file is UTF-16; with the low
    // byte written first it lands as FF FE.
    std::u16string content = u"\uFEFF";
    for (const char16_t c : zplat::wideToUtf16(text)) {
        // Lines were joined with a bare \n; each one gets its \r here, in a single place,
        // including any \n inside a field.
        if (c == u'\n') content += u'\r';
        content += c;
    }
    std::string bytes;
    bytes.reserve(content.size() * 2);
    for (const char16_t c : content) {
        // The low byte goes first whatever the machine's own byte order is: U+FEFF gives FF, then
        // FE.
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    HANDLE file =
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const BOOL wrote = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    // A write that succeeds but stores fewer bytes than asked counts as a failure too.
    return wrote && written == bytes.size();
}

// Decides which points of the window drag it like a title bar. A point must lie inside the caption
// rectangle and on a plain label or control; buttons and everything else stay client area, so that
// they still get their clicks.
LRESULT backupDialogHitTest(HWND window, DuiLib::CPaintManagerUI& manager, LPARAM lParam) {
    // The casts to short keep the sign, since screen coordinates are negative on a monitor to the
    // left of or above the main one.
    POINT pt{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    ScreenToClient(window, &pt);
    RECT client{};
    GetClientRect(window, &client);
    const RECT& caption = manager.GetCaptionRect();
    // A caption bottom of -1 stands for the full height of the client area.
    const LONG bottom = caption.bottom == -1 ? client.bottom : caption.bottom;
    // The caption's left and right are distances from the window's edges, not coordinates: with a
    // client width of 600 and a right of 40, x must be below 560.
    if (pt.x >= client.left + caption.left && pt.x < client.right - caption.right && pt.y >= caption.top &&
        pt.y < bottom) {
        DuiLib::CControlUI* control = manager.FindControl(pt);
        if (control != nullptr) {
            const DuiLib::CDuiString kind = control->GetClass();
            if (kind == L"LabelUI" || kind == L"ControlUI") return HTCAPTION;
        }
    }
    return HTCLIENT;
}

FullBackUpErrorDialog::FullBackUpErrorDialog(UserContext* userContext) : userContext_(userContext) {}

FullBackUpErrorDialog::~FullBackUpErrorDialog() = default;

DuiLib::CDuiString FullBackUpErrorDialog::GetSkinFolder() {
    return processLanguage().getSkinFolder().c_str();
}

DuiLib::CControlUI* FullBackUpErrorDialog::CreateControl(LPCTSTR pstrClass) {
    return DialogBuilderCallbackImpl::getInstance()->CreateControl(pstrClass);
}

// Looks up the controls once and loads the first rows. A control the skin does not have stays
// null, so its users check the pointer.
void FullBackUpErrorDialog::InitWindow() {
    closeButton_ = m_PaintManager.FindControl(L"FullBackUpError_close_btn");
    exportButton_ = m_PaintManager.FindControl(L"FullBackUpError_export");
    retryButton_ = m_PaintManager.FindControl(L"FullBackUpError_retry");
    cancelButton_ = m_PaintManager.FindControl(L"FullBackUpError_cancel");
    list_ = dynamic_cast<DuiLib::CListUI*>(m_PaintManager.FindControl(L"FullBackUpError_ListView"));
    countLabel_ = dynamic_cast<DuiLib::CLabelUI*>(m_PaintManager.FindControl(L"FullBackUpError_count"));
    notices_ = std::make_unique<NoticeMgr>(GetHWND(), userContext_);
    FullsaveMgr* backup = userContext_ != nullptr ? FullsaveMgr::getInstance(userContext_) : nullptr;
    if (list_ != nullptr && backup != nullptr) {
        std::list<FullsaveLocalNode> nodes;
        backup->getFailedList(nodes, 0, kFirstRows);
        for (const FullsaveLocalNode& node : nodes) addErrorItem(node);
        // The count comes from the engine's record and not from the rows, because there can be
        // more failures than were loaded: 250 failures give 100 rows and a count of 250.
        failedCount_ = backup->copyBackupTaskInfo().failed_cnt;
    }
    showCount();
}

void FullBackUpErrorDialog::showCount() {
    if (countLabel_ == nullptr) return;
    countLabel_->SetShowHtml(true);
    // Above 99 the label reads "99+"; otherwise it shows the number of rows in the list.
    const std::wstring count =
        failedCount_ > 99 ? L"99+" : std::to_wstring(list_ != nullptr ? list_->GetCount() : 0);
    const std::wstring text =
        L"{f 13}{c #000000}" + count + L"{/c}{/f} {c #666666}" + T(L"backUpError_Text") + L"{/c}";
    countLabel_->SetText(text.c_str());
}

// Builds one row from the skin and fills whichever sub-controls it finds. It uses list_ unchecked,
// so the caller must make sure the list exists, as InitWindow does.
void FullBackUpErrorDialog::addErrorItem(const FullsaveLocalNode& node) {
    DuiLib::CDialogBuilder builder;
    auto* row = dynamic_cast<FullBackUpErrorListContainerElement*>(builder.Create(
        L"FullBackupErrorListItem.xml", L"", DialogBuilderCallbackImpl::getInstance(), &m_PaintManager));
    if (row == nullptr) return;
    // The row keeps the node itself, because opening the folder and deleting the entry later work
    // from the row alone.
    row->localNode = node;
    row->remoteId = node.remote_id;
    row->errorCode = node.error_code;
    const std::wstring name = entryName(node.path);
    if (DuiLib::CControlUI* icon = row->FindSubControl(L"fullBackupError_item_fileIcon")) {
        if (SkinConfMgr* icons = SkinConfMgr::getInstance())
            icon->SetBkImage(icons->getSmallIconByExt(node.type, name, 0).c_str());
    }
    if (DuiLib::CControlUI* label = row->FindSubControl(L"fullBackupError_item_fileName")) {
        label->SetText(name.c_str());
        label->SetToolTip(name.c_str());
    }
    if (DuiLib::CControlUI* folder = row->FindSubControl(L"fullBackupError_item_filePath")) {
        const std::wstring tip = processLanguage().getMsgDesc(L"transtask_msg_open_source") + L" " +
                                 getParentPath(node.path) + L"\\";
        folder->SetToolTip(tip.c_str());
    }
    if (DuiLib::CControlUI* desc = row->FindSubControl(L"fullBackupError_item_desc")) {
        const std::wstring text = backupErrorDescription(node, false);
        desc->SetText(text.c_str());
        desc->SetToolTip(text.c_str());
    }
    // The list takes over the row only when Add succeeds; a refused row has no owner and must be
    // freed here.
    if (!list_->Add(row)) delete row;
}

namespace {

// Climbs from a clicked button through its parents to the row that holds it, and gives null when
// the control is not inside a row.
FullBackUpErrorListContainerElement* rowOf(DuiLib::CControlUI* control) {
    for (DuiLib::CControlUI* at = control; at != nullptr; at = at->GetParent()) {
        if (auto* row = dynamic_cast<FullBackUpErrorListContainerElement*>(at)) return row;
    }
    return nullptr;
}

}  // namespace

void FullBackUpErrorDialog::Notify(DuiLib::TNotifyUI& msg) {
    // Dropping null senders also protects the comparisons below: a button missing from the skin is
    // a null pointer and would otherwise match.
    if (msg.sType != DUI_MSGTYPE_CLICK || msg.pSender == nullptr) return;
    DuiLib::CControlUI* sender = msg.pSender;
    const DuiLib::CDuiString name = sender->GetName();
    if (sender == closeButton_ || sender == cancelButton_) {
        if (list_ != nullptr) list_->RemoveAll();
        Close(1);
    } else if (sender == exportButton_) {
        // Both values are copied on this thread and handed to the worker, which therefore does not
        // use the dialog object itself.
        UserContext* context = userContext_;
        HWND window = GetHWND();
        std::thread([context, window] { ExportErrorList(context, window); }).detach();
    } else if (sender == retryButton_) {
        Close(1);
        if (FullsaveMgr* backup = userContext_ != nullptr ? FullsaveMgr::getInstance(userContext_) : nullptr)
            backup->restartBackupTask();
    } else if (name == L"fullBackupError_item_filePath") {
        openEntryFolder(rowOf(sender));
    } else if (name == L"fullBackupError_item_delete") {
        deleteErrorItem(sender);
    } else if (name == L"FullBackUpError_clearAll") {
        clearAllErrors();
    } else if (name == L"FullBackUpError_max_btn") {
        // Sent as a system command so that it passes through HandleMessage, which swaps the
        // maximise and restore buttons.
        SendMessageW(GetHWND(), WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    } else if (name == L"FullBackUpError_restore_btn") {
        SendMessageW(GetHWND(), WM_SYSCOMMAND, SC_RESTORE, 0);
    }
}

LRESULT FullBackUpErrorDialog::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    if (uMsg == kExportButtonMessage) {
        // The export worker's word; the window is alive, or the message would not be here.
        if (exportButton_ != nullptr) exportButton_->SetEnabled(wParam != 0);
        return 0;
    }
    if (uMsg == WM_SYSCOMMAND) {
        // The low four bits belong to the system and are masked off before the command is
        // compared.
        if ((wParam & 0xFFF0) == SC_CLOSE) {
            Close(1);
            return 1;
        }
        // The state is compared before and after the base class has acted, so the buttons change
        // only when the window really did. Leaving the maximised state shows the maximise button,
        // and entering it shows the restore button.
        const bool wasZoomed = IsZoomed(GetHWND()) != FALSE;
        const LRESULT result = WindowImplBase::HandleMessage(uMsg, wParam, lParam);
        if (wasZoomed != (IsZoomed(GetHWND()) != FALSE)) {
            if (DuiLib::CControlUI* maxButton = m_PaintManager.FindControl(L"FullBackUpError_max_btn"))
                maxButton->SetVisible(wasZoomed);
            if (DuiLib::CControlUI* restoreButton =
                    m_PaintManager.FindControl(L"FullBackUpError_restore_btn"))
                restoreButton->SetVisible(!wasZoomed);
        }
        return result;
    }
    return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}

LRESULT FullBackUpErrorDialog::OnNcHitTest(UINT, WPARAM, LPARAM lParam, BOOL& bHandled) {
    bHandled = TRUE;
    return backupDialogHitTest(GetHWND(), m_PaintManager, lParam);
}

// Opens the folder that holds the entry, provided the entry still exists on disk; otherwise a
// notice tells the user so.
void FullBackUpErrorDialog::openEntryFolder(FullBackUpErrorListContainerElement* row) {
    if (row == nullptr || row->localNode.path.empty()) return;
    const std::wstring& path = row->localNode.path;
    if (!PathFileExistsW(path.c_str())) {
        if (notices_ != nullptr)
            notices_->showNotice(0, 1, 1, false, false, false, L"", L"msg_tanserror_noexit");
        return;
    }
    // The folder goes to the user's opener as one argument; a name holding quotes or blanks can
    // never become a second argument or a command.
    const std::wstring folder = isDriveRoot(path) ? path.substr(0, 2) + L"\\" : getParentPath(path);
    zplat::openWithUserOpener({folder.empty() ? path : folder});
}

void FullBackUpErrorDialog::deleteErrorItem(DuiLib::CControlUI* sender) {
    FullBackUpErrorListContainerElement* row = rowOf(sender);
    if (row == nullptr || notices_ == nullptr) return;
    // The answer is a static shared by all notices, so it is cleared first; otherwise an earlier
    // yes could pass for an answer to this question.
    NoticeFrame::answer_ = false;
    notices_->showNotice(1, 2, 1, false, false, false, L"msg_delConfirm_tile",
                         L"msg_backup_delConfirm_notice");
    if (!NoticeFrame::answer_) return;
    FullsaveMgr* backup = userContext_ != nullptr ? FullsaveMgr::getInstance(userContext_) : nullptr;
    // The engine has to accept the removal first. If it refuses, the row and the count stay as
    // they were, so that the list still matches the engine.
    if (backup == nullptr || backup->ignoreFailedNode(row->localNode) != 0) return;
    --failedCount_;
    // The row goes only after the engine has read its node, since the node lives inside the row.
    if (list_ != nullptr) list_->Remove(row);
    showCount();
    // While failures remain, the panel only needs the new number. After the last one the dialog
    // closes and the panel is set up afresh.
    if (failedCount_ > 0) {
        if (FullBackUpMgr* shown = panel()) shown->updateFailedCount(failedCount_);
        return;
    }
    closeAndRefreshPanel();
}

void FullBackUpErrorDialog::clearAllErrors() {
    if (notices_ == nullptr) return;
    NoticeFrame::answer_ = false;
    notices_->showNotice(1, 2, 1, false, false, false, L"msg_delConfirm_tile", L"msg_backup_clearAll_notice");
    if (!NoticeFrame::answer_) return;
    // The pointer is copied so that the work below captures just the context and not the dialog.
    UserContext* context = userContext_;
    CommonLoadingFrame::create(processLanguage().getSkinFolder(), GetHWND(), [context] {
        FullsaveMgr* backup = context != nullptr ? FullsaveMgr::getInstance(context) : nullptr;
        if (backup == nullptr) return;
        std::list<FullsaveLocalNode> nodes;
        // Asks with -1 instead of the first-rows limit, because clearing must also cover failures
        // that have no row in the list.
        backup->getFailedList(nodes, 0, -1);
        backup->ignoreFailedNodes(nodes);
    });
    closeAndRefreshPanel();
}

void FullBackUpErrorDialog::closeAndRefreshPanel() {
    Close(1);
    if (FullBackUpMgr* shown = panel()) shown->initPage();
}

// Asks for a file name and writes the failures to it. It runs on a worker thread, so it touches no
// control and posts a message instead: 0 disables the export button and 1 enables it again.
void FullBackUpErrorDialog::ExportErrorList(UserContext* userContext, HWND window) {
    PostMessageW(window, kExportButtonMessage, 0, 0);
    const std::wstring folder = trimSuffix(getCurrentDirectoryPath(), L"\\");
    std::wstring start = folder;
    while (!start.empty() && (start.back() == L' ' || start.back() == L'\\')) start.pop_back();
    start += L"\\BackupErrorList";
    std::vector<wchar_t> buffer(kFileNameCharacters, L'\0');
    // At most size - 1 characters are copied, so the zero-filled buffer keeps its terminator even
    // with a very long folder.
    std::copy(start.begin(),
              start.begin() + static_cast<std::ptrdiff_t>(std::min(start.size(), buffer.size() - 1)),
              buffer.begin());
    // The filter list must end with two zeros: one is written out, and the literal adds the other.
    static const wchar_t kFilter[] = L"csv files\0*.csv\0";
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof(ofn);
    ofn.hwndOwner = nullptr;
    ofn.lpstrFilter = kFilter;
    ofn.lpstrFile = buffer.data();
    ofn.nMaxFile = static_cast<DWORD>(buffer.size());
    // The folder must exist and a file that is there is replaced only when the user says so.
    ofn.Flags = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_OVERWRITEPROMPT;
    if (!GetSaveFileNameW(&ofn)) {
        // Every way out has to post the 1, or the button would stay disabled after the user
        // cancels.
        PostMessageW(window, kExportButtonMessage, 1, 0);
        return;
    }
    std::wstring path(buffer.data());
    // The ending is compared in lower case, so "list.CSV" is kept and "list" becomes "list.csv". A
    // name shorter than four characters is compared as a whole.
    std::wstring ending = path.size() >= 4 ? path.substr(path.size() - 4) : path;
    std::transform(ending.begin(), ending.end(), ending.begin(), [](wchar_t c) { return std::towlower(c); });
    if (ending != L".csv") path += L".csv";
    std::list<FullsaveLocalNode> nodes;
    if (FullsaveMgr* backup = userContext != nullptr ? FullsaveMgr::getInstance(userContext) : nullptr)
        backup->getFailedList(nodes, 0, -1);
    // The nodes are fetched again from the engine, without the row limit, so the file can hold
    // more entries than the dialog lists. A failed write is only logged, and the button is enabled
    // again either way.
    if (!writeBackupErrorExport(path, nodes)) {
        CLogAssist::WriteLog("Vessa::FullBackUpErrorDialog::ExportErrorList", __LINE__, kExportModule,
                             loglevel::kError, -1, "Export errorList failed.");
    }
    PostMessageW(window, kExportButtonMessage, 1, 0);
}

}  // namespace Vessa
