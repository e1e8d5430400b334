// The file commands of a team space's folder that open a dialog of the file or sharing pages or
// ask the server one thing: share links, versions, locks, security levels, online editing and
// the two commands for infected files; and the comparison of a file's security level with the
// user's own level in the team space.
#include <cwchar>
#include <memory>
#include <vector>

#include "cloudwire/model/TeamspaceNode.h"
#include "common/foundation/CLogAssist.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/ResultCodes.h"
#include "common/foundation/Utility.h"
#include "common/resources/Path.h"
#include "common/resources/SyncFileSystemMgr.h"
#include "common/resources/TeamspaceResMgr.h"
#include "common/resources/TrashResMgr.h"
#include "common/session/CredentialMgr.h"
#include "common/session/PathMgr.h"
#include "common/session/UserContext.h"
#include "common/session/UserInfoMgr.h"
#include "zivra/controls/CCustomListUI.h"
#include "zivra/controls/CTileLayoutListUI.h"
#include "zivra/controls/DragDialog.h"
#include "zivra/controls/PageRows.h"
#include "zivra/controls/PageText.h"
#include "zivra/pages/filedialogs/FileLockDialog.h"
#include "zivra/pages/filedialogs/FileSecurityDialog.h"
#include "zivra/pages/filedialogs/FileVersionDialog.h"
#include "zivra/pages/filedialogs/OnlineEditFrame.h"
#include "zivra/pages/opening/CloudFileOpening.h"
#include "zivra/pages/sharelinks/ShareLinkCountDialog.h"
#include "zivra/pages/teamspaces/TeamSpaceMgrImpl.h"
#include "zivra/pages/teamspaces/TeamSpacePageParts.h"
#include "zivra/ui_kit/UserConfig.h"

