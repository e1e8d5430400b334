#pragma once
// The share dialog: the user shares one cloud file or folder with colleagues of the enterprise.
// Three working areas: the node's current members (users and groups) with their roles, where
// roles change and members go; the organisation tree with a check box on every department and
// person, whose ticked people are invited with one button; and a search of users and groups by
// name, where a click on a result shares the node with it at once.
//
// The opener constructs the dialog over its context, the node and its paint manager, runs
// doModal, deletes the dialog and refreshes its own view. Everything runs on the UI thread except
// the three long server calls (the direct share, the invitation, the bulk removal), which run as
// busy-window jobs on a worker while the UI thread runs the busy window's modal loop.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cloudwire/model/AccessNode.h"
#include "cloudwire/model/GroupNode.h"
#include "cloudwire/model/ShareNode.h"
#include "cloudwire/model/TeamMemberlist.h"
#include "platform/dui/Dui.h"
#include "zivra/pages/sharing/MemberTreeNode.h"
#include "zivra/ui_kit/UIRecords.h"

class UserContext;

namespace Vessa {

class NoticeMgr;
class CSearchTxtUI;
class ShareFrameListContainerElement;

class ShareFrameV3 : public DuiLib::WindowImplBase {
public:
    ShareFrameV3(UserContext* userContext, const UIFileNode& node,
                 DuiLib::CPaintManagerUI* openerPaintManager);

