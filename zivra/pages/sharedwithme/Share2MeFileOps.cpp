// Work inside a received share, in the owner's context and with the rights the share grants:
// uploads by chooser or drop, new folders and renames in place, opening and downloading files,
// copy and move by picker or drag, delete, and the two menus (the views' and the more button's).
#include <algorithm>
#include <memory>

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
#include "zivra/controls/DialogBuilderCallbackImpl.h"
#include "zivra/controls/MyFileCommonFileDialogNotify.h"
#include "zivra/controls/NoticeFrame.h"
#include "zivra/controls/NoticeMgr.h"
#include "zivra/controls/PageRows.h"
#include "zivra/controls/PageText.h"
#include "zivra/controls/SimpleNoticeFrame.h"
#include "zivra/pages/filedialogs/DownloadFrame.h"
#include "zivra/pages/filedialogs/OpenFileDbClickDialog.h"
#include "zivra/pages/opening/CloudFileOpening.h"
#include "zivra/pages/sharedwithme/Share2MeMgrImpl.h"
#include "zivra/pages/sharedwithme/Share2MeRows.h"
#include "zivra/pages/transfers/TransTaskMgr.h"
#include "zivra/ui_kit/CommonFileDialog.h"
#include "zivra/ui_kit/ErrorConfMgr.h"
#include "zivra/ui_kit/FileNameChecks.h"
#include "zivra/ui_kit/FileUtility.h"
#include "zivra/ui_kit/LanguageHelper.h"
#include "zivra/ui_kit/ShellCommonFileDialog.h"
#include "zivra/ui_kit/UserConfig.h"

