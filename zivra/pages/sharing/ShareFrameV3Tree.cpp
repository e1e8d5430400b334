// The share dialog's organisation tree: the enterprise, its departments loaded a level at a time,
// the people inside them; ticking selects people, and the invitation adds the selected people as
// members.
#include <algorithm>
#include <list>
#include <set>

#include "common/foundation/Utility.h"
#include "common/resources/TeamspaceResMgr.h"
#include "common/session/UserContext.h"
#include "common/session/UserInfoMgr.h"
#include "zivra/controls/NoticeMgr.h"
#include "zivra/pages/sharing/ShareFrameCommon.h"
#include "zivra/pages/sharing/ShareFrameV3.h"
#include "zivra/ui_kit/CommonLoadingFrame.h"

using namespace DuiLib;

namespace Vessa {

using sharedialog::classIs;
using sharedialog::findInRow;
using sharedialog::selectInTree;

namespace {

using EntryList = std::list<std::shared_ptr<TeamMemberlist>>;

}  // namespace

// ---- the node ----

MemberTreeNode::MemberTreeNode() = default;
MemberTreeNode::~MemberTreeNode() = default;

// Looks the box up by its name in the skin on each call and gives null if it is missing or of
// another class, so callers have to test the result.
CCheckBoxUI* MemberTreeNode::folderButton() {
    return dynamic_cast<CCheckBoxUI*>(FindSubControl(L"Member_treeItem_expand"));
}

CCheckBoxUI* MemberTreeNode::checkButton() {
    return dynamic_cast<CCheckBoxUI*>(FindSubControl(L"Member_treeItem_check"));
}

// Opens or closes the node through its tree view, or directly while it belongs to none.
// moveFolderButton is false for a click on the box, which toggles by itself afterwards; setting it
// here as well would leave it showing the wrong state. A double click does not toggle the box and
// passes true.
void MemberTreeNode::setOpen(bool open, bool moveFolderButton) {
    if (GetTreeView() != nullptr)
        GetTreeView()->SetItemExpand(open, this);
    else
        Expand(open);
    if (moveFolderButton)
        if (CCheckBoxUI* folder = folderButton()) folder->SetCheck(open, false);
}

// Hides the box and widens the left padding by its width plus 10, so that the name does not slide
// left: a box 16 wide adds 26. Each call adds again, so it should run once per node.
void MemberTreeNode::hideFolderButton() {
    CCheckBoxUI* folder = folderButton();
    if (folder == nullptr) return;
    folder->SetVisible(false);
    RECT padding = GetPadding();
    padding.left += folder->GetFixedWidth() + 10;
    SetPadding(padding);
}

// ---- shared with the team-space member window ----

void ShareFrameV3::assignMemberTreeData(CTreeNodeUI* node, const MemberTreeData& data) {
    // Nodes of another class are passed over without an error. The copied record shares ownership
    // of the member through its pointer, so the data lives as long as the node needs it.
    if (auto* memberNode = dynamic_cast<MemberTreeNode*>(node)) memberNode->memberData = data;
}

// Sets the boxes below a node, level by level, without raising their events; the invitation list
// is therefore not changed from here. It reaches nodes already loaded, and a child without a box
// is skipped together with what lies under it.
void ShareFrameV3::checkTreeChildren(CTreeNodeUI* node, bool checked) {
    if (node == nullptr) return;
    for (int i = 0; i < node->GetCountChild(); ++i) {
        CTreeNodeUI* child = node->GetChildNode(i);
        auto* box = dynamic_cast<CCheckBoxUI*>(findInRow(child, L"Member_treeItem_check"));
        if (box == nullptr) continue;
        box->SetCheck(checked, false);
        if (child->IsHasChild()) checkTreeChildren(child, checked);
    }
}

// Passes a tick on to the loaded nodes below. A node without children has nothing to pass on and
// keeps its image too.
void ShareFrameV3::followTick(CTreeNodeUI* node, CCheckBoxUI* box, bool ticking) {
    if (node == nullptr || box == nullptr || !node->IsHasChild()) return;
    if (!ticking)
        box->SetNormalImage(
            L"file='..\\image\\ic_popup_checkbox_unselect.png' source='0,0,16,16' dest='7,7,23,23'");
    checkTreeChildren(node, ticking);
}

// ---- loading ----

void ShareFrameV3::loadTeamList(int kind) {
    // The enterprise comes from the dialog's own name and needs no request. Any other kind asks
    // for the departments at list 0. Both append to teamList, which expandFromTeamList later
    // searches for children.
    if (kind == MemberTreeData::kEnterprise) {
        MemberTreeData entry;
        entry.member = std::make_shared<TeamMemberlist>();
        entry.member->name = enterpriseName;
        entry.kind = MemberTreeData::kEnterprise;
        teamList.push_back(entry);
        return;
    }
    EntryList people, departments;
    TeamspaceResMgr* teams = userContext != nullptr ? userContext->getTeamspaceResMgr() : nullptr;
    if (teams != nullptr) teams->listTeamMembers(people, departments, 0, false, true, false);
    for (const auto& department : departments)
        teamList.push_back(MemberTreeData{department, MemberTreeData::kDepartment});
}

// With a null node this creates the enterprise root; otherwise it fetches one level and hangs it
// under the node. New nodes take the given tick, so children loaded under a ticked department
// appear ticked.
void ShareFrameV3::loadMemberTree(CTreeNodeUI* node, int64_t id, bool checked) {
    if (node == nullptr) {
        auto enterprise = std::make_shared<TeamMemberlist>();
        enterprise->name = enterpriseName;
        addMemberTreeNode(MemberTreeData{enterprise, MemberTreeData::kEnterprise}, nullptr, false, false);
        // The root was just added by the call above, so it is read back from the tree as item 0.
        // If adding failed and the tree is empty, memberTreeRoot keeps its value.
        if (memberTree != nullptr && memberTree->GetCount() > 0)
            memberTreeRoot = dynamic_cast<CTreeNodeUI*>(memberTree->GetItemAt(0));
        return;
    }
    // Id 0 lists level 0 and shows its departments, -1 lists the same level and shows its people,
    // and an id such as 12 shows both, departments first. A missing manager adds nothing.
    EntryList people, departments;
    TeamspaceResMgr* teams = userContext != nullptr ? userContext->getTeamspaceResMgr() : nullptr;
    if (teams != nullptr) teams->listTeamMembers(people, departments, id == -1 ? 0 : id, false, false, false);
    // The enterprise level (id 0) shows departments only; a level asked for with -1 people only.
    if (id != -1)
        for (const auto& department : departments)
            addMemberTreeNode(MemberTreeData{department, MemberTreeData::kDepartment}, node, false, checked);
    if (id != 0)
        for (const auto& person : people)
            addMemberTreeNode(MemberTreeData{person, MemberTreeData::kPerson}, node, true, checked);
}

// Builds one node, fills it from the record and attaches it below the parent, or to the tree
// itself when there is none. Until one of them accepts the node it belongs to this method, so each
// early exit frees it.
void ShareFrameV3::addMemberTreeNode(const MemberTreeData& data, CTreeNodeUI* parent, bool isPerson,
                                     bool checked) {
    CDialogBuilder builder;
    CControlUI* built =
        builder.Create(L"TeamspaceMemberMgrFrameTreeView.xml", nullptr, this, &m_PaintManager);
    auto* node = dynamic_cast<CTreeNodeUI*>(built);
    if (node == nullptr) {
        delete built;
        return;
    }
    assignMemberTreeData(node, data);
    // Stands in for a missing member so that the code below can read record without further tests.
    // It has to be declared here, because record may refer to it until the method ends.
    const TeamMemberlist empty;
    const TeamMemberlist& record = data.member ? *data.member : empty;

    auto* check = dynamic_cast<CCheckBoxUI*>(findInRow(node, L"Member_treeItem_check"));
    auto* name = dynamic_cast<CLabelUI*>(findInRow(node, L"Member_treeItem_name"));
    CControlUI* icon = findInRow(node, L"Member_treeItem_icon");
    if (check == nullptr || name == nullptr || icon == nullptr) {
        delete node;
        return;
    }
    check->SetCheck(checked, false);
    check->SetEnabled(true);
    check->SetVisible(true);

    name->SetTextColor(0xffbbbbbb);
    std::string label = record.name;
    // A record that is not a parent gets its phone or email after the name, depending on
    // phoneOnOff: "Ann(555)" for 1, "Ann(a@b)" for 0. An empty value adds no brackets.
    if (!record.isParent) {
        if (phoneOnOff == 1 && !record.mobile.empty()) label += "(" + record.mobile + ")";
        if (phoneOnOff == 0 && !record.email.empty()) label += "(" + record.email + ")";
    }
    const std::wstring wideLabel = utf8ToWString(label);
    name->SetText(wideLabel.c_str());
    name->SetToolTip(wideLabel.c_str());
    // The parent gets the same tip, so it also shows when the pointer is beside the text.
    if (name->GetParent() != nullptr) name->GetParent()->SetToolTip(wideLabel.c_str());

    icon->SetBkImage(data.kind == MemberTreeData::kPerson ? L"..\\image\\ic_popup_share_person.png"
                                                          : L"..\\image\\icon_org.png");
    UserInfoMgr* account = userContext != nullptr ? userContext->getUserInfoMgr() : nullptr;
    // Only a person has a cloud user id; the signed-in user can never be ticked.
    if (account != nullptr && record.cloudUserId != 0 && record.cloudUserId == account->getCloudUserId()) {
        // The box is hidden, and the icon's padding is changed to make up for the space it leaves.
        check->SetVisible(false);
        icon->SetPadding(RECT{34, 3, 1, 0});
    }

    if (parent != nullptr) {
        // AddChildNode takes ownership when it succeeds. The folder box is hidden after that, so a
        // refused node is freed without further work.
        if (!parent->AddChildNode(node)) {
            delete node;
            return;
        }
        // A person has nothing to open.
        auto* memberNode = dynamic_cast<MemberTreeNode*>(node);
        if (isPerson && memberNode != nullptr) memberNode->hideFolderButton();
        return;
    }
    if (memberTree == nullptr || !memberTree->Add(node)) {
        delete node;
        return;
    }
    // Reached by a node without a parent, so a newly added root starts out selected while children
    // leave the selection alone.
    selectInTree(node);
}

// Opens a node from teamList without asking the server. A child is an entry whose kind is one
// above the node's own and whose parentId is the node's id, so the kinds must stay numbered from
// the top level down.
void ShareFrameV3::expandFromTeamList(CTreeNodeUI* node) {
    auto* memberNode = dynamic_cast<MemberTreeNode*>(node);
    if (memberNode == nullptr || !memberNode->memberData.member) return;
    const MemberTreeData& own = memberNode->memberData;
    std::vector<MemberTreeData> children;
    for (const MemberTreeData& entry : teamList)
        if (entry.kind == own.kind + 1 && entry.member && entry.member->parentId == own.member->id)
            children.push_back(entry);
    if (children.empty()) {
        // With no children found, the box is still set to open, and the selection moves from this
        // node to the first item of the tree.
        if (CCheckBoxUI* folder = memberNode->folderButton()) folder->SetCheck(true, false);
        node->Select(false, false);
        if (memberTree != nullptr && memberTree->GetCount() > 0) memberTree->SelectItem(0, false, false);
        return;
    }
    for (const MemberTreeData& child : children) addMemberTreeNode(child, node, false, false);
}

// ---- the handlers ----

void ShareFrameV3::onTreeExpandClick(TNotifyUI& msg) {
    CControlUI* sender = msg.pSender;
    if (sender == nullptr || !classIs(sender, L"checkboxui")) return;
    CControlUI* parent = sender->GetParent();
    // The box sits two levels below its node in the skin, so both steps up are needed, and the
    // cast rejects anything else found there.
    auto* node = dynamic_cast<MemberTreeNode*>(parent != nullptr ? parent->GetParent() : nullptr);
    if (node == nullptr) return;
    selectInTree(node);
    // The click is about to toggle the box, which shows whether the node is open.
    const bool wasOpen = node->IsExpanded();
    node->setOpen(!wasOpen, false);
    // Closing needs no data, and a node that already has children keeps them. Loading again would
    // add the same level twice.
    if (wasOpen || node->IsHasChild()) return;
    CCheckBoxUI* check = node->checkButton();
    // A node without a record asks for id 0, the departments at the top. The node's own tick is
    // handed down to the new children.
    loadMemberTree(node, node->memberData.member ? node->memberData.member->id : 0,
                   check != nullptr && check->GetCheck());
}

void ShareFrameV3::onTreeNodeDoubleClick(TNotifyUI& msg) {
    auto* node = dynamic_cast<MemberTreeNode*>(msg.pSender);
    if (node == nullptr) return;
    CCheckBoxUI* folder = node->folderButton();
    if (folder == nullptr) return;
    // Here the folder box tells whether the node is open. It can be read directly, since a double
    // click on the node does not toggle it.
    if (folder->GetCheck()) {
        node->setOpen(false, true);
        return;
    }
    if (node->IsHasChild()) return;
    node->setOpen(true, true);
    CCheckBoxUI* check = node->checkButton();
    const bool childrenChecked =
        node == static_cast<CTreeNodeUI*>(memberTreeRoot) ? true : (check != nullptr && check->GetCheck());
    // A wParam of 1 takes the children from teamList. Otherwise the level is fetched from the
    // server, and just for records marked as parents, so a person causes no request.
    if (msg.wParam == 1) {
        expandFromTeamList(node);
    } else if (node->memberData.member && node->memberData.member->isParent) {
        loadMemberTree(node, node->memberData.member->id, childrenChecked);
    }
}

// Returns the cloud user ids of the people in a list, with the levels below it if recursive, and
// leaves out the signed-in user. It asks the server and not the tree, so people in departments not
// yet opened count too. If the request brings nothing, the result is empty.
std::vector<int64_t> ShareFrameV3::peopleUnder(int64_t listId, bool recursive) {
    EntryList people, departments;
    TeamspaceResMgr* teams = userContext != nullptr ? userContext->getTeamspaceResMgr() : nullptr;
    if (teams != nullptr) teams->listTeamMembers(people, departments, listId, false, false, recursive);
    UserInfoMgr* account = userContext != nullptr ? userContext->getUserInfoMgr() : nullptr;
    const int64_t me = account != nullptr ? account->getCloudUserId() : 0;
    std::vector<int64_t> ids;
    for (const auto& person : people)
        if (person && person->cloudUserId != me) ids.push_back(person->cloudUserId);
    return ids;
}

// Updates the invitation list when a node's box is clicked. A person adds or removes one id; a
// department stands for the people under it. The boxes below follow, and the count is shown at the
// end.
void ShareFrameV3::onTreeCheckClick(TNotifyUI& msg) {
    auto* box = dynamic_cast<CCheckBoxUI*>(msg.pSender);
    CControlUI* at = msg.pSender;
    // The check box lies three levels below the node, one deeper than the folder box.
    for (int level = 0; level < 3 && at != nullptr; ++level) at = at->GetParent();
    auto* node = dynamic_cast<MemberTreeNode*>(at);
    if (box == nullptr || node == nullptr) return;
    UserInfoMgr* account = userContext != nullptr ? userContext->getUserInfoMgr() : nullptr;
    const int64_t me = account != nullptr ? account->getCloudUserId() : 0;
    // The click is about to invert the box.
    const bool selecting = !box->GetCheck();
    followTick(node, box, selecting);
    const TeamMemberlist empty;
    const TeamMemberlist& record = node->memberData.member ? *node->memberData.member : empty;
    // An id of -1 means the people directly at the top level: list 0 without recursion. An id such
    // as 12 covers list 12 and everything beneath it.
    const int64_t listId = record.id == -1 ? 0 : record.id;
    const bool recursive = record.id != -1;
    if (selecting) {
        if (record.cloudUserId != 0) {
            if (record.cloudUserId != me) inviteIds.push_back(record.cloudUserId);
        } else {
            const std::vector<int64_t> people = peopleUnder(listId, recursive);
            inviteIds.insert(inviteIds.end(), people.begin(), people.end());
        }
        // The same person can arrive twice, alone and through a department. Sorting puts equal ids
        // side by side, which unique needs: 4, 9 joined by 9, 2 becomes 2, 4, 9. With one copy of
        // each, unticking a person has a single entry to erase.
        std::sort(inviteIds.begin(), inviteIds.end());
        inviteIds.erase(std::unique(inviteIds.begin(), inviteIds.end()), inviteIds.end());
    } else if (record.cloudUserId != 0) {
        auto it = std::find(inviteIds.begin(), inviteIds.end(), record.cloudUserId);
        if (it != inviteIds.end()) inviteIds.erase(it);
    } else {
        // The people are looked up again and taken out of the list, including any who had been
        // ticked one by one. The set keeps each lookup short when a large department is dropped.
        const std::vector<int64_t> dropped = peopleUnder(listId, recursive);
        const std::set<int64_t> drop(dropped.begin(), dropped.end());
        inviteIds.erase(std::remove_if(inviteIds.begin(), inviteIds.end(),
                                       [&drop](int64_t id) { return drop.count(id) > 0; }),
                        inviteIds.end());
    }
    if (countLabel != nullptr)
        countLabel->SetText(std::to_wstring(static_cast<int>(inviteIds.size())).c_str());
}

// Adds the selected people to the node as previewers and then reloads the member list. Selection
// comes from onTreeCheckClick, and the people who already have access come from the last load.
void ShareFrameV3::inviteMembers() {
    if (inviteIds.empty()) {
        showMessage(kNoticeFailure, kShowModeless, L"msg_share_delete_allow");
        return;
    }
    const std::set<int64_t> members(sharedIds.begin(), sharedIds.end());
    // With 3 and 5 selected and 5 and 8 already members, already is 1: the request goes out and
    // the "part" message follows. With 5 alone it equals the number selected, and the invitation
    // stops here.
    size_t already = 0;
    for (int64_t id : inviteIds)
        if (members.count(id) > 0) ++already;
    if (already == inviteIds.size()) {
        showMessage(kNoticeFailure, kShowModal, L"msg_share_has_shared");
        return;
    }
    TeamspaceResMgr* teams = userContext != nullptr ? userContext->getTeamspaceResMgr() : nullptr;
    const int64_t ownerId = fileNode.fileInfo.ownedBy;
    const int64_t nodeId = fileNode.fileInfo.id;
    // The full selection is sent, including those who are members already. The job holds its own
    // copy and does not touch the dialog's list.
    const std::vector<int64_t> ids = inviteIds;
    int32_t result = -1;
    auto addSharedMembersJob = [teams, ownerId, nodeId, ids, &result] {
        if (teams != nullptr) result = teams->addSharedMembers(ownerId, nodeId, ids, "previewer");
    };
    // The message below is chosen from result, so create must return after the job has written it.
    // Without a manager it stays -1 and the failure message is shown.
    CommonLoadingFrame::create(skinFolder(), GetHWND(), addSharedMembersJob);
    if (result != 0)
        showStrip(kNoticeFailure, L"msg_teamSpace_add_manager_all_fail_setting");
    else if (already > 0)
        showStrip(kNoticeSuccess, L"msg_teamSpace_add_manager_part_fail_setting");
    else
        showStrip(kNoticeSuccess, L"msg_teamSpace_add_manager_success_setting");
    // Runs after a failure as well, so the list and sharedIds match what the server holds before
    // the next invitation is checked against them.
    loadSharedUsersList(false);
}

}  // namespace Vessa
