#pragma once
// The member window of one team space: its members with their roles and security levels, which a
// user of higher team rank changes or removes, one row or the checked rows at a time; and the two
// ways of adding members: users and whole departments picked in the enterprise directory tree and
// invited together, or a user or group found by the search and added with one click.
//
// The opener constructs the window over the signed-in context, the selected membership and the
// main window's paint manager, runs showModal, deletes the window and reloads its list. Requests
// run on the UI thread, except the batch removal and the two adds, which run as busy-window jobs
// that touch no control; the window reads what they hand back once the busy window has closed.
#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "cloudwire/model/AccessNode.h"
#include "cloudwire/model/GroupNode.h"
#include "cloudwire/model/LoginInfo.h"
#include "cloudwire/model/ShareNode.h"
#include "cloudwire/model/TeamMemberlist.h"
#include "cloudwire/model/TeamspaceNode.h"
#include "platform/dui/Dui.h"
#include "zivra/pages/sharing/MemberTreeNode.h"
#include "zivra/ui_kit/UIRecords.h"

class UserContext;

namespace Vessa {

class CSearchTxtUI;
class NoticeMgr;
class TeamspaceMemberElement;
class UserListContainerElement;

// The data of one directory tree node: the entry's record and whether it is the enterprise, a
// department or a user.
using DirectoryTreeItem = MemberTreeData;

class TeamspaceMemberMgr : public DuiLib::WindowImplBase {
public:
    TeamspaceMemberMgr(UserContext* userContext, const TeamspaceMembership& membership,
                       DuiLib::CPaintManagerUI* host);
    ~TeamspaceMemberMgr() override;

    // Handlers looked up by control name; nothing is entered, so nothing is called.
    virtual void dispatchByName(DuiLib::TNotifyUI& msg);
    // Creates the window over the host's window, centres it and runs it: 1 when closed by its
    // buttons, 0 by the system close or when the window could not be made.
    virtual unsigned showModal();

    LPCTSTR GetWindowClassName() const override;
    void Notify(DuiLib::TNotifyUI& msg) override;
    DuiLib::CControlUI* CreateControl(LPCTSTR pstrClass) override;

    // ---- the member list ----
    // Rebuilds the rows from the server; plainReload false is the select-all click, whose rows
    // take the state the box is about to get.
    void loadSharedUsersList(bool plainReload);
    void ChangeRolecomboItem(DuiLib::TNotifyUI& msg);
    void ChangeSecuritycomboItem(DuiLib::TNotifyUI& msg);
    void changeCheckedRoles(DuiLib::TNotifyUI& msg);
    void deleteCheckedMembers(DuiLib::TNotifyUI& msg);
    void deleteMember(DuiLib::TNotifyUI& msg);
    void toggleMemberCheck(DuiLib::TNotifyUI& msg);

    // ---- adding members ----
    void loadEnterpriseName();
    // Without a parent: the enterprise root. Else the parent's departments (not for id -1) and
    // users (not for id 0), with the check state given.
    void loadDirectoryTree(DuiLib::CTreeNodeUI* parent = nullptr, int64_t id = 0, bool checked = false);
    void expandDirectoryNode(DuiLib::TNotifyUI& msg);
    void openDirectoryNode(DuiLib::TNotifyUI& msg);
    void pickDirectoryNode(DuiLib::TNotifyUI& msg);
    void inviteTreeUsers(DuiLib::TNotifyUI& msg);
    void searchMembers(DuiLib::TNotifyUI& msg);
    void clearSearch(DuiLib::TNotifyUI& msg);
    void updateClearButton(DuiLib::TNotifyUI& msg);
    void addSearchedMember(DuiLib::TNotifyUI& msg);

