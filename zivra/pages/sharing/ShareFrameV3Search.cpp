// The share dialog's search: groups and directory users found by name under the search area; a
// click on one shares the node with it at once.
#include <algorithm>

#include "common/foundation/Utility.h"
#include "common/resources/ShareResMgr.h"
#include "common/resources/TeamspaceResMgr.h"
#include "common/session/NotifyMgr.h"
#include "common/session/NotifyMsg.h"
#include "common/session/UserContext.h"
#include "common/session/UserInfoMgr.h"
#include "platform/dui/HtmlEscape.h"
#include "zivra/controls/InputControls.h"
#include "zivra/controls/NoticeMgr.h"
#include "zivra/controls/PageRows.h"
#include "zivra/pages/sharing/ShareFrameCommon.h"
#include "zivra/pages/sharing/ShareFrameV3.h"
#include "zivra/ui_kit/CommonLoadingFrame.h"
#include "zivra/ui_kit/LanguageHelper.h"

using namespace DuiLib;

namespace Vessa {

using sharedialog::departmentShown;
using sharedialog::escapedText;
using sharedialog::findInRow;
using sharedialog::setTextAndTip;

namespace {


}  // namespace

// Runs one search from the text field. The order matters: the group step empties the result list
// before adding its rows, the user step appends to it, and the list is shown last. Swapping the
// first two would wipe the users just found.
void ShareFrameV3::searchMembers() {
    if (searchText == nullptr) return;
    const std::wstring text = searchText->GetText().GetData();
    // The field may hold its hint text in place of input. That text is compared in the current
    // language and treated like an empty field.
    if (text.empty() || text == LanguageHelper().getCommonText(L"comment_addmember_teamspace")) return;
    // Spaces at the end are cut and those at the front or inside stay: "ann lee  " is searched as
    // "ann lee".
    std::wstring keyword = text;
    while (!keyword.empty() && keyword.back() == L' ') keyword.pop_back();
    searchGroupCandidates(keyword);
    searchUserCandidates(keyword);
    showCandidates();
}

// Fetches matching groups sorted by name and starts the result list afresh with them. A single
// page is asked for, so at most the first 100 matches are offered.
void ShareFrameV3::searchGroupCandidates(const std::wstring& keyword) {
    PageParam page;
    page.offset = 0;
    page.limit = 100;
    page.order.push_back(OrderParam("name", "ASC"));
    int64_t total = 0;
    std::vector<UserGroupNodeInfo> memberships;
    ShareResMgr* shares = userContext != nullptr ? userContext->getShareResMgr() : nullptr;
    if (shares != nullptr)
        shares->getGroupListUser(userContext->id.id, page, wstringToUtf8(keyword), "private", "true", total,
                                 memberships);
    // Cleared even when there is no share manager or no match, so rows of the previous search do
    // not remain under the new keyword.
    if (resultList != nullptr) resultList->RemoveAll();
    for (const UserGroupNodeInfo& membership : memberships) addGroupCandidate(membership.group);
}

// Appends the directory users after the groups already listed. The notice depends on the users
// alone, so it can appear while groups were found, and those groups stay in the list.
void ShareFrameV3::searchUserCandidates(const std::wstring& keyword) {
    std::vector<TeamMemberlist> users;
    TeamspaceResMgr* teams = userContext != nullptr ? userContext->getTeamspaceResMgr() : nullptr;
    if (teams != nullptr) teams->searchUsers(wstringToUtf8(keyword), users);
    if (!users.empty()) {
        for (const TeamMemberlist& user : users) addUserCandidate(user);
        return;
    }
    showMessage(kNoticeWarning, kShowModeless, L"msg_share_not_search_valid_user");
}

void ShareFrameV3::showCandidates() { sharedialog::showResultsBelow(resultList, searchLayout); }

// Builds one candidate row from the named skin, or returns null if the skin's root is of another
// class; that control is freed here. The caller owns the returned row until a list has accepted
// it.
ShareFrameListContainerElement* ShareFrameV3::buildRow(const wchar_t* skin) {
    CDialogBuilder builder;
    CControlUI* built = builder.Create(skin, nullptr, this, &m_PaintManager);
    auto* row = dynamic_cast<ShareFrameListContainerElement*>(built);
    if (row == nullptr) delete built;
    return row;
}

void ShareFrameV3::addGroupCandidate(const GroupNode& group) {
    ShareFrameListContainerElement* row = buildRow(L"shareFrameTeamListUserItem.xml");
    if (row == nullptr) return;
    // The group's data goes into memberItem and shareUserInfo is not filled. onSearchItemClick
    // tells the two kinds of row apart by which of them has an id.
    row->memberItem.id = group.id;
    row->memberItem.name = utf8ToWString(group.name);
    row->memberItem.description = utf8ToWString(group.description);
    row->memberItem.ownerId = group.ownedBy;
    row->memberItem.value1 = group.accountId;
    row->memberItem.value2 = group.maxMembers;
    row->memberItem.value3 = group.createdAt;
    row->memberItem.value4 = group.modifiedAt;
    sharedialog::showGroupCandidate(row, group);
    // A missing list and a refused Add are handled alike: nobody has taken the row, so it is
    // freed.
    if (resultList == nullptr || !resultList->Add(row)) delete row;
}

// Adds one person to the results. The details needed for sharing go into shareUserInfo, and the
// visible text is put together according to accountOnOff and phoneOnOff.
void ShareFrameV3::addUserCandidate(const TeamMemberlist& user) {
    ShareFrameListContainerElement* row = buildRow(L"shareFrameTeamListUserItem.xml");
    if (row == nullptr) return;
    row->shareUserInfo.id = user.cloudUserId;
    row->shareUserInfo.name = user.name;
    row->shareUserInfo.loginName = user.loginName;
    row->shareUserInfo.email = user.email;
    row->shareUserInfo.department = user.orgName;

    // Two versions of the text grow side by side. The label uses markup for fonts and therefore
    // needs its values escaped, or a brace in a name could be read as a tag; the tooltip is plain
    // text and takes them as they are.
    std::wstring label = L"{b}{f 13}" + escapedText(user.name) + L"{/f}{/b}";
    std::wstring tip = utf8ToWString(user.name);
    const std::wstring mobile = utf8ToWString(user.mobile);
    const std::wstring login = utf8ToWString(user.loginName);
    // Both switches on gives "Ann(ann01/555)", or "Ann(555)" without a login name. The account
    // switch alone gives "Ann(ann01)", the phone switch alone "Ann(555)", and neither gives "Ann".
    if (accountOnOff != 1) {
        if (phoneOnOff != 0) {
            label += L"{f 12}(" + escapedText(user.mobile) + L")" + L"{/f}";
            tip += L"(" + mobile + L")";
        }
    } else if (phoneOnOff == 1) {
        // The text for a missing phone is used when both switches are on. With phones alone
        // switched on, the number goes in as it is.
        const std::wstring phone =
            mobile.empty() ? LanguageHelper().getCommonText(L"comment_no_phone") : mobile;
        const std::wstring phoneHtml = dui::escapeHtmlText(phone);
        if (user.loginName.empty()) {
            label += L"{f 12}(" + phoneHtml + L")" + L"{/f}";
            tip += L"(" + phone + L")";
        } else {
            label += L"{f 12}(" + escapedText(user.loginName) + L"/" + phoneHtml + L")" + L"{/f}";
            tip += L"(" + login + L"/" + phone + L")";
        }
    } else {
        label += L"{f 12}(" + escapedText(user.loginName) + L")" + L"{/f}";
        tip += L"(" + login + L")";
    }
    if (auto* name = dynamic_cast<CLabelUI*>(findInRow(row, L"shareFrame_Team_user"))) {
        // Markup is turned on before the text is set, so the label reads the tags as formatting
        // and does not print them.
        name->SetShowHtml(true);
        name->SetText(label.c_str());
        name->SetToolTip(tip.c_str());
    }
    setTextAndTip(findInRow(row, L"shareFrame_Team_itemUser_dept"),
                  utf8ToWString(departmentShown(user.orgName)));
    setTextAndTip(findInRow(row, L"shareFrame_Team_itemUser_email"), utf8ToWString(user.email));
    // Frees the row if no list took it, as addGroupCandidate does.
    if (resultList == nullptr || !resultList->Add(row)) delete row;
}

// Empties the field and hides the results and the clear button. The rows stay in the hidden list
// until the next search removes them.
void ShareFrameV3::clearSearch() {
    if (searchText != nullptr) searchText->setSearchText(L"");
    if (resultList != nullptr) resultList->SetVisible(false);
    if (clearButton != nullptr) clearButton->SetVisible(false);
}

// Looks at the text of the control that sent the event: the button is shown as soon as there is
// something to clear and hidden again once the field is empty.
void ShareFrameV3::updateClearButton(TNotifyUI& msg) {
    if (clearButton == nullptr || msg.pSender == nullptr) return;
    clearButton->SetVisible(!msg.pSender->GetText().IsEmpty());
}

// Shares the node with the clicked candidate straight away. The sender must be the row itself, so
// no climb through parents is needed. A user id is tried first, then a group id, and each goes
// through collectShareTargets into the lists that shareToTargets sends.
void ShareFrameV3::onSearchItemClick(TNotifyUI& msg) {
    auto* row = dynamic_cast<ShareFrameListContainerElement*>(msg.pSender);
    if (row == nullptr) return;
    const int64_t userId = row->shareUserInfo.id;
    // sharedIds was filled by the last load of the member list, so someone added a moment ago is
    // recognised because shareToTargets reloads it.
    if (std::find(sharedIds.begin(), sharedIds.end(), userId) != sharedIds.end()) {
        showMessage(kNoticeFailure, kShowModal, L"msg_share_has_shared");
        return;
    }
    if (userId != 0) {
        // True means the user picked themselves and has already been told, so nothing is sent.
        if (collectShareTargets({row->shareUserInfo}, {})) return;
        shareToTargets();
        return;
    }
    if (row->memberItem.id != 0) {
        // The answer can be ignored here: true comes from the loop over users, and none are
        // passed.
        collectShareTargets({}, {row->memberItem});
        shareToTargets();
        return;
    }
    // Reached when the row has neither id. Nothing was collected, so with empty lists
    // shareToTargets shows its warning and sends no request.
    shareToTargets();
}

// Appends to the pending users and groups and returns true if the signed-in user is among them,
// after showing the notice. The caller must not send in that case.
bool ShareFrameV3::collectShareTargets(const std::vector<ShareUserInfo>& users,
                                       const std::vector<ShareMemberItem>& groups) {
    UserInfoMgr* account = userContext != nullptr ? userContext->getUserInfoMgr() : nullptr;
    // Without an account this is 0. The test for a non-zero id below keeps a user without an id
    // from being taken for the signed-in one.
    const int64_t me = account != nullptr ? account->getCloudUserId() : 0;
    for (const ShareUserInfo& user : users) {
        // Recognised by cloud user id: a colleague may carry the same display name.
        if (user.id != 0 && user.id == me) {
            showMessage(kNoticeFailure, kShowModal, L"msg_share_not_share_myself");
            return true;
        }
        chosenUsers.push_back(user);
    }
    chosenGroups.insert(chosenGroups.end(), groups.begin(), groups.end());
    return false;
}

// Turns the pending users and groups into one list of entries, sends it as a job behind a loading
// window and, on success, brings the dialog up to date. The pending lists are used up whatever the
// outcome.
void ShareFrameV3::shareToTargets() {
    if (chosenUsers.empty() && chosenGroups.empty()) {
        showMessage(kNoticeWarning, kShowModeless, L"msg_share_not_set_valid_user");
        return;
    }
    std::vector<ShareNodeEx> entries;
    for (const ShareUserInfo& user : chosenUsers) {
        ShareNodeEx entry;
        entry.sharedUserId = user.id;
        entry.type = "user";
        entry.roleName = user.role;
        entry.loginName = user.loginName;
        entry.email = user.email;
        entries.push_back(entry);
    }
    for (const ShareMemberItem& group : chosenGroups) {
        ShareNodeEx entry;
        entry.sharedUserId = group.id;
        entry.type = "group";
        // Groups are sent without a role, while users carry the one in their record. Login name
        // and email are wide strings in a group item and need converting; a user's are assigned
        // directly.
        entry.roleName = "";
        entry.loginName = wstringToUtf8(group.loginName);
        entry.email = wstringToUtf8(group.email);
        entries.push_back(entry);
    }
    ShareResMgr* shares = userContext != nullptr ? userContext->getShareResMgr() : nullptr;
    const int64_t nodeId = fileNode.fileInfo.id;
    const int32_t nodeType = fileNode.fileInfo.type;
    const std::wstring nodeName = fileNode.fileInfo.name;
    int32_t result = -1;
    // The job works on its own copies and writes only the result.
    auto setShareJob = [shares, nodeId, entries, nodeType, nodeName, &result]() mutable {
        if (shares == nullptr) return;
        // Set to failure beforehand, because setShareV2 reports through this argument. If the call
        // leaves it untouched, the share counts as failed.
        int32_t answer = -1;
        shares->setShareV2(nodeId, entries, nodeType, nodeName, std::string(), answer);
        result = answer;
    };
    // result is captured by reference and tested below, so create must not return before the job
    // has ended.
    CommonLoadingFrame::create(skinFolder(), GetHWND(), setShareJob);
    // Emptied before the result is tested. Left in place after a failure, the same targets would
    // be sent again with the next candidate clicked.
    chosenUsers.clear();
    chosenGroups.clear();
    if (result != 0) {
        showMessage(kNoticeFailure, kShowModal, L"msg_share_share_failed");
        return;
    }
    showStrip(kNoticeSuccess, L"msg_teamSpace_add_manager_success_setting");
    // Besides showing the new rows this refreshes sharedIds, so a second click on the same person
    // is met with the "already shared" notice.
    loadSharedUsersList(false);
    if (searchText != nullptr) searchText->setSearchText(L"");
    if (resultList != nullptr) resultList->SetVisible(false);
    if (clearButton != nullptr) clearButton->SetVisible(false);
    // The main window refreshes its unread-message badge on it.
    NotifyMgr* notify = userContext != nullptr ? userContext->getNotifyMgr() : nullptr;
    if (notify != nullptr)
        notify->notify(NotifyMsg(NOTIFY_MSG_PUSHED_MSG, L"", L"", L"", L"", L"", L"", L"", L""));
}

}  // namespace Vessa
