// The member window's two ways of adding members: the enterprise directory tree, whose picked
// users are invited together, and the search of groups and users, whose results are added with
// one click.
#include <algorithm>
#include <list>
#include <memory>
#include <set>

#include "common/foundation/CLogAssist.h"
#include "common/foundation/LogLevels.h"
#include "common/resources/ShareResMgr.h"
#include "common/resources/TeamspaceResMgr.h"
#include "common/session/UserContext.h"
#include "platform/dui/HtmlEscape.h"
#include "platform/text/Text.h"
#include "zivra/controls/InputControls.h"
#include "zivra/controls/NoticeMgr.h"
#include "zivra/controls/PageRows.h"
#include "zivra/pages/sharing/ShareFrameCommon.h"
#include "zivra/pages/sharing/ShareFrameV3.h"
#include "zivra/pages/teamspaces/TeamspaceDialogs.h"
#include "zivra/pages/teamspaces/TeamspaceMemberMgr.h"
#include "zivra/ui_kit/CommonLoadingFrame.h"
#include "zivra/ui_kit/LanguageHelper.h"

using namespace DuiLib;

namespace Vessa {

using sharedialog::classIs;
using sharedialog::departmentShown;
using sharedialog::findInRow;
using sharedialog::selectInTree;
using sharedialog::setTextAndTip;

namespace {

// The server takes at most this many users in one invitation.
constexpr size_t kInviteBatch = 100;
// The server result that inviteTreeUsers reports with a message of its own.
constexpr int32_t kAlreadyMember = -1400;

using EntryList = std::list<std::shared_ptr<TeamMemberlist>>;

void show(CControlUI* control, bool visible) {
    if (control != nullptr) control->SetVisible(visible);
}

std::wstring common(const std::wstring& key) { return processLanguage().getCommonText(key); }

// Names, addresses, departments and descriptions of other users: markup in them shows as text.
std::wstring escaped(const std::string& utf8) { return dui::escapeHtmlText(zplat::utf8ToWide(utf8)); }

// Clicks arrive from check boxes inside a tree row, so the search climbs from the control itself
// through its parents to the first tree node. It gives null when the control is null or lies
// outside the tree.
MemberTreeNode* nodeOf(CControlUI* control) {
    for (CControlUI* at = control; at != nullptr; at = at->GetParent())
        if (auto* node = dynamic_cast<MemberTreeNode*>(at)) return node;
    return nullptr;
}

}  // namespace

// The two switches choose one of four hints. With accountOnOff_ 1 and phoneOnOff_ 0 the key is
// comment_search_name_account1; with both at 0 it is comment_search_name1_setting.
void TeamspaceMemberMgr::setSearchHint() {
    if (searchBox_ == nullptr) return;
    const wchar_t* key = L"comment_search_name_setting";
    if (accountOnOff_ == 1)
        key = phoneOnOff_ == 0 ? L"comment_search_name_account1" : L"comment_search_name_account";
    else if (phoneOnOff_ == 0)
        key = L"comment_search_name1_setting";
    searchBox_->placeholder = common(key);
    // Resets the box only while it shows its hint, so text the user has typed stays as it is.
    if (searchBox_->showingPlaceholder) searchBox_->resetSearchText();
}

// ---- the directory tree ----

void TeamspaceMemberMgr::loadEnterpriseName() {
    // Must run before the root of the tree is made, because loadDirectoryTree copies
    // enterpriseName_ into the root's record. Without a session the result stays -1 and the name
    // becomes empty, as it does after a failed call.
    TeamMemberlist enterprise;
    TeamspaceResMgr* spaces = userContext_ != nullptr ? userContext_->getTeamspaceResMgr() : nullptr;
    const int32_t result = spaces != nullptr ? spaces->getEnterpriseName(enterprise) : -1;
    if (result != 0)
        log("Vessa::TeamspaceMemberMgr::loadEnterpriseName", __LINE__, result, "loadEnterpriseName failed.");
    enterpriseName_ = result == 0 ? enterprise.name : std::string();
}

// Works in two modes. Without a parent it makes the root node from enterpriseName_ and ignores the
// other arguments; with one it asks the server for the entries under id and adds departments
// first, then users. The new nodes take their tick from checked, so the entries of a ticked
// department appear ticked.
void TeamspaceMemberMgr::loadDirectoryTree(CTreeNodeUI* parent, int64_t id, bool checked) {
    if (parent == nullptr) {
        DirectoryTreeItem root;
        root.member = std::make_shared<TeamMemberlist>();
        root.member->name = enterpriseName_;
        root.kind = DirectoryTreeItem::kEnterprise;
        addDirectoryNode(root, nullptr, false, false);
        // addDirectoryNode returns nothing, so the root is fetched back from the tree. root_ is
        // null when the node could not be built or added.
        root_ = tree_ != nullptr && tree_->GetCount() > 0 ? dynamic_cast<CTreeNodeUI*>(tree_->GetItemAt(0))
                                                          : nullptr;
        return;
    }
    EntryList users, departments;
    TeamspaceResMgr* spaces = userContext_ != nullptr ? userContext_->getTeamspaceResMgr() : nullptr;
    // Ids -1 and 0 ask the server for the same listing, that of 0, but keep different halves of
    // it: -1 adds the users and 0 adds the departments. Another id, such as 7, adds both.
    if (spaces != nullptr)
        spaces->listTeamMembers(users, departments, id == -1 ? 0 : id, false, false, false);
    if (id != -1)
        for (const auto& department : departments)
            if (department)
                addDirectoryNode({department, DirectoryTreeItem::kDepartment}, parent, false, checked);
    if (id != 0)
        for (const auto& user : users)
            if (user) addDirectoryNode({user, DirectoryTreeItem::kPerson}, parent, true, checked);
}

// Builds one row from its skin file, fills it and hangs it under parent, or into the tree itself
// when parent is null. The node belongs to this function until Add or AddChildNode accepts it, so
// each refusal has to delete it.
void TeamspaceMemberMgr::addDirectoryNode(const DirectoryTreeItem& item, CTreeNodeUI* parent, bool isUser,
                                          bool checked) {
    CDialogBuilder builder;
    CControlUI* built =
        builder.Create(L"TeamspaceMemberMgrFrameTreeView.xml", nullptr, this, &m_PaintManager);
    auto* node = dynamic_cast<MemberTreeNode*>(built);
    if (node == nullptr) {
        delete built;
        return;
    }
    // Keeps the directory entry on the node. The click handlers later read its id, its kind and
    // its cloud user id from memberData.
    ShareFrameV3::assignMemberTreeData(node, item);
    const TeamMemberlist empty;
    const TeamMemberlist& record = item.member ? *item.member : empty;
    if (CCheckBoxUI* check = node->checkButton()) {
        check->SetCheck(checked, false);
        check->SetEnabled(true);
        check->SetVisible(true);
    }
    if (auto* name = dynamic_cast<CLabelUI*>(findInRow(node, L"Member_treeItem_name"))) {
        name->SetTextColor(0xFFBBBBBB);
        std::string label = record.name;
        // Only entries that are neither a parent nor the enterprise get a contact after the name.
        // With phoneOnOff_ 1, "Ann" with mobile 555 becomes "Ann(555)"; with 0 the email is used.
        // If the chosen contact is empty, the name stands alone and the other contact is not
        // tried.
        if (!record.isParent && item.kind != DirectoryTreeItem::kEnterprise) {
            if (phoneOnOff_ == 1 && !record.mobile.empty()) label += "(" + record.mobile + ")";
            if (phoneOnOff_ == 0 && !record.email.empty()) label += "(" + record.email + ")";
        }
        const std::wstring wide = zplat::utf8ToWide(label);
        setTextAndTip(name, wide);
        if (name->GetParent() != nullptr) name->GetParent()->SetToolTip(wide.c_str());
    }
    if (CControlUI* icon = findInRow(node, L"Member_treeItem_icon"))
        icon->SetBkImage(isUser ? L"..\\image\\ic_popup_share_person.png" : L"..\\image\\icon_org.png");
    if (parent == nullptr) {
        if (tree_ == nullptr || !tree_->Add(node)) {
            delete node;
            return;
        }
        selectInTree(node);
        return;
    }
    if (!parent->AddChildNode(node)) {
        delete node;
        return;
    }
    // A user has nothing to open.
    if (isUser) node->hideFolderButton();
}

// Handles a click on a check box in a tree row: it opens or closes the node and, on the first
// opening, loads what lies under it.
void TeamspaceMemberMgr::expandDirectoryNode(TNotifyUI& msg) {
    if (msg.pSender == nullptr || !classIs(msg.pSender, L"checkboxui")) return;
    MemberTreeNode* node = nodeOf(msg.pSender);
    if (node == nullptr) return;
    selectInTree(node);
    // The click toggles the box afterwards; the box shows whether the node is open.
    const bool wasOpen = node->IsExpanded();
    node->setOpen(!wasOpen, false);
    // A node that already has children is not listed again, which would add them twice. One that
    // came back empty is asked for again at its next opening.
    if (wasOpen || node->IsHasChild()) return;
    // The children take over the tick of the node they appear under.
    CCheckBoxUI* check = node->checkButton();
    loadDirectoryTree(node, node->memberData.member ? node->memberData.member->id : 0,
                      check != nullptr && check->GetCheck());
}

// Opens or closes a node when the message comes from the node itself and not from a box inside it.
// The folder box tells which of the two is due; a node without that box is always opened.
void TeamspaceMemberMgr::openDirectoryNode(TNotifyUI& msg) {
    auto* node = dynamic_cast<MemberTreeNode*>(msg.pSender);
    if (node == nullptr) return;
    CCheckBoxUI* folder = node->folderButton();
    if (folder != nullptr && folder->GetCheck()) {
        node->setOpen(false, true);
        return;
    }
    node->setOpen(true, true);
    // Children are loaded once, and only for a record marked as a parent, so a user's row sends no
    // request.
    if (node->IsHasChild() || !node->memberData.member || !node->memberData.member->isParent) return;
    CCheckBoxUI* check = node->checkButton();
    const bool checked = node == root_ || (check != nullptr && check->GetCheck());
    loadDirectoryTree(node, node->memberData.member->id, checked);
}

// Returns the cloud ids of the users the server lists under a department. Entries with cloud id 0
// are left out, since 0 stands for no user here. Without a session the result is empty, the same
// as for a department without users.
std::vector<int64_t> TeamspaceMemberMgr::usersUnder(int64_t id, bool onlyUsers, bool recursion) {
    EntryList users, departments;
    TeamspaceResMgr* spaces = userContext_ != nullptr ? userContext_->getTeamspaceResMgr() : nullptr;
    if (spaces != nullptr) spaces->listTeamMembers(users, departments, id, onlyUsers, false, recursion);
    std::vector<int64_t> ids;
    for (const auto& user : users)
        if (user && user->cloudUserId != 0) ids.push_back(user->cloudUserId);
    return ids;
}

// Keeps pickedIds_, the users inviteTreeUsers will send, in step with the ticks. Ticking a user
// adds one id and ticking a department adds the users under it, as the server lists them now;
// unticking takes them out again. Nodes that were never opened therefore count too.
void TeamspaceMemberMgr::pickDirectoryNode(TNotifyUI& msg) {
    auto* box = dynamic_cast<CCheckBoxUI*>(msg.pSender);
    MemberTreeNode* node = nodeOf(msg.pSender);
    if (box == nullptr || node == nullptr) return;
    // The click toggles the box afterwards: its state now says whether it was on.
    const bool wasOn = box->GetCheck();
    ShareFrameV3::followTick(node, box, !wasOn);
    const TeamMemberlist empty;
    const TeamMemberlist& record = node->memberData.member ? *node->memberData.member : empty;
    const bool isUser = node->memberData.kind == DirectoryTreeItem::kPerson;
    // The record with id -1 stands for the users directly under 0: it asks for id 0 without
    // recursion. A department with id 7 asks for 7 with recursion, so the users of its
    // subdepartments are included.
    const int64_t id = record.id == -1 ? 0 : record.id;
    const bool recursion = record.id != -1;
    if (!wasOn) {
        if (isUser) {
            if (record.cloudUserId != 0) pickedIds_.push_back(record.cloudUserId);
        } else {
            const std::vector<int64_t> ids = usersUnder(id, false, recursion);
            pickedIds_.insert(pickedIds_.end(), ids.begin(), ids.end());
        }
        // A user can be reached both by his own tick and through a department. With 5 and 9
        // picked, a department holding 9 and 12 gives 5, 9, 9, 12 after the sort and 5, 9, 12
        // after unique, which drops only neighbouring duplicates and so needs the sort.
        std::sort(pickedIds_.begin(), pickedIds_.end());
        pickedIds_.erase(std::unique(pickedIds_.begin(), pickedIds_.end()), pickedIds_.end());
    } else if (isUser) {
        // Duplicates were removed when the ids were added, so erasing one entry is enough.
        auto it = std::find(pickedIds_.begin(), pickedIds_.end(), record.cloudUserId);
        if (it != pickedIds_.end()) pickedIds_.erase(it);
    } else {
        // Asks the server again, because the department's users may never have been loaded into
        // the tree. Users under it who were ticked singly are dropped with the rest.
        const std::vector<int64_t> ids = usersUnder(id, true, recursion);
        const std::set<int64_t> dropped(ids.begin(), ids.end());
        pickedIds_.erase(std::remove_if(pickedIds_.begin(), pickedIds_.end(),
                                        [&dropped](int64_t picked) { return dropped.count(picked) > 0; }),
                         pickedIds_.end());
    }
    if (countLabel_ != nullptr)
        countLabel_->SetText(std::to_wstring(static_cast<int>(pickedIds_.size())).c_str());
}

// Invites the picked users as "previewer". It stops early when nobody is picked or when two or
// more are picked and each is already listed; otherwise it sends the batches behind a loading
// window and reloads the member list on success.
void TeamspaceMemberMgr::inviteTreeUsers(TNotifyUI&) {
    if (pickedIds_.empty()) {
        showMessage(kNoticeFailure, kShowModeless, L"msg_share_delete_allow");
        return;
    }
    // A picked cloud user is listed when a user row has him as its member; membership ids are
    // another numbering and never stand for a user.
    std::set<int64_t> listedUsers;
    for (const TeamspaceMembership& m : members_)
        if (m.member.type == TEAMSPACE_MEMBER_USER) listedUsers.insert(m.member.id);
    size_t listed = 0;
    for (int64_t id : pickedIds_)
        if (listedUsers.count(id) > 0) ++listed;
    // With 5 and 9 picked and both listed, 2 equals 2 and nothing is sent. A single listed pick
    // still goes to the server, and an answer of kAlreadyMember gets its own message below.
    if (listed >= 2 && listed == pickedIds_.size()) {
        showMessage(kNoticeFailure, kShowModal, L"msg_share_has_shared");
        return;
    }
    TeamspaceResMgr* spaces = userContext_ != nullptr ? userContext_->getTeamspaceResMgr() : nullptr;
    const int64_t team = own_.teamspace.id;
    const std::vector<int64_t> ids = pickedIds_;
    // The job writes this by reference and it is read right after create, so create must not
    // return before the job has ended. The start value -1 keeps a missing session from passing as
    // success.
    int32_t result = -1;
    // Batches of the server's largest size in list order; the first refusal ends the invitation.
    auto inviteJob = [spaces, team, ids, &result] {
        if (spaces == nullptr) return;
        // 250 ids make three calls, of 100, 100 and 50. If the second is refused, the first 100
        // users stay invited.
        result = sendInBatches(ids, kInviteBatch, [spaces, team](const std::vector<int64_t>& batch) {
            return spaces->addTeamspaceMembers(team, batch, "previewer");
        });
    };
    CommonLoadingFrame::create(processLanguage().getSkinFolder(), GetHWND(), inviteJob);
    if (result == 0) {
        // Some of the picked users were members before, so the strip reports a partial addition.
        if (listed > 0 && listed < pickedIds_.size())
            showStrip(kNoticeSuccess, L"msg_teamSpace_add_manager_part_fail_setting");
        if (selectAll_ != nullptr) selectAll_->SetCheck(false, false);
        loadSharedUsersList(true);
    } else if (result == kAlreadyMember) {
        showMessage(kNoticeFailure, kShowModal, L"msg_teamSpace_has_member");
    }
}

// ---- the search ----

void TeamspaceMemberMgr::searchMembers(TNotifyUI&) {
    if (searchBox_ == nullptr) return;
    const std::wstring text = searchBox_->GetText().GetData();
    // The hint text can be what the box returns, and it must not be sent as a keyword.
    if (text.empty() || text == common(L"comment_addmember_teamspace")) return;
    const std::string keyword = zplat::wideToUtf8(text);
    // The groups must come first: searchGroups empties the result list, while searchDirectoryUsers
    // only appends to it. In the reverse order the users found would be removed again.
    searchGroups(keyword);
    searchDirectoryUsers(keyword);
    showSearchResults();
}

void TeamspaceMemberMgr::searchGroups(const std::string& keyword) {
    if (resultList_ != nullptr) resultList_->RemoveAll();
    // One page is requested, starting at offset 0, so at most 100 groups are asked for, in name
    // order. The total is required by the call and is not used afterwards.
    PageParam page;
    page.offset = 0;
    page.limit = 100;
    page.order.push_back(OrderParam("name", "ASC"));
    int64_t total = 0;
    std::vector<UserGroupNodeInfo> groups;
    ShareResMgr* shares = userContext_ != nullptr ? userContext_->getShareResMgr() : nullptr;
    if (shares != nullptr)
        shares->getGroupListUser(userContext_->id.id, page, keyword, "private", "true", total, groups);
    for (const UserGroupNodeInfo& group : groups) addGroupResultRow(group);
}

void TeamspaceMemberMgr::searchDirectoryUsers(const std::string& keyword) {
    std::vector<TeamMemberlist> users;
    TeamspaceResMgr* spaces = userContext_ != nullptr ? userContext_->getTeamspaceResMgr() : nullptr;
    if (spaces != nullptr) spaces->searchUsers(keyword, users);
    for (const TeamMemberlist& user : users) addUserResultRow(user);
    if (users.empty()) showMessage(kNoticeWarning, kShowModeless, L"msg_share_not_search_valid_user");
}

void TeamspaceMemberMgr::showSearchResults() { sharedialog::showResultsBelow(resultList_, searchLayout_); }

void TeamspaceMemberMgr::addGroupResultRow(const UserGroupNodeInfo& group) {
    UserListContainerElement* row = buildUserListRow(this, m_PaintManager);
    if (row == nullptr) return;
    // A user id of 0 marks the row as a group: queueSearchedMembers tests the user id first and
    // looks at memberItem only when it is 0.
    row->userInfo.id = 0;
    row->memberItem.id = group.group.id;
    // memberItem keeps the plain name because it is passed on when the group is added. Only the
    // label below, which interprets markup, gets the escaped form.
    row->memberItem.name = zplat::utf8ToWide(group.group.name);
    row->memberItem.description = zplat::utf8ToWide(group.group.description);
    row->memberItem.type = TEAMSPACE_MEMBER_GROUP;
    if (auto* title = dynamic_cast<CLabelUI*>(findInRow(row, L"listUser_username"))) {
        title->SetShowHtml(true);
        title->SetText((L"{b}{f 13}" + escaped(group.group.name) + L"{/f}{/b}" + L"{f 12}(" +
                        escaped(group.group.name) + L")" + L"{/f}")
                           .c_str());
    }
    setTextAndTip(findInRow(row, L"listUser_itemUser_dept"),
                  group.group.description.empty() ? std::wstring(L"-") : row->memberItem.description);
    if (CControlUI* icon = findInRow(row, L"listUser_username_icon"))
        icon->SetBkImage(L"..\\Image\\ic_popup_share_group.png");
    // The list owns the row once Add succeeds. Without a list, or after a refusal, the row is
    // still ours and is deleted.
    if (resultList_ == nullptr || !resultList_->Add(row)) delete row;
}

// Makes the result row of one user. userInfo carries what addSearchedMember needs later; the
// labels show the name, the department and the email.
void TeamspaceMemberMgr::addUserResultRow(const TeamMemberlist& user) {
    UserListContainerElement* row = buildUserListRow(this, m_PaintManager);
    if (row == nullptr) return;
    row->userInfo.id = user.cloudUserId;
    row->userInfo.name = user.name;
    row->userInfo.department = user.orgName;
    row->userInfo.email = user.email;
    row->userInfo.loginName = user.loginName;
    // The same detail is built twice: detail is plain text for the tooltip, detailShown is escaped
    // for the label, which interprets markup. With both switches at 1, login "ann" and mobile 555
    // give "(ann/555)"; without a login it is "(555)". With accountOnOff_ 1 and phoneOnOff_ 0 it
    // is "(ann)".
    std::wstring detail;
    std::wstring detailShown;
    const std::wstring mobile = zplat::utf8ToWide(user.mobile);
    const std::wstring login = zplat::utf8ToWide(user.loginName);
    if (accountOnOff_ != 1) {
        if (phoneOnOff_ != 0) {
            detail = L"(" + mobile + L")";
            detailShown = L"(" + escaped(user.mobile) + L")";
        }
    } else if (phoneOnOff_ == 1) {
        const std::wstring phone = mobile.empty() ? common(L"comment_no_phone") : mobile;
        if (login.empty()) {
            detail = L"(" + phone + L")";
            detailShown = L"(" + dui::escapeHtmlText(phone) + L")";
        } else {
            detail = L"(" + login + L"/" + phone + L")";
            detailShown = L"(" + escaped(user.loginName) + L"/" + dui::escapeHtmlText(phone) + L")";
        }
    } else {
        detail = L"(" + login + L")";
        detailShown = L"(" + escaped(user.loginName) + L")";
    }
    if (auto* name = dynamic_cast<CLabelUI*>(findInRow(row, L"listUser_username"))) {
        name->SetShowHtml(true);
        std::wstring text = L"{b}{f 13}" + escaped(user.name) + L"{/f}{/b}";
        if (!detailShown.empty()) text += L"{f 12}" + detailShown + L"{/f}";
        name->SetText(text.c_str());
        name->SetToolTip((zplat::utf8ToWide(user.name) + detail).c_str());
    }
    setTextAndTip(findInRow(row, L"listUser_itemUser_dept"),
                  zplat::utf8ToWide(departmentShown(user.orgName)));
    setTextAndTip(findInRow(row, L"listUser_itemUser_email"), zplat::utf8ToWide(user.email));
    if (resultList_ == nullptr || !resultList_->Add(row)) delete row;
}

// Puts one clicked result into the queues that addQueuedMembers sends. It returns false only when
// the user or group is already a member or already queued, after telling the user so.
bool TeamspaceMemberMgr::queueSearchedMembers(const SystemUserInfo& user, const ShareMemberItem& group) {
    // An id counts only together with its type: user 7 and group 7 are different members.
    auto held = [this](int64_t memberId, TeamspaceMemberType type) {
        for (const TeamspaceMembership& m : members_)
            if (m.member.id == memberId && m.member.type == type) return true;
        for (const TeamspaceMembership& m : queued_)
            if (m.member.id == memberId && m.member.type == type) return true;
        return false;
    };
    TeamspaceMembership candidate;
    candidate.teamspace = own_.teamspace;
    if (user.id != 0) {
        if (held(user.id, TEAMSPACE_MEMBER_USER)) {
            showMessage(kNoticeFailure, kShowModal, L"msg_teamSpace_has_member");
            return false;
        }
        candidate.member.id = user.id;
        candidate.member.type = TEAMSPACE_MEMBER_USER;
        candidate.member.name = user.name;
        candidate.member.loginName = user.loginName;
        queuedUsers_.push_back(user);
    } else if (group.id != 0) {
        if (held(group.id, TEAMSPACE_MEMBER_GROUP)) {
            showMessage(kNoticeFailure, kShowModal, L"msg_share_has_shared");
            return false;
        }
        candidate.member.id = group.id;
        candidate.member.type = TEAMSPACE_MEMBER_GROUP;
        candidate.member.name = zplat::wideToUtf8(group.name);
        queuedGroups_.push_back(group);
    } else {
        // With neither id set nothing is queued, yet the result is true. addQueuedMembers then
        // reports that no valid user was chosen if its queues are empty.
        return true;
    }
    queued_.push_back(candidate);
    return true;
}

// A click on a result row queues that user or group and sends the queue at once. Messages whose
// sender is not a result row are ignored.
void TeamspaceMemberMgr::addSearchedMember(TNotifyUI& msg) {
    auto* row = dynamic_cast<UserListContainerElement*>(msg.pSender);
    if (row == nullptr) return;
    // Copies: the reload at the end empties the result list under this click.
    const SystemUserInfo user = row->userInfo;
    const ShareMemberItem group = row->memberItem;
    if (!queueSearchedMembers(user, group)) return;
    addQueuedMembers();
}

// Sends the queued users and groups to the server one at a time, then empties the two queues,
// clears the search and reloads the member list. It stops before any request when the queues are
// empty or when the team space has no room for the additions.
void TeamspaceMemberMgr::addQueuedMembers() {
    if (queuedUsers_.empty() && queuedGroups_.empty()) {
        showMessage(kNoticeWarning, kShowModeless, L"msg_share_not_set_valid_user");
        return;
    }
    std::vector<TeamspaceMembership> adds;
    // Users and groups join with the same rights: the plain member role and "previewer", the role
    // inviteTreeUsers gives as well.
    auto membershipOf = [this](int64_t memberId, TeamspaceMemberType type, const std::string& name,
                               const std::string& loginName) {
        TeamspaceMembership m;
        m.teamspace = own_.teamspace;
        m.teamRole = TEAMSPACE_ROLE_MEMBER;
        m.role = "previewer";
        m.member.id = memberId;
        m.member.type = type;
        m.member.name = name;
        m.member.loginName = loginName;
        return m;
    };
    for (const SystemUserInfo& user : queuedUsers_)
        adds.push_back(membershipOf(user.id, TEAMSPACE_MEMBER_USER, user.name, user.loginName));
    for (const ShareMemberItem& group : queuedGroups_)
        adds.push_back(membershipOf(group.id, TEAMSPACE_MEMBER_GROUP, zplat::wideToUtf8(group.name), ""));
    const int maxMembers = own_.teamspace.maxMembers;
    // The rows show at most the first 100 members: the server's count holds the others too.
    const int64_t rows = memberList_ != nullptr ? memberList_->GetCount() : 0;
    // With 100 rows shown and a server count of 240, the larger value, 240, is compared with the
    // limit.
    const int64_t listed = std::max(rows, total_);
    // A maximum of -1 means no limit and skips the comparison.
    if (maxMembers != -1 && listed + static_cast<int64_t>(adds.size()) >= maxMembers) {
        if (notices_ != nullptr)
            notices_->showNotice(kButtonsOk, kNoticeMessage, kShowModal, false, false, false,
                                 L"msg_message_title", L"msg_teamSpace_upper_limit");
        return;
    }
    TeamspaceResMgr* spaces = userContext_ != nullptr ? userContext_->getTeamspaceResMgr() : nullptr;
    const int64_t team = own_.teamspace.id;
    std::vector<TeamspaceMembership> added;
    int32_t result = -1;
    // The job only calls the server and collects the memberships it made.
    auto addJob = [spaces, team, adds, &added, &result] {
        if (spaces == nullptr) return;
        int32_t outcome = 0;
        for (const TeamspaceMembership& m : adds) {
            TeamspaceMembership made;
            outcome = spaces->addTeamspaceMember(made, team, m.teamRole, m.role, m.member.id, m.member.type);
            // The first failure ends the loop, but the memberships made before it stay in added.
            // If the second of three fails, added holds one entry and result holds the second
            // call's error.
            if (outcome != 0) break;
            added.push_back(made);
        }
        result = outcome;
    };
    CommonLoadingFrame::create(processLanguage().getSkinFolder(), GetHWND(), addJob);
    // Runs after a failure too, because the entries in added exist on the server by then and the
    // duplicate check in queueSearchedMembers reads members_.
    members_.insert(members_.end(), added.begin(), added.end());
    // Emptied whatever the result, so the next click does not send the same entries again.
    queuedUsers_.clear();
    queuedGroups_.clear();
    if (result != 0) {
        // With one addition a failure means nothing was added; with several, some may have gone
        // through, so the message speaks of a part.
        showMessage(kNoticeFailure, kShowModal,
                    adds.size() == 1 ? L"msg_teamSpace_add_manager_all_fail_setting"
                                     : L"msg_teamSpace_add_manager_part_fail_setting");
    } else {
        showStrip(kNoticeSuccess, L"msg_teamSpace_add_manager_success_setting");
    }
    if (searchBox_ != nullptr) {
        searchBox_->setSearchText(L"");
        show(resultList_, false);
        show(clearButton_, false);
    }
    loadSharedUsersList(true);
}

// Empties the box and hides the results and the button. The rows stay in the hidden list until the
// next search removes them in searchGroups.
void TeamspaceMemberMgr::clearSearch(TNotifyUI&) {
    if (searchBox_ != nullptr) searchBox_->setSearchText(L"");
    if (resultList_ != nullptr) resultList_->SetVisible(false);
    if (clearButton_ != nullptr) clearButton_->SetVisible(false);
}

void TeamspaceMemberMgr::updateClearButton(TNotifyUI&) {
    if (clearButton_ == nullptr || searchBox_ == nullptr) return;
    // The button is there only while the box holds text that it could clear.
    clearButton_->SetVisible(!searchBox_->GetText().IsEmpty());
}

}  // namespace Vessa
