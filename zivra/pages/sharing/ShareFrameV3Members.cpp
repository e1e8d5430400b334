// The share dialog's member list: one row per user or group the node is shared with, role
// changes of one row or of the checked rows, and removal of one member or of the checked ones.
#include <algorithm>

#include "common/foundation/CLogAssist.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/Utility.h"
#include "common/resources/ShareResMgr.h"
#include "common/resources/TeamspaceResMgr.h"
#include "common/session/UserContext.h"
#include "zivra/controls/NoticeFrame.h"
#include "zivra/controls/NoticeMgr.h"
#include "zivra/controls/PageRows.h"
#include "zivra/pages/sharing/ShareFrameCommon.h"
#include "zivra/pages/sharing/ShareFrameV3.h"
#include "zivra/ui_kit/CommonLoadingFrame.h"
#include "zivra/ui_kit/InstallPath.h"
#include "zivra/ui_kit/LanguageHelper.h"

using namespace DuiLib;

namespace Vessa {

using sharedialog::findInRow;
using sharedialog::setTextAndTip;
using sharedialog::showRoleLabel;

namespace {

// Passed as the module name to each WriteLog call here, so that failures of listing, role changes
// and removals are logged under one name.
constexpr char kModule[] = "ShareFrame";

// Erases one occurrence at most and leaves the order of the rest alone: from 5, 7, 5 the id 5
// leaves 7, 5. An id that is not in the list changes nothing.
void removeFirst(std::vector<int64_t>& ids, int64_t id) {
    auto it = std::find(ids.begin(), ids.end(), id);
    if (it != ids.end()) ids.erase(it);
}

}  // namespace

// Climbs exactly four parents from the control that raised the event. The count mirrors how deep
// the buttons and the check box sit in the row's skin, so a layer added there must be matched
// here. A null sender or too short a chain gives null, and callers still test the class of what
// comes back.
CControlUI* ShareFrameV3::rowOfSender(CControlUI* sender) {
    CControlUI* at = sender;
    for (int level = 0; level < 4 && at != nullptr; ++level) at = at->GetParent();
    return at;
}

// Rebuilds the whole list from the server's answer, and with it sharedIds and the two checked
// lists that the other handlers work on. Role changes of checked rows, removals, new shares and
// invitations end here instead of patching single rows. The old rows are destroyed, so a caller
// must not use a row pointer after this call.
void ShareFrameV3::loadSharedUsersList(bool fromSelectAll) {
    if (sharedUsersList == nullptr) return;
    std::vector<ShareNode> members;
    ShareResMgr* shares = userContext != nullptr ? userContext->getShareResMgr() : nullptr;
    // Without a share manager the result is -1 and takes the same path as a refused request.
    // Either way the failure is logged and the rebuild goes on with whatever members holds, so an
    // empty answer leaves an empty list.
    const int32_t result = shares != nullptr ? shares->listShareMember(fileNode.fileInfo.id, members) : -1;
    if (result != 0) {
        CLogAssist::WriteLog("Vessa::ShareFrameV3::loadSharedUsersList", __LINE__, kModule, loglevel::kError,
                             result, "listShareMember failed.");
    }
    // The rows and the three id lists are emptied together, since the loop below fills them side
    // by side. An id kept from the old rows would let a later role change or removal reach a
    // member who no longer looks checked.
    sharedUsersList->RemoveAll();
    sharedIds.clear();
    checkedUserIds.clear();
    checkedGroupIds.clear();

    // The select-all click is about to change the box: the rows take the state it goes to.
    const bool rowChecked = fromSelectAll && selectAllCheck != nullptr && !selectAllCheck->GetCheck();
    // With accounts switched off the account heading goes, and the permission heading gets new
    // padding to suit the remaining columns. The rows hide their own account cells further down,
    // so both places have to agree on accountOnOff.
    if (accountOnOff == 0 && accountTitle != nullptr && permissionTitle != nullptr) {
        accountTitle->SetVisible(false);
        permissionTitle->SetPadding(RECT{90, 8, 0, 4});
    }
    const std::wstring installPath = getInstallPath();
    // One builder serves the whole loop. The first Create parses the skin file, and the shorter
    // overload then builds further rows from the markup already parsed, which spares reading the
    // file once per member.
    CDialogBuilder builder;
    bool firstRow = true;
    for (const ShareNode& member : members) {
        CControlUI* built = firstRow
                                ? builder.Create(L"shareFrameListItemEx.xml", nullptr, this, &m_PaintManager)
                                : builder.Create(this, &m_PaintManager);
        firstRow = false;
        // The cast fails when the skin's root is not the expected row class, or when nothing was
        // built. Deleting null is harmless, so both cases share one branch, and the loop goes on
        // with the next member.
        auto* row = dynamic_cast<ShareFrameListContainerElement*>(built);
        if (row == nullptr) {
            delete built;
            continue;
        }
        // The row carries its own copy of the member. The click handlers read id, type and role
        // from it and need no index into the members vector, which is gone when this method
        // returns.
        row->shareNode = member;
        auto* check = dynamic_cast<CCheckBoxUI*>(findInRow(row, L"shareFrame_Item_check"));
        if (check == nullptr) {
            delete row;
            return;
        }
        // The second argument keeps the box from raising its change event while the list is being
        // filled. The id is entered in the checked lists by the lines below instead.
        check->SetCheck(rowChecked, false);
        if (check->GetCheck()) {
            if (member.sharedUserType == "user") checkedUserIds.push_back(member.sharedUserId);
            if (member.sharedUserType == "group") checkedGroupIds.push_back(member.sharedUserId);
        }
        // Users and groups go into this one list whatever their type, checked or not. The search
        // and the invitation compare against it to recognise someone who already has access.
        sharedIds.push_back(member.sharedUserId);

        if (CControlUI* icon = findInRow(row, L"shareFrame_item_icon")) {
            if (member.sharedUserType == "user")
                icon->SetBkImage((installPath + L"skin\\Image\\ic_popup_share_person.png").c_str());
            else if (member.sharedUserType == "group")
                icon->SetBkImage((installPath + L"skin\\IMage\\ic_popup_share_group.png").c_str());
            else
                icon->SetBkImage(L"");
        }
        setTextAndTip(findInRow(row, L"shareFrame_userName"), utf8ToWString(member.sharedUserName));
        CControlUI* accountLayout = findInRow(row, L"shareFrame_accountlayout");
        CControlUI* account = findInRow(row, L"shareFrame_account");
        // Text and visibility are set in both branches because the cell may start in either state
        // in the skin. The layout and the label are tested separately, so a skin with just one of
        // them still works.
        if (accountOnOff != 0) {
            setTextAndTip(account, utf8ToWString(member.sharedUserLoginName));
            if (accountLayout != nullptr) accountLayout->SetVisible(true);
            if (account != nullptr) account->SetVisible(true);
        } else {
            if (accountLayout != nullptr) accountLayout->SetVisible(false);
            if (account != nullptr) account->SetVisible(false);
        }
        setTextAndTip(findInRow(row, L"shareFrame_userNamePath"),
                      member.departName.empty() ? LanguageHelper().getCommonText(L"comment_deptpath_name")
                                                : utf8ToWString(member.departName));
        CControlUI* scaleButton = findInRow(row, L"shareFrame_scale_button");
        auto* combo = dynamic_cast<CComboUI*>(findInRow(row, L"shareFrame_item_combo"));
        if (scaleButton == nullptr || combo == nullptr) {
            delete row;
            return;
        }
        // The combo offers the roles to choose from, while the button next to it shows the role in
        // force. ChangeRolecomboItem later uses the combo's index to look into roleNames, so the
        // entries must stand in that same order.
        fillItemRoles(combo);
        showRoleLabel(scaleButton, roleLabel(member.roleName));
        // The list owns the row once Add succeeds. When Add refuses, the row still belongs to this
        // loop and has to be freed here.
        if (!sharedUsersList->Add(row)) {
            CLogAssist::WriteLog("Vessa::ShareFrameV3::loadSharedUsersList", __LINE__, kModule,
                                 loglevel::kError, -1, "add node failed.");
            delete row;
        }
    }
}

// Keeps the checked lists in step with one row's box. The handler runs before the box toggles, so
// an unchecked box means the row is being checked: its id is added, and in the opposite case
// removed. A member that is neither user nor group is not recorded.
void ShareFrameV3::onItemCheckClick(TNotifyUI& msg) {
    auto* row = dynamic_cast<ShareFrameListContainerElement*>(rowOfSender(msg.pSender));
    if (row == nullptr) return;
    auto* check = dynamic_cast<CCheckBoxUI*>(findInRow(row, L"shareFrame_Item_check"));
    if (check == nullptr) return;
    const ShareNode& member = row->shareNode;
    if (!check->GetCheck()) {
        if (member.sharedUserType == "group")
            checkedGroupIds.push_back(member.sharedUserId);
        else if (member.sharedUserType == "user")
            checkedUserIds.push_back(member.sharedUserId);
        return;
    }
    // The id is looked for among the users first, and the groups are tried when it is not found
    // there. An id in neither list leaves both as they were.
    auto inUsers = std::find(checkedUserIds.begin(), checkedUserIds.end(), member.sharedUserId);
    if (inUsers != checkedUserIds.end())
        checkedUserIds.erase(inUsers);
    else
        removeFirst(checkedGroupIds, member.sharedUserId);
}

// Applies the role picked in one row's combo to that row's member alone. The label changes after
// the server has accepted the role, and the list is not reloaded, so the checks on other rows
// survive.
void ShareFrameV3::ChangeRolecomboItem(TNotifyUI& msg) {
    auto* row = dynamic_cast<ShareFrameListContainerElement*>(rowOfSender(msg.pSender));
    if (row == nullptr || msg.pSender == nullptr) return;
    CControlUI* scaleButton = findInRow(msg.pSender->GetParent(), L"shareFrame_scale_button");
    if (scaleButton == nullptr) return;
    // A copy, so the request does not depend on the row staying as it is.
    const ShareNode member = row->shareNode;
    auto* combo = dynamic_cast<CComboUI*>(findInRow(row, L"shareFrame_item_combo"));
    if (combo == nullptr) return;
    const int selected = combo->GetCurSel();
    // The index is checked against roleNames before use. With four roles, index 3 gives the last
    // one, while -1 (nothing selected) and 4 both fall back to "previewer".
    const std::string role = selected >= 0 && selected < static_cast<int>(roleNames.size())
                                 ? roleNames[static_cast<size_t>(selected)]
                                 : std::string("previewer");
    TeamspaceResMgr* teams = userContext != nullptr ? userContext->getTeamspaceResMgr() : nullptr;
    // The call takes a list of ids, so the single member is wrapped in one. A missing manager
    // counts as failure -1, and the label then keeps its old text.
    const int32_t result = teams != nullptr
                               ? teams->editRoleName(fileNode.fileInfo.ownedBy, fileNode.fileInfo.id,
                                                     {member.sharedUserId}, role)
                               : -1;
    if (result != 0) {
        CLogAssist::WriteLog("Vessa::ShareFrameV3::ChangeRolecomboItem", __LINE__, kModule, loglevel::kError,
                             result, "upDataShareUserRole failed.");
    } else {
        // A refused change keeps the role the server still holds.
        showRoleLabel(scaleButton, roleLabel(role));
    }
    // Cleared, so that choosing the same role again is a new selection.
    combo->SelectItem(-1, false, false);
}

// Gives the role chosen in the dialog's own combo to the checked rows. Users and groups are sent
// as two requests, because the checked ids are kept in separate lists, and either request is left
// out when its list is empty.
void ShareFrameV3::upDataShareUserRole() {
    const int selected = roleCombo != nullptr ? roleCombo->GetCurSel() : -1;
    const std::string role = selected >= 0 && selected < static_cast<int>(roleNames.size())
                                 ? roleNames[static_cast<size_t>(selected)]
                                 : std::string("previewer");
    if (checkedUserIds.empty() && checkedGroupIds.empty()) {
        showMessage(kNoticeFailure, kShowModeless, L"msg_share_delete_allow");
        return;
    }
    TeamspaceResMgr* teams = userContext != nullptr ? userContext->getTeamspaceResMgr() : nullptr;
    // Starting from 0 cannot report a success that did not happen: the check above guarantees that
    // one list has ids, so with a manager at least one request follows.
    int32_t result = teams != nullptr ? 0 : -1;
    if (teams != nullptr && !checkedUserIds.empty())
        result = teams->editRoleName(fileNode.fileInfo.ownedBy, fileNode.fileInfo.id, checkedUserIds, role);
    // A failure of the users' change stays the result when the groups' change succeeds.
    if (teams != nullptr && !checkedGroupIds.empty()) {
        // A failed groups' change replaces the earlier result. If the users' change returns 5 and
        // the groups' change 7, the log shows 7; with 5 and 0 it shows 5.
        const int32_t groups =
            teams->editRoleName(fileNode.fileInfo.ownedBy, fileNode.fileInfo.id, checkedGroupIds, role);
        if (groups != 0) result = groups;
    }
    if (result != 0) {
        CLogAssist::WriteLog("Vessa::ShareFrameV3::upDataShareUserRole", __LINE__, kModule, loglevel::kError,
                             result, "upDataShareUserRole failed.");
    }
    // Reloaded after failure too, since one of the two requests may have gone through. The rows
    // then show the roles the server holds, and their checks are cleared.
    loadSharedUsersList(false);
}

// Removes the member whose row was clicked, after confirmation. If that row was the last one, the
// share itself is cancelled as well.
void ShareFrameV3::deleteShareUserList(TNotifyUI& msg) {
    auto* row = dynamic_cast<ShareFrameListContainerElement*>(rowOfSender(msg.pSender));
    if (row == nullptr) return;
    // Id, type and role are taken from the row before the confirmation opens, so the request does
    // not depend on the row after that.
    const ShareNode member = row->shareNode;
    ShareNodeEx gone;
    gone.sharedUserId = member.sharedUserId;
    gone.type = member.sharedUserType;
    gone.roleName = member.roleName;
    // Written before the question is put, so the entry records a request to remove and appears
    // even when the user declines.
    CLogAssist::WriteLog("Vessa::ShareFrameV3::deleteShareUserList", __LINE__, kModule, loglevel::kEvent, 0,
                         "sharedUserId:%lld, sharedUserType:%s, roleName:%s",
                         static_cast<long long>(gone.sharedUserId), gone.type.c_str(), gone.roleName.c_str());
    if (!confirmRemoval()) return;
    ShareResMgr* shares = userContext != nullptr ? userContext->getShareResMgr() : nullptr;
    // A missing manager gives -1 and leaves through the failure branch. Past that branch shares is
    // known to be set, which the cancelShare call relies on.
    const int32_t result = shares != nullptr ? shares->delShareMember(fileNode.fileInfo.id, gone) : -1;
    if (result != 0) {
        showStrip(kNoticeFailure, L"msg_share_delete_failed");
        return;
    }
    showStrip(kNoticeSuccess, L"msg_trash_deletebatch_succeed");
    // The member just removed was the last one: the node is no longer shared at all.
    if (sharedUsersList != nullptr && sharedUsersList->GetCount() == 1)
        shares->cancelShare(fileNode.fileInfo.id);
    // Has to follow the count above. Until this call the list still contains the removed member's
    // row, so a count of 1 means nobody is left; after a reload the same state would count 0.
    loadSharedUsersList(false);
}

// Removes the checked users and groups in one go. The requests run as a job behind a loading
// window, and the outcome is handled here once that window returns.
void ShareFrameV3::deleteCheckedMembers() {
    if (checkedUserIds.empty() && checkedGroupIds.empty()) {
        showMessage(kNoticeFailure, kShowModeless, L"msg_share_delete_allow");
        return;
    }
    if (!confirmRemoval()) return;
    ShareResMgr* shares = userContext != nullptr ? userContext->getShareResMgr() : nullptr;
    const int64_t ownerId = fileNode.fileInfo.ownedBy;
    const int64_t nodeId = fileNode.fileInfo.id;
    // The checked lists are members of the dialog and change with each click or reload. The job
    // gets copies, so what it sends is fixed at this point.
    const std::vector<int64_t> users = checkedUserIds;
    const std::vector<int64_t> groups = checkedGroupIds;
    // Stays -1 when the job leaves early for want of a manager, so that case is reported as a
    // failure.
    int32_t result = -1;
    // The job reads only its own copies and writes only the result.
    auto deleteCheckedMembersJob = [shares, ownerId, nodeId, users, groups, &result] {
        if (shares == nullptr) return;
        int32_t failed = 0;
        // The users' request is sent even if the groups' request failed. Either failure turns the
        // whole result into -1, and an empty list sends no request and cannot fail.
        if (!groups.empty() && shares->deleteSharedUser(ownerId, nodeId, groups, "group") != 0) failed = -1;
        if (!users.empty() && shares->deleteSharedUser(ownerId, nodeId, users, "user") != 0) failed = -1;
        result = failed;
    };
    // The job writes to the local result through a reference, and result is read on the next line.
    // Both need create to return no earlier than the end of the job.
    CommonLoadingFrame::create(skinFolder(), GetHWND(), deleteCheckedMembersJob);
    if (result == 0) {
        showStrip(kNoticeSuccess, L"msg_trash_deletebatch_succeed");
        loadSharedUsersList(false);
    } else {
        showStrip(kNoticeFailure, L"msg_share_delete_failed");
    }
}

}  // namespace Vessa