    // ---- the window ----
    LPCTSTR GetWindowClassName() const override;
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    ~ShareFrameV3() override;
    DuiLib::CDuiString GetSkinFolder() override;
    DuiLib::CDuiString GetSkinFile() override;
    LRESULT OnNcHitTest(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    LRESULT OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    LRESULT OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    // Creates the window over the opener's, centres it and runs it modally: 1 after "btn_close"
    // or "btn_cancel", 0 after the system menu's close.
    virtual unsigned doModal();
    void Notify(DuiLib::TNotifyUI& msg) override;
    DuiLib::CControlUI* CreateControl(LPCTSTR pstrClass) override;

    // ---- set-up and roles ----
    // The role display texts of roleNames into the combo; the number added.
    int fillItemRoles(DuiLib::CComboUI* combo);
    void loadEnterpriseName();
    // The short text of a role: the COMMON text of "teamSpace_" + role, or the role itself.
    static std::wstring roleLabel(const std::string& role);

    // ---- member list ----
    void loadSharedUsersList(bool fromSelectAll);
    void onItemCheckClick(DuiLib::TNotifyUI& msg);
    void ChangeRolecomboItem(DuiLib::TNotifyUI& msg);
    void upDataShareUserRole();
    void deleteShareUserList(DuiLib::TNotifyUI& msg);
    void deleteCheckedMembers();

    // ---- organisation tree ----
    void loadTeamList(int kind);
    void loadMemberTree(DuiLib::CTreeNodeUI* node, int64_t id, bool checked);
    void addMemberTreeNode(const MemberTreeData& data, DuiLib::CTreeNodeUI* parent, bool isPerson,
                           bool checked);
    void expandFromTeamList(DuiLib::CTreeNodeUI* node);
    void onTreeExpandClick(DuiLib::TNotifyUI& msg);
    void onTreeNodeDoubleClick(DuiLib::TNotifyUI& msg);
    void onTreeCheckClick(DuiLib::TNotifyUI& msg);
    void inviteMembers();
    // Shared with the team-space member window: the data a node carries (the record is shared,
    // not copied), and the check state of every descendant that has a check box.
    static void assignMemberTreeData(DuiLib::CTreeNodeUI* node, const MemberTreeData& data);
    static void checkTreeChildren(DuiLib::CTreeNodeUI* node, bool checked);
    // A click on a node's box about to tick or untick it: a node with children passes the new
    // state on to them, and an untick gives the box its plain image back.
    static void followTick(DuiLib::CTreeNodeUI* node, DuiLib::CCheckBoxUI* box, bool ticking);

    // ---- search and direct share ----
    void searchMembers();
    void clearSearch();
    void updateClearButton(DuiLib::TNotifyUI& msg);
    void searchGroupCandidates(const std::wstring& keyword);
    void searchUserCandidates(const std::wstring& keyword);
    void showCandidates();
    void addGroupCandidate(const GroupNode& group);
    void addUserCandidate(const TeamMemberlist& user);
    void onSearchItemClick(DuiLib::TNotifyUI& msg);
    // True when it refused the signed-in user.
    bool collectShareTargets(const std::vector<ShareUserInfo>& users,
                             const std::vector<ShareMemberItem>& groups);
    void shareToTargets();

    // ---- what the dialog holds (read by the openers' tests) ----
    const std::vector<std::string>& roles() const { return roleNames; }
    const std::vector<int64_t>& shared() const { return sharedIds; }
    const std::vector<int64_t>& checkedUsers() const { return checkedUserIds; }
    const std::vector<int64_t>& checkedGroups() const { return checkedGroupIds; }
    const std::vector<int64_t>& invited() const { return inviteIds; }
    const std::string& enterprise() const { return enterpriseName; }
    NoticeMgr* noticeManager() const { return notices; }
    DuiLib::CTreeNodeUI* treeRoot() const { return memberTreeRoot; }

private:
    void init();
    // The row of a notification from one of its controls: the sender's fourth ancestor.
    static DuiLib::CControlUI* rowOfSender(DuiLib::CControlUI* sender);
    // The cloud user ids of the people listListed under the department id (0 for the enterprise
    // level), without the signed-in user.
    std::vector<int64_t> peopleUnder(int64_t listId, bool recursive);
    void showStrip(int type, const std::wstring& key);
    // A notice box with OK of the dialog's notices (none before the set-up has made them).
    void showMessage(int type, int showMode, const wchar_t* key);
    // Asks whether the members are to be removed; true when the user confirmed.
    bool confirmRemoval();
    // A row of the share rows' class built from the skin (null when it cannot be built).
    ShareFrameListContainerElement* buildRow(const wchar_t* skin);
    std::wstring skinFolder() const;
    HWND window() const { return GetHWND(); }

    UserContext* userContext;
    UIFileNode fileNode;
    DuiLib::CPaintManagerUI* openerPaintManager;
    NoticeMgr* notices = nullptr;

    DuiLib::CButtonUI* closeButton = nullptr;
    DuiLib::CButtonUI* cancelButton = nullptr;
    DuiLib::CButtonUI* searchButton = nullptr;
    DuiLib::CButtonUI* clearButton = nullptr;
    DuiLib::CTreeViewUI* memberTree = nullptr;
    DuiLib::CListUI* resultList = nullptr;
    CSearchTxtUI* searchText = nullptr;
    DuiLib::CControlUI* searchLayout = nullptr;
    DuiLib::CListUI* sharedUsersList = nullptr;
    DuiLib::CButtonUI* deleteButton = nullptr;
    DuiLib::CButtonUI* updateButton = nullptr;
    DuiLib::CCheckBoxUI* selectAllCheck = nullptr;
    DuiLib::CComboUI* roleCombo = nullptr;
    DuiLib::CButtonUI* inviteButton = nullptr;
    DuiLib::CLabelUI* countLabel = nullptr;
    DuiLib::CLabelUI* accountTitle = nullptr;
    DuiLib::CLabelUI* permissionTitle = nullptr;

    int phoneOnOff = 0;
    int accountOnOff = 0;
    std::vector<SysRoleInfo> systemRoles;
    std::vector<std::string> roleNames;
    std::string enterpriseName;
    std::vector<MemberTreeData> teamList;
    DuiLib::CTreeNodeUI* memberTreeRoot = nullptr;
    std::vector<int64_t> sharedIds;
    std::vector<int64_t> checkedUserIds;
    std::vector<int64_t> checkedGroupIds;
    std::vector<int64_t> inviteIds;
    std::vector<ShareUserInfo> chosenUsers;
    std::vector<ShareMemberItem> chosenGroups;
};

}  // namespace Vessa
