// The My Files operations that change items without moving their content: a new folder and
// renames in place, delete, infected files, share and links, sync, versions, copy and move inside
// My Files and saving into a team space. Everything runs on the UI thread; server-side tasks run on
// the server and report through the core's notifications, which the main window handles.
#include <algorithm>
#include <chrono>
#include <cwctype>
#include <memory>
#include <thread>
#include <vector>

#include "cloudwire/model/PageParam.h"
#include "cloudwire/model/TeamspaceNode.h"
#include "common/foundation/CLogAssist.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/ResultCodes.h"
#include "common/foundation/Utility.h"
#include "common/resources/Path.h"
#include "common/resources/RestTaskMgr.h"
#include "common/resources/ShareResMgr.h"
#include "common/resources/SyncFileSystemMgr.h"
#include "common/resources/TeamspaceResMgr.h"
#include "common/resources/TrashResMgr.h"
#include "common/session/PathMgr.h"
#include "common/session/UserContext.h"
#include "common/session/UserInfoMgr.h"
#include "metastore/ProxyMgr.h"
#include "platform/clock/Clock.h"
#include "zivra/controls/CCustomListUI.h"
#include "zivra/controls/CTileLayoutListUI.h"
#include "zivra/controls/DialogBuilderCallbackImpl.h"
#include "zivra/controls/MyFileCommonFileDialogNotify.h"
#include "zivra/controls/MyFilesRows.h"
#include "zivra/controls/NoticeFrame.h"
#include "zivra/controls/NoticeMgr.h"
#include "zivra/controls/PageText.h"
#include "zivra/controls/SimpleNoticeFrame.h"
#include "zivra/pages/filedialogs/FileVersionDialog.h"
#include "zivra/pages/myfiles/MyFileMgrImpl.h"
#include "zivra/pages/myfiles/MyFilePageSupport.h"
#include "zivra/pages/sharelinks/ShareLinkCountDialog.h"
#include "zivra/pages/sharing/ShareFrameV3.h"
#include "zivra/pages/teamspaces/TransToTeamspaceDialogNotify.h"
#include "zivra/ui_kit/CommonFileDialog.h"
#include "zivra/ui_kit/CommonLoadingFrame.h"
#include "zivra/ui_kit/ErrorConfMgr.h"
#include "zivra/ui_kit/LanguageHelper.h"
#include "zivra/ui_kit/UserConfig.h"

