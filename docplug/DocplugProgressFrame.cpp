/*
 * Drives one office upload from the window's thread and follows it from a second one. InitWindow()
 * queues the upload and, once the list row is in place, starts pollTask(), whose posted messages
 * come back through HandleMessage() to showProgress() or showResult(). The two threads share
 * stop_, which ends the poller, and hwnd_, which it posts to. However the window closes,
 * OnFinalMessage() joins the poller and then deletes the object.
 */
#include "docplug/DocplugProgressFrame.h"

#include <vector>

#include "common/foundation/Utility.h"
#include "docplug/DocplugSettings.h"
#include "docplug/DocplugThriftClient.h"
#include "platform/clock/Clock.h"
#include "platform/messages/Messages.h"

using namespace VessaDocplug;

namespace {

const wchar_t kItemName[] = L"DocplugProgressFrame_item_name";
const wchar_t kList[] = L"Docplug_Progress";
const wchar_t kRow[] = L"Progress_item_listItem";
const wchar_t kRowStatus[] = L"Progress_item_status";
const wchar_t kStats[] = L"DocplugProgressFrame_item_stats";
const wchar_t kNoticeArea[] = L"DocplugProgressFrame_item_noticearea";
const wchar_t kOperations[] = L"DocplugProgressFrame_item_operations";
const wchar_t kCancel[] = L"DocplugProgressFrame_btn_cancl";
const wchar_t kClose[] = L"DocplugProgressFrame_button_close";
// The result is shown only in a window that has every part of its layout.
const wchar_t* const kResultControls[] = {kList,
                                          kStats,
                                          kNoticeArea,
                                          kOperations,
                                          kCancel,
                                          kClose,
                                          L"DocplugProgressFrame_progress_Layout",
                                          L"DocplugProgressFrame_item_fail",
                                          L"DocplugProgressFrame_item_info"};

// Only done and failed end the polling; a status other than these three is shown as ordinary
// progress.
enum TransferStatus { kDone = 4, kPaused = 8, kFailed = 16 };
constexpr int kNoSuchTask = -9301;
constexpr int kMyFilesUser = 1;
constexpr int kComputerFolder = 1;

// Works in floating point and cuts the fraction off: 50 of 200 gives 25, and 999 of 1000 gives 99,
// so 100 is not shown early. An unknown or zero size gives 0, and a transferred count above the
// size is held at 100.
int percentOf(const VessaThriftService::TransTask_RootNode& node) {
    if (node.size <= 0) return 0;
    const double share = static_cast<double>(node.transedSize) / static_cast<double>(node.size);
    const int percent = static_cast<int>(share * 100);
    return percent < 0 ? 0 : (percent > 100 ? 100 : percent);
}

}  // namespace

DocplugProgressFrame::DocplugProgressFrame(const std::wstring& documentPath, const std::wstring& folderPath,
                                           int64_t folderId, const std::wstring& groupId, int folderKind)
    : documentPath_(documentPath),
      folderPath_(folderPath),
      folderId_(folderId),
      groupId_(groupId),
      folderKind_(folderKind),
      skinFolder_(skinFolderOf(loadLanguageId(), true)) {}

// A std::thread that is still joinable when destroyed terminates the process, which here would be
// the host, so the poller is joined first.
DocplugProgressFrame::~DocplugProgressFrame() { stopPoller(); }

LPCTSTR DocplugProgressFrame::GetWindowClassName() const { return L"VessaDocplugProgress"; }

DuiLib::CDuiString DocplugProgressFrame::GetSkinFolder() { return skinFolder_.c_str(); }

DuiLib::CDuiString DocplugProgressFrame::GetSkinFile() { return L"DocplugProgressFrame.xml"; }

DuiLib::CControlUI* DocplugProgressFrame::CreateControl(LPCTSTR pstrClass) {
    const std::wstring name = pstrClass != nullptr ? pstrClass : L"";
    if (name == L"DocplugProgressFrameListContainerElement") return new DocplugProgressFrameListContainerElement();
    if (name == L"ShadeListContainerElement") return new CShadeListContainerElement();
    return nullptr;
}

