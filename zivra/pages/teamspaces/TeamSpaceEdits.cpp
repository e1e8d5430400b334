// The edits of a team space's folder: a new folder and renames in place through the cache, and
// delete, move, copy and saving into the user's own files as server-side tasks.
#include <algorithm>
#include <cwctype>
#include <memory>

#include "cloudwire/model/PageParam.h"
#include "common/foundation/CLogAssist.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/ResultCodes.h"
#include "common/foundation/Utility.h"
#include "common/resources/Path.h"
#include "common/resources/RestTaskMgr.h"
#include "common/resources/SyncFileSystemMgr.h"
#include "common/resources/TeamspaceResMgr.h"
#include "common/session/PathMgr.h"
#include "common/session/UserContext.h"
#include "common/session/UserInfoMgr.h"
#include "metastore/ProxyMgr.h"
#include "zivra/controls/CCustomListUI.h"
#include "zivra/controls/CTileLayoutListUI.h"
#include "zivra/controls/DialogBuilderCallbackImpl.h"
#include "zivra/controls/PageRows.h"
#include "zivra/controls/PageText.h"
#include "zivra/controls/SaveToMyFileDialogNotify.h"
#include "zivra/pages/teamspaces/TeamSpaceMgrImpl.h"
#include "zivra/pages/teamspaces/TeamSpacePageParts.h"
#include "zivra/pages/teamspaces/TeamspaceCommonFileDialogNotify.h"
#include "zivra/ui_kit/CommonFileDialog.h"
#include "zivra/ui_kit/ErrorConfMgr.h"
#include "zivra/ui_kit/LanguageHelper.h"
#include "zivra/ui_kit/UserConfig.h"

