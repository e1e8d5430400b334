// What is selected in a team space's folder or search, the folder tool bar that follows it, and
// the context menu of the file views and of the "more" button.
#include "common/foundation/Utility.h"
#include "common/resources/TeamspaceResMgr.h"
#include "common/session/PathMgr.h"
#include "common/session/UserContext.h"
#include "common/session/UserInfoMgr.h"
#include "metastore/ProxyMgr.h"
#include "zivra/controls/CCustomListUI.h"
#include "zivra/controls/CTileLayoutListUI.h"
#include "zivra/controls/PageRows.h"
#include "zivra/pages/teamspaces/TeamSpaceMgrImpl.h"
#include "zivra/pages/teamspaces/TeamSpacePageParts.h"
#include "zivra/ui_kit/LanguageHelper.h"
#include "zivra/ui_kit/UserConfig.h"

namespace Vessa {

namespace {

using Entry = MyTeamSpaceFilesDirNode;

// The menu's items by id.
enum MenuItem : int {
    // Ids are what onMenuItem gets in lParam. prepareMenu also lists 1 to 10 as bare numbers, so
    // renumbering here means changing that list too.
    kOpen = 0,
    kShareLink = 1,
    kDownload = 2,
    kCopyMove = 3,
    kDelete = 4,
    kRename = 5,
    kSaveToMyFiles = 6,
    kVersions = 7,
    kLock = 8,
    kUnlock = 9,
    kAskUnlock = 10,
    kEditInBrowser = 11,
    kEditInWindow = 12,
    kSecurityLevel = 13,
    kBatchShareLinks = 14,
};

// Null is accepted, so the result of find can be passed straight in. Visibility and enabling move
// together here, unlike setVisible, which is used where only the showing has to change.
void showAndEnable(DuiLib::CControlUI* control, bool on) {
    if (control == nullptr) return;
    control->SetEnabled(on);
    control->SetVisible(on);
}

// Only hides. An item that some earlier step has hidden stays hidden.
void hideItems(DuiLib::CMenuWnd* menu, const std::vector<int>& ids) {
    for (int id : ids) menu->hiddenMenuItemById(id, true);
}

// The menu never shows: destroyed before it runs, it chooses nothing.
void dropMenu(DuiLib::CMenuWnd* menu) {
    // A menu without a window yet is left alone. After this call the menu must not be touched
    // again, which is why prepareMenu returns right after each drop.
    if (menu->GetHWND() != nullptr) DestroyWindow(menu->GetHWND());
}

// Takes what follows the last dot, without the dot: "a.tar.gz" gives "gz" and ".txt" gives "txt".
// A name with no dot, or with the dot at its end as in "name.", gives an empty string, which
// prepareMenu takes as no extension.
std::wstring extensionOf(const std::wstring& name) {
    const size_t dot = name.rfind(L'.');
    if (dot == std::wstring::npos || dot + 1 >= name.size()) return L"";
    return name.substr(dot + 1);
}

// Which lock items a file's lock state hides: the server's state of the file, whether the mask
// allows locking, and the item's own lock field.
std::vector<int> lockItemsHidden(int64_t state, bool mayLock, int itemLock) {
    // In state 2 at most kLock is left, and only when the mask allows locking.
    if (state == 2) {
        if (mayLock) return {kUnlock, kAskUnlock};
        return {kLock, kUnlock, kAskUnlock};
    }
    // In state 1 the item's own field picks the one item left: 2 or 0 leaves kUnlock, 1 leaves
    // kAskUnlock. With state 1, mayLock true and itemLock 1, the result is {kLock, kUnlock}.
    if (state == 1) {
        if (!mayLock) return {kLock, kUnlock, kAskUnlock};
        if (itemLock == 2 || itemLock == 0) return {kLock, kAskUnlock};
        if (itemLock == 1) return {kLock, kUnlock};
    }
    // Reached for other states, such as the -1 prepareMenu sets when it has no manager to ask. The
    // three items then stay as the menu has them.
    return {};
}

}  // namespace

// The shown entry's membership wins when it names a team space (a nonzero id); otherwise
// selectedMembership stands in. The role tests of the tool bar and the menu both go through here,
// so they judge by the same membership.
const TeamspaceMembership& TeamSpaceMgrImpl::shownMembership() const {
    if (!history.empty() && currentEntry().membership.teamspace.id != 0) return currentEntry().membership;
    return selectedMembership;
}

// Null means no file view is shown: there is no history yet, or the entry is the list of spaces.
// View mode 0 gives the tiles for folders and searches alike; only the row views differ between
// the two.
DuiLib::CContainerUI* TeamSpaceMgrImpl::shownFileView() const {
    if (history.empty() || currentEntry().isSpaceList()) return nullptr;
    const Entry& entry = currentEntry();
    if (entry.viewMode == 0) return fileTiles;
    if (entry.isSearch()) return searchRows;
    return fileRows;
}

// The tiles and the row lists have no common call for the current index here, so each is asked
// through its own type. The cast relies on shownFileView returning either fileTiles or a
// CCustomListUI. An index out of range, or an item of another kind, gives null.
CTeamspaceFileElementUI* TeamSpaceMgrImpl::currentElement() const {
    DuiLib::CContainerUI* view = shownFileView();
    if (view == nullptr) return nullptr;
    int index = -1;
    if (view == fileTiles) {
        index = fileTiles->GetCurSel();
    } else {
        index = static_cast<CCustomListUI*>(view)->GetCurSel();
    }
    if (index < 0 || index >= view->GetCount()) return nullptr;
    return dynamic_cast<CTeamspaceFileElementUI*>(view->GetItemAt(index));
}

// Rebuilds selection from what the shown view has marked, dropping what was there before. The map
// is keyed by item id, so it is sorted by id and holds an id once. With no file view it ends up
// empty.
void TeamSpaceMgrImpl::collectSelection() {
    selection.clear();
    DuiLib::CContainerUI* view = shownFileView();
    if (view == nullptr) return;
    const std::vector<int> selected =
        view == fileTiles ? fileTiles->GetSelects() : static_cast<CCustomListUI*>(view)->GetSelects();
    for (int index : selected) {
        auto* element = dynamic_cast<CTeamspaceFileElementUI*>(view->GetItemAt(index));
        if (element == nullptr) continue;
        const UIFileNode& node = element->getFileNode();
        // An id of -1 marks a row with no item to act on; selectWholeFolder skips the same value.
        if (node.fileInfo.id == -1) continue;
        selection[node.fileInfo.id] = node;
    }
}

// Passes item-select notices of the two row lists on to the tool bar, which collects the selection
// itself. Notices from other senders, the tiles among them, are ignored here.
void TeamSpaceMgrImpl::SelectionWatch::Notify(DuiLib::TNotifyUI& msg) {
    if (page == nullptr || msg.pSender == nullptr || msg.sType != DUI_MSGTYPE_ITEMSELECT) return;
    if (msg.pSender != page->fileRows && msg.pSender != page->searchRows) return;
    page->updateFileToolbar();
}

// Only wParam 1 collects; with other values selection keeps its last content.
void TeamSpaceMgrImpl::onItemClick(DuiLib::TNotifyUI& msg) {
    if (msg.wParam == 1) collectSelection();
}

// Marks everything in the view, then, for a folder, fills selection from the folder's listing
// rather than from the view's items. A search stops after the marking, since its results are not
// the listing of one folder.
void TeamSpaceMgrImpl::selectAll(DuiLib::TNotifyUI& msg) {
    DuiLib::CContainerUI* view = shownFileView();
    if (view == nullptr) return;
    if (view == fileTiles) {
        fileTiles->selectAllItem(true);
    } else {
        static_cast<CCustomListUI*>(view)->selectAllItem(true);
    }
    if (currentEntry().isSearch()) return;
    // selectWholeFolder reads wParam 0 as "select nothing", so the value has to be set before the
    // call.
    msg.wParam = 1;
    selectWholeFolder(msg);
}

// Clears first, so wParam 0, a missing proxy or context, or a failed listing all leave the
// selection empty. What it fills in lasts until the next collectSelection, which rebuilds the map
// from the view.
void TeamSpaceMgrImpl::selectWholeFolder(DuiLib::TNotifyUI& msg) {
    selection.clear();
    if (msg.wParam == 0 || history.empty() || currentEntry().isSpaceList()) return;
    const Entry& entry = currentEntry();
    ProxyMgr* proxy = ProxyMgr::getInstance(userContext);
    if (proxy == nullptr || entry.context == nullptr || entry.context->getPathMgr() == nullptr) return;
    Path folder = entry.context->getPathMgr()->makePath();
    folder.id = entry.id;
    std::list<FILE_DIR_INFO> children;
    if (proxy->listFolder(entry.context, folder, children) != 0) return;
    for (const FILE_DIR_INFO& child : children) {
        if (child.id == -1) continue;
        UIFileNode node;
        node.fileInfo = child;
        // The listing gives only the record; the context comes from the entry. ownerOfItem falls
        // back on it when the record names no owner.
        node.userContext = entry.context;
        selection[child.id] = node;
    }
}

// With nothing selected the shown folder's own permissions count, and 0 when there is no history.
// Callers that need an item must therefore test the count as well as the mask.
int TeamSpaceMgrImpl::workingMask() const {
    if (selection.empty()) return history.empty() ? 0 : currentEntry().permissions;
    // Several items share only the rights every one of them has.
    int mask = -1;
    // The mask starts at -1, all bits set, so the first item's rights pass unchanged. Items with
    // permissions 6 and 3 give 6, then 6 & 3 = 2.
    for (const auto& item : selection) mask &= item.second.fileInfo.permission;
    return mask;
}

// Sets the folder tool bar in layers, where a later step overrides an earlier one: first the
// rights, then the secret level, the search, the role and last the infected items. Moving a step
// up can bring back a button that it is meant to take away.
void TeamSpaceMgrImpl::updateFileToolbar() {
    if (nextPage || find(L"teamSpace_listFileTab") == nullptr || history.empty()) return;
    // Back and next are set before the test for the space list, because history covers that page
    // too. With three entries and current at 2, back is on and next is off, since 2 + 1 is not
    // below 3.
    if (DuiLib::CControlUI* back = find(L"teamSpace_back")) back->SetEnabled(current > 0);
    if (DuiLib::CControlUI* next = find(L"teamSpace_next")) next->SetEnabled(current + 1 < history.size());
    const Entry& entry = currentEntry();
    if (entry.isSpaceList()) return;

    collectSelection();
    DuiLib::CControlUI* noFiles = find(L"teamSpace_noFiles");
    if (noFiles != nullptr && noFiles->IsVisible() && noFiles->IsEnabled()) noFiles->SetFocus();

    // Uploading and making folders depend on the folder's permissions, not on the selected items'.
    // The drop targets follow the same right as the upload button, so a folder that takes no
    // uploads takes no drops either.
    const bool mayUpload = (entry.permissions & FP_upload) != 0;
    showAndEnable(find(L"teamSpace_uploadFile"), mayUpload);
    auto* tab = dynamic_cast<DuiLib::CTabLayoutUI*>(find(L"teamSpace_listFileTab"));
    // Tab page 0 holds the rows, the other page the tiles; only the view on the current page is
    // updated.
    DuiLib::CControlUI* dropView = tab != nullptr && tab->GetCurSel() == 0
                                       ? static_cast<DuiLib::CControlUI*>(fileRows)
                                       : static_cast<DuiLib::CControlUI*>(fileTiles);
    if (dropView != nullptr) dropView->SetAttribute(L"droptarget", mayUpload ? L"true" : L"false");
    if (noFiles != nullptr) noFiles->SetAttribute(L"droptarget", mayUpload ? L"true" : L"false");
    if (DuiLib::CControlUI* createDir = find(L"teamSpace_createDir"))
        createDir->SetVisible((entry.permissions & FP_newFolder) != 0);

    // Must come after collectSelection above. With an empty selection this is the folder's mask,
    // hence the extra count > 0 in the tests below.
    const int mask = workingMask();
    const size_t count = selection.size();
    DuiLib::CControlUI* download = find(L"teamSpace_downFile");
    DuiLib::CControlUI* more = find(L"teamSpace_more");
    // Several items that share no right match neither branch for the "more" button further down,
    // so it has to be hidden here.
    if (count > 1 && mask == 0) showAndEnable(more, false);
    if (download != nullptr) showAndEnable(download, (mask & FP_download) != 0 && count > 0);
    if (count == 1 && download != nullptr) {
        // One file with a secret level that isfileSecretorTeamSecret accepts loses the download
        // button, even when its mask has FP_download.
        const FILE_DIR_INFO& item = selection.begin()->second.fileInfo;
        if (item.type == FILE_TYPE_FILE && item.secretLevelId != 0 &&
            isfileSecretorTeamSecret(item.secretLevelId))
            showAndEnable(download, false);
    }
    if (more != nullptr) {
        // Deleting, sharing or authorizing each earns the "more" button for one item or several. A
        // single item with other rights gets it too, as long as its mask is not 0.
        if ((mask & (FP_delete | FP_publishLink | FP_authorize)) != 0) {
            showAndEnable(more, count > 0);
        } else if (count == 1) {
            showAndEnable(more, mask != 0);
        }
    }
    setVisible(L"teamSpace_count", false);
    // A search has no one folder to upload into or create in, so both buttons go. With nothing
    // selected, the count text takes the place of the item commands.
    if (entry.isSearch()) {
        setVisible(L"teamSpace_uploadFile", false);
        setVisible(L"teamSpace_createDir", false);
        if (count == 0) {
            setVisible(L"teamSpace_downFile", false);
            setVisible(L"teamSpace_more", false);
            if (auto* label = dynamic_cast<DuiLib::CLabelUI*>(find(L"teamSpace_count"))) {
                label->SetText(searchCountText().c_str());
                label->SetTextColor(0xFF666666);
                label->SetFont(10);
                label->SetVisible(true);
            }
        }
    }
    // For these three roles the download button goes even when the item's mask allows it. The step
    // comes after the mask was applied, or the mask would turn the button on again.
    if (count == 1 && download != nullptr) {
        const std::string& role = shownMembership().role;
        if (role == "viewer" || role == "previewer" || role == "uploader") showAndEnable(download, false);
    }
    // Last, because it hides the download and "more" buttons for an empty selection or infected
    // items, whatever was decided above.
    updateInfectedButtons();
}

// Swaps the usual commands for recover, real delete and version view when the one selected item is
// infected. The page must have all three buttons; if one is missing, nothing changes.
void TeamSpaceMgrImpl::updateInfectedButtons() {
    DuiLib::CControlUI* recover = find(L"teamSpace_recover");
    DuiLib::CControlUI* realDelete = find(L"teamSpace_realdelete");
    DuiLib::CControlUI* versions = find(L"teamSpace_versionview");
    if (recover == nullptr || realDelete == nullptr || versions == nullptr) return;
    // Collected here too, so the result does not depend on the caller having done it.
    collectSelection();
    size_t infected = 0;
    for (const auto& item : selection)
        if (isInfected(item.second.fileInfo)) ++infected;
    auto setInfectedButtons = [&](bool on) {
        recover->SetVisible(on);
        realDelete->SetVisible(on);
        versions->SetVisible(on);
    };
    auto hideCommands = [&] {
        setVisible(L"teamSpace_downFile", false);
        setVisible(L"teamSpace_more", false);
    };
    if (selection.empty()) {
        setInfectedButtons(false);
        hideCommands();
    } else if (selection.size() == 1) {
        setInfectedButtons(infected == 1);
        if (infected == 1) hideCommands();
    } else if (infected > 0) {
        // The three infected commands work for a single item only. One infected item among several
        // is enough to take away the usual commands as well.
        setInfectedButtons(false);
        hideCommands();
        setVisible(L"teamSpace_createDir", false);
    }
}

// Opens the context menu from a plain click by sending the button a made-up context menu event, so
// both ways in share one menu.
void TeamSpaceMgrImpl::openMoreMenu(DuiLib::TNotifyUI& msg) {
    DuiLib::CControlUI* more = msg.pSender;
    if (more == nullptr) return;
    DuiLib::TEventUI event{};
    event.Type = DuiLib::UIEVENT_CONTEXTMENU;
    event.pSender = more;
    event.dwTimestamp = msg.dwTimestamp;
    event.ptMouse = msg.ptMouse;
    // The menu opens below the button, where the click was.
    const RECT where = more->GetPos();
    // The position travels packed in one value: with left 300 and bottom 80, the low word is 300
    // and the high word 80.
    event.lParam = MAKELPARAM(where.left, where.bottom);
    // The flag is up for this one event only and goes down again right after it.
    more->SetContextMenuUsed(true);
    more->Event(event);
    more->SetContextMenuUsed(false);
}

// Runs before the menu shows: wParam carries the menu, and the selection decides which items are
// hidden or whether it shows at all. selection is collected afresh, so onMenuItem later acts on
// the items the menu was built for.
void TeamSpaceMgrImpl::prepareMenu(DuiLib::TNotifyUI& msg) {
    auto* menu = reinterpret_cast<DuiLib::CMenuWnd*>(msg.wParam);
    if (msg.pSender == nullptr || menu == nullptr) return;
    collectSelection();
    if (selection.empty()) {
        dropMenu(menu);
        return;
    }
    if (msg.pSender->GetName() == L"teamSpace_more") {
        menu->SetMenuPadding(RECT{-30, 32, 0, 0});
        menu->SetMenuPaddingEnabled(true);
        menu->SetTrianglePadding(processLanguage().languageId == 2052 ? RECT{0, 25, -42, 0}
                                                                      : RECT{0, 25, -63, 0});
        menu->SetTrianglePaddingEnabled(true);
        // The button's menu leaves out opening and downloading; the tool bar has a download button
        // of its own.
        hideItems(menu, {kOpen, kDownload});
    }
    const int mask = workingMask();
    if (selection.size() > 1) {
        // These items act on one item, so they go when several are selected.
        hideItems(menu, {kOpen, kShareLink, kRename, kVersions, kLock, kUnlock, kAskUnlock, kSecurityLevel});
        bool allLinkable = true;
        // One infected item drops the whole menu. Batch links need FP_publishLink on each item:
        // with two of three allowing it, allLinkable is false and the entry is hidden.
        for (const auto& item : selection) {
            if (isInfected(item.second.fileInfo)) {
                dropMenu(menu);
                return;
            }
            if ((item.second.fileInfo.permission & FP_publishLink) == 0) allLinkable = false;
        }
        if (mask == 0) {
            dropMenu(menu);
            return;
        }
        menu->hiddenMenuItemById(kBatchShareLinks, !allLinkable);
    } else {
        const FILE_DIR_INFO& item = selection.begin()->second.fileInfo;
        const int teamRole = static_cast<int>(shownMembership().teamRole);
        // Only team roles 0 and 1 get the security level item, here and in the secret file case
        // below.
        const bool mayClassify = teamRole == 0 || teamRole == 1;
        menu->hiddenMenuItemById(kBatchShareLinks, true);
        if (isInfected(item)) {
            dropMenu(menu);
            return;
        }
        if (item.type == FILE_TYPE_FILE) {
            menu->hiddenMenuItemById(kOpen, true);
            // Needs the SecretOnOff setting at 1 (0 when unset) as well as a secret level. The
            // branch returns early, so the rights tests below do not apply to such a file.
            if (item.secretLevelId != 0 && getUserConfigValue<int>(L"SETTINGS", L"SecretOnOff", 0) == 1 &&
                isfileSecretorTeamSecret(item.secretLevelId)) {
                // The numbers are the ids from kShareLink to kAskUnlock. What stays on offer is
                // the security level, and without the role for it the menu is dropped.
                hideItems(menu, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
                if (mayClassify) {
                    menu->hiddenMenuItemById(kSecurityLevel, false);
                } else {
                    dropMenu(menu);
                }
                return;
            }
            // Asks for the file's lock state by owner, parent and id and keeps it in lockState.
            // Without a manager it is -1, for which lockItemsHidden hides nothing.
            TeamspaceResMgr* spaces = userContext != nullptr ? userContext->getTeamspaceResMgr() : nullptr;
            lockState = spaces != nullptr ? spaces->fileLockedStatus(ownerOfItem(selection.begin()->second),
                                                                     item.parent, item.id)
                                          : -1;
            hideItems(menu, lockItemsHidden(lockState, (mask & FP_fileLock) != 0, item.fileLockedStatus));
            if ((mask & FP_deleteFile) == 0) menu->hiddenMenuItemById(kDelete, true);
            if ((mask & FP_renameFile) == 0) menu->hiddenMenuItemById(kRename, true);
            if (mask == 0) {
                dropMenu(menu);
                return;
            }
        } else {
            // Folders have no versions, locks or security level in this menu, and their delete and
            // rename rights are separate bits from those of files.
            hideItems(menu, {kVersions, kLock, kUnlock, kAskUnlock, kSecurityLevel});
            if ((mask & FP_deleteFolder) == 0) menu->hiddenMenuItemById(kDelete, true);
            if ((mask & FP_renameFolder) == 0) menu->hiddenMenuItemById(kRename, true);
        }
        if (UserInfoMgr* info = userContext != nullptr ? userContext->getUserInfoMgr() : nullptr) {
            // The type lists must be there before the extension is tested against them, so they
            // are asked for when either is empty.
            if (info->getOnlineEditTypes().empty() || info->getOnlinePreviewTypes().empty())
                info->getOnlineEditFileType();
            const std::wstring extension = extensionOf(item.name);
            if (!extension.empty()) {
                // The two edit items are set only when the extension matches; otherwise they keep
                // the state the menu came with. The window needs any one of three rights, the
                // browser needs FP_editFile and the OnlineEditOnOff setting at 1.
                if (info->isOnlineEditType(extension))
                    menu->hiddenMenuItemById(kEditInWindow,
                                             (mask & (FP_preview | FP_download | FP_editFile)) == 0);
                if (getUserConfigValue<int>(L"SETTINGS", L"OnlineEditOnOff", 0) == 1 &&
                    info->isOnlinePreviewType(extension))
                    menu->hiddenMenuItemById(kEditInBrowser, (mask & FP_editFile) == 0);
            }
        }
        if (!(item.secretLevelId != 0 && mayClassify)) menu->hiddenMenuItemById(kSecurityLevel, true);
        if (getUserConfigValue<int>(L"SETTINGS", L"PersonalOnOff", 0) == 0)
            menu->hiddenMenuItemById(kSaveToMyFiles, true);
    }
    // These tests hold for one item and for several. They only hide, so they cannot bring back
    // what an earlier step hid.
    if ((mask & FP_publishLink) == 0) menu->hiddenMenuItemById(kShareLink, true);
    if ((mask & FP_download) == 0) menu->hiddenMenuItemById(kDownload, true);
    if ((mask & FP_forwardPersonalSpace) == 0) menu->hiddenMenuItemById(kSaveToMyFiles, true);
    if ((mask & FP_viewVersion) == 0) menu->hiddenMenuItemById(kVersions, true);
    // Either of the two bits in 0x30000 keeps the item: a mask of 0x20000 is enough.
    if ((mask & 0x30000) == 0) menu->hiddenMenuItemById(kCopyMove, true);
}

// Carries out the chosen item on the selection prepareMenu collected. The handlers guarded by one
// are skipped unless exactly one item is selected, even if the menu still offered them. openItem
// goes by the view's current element instead, and downloadSelection collects again.
void TeamSpaceMgrImpl::onMenuItem(DuiLib::TNotifyUI& msg) {
    const bool one = selection.size() == 1;
    switch (static_cast<int>(msg.lParam)) {
        case kOpen:
            openItem(msg);
            break;
        case kShareLink:
            createShareLink(msg);
            break;
        case kDownload:
            downloadSelection(msg);
            break;
        case kCopyMove:
            copyOrMoveFromMenu();
            break;
        case kDelete:
            deleteFromMenu();
            break;
        case kRename:
            renameFromMenu();
            break;
        case kSaveToMyFiles:
            saveToMyFilesFromMenu();
            break;
        case kVersions:
            if (one) showVersionsFromMenu();
            break;
        case kLock:
            if (one) lockFromMenu();
            break;
        case kUnlock:
            if (one) unlockFromMenu();
            break;
        case kAskUnlock:
            if (one) askUnlockFromMenu();
            break;
        case kEditInBrowser:
            if (one) editInBrowserFromMenu();
            break;
        case kEditInWindow:
            if (one) editInWindowFromMenu();
            break;
        case kSecurityLevel:
            if (one) securityLevelFromMenu();
            break;
        case kBatchShareLinks:
            batchShareLinks();
            break;
        default:
            break;
    }
}

}  // namespace Vessa