namespace Vessa {

namespace {

// Turns clicks, drops, keys and menu choices on the shown node into server calls and tasks. The
// copy, move and delete handlers share one path: collectSelection refreshes selection from the
// marked rows, a modal question may follow, and the ids go to startRestTask. New folders and
// renames share one name edit: createClick adds a placeholder row with id -1, and commitRename
// tells the two cases apart by that id. For drops and opening, rights come from the shown node,
// except at the root (id 0), where the item's own cached rights are looked up. Menu actions rely
// on menuClickTarget having refreshed selection first.
const char kModule[] = "Share2Me";

// The menu rows, by id.
enum ListMenuItem {
    // The ids from kListOpen to kListLeave must stay consecutive, because listMenuAdded hides them
    // with one loop from 0 to 8. The online entries, 11 and 12, lie outside that range and are
    // hidden by calls of their own.
    kListOpen = 0,
    kListShareLinks = 1,
    kListDownload = 2,
    kListCopyMove = 3,
    kListDelete = 4,
    kListRename = 5,
    kListSave = 6,
    kListVersions = 7,
    kListLeave = 8,
    kOnlineEdit = 11,
    kOnlineViewer = 12,
};
// These ids overlap the list menu's with other meanings: 3 is kListCopyMove there and kMoreSave
// here. That is why each menu has its own click handler. They must be consecutive too, as
// moreMenuAdded loops over them.
enum MoreMenuItem { kMoreCopyMove = 0, kMoreDelete = 1, kMoreRename = 2, kMoreSave = 3, kMoreVersions = 4 };

// copy, or the move right the server names without a key of its own.
constexpr int kCopyOrMove = FP_copy | 0x20000;

std::wstring commonText(const wchar_t* key) { return processLanguage().getCommonText(key); }

// Whether the extension is one of the list's ("doc|docx|..." or with commas or blanks), without case.
bool listsExtension(const std::wstring& list, const std::wstring& extension) {
    // A name without an extension never matches. This also keeps the empty entries between two
    // separators, as in "doc, xls", from counting as a hit.
    if (extension.empty()) return false;
    std::wstring lowered = extension;
    for (wchar_t& c : lowered) c = static_cast<wchar_t>(towlower(c));
    std::wstring entry;
    // The loop runs one step past the end, where a made-up '|' closes the last entry. With the
    // list "doc|.docx" and the extension "DOCX", "doc" is compared at the first bar, then ".docx"
    // loses its dot and matches at the added one.
    for (size_t i = 0; i <= list.size(); ++i) {
        const wchar_t c = i < list.size() ? static_cast<wchar_t>(towlower(list[i])) : L'|';
        if (c == L'|' || c == L',' || c == L';' || c == L' ') {
            if (!entry.empty() && entry[0] == L'.') entry.erase(0, 1);
            // Entries are compared whole, so "doc" does not match "docx".
            if (entry == lowered) return true;
            entry.clear();
        } else {
            entry.push_back(c);
        }
    }
    return false;
}

// Selects the row and opens its name edit.
void beginRename(CShare2MeElementUI* row) {
    // Callers may pass the result of a row lookup straight in; a null row does nothing.
    if (row == nullptr) return;
    if (auto* item = static_cast<DuiLib::IListItemUI*>(row->GetInterface(L"ListItem")))
        item->Select(true, true);
    // The edit is found by its control class inside the row, so this depends on the row's skin
    // holding a RichEditUI. A row not yet attached to a paint manager gets no edit and the method
    // returns with the row selected only.
    DuiLib::CControlUI* edit = row->GetManager() != nullptr
                                   ? row->GetManager()->FindSubControlByClass(row, L"RichEditUI", 0)
                                   : nullptr;
    if (edit == nullptr) return;
    // Both the edit and the row's children must take the mouse, or clicks would not reach the text
    // being edited.
    edit->SetMouseEnabled(true);
    row->SetMouseChildEnabled(true);
    edit->SetFocus();
    // The edit opens at the control's laid-out position, so the row needs a valid layout by now.
    // createClick forces one for its new row before calling here.
    const RECT& r = edit->GetPos();
    row->startEditAt(r.left, r.top);
}

void hideItem(DuiLib::CMenuWnd* menu, int id, bool hidden = true) { menu->hiddenMenuItemById(id, hidden); }

bool anyItemShown(DuiLib::CMenuWnd* menu) {
    // A menu without its UI object counts as having nothing shown, so the callers dismiss it.
    DuiLib::CMenuUI* ui = menu->GetMenuUI();
    for (int i = 0; ui != nullptr && i < ui->GetCount(); ++i) {
        if (ui->GetItemAt(i) != nullptr && ui->GetItemAt(i)->IsVisible()) return true;
    }
    return false;
}

void dismiss(DuiLib::CMenuWnd* menu) {
    // Destroyed before it runs: the menu never shows and chooses nothing.
    if (menu->GetHWND() != nullptr) DestroyWindow(menu->GetHWND());
}

}  // namespace

// ---- uploads ----

bool Share2MeMgrImpl::uploadInto(const std::list<std::wstring>& paths, const UIFileNode& target) {
    // Without a proxy the name check is skipped and the upload starts unasked. With one, a name
    // already present in the target folder leads to a question first.
    ProxyMgr* proxy = ProxyMgr::getInstance(userContext);
    if (proxy != nullptr && proxy->hasSameName(paths, target.userContext, target.fileInfo.id)) {
        BusyScope hold(busy);
        NoticeFrame box(mainWindow(), nullptr, false);
        NoticeInfo info;
        info.type = 3;
        info.titleKey = L"msg_dragFile_setting_title";
        info.textKey = L"msg_dragFile_tip_setting_text";
        // answer_ is static and shared by every notice, so it is reset before the box opens.
        // Otherwise a yes from an earlier question could count for this one when the user just
        // closes the box.
        NoticeFrame::answer_ = false;
        box.show(1, info, 1, false, false);
        if (!NoticeFrame::answer_) return false;
    }
    // Only a started upload counts: the drop's strip follows it.
    return TransTaskMgr::startUpload(paths, target) == 0;
}

// Nothing is uploaded when the chooser is cancelled or returns no paths. The upload right is
// tested after the choice, and its lack is reported in a strip.
void Share2MeMgrImpl::uploadClick(DuiLib::TNotifyUI&) {
    if (!hasCurrent()) return;
    ShellFileDialogParam options;
    options.title = commonText(L"comment_upload");
    options.owner = mainWindow();
    ShellCommonFileDialog chooser(&options);
    std::vector<std::wstring> chosen;
    {
        // The inner block ends the busy hold as soon as the chooser closes, so uploadInto can take
        // its own hold for its question.
        BusyScope hold(busy);
        if (!chooser.show(chosen) || chosen.empty()) return;
    }
    const ShareDirNode& node = currentNode();
    if ((node.permissions & FP_upload) == 0) {
        showStrip(4, lookupMsgDesc(L"msg_no_permissions"));
        return;
    }
    // The target is the shown folder in its owner's context, not in the page user's.
    UIFileNode target;
    target.fileInfo.id = node.id;
    target.userContext = node.userContext;
    uploadInto(std::list<std::wstring>(chosen.begin(), chosen.end()), target);
}

void Share2MeMgrImpl::dropFiles(DuiLib::TNotifyUI& msg) {
    if (!hasCurrent()) return;
    const ShareDirNode& node = currentNode();
    // The shown folder is the default target. It is replaced below only when the pointer is over a
    // folder row or tile; a drop over a file or over empty space keeps the default.
    UIFileNode target;
    target.fileInfo.id = node.id;
    target.userContext = node.userContext;
    std::vector<std::wstring> dropped;
    if (msg.pSender == listView && listView != nullptr) {
        dropped = listView->getDropFiles();
        const int entered = listView->GetCurEnter();
        // The cast gives null for a missing item as well as for one of another type, so an index
        // that names no row leaves the target unchanged.
        if (auto* row = dynamic_cast<CShare2MeElementUI*>(listView->GetItemAt(entered))) {
            if (row->getFileNode().fileInfo.type == FILE_TYPE_DIR) target = row->getFileNode();
        }
    } else if (msg.pSender == tileView && tileView != nullptr) {
        dropped = tileView->getDropFiles();
        const int entered = tileView->getEnteredIndex();
        if (auto* tile = dynamic_cast<CShare2MeElementUI*>(tileView->GetItemAt(entered))) {
            if (tile->getFileNode().fileInfo.type == FILE_TYPE_DIR) target = tile->getFileNode();
        }
    } else if (auto* area = dynamic_cast<CCustomListUI*>(msg.pSender)) {
        // A drop area that is neither of the two views supplies paths only, and the target stays
        // the shown folder.
        dropped = area->getDropFiles();
    }
    if (dropped.empty()) return;

    // Inside a share the shown folder's rights also cover a subfolder dropped on. Only at the root
    // do they have to be looked up per item.
    int rights = node.permissions;
    if (node.id == 0) {
        // At the root the target is a received item: its own rights count, nothing assumed.
        File_Permissions granted = static_cast<File_Permissions>(0);
        // A failed lookup gives 0, so the test below refuses the drop instead of uploading with
        // unknown rights.
        rights = cachedRights(target.userContext, target.fileInfo.id, granted) ? granted : 0;
    }
    if ((rights & FP_upload) == 0) {
        showStrip(4, lookupMsgDesc(L"msg_no_permissions"));
        return;
    }
    const std::wstring& first = dropped.front();
    // A path shorter than four characters is refused: "C:\" has three, so a whole drive cannot be
    // dropped. Only the first dropped path is tested, and it decides for the whole drop.
    if (first.size() < 4 || checkLocalDrivePath(first)) {
        BusyScope hold(busy);
        NoticeFrame box(mainWindow(), nullptr, false);
        NoticeInfo info;
        info.type = 3;
        info.titleKey = L"msg_dragFile_setting_title";
        info.textKey = L"msg_dragFile_setting_text";
        box.show(0, info, 1, false, false);
        return;
    }
    // A declined question or an upload that did not start returns false, and then no success strip
    // appears.
    if (!uploadInto(std::list<std::wstring>(dropped.begin(), dropped.end()), target)) return;
    showStrip(0, lookupMsgDesc(L"msg_dropFile_setting"));
}

// ---- new folders and renames ----

void Share2MeMgrImpl::createClick(DuiLib::TNotifyUI&) {
    if (!hasCurrent()) return;
    // A copy is kept because the steps below change the page while the node's values are still
    // needed.
    const ShareDirNode node = currentNode();
    ShareNode placeholder;
    // The id -1 marks a folder that does not exist on the server yet. commitRename creates it on
    // seeing this id and then stores the real one.
    placeholder.nodeId = -1;
    placeholder.type = FILE_TYPE_DIR;
    placeholder.ownerId = node.ownerId;
    placeholder.ownerName = wstringToUtf8(node.ownerName);
    placeholder.modifiedAt = node.shareTime;
    placeholder.size = 0;
    // The common default name is used as it is when the context has no file system or path
    // manager, or when getNewName fails or returns nothing.
    std::wstring name = commonText(L"comment_createnewdir");
    if (node.userContext != nullptr) {
        SyncFileSystemMgr* files = node.userContext->getSyncFileSystemMgr();
        PathMgr* paths = node.userContext->getPathMgr();
        if (files != nullptr && paths != nullptr) {
            Path path = paths->makePath();
            // The shown folder is given as both id and parent, since the new folder has no id of
            // its own and is to lie inside this one.
            path.id = node.id;
            path.parentId = node.id;
            path.name = name;
            path.type = FILE_TYPE_DIR;
            std::wstring unique = name;
            if (files->getNewName(path, unique) == resultcode::kOk && !unique.empty()) name = unique;
        }
    }
    placeholder.name = wstringToUtf8(name);

    // The node's own flag picks the skin and the fill method, so that they fit the container that
    // currentView returns.
    const bool tiles = !node.isListView;
    DuiLib::CContainerUI* view = currentView();
    auto* row = buildSkinRow<CShare2MeElementUI>(tiles ? L"share2MeIconItem.xml" : L"share2MeListItem.xml",
                                                 paintManager);
    // Until AddAt succeeds the row belongs to this method, so it is deleted here on failure. If
    // the row itself could not be built, deleting null does nothing.
    if (row == nullptr || view == nullptr || !view->AddAt(row, 0)) {
        delete row;
        CLogAssist::WriteLog("Vessa::Share2MeMgrImpl::createClick", __LINE__, kModule, loglevel::kError,
                             resultcode::kFailed, "create dir node failed.");
        return;
    }
    setShareNode(row, placeholder, node.userContext, node.id);
    if (tiles)
        fillTileItem(row, true);
    else
        fillListItem(row, true);
    // The placeholder is counted at once. commitRename takes it off again if the folder cannot be
    // created.
    ++total;
    selectTab(tiles ? 1 : 0);
    // The row was inserted at index 0, so the view scrolls to the top to bring it into sight.
    view->HomeUp();
    // Earlier marks are cleared so that beginRename leaves the new row as the only selected one.
    if (tiles && tileView != nullptr) tileView->selectAllItem(false);
    if (!tiles && listView != nullptr) listView->selectAllItem(false);
    // The new row is laid out before its edit opens where the row shows.
    view->SetPos(view->GetPos(), false);
    beginRename(row);
}

void Share2MeMgrImpl::commitRename(DuiLib::TNotifyUI& msg) {
    // Set before any early return, so it is raised on every call, even when nothing gets renamed.
    commitDuringReload = true;
    DuiLib::CControlUI* edit = msg.pSender;
    CShare2MeElementUI* row = rowAbove<CShare2MeElementUI>(edit);
    if (edit == nullptr || row == nullptr || !hasCurrent()) return;
    // From here on the trimmed text is the name: it is compared, sent and stored, not the raw text
    // of the edit. Being a local copy, it also stays usable for the message after a placeholder
    // row has been removed.
    const std::wstring name = trimmedTypedName(edit->GetText().GetData());
    // A name starting with a dot, such as ".tmp", is never sent to the server. The result then
    // keeps its initial kInvalidArgument, and keyForNameShape picks the message.
    const bool dotFirst = !name.empty() && name.front() == L'.';
    const bool tile = isTile(row);
    // This is a reference into the row, so the new id or name written below is what later
    // operations on the row use.
    UIFileNode& item = row->getFileNode();
    UserContext* context = item.userContext;
    SyncFileSystemMgr* files = context != nullptr ? context->getSyncFileSystemMgr() : nullptr;
    PathMgr* paths = context != nullptr ? context->getPathMgr() : nullptr;

    // Keeps the edit and its tooltip in step; a tile carries the name in its own tooltip as well.
    // setText is false after a create, as the edit already shows what was typed.
    auto setName = [&](const std::wstring& text, bool setText) {
        if (setText) edit->SetText(text.c_str());
        edit->SetToolTip(text.c_str());
        if (tile) row->SetToolTip(text.c_str());
    };

    // The placeholder made by createClick is created here, while any other id is an ordinary
    // rename further down.
    if (item.fileInfo.id == -1) {
        item.fileInfo.name = name;
        int result = resultcode::kInvalidArgument;
        FILE_DIR_INFO created;
        if (!dotFirst && files != nullptr && paths != nullptr) {
            Path parent = paths->makePath();
            // The parent is the one given to the placeholder when it was made, so the folder is
            // created there even if another node is shown by now.
            parent.id = item.fileInfo.parent;
            result = files->create(parent, name, created, SyncFileSystemMgr::REMOTE_FOLDER);
        }
        if (result == resultcode::kOk) {
            setName(name, false);
            // Replacing -1 with the server's id turns the placeholder into a normal row, so the
            // next commit on it is a rename.
            item.fileInfo.id = created.id;
            showStrip(0, lookupMsgDesc(L"msg_createdir_successful"));
            return;
        }
        // The placeholder leaves its view once this notification has returned to the edit.
        DuiLib::CContainerUI* view = tile ? static_cast<DuiLib::CContainerUI*>(tileView)
                                          : static_cast<DuiLib::CContainerUI*>(listView);
        // The row is taken out of the view first and then handed to the paint manager for later
        // deletion, because its own edit is the sender of this notification. The total drops only
        // if the removal worked, and never below zero.
        if (view != nullptr && view->Remove(row, true)) {
            row->SetVisible(false);
            if (paintManager != nullptr)
                paintManager->AddDelayedCleanup(row);
            else
                delete row;
            if (total > 0) --total;
        }
        // An invalid or already used name is explained with the error's own description. Other
        // failures are explained by the shape of the typed name: empty, dot first, dot last, or
        // the general text.
        if (result == resultcode::kInvalidName || result == resultcode::kNameExists)
            showStrip(4, formatMsgDesc(L"msg_createdir_failed_ex", errorDescription(result)));
        else
            showStrip(4, lookupMsgDesc(keyForNameShape(
                             name, L"msg_createdir_failed_empty", L"msg_createdir_failed_point_home",
                             L"msg_createdir_failed_point_end", L"msg_createdir_failed")));
        return;
    }

    // Leaving the edit without a change makes no server call and shows no strip.
    if (name == item.fileInfo.name) return;
    int result = resultcode::kInvalidArgument;
    if (!dotFirst && files != nullptr && paths != nullptr) {
        Path path = paths->makePath();
        path.id = item.fileInfo.id;
        path.parentId = item.fileInfo.parent;
        path.type = item.fileInfo.type;
        // Files and folders are renamed through different remote kinds, taken from the item's
        // type.
        result = files->rename(path, name,
                               item.fileInfo.type == FILE_TYPE_FILE ? SyncFileSystemMgr::REMOTE_FILE
                                                                    : SyncFileSystemMgr::REMOTE_FOLDER);
    }
    if (result == resultcode::kOk) {
        // The stored name changes only after the server has agreed, so it can serve as the
        // fallback text on failure.
        item.fileInfo.name = name;
        setName(name, true);
        showStrip(0, lookupMsgDesc(L"msg_rename_successful"));
        return;
    }
    // Status 423 means the file is locked. The stored name stays the old one while the edit keeps
    // the typed text, so committing again still counts as a change and is sent again.
    if (result == resultcode::httpStatus(423)) {
        // Edited online just now: the typed name stays for another try.
        showStrip(4, lookupMsgDesc(L"msg_file_editing"));
        return;
    }
    // After other failures the edit and tooltips go back to the stored name, so the page shows
    // what the server has.
    setName(item.fileInfo.name, true);
    if (result == resultcode::kInvalidName || result == resultcode::kNameExists)
        showStrip(4, formatMsgDesc(L"msg_rename_failed_ex", errorDescription(result)));
    else
        showStrip(4, lookupMsgDesc(keyForNameShape(name, L"msg_rename_failed_empty",
                                                   L"msg_rename_failed_point_home",
                                                   L"msg_rename_failed_point_end", L"msg_rename_failed")));
}

// ---- opening a file ----

void Share2MeMgrImpl::openFile(CShare2MeElementUI* row) {
    if (row == nullptr || !hasCurrent()) return;
    // A copy, so that the item stays valid while the modal dialog runs, whatever happens to the
    // row meanwhile.
    const UIFileNode item = row->getFileNode();
    int rights = currentNode().permissions;
    if (currentNode().id == 0) {
        File_Permissions granted = static_cast<File_Permissions>(0);
        // At the root each item is a share with rights of its own, and a failed lookup counts as
        // no rights. Without the download right the file is not opened and no dialog appears.
        rights = cachedRights(item.userContext, item.fileInfo.id, granted) ? granted : 0;
    }
    if ((rights & FP_download) == 0) return;
    UINT choice = 0;
    {
        // The hold covers only the dialog. The chosen action starts after the dialog is gone.
        BusyScope hold(busy);
        OpenFileDbClickDialog dialog(item.userContext, item, isSupportOnlineOpen(item.fileInfo.name));
        if (dialog.Create(mainWindow(), L"OpenFileDbClickDialog", 0x96C80000, 256) == nullptr) return;
        dialog.CenterWindow();
        choice = dialog.ShowModal();
    }
    // Choice 1 opens the file and 2 downloads it. Any other value, such as a closed dialog, does
    // nothing.
    if (choice == 1) {
        openCloudFile(item);
    } else if (choice == 2) {
        collectSelection();
        // The download works on the whole selection. If nothing is marked, the opened file alone
        // is put in.
        if (selection.empty()) selection.emplace(item.fileInfo.id, item);
        // One selected item without the download right stops the whole download.
        if (!itemsLacking(FP_download).empty()) return;
        BusyScope hold(busy);
        downloadSelection(userContext, mainWindow(), selection);
    }
}

// ---- copy, move, delete ----

void Share2MeMgrImpl::copyMoveClick() {
    collectSelection();
    // An empty path means that no parent is known, which is the case at the root. Below,
    // pathItems[0] is the root and pathItems[1] the received top folder.
    if (selection.empty() || !hasCurrent() || currentNode().pathItems.empty()) return;
    const ShareDirNode node = currentNode();
    // All selected items need the copy right, for a move as well, since the user picks between the
    // two only later in the dialog.
    if (!itemsLacking(FP_copy).empty()) {
        showStrip(4, lookupMsgDesc(L"msg_no_permissions"));
        return;
    }
    setUserConfigValue(L"SETTINGS", L"NoPermNumber", 0);
    // The picker starts at the top folder of the received share: the user sees no more of the
    // owner's space than that.
    auto notify = new MyFileCommonFileDialogNotify(node.userContext, processLanguage().languageId);
    auto root = std::make_shared<st_CommonFileDialogItem>();
    root->isFile = 0;
    root->expandable = 1;
    root->owner = notify;
    root->data = std::make_shared<st_CommonFileDialogItemData>();
    root->data->userContext = node.userContext;
    root->data->level = 0;
    // With one parent, the root, the shown folder is itself the received one. Deeper down it is
    // the second path entry: for root > Plans > Drafts with Drafts shown, pathItems holds root and
    // Plans, and the picker starts at Plans.
    if (node.pathItems.size() == 1) {
        root->name = node.name;
        root->data->id = node.id;
    } else {
        root->name = node.pathItems[1].name;
        root->data->id = node.pathItems[1].id;
    }
    LanguageHelper& language = processLanguage();
    const std::wstring title = commonText(L"comment_copymove");
    std::unique_ptr<CommonFileDialog> picker(
        CommonFileDialog::create(language.getSkinFolder(), mainWindow(), commonText(L"comment_save"), title,
                                 title, title, title, L"CommonFileDialogFrame.xml", root));
    // When no picker could be made, nothing has taken the notify object over, so it is deleted
    // here.
    if (!picker) {
        delete notify;
        return;
    }
    picker->setNotify(notify);
    picker->setOption(1);
    const std::shared_ptr<st_CommonFileDialogItemData> chosen = pickOneFolder(*picker, 2);
    // No chosen folder means the dialog was cancelled, and nothing starts.
    if (chosen == nullptr) return;
    // Result 1 stands for move, and any other result that came with a folder is treated as a copy.
    const bool move = picker->getResult() == 1;
    const int64_t target = chosen->id;
    // Moving into the folder the items already lie in is refused, while copying there is allowed.
    // The rows of one listing are built with the same parent, so the first entry answers for all.
    if (move && selection.begin()->second.fileInfo.parent == target) {
        showStrip(3, lookupMsgDesc(L"msg_savefile_copymove_fail_key"));
        return;
    }
    // Equal names in the target need a yes first. The answer is reset before the notice, as in
    // uploadInto, so closing it counts as no.
    if (hasSameNameInFolder(selection, target, node.userContext)) {
        BusyScope hold(busy);
        NoticeFrame::answer_ = false;
        notices->showNotice(1, 3, 1, false, false, false, L"msg_savefile_copymove_title_key",
                            L"msg_savefile_copymove_text_key");
        if (!NoticeFrame::answer_) return;
    }
    // The task gets only the ids, which are the keys of selection.
    std::list<int64_t> ids;
    for (const auto& entry : selection) ids.push_back(entry.first);
    startRestTask(node.userContext, ids, node.ownerId, target, move ? "move" : "copy", true);
}

void Share2MeMgrImpl::dragMove(DuiLib::TNotifyUI& msg) {
    // The root's items are separate received shares, so nothing can be moved by dragging there.
    if (!hasCurrent() || currentNode().id == 0) return;
    collectSelection();
    if (selection.empty()) return;
    CShare2MeElementUI* target = nullptr;
    if (msg.pSender == listView && listView != nullptr)
        target = dynamic_cast<CShare2MeElementUI*>(listView->GetItemAt(listView->GetCurEnter()));
    if (msg.pSender == tileView && tileView != nullptr)
        target = dynamic_cast<CShare2MeElementUI*>(tileView->GetItemAt(tileView->getEnteredIndex()));
    // The drop has to land on a folder outside the selection. A drop on empty space, on a file or
    // on one of the dragged items ends here without a question.
    if (target == nullptr || selection.count(target->getFileNode().fileInfo.id) != 0 ||
        target->getFileNode().fileInfo.type == FILE_TYPE_FILE)
        return;
    {
        BusyScope hold(busy);
        NoticeFrame::answer_ = false;
        notices->showNotice(1, 2, 1, false, false, false, L"msg_moveConfirm_tile", L"msg_moveConfirm_notice");
        if (!NoticeFrame::answer_) return;
    }
    const UIFileNode targetItem = target->getFileNode();
    // The second question comes only when names clash, so a drag may ask twice: once for the move
    // itself and once for the equal names.
    if (hasSameNameInFolder(selection, targetItem.fileInfo.id, targetItem.userContext)) {
        BusyScope hold(busy);
        NoticeFrame box(mainWindow(), nullptr, false);
        NoticeInfo info;
        info.type = 3;
        info.titleKey = L"msg_savefile_copymove_title_key";
        info.textKey = L"msg_savefile_copymove_text_key";
        NoticeFrame::answer_ = false;
        box.show(1, info, 1, false, false);
        if (!NoticeFrame::answer_) return;
    }
    std::list<int64_t> ids;
    for (const auto& entry : selection) ids.push_back(entry.first);
    // The source context comes from the dragged items and the owner from the shown folder, as
    // everything dragged lies in it.
    startRestTask(selection.begin()->second.userContext, ids, currentNode().ownerId, targetItem.fileInfo.id,
                  "move", true);
}

void Share2MeMgrImpl::deleteClick() {
    collectSelection();
    if (selection.empty() || !hasCurrent()) return;
    // One item without the delete right refuses the whole deletion, before the user is asked to
    // confirm.
    if (!itemsLacking(FP_deleteFile).empty()) {
        showStrip(4, lookupMsgDesc(L"msg_no_permissions"));
        return;
    }
    {
        BusyScope hold(busy);
        NoticeFrame::answer_ = false;
        notices->showNotice(1, 2, 1, false, false, false, L"msg_delConfirm_tile", L"msg_delConfirm_notice");
        if (!NoticeFrame::answer_) return;
    }
    std::list<int64_t> ids;
    for (const auto& entry : selection) ids.push_back(entry.first);
    // A delete has no target folder, so the owner and target arguments are 0.
    startRestTask(currentNode().userContext, ids, 0, 0, "delete", false);
}

void Share2MeMgrImpl::deleteKey(DuiLib::TNotifyUI&) {
    // The key asks for the delete right itself, whatever the toolbar shows; the root's items are
    // shares to leave, not items to delete.
    if (!hasCurrent() || currentNode().id == 0) return;
    if ((currentNode().permissions & FP_deleteFile) == 0) return;
    // Without a marked row the key does nothing. The confirmation and the check of each item
    // follow in deleteClick.
    if (firstSelectedRow() == nullptr) return;
    deleteClick();
}

// ---- the menus ----

void Share2MeMgrImpl::listMenuAdded(DuiLib::TNotifyUI& msg) {
    // The notification carries the menu window itself in wParam, so the rows can be changed before
    // the menu appears.
    auto* menu = reinterpret_cast<DuiLib::CMenuWnd*>(msg.wParam);
    if (msg.pSender == nullptr || menu == nullptr || !hasCurrent()) return;
    collectSelection();
    if (selection.empty()) return dismiss(menu);
    // All rows start hidden and only the fitting ones are shown again. A new menu id therefore has
    // to be covered by this hiding and get a condition below.
    for (int id = kListOpen; id <= kListLeave; ++id) hideItem(menu, id);
    hideItem(menu, kOnlineEdit);
    hideItem(menu, kOnlineViewer);
    // The shown node's rights decide for a single file. The visible toolbar buttons may add rows
    // further down.
    const int flags = currentNode().permissions;
    if (selection.size() == 1) {
        const FILE_DIR_INFO& info = selection.begin()->second.fileInfo;
        if (info.type == FILE_TYPE_FILE) {
            hideItem(menu, kListVersions, false);
            UserInfoMgr* users = userContext != nullptr ? userContext->getUserInfoMgr() : nullptr;
            const std::wstring extension = getFileExtension(info.name);
            if (users != nullptr) {
                if (listsExtension(users->getOnlineEditTypes(), extension) &&
                    (flags & (FP_preview | FP_download | FP_editFile)) != 0)
                    hideItem(menu, kOnlineViewer, false);
                if (listsExtension(users->getOnlinePreviewTypes(), extension) && (flags & FP_editFile) != 0)
                    hideItem(menu, kOnlineEdit, false);
            }
            // Either bit of kCopyOrMove is enough to show the row; copyMoveClick still asks each
            // item for the copy right.
            if ((flags & kCopyOrMove) != 0) hideItem(menu, kListCopyMove, false);
            if ((flags & FP_deleteFile) != 0) hideItem(menu, kListDelete, false);
            if ((flags & FP_renameFile) != 0) hideItem(menu, kListRename, false);
            if ((flags & FP_forwardPersonalSpace) != 0) hideItem(menu, kListSave, false);
        } else {
            hideItem(menu, kListOpen, false);
        }
        if ((flags & FP_download) == 0) hideItem(menu, kListDownload);
    }
    const bool shareShown = share != nullptr && share->IsVisible();
    const bool downloadShown = download != nullptr && download->IsVisible();
    if (shareShown) {
        hideItem(menu, kListShareLinks, false);
        hideItem(menu, kListRename, false);
    }
    // This comes after the rights above, so a visible download button shows the row again even for
    // several items.
    if (downloadShown) {
        hideItem(menu, kListDownload, false);
        if (hasOrdinarySelection()) hideItem(menu, kListSave, false);
    }
    if (exit != nullptr && exit->IsVisible()) hideItem(menu, kListLeave, false);
    // Saving into My Files follows the setting here as the toolbar's button does.
    if (getUserConfigValue<int>(L"SETTINGS", L"PersonalOnOff", 0) == 0) hideItem(menu, kListSave);
    // If the conditions have left no row, the menu is dropped instead of appearing empty.
    if (!anyItemShown(menu)) dismiss(menu);
}

CShare2MeElementUI* Share2MeMgrImpl::menuClickTarget(const DuiLib::TNotifyUI& msg, int64_t& id) {
    // The chosen id arrives in lParam and a negative one means no choice. The selection is
    // collected again because the action works on it, and the first marked row is returned for
    // actions on one row, such as rename.
    id = static_cast<int64_t>(msg.lParam);
    if (id < 0 || !hasCurrent()) return nullptr;
    collectSelection();
    if (selection.empty()) return nullptr;
    return firstSelectedRow();
}

void Share2MeMgrImpl::listMenuItemClick(DuiLib::TNotifyUI& msg) {
    int64_t id = -1;
    CShare2MeElementUI* row = menuClickTarget(msg, id);
    if (row == nullptr) return;
    // The button handlers take a notification, but there is no button click here, so they get a
    // zeroed one.
    DuiLib::TNotifyUI none{};
    switch (id) {
        case kListOpen:
            // The same entry opens a file through its dialog or enters a folder, depending on the
            // row's type.
            if (row->getFileNode().fileInfo.type == FILE_TYPE_FILE)
                openFile(row);
            else
                openFolder(row);
            break;
        case kListShareLinks:
            shareClick(none);
            break;
        case kListDownload:
            downloadClick(none);
            break;
        case kListCopyMove:
            copyMoveClick();
            break;
        case kListDelete:
            deleteClick();
            break;
        case kListRename:
            beginRename(row);
            break;
        case kListSave:
            saveClick(none);
            break;
        case kListVersions:
            showVersions(row);
            break;
        case kListLeave:
            exitClick(none);
            break;
        case kOnlineEdit:
            onlineEdit();
            break;
        default:
            break;
    }
}

void Share2MeMgrImpl::moreMenuAdded(DuiLib::TNotifyUI& msg) {
    auto* menu = reinterpret_cast<DuiLib::CMenuWnd*>(msg.wParam);
    if (msg.pSender == nullptr || menu == nullptr || !hasCurrent()) return;
    collectSelection();
    if (selection.empty()) return dismiss(menu);
    // Starts from an all-hidden menu as listMenuAdded does; kOnlineEdit has an id outside the
    // loop.
    for (int id = kMoreCopyMove; id <= kMoreVersions; ++id) hideItem(menu, id);
    hideItem(menu, kOnlineEdit);
    const int flags = currentNode().permissions;
    if (selection.size() == 1) {
        const FILE_DIR_INFO& info = selection.begin()->second.fileInfo;
        if (info.type == FILE_TYPE_FILE) {
            UserInfoMgr* users = userContext != nullptr ? userContext->getUserInfoMgr() : nullptr;
            const std::wstring extension = getFileExtension(info.name);
            if (users != nullptr && listsExtension(users->getOnlinePreviewTypes(), extension) &&
                ((flags & FP_editFile) != 0 ||
                 (flags & (FP_upload | FP_download)) == (FP_upload | FP_download)))
                hideItem(menu, kOnlineEdit, false);
        }
        // Unlike in the views' menu, these rights are applied to a single folder as well as to a
        // file. Only versions and online editing need a file.
        if ((flags & kCopyOrMove) != 0) hideItem(menu, kMoreCopyMove, false);
        if ((flags & FP_deleteFile) != 0) hideItem(menu, kMoreDelete, false);
        if ((flags & FP_renameFile) != 0) hideItem(menu, kMoreRename, false);
        if ((flags & FP_forwardPersonalSpace) != 0) hideItem(menu, kMoreSave, false);
        if ((flags & FP_viewVersion) != 0 && info.type == FILE_TYPE_FILE)
            hideItem(menu, kMoreVersions, false);
    } else {
        hideItem(menu, kMoreRename);
        hideItem(menu, kMoreVersions);
    }
    // Runs after the rights, so copy and move, delete and save disappear again when the selection
    // is not an ordinary one, whatever the flags grant.
    if (!hasOrdinarySelection()) {
        hideItem(menu, kMoreCopyMove);
        hideItem(menu, kMoreDelete);
        hideItem(menu, kMoreSave);
    }
    // The setting has the last word on saving, so it is tested after every condition that could
    // show the row.
    if (getUserConfigValue<int>(L"SETTINGS", L"PersonalOnOff", 0) == 0) hideItem(menu, kMoreSave);
    if (!anyItemShown(menu)) dismiss(menu);
}

void Share2MeMgrImpl::moreMenuItemClick(DuiLib::TNotifyUI& msg) {
    int64_t id = -1;
    CShare2MeElementUI* row = menuClickTarget(msg, id);
    // A null row means that there was no choice, no shown node or nothing selected.
    if (row == nullptr) return;
    DuiLib::TNotifyUI none{};
    switch (id) {
        case kMoreCopyMove:
            copyMoveClick();
            break;
        case kMoreDelete:
            deleteClick();
            break;
        case kMoreRename:
            beginRename(row);
            break;
        case kMoreSave:
            saveClick(none);
            break;
        case kMoreVersions:
            showVersions(row);
            break;
        case kOnlineEdit:
            onlineEdit();
            break;
        default:
            break;
    }
}

// Uses the selection that menuClickTarget has just collected, and takes its first entry. The file
// is addressed through the item's own context, while the display name sent along is that of the
// page's user.
void Share2MeMgrImpl::onlineEdit() {
    if (selection.empty() || userContext == nullptr) return;
    const UIFileNode& item = selection.begin()->second;
    UserContext* context = item.userContext;
    SyncFileSystemMgr* files = context != nullptr ? context->getSyncFileSystemMgr() : nullptr;
    PathMgr* paths = context != nullptr ? context->getPathMgr() : nullptr;
    UserInfoMgr* users = userContext->getUserInfoMgr();
    if (files == nullptr || paths == nullptr || users == nullptr) return;
    Path path = paths->makePath();
    path.id = item.fileInfo.id;
    path.name = item.fileInfo.name;
    path.parentId = item.fileInfo.parent;
    path.ownerId = item.fileInfo.ownedBy;
    std::string refreshToken;
    // Without a credential manager the token stays empty and the request is still made.
    if (CredentialMgr* credentials = context->getCredentialMgr())
        refreshToken = credentials->getRefreshToken().token;
    std::wstring address, message;
    const int result = files->getOnLineEditUrl(
        path, 1, ownCloudUserId(), wstringToAnsi(users->getDisplayName()), refreshToken, address, message);
    // Two statuses have a strip of their own. Any other failure, or an empty address, ends the
    // call without opening the browser.
    if (result == resultcode::httpStatus(31)) {
        showStrip(4, lookupMsgDesc(L"msg_file_editing"));
        return;
    }
    if (result == resultcode::httpStatus(32)) {
        showStrip(4, lookupMsgDesc(L"msg_cobweb_failed"));
        return;
    }
    if (result != resultcode::kOk || address.empty()) return;
    // The address comes from the server: only one of the configured server's, without a
    // credential in it, reaches the browser.
    openOnlineAddress(context, address);
}

}  // namespace Vessa