namespace Vessa {

namespace {

// Each command works on two pieces of shared state: the selection, a map from node id to node, and
// the history's current entry, which supplies the shown folder's id, its view mode and the context
// that requests go through. A new folder begins as a local element with id -1, and the server
// hears of it when commitName receives the typed name; a rename takes the same road with a real
// id. Commands on the selection pass their checks and modal questions first, then hand the ids to
// submitRestTask, which queues the task and reports a refusal on the strip. Questions and pickers
// are given the busy flag, which keeps the page from reloading underneath them.
const char kModule[] = "TeamSpaceMgr";
// Children of a copy or move target read per request in the name check.
const int kClashPageLimit = 1000;

using Entry = MyTeamSpaceFilesDirNode;

// Opens the element's name edit as a slow second click on it would.
void beginRename(CTeamspaceFileElementUI* element) {
    // An element that is not attached to a paint manager cannot be searched for its edit, so
    // nothing opens. The callers rely on this check and may pass null.
    if (element == nullptr || element->GetManager() == nullptr) return;
    DuiLib::CControlUI* edit = element->GetManager()->FindSubControlByClass(element, L"RichEditUI", 0);
    if (edit == nullptr) return;
    edit->SetMouseEnabled(true);
    element->SetMouseChildEnabled(true);
    edit->SetFocus();
    // The edit starts at the top left corner of the name field, which stands in for the point a
    // mouse click would have given. The position must be valid by now, so a freshly added element
    // needs its layout done first.
    const RECT& r = edit->GetPos();
    element->startEditAt(r.left, r.top);
}

}  // namespace

// The ids come out in ascending order and without duplicates, because the selection is a map keyed
// by node id. The order in which the user ticked the items is lost.
std::list<int64_t> TeamSpaceMgrImpl::selectedIds() const {
    std::list<int64_t> ids;
    for (const auto& item : selection) ids.push_back(item.first);
    return ids;
}

// With any lock state other than 1 the command goes on without a question.
bool TeamSpaceMgrImpl::lockedFileMayGoOn() {
    if (lockState != 1) return true;
    return !askModal(notices, busy, 0, 3, L"msg_warning_title", L"msg_lockedfile_notice");
}

// ---- a new folder ----

void TeamSpaceMgrImpl::createDirClick(DuiLib::TNotifyUI&) {
    // The list of team spaces is no folder, so there is no parent id under which a new one could
    // be made.
    if (history.empty() || currentEntry().isSpaceList()) return;
    setVisible(L"teamSpace_noFiles", false);
    // The empty-folder panel gives way to the list before the element is added; in an empty folder
    // the name edit would otherwise open in a hidden view.
    setVisible(L"teamSpace_Files", true);
    const Entry entry = currentEntry();
    FILE_DIR_INFO record;
    // The id -1 marks a folder that exists only on the page. commitName tests for this value to
    // choose between creating and renaming, so no other step may put a real id here before the
    // server has made the folder.
    record.id = -1;
    record.parent = entry.id;
    record.type = FILE_TYPE_DIR;
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    // The two 32-bit halves of the FILETIME become one 64-bit count of 100-nanosecond ticks. The
    // cast has to come before the shift, since shifting a 32-bit value by 32 is undefined. A high
    // part of 1 and a low part of 5 give 4294967296 + 5 = 4294967301.
    const int64_t stamp = (static_cast<int64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    record.createdAt = stamp;
    record.modifiedAt = stamp;
    // The new folder has no permissions of its own yet, so it shows those of the folder it is made
    // in.
    record.permission = entry.permissions;
    record.name = processLanguage().getCommonText(L"comment_createnewdir");
    if (entry.context != nullptr && entry.context->getSyncFileSystemMgr() != nullptr &&
        entry.context->getPathMgr() != nullptr) {
        Path path = entry.context->getPathMgr()->makePath();
        path.parentId = entry.id;
        path.name = record.name;
        path.type = FILE_TYPE_DIR;
        // The proposal goes into a separate string, so that a failed or empty answer leaves the
        // plain default name in the record. The name is only a suggestion for the edit; what the
        // user commits is what gets created.
        std::wstring free = record.name;
        if (entry.context->getSyncFileSystemMgr()->getNewName(path, free) == resultcode::kOk && !free.empty())
            record.name = free;
    }
    // The levels are read before the element is filled, because setFileNode below is handed the
    // list.
    if (securityLevelsOn) readSecurityLevels();

    const bool tiles = entry.viewMode == 0;
    DuiLib::CContainerUI* view =
        tiles ? static_cast<DuiLib::CContainerUI*>(fileTiles) : static_cast<DuiLib::CContainerUI*>(fileRows);
    if (view == nullptr) return;
    auto* element = buildSkinRow<CTeamspaceFileElementUI>(
        tiles ? L"teamSpaceFileTileLayoutListItem.xml" : L"myTeamSpaceFileItem.xml", paintManager);
    // An element the view did not accept still belongs to this method and is deleted here;
    // deleting null, when the skin could not be built, does nothing. After a successful AddAt the
    // view owns it.
    if (element == nullptr || !view->AddAt(element, 0)) {
        delete element;
        CLogAssist::WriteLog("Vessa::TeamSpaceMgrImpl::createDirClick", __LINE__, kModule, loglevel::kError,
                             resultcode::kFailed, "add node failed.");
        return;
    }
    element->securityShown = securityLabelsShown();
    element->setRenameDisabled(false);
    element->setFileNode(record, securityLevels, entry.context);
    if (tiles) {
        element->fillTileItem();
    } else {
        element->fillListItem();
    }
    // The element sits at index 0, so the view scrolls to the top to bring it into sight; the
    // horizontal position stays as it was.
    view->SetScrollPos(SIZE{view->GetScrollPos().cx, 0});
    if (tiles) {
        fileTiles->selectAllItem(false);
    } else {
        fileRows->selectAllItem(false);
    }
    // The new element is laid out before its edit opens where it shows.
    view->SetPos(view->GetPos(), false);
    beginRename(element);
}

// ---- committing a name ----

void TeamSpaceMgrImpl::commitName(DuiLib::TNotifyUI& msg) {
    // The selection is collected afresh, since the lock check below reads its first item and an
    // older selection could name another file.
    collectSelection();
    if (!selection.empty() && selection.begin()->second.fileInfo.fileLockedStatus != 0) return;
    // Set before the element is looked up and before the server answers: it says that a commit was
    // tried, not that it succeeded.
    nameCommitted = true;
    DuiLib::CControlUI* edit = msg.pSender;
    CTeamspaceFileElementUI* element = rowAbove<CTeamspaceFileElementUI>(edit);
    if (edit == nullptr || element == nullptr || history.empty()) return;
    const Entry entry = currentEntry();
    const std::wstring name = trimmedTypedName(edit->GetText().GetData(), IdeographicSpace::kTrimmed);
    const bool dotFirst = !name.empty() && name.front() == L'.';
    const bool tile = entry.viewMode == 0;
    // A copy of the element's record. Changes to it reach the element only through setFileNode or
    // through getFileNode, as the two success branches do.
    FILE_DIR_INFO record = element->getFileNode().fileInfo;
    UserContext* context = entry.context;
    ProxyMgr* proxy = ProxyMgr::getInstance(userContext);
    PathMgr* paths = context != nullptr ? context->getPathMgr() : nullptr;

    // In tile view the whole tile carries the name as its tooltip too, so both must change
    // together or the tile would go on showing the old name.
    auto setTips = [&](const std::wstring& text) {
        edit->SetToolTip(text.c_str());
        if (tile) element->SetToolTip(text.c_str());
    };

    if (record.id == -1) {
        // The starting value stands when no request is made: for a name that begins with a dot, or
        // without a proxy or path manager. Such a commit then runs through the same failure path
        // as a refusal by the server.
        int result = resultcode::kInvalidArgument;
        record.name = name;
        if (!dotFirst && proxy != nullptr && paths != nullptr) {
            Path folder = paths->makePath();
            folder.id = entry.id;
            result = proxy->create(context, folder, name, record, 3);
        }
        if (result == resultcode::kOk) {
            // Storing the record in the element ends its time as a placeholder: as long as the
            // element's node has the id -1, a further commit on it counts as a new folder.
            element->setFileNode(record, securityLevels, context);
            setTips(record.name);
            showStrip(paintManager, 0, L"msg_createdir_successful");
            return;
        }
        DuiLib::CContainerUI* view = tile ? static_cast<DuiLib::CContainerUI*>(fileTiles)
                                          : static_cast<DuiLib::CContainerUI*>(fileRows);
        // The element leaves its view once this notification has returned to its edit.
        if (view != nullptr && view->Remove(element, true)) {
            element->SetVisible(false);
            if (paintManager != nullptr) {
                paintManager->AddDelayedCleanup(element);
            } else {
                delete element;
            }
        }
        // These two codes carry a reason worth showing, so their description joins the message.
        // For other failures the message key is picked from the shape of the typed name: ".abc" is
        // never sent, keeps the invalid-argument result and so ends in the branch below.
        if (result == resultcode::kInvalidName || result == resultcode::kNameExists) {
            showStrip(paintManager, 4, L"msg_createdir_failed_ex", errorDescription(result));
        } else {
            showStrip(paintManager, 4,
                      keyForNameShape(name, L"msg_createdir_failed_empty", L"msg_createdir_failed_point_home",
                                      L"msg_createdir_failed_point_end", L"msg_createdir_failed"));
        }
        return;
    }

    // An unchanged name costs no request and shows no message, for example when the edit is opened
    // and left again.
    if (name == record.name || isInfected(record)) return;
    int result = resultcode::kInvalidArgument;
    if (!dotFirst && proxy != nullptr && paths != nullptr) {
        Path item = paths->makePath();
        item.id = record.id;
        item.parentId = record.parent;
        item.type = record.type;
        result = proxy->rename(context, item, name, record.type == FILE_TYPE_FILE ? 1 : 3);
    }
    if (result == resultcode::kOk) {
        setTips(name);
        record.name = name;
        // The local record is only a copy, so the element's own node gets the new name here. The
        // next commit compares the typed text with it; with the old name left in place, typing
        // that old name again would be taken for no change.
        element->getFileNode().fileInfo.name = name;
        showStrip(paintManager, 0, L"msg_rename_successful");
        return;
    }
    // The refused text is replaced by the name the item still has on the server, in the edit and
    // in the tooltips. The typed name remains in its own variable for choosing the message below.
    edit->SetText(record.name.c_str());
    setTips(record.name);
    // HTTP 423 means the resource is locked, which here is told to the user as a file being
    // edited.
    if (result == resultcode::httpStatus(423)) {
        showStrip(paintManager, 4, L"msg_file_editing");
    } else if (result == resultcode::kInvalidName || result == resultcode::kNameExists) {
        showStrip(paintManager, 4, L"msg_rename_failed_ex", errorDescription(result));
    } else {
        showStrip(paintManager, 4,
                  keyForNameShape(name, L"msg_rename_failed_empty", L"msg_rename_failed_point_home",
                                  L"msg_rename_failed_point_end", L"msg_rename_failed"));
    }
}

// Exactly one selected item can be renamed. The current element is used only if its id matches
// that item; otherwise the shown view is searched for the id, and if nothing matches, beginRename
// receives null and does nothing.
void TeamSpaceMgrImpl::renameFromMenu() {
    if (!lockedFileMayGoOn()) return;
    if (selection.size() != 1) return;
    CTeamspaceFileElementUI* element = currentElement();
    if (element == nullptr || element->getFileNode().fileInfo.id != selection.begin()->first) {
        // The current element is the one the menu was opened on; without it, the selected one.
        element = nullptr;
        DuiLib::CContainerUI* view = shownFileView();
        for (int i = 0; view != nullptr && i < view->GetCount(); ++i) {
            auto* candidate = dynamic_cast<CTeamspaceFileElementUI*>(view->GetItemAt(i));
            if (candidate != nullptr && candidate->getFileNode().fileInfo.id == selection.begin()->first) {
                element = candidate;
                break;
            }
        }
    }
    beginRename(element);
}

// ---- delete ----

void TeamSpaceMgrImpl::deleteSelection(DuiLib::TNotifyUI&) {
    if (selection.empty() || history.empty()) return;
    // The question comes before anything is sent; declining it leaves the selection and the server
    // untouched.
    if (!askModal(notices, busy, 1, 2, L"msg_delConfirm_tile", L"msg_delConfirm_notice")) return;
    UserContext* context = currentEntry().context;
    UserInfoMgr* info = context != nullptr ? context->getUserInfoMgr() : nullptr;
    submitRestTask(context, selectedIds(), info != nullptr ? info->getCloudUserId() : 0, 0, "delete", false);
}

// Unlike deleteSelection, this path checks folder permissions when the SecretOnOff setting is 1,
// and a single folder without permission stops the whole delete. The lock question follows, and
// the confirmation comes last, so the user is not asked to confirm a delete that is already ruled
// out.
void TeamSpaceMgrImpl::deleteFromMenu() {
    if (selection.empty() || history.empty()) return;
    if (getUserConfigValue<int>(L"SETTINGS", L"SecretOnOff", 0) == 1 &&
        countNoPermission("deleteFolder") > 0) {
        showStrip(paintManager, 4, L"msg_delete_fail");
        return;
    }
    if (!lockedFileMayGoOn()) return;
    if (!askModal(notices, busy, 1, 2, L"msg_delConfirm_tile", L"msg_delConfirm_notice")) return;
    submitRestTask(currentEntry().context, selectedIds(), 0, 0, "delete", false);
}

// Only folders are put to the server: two files and one folder selected mean a question about one
// id. The owner is taken from the first selected item and stands for all of them. The result is
// never negative, and it is 0 when no folder is selected.
int TeamSpaceMgrImpl::countNoPermission(const std::string& operation) {
    std::vector<int64_t> folders;
    for (const auto& item : selection)
        if (item.second.fileInfo.type == FILE_TYPE_DIR) folders.push_back(item.first);
    int count = 0;
    TeamspaceResMgr* spaces = userContext != nullptr ? userContext->getTeamspaceResMgr() : nullptr;
    if (!folders.empty() && spaces != nullptr && !selection.empty()) {
        std::string asked = operation;
        count = spaces->checkNodeListOperation(ownerOfItem(selection.begin()->second), folders, asked);
        // A failure of any kind is no count.
        if (count < 0) count = 0;
    }
    // Stored also when it is 0, so that the number from an earlier command does not linger in the
    // settings.
    setUserConfigValue(L"SETTINGS", L"NoPermNumber", count);
    return count;
}

// Names are compared without regard to case, so "Plan" clashes with "plan". Copying items into the
// folder they already lie in finds the items themselves and reports a clash. When neither the
// server nor the cache yields children, the answer is false and the callers go on without asking.
bool TeamSpaceMgrImpl::hasSameNameInFolder(const std::map<int64_t, UIFileNode>& items, int64_t folderId,
                                           UserContext* context) {
    if (context == nullptr || context->getPathMgr() == nullptr) return false;
    Path folder = context->getPathMgr()->makePath();
    folder.id = folderId;
    // The cache holds only folders that were opened: a target chosen in the picker rarely is one.
    // Its children come from the server page by page; the cache's only when the server cannot say.
    std::list<FILE_DIR_INFO> children;
    SyncFileSystemMgr* files = context->getSyncFileSystemMgr();
    bool listed = files != nullptr;
    PageParam page;
    page.limit = kClashPageLimit;
    // A fixed order keeps the pages consistent with each other while the offset moves on.
    page.order.push_back(OrderParam("name", "asc"));
    while (listed) {
        std::list<FILE_DIR_INFO> part;
        int64_t total = 0;
        if (files->listPage(folder, part, page, total) != resultcode::kOk) {
            listed = false;
            break;
        }
        // With 2500 children the requests start at 0, 1000 and 2000; the last brings 500, and 2000
        // + 500 is no longer below 2500, so the loop ends. An empty page ends it as well, whatever
        // total the server reports, which rules out an endless loop.
        const bool more = !part.empty() && page.offset + static_cast<int64_t>(part.size()) < total;
        children.splice(children.end(), part);
        if (!more) break;
        page.offset += page.limit;
    }
    if (!listed) {
        // Pages that arrived before the failure are dropped, so the cached children replace them
        // and are not mixed with them.
        children.clear();
        if (ProxyMgr* proxy = ProxyMgr::getInstance(userContext))
            proxy->listFolder(context, folder, children);
    }
    for (const FILE_DIR_INFO& child : children)
        for (const auto& item : items)
            if (sameTextIgnoringCase(child.name, item.second.fileInfo.name)) return true;
    return false;
}

// ---- the folder picker ----

namespace {

// The picker over the parent, modal in the layout; the one chosen folder's entry (null when
// cancelled or nothing usable was chosen), and the copy or move the picker ended with.
CommonFileDialogItemPtr pickFolder(HWND parent, const wchar_t* okKey, ICommonFileDialogNotify* notify,
                                   int layout, bool& busy, int& choice) {
    LanguageHelper& language = processLanguage();
    const std::wstring title = language.getCommonText(L"comment_save");
    std::unique_ptr<CommonFileDialog> picker(
        CommonFileDialog::create(language.getSkinFolder(), parent, language.getCommonText(okKey), title,
                                 title, title, title, L"CommonFileDialogFrame.xml", nullptr));
    if (!picker) {
        // No picker exists to take the notify object, so it is deleted here; the callers pass it
        // with new and keep no pointer to it.
        delete notify;
        return nullptr;
    }
    picker->setOption(1);
    picker->setNotify(notify);
    int shown = -1;
    {
        // The flag is held only in this block, for as long as the picker's own message loop runs,
        // and is released on leaving it, before the result is looked at.
        BusyScope hold(busy);
        // A choice from an earlier picker never stands for this one's, also when this one could
        // not be shown (-5).
        onPickerResult({});
        shown = picker->showModal(&onPickerResult, layout);
    }
    // Read even after a cancelled picker, so the value means something only together with a
    // returned item. The callers test the item first.
    choice = picker->getResult();
    if (shown != 0 || lastPickerResult().empty()) return nullptr;
    const CommonFileDialogItemPtr chosen = lastPickerResult().front();
    if (!chosen || !chosen->data) return nullptr;
    return chosen;
}

}  // namespace

void TeamSpaceMgrImpl::copyOrMoveFromMenu() {
    if (selection.empty() || history.empty()) return;
    const bool secret = getUserConfigValue<int>(L"SETTINGS", L"SecretOnOff", 0) == 1;
    if (secret && countNoPermission("move") > 0) {
        showStrip(paintManager, 4, L"msg_copymove_fail");
        return;
    }
    const Entry entry = currentEntry();
    // Copies of the entry and the selection are taken before the picker opens, because messages
    // are still handled while it runs. The name check and the id list then speak of the items the
    // command was started on.
    const std::map<int64_t, UIFileNode> items = selection;
    int choice = -1;
    const CommonFileDialogItemPtr chosen =
        pickFolder(paintManager != nullptr ? paintManager->GetPaintWindow() : nullptr, L"comment_copymove",
                   new TeamspaceCommonFileDialogNotify(entry.context, processLanguage().languageId, 1),
                   lockState == 1 ? 10 : 2, busy, choice);
    if (!chosen) return;
    // The picker ends with 1 for a move; any other result is treated as a copy.
    const bool move = choice == 1;
    const int64_t target = chosen->data->id;
    // Moving items into the folder they are already in is refused with a message. The first item's
    // parent stands for the whole selection, which comes from one shown folder. A copy into the
    // same folder is allowed and meets the name question below.
    if (move && items.begin()->second.fileInfo.parent == target) {
        showStrip(paintManager, 3, L"msg_savefile_copymove_fail_key");
        return;
    }
    if (hasSameNameInFolder(items, target, entry.context) &&
        !askModal(notices, busy, 1, 3, L"msg_savefile_copymove_title_key", L"msg_savefile_copymove_text_key"))
        return;
    std::list<int64_t> ids;
    for (const auto& item : items) ids.push_back(item.first);
    UserInfoMgr* info = entry.context != nullptr ? entry.context->getUserInfoMgr() : nullptr;
    // The last argument turns automatic renaming on, so a clash the user has agreed to is settled
    // by a new name for the item.
    submitRestTask(entry.context, ids, info != nullptr ? info->getCloudUserId() : 0, target,
                   move ? "move" : "copy", true);
    // A move takes items away from the shown folder, so the page is brought up to date; a copy
    // leaves them where they are.
    if (move) update();
}

void TeamSpaceMgrImpl::saveToMyFilesFromMenu() {
    if (selection.empty() || history.empty() || userContext == nullptr) return;
    if (getUserConfigValue<int>(L"SETTINGS", L"SecretOnOff", 0) == 1)
        countNoPermission("forwardPersonalSpace");
    const Entry entry = currentEntry();
    const std::map<int64_t, UIFileNode> items = selection;
    int choice = -1;
    const CommonFileDialogItemPtr chosen =
        pickFolder(paintManager != nullptr ? paintManager->GetPaintWindow() : nullptr, L"comment_savetovessa",
                   new SaveToMyFileDialogNotify(userContext, processLanguage().languageId), 3, busy, choice);
    if (!chosen) return;
    const int64_t target = chosen->data->id;
    // The target lies in the user's own files, so the names are checked through the user's
    // context, while the task below goes through the team space's context, where the items are.
    if (hasSameNameInFolder(items, target, userContext) &&
        !askModal(notices, busy, 1, 3, L"msg_savefile_copymove_title_key", L"msg_savefile_copymove_text_key"))
        return;
    std::list<int64_t> ids;
    for (const auto& item : items) ids.push_back(item.first);
    UserInfoMgr* info = userContext->getUserInfoMgr();
    submitRestTask(entry.context, ids, info != nullptr ? info->getCloudUserId() : 0, target, "copytoperson",
                   true);
}

// ---- dragging onto a folder ----

void TeamSpaceMgrImpl::moveDraggedItems(DuiLib::TNotifyUI& msg) {
    if (history.empty() || currentEntry().isSpaceList()) return;
    CTeamspaceFileElementUI* target = nullptr;
    // The drop target is the element under the mouse in whichever view sent the message. An index
    // outside the view, such as -1 when the mouse is over no row, leaves the target null and the
    // drop is ignored.
    if (msg.pSender == fileRows && fileRows != nullptr) {
        const int index = fileRows->GetCurEnter();
        if (index >= 0 && index < fileRows->GetCount())
            target = dynamic_cast<CTeamspaceFileElementUI*>(fileRows->GetItemAt(index));
    } else if (msg.pSender == fileTiles && fileTiles != nullptr) {
        const int index = fileTiles->getEnteredIndex();
        if (index >= 0 && index < fileTiles->GetCount())
            target = dynamic_cast<CTeamspaceFileElementUI*>(fileTiles->GetItemAt(index));
    }
    if (target == nullptr) return;
    collectSelection();
    const FILE_DIR_INFO& folder = target->getFileNode().fileInfo;
    // A drop onto a file, or onto one of the dragged items themselves, does nothing. The second
    // test keeps a folder from being moved into itself.
    if (selection.empty() || selection.count(folder.id) != 0 || folder.type != FILE_TYPE_DIR) return;
    if (!askModal(notices, busy, 1, 2, L"msg_moveConfirm_tile", L"msg_moveConfirm_notice")) return;
    const Entry entry = currentEntry();
    // The name check may take several server requests, so it runs only once the user has confirmed
    // the move.
    if (hasSameNameInFolder(selection, folder.id, entry.context) &&
        !askModal(notices, busy, 1, 3, L"msg_savefile_copymove_title_key", L"msg_savefile_copymove_text_key"))
        return;
    submitRestTask(entry.context, selectedIds(), entry.context != nullptr ? entry.context->id.id : 0,
                   folder.id, "move", true);
}

// ---- server tasks ----

int TeamSpaceMgrImpl::submitRestTask(UserContext* context, const std::list<int64_t>& ids, int64_t destOwnerId,
                                     int64_t destFolderId, const std::string& type, bool autoRename) {
    // These early returns show no message. The source folder is read from the current entry at
    // this moment, so the page must still show the folder the ids were taken from.
    if (context == nullptr || history.empty() || ids.empty()) return resultcode::kInvalidArgument;
    RestTaskMgr* tasks = context->getRestTaskMgr();
    UserInfoMgr* info = context->getUserInfoMgr();
    if (tasks == nullptr || info == nullptr) return resultcode::kFailed;
    const int result = tasks->addRestTask(info->getCloudUserId(), currentEntry().id, ids, destOwnerId,
                                          destFolderId, type, autoRename);
    if (result == resultcode::kTaskRunning) {
        // The message names the type of the task that is already running, which may differ from
        // the one asked for now; the error message below names the new one.
        showStrip(paintManager, 4, L"msg_resttask_doing", lookupMsgDesc(utf8ToWString(tasks->getLastType())));
    } else if (result != resultcode::kOk) {
        showStrip(paintManager, 4, L"msg_resttask_error", lookupMsgDesc(utf8ToWString(type)),
                  errorDescription(result));
    }
    return result;
}

}  // namespace Vessa