namespace Vessa {

namespace {

// Turns the page's commands on My Files items into dialogs, direct requests and server tasks.
// Registered handlers take the items from the selection or from the clicked row, ask the user
// where needed, and then call a resource manager or hand the items to startRestTask. Delete, copy,
// move and saving to a team space share that last path, which splits the items by source folder.
// New folders and renames share another: a row opens its name edit, and commitRename does the
// request once the edit loses focus. Folder pickers pass their choice through one static list,
// which callers clear before showing a picker.
const char kModule[] = "MyFile";
// The same bit marks a new folder's placeholder and tells isSyncClick which way to toggle.
const int kSyncFlag = FILE_DIR_INFO::FLAG_SYNC;
// How long the next folder's task of a search selection waits for the one before it to end.
const int kNextTaskWaitMs = 120000;
// Children of a copy or move target read per request in the name check.
const int kConflictPageLimit = 1000;

std::wstring commonText(const wchar_t* key) { return processLanguage().getCommonText(key); }

void setNoPermNumber() { setUserConfigValue(L"SETTINGS", L"NoPermNumber", 0); }

// The server task's share of a selection: the ids of one source folder.
struct TaskGroup {
    int64_t folderId = 0;
    std::list<int64_t> ids;
};

// Groups keep the order in which their folders first appear, and ids keep their order within a
// group. Items a, b and c with parents 5, 7 and 5 give two groups: folder 5 with a and c, then
// folder 7 with b. An empty list gives no groups, so a caller that reads the first group must rule
// that out beforehand.
std::vector<TaskGroup> groupByFolder(const std::list<UIFileNode>& items) {
    std::vector<TaskGroup> groups;
    for (const UIFileNode& item : items) {
        auto group = std::find_if(groups.begin(), groups.end(),
                                  [&](const TaskGroup& g) { return g.folderId == item.fileInfo.parent; });
        if (group == groups.end()) {
            groups.push_back(TaskGroup());
            groups.back().folderId = item.fileInfo.parent;
            // push_back may move the vector's storage and invalidate iterators, so the iterator is
            // taken again before it is used.
            group = groups.end() - 1;
        }
        group->ids.push_back(item.fileInfo.id);
    }
    return groups;
}

using myfiles::confirmed;

}  // namespace

void MyFileMgrImpl::addOperationHandlers() {
    const std::map<std::wstring, Handler> operations = {
        {L"create_click", &MyFileMgrImpl::createClick},
        {L"listName_killfocus", &MyFileMgrImpl::commitRename},
        {L"name_killfocus", &MyFileMgrImpl::commitRename},
        {L"listName_return", &MyFileMgrImpl::endRename},
        {L"name_return", &MyFileMgrImpl::endRename},
        {L"listItem_itemdelete", &MyFileMgrImpl::deleteKey},
        {L"largeIconItem_itemdelete", &MyFileMgrImpl::deleteKey},
        {L"listView_itemdelete", &MyFileMgrImpl::deleteKey},
        {L"tileLayout_listView_itemdelete", &MyFileMgrImpl::deleteKey},
        {L"recover_click", &MyFileMgrImpl::recoverVirusClick},
        {L"delete_click", &MyFileMgrImpl::deleteVirusClick},
        {L"share_click", &MyFileMgrImpl::shareClick},
        {L"isShare_click", &MyFileMgrImpl::isShareClick},
        {L"isShareLink_click", &MyFileMgrImpl::isShareLinkClick},
        {L"isSync_click", &MyFileMgrImpl::isSyncClick},
        {L"versionview_click", &MyFileMgrImpl::versionViewClick},
        {L"version_click", &MyFileMgrImpl::versionClick},
    };
    // Assignment replaces a handler that is already registered under the same key, so the order in
    // which handler groups are added matters if their keys ever overlap.
    for (const auto& entry : operations) handlers[entry.first] = entry.second;
}

// ---- a new folder ----

void MyFileMgrImpl::createClick(DuiLib::TNotifyUI&) {
    CLogAssist::WriteLog("Vessa::MyFileMgrImpl::createClick", __LINE__, kModule, loglevel::kEvent,
                         resultcode::kOk, "create dir.");
    // Without a current folder there is no parent for the new item, and without a user context no
    // name or row can be prepared.
    if (navStack.empty() || userContext == nullptr) return;
    // An empty folder may be showing its "no files" panel; the list has to be visible before a row
    // can be edited in it.
    if (DuiLib::CControlUI* files = find(L"myFile_files")) files->SetVisible(true);
    if (DuiLib::CControlUI* noFiles = find(L"myFile_noFiles")) noFiles->SetVisible(false);

    const MyFilesDirNode node = currentNode();
    FILE_DIR_INFO placeholder;
    // The id -1 marks a folder that exists only as a row. No create request is made here:
    // commitRename recognises the -1 and sends it once the name is committed.
    placeholder.id = -1;
    placeholder.parent = node.folder.fileInfo.id;
    placeholder.type = FILE_TYPE_DIR;
    placeholder.size = 0;
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    // A FILETIME comes as two 32-bit halves, and the high one must be widened before the shift or
    // its bits would be lost. A high half of 1 and a low half of 5 give 4294967296 + 5 =
    // 4294967301.
    const int64_t stamp = (static_cast<int64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    placeholder.createdAt = stamp;
    placeholder.modifiedAt = stamp;
    placeholder.flags = kSyncFlag;
    placeholder.name = commonText(L"comment_createnewdir");
    // Looks for a free variant of the default name in this folder. The default name stays when a
    // manager is not available, the call fails or the result is empty, so the edit opens with a
    // suggestion in each case.
    if (SyncFileSystemMgr* files = userContext->getSyncFileSystemMgr()) {
        if (PathMgr* paths = userContext->getPathMgr()) {
            Path path = paths->makePath();
            path.parentId = node.folder.fileInfo.id;
            path.name = placeholder.name;
            path.type = FILE_TYPE_DIR;
            std::wstring unique = placeholder.name;
            if (files->getNewName(path, unique) == resultcode::kOk && !unique.empty())
                placeholder.name = unique;
        }
    }

    const bool tiles = showsTiles(node);
    DuiLib::CContainerUI* view =
        tiles ? static_cast<DuiLib::CContainerUI*>(tileView) : static_cast<DuiLib::CContainerUI*>(listView);
    const wchar_t* skin = tiles ? L"myFileTileLayoutListItem.xml" : L"myFileListItem.xml";
    auto* row = buildSkinRow<CMyFileElementUI>(skin, paintManager);
    if (row == nullptr || view == nullptr) {
        // Either pointer may be the null one. Deleting a null row does nothing, so one branch
        // serves both cases, and a row that was built but has no view to go into is not leaked.
        delete row;
        CLogAssist::WriteLog("Vessa::MyFileMgrImpl::createClick", __LINE__, kModule, loglevel::kError,
                             resultcode::kFailed, "create dir node failed.");
        return;
    }
    // The fill calls below show the row's node, so the node has to be set first.
    row->setFileNode(placeholder, userContext);
    if (tiles)
        row->fillNameArea();
    else
        row->fillListItem(true);
    if (!view->AddAt(row, 0)) {
        // A row the view did not accept still belongs to this method; after a successful AddAt the
        // view owns it.
        delete row;
        CLogAssist::WriteLog("Vessa::MyFileMgrImpl::createClick", __LINE__, kModule, loglevel::kError,
                             resultcode::kFailed, "create dir node failed.");
        return;
    }
    // The row was inserted at index 0, so the view scrolls to the top to bring it into sight. The
    // horizontal position is kept.
    view->SetScrollPos(SIZE{view->GetScrollPos().cx, 0});
    if (tiles)
        tileView->selectAllItem(false);
    else
        listView->UnSelectAllItems();
    // The new row is laid out before its edit opens where the row shows.
    view->SetPos(view->GetPos(), false);
    row->beginRename();
    updateTotal();
}

// ---- committing a name ----

void MyFileMgrImpl::commitRename(DuiLib::TNotifyUI& msg) {
    // Set before the early returns, so it holds even when this call ends without a request.
    renameCommitted = true;
    DuiLib::CControlUI* edit = msg.pSender;
    CMyFileElementUI* row = rowAbove<CMyFileElementUI>(edit);
    if (edit == nullptr || row == nullptr || userContext == nullptr || navStack.empty()) return;
    const std::wstring name = trimmedTypedName(edit->GetText().GetData());
    // find returns npos for a name without a dot, so dotFirst is true only for names such as
    // ".docs". Those are never sent: the result keeps its initial kInvalidArgument and the failure
    // branch words the message from the shape of the name.
    const size_t firstDot = name.find(L'.');
    const bool dotFirst = firstDot == 0;
    // The row's own class decides which view it belongs to. This matters below, where a failed
    // placeholder must be removed from the container that really holds it.
    const bool tile = dynamic_cast<MyFilesTileLayoutListContainerElement*>(row) != nullptr;
    PathMgr* paths = userContext->getPathMgr();
    ProxyMgr* proxy = ProxyMgr::getInstance(userContext);
    // A copy: the row keeps its old node until a request has succeeded and setFileNode is called.
    FILE_DIR_INFO record = row->getFileNode().fileInfo;

    // Keeps the edit and its tooltips in step. Tiles carry a tooltip on the whole row as well, and
    // setText is false when the edit's text is to stay as it is.
    auto setName = [&](const std::wstring& text, bool setText) {
        if (setText) edit->SetText(text.c_str());
        edit->SetToolTip(text.c_str());
        if (tile) row->SetToolTip(text.c_str());
    };

    // A placeholder from createClick: this commit creates the folder instead of renaming an item.
    if (record.id == -1) {
        int result = resultcode::kInvalidArgument;
        if (!dotFirst && paths != nullptr && proxy != nullptr) {
            Path folder = paths->makePath();
            folder.id = currentNode().folder.fileInfo.id;
            result = proxy->create(userContext, folder, name, record, 3);
        }
        if (result == resultcode::kOk) {
            // The row must take over the created folder's record. While its node still carried -1,
            // the next commit on it would try to create a folder again.
            row->setFileNode(record, userContext);
            setName(record.name, false);
            showStrip(paintManager, 0, L"msg_createdir_successful");
            return;
        }
        // The placeholder leaves its view once this notification has returned to the edit.
        DuiLib::CContainerUI* view = tile ? static_cast<DuiLib::CContainerUI*>(tileView)
                                          : static_cast<DuiLib::CContainerUI*>(listView);
        // The second argument keeps Remove from destroying the row. The edit that sent this
        // message sits inside the row, so destroying it here would free a control whose
        // notification is still running.
        if (view != nullptr && view->Remove(row, true)) {
            row->SetVisible(false);
            if (paintManager != nullptr)
                paintManager->AddDelayedCleanup(row);
            else
                delete row;
        }
        updateTotal();
        // These two results have a description of their own to show. For the others,
        // keyForNameShape picks between the empty name, leading dot, trailing dot and general
        // texts.
        if (result == resultcode::kInvalidName || result == resultcode::kNameExists)
            showStrip(paintManager, 4, L"msg_createdir_failed_ex", errorDescription(result));
        else
            showStrip(paintManager, 4,
                      keyForNameShape(name, L"msg_createdir_failed_empty", L"msg_createdir_failed_point_home",
                                      L"msg_createdir_failed_point_end", L"msg_createdir_failed"));
        return;
    }

    // Leaving the edit with an unchanged name also ends up here, because each loss of focus is a
    // commit. No request is made then, nor for an infected file.
    if (name == record.name || myfiles::isInfectedFile(record)) return;
    int result = resultcode::kInvalidArgument;
    if (!dotFirst && paths != nullptr && proxy != nullptr) {
        Path item = paths->makePath();
        item.id = record.id;
        item.parentId = record.parent;
        item.type = record.type;
        result = proxy->rename(userContext, item, name, record.type == FILE_TYPE_FILE ? 1 : 3);
    }
    if (result == resultcode::kOk) {
        // Only the name changes in the local record, so the row is brought up to date without
        // reading the folder again.
        record.name = name;
        row->setFileNode(record, userContext);
        setName(name, true);
        showStrip(paintManager, 0, L"msg_rename_successful");
        return;
    }
    // HTTP 423 means the resource is locked, so the user is told that the file is being edited
    // rather than that the name is wrong.
    if (result == resultcode::httpStatus(423)) {
        showStrip(paintManager, 4, L"msg_file_editing");
        return;
    }
    // The rename did not happen, so the edit and the tooltips go back to the name the item still
    // has.
    setName(record.name, true);
    if (result == resultcode::kInvalidName || result == resultcode::kNameExists)
        showStrip(paintManager, 4, L"msg_rename_failed_ex", errorDescription(result));
    else
        showStrip(paintManager, 4,
                  keyForNameShape(name, L"msg_rename_failed_empty", L"msg_rename_failed_point_home",
                                  L"msg_rename_failed_point_end", L"msg_rename_failed"));
}

void MyFileMgrImpl::endRename(DuiLib::TNotifyUI&) {
    // Return in a name edit: the focus goes back to the view, and the edit's losing it commits.
    if (DuiLib::CContainerUI* view = shownView()) view->SetFocus();
}

// Only opens the edit; the request follows in commitRename when the edit loses focus. It needs
// exactly one selected item, and does nothing if that item has no row among those shown.
void MyFileMgrImpl::renameItem() {
    if (selection.size() != 1 || navStack.empty()) return;
    const int64_t id = selection.begin()->first;
    for (CMyFileElementUI* row : shownRows()) {
        if (row->getFileNode().fileInfo.id != id) continue;
        row->beginRename();
        return;
    }
}

// ---- delete ----

void MyFileMgrImpl::deleteKey(DuiLib::TNotifyUI&) {
    std::list<UIFileNode> items;
    for (const auto& entry : selection) {
        // The folders of the full backup (a computer and its disks) never go this way.
        if (entry.second.fileInfo.extraType.empty()) items.push_back(entry.second);
    }
    // The filter above can leave nothing of a selection that was not empty, and then the user is
    // not asked at all.
    if (items.empty()) return;
    if (!confirmed(noticeMgr, busy, 2, L"msg_delConfirm_tile", L"msg_delConfirm_notice")) return;
    UserInfoMgr* users = userContext != nullptr ? userContext->getUserInfoMgr() : nullptr;
    // The cloud user id is preferred, with the page's ownerId as the fallback when no user
    // information is available.
    const int64_t owner = users != nullptr ? users->getCloudUserId() : ownerId;
    startRestTask(owner, items, owner, 0, "delete", false);
}

void MyFileMgrImpl::deleteItems() {
    std::list<UIFileNode> items;
    for (const auto& entry : selection) items.push_back(entry.second);
    if (items.empty()) return;
    if (!confirmed(noticeMgr, busy, 2, L"msg_delConfirm_tile", L"msg_delConfirm_notice")) return;
    UserInfoMgr* users = userContext != nullptr ? userContext->getUserInfoMgr() : nullptr;
    const int64_t owner = users != nullptr ? users->getCloudUserId() : ownerId;
    // Delete has no target, so the owner stands as both source and destination and the folder is
    // 0. Items from several folders, as in search results, become one task per folder inside
    // startRestTask.
    startRestTask(owner, items, owner, 0, "delete", false);
    // Runs as soon as startRestTask returns, which is when the tasks were started or refused, not
    // when the server has finished deleting.
    updateTotal();
}

// ---- infected files ----

void MyFileMgrImpl::recoverVirusClick(DuiLib::TNotifyUI&) {
    if (selection.size() != 1 || userContext == nullptr) return;
    if (!confirmed(noticeMgr, busy, 2, L"msg_delConfirm_tile", L"msg_recovervirusfile_notice")) return;
    TrashResMgr* trash = userContext->getTrashResMgr();
    UserInfoMgr* users = userContext->getUserInfoMgr();
    if (trash == nullptr || users == nullptr) return;
    std::vector<int64_t> ids;
    for (const auto& entry : selection) ids.push_back(entry.first);
    std::wstring fileName = selection.begin()->second.fileInfo.name;
    std::wstring displayName = users->getDisplayName();
    const int result =
        trash->recoverVirusFile(userContext->id.id, ids, fileName, displayName, users->getUserId());
    if (result == 0 || result == -1) {
        BusyScope hold(busy);
        if (noticeMgr != nullptr)
            noticeMgr->showNotice(0, 1, 1, false, false, false, L"msg_message_title",
                                  L"msg_recovervirusfile");
    }
}

void MyFileMgrImpl::deleteVirusClick(DuiLib::TNotifyUI&) {
    if (selection.empty() || userContext == nullptr || navStack.empty()) return;
    if (!confirmed(noticeMgr, busy, 2, L"msg_delConfirm_tile", L"msg_delvirusfile_notice")) return;
    TrashResMgr* trash = userContext->getTrashResMgr();
    const int result = trash != nullptr ? trash->deleteTrashFile(userContext->id.id, selection.begin()->first)
                                        : resultcode::kFailed;
    const MyFilesDirNode node = currentNode();
    if (result != resultcode::kOk) {
        showStrip(paintManager, 4, L"msg_trash_deletebatch_failed");
    } else {
        refreshNode(node, false);
        showStrip(paintManager, 0, L"msg_trash_deletebatch_succeed");
    }
    refreshNode(node, false);
}

// ---- share and links ----

namespace {

// Copies the node of the row that contains the clicked control, so the item stays valid if the row
// is rebuilt while a dialog is open. Callers drop ids below 0, which also keeps them away from an
// uncommitted new folder with its id of -1.
UIFileNode rowItem(DuiLib::CControlUI* sender, UserContext* fallback) {
    UIFileNode item;
    if (CMyFileElementUI* row = rowAbove<CMyFileElementUI>(sender)) item = row->getFileNode();
    // Rows without a context of their own belong to the page's user.
    if (item.userContext == nullptr) item.userContext = fallback;
    return item;
}

}  // namespace

void MyFileMgrImpl::shareClick(DuiLib::TNotifyUI&) {
    setNoPermNumber();
    if (selection.size() != 1 || navStack.empty()) return;
    // A copy, because the selection may change while the dialog runs its message loop.
    const UIFileNode item = selection.begin()->second;
    {
        // The inner block ends the hold before the folder is refreshed, so the refresh does not
        // run with the page still marked busy by this dialog.
        BusyScope hold(busy);
        ShareFrameV3 dialog(userContext, item, paintManager);
        dialog.doModal();
    }
    refreshNode(currentNode(), false);
}

void MyFileMgrImpl::isShareClick(DuiLib::TNotifyUI& msg) {
    const UIFileNode item = rowItem(msg.pSender, userContext);
    if (item.fileInfo.id < 0 || navStack.empty()) return;
    {
        BusyScope hold(busy);
        ShareFrameV3 dialog(userContext, item, paintManager);
        dialog.doModal();
    }
    // Refreshes however the dialog was closed, since the share state shown in the row may have
    // changed in it.
    refreshNode(currentNode(), false);
}

void MyFileMgrImpl::shareLinkClick(DuiLib::TNotifyUI&) {
    if (selection.size() != 1 || navStack.empty()) return;
    // Copied by value so that the address passed to the dialog does not point into the selection
    // map, whose entries may go away while the dialog is open.
    const UIFileNode item = selection.begin()->second;
    {
        BusyScope hold(busy);
        showShareLinkCountDialog(paintManager, userContext, &item, true, false);
    }
    refreshNode(currentNode(), false);
}

void MyFileMgrImpl::isShareLinkClick(DuiLib::TNotifyUI& msg) {
    setNoPermNumber();
    const UIFileNode item = rowItem(msg.pSender, userContext);
    if (item.fileInfo.id < 0 || navStack.empty()) return;
    {
        BusyScope hold(busy);
        showShareLinkCountDialog(paintManager, userContext, &item, true, false);
    }
    refreshNode(currentNode(), false);
}

void MyFileMgrImpl::batchShareLinkClick(DuiLib::TNotifyUI&) {
    setNoPermNumber();
    if (navStack.empty()) return;
    std::vector<UIFileNode> items;
    for (const auto& entry : selection) {
        // Items with a parent of -1 are left out of the batch; the remaining ones go to a single
        // dialog together.
        if (entry.second.fileInfo.parent != -1) items.push_back(entry.second);
    }
    {
        BusyScope hold(busy);
        showShareLinkCountDialogForNodes(paintManager, userContext, items);
    }
    refreshNode(currentNode(), false);
}

// ---- sync ----

namespace {

// Sends the sync setting for one item without refreshing or telling the user; the callers do both.
// The item's own context goes before the page's, so the request is made through the managers the
// item belongs to. A missing context or manager counts as kFailed, which callers treat like a
// refusal by the server.
int setSyncOf(const UIFileNode& item, UserContext* fallback, bool sync) {
    UserContext* context = item.userContext != nullptr ? item.userContext : fallback;
    if (context == nullptr || context->getShareResMgr() == nullptr || context->getPathMgr() == nullptr)
        return resultcode::kFailed;
    Path path = context->getPathMgr()->makePath();
    path.id = item.fileInfo.id;
    path.parentId = item.fileInfo.parent;
    path.type = item.fileInfo.type;
    return context->getShareResMgr()->setSync(path, sync);
}

}  // namespace

void MyFileMgrImpl::isSyncClick(DuiLib::TNotifyUI& msg) {
    const UIFileNode item = rowItem(msg.pSender, userContext);
    if (item.fileInfo.id < 0 || navStack.empty()) return;
    // The click toggles the current state. With the flag set, synced is true, the question asks
    // about cancelling, and setSyncOf gets false; with the flag clear, all three are the other way
    // round.
    const bool synced = (item.fileInfo.flags & kSyncFlag) != 0;
    if (!confirmed(noticeMgr, busy, 2, L"msg_syncsettings_tile",
                   synced ? L"msg_syncsettings_cancel" : L"msg_syncsettings_setting"))
        return;
    const int result = setSyncOf(item, userContext, !synced);
    // The folder is refreshed after a failure too, so the row does not depend on what this method
    // assumed about the result.
    refreshNode(currentNode(), false);
    if (result != resultcode::kOk)
        showStrip(paintManager, 4, synced ? L"msg_cancelsync_failed" : L"msg_setsync_failed");
    else
        showStrip(paintManager, 0, synced ? L"msg_cancelsync_successful" : L"msg_setsync_successful");
}

void MyFileMgrImpl::setSyncItems(bool sync) {
    if (selection.empty() || navStack.empty()) return;
    if (!confirmed(noticeMgr, busy, 2, L"msg_syncsettings_tile",
                   sync ? L"msg_syncsettings_setting" : L"msg_syncsettings_cancel"))
        return;
    // Every item is asked; one refusal is a failure of the whole, whichever item it was.
    bool failed = false;
    // Nothing is rolled back. If the second of three items is refused, the first and third still
    // get the new setting, and the user sees the failure text; the refresh then shows what each
    // item really has.
    for (const auto& entry : selection) {
        if (setSyncOf(entry.second, userContext, sync) != resultcode::kOk) failed = true;
    }
    refreshNode(currentNode(), false);
    if (failed)
        showStrip(paintManager, 4, sync ? L"msg_setsync_failed" : L"msg_cancelsync_failed");
    else
        showStrip(paintManager, 0, sync ? L"msg_setsync_successful" : L"msg_cancelsync_successful");
}

// ---- versions ----

namespace {

void runVersionDialog(UserContext* context, const UIFileNode& item, int64_t userId, HWND owner) {
    FileVersionDialog dialog(context, item, userId);
    // When the window cannot be created there is nothing to show, and centring or running it
    // modally would work on a missing handle.
    if (dialog.Create(owner, L"FileVersionDialog", 0x96C80000, WS_EX_WINDOWEDGE) == nullptr) return;
    dialog.CenterWindow();
    dialog.ShowModal();
}

}  // namespace

void MyFileMgrImpl::versionViewClick(DuiLib::TNotifyUI&) {
    if (selection.empty()) return;
    // With several items selected, the versions of the first in the map's key order, the lowest
    // id, are shown.
    const UIFileNode item = selection.begin()->second;
    BusyScope hold(busy);
    runVersionDialog(userContext, item, curUserInfo.cloudUserId, ownerWindow());
}

void MyFileMgrImpl::versionClick(DuiLib::TNotifyUI& msg) {
    const UIFileNode item = rowItem(msg.pSender, userContext);
    if (item.fileInfo.id < 0 || navStack.empty()) return;
    {
        BusyScope hold(busy);
        runVersionDialog(userContext, item, curUserInfo.cloudUserId, ownerWindow());
    }
    refreshNode(currentNode(), false);
}

// ---- copy, move and save to a team space ----

CommonFileDialogItemList& MyFileMgrImpl::pickedItems() {
    // One list for all pickers of the process. The picker reports through a plain function
    // pointer, storePickerResult, which has no page object to write to, so the result waits here
    // until the code that opened the picker reads it. It is not locked and relies on use from the
    // UI thread alone.
    static CommonFileDialogItemList picked;
    return picked;
}

void MyFileMgrImpl::storePickerResult(const CommonFileDialogItemList& items) {
    // Each report replaces the one before it, so the list never mixes the choices of two
    // confirmations.
    pickedItems().clear();
    for (const CommonFileDialogItemPtr& item : items) pickedItems().push_back(item);
}

bool MyFileMgrImpl::hasSameNameInFolder(const std::map<int64_t, UIFileNode>& items, int64_t folderId,
                                        UserContext* context) {
    // Without a context no names can be compared, and the answer is "no conflict": the caller then
    // sends its items without asking.
    if (context == nullptr || context->getPathMgr() == nullptr) return false;
    Path folder = context->getPathMgr()->makePath();
    folder.id = folderId;
    std::list<FILE_DIR_INFO> children;
    // The cache holds only folders that were opened: the target's children come from the server,
    // page by page, and the cache's are taken when the server cannot be asked.
    SyncFileSystemMgr* files = context->getSyncFileSystemMgr();
    // Stays true while the server answers. It also guards the loop, so a missing manager goes
    // straight to the fallback.
    bool listed = files != nullptr;
    PageParam page;
    page.limit = kConflictPageLimit;
    page.order.push_back(OrderParam("name", "asc"));
    for (int64_t total = 0; listed;) {
        std::list<FILE_DIR_INFO> part;
        if (files->listPage(folder, part, page, total) != resultcode::kOk) {
            listed = false;
            break;
        }
        // With 2500 children, counted from offset 0, the pages start at 0, 1000 and 2000. After
        // the third, 2000 + 500 is not below 2500 and the loop ends. The test for an empty page
        // stops it even if the total is larger than what the server really returns.
        const bool more = !part.empty() && page.offset + static_cast<int64_t>(part.size()) < total;
        children.splice(children.end(), part);
        if (!more) break;
        page.offset += page.limit;
    }
    if (!listed) {
        // Pages read before a failure are dropped, because the cached listing would otherwise
        // repeat some of the same children.
        children.clear();
        if (ProxyMgr* proxy = ProxyMgr::getInstance(context)) proxy->listFolder(context, folder, children);
    }
    bool conflict = false;
    // The loops run to the end instead of stopping at the first match: each conflicting id has to
    // leave transferIds, since the caller uses what remains as the list of items that can go
    // without a clash. The caller must therefore fill transferIds before the call.
    for (const FILE_DIR_INFO& child : children) {
        for (const auto& entry : items) {
            if (!sameTextIgnoringCase(child.name, entry.second.fileInfo.name)) continue;
            // Removing an id that is already gone has no effect, so two children that differ only
            // in case can match the same item.
            transferIds.remove(entry.first);
            conflict = true;
        }
    }
    return conflict;
}

namespace {

// The picker over the page's main window, modal in the mode; the one chosen folder, or null
// when it was cancelled or not exactly one folder was chosen.
CommonFileDialogItemPtr pickFolder(HWND parent, const std::wstring& title, ICommonFileDialogNotify* notify,
                                   int mode, int* pickerResult) {
    LanguageHelper& language = processLanguage();
    std::unique_ptr<CommonFileDialog> picker(
        CommonFileDialog::create(language.getSkinFolder(), parent, language.getCommonText(L"comment_save"),
                                 title, title, title, title, L"CommonFileDialogFrame.xml", nullptr));
    if (!picker) {
        // The picker never took the notify object over, so it is freed here. After setNotify this
        // function leaves it alone.
        delete notify;
        return nullptr;
    }
    picker->setNotify(notify);
    picker->setOption(1);
    const int shown = picker->showModal(&MyFileMgrImpl::storePickerResult, mode);
    if (pickerResult != nullptr) *pickerResult = picker->getResult();
    // The callback has filled the list by the time showModal returns. This function does not clear
    // it, so a caller that forgot to would risk reading an older choice.
    if (shown == -1 || MyFileMgrImpl::pickedItems().size() != 1) return nullptr;
    const CommonFileDialogItemPtr chosen = MyFileMgrImpl::pickedItems().front();
    if (!chosen || !chosen->data) return nullptr;
    return chosen;
}

}  // namespace

void MyFileMgrImpl::copyMoveClick(bool fromListMenu) {
    if (fromListMenu) setNoPermNumber();
    if (selection.empty() || userContext == nullptr) return;
    // A snapshot: the picker and the question below are modal, and what is sent must be what was
    // selected when the command was given.
    const std::map<int64_t, UIFileNode> items = selection;
    int pickerResult = -1;
    CommonFileDialogItemPtr chosen;
    {
        BusyScope hold(busy);
        // A choice from an earlier picker never stands for this one's.
        pickedItems().clear();
        chosen = pickFolder(ownerWindow(), commonText(L"comment_copymove"),
                            new MyFileCommonFileDialogNotify(userContext, processLanguage().languageId), 2,
                            &pickerResult);
    }
    if (!chosen) return;
    // One picker serves both commands, and its result tells them apart: 1 is a move, and other
    // values reach the code below as a copy.
    const bool move = pickerResult == 1;
    const int64_t target = chosen->data->id;
    // The target's names must be read through the context that owns the chosen folder; the page's
    // own is used when the picker gives none.
    UserContext* targetContext =
        chosen->data->userContext != nullptr ? chosen->data->userContext : userContext;

    // Moving an item into the folder it lives in does nothing: each item's own folder counts (a
    // search shows items of many folders).
    std::map<int64_t, UIFileNode> moving;
    bool alreadyThere = false;
    for (const auto& entry : items) {
        // Only a move is held back. Copying an item into its own folder is allowed and goes on to
        // the name check, where it meets its own name.
        if (move && entry.second.fileInfo.parent == target) {
            alreadyThere = true;
            continue;
        }
        moving.insert(entry);
    }
    if (alreadyThere) showStrip(paintManager, 3, L"msg_savefile_copymove_fail_key");
    // Ends here only if every item was already in the target; otherwise the rest still moves after
    // the strip was shown.
    if (moving.empty()) return;

    // Starts with all ids; the name check then strikes out the conflicting ones. For items 11, 12
    // and 13, where the target already has the name of 12, it leaves 11 and 13. Accepting the
    // question sends all three, declining it sends just 11 and 13.
    transferIds.clear();
    for (const auto& entry : moving) transferIds.push_back(entry.first);
    bool all = true;
    if (hasSameNameInFolder(moving, target, targetContext))
        all = confirmed(noticeMgr, busy, 3, L"msg_savefile_copymove_title_key",
                        L"msg_savefile_copymove_text_key");
    std::list<UIFileNode> sent;
    for (const auto& entry : moving) {
        if (all || std::find(transferIds.begin(), transferIds.end(), entry.first) != transferIds.end())
            sent.push_back(entry.second);
    }
    // The list is a member used only for this exchange, so it is emptied again before the task
    // starts.
    transferIds.clear();
    UserInfoMgr* users = userContext->getUserInfoMgr();
    const int64_t owner = users != nullptr ? users->getCloudUserId() : ownerId;
    // Nothing is sent if every item was in conflict and the user declined. Unlike delete, these
    // tasks ask for autoRename, as accepted items may meet their own name in the target.
    if (!sent.empty()) startRestTask(owner, sent, owner, target, move ? "move" : "copy", true);
    if (move) updateTotal();
}

void MyFileMgrImpl::saveToTeamspaceClick(bool fromListMenu) {
    if (selection.empty() || userContext == nullptr) return;
    TeamspaceResMgr* spaces = userContext->getTeamspaceResMgr();
    UserInfoMgr* users = userContext->getUserInfoMgr();
    if (spaces == nullptr || users == nullptr) return;
    std::list<TeamspaceMembership> memberships;
    int64_t count = 0;
    const int listed =
        spaces->listTeamspacesByUser(memberships, count, userContext->id.id, 0, 100, "teamRole", "ASC");
    // One membership with a role other than "viewer" is enough to go on. A failed listing counts
    // as having none, so the picker does not open without a possible destination.
    const bool writable = listed == resultcode::kOk &&
                          std::any_of(memberships.begin(), memberships.end(),
                                      [](const TeamspaceMembership& m) { return m.role != "viewer"; });
    if (!writable) {
        showStrip(paintManager, 3, L"msg_notdest_teamspace");
        return;
    }
    if (fromListMenu) setNoPermNumber();
    const std::map<int64_t, UIFileNode> items = selection;
    CommonFileDialogItemPtr chosen;
    {
        BusyScope hold(busy);
        pickedItems().clear();
        chosen = pickFolder(ownerWindow(), commonText(L"comment_savetoteamspace"),
                            new TransToTeamspaceDialogNotify(userContext, processLanguage().languageId, 0), 4,
                            nullptr);
    }
    // The space's context supplies both the name check and the destination owner, so a choice
    // without one cannot be used.
    if (!chosen || chosen->data->userContext == nullptr) return;
    UserContext* space = chosen->data->userContext;
    const int64_t target = chosen->data->id;

    transferIds.clear();
    for (const auto& entry : items) transferIds.push_back(entry.first);
    bool all = true;
    // Works as in copyMoveClick, but the target's children are read through the team space's
    // context. No item is filtered out by its own folder first.
    if (hasSameNameInFolder(items, target, space))
        all = confirmed(noticeMgr, busy, 3, L"msg_savefile_copymove_title_key",
                        L"msg_savefile_copymove_text_key");
    std::list<UIFileNode> sent;
    for (const auto& entry : items) {
        if (all || std::find(transferIds.begin(), transferIds.end(), entry.first) != transferIds.end())
            sent.push_back(entry.second);
    }
    transferIds.clear();
    // The destination owner is the team space the chosen folder belongs to.
    if (!sent.empty()) startRestTask(users->getCloudUserId(), sent, space->id.id, target, "copytoteam", true);
}

// ---- server tasks ----

int MyFileMgrImpl::startRestTask(int64_t srcOwnerId, const std::list<UIFileNode>& items, int64_t destOwnerId,
                                 int64_t destFolderId, const std::string& type, bool autoRename) {
    // Starts one server task per source folder and reports failures itself, so callers may ignore
    // the result. The first task starts directly on the calling thread; the others are started one
    // after another by the job below.
    RestTaskMgr* tasks = userContext != nullptr ? userContext->getRestTaskMgr() : nullptr;
    if (tasks == nullptr || items.empty()) return resultcode::kFailed;
    const std::vector<TaskGroup> groups = groupByFolder(items);

    // A running task is named by the manager's last type, because the one in the way may be of a
    // different kind than the one asked for. Other failures name this request's type and describe
    // the error.
    auto report = [&](int result) {
        if (result == resultcode::kTaskRunning) {
            showStrip(paintManager, 4, L"msg_resttask_doing",
                      lookupMsgDesc(utf8ToWString(tasks->getLastType())));
        } else {
            showStrip(paintManager, 4, L"msg_resttask_error", lookupMsgDesc(utf8ToWString(type)),
                      errorDescription(result));
        }
    };

    // The groups cannot be empty here, since an empty item list was refused above. A task that is
    // already running is reported at once and not waited for: only the later folders wait.
    int result = tasks->addRestTask(srcOwnerId, groups.front().folderId, groups.front().ids, destOwnerId,
                                    destFolderId, type, autoRename);
    if (result != resultcode::kOk) {
        report(result);
        return result;
    }
    if (groups.size() == 1) return resultcode::kOk;

    // The server runs one task of the user at a time: the tasks of the other folders follow as
    // each one before them ends, under the busy window.
    int failed = resultcode::kOk;
    auto job = [&] {
        // Index 0 has been started already. The deadline is set anew for each folder, so with
        // three folders the job can wait about 120 seconds twice.
        for (size_t i = 1; i < groups.size(); ++i) {
            const auto deadline =
                std::chrono::steady_clock::now() + std::chrono::milliseconds(kNextTaskWaitMs);
            int started = resultcode::kTaskRunning;
            while (true) {
                started = tasks->addRestTask(srcOwnerId, groups[i].folderId, groups[i].ids, destOwnerId,
                                             destFolderId, type, autoRename);
                // The time is checked after the attempt, so each folder is tried at least once.
                // When time runs out, started still holds kTaskRunning and the user gets the "task
                // running" message.
                if (started != resultcode::kTaskRunning || std::chrono::steady_clock::now() >= deadline)
                    break;
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            // The remaining folders are not tried after a failure. Tasks started before it are not
            // taken back, so a failure code can mean that part of the items was handled.
            if (started != resultcode::kOk) {
                failed = started;
                return;
            }
        }
    };
    {
        BusyScope hold(busy);
        // The job holds references to locals of this method, and failed is read right afterwards,
        // so create must not return before the job has ended.
        CommonLoadingFrame::create(processLanguage().getSkinFolder(), ownerWindow(), job);
    }
    if (failed != resultcode::kOk) report(failed);
    return failed;
}

}  // namespace Vessa