void DocplugProgressFrame::InitWindow() {
    if (DuiLib::CControlUI* name = m_PaintManager.FindControl(kItemName)) {
        // Keeps what follows the last backslash: "C:\docs\a.docx" gives "a.docx". A path without a
        // backslash is shown whole.
        const std::wstring::size_type slash = documentPath_.find_last_of(L'\\');
        const std::wstring file = slash == std::wstring::npos ? documentPath_ : documentPath_.substr(slash + 1);
        const std::wstring sentence =
            loadCommonText(L"comment_upload") + L" " + file + L" " + loadCommonText(L"common_uploadtovessa");
        name->SetText(sentence.c_str());
        name->SetToolTip(sentence.c_str());
        if (DuiLib::CControlUI* parent = name->GetParent()) parent->SetToolTip(sentence.c_str());
    }
    addinLanguageId = loadLanguageId();
    // Has to come before startUpload(), which creates missing folders under this user id.
    userId_ = DocplugThriftClient::getInstance()->getCurrentUserId();
    result_ = startUpload();
    if (result_ != 0) {
        // The cast keeps the bits of a negative code, so -1000 goes out as 4294966296. Returning
        // here also means that no poller is started for an upload that was refused.
        Close(static_cast<UINT>(result_));
        return;
    }
    auto* list = dynamic_cast<DuiLib::CListUI*>(m_PaintManager.FindControl(kList));
    if (list == nullptr) return;
    list->RemoveAll();
    // The row is built from its full path, so the process-wide resource path of the host stays
    // as it was.
    DuiLib::CDialogBuilder builder;
    // This window is passed as the builder's callback, so CreateControl() supplies the custom row
    // classes named in the XML.
    DuiLib::CControlUI* row =
        builder.Create((skinFolder_ + L"OfficeUploadListItem.xml").c_str(), nullptr, this, &m_PaintManager);
    if (row == nullptr) return;
    // The list owns the row only after a successful AddAt(); until then it must be deleted here.
    if (!list->AddAt(row, 0)) {
        delete row;
        return;
    }
    // Stored before the thread is created, so the poller sees the final handle without a lock.
    hwnd_ = GetHWND();
    poller_ = std::thread([this] { pollTask(); });
}

// Settles the target folder, remembers it and queues the upload. Returns the code of
// uploadOffice(), where 0 means that the upload was accepted and can be polled.
int DocplugProgressFrame::startUpload() {
    // No path means the root: id 0 and the path "\".
    if (folderPath_.empty()) {
        folderId_ = 0;
        folderPath_ = L"\\";
    }
    // A negative id means that only the path is known. For "\Reports\Drafts" the empty first part
    // is skipped, "Reports" is requested under parent 0, and "Drafts" under the id that came back.
    if (folderId_ < 0) {
        const int64_t unresolved = folderId_;
        int64_t parent = 0;
        bool walked = true;
        std::vector<std::wstring> parts;
        splitString(folderPath_, parts, L"\\");
        for (const std::wstring& part : parts) {
            if (part.empty()) continue;
            const VessaThriftService::File_Node folder =
                DocplugThriftClient::getInstance()->createFolderNoSync(userId_, kMyFilesUser, parent, part, folderKind_);
            if (folder.id < 0) {
                walked = false;
                break;
            }
            parent = folder.id;
        }
        // After a failed step the negative id is kept on purpose: uploadOffice() refuses it with
        // -1000, and the window closes with that code instead of uploading to a folder halfway
        // down the path.
        folderId_ = walked ? parent : unresolved;
    }
    // Saved before the upload is requested, so the target is remembered whether or not the client
    // accepts the file.
    setUserConfigValue(L"SETTINGS", L"OfficeVessaPathId", folderId_);
    setUserConfigValue(L"SETTINGS", L"OfficeVessaPath", folderPath_);
    return DocplugThriftClient::getInstance()->uploadOffice(documentPath_, folderId_, groupId_);
}

void DocplugProgressFrame::post(UINT message, WPARAM wParam, LPARAM lParam) {
    PostMessageW(hwnd_, message, wParam, lParam);
}

void DocplugProgressFrame::pollTask() {
    DocplugThriftClient* client = DocplugThriftClient::getInstance();
    // Counts the rounds in a row without a usable answer. A successful getTask() sets it back to
    // 5, so four silent rounds followed by one answer leave the full budget again; five silent
    // rounds end the polling with kNotAnswering.
    int budget = kPollBudget;
    try {
        while (budget >= 1) {
            // The wait comes before the question, so the first one is asked about a second after
            // the start. A true result means that stop_ was set, and the thread leaves without
            // posting.
            if (zplat::clockSleepUnless(zplat::ClockDuration(kPollMs), [this] { return stop_.load(); })) return;
            VessaThriftService::TransTask_RootNode node;
            if (client->getTask(groupId_, node) == 0) {
                budget = kPollBudget;
                if (node.status == kDone) {
                    // Posted before delTask(), so the window learns the outcome without waiting
                    // for another call to the client.
                    post(kDoneMessage, 0, 0);
                    client->delTask(utf8ToWString(node.group));
                    return;
                }
                if (node.status == kFailed) {
                    // A failure is never shown as success, even when the transfer kept no code.
                    post(kFailedMessage, 0, node.errorCode != 0 ? node.errorCode : -1);
                    client->delTask(utf8ToWString(node.group));
                    return;
                }
                // Paused is still under way: the window shows it and keeps asking until the
                // transfer goes on, fails, is cancelled or the window is closed.
                post(kProgressMessage, static_cast<WPARAM>(percentOf(node)), node.status == kPaused ? 1 : 0);
                continue;
            }
            // stop_ may have been set while getTask() was running; leaving here spares
            // stopPoller() the wait for a second call.
            if (stop_) return;
            // The group has left the transfer tables. The protocol cannot tell a finished group
            // from one deleted elsewhere, so this counts as done.
            if (client->isTaskExist(groupId_) == kNoSuchTask) {
                post(kDoneMessage, 0, 0);
                return;
            }
            // Reached when the client neither returned the task nor said that it is gone. At 0 the
            // loop condition ends the thread after this post.
            if (--budget == 0) post(kFailedMessage, 0, kNotAnswering);
        }
    } catch (...) {
        // The host must never see a failure of the poller; the window is told the client is lost.
        post(kFailedMessage, 0, kNotAnswering);
    }
}

