// Uploads into a team space's folder (the chooser or files dropped on the page), downloads of the
// selection, and opening an item: a folder is entered, a file is opened or saved. The transfers
// themselves go through the transfer list's starters.
#include <list>
#include <vector>

#include "common/foundation/Utility.h"
#include "common/resources/Path.h"
#include "common/resources/SyncFileSystemMgr.h"
#include "common/resources/TeamspaceResMgr.h"
#include "common/session/PathMgr.h"
#include "common/session/UserContext.h"
#include "common/session/UserInfoMgr.h"
#include "metastore/ProxyMgr.h"
#include "zivra/controls/CCustomListUI.h"
#include "zivra/controls/CTileLayoutListUI.h"
#include "zivra/controls/DropAreaUI.h"
#include "zivra/controls/PageRows.h"
#include "zivra/pages/filedialogs/DownloadFrame.h"
#include "zivra/pages/filedialogs/OpenFileDbClickDialog.h"
#include "zivra/pages/opening/CloudFileOpening.h"
#include "zivra/pages/teamspaces/TeamSpaceMgrImpl.h"
#include "zivra/pages/teamspaces/TeamSpacePageParts.h"
#include "zivra/pages/transfers/TransTaskMgr.h"
#include "zivra/ui_kit/FileNameChecks.h"
#include "zivra/ui_kit/LanguageHelper.h"
#include "zivra/ui_kit/ShellCommonFileDialog.h"

