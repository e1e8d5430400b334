// The rows of the transfer list: building and filling them, and what the user does on one row.
#include <cwctype>
#include <memory>

#include "common/foundation/CLogAssist.h"
#include "common/foundation/LogLevels.h"
#include "common/resources/LocalNameCheck.h"
#include "common/session/NotifyMgr.h"
#include "common/session/NotifyMsg.h"
#include "common/session/UserContext.h"
#include "common/transfer/AsyncTaskMgr.h"
#include "platform/fs/FileSystem.h"
#include "platform/fs/ShellFileOperation.h"
#include "platform/knownfolders/KnownFolders.h"
#include "platform/messages/Messages.h"
#include "platform/shell/Shell.h"
#include "zivra/controls/DialogBuilderCallbackImpl.h"
#include "zivra/controls/PageRows.h"
#include "zivra/controls/SkinConfMgr.h"
#include "zivra/pages/transfers/TransTaskLocalFiles.h"
#include "zivra/pages/transfers/TransTaskMgrImpl.h"
#include "zivra/pages/transfers/TransTaskShowErrorDialog.h"
#include "zivra/ui_kit/LanguageHelper.h"
#include "zivra/ui_kit/TextUtility.h"
#include "zivra/ui_kit/TimeValue.h"

namespace Vessa {

namespace {

// Builds the rows of the running and completed transfer lists, paints them from the
// UITransTaskRootNode each row carries, and handles clicks on a single row. Clicks arrive with the
// pressed control; the handler climbs to its row, asks the transfer engine to act, and changes the
// row after the engine has answered 0. Deleting a running row and showing its error take a detour:
// the click posts the row's token to the main window, and the later call looks the token up again.
// Since modal questions let rows disappear meanwhile, the code after them works on a copied node
// and a fresh lookup, not on the old row pointer.
const char kModule[] = "TransTaskMgr";
// Both messages carry the row's tag in WPARAM, and the window that receives them has to use the
// same numbers.
const UINT kShowErrorMessage = WM_USER + 102;
const UINT kDeleteRowMessage = WM_USER + 103;
// Status values are single bits: 1 waiting, 2 running, 4 completed, then these two. Most code here
// compares the whole value, so a combination such as 24 matches neither constant.
const int kPaused = 8;
const int kFailed = 16;
const wchar_t kUploadIcon[] = L"..\\Image\\ic_oper_transfer_upload.png";
const wchar_t kDownloadIcon[] = L"..\\Image\\ic_oper_transfer_download.png";
const wchar_t kLocalListImage[] = L"..\\Image\\ic_transfer_open_locallist.png";
const wchar_t kCloudPathImage[] = L"..\\Image\\ic_transfer_open_cloudpath.png";

std::wstring common(const wchar_t* key) { return processLanguage().getCommonText(key); }

// Looks a named control up inside one row, because the same names repeat in each row built from
// the template. Gives null when the row is null or no container, the name is absent, or the
// control is of another type, so callers test the result.
template <class T>
T* sub(DuiLib::CControlUI* row, const wchar_t* name) {
    auto* container = dynamic_cast<DuiLib::CContainerUI*>(row);
    return container != nullptr ? dynamic_cast<T*>(container->FindSubControl(name)) : nullptr;
}

// Whole percent of transferred in total, computed in single precision and truncated; a finished
// row shows 99 until it leaves the list.
int percentOf(int64_t transferred, int64_t total, int whenEmpty) {
    // Avoids the division by zero; the caller picks what an empty transfer shows. For example 50
    // of 200 gives 25, 999 of 1000 gives 99.9 and so 99, and 200 of 200 gives 100, which is
    // lowered to 99.
    if (total == 0) return whenEmpty;
    int percent = static_cast<int>(static_cast<float>(transferred) / static_cast<float>(total) * 100.0f);
    if (percent == 100) percent = 99;
    return percent;
}

std::wstring sizeText(const UITransTaskRootNode& node) {
    return formatFileSize(node.transedSize) + L" / " + formatFileSize(node.size);
}

// Builds DuiLib rich text, black words followed by a blue percentage, so the label must have
// SetShowHtml(true) or the tags appear literally. Any type other than 1 reads as a download;
// callers check for 1 or 2 first.
std::wstring runningText(int type, int percent) {
    const wchar_t* key = type == 1 ? L"transtask_status_uploading" : L"transtask_status_downloading";
    return L"{c #000000}{f 12}" + common(key) + L"{/f}{/c}{c #077BFF}{f 12} " + std::to_wstring(percent) +
           L"%{/f}{/c}";
}

void setProgress(TransTaskListContainerElement* row, int percent) {
    // A value outside 0 to 100 leaves the bar as it was. percentOf can give one: 300 transferred
    // of 200 is 150.
    if (percent < 0 || percent > 100) return;
    if (auto* bar = sub<DuiLib::CProgressUI>(row, L"transTask_item_progress")) bar->SetValue(percent);
    row->Invalidate();
}

// Without a context or a notify manager the message is dropped silently.
void postNotify(UserContext* context, const NotifyMsg& msg) {
    if (context == nullptr) return;
    if (NotifyMgr* notify = context->getNotifyMgr()) notify->notify(msg);
}

}  // namespace

// ---- building rows ----

TransTaskListContainerElement* TransTaskMgrImpl::rowAbove(DuiLib::CControlUI* control, int levels) {
    for (int i = 0; i < levels && control != nullptr; ++i) control = control->GetParent();
    return dynamic_cast<TransTaskListContainerElement*>(control);
}

// Walks the rows now in the list, so a transfer that the engine knows but that has no row yet
// gives null. The pointer is good only until the list next changes.
TransTaskListContainerElement* TransTaskMgrImpl::findRunningRow(const std::wstring& groupId) {
    auto* list = dynamic_cast<DuiLib::CListUI*>(paintManager->FindControl(L"transTask_ListView"));
    for (int i = 0; list != nullptr && i < list->GetCount(); ++i) {
        auto* row = dynamic_cast<TransTaskListContainerElement*>(list->GetItemAt(i));
        if (row != nullptr && row->taskNode.groupId == groupId) return row;
    }
    return nullptr;
}

TransTaskListContainerElement* TransTaskMgrImpl::rowOfToken(uint64_t token) {
    // Tokens start at 1, while a control that was never tagged has tag 0, so 0 must not match.
    if (token == 0) return nullptr;
    // Both lists take their tokens from the same counter, so a token names at most one row across
    // the two.
    for (const wchar_t* name : {L"transTask_ListView", L"transTask_complete_ListView"}) {
        auto* list = dynamic_cast<DuiLib::CListUI*>(paintManager->FindControl(name));
        for (int i = 0; list != nullptr && i < list->GetCount(); ++i) {
            auto* row = dynamic_cast<TransTaskListContainerElement*>(list->GetItemAt(i));
            if (row != nullptr && row->GetTag() == token) return row;
        }
    }
    return nullptr;
}

bool TransTaskMgrImpl::addRunningRow(const UITransTaskRootNode& node, int index) {
    // The mutex is not recursive: callers must not hold it, and nothing called below may lock it
    // again.
    std::lock_guard<std::mutex> hold(pageMutex);
    // A group has at most one running row. When it is already listed, its row is refilled in place
    // and index is ignored.
    TransTaskListContainerElement* row = findRunningRow(node.groupId);
    if (row == nullptr) {
        auto* list = dynamic_cast<DuiLib::CListUI*>(paintManager->FindControl(L"transTask_ListView"));
        if (list == nullptr) return false;
        DuiLib::CDialogBuilder builder;
        row = dynamic_cast<TransTaskListContainerElement*>(builder.Create(
            L"transTaskListItem.xml", L"", DialogBuilderCallbackImpl::getInstance(), paintManager));
        if (row == nullptr) return false;
        // The token is given before the row enters the list, so a listed row can be found by
        // rowOfToken from the start.
        row->SetTag(static_cast<UINT_PTR>(nextRowToken++));
        // A negative index inserts at the top. A refused row still belongs to this method and is
        // deleted; an accepted one belongs to the list, so the early returns further down must not
        // delete it.
        if (!list->AddAt(row, index < 0 ? 0 : index)) {
            delete row;
            return false;
        }
        if (list->GetCount() > 0 && paintManager->FindControl(L"transTask_upload_tip_text") != nullptr)
            showRunningBody(true);
    }
    // The node is stored before anything is painted, because fillRunningStatus and
    // updateRowButtons read it from the row rather than taking it as an argument.
    row->taskNode = node;
    auto* icon = sub<DuiLib::CControlUI>(row, L"transTask_item_icon");
    if (icon == nullptr) return false;
    icon->SetBkImage(SkinConfMgr::getInstance()->getSmallIconByExt(node.fileType, node.name, 0).c_str());
    auto* name = sub<DuiLib::CControlUI>(row, L"transTask_item_name");
    if (name == nullptr) return false;
    name->SetText(node.name.c_str());
    name->SetToolTip(node.name.c_str());
    auto* size = sub<DuiLib::CControlUI>(row, L"transTask_item_size");
    if (size == nullptr) return false;
    size->SetText(sizeText(node).c_str());
    if (auto* status = sub<DuiLib::CControlUI>(row, L"transTask_item_status_describe"))
        status->SetEnabled(false);
    // Has to follow the disabling above: for a failed transfer this call reaches showFailedStatus,
    // which enables the status text again.
    fillRunningStatus(row);
    updateRowButtons(row);
    return true;
}

// Completes the row off-list and inserts it last, so a template lacking a needed control never
// leaves a half-filled row behind. Unlike addRunningRow it does not look for an existing row of
// the group; calling it twice adds two rows.
bool TransTaskMgrImpl::addCompletedRow(const UITransTaskRootNode& node, int index) {
    auto* list = dynamic_cast<DuiLib::CListUI*>(paintManager->FindControl(L"transTask_complete_ListView"));
    if (paintManager->FindControl(L"transTask_table") == nullptr || list == nullptr) return false;
    DuiLib::CDialogBuilder builder;
    // Owns the row until the list accepts it; each early return destroys it.
    std::unique_ptr<TransTaskListContainerElement> row(
        dynamic_cast<TransTaskListContainerElement*>(builder.Create(
            L"transTaskCompleteListItem.xml", L"", DialogBuilderCallbackImpl::getInstance(), paintManager)));
    if (!row) return false;
    row->taskNode = node;
    auto* icon = sub<DuiLib::CControlUI>(row.get(), L"transTask_itemComplete_icon");
    auto* name = sub<DuiLib::CControlUI>(row.get(), L"transTask_itemComplete_name");
    auto* link = sub<DuiLib::CButtonUI>(row.get(), L"transTask_itemComplete_Link");
    auto* size = sub<DuiLib::CControlUI>(row.get(), L"transTask_itemComplete_size");
    auto* type = sub<DuiLib::CControlUI>(row.get(), L"transTask_itemComplete_type");
    auto* time = sub<DuiLib::CControlUI>(row.get(), L"transTask_itemComplete_time");
    if (icon == nullptr || name == nullptr || link == nullptr || size == nullptr || type == nullptr ||
        time == nullptr)
        return false;
    icon->SetBkImage(SkinConfMgr::getInstance()->getSmallIconByExt(node.fileType, node.name, 0).c_str());
    name->SetText(node.name.c_str());
    name->SetToolTip(node.name.c_str());
    // The picture matches what openCompletedDestination does: a download leads to its local
    // folder, an upload to its place in the cloud.
    link->SetNormalImage(node.type == 2 ? kLocalListImage : kCloudPathImage);
    size->SetText(formatFileSize(node.size).c_str());
    if (node.type == 1) type->SetBkImage(kUploadIcon);
    if (node.type == 2) type->SetBkImage(kDownloadIcon);
    // Times are formatted for one of two languages; any id but 2052, for example 1033, is treated
    // as 2057.
    const int language = processLanguage().languageId == 2052 ? 2052 : 2057;
    time->SetText(formatTimeText(0, node.completeTime, language).c_str());
    // Locked only here, since the token counter and the insertion are what addRunningRow guards
    // with the same mutex; building and filling the row need no lock.
    std::lock_guard<std::mutex> hold(pageMutex);
    row->SetTag(static_cast<UINT_PTR>(nextRowToken++));
    if (!list->AddAt(row.get(), index < 0 ? 0 : index)) return false;
    // The list now owns the row; without the release it would be destroyed twice.
    row.release();
    return true;
}

// ---- filling a running row ----

void TransTaskMgrImpl::fillRunningStatus(TransTaskListContainerElement* row) {
    if (row == nullptr) return;
    const UITransTaskRootNode& node = row->taskNode;
    setProgress(row, percentOf(node.transedSize, node.size, 0));
    auto* status = sub<DuiLib::CLabelUI>(row, L"transTask_item_status_describe");
    AsyncTaskMgr* tasks = engine();
    if (status == nullptr || tasks == nullptr) return;
    // The waiting, paused, running and failed texts carry colour and font tags, which the label
    // interprets only in this mode.
    status->SetShowHtml(true);
    if (auto* type = sub<DuiLib::CControlUI>(row, L"transTask_item_type")) {
        if (node.type == 1) type->SetBkImage(kUploadIcon);
        if (node.type == 2) type->SetBkImage(kDownloadIcon);
    }
    if (node.type != 1 && node.type != 2) return;
    const bool upload = node.type == 1;
    const std::wstring grey = L"{c #666666}{f 12}";
    // Matches the exact value; a status outside these cases leaves the earlier text standing.
    switch (static_cast<int>(node.status)) {
        case 1:
            status->SetText(
                (grey +
                 common(upload ? L"transtask_status_upload_waiting" : L"transtask_status_download_waiting") +
                 L"{/f}{/c}")
                    .c_str());
            break;
        case 2:
            status->SetText(runningText(node.type, percentOf(node.transedSize, node.size, 0)).c_str());
            break;
        case 4:
            status->SetText(
                common(upload ? L"transtask_status_uploaded" : L"transtask_status_downloaded").c_str());
            break;
        case kPaused:
            status->SetText(
                (grey +
                 common(upload ? L"transtask_status_upload_paused" : L"transtask_status_download_paused") +
                 L"{/f}{/c}")
                    .c_str());
            break;
        case kFailed:
            if (node.fileType == 1) {
                showFailedStatus(row, 1);
            } else {
                // For a row whose fileType is not 1 the engine is asked how many of its items
                // failed, as the node does not carry that number. With a count of 0 the text stays
                // unchanged.
                const int failed = tasks->getErrorTasksCount(node.groupId);
                if (failed > 0) showFailedStatus(row, failed);
            }
            break;
        default:
            break;
    }
}

// Enables the status text and writes the failure in grey and orange. The count matters only for
// fileType 0; a row of fileType 1 shows the plain word.
void TransTaskMgrImpl::showFailedStatus(TransTaskListContainerElement* row, int count) {
    auto* status = sub<DuiLib::CLabelUI>(row, L"transTask_item_status_describe");
    if (status == nullptr) return;
    status->SetEnabled(true);
    status->SetShowHtml(true);
    const UITransTaskRootNode& node = row->taskNode;
    if (node.type != 1 && node.type != 2) return;
    const std::wstring typeText =
        common(node.type == 1 ? L"transtask_status_upload_fail" : L"transtask_status_download_fail");
    const std::wstring failed = common(L"transtask_status_failed");
    if (node.fileType == 1) {
        status->SetText(
            (L"{c #666666}{f 12}" + typeText + L" - {/f}{/c}{c #FF6B21}{f 12}" + failed + L"{/f}{/c}")
                .c_str());
    } else if (node.fileType == 0) {
        // Caps the number at two digits: 3 gives "3", 99 gives "99", 100 gives "99+", and 0 or
        // less gives no number at all.
        const std::wstring countText = count > 99 ? L"99+" : count > 0 ? std::to_wstring(count) : L"";
        status->SetText((L"{c #666666}{f 12}" + typeText + L" - {/f}{/c}{c #FF6B21}{f 12}" + countText +
                         failed + L"{/f}{/c}")
                            .c_str());
    }
}

// Keeps exactly one of pause and resume visible, judged by the node's status, so the status has to
// be set before the call. If one of the three controls is missing, nothing is changed.
void TransTaskMgrImpl::updateRowButtons(TransTaskListContainerElement* row) {
    auto* resume = sub<DuiLib::CControlUI>(row, L"transTask_item_resume");
    auto* pause = sub<DuiLib::CControlUI>(row, L"transTask_item_pause");
    auto* status = sub<DuiLib::CControlUI>(row, L"transTask_item_status_describe");
    if (resume == nullptr || pause == nullptr || status == nullptr) return;
    const int state = row->taskNode.status;
    const bool upload = row->taskNode.type == 1;
    // Only a failed row's status text takes the mouse, which is what lets a click on it reach
    // statusClicked and open the error dialog.
    status->SetMouseEnabled((state & kFailed) != 0);
    const std::wstring pauseTip = common(upload ? L"comment_pauseupload" : L"comment_pausedownload");
    const std::wstring resumeTip = common(upload ? L"comment_startupload" : L"comment_startdownload");
    if (state == 1 || state == 2) {
        pause->SetVisible(true);
        resume->SetVisible(false);
        pause->SetToolTip(pauseTip.c_str());
    } else if (state == kPaused || state == kFailed) {
        resume->SetVisible(true);
        pause->SetVisible(false);
        resume->SetToolTip(resumeTip.c_str());
    } else {
        pause->SetVisible(false);
        resume->SetVisible(true);
        pause->SetToolTip(pauseTip.c_str());
    }
}

// Repaints a row as transferring: the running text is written whatever the node's status is, so it
// suits rows in progress. The row must not be null and its node must already hold the new sizes.
void TransTaskMgrImpl::refreshRowProgress(TransTaskListContainerElement* row) {
    const UITransTaskRootNode& node = row->taskNode;
    if (auto* size = sub<DuiLib::CControlUI>(row, L"transTask_item_size"))
        size->SetText(sizeText(node).c_str());
    // An empty transfer shows 99 here, while fillRunningStatus and refreshRowTotal show 0 for it.
    const int percent = percentOf(node.transedSize, node.size, 99);
    setProgress(row, percent);
    if (auto* status = sub<DuiLib::CLabelUI>(row, L"transTask_item_status_describe")) {
        status->SetShowHtml(true);
        if (node.type == 1 || node.type == 2) status->SetText(runningText(node.type, percent).c_str());
    }
    updateRowButtons(row);
}

// Repaints after the total has changed: the size text and the bar follow it, while the status text
// and buttons keep their state. If 50 was transferred and the total grows from 100 to 200, the bar
// falls from 50 to 25.
void TransTaskMgrImpl::refreshRowTotal(TransTaskListContainerElement* row) {
    if (auto* size = sub<DuiLib::CControlUI>(row, L"transTask_item_size")) {
        size->SetVisible(false);
        size->SetText(sizeText(row->taskNode).c_str());
        size->SetVisible(true);
    }
    setProgress(row, percentOf(row->taskNode.transedSize, row->taskNode.size, 0));
}

// ---- one running row ----

void TransTaskMgrImpl::resumeOne(DuiLib::TNotifyUI& msg) {
    TransTaskListContainerElement* row = rowAbove(msg.pSender, 5);
    AsyncTaskMgr* tasks = engine();
    // The engine decides first: if it does not answer 0, the row keeps its status and buttons.
    if (row == nullptr || tasks == nullptr || tasks->resumeTask(row->taskNode.groupId) != 0) return;
    msg.pSender->SetVisible(false);
    // Resumed means waiting, not running; the engine starts the transfer when it gets to it.
    row->taskNode.status = 1;
    updateRowButtons(row);
    fillRunningStatus(row);
    auto* list = dynamic_cast<DuiLib::CListUI*>(paintManager->FindControl(L"transTask_ListView"));
    // The page-wide button changes only once no listed row is paused. With two paused rows,
    // resuming the first leaves it alone and resuming the second swaps resume-all for pause-all.
    // Failed rows do not hold the swap back.
    for (int i = 0; list != nullptr && i < list->GetCount(); ++i) {
        auto* other = dynamic_cast<TransTaskListContainerElement*>(list->GetItemAt(i));
        if (other != nullptr && other->taskNode.status == kPaused) return;
    }
    if (auto* pauseAll = paintManager->FindControl(L"transTask_upload_pauseAll")) pauseAll->SetVisible(true);
    if (auto* resumeAll = paintManager->FindControl(L"transTask_upload_resumeAll"))
        resumeAll->SetVisible(false);
}

void TransTaskMgrImpl::pauseOne(DuiLib::TNotifyUI& msg) {
    TransTaskListContainerElement* row = rowAbove(msg.pSender, 5);
    AsyncTaskMgr* tasks = engine();
    if (row == nullptr || tasks == nullptr) return;
    // A fully transferred row has nothing left to pause. This also covers an empty transfer, where
    // both sizes are 0.
    if (row->taskNode.transedSize == row->taskNode.size) return;
    if (tasks->pauseTask(row->taskNode.groupId) != 0) return;
    msg.pSender->SetVisible(false);
    row->taskNode.status = kPaused;
    updateRowButtons(row);
    fillRunningStatus(row);
    auto* list = dynamic_cast<DuiLib::CListUI*>(paintManager->FindControl(L"transTask_ListView"));
    // The counterpart of the scan in resumeOne, but stricter: resume-all appears only when each
    // listed row is paused, so a single waiting, running or failed row keeps the buttons as they
    // are.
    for (int i = 0; list != nullptr && i < list->GetCount(); ++i) {
        auto* other = dynamic_cast<TransTaskListContainerElement*>(list->GetItemAt(i));
        if (other != nullptr && other->taskNode.status != kPaused) return;
    }
    if (auto* resumeAll = paintManager->FindControl(L"transTask_upload_resumeAll"))
        resumeAll->SetVisible(true);
    if (auto* pauseAll = paintManager->FindControl(L"transTask_upload_pauseAll")) pauseAll->SetVisible(false);
}

void TransTaskMgrImpl::deleteOneClicked(DuiLib::TNotifyUI& msg) {
    TransTaskListContainerElement* row = rowAbove(msg.pSender, 5);
    if (row == nullptr) return;
    // Later, from the main window's queue: the click's notification ends before the row can go.
    PostMessageW(paintManager->GetPaintWindow(), kDeleteRowMessage, static_cast<WPARAM>(row->GetTag()), 0);
}

// Passes the row on by token, so that the modal dialog of showTaskError runs from the message
// queue and not inside the click's notification.
void TransTaskMgrImpl::statusClicked(DuiLib::TNotifyUI& msg) {
    TransTaskListContainerElement* row = rowAbove(msg.pSender, 4);
    if (row == nullptr) return;
    PostMessageW(paintManager->GetPaintWindow(), kShowErrorMessage, static_cast<WPARAM>(row->GetTag()), 0);
}

void TransTaskMgrImpl::deleteTaskItem(uint64_t rowToken) {
    TransTaskListContainerElement* row = rowOfToken(rowToken);
    if (row == nullptr || engine() == nullptr) return;
    // A copy, not a reference: the question below is modal, and the row may be removed while it is
    // open.
    const UITransTaskRootNode node = row->taskNode;
    bool deleteLocalCopy = false;
    if (!askDelete(node.type == 2, deleteLocalCopy)) return;
    // Only downloads have a local copy to remove; an upload's local file is the user's original.
    // The true marks a transfer that may not be finished, whereas deleteCompletedRow passes false.
    if (deleteLocalCopy && node.type == 2) trashLocalCopy(node, true);
    // Fetched again, because the engine seen before the question may be gone after it.
    AsyncTaskMgr* tasks = engine();
    if (tasks == nullptr || tasks->deleteTask(node.groupId) != 0) return;
    // Removal goes by group id, which does nothing harmful to remember across the dialog as a row
    // pointer would; topping up then refills the freed place.
    removeRunningRow(node.groupId);
    topUpRunningList();
}

void TransTaskMgrImpl::showTaskError(uint64_t rowToken) {
    TransTaskListContainerElement* row = rowOfToken(rowToken);
    if (row == nullptr || engine() == nullptr) return;
    // Copied because the dialog and the code after it outlast any guarantee that the row still
    // exists.
    const UITransTaskRootNode node = row->taskNode;
    {
        TransTaskShowErrorDialog dialog(userContext, node.groupId, node.fileType, node.userType, node);
        dialog.Create(paintManager->GetPaintWindow(), L"TransTaskShowErrorDialog", 0x80B, WS_EX_WINDOWEDGE);
        dialog.CenterWindow();
        dialog.ShowModal();
    }
    AsyncTaskMgr* tasks = engine();
    if (tasks == nullptr) return;
    // The dialog may have changed the transfer, so its state is read afresh from the engine
    // instead of from the copied node.
    std::shared_ptr<st_AsyncTransRootNode> root;
    if (tasks->getTask(node.groupId, root) == 0 && root) {
        int status = root->status;
        if (root->fileType != 1 && status == kFailed && tasks->getErrorTasksCount(node.groupId) == 0) {
            // Every failed item was removed: the transfer is finished, now.
            auto done = std::make_shared<st_AsyncTransCompleteNode>();
            // Copies just the part that running and completed records share; the completion time
            // exists only in the completed record and is set separately.
            static_cast<st_AsyncTransRootNodeBase&>(*done) = *root;
            done->completeTime = unixNowSeconds();
            // The running record is deleted only after the history has accepted the new one, so a
            // refused insertion does not lose the transfer.
            if (tasks->addHistoricalTask(done) == 0) tasks->deleteTask(node.groupId);
            status = 4;
        }
        // The row is looked up again by token, as it may have gone during the dialog. The state
        // change is reported either way.
        if (TransTaskListContainerElement* again = rowOfToken(rowToken)) again->taskNode.status = status;
        onTaskStateChanged(root->groupId, status);
    } else if (runningListVisible()) {
        removeRunningRow(node.groupId);
        topUpRunningList();
    }
}

// ---- completed rows ----

void TransTaskMgrImpl::showCompletedItem(DuiLib::TNotifyUI& msg) {
    // Here the sender is the row itself, so there is no climb through parents.
    auto* row = dynamic_cast<TransTaskListContainerElement*>(msg.pSender);
    if (row == nullptr || paintManager->FindControl(L"transTask_table") == nullptr ||
        paintManager->FindControl(L"transTask_complete_ListView") == nullptr)
        return;
    const UITransTaskRootNode& node = row->taskNode;
    std::wstring path;
    if (node.type == 2) {
        // A download's path is its folder joined with its name; a name that cannot be joined ends
        // the action. An upload keeps its full local path in source.
        if (!joinLocalName(node.parent, node.name, path)) return;
    } else {
        path = node.source;
    }
    showInFileManager(path);
}

void TransTaskMgrImpl::openCompletedDestination(DuiLib::TNotifyUI& msg) {
    TransTaskListContainerElement* row = rowAbove(msg.pSender, 4);
    if (row == nullptr) return;
    const UITransTaskRootNode& node = row->taskNode;
    if (node.type == 2) {
        std::wstring path;
        // Only the folder is checked for existence here, not the file in it.
        if (PathFileExistsW(node.parent.c_str()) && joinLocalName(node.parent, node.name, path))
            showInFileManager(path);
        return;
    }
    const std::wstring owner = std::to_wstring(node.userId);
    // An upload's destination is opened by whoever listens for the notification, and userType
    // selects it. The argument order differs: 2251 takes the name before the owner id, 2241 the
    // owner id before the name. Other user types post nothing.
    if (node.userType == 1) postNotify(userContext, NotifyMsg(2231, node.parent, node.name));
    if (node.userType == 2)
        postNotify(userContext, NotifyMsg(2251, node.parent, node.name, owner, node.userName));
    if (node.userType == 4) postNotify(userContext, NotifyMsg(2241, node.parent, owner, node.name));
}

void TransTaskMgrImpl::deleteCompletedRow(DuiLib::TNotifyUI& msg) {
    TransTaskListContainerElement* row = rowAbove(msg.pSender, 4);
    auto* list = dynamic_cast<DuiLib::CListUI*>(paintManager->FindControl(L"transTask_complete_ListView"));
    if (row == nullptr || list == nullptr) return;
    const UITransTaskRootNode node = row->taskNode;
    // Node and token are both saved before the modal question: the node for the engine and the
    // local copy, the token to find the row afterwards.
    const uint64_t token = row->GetTag();
    bool deleteLocalCopy = false;
    if (!askDelete(node.type == 2, deleteLocalCopy)) return;
    if (deleteLocalCopy && node.type == 2) trashLocalCopy(node, false);
    AsyncTaskMgr* tasks = engine();
    if (tasks == nullptr || tasks->deleteHistoricalTask(node.groupId) != 0) return;
    // If the row left the list during the question, only the removal is skipped; the empty state
    // below is still brought up to date.
    if (TransTaskListContainerElement* again = rowOfToken(token)) list->Remove(again);
    if (list->GetCount() == 0) showCompletedBody(false);
    // The tip and the list are never shown together: with 0 rows the tip appears and the list
    // hides, with 1 or more the reverse.
    if (auto* tip = paintManager->FindControl(L"transTask_complete_tip_text"))
        tip->SetVisible(list->GetCount() == 0);
    list->SetVisible(list->GetCount() > 0);
}

// ---- local copies ----

void TransTaskMgrImpl::trashLocalCopy(const UITransTaskRootNode& node, bool partialFile) {
    std::wstring target;
    // localCopyOf yields the path to remove from the folder, name and kind of the row; when it
    // refuses, nothing on disk is touched.
    if (!localCopyOf(node.parent, node.name, node.fileType, partialFile, target)) {
        CLogAssist::WriteLog("Vessa::TransTaskMgrImpl::trashLocalCopy", __LINE__, kModule, loglevel::kError,
                             -9403, "%s", "the row's name is no local name of its folder: nothing is moved.");
        return;
    }
    std::wstring from = target;
    // SHFileOperationW reads pFrom as a list of paths ended by an extra null. This adds one null
    // and c_str() supplies the second; without it the call would read past the string.
    from.push_back(L'\0');
    SHFILEOPSTRUCTW operation{};
    operation.wFunc = FO_DELETE;
    operation.pFrom = from.c_str();
    // FOF_ALLOWUNDO is what sends the item to the recycle bin instead of erasing it. The other
    // flags suppress the shell's own progress, question and error windows, since the user has
    // already answered askDelete.
    operation.fFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_ALLOWUNDO | FOF_NOERRORUI;
    SHFileOperationW(&operation);
}

}  // namespace Vessa