namespace Vessa {

namespace {

const char kModule[] = "TeamSpaceMgr";
// Members read per request of the security comparison.
const int32_t kMemberPage = 100;
const DWORD kDialogStyle = 0x96C80000;

using Entry = MyTeamSpaceFilesDirNode;

// A level text read as its rank; false when it holds no number.
bool rankOf(const std::string& text, long long& rank) {
    if (text.empty()) return false;
    char* end = nullptr;
    rank = std::strtoll(text.c_str(), &end, 10);
    return end != text.c_str();
}

// Runs a dialog window modally over the owner, centred; its modal result, or def when the window
// cannot be made.
template <class Dialog>
bool runDialog(Dialog& dialog, HWND owner, const wchar_t* name) {
    if (dialog.Create(owner, name, kDialogStyle, WS_EX_WINDOWEDGE) == nullptr) return false;
    dialog.CenterWindow();
    dialog.ShowModal();
    return true;
}

}  // namespace

// ---- security levels ----

int TeamSpaceMgrImpl::getSecretLevels(std::vector<SecurityItem>& levels) {
    UserInfoMgr* info = userContext != nullptr ? userContext->getUserInfoMgr() : nullptr;
    TeamspaceResMgr* spaces = userContext != nullptr ? userContext->getTeamspaceResMgr() : nullptr;
    if (info == nullptr || spaces == nullptr) return resultcode::kFailed;
    return spaces->getSecretLevel(info->getAccountId(), info->getEnterpriseId(), levels);
}

void TeamSpaceMgrImpl::resolveSecretLevels(int64_t fileLevelId) {
    std::vector<SecurityItem> levels;
    if (getSecretLevels(levels) != 0) return;
    for (const SecurityItem& level : levels) {
        if (memberLevelKnown && level.id == memberSecretLevelId) userLevelText = wstringToUtf8(level.level);
        if (level.id == fileLevelId) fileLevelText = wstringToUtf8(level.level);
    }
}

bool TeamSpaceMgrImpl::isfileSecretorTeamSecret(int64_t fileLevelId) {
    if (fileLevelId == 0) return false;
    // Each comparison starts afresh: nothing of an earlier team space or member list stands.
    members.clear();
    memberSecretLevelId = 0;
    memberLevelKnown = false;
    userLevelText.clear();
    fileLevelText.clear();
    const TeamspaceMembership& mine = shownMembership();
    TeamspaceResMgr* spaces = userContext != nullptr ? userContext->getTeamspaceResMgr() : nullptr;
    if (spaces == nullptr) return true;
    for (int64_t offset = 0;;) {
        std::list<TeamspaceMembership> page;
        int64_t total = 0;
        const int result = spaces->listTeamspaceMembers(
            page, total, mine.teamspace.id, "", TEAMSPACE_ROLE_ALL, offset, kMemberPage, "teamRole", "ASC");
        if (result != 0) {
            CLogAssist::WriteLog("Vessa::TeamSpaceMgrImpl::isfileSecretorTeamSecret", __LINE__, kModule,
                                 loglevel::kError, result, "listTeamspaceMembers failed.");
            return true;
        }
        const size_t got = page.size();
        members.splice(members.end(), page);
        offset += static_cast<int64_t>(got);
        if (got == 0 || offset >= total) break;
    }
    for (const TeamspaceMembership& member : members) {
        if (member.id != mine.id) continue;
        memberSecretLevelId = member.secretLevelId;
        memberLevelKnown = true;
        break;
    }
    // A level that cannot be learnt keeps the file out of reach.
    if (!memberLevelKnown) return true;
    resolveSecretLevels(fileLevelId);
    long long userRank = 0;
    long long fileRank = 0;
    if (!rankOf(userLevelText, userRank) || !rankOf(fileLevelText, fileRank)) return true;
    return userRank < fileRank;
}

// ---- share links ----

void TeamSpaceMgrImpl::createShareLink(DuiLib::TNotifyUI&) {
    if (history.empty() || currentEntry().isSpaceList()) return;
    const Entry& entry = currentEntry();
    CTeamspaceFileElementUI* element = nullptr;
    if (entry.viewMode == 0) {
        element = currentElement();
    } else {
        CCustomListUI* rows = entry.isSearch() ? searchRows : fileRows;
        const int hovered = rows != nullptr ? rows->GetCurEnter() : -1;
        if (rows != nullptr && hovered >= 0 && hovered < rows->GetCount())
            element = dynamic_cast<CTeamspaceFileElementUI*>(rows->GetItemAt(hovered));
        if (element == nullptr) element = currentElement();
    }
    if (element == nullptr) return;
    UIFileNode node = element->getFileNode();
    if (node.userContext == nullptr) node.userContext = entry.context;
    int forbidden = 0;
    if (getUserConfigValue<int>(L"SETTINGS", L"SecretOnOff", 0) == 1 && node.fileInfo.type == FILE_TYPE_DIR) {
        if (TeamspaceResMgr* spaces = userContext != nullptr ? userContext->getTeamspaceResMgr() : nullptr) {
            std::string operation = "publishLink";
            forbidden = spaces->checkNodeListOperation(ownerOfItem(node), {node.fileInfo.id}, operation);
            // A failure of any kind is no count.
            if (forbidden < 0) forbidden = 0;
        }
    }
    setUserConfigValue(L"SETTINGS", L"NoPermNumber", forbidden);
    {
        BusyScope hold(busy);
        showShareLinkCountDialog(paintManager, node.userContext, &node, true, false);
    }
    update();
}

void TeamSpaceMgrImpl::batchShareLinks() {
    setUserConfigValue(L"SETTINGS", L"NoPermNumber", 0);
    collectSelection();
    if (selection.empty()) return;
    std::vector<UIFileNode> nodes;
    int forbidden = 0;
    const bool secret = getUserConfigValue<int>(L"SETTINGS", L"SecretOnOff", 0) == 1;
    TeamspaceResMgr* spaces = userContext != nullptr ? userContext->getTeamspaceResMgr() : nullptr;
    for (const auto& item : selection) {
        nodes.push_back(item.second);
        if (!secret || spaces == nullptr || item.second.fileInfo.type != FILE_TYPE_DIR) continue;
        std::string operation = "publishLink";
        const int answer = spaces->checkNodeListOperation(ownerOfItem(item.second), {item.first}, operation);
        if (answer > 0) forbidden += answer;
    }
    setUserConfigValue(L"SETTINGS", L"NoPermNumber", forbidden);
    {
        BusyScope hold(busy);
        showShareLinkCountDialogForNodes(paintManager, userContext, nodes);
    }
    reloadFolder(currentEntry(), 0);
}

void TeamSpaceMgrImpl::onRowHover(DuiLib::TNotifyUI& msg) {
    if (fileRows == nullptr || fileRows->dragWindow() != nullptr) return;
    auto* row = dynamic_cast<CTeamspaceFileElementUI*>(msg.pSender);
    if (row == nullptr || fileRows->GetItemIndex(row) < 0) return;
    const FILE_DIR_INFO& item = row->getFileNode().fileInfo;
    DuiLib::CControlUI* area = row->FindSubControl(L"teamSpace_List_listOperation");
    DuiLib::CControlUI* link = row->FindSubControl(L"teamSpace_List_isShareLink");
    const bool mayLink = (item.permission & FP_publishLink) != 0 && !isInfected(item);
    if (msg.sType == L"mouseenter") {
        fileRows->setCurEnter(fileRows->GetItemIndex(row));
        if (history.empty() || fileRows->GetSelects().size() > 1 || area == nullptr || link == nullptr)
            return;
        link->SetEnabled(mayLink);
        link->SetVisible(mayLink);
        area->SetVisible(mayLink);
        return;
    }
    fileRows->setCurEnter(-1);
    if (area == nullptr || link == nullptr || !area->IsVisible()) return;
    const bool hasLink = (item.flags & FILE_DIR_INFO::FLAG_SHARELINK) != 0;
    if (hasLink && mayLink) {
        link->SetEnabled(true);
        return;
    }
    link->SetVisible(false);
    area->SetVisible(false);
}

// ---- versions ----

void TeamSpaceMgrImpl::showRowVersions(DuiLib::TNotifyUI& msg) {
    CTeamspaceFileElementUI* row = rowAbove<CTeamspaceFileElementUI>(msg.pSender);
    if (row == nullptr || history.empty()) return;
    {
        BusyScope hold(busy);
        FileVersionDialog dialog(currentEntry().context, row->getFileNode(), currentUser.cloudUserId);
        runDialog(dialog, paintManager != nullptr ? paintManager->GetPaintWindow() : nullptr,
                  L"FileVersionDialog");
    }
    reloadFolder(currentEntry(), 0);
}

void TeamSpaceMgrImpl::showVersions(DuiLib::TNotifyUI&) {
    collectSelection();
    if (selection.empty()) return;
    BusyScope hold(busy);
    FileVersionDialog dialog(userContext, selection.begin()->second, currentUser.cloudUserId);
    runDialog(dialog, paintManager != nullptr ? paintManager->GetPaintWindow() : nullptr,
              L"FileVersionDialog");
}

void TeamSpaceMgrImpl::showVersionsFromMenu() {
    if (selection.size() != 1 || history.empty()) return;
    BusyScope hold(busy);
    FileVersionDialog dialog(currentEntry().context, selection.begin()->second, currentUser.cloudUserId);
    runDialog(dialog, paintManager != nullptr ? paintManager->GetPaintWindow() : nullptr,
              L"FileVersionDialog");
}

// ---- locks ----

void TeamSpaceMgrImpl::lockFromMenu() {
    if (selection.size() != 1 || history.empty()) return;
    int result = 0;
    {
        BusyScope hold(busy);
        FileLockDialog dialog(currentEntry().context, selection.begin()->second.fileInfo);
        if (!runDialog(dialog, paintManager != nullptr ? paintManager->GetPaintWindow() : nullptr,
                       L"FileLockDialog"))
            return;
        result = dialog.lockResult;
    }
    if (result == 1) {
        update();
        showStrip(paintManager, 0, L"msg_locked_succeed");
    } else if (result == resultcode::kOperationHoldsFile) {
        showStrip(paintManager, 4, L"msg_file_editing");
    }
}

void TeamSpaceMgrImpl::unlockFromMenu() {
    if (selection.size() != 1 || history.empty()) return;
    const UIFileNode& node = selection.begin()->second;
    TeamspaceResMgr* spaces = userContext != nullptr ? userContext->getTeamspaceResMgr() : nullptr;
    const int result = spaces != nullptr
                           ? spaces->unLockedfile(ownerOfItem(node), node.fileInfo.parent, node.fileInfo.id)
                           : -1;
    if (result == 1) {
        update();
        showStrip(paintManager, 0, L"msg_unlocked_succeed");
    } else {
        reloadFolder(currentEntry(), 0);
    }
}

void TeamSpaceMgrImpl::askUnlockFromMenu() {
    if (selection.size() != 1 || history.empty()) return;
    int result = 0;
    {
        BusyScope hold(busy);
        FileApplyLockDialog dialog(currentEntry().context, selection.begin()->second.fileInfo);
        if (!runDialog(dialog, paintManager != nullptr ? paintManager->GetPaintWindow() : nullptr,
                       L"FileLockDialog"))
            return;
        result = dialog.lockResult;
    }
    if (result == 1) {
        showStrip(paintManager, 0, L"msg_applyunlocked_succeed");
    } else if (result == -1) {
        showStrip(paintManager, 3, L"msg_applyunlocked_repeat");
    }
}

// ---- security level ----

void TeamSpaceMgrImpl::securityLevelFromMenu() {
    if (selection.size() != 1 || history.empty()) return;
    int result = 1;
    {
        BusyScope hold(busy);
        FileSecurityDialog dialog(currentEntry().context, shownMembership(),
                                  selection.begin()->second.fileInfo);
        if (!runDialog(dialog, paintManager != nullptr ? paintManager->GetPaintWindow() : nullptr,
                       L"FileSecurityDialog"))
            return;
        result = dialog.securityResult;
    }
    if (result == 0) {
        update();
        showStrip(paintManager, 0, L"msg_secret_succeed");
    } else if (result == resultcode::kOperationHoldsFile) {
        showStrip(paintManager, 4, L"msg_file_editing");
    }
}

// ---- online editing ----

void TeamSpaceMgrImpl::editInBrowserFromMenu() {
    if (selection.size() != 1 || history.empty() || userContext == nullptr) return;
    if (lockState == 1 && askModal(notices, busy, 0, 3, L"msg_warning_title", L"msg_lockedfile_notice"))
        return;
    const UIFileNode& node = selection.begin()->second;
    SyncFileSystemMgr* files = userContext->getSyncFileSystemMgr();
    PathMgr* paths = userContext->getPathMgr();
    UserInfoMgr* info = userContext->getUserInfoMgr();
    CredentialMgr* credentials = userContext->getCredentialMgr();
    if (files == nullptr || paths == nullptr || info == nullptr || credentials == nullptr) return;
    Path file = paths->makePath();
    file.id = node.fileInfo.id;
    file.ownerId = ownerOfItem(node);
    file.name = node.fileInfo.name;
    file.type = FILE_TYPE_FILE;
    std::wstring address;
    std::wstring message;
    const int result =
        files->getOnLineEditUrl(file, 0, info->getCloudUserId(), wstringToUtf8(info->getDisplayName()),
                                credentials->getToken().token, address, message);
    // The address carries what opens the file: it is never logged, and opened only when it is
    // https on the configured server's host without a credential in it.
    if (result == 0 && !address.empty()) {
        openOnlineAddress(userContext, address);
    } else if (result == resultcode::kOperationHoldsFile) {
        showStrip(paintManager, 4, L"msg_file_editing");
    } else if (result == -1032) {
        showStrip(paintManager, 4, L"msg_cobweb_failed");
    }
}

// The online viewer, in preview mode, over the list of the page.
void TeamSpaceMgrImpl::editInWindowFromMenu() {
    if (selection.size() != 1 || history.empty()) return;
    const UIFileNode& node = selection.begin()->second;
    UserContext* context = node.userContext != nullptr ? node.userContext : currentEntry().context;
    PathMgr* paths = context != nullptr ? context->getPathMgr() : nullptr;
    if (paths == nullptr) return;
    Path file = paths->makePath();
    file.id = node.fileInfo.id;
    file.parentId = node.fileInfo.parent;
    file.ownerId = ownerOfItem(node);
    file.name = node.fileInfo.name;
    file.type = FILE_TYPE_FILE;
    HWND mainWindow = paintManager != nullptr ? paintManager->GetPaintWindow() : nullptr;
    const RECT area = screenPlaceOf(shownFileView());
    BusyScope hold(busy);
    auto frame = std::make_unique<COnlineEditFrame>(mainWindow, context, file, 0, area);
    if (frame->GetHWND() != nullptr && IsWindow(frame->GetHWND())) frame->ShowModal();
}

// ---- infected files ----

void TeamSpaceMgrImpl::deleteInfectedFiles(DuiLib::TNotifyUI&) {
    collectSelection();
    if (selection.empty() || history.empty()) return;
    if (!askModal(notices, busy, 1, 2, L"msg_delConfirm_tile", L"msg_delvirusfile_notice")) return;
    std::vector<int64_t> ids;
    for (const auto& item : selection)
        if (item.first >= 0) ids.push_back(item.first);
    TrashResMgr* trash = userContext != nullptr ? userContext->getTrashResMgr() : nullptr;
    const int64_t owner = ownerOfItem(selection.rbegin()->second);
    const int result = trash != nullptr ? trash->deleteTrashFileBatch(owner, ids) : resultcode::kFailed;
    if (result == resultcode::kOk) {
        reloadFolder(currentEntry(), 0);
        showStrip(paintManager, 0, L"msg_trash_deletebatch_succeed");
    } else {
        showStrip(paintManager, 4, L"msg_trash_deletebatch_failed");
    }
}

void TeamSpaceMgrImpl::recoverInfectedFile(DuiLib::TNotifyUI&) {
    collectSelection();
    if (selection.size() != 1 || userContext == nullptr) return;
    if (!askModal(notices, busy, 1, 2, L"msg_delConfirm_tile", L"msg_recovervirusfile_notice")) return;
    TrashResMgr* trash = userContext->getTrashResMgr();
    UserInfoMgr* info = userContext->getUserInfoMgr();
    if (trash == nullptr || info == nullptr) return;
    const UIFileNode& node = selection.begin()->second;
    std::wstring name = node.fileInfo.name;
    std::wstring displayName = info->getDisplayName();
    const int result =
        trash->recoverVirusFile(ownerOfItem(node), {node.fileInfo.id}, name, displayName, info->getUserId());
    if (result == 0 || result == -1)
        askModal(notices, busy, 0, 1, L"msg_message_title", L"msg_recovervirusfile");
}

}  // namespace Vessa