// May be called repeatedly, since a joined thread is no longer joinable. It must not run on the
// poller itself, which cannot join itself, and stop_ is never cleared, so a window polls only
// once.
void DocplugProgressFrame::stopPoller() {
    stop_ = true;
    if (poller_.joinable()) poller_.join();
}

LRESULT DocplugProgressFrame::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    switch (uMsg) {
        case kFailedMessage:
            showResult(kFailed, static_cast<int>(lParam));
            return 0;
        case kDoneMessage:
            showResult(kDone, 0);
            return 0;
        case kProgressMessage:
            showProgress(static_cast<int>(wParam), lParam != 0);
            return 0;
        case WM_TIMER:
            if (wParam == kDoneTimer) onDoneTimer();
            return 0;
        default:
            return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
    }
}

void DocplugProgressFrame::showProgress(int percent, bool paused) {
    // Once a result is shown, a late progress message must not overwrite the finished row.
    if (finished_) return;
    paused_ = paused;
    if (auto* row = dynamic_cast<CShadeListContainerElement*>(m_PaintManager.FindControl(kRow))) {
        // percentOf() limits the value to 0 to 100, so it fits the narrow type.
        row->setProgress(static_cast<uint8_t>(percent));
        row->Invalidate();
    }
    if (DuiLib::CControlUI* status = m_PaintManager.FindControl(kRowStatus)) {
        status->SetText(paused ? loadCommonText(L"transtask_status_upload_paused").c_str() : L"");
    }
}

void DocplugProgressFrame::showResult(int status, int code) {
    // Runs before anything changes, and it is what allows the lines below to use the controls
    // without a null test.
    for (const wchar_t* name : kResultControls) {
        if (m_PaintManager.FindControl(name) == nullptr) return;
    }
    finished_ = true;
    m_PaintManager.FindControl(kCancel)->SetVisible(false);
    // Kept for the close button and the done timer, both of which close the window with result_.
    result_ = code;
    if (status == kDone) {
        paused_ = false;
        if (auto* row = dynamic_cast<CShadeListContainerElement*>(m_PaintManager.FindControl(kRow))) {
            row->setProgress(100);
            row->Invalidate();
        }
        if (DuiLib::CControlUI* rowStatus = m_PaintManager.FindControl(kRowStatus)) rowStatus->SetText(L"");
        m_PaintManager.FindControl(kNoticeArea)->SetVisible(false);
        m_PaintManager.FindControl(kOperations)->SetVisible(true);
        m_PaintManager.FindControl(kStats)->SetText(loadCommonText(L"transtask_status_uploaded").c_str());
        // Leaves the finished state visible for about a second before onDoneTimer() closes the
        // window. A failure closes it at once.
        SetTimer(GetHWND(), kDoneTimer, 1000, nullptr);
    } else {
        Close(static_cast<UINT>(code));
    }
}

void DocplugProgressFrame::onDoneTimer() {
    // A window timer repeats until it is killed.
    KillTimer(GetHWND(), kDoneTimer);
    // The poller may still be in its delTask() call after posting that the group is done.
    stopPoller();
    Close(static_cast<UINT>(result_));
}

void DocplugProgressFrame::OnClick(DuiLib::TNotifyUI& msg) {
    const std::wstring name = msg.pSender != nullptr ? msg.pSender->GetName().GetData() : L"";
    // Closing only ends the watching: the group is not deleted, so the transfer is left to the
    // client.
    if (name == kClose) {
        stopPoller();
        Close(static_cast<UINT>(result_));
    } else if (name == kCancel) {
        // The poller is stopped first, so it cannot take the deleted group for a finished one.
        stopPoller();
        DocplugThriftClient::getInstance()->delTask(groupId_);
        // Replaces the path that startUpload() saved for the next upload; the saved id is not
        // touched.
        if (folderKind_ == kComputerFolder) setUserConfigValue(L"SETTINGS", L"OfficeVessaPath", std::wstring(L"\\Office\\PC"));
        Close(static_cast<UINT>(result_));
    }
}

void DocplugProgressFrame::OnFinalMessage(HWND hWnd) {
    // The poller uses this object's members, so it has to end before the object is deleted. The
    // window must therefore be created with new, and nothing may use it after this method.
    stopPoller();
    WindowImplBase::OnFinalMessage(hWnd);
    delete this;
}
