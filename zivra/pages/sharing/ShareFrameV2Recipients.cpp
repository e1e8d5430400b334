// The older share dialog's recipients: the recipients edit, the directory search of one name and
// the resolution of a list of names (busy-window jobs that only collect answers), the candidate
// rows, and the chosen recipients with their chips.
#include <algorithm>
#include <iterator>

#include "cloudwire/model/PageParam.h"
#include "common/foundation/Utility.h"
#include "common/resources/ShareResMgr.h"
#include "common/session/UserContext.h"
#include "common/session/UserInfoMgr.h"
#include "metastore/ProxyMgr.h"
#include "zivra/controls/CUserListControlUI.h"
#include "zivra/controls/NoticeMgr.h"
#include "zivra/controls/PageRows.h"
#include "zivra/controls/PageText.h"
#include "zivra/pages/sharelinks/SendShareLinkDialog.h"
#include "zivra/pages/sharing/ShareFrameCommon.h"
#include "zivra/pages/sharing/ShareFrameV2.h"
#include "zivra/ui_kit/CommonLoadingFrame.h"
#include "zivra/ui_kit/LanguageHelper.h"

using namespace DuiLib;

namespace Vessa {

using sharedialog::escapedText;
using sharedialog::findInRow;
using sharedialog::setTextAndTip;

namespace {

// The height the window gains when the invitation area opens.
constexpr int kInvitationAreaPx = 80;
// The closed height of 400 plus the 80 of the invitation area. A window already this high is not
// enlarged again.
constexpr int kOpenHeightPx = 480;
// The recipients area is the chips' height and the edit's row.
constexpr int kEditRowPx = 31;
constexpr int kCandidateListPx = 115;
// Comma and semicolon, each in its ASCII and its full-width form. A single one makes the text a
// list of names.
constexpr wchar_t kSeparators[] = L",;\uFF0C\uFF1B";

// Asks for the first 100 groups by ascending name. No further page is requested, so a match beyond
// the hundredth is not seen.
PageParam firstPageByName() {
    PageParam page;
    page.offset = 0;
    page.limit = 100;
    page.order.clear();
    page.order.push_back(OrderParam("name", "ASC"));
    return page;
}

// Turns a group into the record kept by candidate rows and chosenGroups. The name also serves as
// login name, and value1 to value4 carry the account id, the member limit and the creation and
// modification times. The role is left unset.
ShareMemberItem groupItem(const GroupNode& group) {
    ShareMemberItem item;
    item.id = group.id;
    item.name = utf8ToWString(group.name);
    item.loginName = item.name;
    item.description = utf8ToWString(group.description);
    item.ownerId = group.ownedBy;
    item.value1 = group.accountId;
    item.value2 = group.maxMembers;
    item.value3 = group.createdAt;
    item.value4 = group.modifiedAt;
    item.department = utf8ToWString(group.type);
    return item;
}

}  // namespace

std::vector<std::wstring> ShareFrameV2::splitRecipients(const std::wstring& text) {
    // The namespace has to be written out: an unqualified call would find this member itself and
    // recurse without end.
    return Vessa::splitRecipients(text);
}

// ---- the edit ----

void ShareFrameV2::usersSetFocus(TNotifyUI&) {
    // Opens the invitation area when the recipients edit gets the focus. It may run many times
    // while the area is open, so the steps below must not undo what the user has already set.
    if (m_editSharedUsers == nullptr || shareMenu == nullptr) return;
    m_editSharedUsers->SetEnabled(true);
    const std::wstring text = m_editSharedUsers->GetText().GetData();
    // The placeholder is ordinary text in the edit and has to be cleared before typing. Names
    // already typed are kept.
    if (text.empty() || sameTextIgnoringCase(text, placeholder())) {
        m_editSharedUsers->SetText(L"");
        m_editSharedUsers->SetTextColor(0xFF000000);
    }
    if (menuLayout != nullptr) menuLayout->SetVisible(true);
    // A hidden invite button means that the area is just being opened, and only then is the role
    // set to the first one. When the focus returns later, the chosen role stays.
    if (inviteButton != nullptr && !inviteButton->IsVisible()) {
        shareMenu->SelectItem(0, false, false);
        shareMenu->SetVisible(true);
    }
    if (messageLayout != nullptr) messageLayout->SetVisible(true);
    if (inviteButton != nullptr) {
        inviteButton->SetVisible(true);
        // Without a chosen recipient there is nobody to invite. addRecipients adjusts the button
        // later, when the height of the chips changes.
        inviteButton->SetEnabled(!chosenEntries.empty());
    }
    if (m_btnSharedCancel != nullptr) m_btnSharedCancel->SetVisible(true);
    if (closeButton != nullptr) closeButton->SetVisible(false);
    if (m_editSharedMessage != nullptr) m_editSharedMessage->SetEnabled(true);
    // The same rule as in updateSharedCount: no "remove all" while the area is open.
    if (deleteAllButton != nullptr) deleteAllButton->SetVisible(false);
    // From 400 the window grows to 480. At the next focus the height is no longer below 480, so it
    // does not grow twice.
    if (windowHeight() < kOpenHeightPx) resizeBy(kInvitationAreaPx);
    m_PaintManager.Invalidate();
}

void ShareFrameV2::usersTextChanged(TNotifyUI&) {
    // Swallows one notification after addRecipients or addSharedUserList raised the flag, then
    // lets the next ones through.
    if (ignoreTextChange) {
        ignoreTextChange = false;
        return;
    }
    if (candidateList == nullptr || m_editSharedUsers == nullptr) return;
    // The candidates belong to the text they were searched for, so a change of the text makes them
    // stale.
    candidateList->RemoveAll();
    const std::wstring text = m_editSharedUsers->GetText().GetData();
    // An empty edit has no candidates, and a text with a separator is a list of names, which
    // resolveBatch handles without showing any.
    if (text.empty() || text.find_first_of(L",;") != std::wstring::npos) candidateList->SetVisible(false);
}

void ShareFrameV2::usersKillFocus(TNotifyUI& msg) {
    if (m_editSharedUsers == nullptr || candidateList == nullptr) return;
    if (m_editSharedUsers->GetText().IsEmpty()) showPlaceholder();
    // A press on a candidate takes the focus from the edit first: the list stays for the click.
    const RECT list = candidateList->GetPos();
    // The right and bottom edges lie outside the list: one reaching from 10 to 110 covers the
    // positions 10 to 109.
    const POINT& p = msg.ptMouse;
    const bool overList = candidateList->IsVisible() && p.x >= list.left && p.x < list.right &&
                          p.y >= list.top && p.y < list.bottom;
    // Showing the candidates hands them the focus: the edit losing it then keeps them.
    if (!overList && !candidatesTakingFocus) candidateList->SetVisible(false);
}

// Enter starts the lookup: a text without a separator goes to searchSingle, one with a separator
// to resolveBatch. Even "a;" is treated as a list, of one name.
void ShareFrameV2::usersReturn(TNotifyUI&) {
    if (m_editSharedUsers == nullptr || candidateList == nullptr) return;
    std::wstring text = m_editSharedUsers->GetText().GetData();
    if (text.empty() || text == placeholder()) {
        showMessage(kNoticeWarning, kShowModeless, L"msg_share_not_set_valid_user");
        return;
    }
    while (!text.empty() && text.back() == L' ') text.pop_back();
    // The facade is made on the UI thread; the jobs only use it.
    ProxyMgr::getInstance(userContext);
    if (text.find_first_of(kSeparators) == std::wstring::npos)
        searchSingle(text);
    else
        resolveBatch(text);
}

// ---- one name ----

void ShareFrameV2::searchSingle(const std::wstring& text) {
    // Searches one name in the busy window, then builds the candidate rows, groups before users.
    // usersReturn has already checked that the list exists.
    candidateList->RemoveAll();
    // The job fills this local through a reference, so the code relies on create returning only
    // after the job has ended.
    SearchAnswer answer;
    CommonLoadingFrame::create(skinFolder(), GetHWND(),
                               [this, text, &answer] { searchCandidates(text, answer); });
    // The rows are built here, on the UI thread, from what the job collected.
    for (const GroupNode& group : answer.groups) addGroupCandidate(group);
    for (const ShareUserInfo& user : answer.users) addUserCandidate(user);
    // The rows are counted, not the answers, because a row whose skin could not be built is
    // missing from the list.
    const int rows = candidateList->GetCount();
    if (rows == 0) {
        showMessage(kNoticeFailure, kShowModeless, L"msg_share_not_found");
        candidateList->SetVisible(false);
    } else if (rows == 1) {
        // A single hit is taken at once by the same path as a click. listUserItemClick reads only
        // the sender, so the other fields can stay empty.
        TNotifyUI only{};
        only.sType = DUI_MSGTYPE_ITEMCLICK;
        only.pSender = candidateList->GetItemAt(0);
        listUserItemClick(only);
    } else {
        showCandidates();
    }
}

// Runs inside the busy window's job, so it must not touch a control; it only fills the answer. A
// failed request leaves its part empty, and when both parts are empty searchSingle reports that
// nothing was found.
void ShareFrameV2::searchCandidates(const std::wstring& keyword, SearchAnswer& answer) const {
    const std::string utf8 = wstringToUtf8(keyword);
    ShareResMgr* shares = userContext != nullptr ? userContext->getShareResMgr() : nullptr;
    if (shares != nullptr) {
        int64_t total = 0;
        std::vector<UserGroupNodeInfo> memberships;
        if (shares->getGroupListUser(userContext->id.id, firstPageByName(), utf8, "private", "true", total,
                                     memberships) == 0)
            for (const UserGroupNodeInfo& membership : memberships) answer.groups.push_back(membership.group);
    }
    ProxyMgr* proxy = ProxyMgr::getInstance(userContext);
    // Collected in a local first, so that whatever a failed request left behind does not become a
    // candidate.
    std::vector<ShareUserInfo> users;
    if (proxy != nullptr && proxy->listDomainUsers(utf8, users, false) == 0) answer.users = users;
}

// Only memberItem is filled. The row's user record keeps its empty login name, and by that
// listUserItemClick recognises a group.
void ShareFrameV2::addGroupCandidate(const GroupNode& group) {
    CDialogBuilder builder;
    CControlUI* built = builder.Create(L"shareFrameTeamListUserItem.xml", nullptr, this, &m_PaintManager);
    auto* row = dynamic_cast<ShareFrameListContainerElement*>(built);
    if (row == nullptr) {
        delete built;
        return;
    }
    row->memberItem = groupItem(group);
    sharedialog::showGroupCandidate(row, group);
    // The list owns a row it has accepted; a refused one is deleted here.
    if (!candidateList->Add(row)) delete row;
}

void ShareFrameV2::addUserCandidate(const ShareUserInfo& user) {
    CDialogBuilder builder;
    CControlUI* built = builder.Create(L"shareFrameTeamListUserItem.xml", nullptr, this, &m_PaintManager);
    auto* row = dynamic_cast<ShareFrameListContainerElement*>(built);
    if (row == nullptr) {
        delete built;
        return;
    }
    // A filled login name in this record marks the row as a user's when it is clicked.
    row->shareUserInfo = user;
    if (auto* title = dynamic_cast<CLabelUI*>(findInRow(row, L"shareFrame_Team_user"))) {
        // With markup switched on the label reads braces as formatting, so name and email are
        // escaped. The tooltip shows plain text and gets the name unescaped.
        title->SetShowHtml(true);
        title->SetText((L"{b}{f 13}" + escapedText(user.name) + L"{/f}{/b}" + L"{f 12}(" +
                        escapedText(user.email) + L")" + L"{/f}")
                           .c_str());
        title->SetToolTip(utf8ToWString(user.name).c_str());
    }
    setTextAndTip(findInRow(row, L"shareFrame_Team_itemUser_dept"),
                  utf8ToWString(sharedialog::departmentShown(user.department)));
    if (!candidateList->Add(row)) delete row;
}

// Lays the list directly under the recipients area, at the same width, floating above the other
// controls.
void ShareFrameV2::showCandidates() {
    if (candidateList == nullptr || recipientsLayout == nullptr) return;
    const RECT area = recipientsLayout->GetPos();
    CControlUI* parent = candidateList->GetParent();
    const RECT origin = parent != nullptr ? parent->GetPos() : RECT{0, 0, 0, 0};
    candidateList->SetFloat(true);
    // The fixed position counts from the parent, while GetPos and SetPos use window coordinates.
    // With the area's left at 20 and bottom at 130 in a parent starting at 10 and 40, the list
    // gets 10 and 90.
    candidateList->SetFixedXY(SIZE{area.left - origin.left, area.bottom - origin.top});
    candidateList->SetFixedWidth(area.right - area.left);
    candidateList->SetFixedHeight(kCandidateListPx);
    candidateList->SetPos(RECT{area.left, area.bottom, area.right, area.bottom + kCandidateListPx});
    candidateList->SetVisible(true);
    // Moving the focus makes the edit lose it, and usersKillFocus would hide the list just shown.
    // The flag covers just this one call, so a later loss of focus hides it as usual.
    candidatesTakingFocus = true;
    candidateList->SetFocus();
    candidatesTakingFocus = false;
    if (candidateList->GetCount() > 0) candidateList->SelectItem(0, false, false);
}

// RemoveAll destroys the rows, so a pointer to one of them must not be used after this call.
void ShareFrameV2::hideCandidates() {
    if (candidateList == nullptr) return;
    candidateList->RemoveAll();
    candidateList->SetVisible(false);
}

void ShareFrameV2::listUserItemClick(TNotifyUI& msg) {
    auto* row = dynamic_cast<ShareFrameListContainerElement*>(msg.pSender);
    if (row == nullptr || m_editSharedUsers == nullptr) return;
    // Copies: the list and its rows go below.
    const ShareUserInfo user = row->shareUserInfo;
    const ShareMemberItem group = row->memberItem;
    // User rows have a login name, group rows an id in memberItem. A row with neither adds
    // nothing, but the edit and the list are reset all the same.
    if (!user.loginName.empty())
        addRecipients({user}, {}, false);
    else if (group.id != 0)
        addRecipients({}, {group}, false);
    showPlaceholder();
    hideCandidates();
    // The placeholder was put in first; when the focus arrives, usersSetFocus recognises it and
    // empties the edit for the next name.
    m_editSharedUsers->SetFocus();
}

// ---- a list of names ----

void ShareFrameV2::resolveBatch(const std::wstring& text) {
    // The role is read here because the job must not ask a control. The range test also covers the
    // index batchResolve uses without testing it again.
    const int roleIndex = shareMenu != nullptr ? shareMenu->GetCurSel() : -1;
    if (roleIndex < 0 || roleIndex >= static_cast<int>(roleNames.size())) {
        // Nothing can be invited without a role: the typed names stay for later.
        showMessage(kNoticeWarning, kShowModeless, L"msg_share_no_role_to_offer");
        return;
    }
    ResolveAnswer answer;
    CommonLoadingFrame::create(skinFolder(), GetHWND(),
                               [this, text, roleIndex, &answer] { batchResolve(text, roleIndex, answer); });
    // Users come from the job ready for addRecipients; groups still have to be converted.
    std::vector<ShareMemberItem> groups;
    for (const GroupNode& group : answer.groups) groups.push_back(groupItem(group));
    addRecipients(answer.users, groups, false);
    hideCandidates();
    std::wstring rest;
    // Names without a clear match go back into the edit, joined by semicolons as in "a;b", so that
    // they can be corrected and tried again. When all names were resolved, the edit ends empty.
    for (size_t i = 0; i < answer.notFound.size(); ++i) rest += (i > 0 ? L";" : L"") + answer.notFound[i];
    if (!answer.notFound.empty()) showMessage(kNoticeWarning, kShowModeless, L"msg_share_batch_add");
    m_editSharedUsers->SetText(rest.c_str());
    m_editSharedUsers->SetTextColor(0xFF000000);
}

// Takes a name only when it has exactly one match in groups and users together. One group or one
// user is accepted; none, two of a kind, or a group and a user at once send the name to notFound.
// It runs in the job and only fills the answer.
void ShareFrameV2::batchResolve(const std::wstring& text, int roleIndex, ResolveAnswer& answer) const {
    ShareResMgr* shares = userContext != nullptr ? userContext->getShareResMgr() : nullptr;
    UserInfoMgr* account = userContext != nullptr ? userContext->getUserInfoMgr() : nullptr;
    ProxyMgr* proxy = ProxyMgr::getInstance(userContext);
    // The signed-in user is known by the cloud user id: a colleague may carry the same name.
    const int64_t self = account != nullptr ? account->getCloudUserId() : 0;
    for (const std::wstring& name : splitRecipients(text)) {
        const std::string keyword = wstringToUtf8(name);
        int64_t total = 0;
        std::vector<GroupNode> groups;
        if (shares != nullptr) shares->listGroups(keyword, "private", firstPageByName(), total, groups);
        // Two groups already make the name ambiguous, so the directory is not asked.
        if (groups.size() >= 2) {
            answer.notFound.push_back(name);
            continue;
        }
        std::vector<ShareUserInfo> users;
        if (proxy != nullptr) proxy->listDomainUsers(keyword, users, false);
        if (users.size() >= 2 || groups.size() + users.size() != 1) {
            answer.notFound.push_back(name);
            continue;
        }
        if (!groups.empty()) {
            const GroupNode& group = groups.front();
            // A group found through two of the typed names is kept once.
            const bool known = std::any_of(answer.groups.begin(), answer.groups.end(),
                                           [&group](const GroupNode& g) { return g.name == group.name; });
            if (!known) answer.groups.push_back(group);
            continue;
        }
        ShareUserInfo user = users.front();
        // An unknown id is 0, and so is self without an account; the first test keeps these two
        // from being taken for a match.
        if (user.id != 0 && user.id == self) {
            answer.notFound.push_back(name);
            continue;
        }
        // Only users get the role here. inviteClick later sends the role selected in the menu at
        // that time.
        user.role = roleNames[static_cast<size_t>(roleIndex)];
        answer.users.push_back(user);
    }
}

// ---- chosen recipients ----

ShareNode ShareFrameV2::chosenEntry(const ShareUserInfo& user, const std::string& type) const {
    // Describes a recipient by the fields of a share that already exists. This record serves the
    // chips and the duplicate test; the entries sent to the server are built in inviteClick from
    // chosenUsers and chosenGroups.
    ShareNode entry;
    entry.nodeId = fileNode.fileInfo.id;
    entry.type = fileNode.fileInfo.type;
    if (UserInfoMgr* account = userContext != nullptr ? userContext->getUserInfoMgr() : nullptr) {
        entry.ownerId = account->getCloudUserId();
        entry.ownerName = wstringToUtf8(account->getDisplayName());
    }
    entry.sharedUserId = user.id;
    // Kept apart: a group may carry the id of a user.
    entry.sharedUserType = type;
    entry.sharedUserName = user.name;
    entry.sharedUserLoginName = user.loginName;
    entry.sharedUserDescription = user.department;
    entry.sharedUserEmail = user.email;
    entry.name = wstringToUtf8(fileNode.fileInfo.name);
    entry.modifiedAt = fileNode.fileInfo.modifiedAt;
    entry.size = fileNode.fileInfo.size;
    entry.roleName = user.role;
    return entry;
}

// With an id, both id and type must match, so user 7 does not block group 7. Without one the login
// name alone decides.
bool ShareFrameV2::isChosen(const ShareNode& entry) const {
    return std::any_of(chosenEntries.begin(), chosenEntries.end(), [&entry](const ShareNode& other) {
        if (entry.sharedUserId != 0)
            return other.sharedUserId == entry.sharedUserId && other.sharedUserType == entry.sharedUserType;
        return other.sharedUserLoginName == entry.sharedUserLoginName;
    });
}

// Keeps three lists in step: chosenEntries holds all recipients in the order of the chips,
// chosenUsers and chosenGroups hold them by kind. Each addition goes to the first and to one of
// the others, which removeChip relies on. Called with empty lists it only redraws the chips.
// Returns -1 when a recipient was refused.
int ShareFrameV2::addRecipients(const std::vector<ShareUserInfo>& users,
                                const std::vector<ShareMemberItem>& groups, bool) {
    // The chip control gets the full list on each call, so the names of earlier recipients come
    // first.
    std::vector<std::string> chips;
    for (const ShareNode& entry : chosenEntries) chips.push_back(entry.sharedUserName);
    UserInfoMgr* account = userContext != nullptr ? userContext->getUserInfoMgr() : nullptr;
    const int64_t self = account != nullptr ? account->getCloudUserId() : 0;
    int result = 0;
    // Also serves as the stop sign: after a refused user the groups are not looked at.
    const wchar_t* refusal = nullptr;
    for (const ShareUserInfo& user : users) {
        const ShareNode entry = chosenEntry(user, "user");
        if (isChosen(entry)) {
            refusal = L"msg_share_has_shared";
            break;
        }
        // The signed-in user by cloud user id, never by a name someone else may carry too.
        if (user.id != 0 && user.id == self) {
            refusal = L"msg_share_not_share_myself";
            break;
        }
        chips.push_back(entry.sharedUserName);
        chosenEntries.push_back(entry);
        chosenUsers.push_back(user);
    }
    for (size_t i = 0; refusal == nullptr && i < groups.size(); ++i) {
        const ShareMemberItem& group = groups[i];
        // The duplicate test and chosenEntry work on a user record, so the group is put into one;
        // "group" as the type keeps it apart from users.
        ShareUserInfo asUser;
        asUser.id = group.id;
        asUser.name = wstringToUtf8(group.name);
        asUser.loginName = asUser.name;
        asUser.department = wstringToUtf8(group.description);
        asUser.role = wstringToUtf8(group.role);
        const ShareNode entry = chosenEntry(asUser, "group");
        if (isChosen(entry)) {
            refusal = L"msg_share_has_shared";
            break;
        }
        chips.push_back(entry.sharedUserName);
        chosenEntries.push_back(entry);
        chosenGroups.push_back(group);
    }
    if (refusal != nullptr) {
        result = -1;
        showMessage(kNoticeFailure, kShowModal, refusal);
        ignoreTextChange = true;
    }

    // Recipients taken before a refused one keep their chips.
    auto* chipControl =
        dynamic_cast<CUserListControlUI*>(m_PaintManager.FindControl(L"shareFrame_tileLayout_listView"));
    if (chipControl == nullptr || recipientsLayout == nullptr) return result;
    int height = 0;
    chipControl->addUsers(chips, &height);
    // Three rows of chips 60 high give 91; coming from 31, area and window both grow by 60.
    // Without chips the height is 0 and the area shrinks back to 31.
    const int wanted = height + kEditRowPx;
    const int change = wanted - recipientsLayout->GetFixedHeight();
    // A further chip that fits into the present rows changes no height, and visibility and invite
    // button are then already right.
    if (change != 0) {
        recipientsLayout->SetFixedHeight(wanted);
        chipControl->SetVisible(height != 0);
        resizeBy(change);
        if (inviteButton != nullptr) inviteButton->SetEnabled(height != 0);
    }
    return result;
}

// Positions count from 1, so chip 1 is chosenEntries[0]. A position out of range removes nothing,
// but the chips are still redrawn.
void ShareFrameV2::removeChip(int position) {
    if (position >= 1 && static_cast<size_t>(position) <= chosenEntries.size()) {
        auto entry = std::next(chosenEntries.begin(), position - 1);
        // The chip's place among the recipients of its kind names the one to remove: two
        // recipients may share a name.
        const bool group = entry->sharedUserType == "group";
        // With user A, group G and user B chosen, position 3 is B. One user stands before it, so
        // chosenUsers[1] is erased.
        size_t sameKindBefore = 0;
        for (auto it = chosenEntries.begin(); it != entry; ++it)
            if ((it->sharedUserType == "group") == group) ++sameKindBefore;
        if (group && sameKindBefore < chosenGroups.size())
            chosenGroups.erase(chosenGroups.begin() + static_cast<std::ptrdiff_t>(sameKindBefore));
        else if (!group && sameKindBefore < chosenUsers.size())
            chosenUsers.erase(chosenUsers.begin() + static_cast<std::ptrdiff_t>(sameKindBefore));
        // Erased last, because the loop above still needs the iterator as its end.
        chosenEntries.erase(entry);
    }
    // Redraws the chips from the shortened list and lets area and window shrink with them.
    addRecipients({}, {}, true);
    showPlaceholder();
}

}  // namespace Vessa