    // ---- what the window holds (read by its tests) ----
    const std::list<TeamspaceMembership>& members() const { return members_; }
    const std::vector<int64_t>& checkedIds() const { return checkedIds_; }
    const std::vector<int64_t>& rowIds() const { return rowIds_; }
    const std::vector<int64_t>& pickedIds() const { return pickedIds_; }
    const std::vector<std::string>& roleNames() const { return roleNames_; }
    const std::vector<TeamspaceMembership>& addQueue() const { return queued_; }
    NoticeMgr* noticeManager() const { return notices_; }
    DuiLib::CTreeNodeUI* rootNode() const { return root_; }

protected:
    DuiLib::CDuiString GetSkinFolder() override;
    DuiLib::CDuiString GetSkinFile() override;
    LRESULT OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    LRESULT OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    LRESULT OnNcHitTest(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

private:
    void init();
    void fillRoleCombo(DuiLib::CComboUI* combo);
    void loadSecurityLevels();
    void layOutHeaders(size_t listed);
    bool buildRow(const TeamspaceMembership& m, bool startChecked, const std::wstring& installPath);
    void setMemberIcon(DuiLib::CControlUI* icon, const TeamspaceMembership& m,
                       const std::wstring& installPath);
    std::wstring securityText(const SecurityItem& level) const;
    std::string roleAt(int index) const;
    // The row that holds the control (the row skin's fixed depth), null when none.
    TeamspaceMemberElement* rowOf(DuiLib::CControlUI* control) const;
    bool isEditable(const TeamspaceMembership& m) const;

    void addDirectoryNode(const DirectoryTreeItem& item, DuiLib::CTreeNodeUI* parent, bool isUser,
                          bool checked);
    std::vector<int64_t> usersUnder(int64_t id, bool onlyUsers, bool recursion);
    void setSearchHint();
    void searchGroups(const std::string& keyword);
    void searchDirectoryUsers(const std::string& keyword);
    void showSearchResults();
    void addGroupResultRow(const UserGroupNodeInfo& group);
    void addUserResultRow(const TeamMemberlist& user);
    bool queueSearchedMembers(const SystemUserInfo& user, const ShareMemberItem& group);
    void addQueuedMembers();

    // Notices owned by the window: a box of the type with OK only (default title); a modal
    // confirmation answered with OK.
    void showMessage(int type, int showMode, const wchar_t* key);
    bool confirm(const wchar_t* titleKey, const wchar_t* textKey);
    void showStrip(int type, const wchar_t* key);
    void log(const char* operation, int line, int code, const char* message);

    UserContext* userContext_;
    TeamspaceMembership own_;
    DuiLib::CPaintManagerUI* host_;
    int phoneOnOff_ = 1;
    int accountOnOff_ = 1;
    bool securityOn_ = false;
    std::vector<SysRoleInfo> comboRoles_;
    std::vector<std::string> roleNames_;
    std::vector<SecurityItem> levels_;
    std::list<TeamspaceMembership> members_;
    int64_t total_ = 0;
    std::vector<int64_t> rowIds_;
    std::vector<int64_t> checkedIds_;
    NoticeMgr* notices_ = nullptr;
    bool ready_ = false;

    std::string enterpriseName_;
    DuiLib::CTreeNodeUI* root_ = nullptr;
    std::vector<int64_t> pickedIds_;
    std::vector<TeamspaceMembership> queued_;
    std::vector<SystemUserInfo> queuedUsers_;
    std::vector<ShareMemberItem> queuedGroups_;

    DuiLib::CControlUI* closeButton_ = nullptr;
    DuiLib::CControlUI* cancelButton_ = nullptr;
    DuiLib::CListUI* memberList_ = nullptr;
    DuiLib::CControlUI* inviteButton_ = nullptr;
    DuiLib::CListUI* resultList_ = nullptr;
    DuiLib::CTreeViewUI* tree_ = nullptr;
    DuiLib::CCheckBoxUI* selectAll_ = nullptr;
    DuiLib::CComboUI* roleCombo_ = nullptr;
    DuiLib::CControlUI* searchLayout_ = nullptr;
    DuiLib::CControlUI* clearButton_ = nullptr;
    CSearchTxtUI* searchBox_ = nullptr;
    DuiLib::CControlUI* securityTitle_ = nullptr;
    DuiLib::CControlUI* deleteTitle_ = nullptr;
    DuiLib::CControlUI* accountTitle_ = nullptr;
    DuiLib::CControlUI* organisationTitle_ = nullptr;
    DuiLib::CControlUI* countLabel_ = nullptr;
};

}  // namespace Vessa
