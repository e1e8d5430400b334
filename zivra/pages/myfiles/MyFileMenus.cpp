// The My Files menus and drag and drop: the context menu of the three views and the drop-down of
// "myFile_more" show the items the selection allows and run the page's operations; selected items
// dragged onto a folder row move there; local files and folders dropped on the page upload.
#include <set>
#include <vector>

#include "common/foundation/Utility.h"
#include "common/session/UserContext.h"
#include "common/session/UserInfoMgr.h"
#include "zivra/controls/CCustomListUI.h"
#include "zivra/controls/CTileLayoutListUI.h"
#include "zivra/controls/ClickMenu.h"
#include "zivra/controls/MyFilesRows.h"
#include "zivra/pages/myfiles/MyFileMgrImpl.h"
#include "zivra/pages/myfiles/MyFilePageSupport.h"
#include "zivra/ui_kit/FileUtility.h"
#include "zivra/ui_kit/UserConfig.h"

namespace Vessa {

namespace {

using myfiles::confirmed;

// Connects the page's menu and drop notifications to its operations. addMenuHandlers fills the
// handler table; a menuadded handler then rebuilds the selection and hides the items it does not
// allow, and the itemclick handler acts on that same selection by item id. The context menu and
// the "more" menu number their items differently, so an id has meaning only within its menu. Rows
// dragged inside the page start a "move" task and local paths dropped on it start an upload;
// enteredRow finds the folder row under the pointer for both.
const wchar_t kListView[] = L"myFile_listView";
const wchar_t kTileView[] = L"myFile_tileLayout_listView";

// A folder that stands for a backed-up computer or disk: it is only downloaded.
bool isDeviceFolder(const FILE_DIR_INFO& info) {
    // Both parts are needed: a plain file is never a device folder, whatever its extraType says.
    return info.type == FILE_TYPE_DIR && (info.extraType == L"computer" || info.extraType == L"disk");
}

void hide(DuiLib::CMenuWnd* menu, std::initializer_list<int> ids) {
    for (int id : ids) menu->hiddenMenuItemById(id);
}

void hideRange(DuiLib::CMenuWnd* menu, int first, int last) {
    // Both ends are included: 4 and 8 hide five items.
    for (int id = first; id <= last; ++id) menu->hiddenMenuItemById(id);
}

// The whole menu hidden: destroyed before it runs, it never shows and chooses nothing.
void hideWholeMenu(DuiLib::CMenuWnd* menu) {
    if (menu->GetHWND() != nullptr) DestroyWindow(menu->GetHWND());
}

}  // namespace

void MyFileMgrImpl::addMenuHandlers() {
    // The keys lack the "myFile_" that the view names carry. The list, tile and search views share
    // their menu handlers, so a change to one of those reaches all three.
    const std::map<std::wstring, Handler> menus = {
        {L"more_click", &MyFileMgrImpl::moreClick},
        {L"listView_menuadded", &MyFileMgrImpl::listMenuAdded},
        {L"tileLayout_listView_menuadded", &MyFileMgrImpl::listMenuAdded},
        {L"SearchlistView_menuadded", &MyFileMgrImpl::listMenuAdded},
        {L"more_menuadded", &MyFileMgrImpl::moreMenuAdded},
        {L"listView_menuitemclick", &MyFileMgrImpl::listMenuItemClick},
        {L"tileLayout_listView_menuitemclick", &MyFileMgrImpl::listMenuItemClick},
        {L"SearchlistView_menuitemclick", &MyFileMgrImpl::listMenuItemClick},
        {L"more_menuitemclick", &MyFileMgrImpl::moreMenuItemClick},
        {L"listView_itemDragMove", &MyFileMgrImpl::dragMove},
        {L"tileLayout_listView_itemDragMove", &MyFileMgrImpl::dragMove},
        {L"listView_itemDragFile", &MyFileMgrImpl::dropFiles},
        {L"tileLayout_listView_itemDragFile", &MyFileMgrImpl::dropFiles},
        {L"noFiles_itemDragFile", &MyFileMgrImpl::dropFiles},
    };
    // Assignment replaces a handler already registered under the same name, where insert would
    // keep the old one.
    for (const auto& entry : menus) handlers[entry.first] = entry.second;
}

// ---- the menus ----

void MyFileMgrImpl::moreClick(DuiLib::TNotifyUI& msg) { openClickMenu(msg); }

// Decides items 11 (open online) and 12 (edit online), whose ids are the same in both menus. With
// no user manager or no extension it returns early and leaves both items as the menu has them.
void MyFileMgrImpl::applyOnlineItems(DuiLib::CMenuWnd* menu, const UIFileNode& item) {
    UserInfoMgr* users = userContext != nullptr ? userContext->getUserInfoMgr() : nullptr;
    if (users == nullptr) return;
    // The type list is fetched only while it is empty, and must be there before the type checks
    // below.
    if (users->getOnlineEditTypes().empty()) users->getOnlineEditFileType();
    const std::wstring extension = getFileExtension(item.fileInfo.name);
    if (extension.empty()) return;
    menu->hiddenMenuItemById(12, !users->isOnlineEditType(extension));
    // Preview needs the user's setting to be 1 as well as a listed type; an unset setting reads as
    // 0 and hides item 11. Editing depends on the type alone.
    const bool previewOffered = getUserConfigValue<int>(L"SETTINGS", L"OnlineEditOnOff", 0) == 1;
    menu->hiddenMenuItemById(11, !(previewOffered && users->isOnlinePreviewType(extension)));
}

void MyFileMgrImpl::listMenuAdded(DuiLib::TNotifyUI& msg) {
    auto* menu = reinterpret_cast<DuiLib::CMenuWnd*>(msg.wParam);
    if (menu == nullptr) return;
    // Done before anything is hidden, and also for the click that follows: listMenuItemClick uses
    // this selection without collecting it again.
    collectSelection();
    if (selection.empty()) {
        hideWholeMenu(menu);
        return;
    }
    if (selection.size() == 1) {
        const UIFileNode& item = selection.begin()->second;
        if (myfiles::isInfectedFile(item.fileInfo)) {
            hideWholeMenu(menu);
            return;
        }
        if (item.fileInfo.type == FILE_TYPE_FILE) {
            // Item 0 enters a folder, so a file has no use for it. The two sync items, 4 and 5,
            // are hidden for files and folders alike.
            hide(menu, {0, 4, 5});
            const std::wstring extension = getFileExtension(item.fileInfo.name);
            if (!extension.empty()) {
                applyOnlineItems(menu, item);
                // Unpacking needs both an archive's extension and canUnzip; either one missing
                // hides the item.
                menu->hiddenMenuItemById(13, !(isArchive(extension) && canUnzip()));
            }
        } else {
            // Versions (10) belong to files. For a device folder the range 4 to 8 also goes, so
            // saving to a teamspace, copying or moving, and deleting are not offered.
            hide(menu, {10, 4, 5});
            if (isDeviceFolder(item.fileInfo)) hideRange(menu, 4, 8);
        }
    } else {
        bool device = false;
        for (const auto& entry : selection) {
            if (isDeviceFolder(entry.second.fileInfo)) {
                device = true;
                break;
            }
            if (myfiles::isInfectedFile(entry.second.fileInfo)) {
                hideWholeMenu(menu);
                return;
            }
        }
        // Of items 0 to 10, several selected items keep download (3), save to teamspace (6), copy
        // or move (7) and delete (8). A single device folder among them leaves only download.
        const std::set<int> kept = device ? std::set<int>{3} : std::set<int>{3, 6, 7, 8};
        for (int id = 0; id <= 10; ++id) {
            if (kept.count(id) == 0) menu->hiddenMenuItemById(id);
        }
    }
    // The batch link needs at least two items. This line is reached for single and multiple
    // selections alike, so item 14 is settled in either case.
    menu->hiddenMenuItemById(14, selection.size() <= 1);
}

// Filters by this menu's own numbers: delete is 4 here but 8 in the context menu, so ids must not
// be copied from listMenuAdded.
void MyFileMgrImpl::moreMenuAdded(DuiLib::TNotifyUI& msg) {
    auto* menu = reinterpret_cast<DuiLib::CMenuWnd*>(msg.wParam);
    if (menu == nullptr) return;
    collectSelection();
    if (selection.empty()) {
        hideWholeMenu(menu);
        return;
    }
    if (selection.size() >= 2) {
        bool device = false;
        for (const auto& entry : selection) device = device || isDeviceFolder(entry.second.fileInfo);
        // With a device folder selected, items 0 to 6 all go. Otherwise 2, 3 and 4 stay: save to
        // teamspace, copy or move, and delete. Renaming and versions apply to one item only.
        if (device) {
            hideRange(menu, 0, 6);
        } else {
            hide(menu, {0, 1, 5, 6});
        }
        return;
    }
    const UIFileNode& item = selection.begin()->second;
    if (item.fileInfo.type == FILE_TYPE_FILE) {
        applyOnlineItems(menu, item);
    } else {
        // A folder has no versions. For a device folder 0 to 4 go as well, which leaves renaming
        // (5).
        menu->hiddenMenuItemById(6);
        if (isDeviceFolder(item.fileInfo)) hideRange(menu, 0, 4);
    }
}

void MyFileMgrImpl::listMenuItemClick(DuiLib::TNotifyUI& msg) {
    if (selection.empty()) return;
    switch (msg.lParam) {
        case 0: {
            // A copy, not a reference into the selection, so it stays valid if loading the folder
            // changes the selection.
            const UIFileNode item = selection.begin()->second;
            // currentNode needs an entry on navStack, so an empty stack ends here before the view
            // mode is read.
            if (item.fileInfo.type != FILE_TYPE_DIR || navStack.empty()) return;
            MyFilesDirNode node;
            node.ownerId = userContext != nullptr ? userContext->id.id : -1;
            // The opened folder keeps the view the user is in, list or tiles.
            node.viewMode = currentNode().viewMode;
            node.folder = item;
            loadData(node);
            updateTotal();
            break;
        }
        case 1:
            shareClick(msg);
            break;
        case 2:
            shareLinkClick(msg);
            break;
        case 3:
            downloadClick(msg);
            break;
        case 4:
            setSyncItems(false);
            break;
        case 5:
            setSyncItems(true);
            break;
        case 6:
            // The flag is true from this menu and false from the "more" menu; copyMoveClick below
            // follows the same pattern.
            saveToTeamspaceClick(true);
            break;
        case 7:
            copyMoveClick(true);
            break;
        case 8:
            deleteItems();
            break;
        case 9:
            renameItem();
            break;
        case 10:
            versionViewClick(msg);
            break;
        case 11:
            onlineOpen();
            break;
        case 12:
            onlineEdit();
            break;
        case 13:
            unzipClick();
            break;
        case 14:
            batchShareLinkClick(msg);
            break;
        default:
            break;
    }
}

void MyFileMgrImpl::moreMenuItemClick(DuiLib::TNotifyUI& msg) {
    if (selection.empty()) return;
    // Ids 7 to 10 have no case here and do nothing; 11 and 12 match the context menu because
    // applyOnlineItems serves both.
    switch (msg.lParam) {
        case 0:
            setSyncItems(false);
            break;
        case 1:
            setSyncItems(true);
            break;
        case 2:
            saveToTeamspaceClick(false);
            break;
        case 3:
            copyMoveClick(false);
            break;
        case 4:
            deleteItems();
            break;
        case 5:
            renameItem();
            break;
        case 6:
            versionViewClick(msg);
            break;
        case 11:
            onlineOpen();
            break;
        case 12:
            onlineEdit();
            break;
        default:
            break;
    }
}

// ---- drag and drop ----

CMyFileElementUI* MyFileMgrImpl::enteredRow(const std::wstring& viewName, POINT mouse) {
    CMyFileElementUI* row = nullptr;
    // An empty view name means the view now shown, as dragMove asks; dropFiles passes its sender's
    // name. Names other than the tile view's use the list.
    if (viewName == kTileView || (viewName.empty() && !navStack.empty() && showsTiles(currentNode()))) {
        if (tileView != nullptr)
            row = dynamic_cast<CMyFileElementUI*>(tileView->GetItemAt(tileView->getEnteredIndex()));
    } else if (listView != nullptr) {
        row = dynamic_cast<CMyFileElementUI*>(listView->GetItemAt(listView->GetCurEnter()));
    }
    // The view remembers the row the pointer entered last, also once the pointer has moved on to
    // the room beside the rows: only a row still under the pointer is the target.
    if (row == nullptr || !row->IsVisible()) return nullptr;
    // Right and bottom are excluded, so neighbouring rows share no pixel: with rows at 0 to 40 and
    // 40 to 80, y = 40 belongs to the second.
    const RECT place = row->GetPos();
    const bool under =
        mouse.x >= place.left && mouse.x < place.right && mouse.y >= place.top && mouse.y < place.bottom;
    return under ? row : nullptr;
}

void MyFileMgrImpl::dragMove(DuiLib::TNotifyUI& msg) {
    if (navStack.empty() || userContext == nullptr) return;
    CMyFileElementUI* targetRow = enteredRow(L"", msg.ptMouse);
    if (targetRow == nullptr) return;
    // Copied before any question opens, so the steps after it do not depend on the row still being
    // there.
    const UIFileNode target = targetRow->getFileNode();
    collectSelection();
    // The selection is keyed by file id, so the count test stops a folder from being moved into
    // itself. A file cannot be a target.
    if (selection.empty() || selection.count(target.fileInfo.id) != 0 ||
        target.fileInfo.type == FILE_TYPE_FILE)
        return;
    if (!confirmed(noticeMgr, busy, 2, L"msg_moveConfirm_tile", L"msg_moveConfirm_notice")) return;
    // One snapshot serves the name check, the second question and the task, so all three work on
    // the same items even if the selection changes meanwhile.
    const std::map<int64_t, UIFileNode> items = selection;
    transferIds.clear();
    for (const auto& entry : items) transferIds.push_back(entry.first);
    // The second question comes only when the target already holds one of the names. Declining it
    // cancels the whole move, not just the clashing items, and transferIds is emptied on either
    // way out.
    if (hasSameNameInFolder(items, target.fileInfo.id, userContext) &&
        !confirmed(noticeMgr, busy, 3, L"msg_savefile_copymove_title_key",
                   L"msg_savefile_copymove_text_key")) {
        transferIds.clear();
        return;
    }
    transferIds.clear();
    std::list<UIFileNode> moving;
    for (const auto& entry : items) moving.push_back(entry.second);
    UserInfoMgr* users = userContext->getUserInfoMgr();
    // Source and target share this owner: a drag moves items within one user's space. Without a
    // user manager the page's ownerId stands in.
    const int64_t owner = users != nullptr ? users->getCloudUserId() : ownerId;
    startRestTask(owner, moving, owner, target.fileInfo.id, "move", true);
}

void MyFileMgrImpl::dropFiles(DuiLib::TNotifyUI& msg) {
    if (navStack.empty() || userContext == nullptr || msg.pSender == nullptr) return;
    const std::wstring sender = msg.pSender->GetName().GetData();
    // The folder being shown is the default target; only a folder row under the pointer replaces
    // it.
    UIFileNode target = currentNode().folder;
    target.userContext = userContext;
    std::vector<std::wstring> paths;
    // The sender may be either kind of list. From any other control paths stays empty and the drop
    // ends without a notice.
    if (auto* list = dynamic_cast<CCustomListUI*>(msg.pSender)) paths = list->getDropFiles();
    if (auto* tiles = dynamic_cast<CTileLayoutListUI*>(msg.pSender)) paths = tiles->getDropFiles();
    if (sender == kListView || sender == kTileView) {
        if (CMyFileElementUI* row = enteredRow(sender, msg.ptMouse)) {
            // A drop on a file's row, or beside the rows, still goes to the current folder.
            if (row->getFileNode().fileInfo.type == FILE_TYPE_DIR) {
                target = row->getFileNode();
                if (target.userContext == nullptr) target.userContext = userContext;
            }
        }
    }
    if (paths.empty()) return;
    const std::wstring& first = paths.front();
    // A drive's root is refused: "C:\" has three characters and is caught by the length, while
    // "C:\a" with four goes on to checkLocalDrivePath.
    if (first.size() < 4 || checkLocalDrivePath(first)) {
        BusyScope hold(busy);
        noticeMgr->showNotice(0, 3, 1, false, false, false, L"msg_dragFile_setting_title",
                              L"msg_dragFile_setting_text");
        return;
    }
    // The strip tells of an upload only when one was started: a declined question starts none.
    if (uploadInto(std::list<std::wstring>(paths.begin(), paths.end()), target) == 0)
        showStrip(paintManager, 0, L"msg_dropFile_setting");
}

}  // namespace Vessa