namespace Vessa {

namespace {

using Entry = MyTeamSpaceFilesDirNode;

// Accepts both kinds of slash: "C:\docs\a.txt" gives "a.txt". A path without a slash comes back
// whole, and one that ends in a slash gives an empty name.
std::wstring lastPart(const std::wstring& path) {
    const size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// "C:", "C:\" and the like: a drive, never a file or folder on it.
bool isDriveRoot(const std::wstring& path) {
    // Fewer than four characters leave no room for a name after "C:\", so these count as a drive,
    // an empty path included.
    if (path.size() < 4) return true;
    std::wstring rest = path;
    while (!rest.empty() && (rest.back() == L'\\' || rest.back() == L'/')) rest.pop_back();
    // With the trailing slashes gone, only a letter and a colon may be left: "C:\\" written with
    // two slashes becomes "C:" and counts, while "C:\a" keeps four characters and does not.
    return rest.size() == 2 && rest[1] == L':';
}

// The folder an entry shows as an upload target.
UIFileNode folderTarget(const Entry& entry) {
    // The root entry takes the name of its context, other folders their own. Without a context the
    // owner is 0, which ownerOfItem reads as not set.
    UIFileNode target;
    target.fileInfo.id = entry.id;
    target.fileInfo.type = FILE_TYPE_DIR;
    target.fileInfo.name =
        entry.id == Entry::kRootFolder && entry.context != nullptr ? entry.context->id.name : entry.name;
    target.fileInfo.ownedBy = entry.context != nullptr ? entry.context->id.id : 0;
    target.userContext = entry.context;
    return target;
}

// The shown element of the view under the point (client coordinates), else null.
CTeamspaceFileElementUI* elementAt(DuiLib::CContainerUI* view, POINT point) {
    // A null view ends the loop at once. The right and bottom edges do not belong to an item, so a
    // point on the border of two neighbours falls into just one of them.
    for (int i = 0; view != nullptr && i < view->GetCount(); ++i) {
        DuiLib::CControlUI* item = view->GetItemAt(i);
        if (item == nullptr || !item->IsVisible()) continue;
        const RECT r = item->GetPos();
        if (point.x >= r.left && point.x < r.right && point.y >= r.top && point.y < r.bottom)
            return dynamic_cast<CTeamspaceFileElementUI*>(item);
    }
    return nullptr;
}

}  // namespace

// Asks up to two questions before an upload: whether to go on when the target has items of the
// same name, then about a locked file if lockCheck is set. False means give up. A check that
// cannot be made, for want of a proxy, manager or context, does not stop the upload.
bool TeamSpaceMgrImpl::uploadMayGoOn(const std::list<std::wstring>& paths, const UIFileNode& target,
                                     bool lockCheck) {
    ProxyMgr* proxy = ProxyMgr::getInstance(userContext);
    if (proxy != nullptr && proxy->hasSameName(paths, target.userContext, target.fileInfo.id) &&
        !askModal(notices, busy, 1, 3, L"msg_dragFile_setting_title", L"msg_dragFile_tip_setting_text"))
        return false;
    // The test for empty paths must stay ahead of paths.front() below, which needs at least one
    // element.
    if (!lockCheck || paths.empty() || history.empty()) return true;
    const Entry& entry = currentEntry();
    TeamspaceResMgr* spaces = userContext != nullptr ? userContext->getTeamspaceResMgr() : nullptr;
    std::wstring name = lastPart(paths.front());
    if (spaces == nullptr || entry.context == nullptr ||
        spaces->CheckFileStatus(entry.context->id.id, entry.id, name) != 1)
        return true;
    // OK gives the upload up; closing the notice otherwise lets it go on.
    return !askModal(notices, busy, 0, 1, L"msg_message_title", L"msg_lockedupload_text");
}

void TeamSpaceMgrImpl::uploadFiles(DuiLib::TNotifyUI&) {
    if (history.empty() || currentEntry().isSpaceList()) return;
    // A copy, taken before the chooser opens, so the target stays the folder that was shown when
    // the command was given.
    const UIFileNode target = folderTarget(currentEntry());
    ShellFileDialogParam param;
    param.mode = 3;
    param.title = processLanguage().getCommonText(L"comment_upload");
    param.owner = paintManager != nullptr ? paintManager->GetPaintWindow() : nullptr;
    std::vector<std::wstring> chosen;
    {
        // Ends with the block, so the busy flag is released before uploadMayGoOn, whose questions
        // take the same flag.
        BusyScope hold(busy);
        ShellCommonFileDialog chooser(&param);
        if (!chooser.show(chosen) || chosen.empty()) return;
    }
    const std::list<std::wstring> paths(chosen.begin(), chosen.end());
    if (!uploadMayGoOn(paths, target, true)) return;
    // 0 means the upload was started. Only then does the empty-folder panel give way to the file
    // view.
    if (TransTaskMgr::startUpload(paths, target) == 0) {
        setVisible(L"teamSpace_noFiles", false);
        setVisible(L"teamSpace_Files", true);
    }
}

// Takes the dropped paths from whichever control got them. The rows and tiles also tell where the
// drop fell; a drop area has no elements, so its files go to the shown folder.
void TeamSpaceMgrImpl::uploadDroppedFiles(DuiLib::TNotifyUI& msg) {
    if (history.empty() || currentEntry().isSpaceList() || msg.pSender == nullptr) return;
    std::vector<std::wstring> dropped;
    CTeamspaceFileElementUI* element = nullptr;
    if (msg.pSender == fileRows && fileRows != nullptr) {
        dropped = fileRows->getDropFiles();
        element = elementAt(fileRows, fileRows->getDropPoint());
    } else if (msg.pSender == fileTiles && fileTiles != nullptr) {
        dropped = fileTiles->getDropFiles();
        element = elementAt(fileTiles, fileTiles->getDropPoint());
    } else if (auto* area = dynamic_cast<CDropAreaUI*>(msg.pSender)) {
        dropped = area->getDropFiles();
    }
    if (dropped.empty()) return;
    UIFileNode target = folderTarget(currentEntry());
    // A drop on a folder's element goes into that folder; on a file, an empty spot or a negative
    // id it goes to the folder being shown. The element's node may lack a context, which is then
    // filled in from the entry.
    if (element != nullptr && element->getFileNode().fileInfo.type == FILE_TYPE_DIR &&
        element->getFileNode().fileInfo.id >= 0) {
        target = element->getFileNode();
        if (target.userContext == nullptr) target.userContext = currentEntry().context;
    }
    if (isDriveRoot(dropped.front())) {
        askModal(notices, busy, 0, 3, L"msg_dragFile_setting_title", L"msg_dragFile_setting_text");
        return;
    }
    const std::list<std::wstring> paths(dropped.begin(), dropped.end());
    // The locked file question is asked only when a single path was dropped. With two or more,
    // lockCheck is false and just the same-name question remains.
    if (!uploadMayGoOn(paths, target, paths.size() == 1)) return;
    TransTaskMgr::startUpload(paths, target);
    showStrip(paintManager, 0, L"msg_dropFile_setting");
}

// Returns 0 when the download may go on and -1 when it must not. The selection has to be collected
// before the call, since an empty one gives -1.
int TeamSpaceMgrImpl::checkDownloadCount() {
    if (userContext == nullptr || selection.empty()) return -1;
    const UIFileNode& last = selection.rbegin()->second;
    PathMgr* paths = userContext->getPathMgr();
    SyncFileSystemMgr* files = userContext->getSyncFileSystemMgr();
    UserInfoMgr* info = userContext->getUserInfoMgr();
    if (paths == nullptr || files == nullptr || info == nullptr) return -1;
    Path item = paths->makePath();
    item.id = last.fileInfo.id;
    // Here -1 stands for no known limit. A failed query is set back to it, so the download goes on
    // in that case.
    DownloadTimesInfo times;
    times.downloadTimes = -1;
    if (files->getDownloadNumber(item, info->getAccountId(), info->getUserId(), times) != 0)
        times.downloadTimes = -1;
    // Compares the downloads left with the number of selected items: 2 left for 3 items stops with
    // a notice, 3 left for 3 items passes.
    if (times.downloadTimes != -1 && times.downloadTimes < static_cast<int64_t>(selection.size())) {
        askModal(notices, busy, 0, 4, L"msg_message_title", L"msg_downloadtimes_setting");
        return -1;
    }
    return 0;
}

void TeamSpaceMgrImpl::downloadNodes(std::map<int64_t, UIFileNode>& nodes) {
    if (nodes.empty()) return;
    BusyScope hold(busy);
    // The namespace must be spelled out: inside the class, the plain name finds the member
    // downloadSelection and not the free function.
    Vessa::downloadSelection(userContext, paintManager != nullptr ? paintManager->GetPaintWindow() : nullptr,
                             nodes);
}

// Collects first, because checkDownloadCount works on the selection. The nodes are copied since
// downloadNodes takes a map it may change, and the page's selection should not change with it.
void TeamSpaceMgrImpl::downloadSelection(DuiLib::TNotifyUI&) {
    collectSelection();
    if (checkDownloadCount() != 0) return;
    std::map<int64_t, UIFileNode> nodes = selection;
    downloadNodes(nodes);
}

// Works on the view's current element, not on the selection. Items with a negative id and infected
// ones do not open.
void TeamSpaceMgrImpl::openItem(DuiLib::TNotifyUI&) {
    CTeamspaceFileElementUI* element = currentElement();
    if (element == nullptr) return;
    UIFileNode node = element->getFileNode();
    if (node.fileInfo.id < 0 || isInfected(node.fileInfo)) return;
    if (node.userContext == nullptr) node.userContext = currentEntry().context;
    if (node.fileInfo.type == FILE_TYPE_DIR) {
        // The new entry inherits view mode, membership and context from the shown one. Its
        // permissions must be read before navigate, because the tool bar goes by the entry's
        // permissions.
        const Entry& now = currentEntry();
        Entry entry;
        entry.viewMode = now.viewMode;
        entry.membership = now.membership;
        entry.context = now.context;
        entry.id = node.fileInfo.id;
        entry.name = node.fileInfo.name;
        readPermissions(node.userContext, entry.id, entry.permissions);
        navigate(entry, false);
        return;
    }
    // Opening a file takes the download right; without it nothing happens.
    if ((node.fileInfo.permission & FP_download) == 0) return;
    openFileNode(node);
}

// Asks in a dialog what to do with the file: 1 opens it, 2 downloads it, and other results do
// nothing. If the dialog cannot be created, the method ends there.
void TeamSpaceMgrImpl::openFileNode(const UIFileNode& node) {
    int result = 0;
    {
        // The block ends the dialog and the busy flag before the choice is carried out;
        // downloadNodes raises the flag again for itself.
        BusyScope hold(busy);
        OpenFileDbClickDialog dialog(userContext, node, isSupportOnlineOpen(node.fileInfo.name));
        if (dialog.Create(paintManager != nullptr ? paintManager->GetPaintWindow() : nullptr,
                          L"OpenFileDbClickDialog", 0x96C80000, WS_EX_WINDOWEDGE) == nullptr)
            return;
        dialog.CenterWindow();
        result = static_cast<int>(dialog.ShowModal());
    }
    if (result == 1) {
        // A cache folder of its own (owner-only, in the user's temporary folder), then the opener.
        openCloudFile(node);
    } else if (result == 2) {
        // A map with this one node, keyed by its id as selection is, so the file takes the same
        // way as a download of the selection.
        std::map<int64_t, UIFileNode> nodes = {{node.fileInfo.id, node}};
        downloadNodes(nodes);
    }
}

}  // namespace Vessa
