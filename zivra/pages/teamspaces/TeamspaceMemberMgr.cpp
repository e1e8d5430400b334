// The member window: creation, set-up, the routing of notifications, and the member list with
// its role, security and removal commands.
#include "zivra/pages/teamspaces/TeamspaceMemberMgr.h"

#include <algorithm>
#include <memory>

#include "common/foundation/CLogAssist.h"
#include "common/foundation/LogLevels.h"
#include "common/resources/NodeControlResMgr.h"
#include "common/resources/TeamspaceResMgr.h"
#include "common/session/UserContext.h"
#include "common/session/UserInfoMgr.h"
#include "platform/messages/Messages.h"
#include "platform/messages/Window.h"
#include "platform/text/Text.h"
#include "zivra/controls/CaptionHitTest.h"
#include "zivra/controls/DialogBuilderCallbackImpl.h"
#include "zivra/controls/InputControls.h"
#include "zivra/controls/NoticeFrame.h"
#include "zivra/controls/NoticeMgr.h"
#include "zivra/controls/PageRows.h"
#include "zivra/controls/SimpleNoticeFrame.h"
#include "zivra/ui_kit/CommonLoadingFrame.h"
#include "zivra/ui_kit/InstallPath.h"
#include "zivra/ui_kit/LanguageHelper.h"
#include "zivra/ui_kit/UserConfig.h"

using namespace DuiLib;

namespace Vessa {

namespace {

// Tags the log entries written through log(), which passes it to CLogAssist beside the operation
// name.
constexpr char kModule[] = "TeamspaceMemberMgrFrame";
// The maximise a double click on the caption sends.
constexpr WPARAM kCaptionMaximize = 0xF032;
// The server takes at most this many memberships in one removal.
constexpr size_t kRemovalBatch = 100;

// These rectangles are paddings in the order left, top, right, bottom. layOutHeaders gives A to D
// to the column titles, and buildRow gives kCellPadding to row cells. The titles and the row cells
// are separate controls, so a changed column offset has to be matched on both sides to keep them
// lined up.
constexpr RECT kPaddingA{30, 8, 0, 4};
constexpr RECT kPaddingB{20, 8, 0, 4};
constexpr RECT kPaddingC{50, 8, 0, 4};
constexpr RECT kPaddingD{40, 8, 0, 4};
constexpr RECT kCellPadding{40, 0, 0, 0};

// Gives null both when the skin has no control of that name and when the control has another
// class, so one null test at the caller covers both cases.
template <typename T>
T* findAs(CPaintManagerUI& manager, const wchar_t* name) {
    return dynamic_cast<T*>(manager.FindControl(name));
}

// Looks a control up inside one row. Names such as teamspace_Item_check repeat in the rows built
// from the same skin, so a search through the whole window could not tell which member's control
// it had found. A null row, or one that is no container, gives null.
CControlUI* inRow(CControlUI* row, const wchar_t* name) {
    auto* container = dynamic_cast<CContainerUI*>(row);
    return container != nullptr ? container->FindSubControl(name) : nullptr;
}

// Puts the full text in the tooltip as well, so a name or path too long for its cell can still be
// read. A null control is accepted, which lets callers pass the result of inRow directly.
void setTextAndTip(CControlUI* control, const std::wstring& text) {
    if (control == nullptr) return;
    control->SetText(text.c_str());
    control->SetToolTip(text.c_str());
}

// Hidden while the text is set and shown again, so that the button measures the new text.
void showButtonText(CControlUI* button, const std::wstring& text, const std::wstring& tip) {
    // Unlike show, pad and setTextAndTip, this helper does not test for null. Callers check the
    // button first.
    button->SetVisible(false);
    button->SetText(text.c_str());
    button->SetToolTip(tip.c_str());
    button->SetVisible(true);
}

void show(CControlUI* control, bool visible) {
    if (control != nullptr) control->SetVisible(visible);
}

void pad(CControlUI* control, const RECT& padding) {
    if (control != nullptr) control->SetPadding(padding);
}

std::wstring common(const std::wstring& key) { return processLanguage().getCommonText(key); }

// The display text of an access role: the language's text, else the role itself.
std::wstring roleDisplay(const std::string& role) {
    // With the role "viewer" the key looked up is "teamSpace_viewer". If the language has no text
    // for it, "viewer" itself is shown, so a role the language files do not know still gets a
    // readable entry.
    const std::wstring wide = zplat::utf8ToWide(role);
    const std::wstring text = common(L"teamSpace_" + wide);
    return text.empty() ? wide : text;
}

}  // namespace

TeamspaceMemberMgr::TeamspaceMemberMgr(UserContext* userContext, const TeamspaceMembership& membership,
                                       CPaintManagerUI* host)
    : userContext_(userContext), own_(membership), host_(host) {}

// The window owns notices_, which init creates. When init stops early because of a missing
// control, nothing was created there and there is nothing to free.
TeamspaceMemberMgr::~TeamspaceMemberMgr() { delete notices_; }

void TeamspaceMemberMgr::dispatchByName(TNotifyUI&) {}

LPCTSTR TeamspaceMemberMgr::GetWindowClassName() const { return L"TeamspaceMemberMgrFrame"; }
CDuiString TeamspaceMemberMgr::GetSkinFolder() { return processLanguage().getSkinFolder().c_str(); }
CDuiString TeamspaceMemberMgr::GetSkinFile() { return L"TeamspaceMemberMgrFrame.xml"; }

// DuiLib asks this callback for control classes it does not build itself, both for the window's
// skin and for the row skin that buildRow loads with this window as the callback. Classes other
// than the directory node go on to the program's shared factory.
CControlUI* TeamspaceMemberMgr::CreateControl(LPCTSTR pstrClass) {
    // Directory nodes carry their records, which the program's other controls do not.
    if (pstrClass != nullptr && std::wstring(pstrClass) == L"MemberTreeNode") return new MemberTreeNode;
    return DialogBuilderCallbackImpl::getInstance()->CreateControl(pstrClass);
}

// Creates the window, centres it over its parent and blocks until it closes. The return value is
// what the modal loop yields: 1 after the close or cancel button, 0 after a system close. A window
// that could not be created gives 0 as well, so a caller cannot tell that case from a system
// close.
unsigned TeamspaceMemberMgr::showModal() {
    HWND parent = host_ != nullptr ? host_->GetPaintWindow() : nullptr;
    const std::wstring caption = processLanguage().getWindowName(L"windowname_share_key");
    if (Create(parent, caption.c_str(), 0x80B, 0x100, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
               CW_USEDEFAULT, nullptr) == nullptr)
        return 0;
    // Create has already run OnCreate, and with it init, by the time it returns, so cancelButton_
    // has been looked up here. It is null if the skin lacks the button, which show tolerates.
    show(cancelButton_, true);
    CenterWindow();
    return ShowModal();
}

LRESULT TeamspaceMemberMgr::OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    // The base class has to run first: it loads the skin and builds the controls that init then
    // looks up by name.
    const LRESULT result = WindowImplBase::OnCreate(uMsg, wParam, lParam, bHandled);
    init();
    return result;
}

LRESULT TeamspaceMemberMgr::OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    // A system close is handled here and ends the modal loop with 0, while the window's own
    // buttons end it with 1 in Notify.
    if (wParam == SC_CLOSE) {
        bHandled = TRUE;
        Close(0);
        return 0;
    }
    // Marking the message as handled without doing anything swallows it, so a double click on the
    // caption leaves the window at its size.
    if (wParam == kCaptionMaximize) {
        bHandled = TRUE;
        return 0;
    }
    return WindowImplBase::OnSysCommand(uMsg, wParam, lParam, bHandled);
}

LRESULT TeamspaceMemberMgr::OnNcHitTest(UINT, WPARAM, LPARAM lParam, BOOL& bHandled) {
    bHandled = TRUE;
    return passiveCaptionHitTest(GetHWND(), m_PaintManager, lParam);
}

void TeamspaceMemberMgr::log(const char* operation, int line, int code, const char* message) {
    CLogAssist::WriteLog(operation, line, kModule, loglevel::kError, code, "%s", message);
}

void TeamspaceMemberMgr::showMessage(int type, int showMode, const wchar_t* key) {
    if (notices_ != nullptr) notices_->showNotice(kButtonsOk, type, showMode, false, false, false, L"", key);
}

// Asks a question and waits for the answer. The answer comes back through the static
// NoticeFrame::answer_, which is reset to false first so that a yes from an earlier question
// cannot count for this one. The notice must be shown modally, because the flag is read as soon as
// showNotice returns. Without a notice manager the answer is no, so nothing is removed unasked.
bool TeamspaceMemberMgr::confirm(const wchar_t* titleKey, const wchar_t* textKey) {
    if (notices_ == nullptr) return false;
    NoticeFrame::answer_ = false;
    notices_->showNotice(kButtonsOkCancel, kNoticeConfirm, kShowModal, false, false, false, titleKey,
                         textKey);
    return NoticeFrame::answer_;
}

// The strip is shown on the host window, not on this one, and is a local object that lives just
// for this call. Without a host the result of a command is not reported this way.
void TeamspaceMemberMgr::showStrip(int type, const wchar_t* key) {
    if (host_ == nullptr) return;
    SimpleNoticeFrame strip(host_);
    strip.showNotice(type, key);
}

// Looks up the controls, loads the roles and security levels, then fills the directory tree and
// the member list. The order matters: roleNames_, securityOn_ and levels_ have to be set before
// the list is loaded, because each row fills its combos from them.
void TeamspaceMemberMgr::init() {
    closeButton_ = m_PaintManager.FindControl(L"btn_close");
    cancelButton_ = m_PaintManager.FindControl(L"btn_cancel");
    memberList_ = findAs<CListUI>(m_PaintManager, L"teamspace_sharedUsersList");
    inviteButton_ = m_PaintManager.FindControl(L"teamspace_invite");
    resultList_ = findAs<CListUI>(m_PaintManager, L"teamspace_listUserView");
    CControlUI* title = m_PaintManager.FindControl(L"teamspace_title");
    tree_ = findAs<CTreeViewUI>(m_PaintManager, L"teamSpace_localTreeView");
    selectAll_ = findAs<CCheckBoxUI>(m_PaintManager, L"teamspace_userList_check");
    roleCombo_ = findAs<CComboUI>(m_PaintManager, L"teamspace_rolecombo");
    searchLayout_ = m_PaintManager.FindControl(L"teamSpace_fileSearchLayout");
    clearButton_ = m_PaintManager.FindControl(L"teamSpace_clearbtn");
    searchBox_ = findAs<CSearchTxtUI>(m_PaintManager, L"teamSpace_searchtxt");
    securityTitle_ = m_PaintManager.FindControl(L"teamspace_secrettitle");
    deleteTitle_ = m_PaintManager.FindControl(L"teamspace_deletetitle");
    accountTitle_ = m_PaintManager.FindControl(L"teamspace_accounttitle");
    organisationTitle_ = m_PaintManager.FindControl(L"teamspace_organizationtitle");
    countLabel_ = m_PaintManager.FindControl(L"teamSpace_counts");
    // These controls are required, while others such as roleCombo_, selectAll_ and searchBox_ may
    // be missing and are tested where they are used. Returning here leaves ready_ unset, so Notify
    // handles nothing but the two closing buttons.
    if (cancelButton_ == nullptr || memberList_ == nullptr || countLabel_ == nullptr ||
        inviteButton_ == nullptr || securityTitle_ == nullptr || deleteTitle_ == nullptr ||
        closeButton_ == nullptr || resultList_ == nullptr || title == nullptr || searchLayout_ == nullptr ||
        tree_ == nullptr) {
        log("Vessa::TeamspaceMemberMgr::init", __LINE__, -1, "init ControlUI failed.");
        return;
    }
    notices_ = new NoticeMgr(GetHWND(), nullptr);

    // Both settings count as on, with the value 1, when the user's configuration has no entry.
    // accountOnOff_ decides whether the account column is shown in the titles and in the rows.
    phoneOnOff_ = getUserConfigValue<int>(L"SETTINGS", L"PhoneOnOff", 1);
    accountOnOff_ = getUserConfigValue<int>(L"SETTINGS", L"AccountOnOff", 1);
    setSearchHint();

    UserInfoMgr* account = userContext_ != nullptr ? userContext_->getUserInfoMgr() : nullptr;
    NodeControlResMgr* roles = userContext_ != nullptr ? userContext_->getNodeControlMgr() : nullptr;
    comboRoles_.clear();
    if (roles != nullptr && account != nullptr)
        roles->listSystemComboRole(comboRoles_, account->getEnterpriseId());
    // With no user context, no account or an empty answer, one "viewer" role is put in, so the
    // role combos have at least one entry to choose.
    if (comboRoles_.empty()) {
        SysRoleInfo viewer;
        viewer.roleName = viewer.roleType = "viewer";
        comboRoles_.push_back(viewer);
    }
    // The role type is the identifier the server takes; the name is only what a person reads.
    roleNames_.clear();
    for (const SysRoleInfo& role : comboRoles_)
        roleNames_.push_back(role.roleType.empty() ? role.roleName : role.roleType);

    // Security levels are a feature of the account. When it is off, levels_ is not loaded, and
    // buildRow hides the security cell and its controls instead of filling them.
    securityOn_ = account != nullptr && account->getVipSecretLevel();
    if (securityOn_) {
        show(securityTitle_, true);
        loadSecurityLevels();
    }
    if (roleCombo_ != nullptr) {
        fillRoleCombo(roleCombo_);
        roleCombo_->SelectItem(0, false, false);
    }

    loadEnterpriseName();
    loadDirectoryTree();
    if (root_ != nullptr) {
        loadDirectoryTree(root_, 0, false);
        if (auto* node = dynamic_cast<MemberTreeNode*>(root_)) node->setOpen(true, true);
    }
    // From here on Notify passes on commands. Notifications raised while the controls above were
    // being filled are dropped, so set-up cannot trigger a command halfway.
    ready_ = true;
    loadSharedUsersList(true);
    show(cancelButton_, true);
}

void TeamspaceMemberMgr::loadSecurityLevels() {
    // Cleared before the early returns, so a failed load leaves no levels instead of old ones.
    // Rows then find no matching level and hide their security combo.
    levels_.clear();
    UserInfoMgr* account = userContext_ != nullptr ? userContext_->getUserInfoMgr() : nullptr;
    TeamspaceResMgr* spaces = userContext_ != nullptr ? userContext_->getTeamspaceResMgr() : nullptr;
    if (account == nullptr || spaces == nullptr) return;
    std::vector<SecurityItem> levels;
    if (spaces->getSecretLevel(account->getAccountId(), account->getEnterpriseId(), levels) != 0) return;
    levels_ = levels;
}

// A level without a text in the current language is shown by its raw name and level. For a name
// "A" and a level "3" that gives "A(3)".
std::wstring TeamspaceMemberMgr::securityText(const SecurityItem& level) const {
    const std::wstring text = common(level.name);
    return text.empty() ? level.name + L"(" + level.level + L")" : text;
}

// Adds the entries in the order of roleNames_, because roleAt turns a selected index straight back
// into a role. Sorting or filtering the entries here alone would send the wrong role to the
// server. An entry the combo refuses is still owned here and is deleted.
void TeamspaceMemberMgr::fillRoleCombo(CComboUI* combo) {
    for (const std::string& role : roleNames_) {
        auto* entry = new CListLabelElementUI;
        entry->SetText(roleDisplay(role).c_str());
        if (!combo->Add(entry)) delete entry;
    }
}

// Turns a combo index into the identifier the server takes. No selection (-1) and an index past
// the end both give "previewer". With two roles loaded, 0 and 1 are valid and 2 falls back.
std::string TeamspaceMemberMgr::roleAt(int index) const {
    if (index < 0 || index >= static_cast<int>(roleNames_.size())) return "previewer";
    return roleNames_[static_cast<size_t>(index)];
}

// A smaller teamRole value means more rights, and a user may edit just those below him. With 1 for
// the user and 2 for the member the row is editable; with 2 and 2 it is not. Members of equal rank
// therefore cannot edit each other, and the user's own row is locked too.
bool TeamspaceMemberMgr::isEditable(const TeamspaceMembership& m) const { return own_.teamRole < m.teamRole; }

// Controls in a row carry no reference to their member, so the command handlers climb the parents
// from the control that was clicked until they reach the row that holds the membership. Null means
// the control is not inside a member row.
TeamspaceMemberElement* TeamspaceMemberMgr::rowOf(CControlUI* control) const {
    for (CControlUI* at = control; at != nullptr; at = at->GetParent())
        if (auto* row = dynamic_cast<TeamspaceMemberElement*>(at)) return row;
    return nullptr;
}

// Routes notifications by control name, because the controls in the rows and the tree are created
// from skins at run time and have no pointers kept here. Closing is tested first so that it works
// even when set-up failed.
void TeamspaceMemberMgr::Notify(TNotifyUI& msg) {
    const std::wstring type = msg.sType.GetData();
    const std::wstring name = msg.pSender != nullptr ? std::wstring(msg.pSender->GetName().GetData()) : L"";
    if (type == L"click" && msg.pSender != nullptr &&
        (msg.pSender == closeButton_ || msg.pSender == cancelButton_ ||
         (!ready_ && (name == L"btn_close" || name == L"btn_cancel")))) {
        Close(1);
        return;
    }
    // A window whose skin lacks a control it needs stays empty and only closes.
    if (!ready_) return;
    if (type == L"click") {
        if (name == L"Member_treeItem_expand") {
            expandDirectoryNode(msg);
        } else if (name == L"Member_treeItem_check") {
            pickDirectoryNode(msg);
        } else if (name == L"teamSpace_fileSearchbtn") {
            searchMembers(msg);
        } else if (name == L"teamSpace_clearbtn") {
            if (searchBox_ != nullptr) clearSearch(msg);
        } else if (name == L"teamspace_item_delete") {
            deleteMember(msg);
        } else if (name == L"teamSpace_searchtxt") {
            updateClearButton(msg);
        } else if (name == L"teamspace_userList_check") {
            // Clicking select-all does not walk over the existing rows. It reloads the list and
            // lets the rows be built with the box's coming state, which also rebuilds checkedIds_.
            loadSharedUsersList(false);
        } else if (name == L"btn_update") {
            changeCheckedRoles(msg);
        } else if (name == L"btn_delete") {
            deleteCheckedMembers(msg);
        } else if (name == L"teamspace_Item_check") {
            toggleMemberCheck(msg);
        } else if (name == L"teamspace_invite") {
            inviteTreeUsers(msg);
        }
        return;
    }
    if (type == L"itemdbclick" && name == L"Member_treeItem_listItem") {
        openDirectoryNode(msg);
    } else if (type == L"itemclick" && name == L"listUserItem") {
        addSearchedMember(msg);
    } else if (type == L"itemselect" && name == L"teamspace_item_combo") {
        ChangeRolecomboItem(msg);
    } else if (type == L"itemselect" && name == L"teamspace_item_Secretcombo") {
        ChangeSecuritycomboItem(msg);
    } else if (type == L"textchanged" && name == L"teamSpace_searchtxt") {
        updateClearButton(msg);
    }
}

// ---- the member list ----

void TeamspaceMemberMgr::layOutHeaders(size_t listed) {
    // Without the account column the titles after it have to move, so each gets a padding that
    // suits the narrower set of columns.
    auto shrink = [this] {
        show(accountTitle_, false);
        pad(organisationTitle_, kPaddingA);
        pad(securityTitle_, kPaddingB);
        pad(deleteTitle_, kPaddingC);
    };
    if (own_.teamRole == TEAMSPACE_ROLE_MEMBER) {
        show(selectAll_, false);
        if (inviteButton_ != nullptr) inviteButton_->SetEnabled(false);
        show(deleteTitle_, false);
    }
    if (!securityOn_) show(securityTitle_, false);
    if (listed == 1 && own_.role == "auther" && own_.teamRole == TEAMSPACE_ROLE_ADMIN) {
        // The owner alone: nobody to remove.
        if (CControlUI* remove = m_PaintManager.FindControl(L"btn_delete")) remove->SetEnabled(false);
        show(selectAll_, false);
        show(deleteTitle_, false);
        if (accountOnOff_ == 1)
            pad(accountTitle_, kPaddingD);
        else
            shrink();
    } else if (own_.teamRole == TEAMSPACE_ROLE_MEMBER) {
        if (!securityOn_) {
            show(securityTitle_, false);
            show(deleteTitle_, true);
        }
        if (accountOnOff_ != 0)
            pad(accountTitle_, kPaddingA);
        else
            shrink();
    } else {
        if (!securityOn_) {
            show(securityTitle_, false);
            show(deleteTitle_, true);
        }
        if (accountOnOff_ == 0) shrink();
    }
}

// Replaces the rows, the id lists and the count with what the server returns now. plainReload is
// true after a change, when the rows start unchecked, and false for a select-all click, when they
// take the box's new state. If the server call fails, the error is logged and the list is rebuilt
// from whatever members_ then holds.
void TeamspaceMemberMgr::loadSharedUsersList(bool plainReload) {
    if (memberList_ == nullptr) return;
    members_.clear();
    total_ = 0;
    TeamspaceResMgr* spaces = userContext_ != nullptr ? userContext_->getTeamspaceResMgr() : nullptr;
    const int32_t result = spaces != nullptr
                               ? spaces->listTeamspaceMembers(members_, total_, own_.teamspace.id, "",
                                                              TEAMSPACE_ROLE_ALL, 0, 100, "teamRole", "ASC")
                               : -1;
    if (result != 0)
        log("Vessa::TeamspaceMemberMgr::loadSharedUsersList", __LINE__, result,
            "listTeamspaceMembers failed.");
    // The select-all click changes the box after this notification: the rows take its new state.
    const bool startChecked = !plainReload && selectAll_ != nullptr && !selectAll_->GetCheck();
    // The checked ids are dropped together with the rows they belonged to. buildRow adds back
    // those whose boxes start checked, so checkedIds_ does not keep ids of memberships that are no
    // longer listed.
    memberList_->RemoveAll();
    rowIds_.clear();
    checkedIds_.clear();
    // Has to come before layOutHeaders, which hides the box again for plain members and for an
    // owner who is alone. The other way round, the box would show for users who cannot use it.
    show(selectAll_, true);
    if (CControlUI* count = m_PaintManager.FindControl(L"ateamspace_addedmembernum")) {
        const std::wstring text = L"{c #000000}{f 12}" + common(L"comment_addmember_start") + L"{/f}{/c}" +
                                  L" {c #000000}{f 12}{b}" + std::to_wstring(total_) + L"{/b}{/f}{/c} " +
                                  L"{c #000000}{f 12}" + common(L"comment_addmember_end") + L"{/f}{/c}";
        // The count text carries DuiLib markup for colour, size and bold. Without this switch the
        // label would show the braces as plain characters.
        if (auto* label = dynamic_cast<CLabelUI*>(count)) label->SetShowHtml(true);
        count->SetText(text.c_str());
    }
    layOutHeaders(members_.size());
    CControlUI* remove = m_PaintManager.FindControl(L"btn_delete");
    if (remove == nullptr) return;
    // This is the opposite of the owner-alone case in layOutHeaders, which has just disabled the
    // button. The two conditions must stay the same, or the button would be enabled again with
    // nobody to remove.
    if (!(members_.size() == 1 && own_.role == "auther" && own_.teamRole == TEAMSPACE_ROLE_ADMIN))
        remove->SetEnabled(true);
    const std::wstring installPath = getInstallPath();
    for (const TeamspaceMembership& m : members_)
        if (!buildRow(m, startChecked, installPath)) break;
}

// The admin icon is the same for a person and a group. Below that rank the member type chooses the
// variant, so a group with the manager rank gets ic_popup_share_manager_group.png.
void TeamspaceMemberMgr::setMemberIcon(CControlUI* icon, const TeamspaceMembership& m,
                                       const std::wstring& installPath) {
    const bool group = m.member.type == TEAMSPACE_MEMBER_GROUP;
    const wchar_t* file = nullptr;
    if (m.teamRole == TEAMSPACE_ROLE_ADMIN)
        file = L"ic_popup_share_admin.png";
    else if (m.teamRole == TEAMSPACE_ROLE_MANAGER)
        file = group ? L"ic_popup_share_manager_group.png" : L"ic_popup_share_manager.png";
    else
        file = group ? L"ic_popup_share_group.png" : L"ic_popup_share_person.png";
    icon->SetBkImage((installPath + L"skin\\Image\\" + file).c_str());
}

// False when the row skin lacks a control every row needs: the reload ends there.
bool TeamspaceMemberMgr::buildRow(const TeamspaceMembership& m, bool startChecked,
                                  const std::wstring& installPath) {
    CDialogBuilder builder;
    CControlUI* built = builder.Create(L"TeamspaceListMemberItem.xml", nullptr, this, &m_PaintManager);
    auto* row = dynamic_cast<TeamspaceMemberElement*>(built);
    if (row == nullptr) {
        delete built;
        return false;
    }
    // The row belongs to this pointer until the list has accepted it, so each early return below
    // frees it. The release after a successful Add matters: without it the row would be deleted
    // while the list still uses it.
    std::unique_ptr<TeamspaceMemberElement> owned(row);
    row->membership = m;
    auto* check = dynamic_cast<CCheckBoxUI*>(inRow(row, L"teamspace_Item_check"));
    CControlUI* roleButton = inRow(row, L"teamspace_scale_button");
    auto* combo = dynamic_cast<CComboUI*>(inRow(row, L"teamspace_item_combo"));
    if (check == nullptr || roleButton == nullptr || combo == nullptr) return false;
    const bool editable = isEditable(m);
    const bool ownRow = m.id == own_.id;

    CControlUI* icon = inRow(row, L"teamspace_item_icon");
    if (icon != nullptr) setMemberIcon(icon, m, installPath);
    // A member without a name gets no row; the count still holds it.
    if (m.member.name.empty()) return true;
    const std::wstring department = zplat::utf8ToWide(m.member.departName);
    setTextAndTip(inRow(row, L"teamspace_userNamePath"),
                  department.empty() ? common(L"comment_deptpath_name") : department);
    setTextAndTip(inRow(row, L"teamspace_userName"), m.member.type == TEAMSPACE_MEMBER_SYSTEM
                                                         ? common(L"comment_alluser")
                                                         : zplat::utf8ToWide(m.member.name));
    if (CControlUI* account = inRow(row, L"teamspace_account")) {
        CControlUI* accountCell = inRow(row, L"teamspace_accountshow");
        show(account, accountOnOff_ != 0);
        show(accountCell, accountOnOff_ != 0);
        if (accountOnOff_ != 0) setTextAndTip(account, zplat::utf8ToWide(m.member.loginName));
    }

    fillRoleCombo(combo);
    combo->SetVisible(editable);
    show(inRow(row, L"teamspace_item_delete"), editable);
    show(inRow(row, L"teamspace_item_label"), editable);
    roleButton->SetEnabled(editable);
    // With the check box hidden, the icon would slide into its place. 35 is added to its left
    // padding to keep it in line with the other rows, so a padding of 10 becomes 45.
    if (!editable) {
        check->SetVisible(false);
        if (icon != nullptr) {
            RECT padding = icon->GetPadding();
            padding.left += 35;
            icon->SetPadding(padding);
        }
    }

    // A box the user cannot see stays off: a row he may not edit never joins the checked rows.
    check->SetCheck(startChecked && check->IsVisible(), false);
    std::wstring roleText;
    // "auther" marks the owner when it comes with the admin rank, and a manager otherwise. The
    // owner's box is hidden and switched off, so select-all never puts him among the checked
    // members. A manager's box stays usable just for an admin.
    if (m.role == "auther") {
        roleText = common(m.teamRole == TEAMSPACE_ROLE_ADMIN ? L"teamSpace_auther" : L"teamSpace_manager");
        if (m.teamRole == TEAMSPACE_ROLE_ADMIN) {
            check->SetVisible(false);
            check->SetCheck(false, false);
        } else if (editable) {
            check->SetVisible(true);
        }
        if (own_.teamRole != TEAMSPACE_ROLE_ADMIN) {
            check->SetVisible(false);
            check->SetCheck(false, false);
        }
    } else {
        // A user who may not edit the member sees "--" in place of the role, except on his own
        // row, where the role is shown.
        roleText = editable || ownRow ? roleDisplay(m.role) : L"--";
    }
    showButtonText(roleButton, roleText, roleText);
    // Read after the owner and manager rules above, which may have switched the box off.
    // Collecting the id earlier would let a removal or role change reach a member whose box is not
    // visible.
    if (check->GetCheck()) checkedIds_.push_back(m.id);
    rowIds_.push_back(m.id);

    CControlUI* securityCell = inRow(row, L"teamspace_secretshow");
    CControlUI* deleteCell = inRow(row, L"teamspace_deleteshow");
    if (securityOn_) {
        auto* securityCombo = dynamic_cast<CComboUI*>(inRow(row, L"teamspace_item_Secretcombo"));
        CControlUI* securityButton = inRow(row, L"teamspace_Secret_button");
        CControlUI* securityLabel = inRow(row, L"teamspace_Secret_label");
        if (securityCombo == nullptr || securityButton == nullptr || securityLabel == nullptr) return false;
        show(securityCell, true);
        for (const SecurityItem& level : levels_) {
            auto* entry = new CListLabelElementUI;
            entry->SetText(securityText(level).c_str());
            if (!securityCombo->Add(entry)) delete entry;
        }
        // Finds the member's current level by id. When none matches, for instance because loading
        // the levels failed, the button is disabled and the combo and label are hidden, so no
        // level can be chosen from an empty list.
        const auto level = std::find_if(levels_.begin(), levels_.end(),
                                        [&m](const SecurityItem& l) { return l.id == m.secretLevelId; });
        if (level != levels_.end()) {
            std::wstring text = common(level->name);
            // As with the role, a user who may not edit the member sees "--" for the level, unless
            // the row is his own or has the role "auther".
            if (!text.empty() && m.role != "auther" && !editable && !ownRow) text = L"--";
            if (text.empty()) text = level->name + L"(" + level->level + L")";
            showButtonText(securityButton, text, text);
            securityButton->SetEnabled(editable);
            securityCombo->SetVisible(editable);
            securityLabel->SetVisible(editable);
        } else {
            securityButton->SetEnabled(false);
            securityCombo->SetVisible(false);
            securityLabel->SetVisible(false);
        }
        // The account cell is hidden in this case, so the cells after it are padded to move with
        // it, as the titles are in layOutHeaders.
        if (accountOnOff_ == 0) {
            pad(securityCell, kCellPadding);
            pad(deleteCell, kCellPadding);
        }
    } else {
        show(securityCell, false);
        show(inRow(row, L"teamspace_item_Secretcombo"), false);
        show(inRow(row, L"teamspace_Secret_button"), false);
        show(inRow(row, L"teamspace_Secret_label"), false);
        if (editable) pad(deleteCell, kCellPadding);
    }
    if (!memberList_->Add(row)) {
        log("Vessa::TeamspaceMemberMgr::loadSharedUsersList", __LINE__, -1, "add node failed.");
        return true;
    }
    owned.release();
    return true;
}

// Keeps checkedIds_ in step with the row boxes. A box that is off at the time of the click is
// about to go on, so its id is added; a box that is on is about to go off, so its id is taken out.
void TeamspaceMemberMgr::toggleMemberCheck(TNotifyUI& msg) {
    TeamspaceMemberElement* row = rowOf(msg.pSender);
    auto* box = dynamic_cast<CCheckBoxUI*>(msg.pSender);
    if (row == nullptr || box == nullptr) return;
    // The box changes after the click.
    if (!box->GetCheck()) {
        checkedIds_.push_back(row->membership.id);
        return;
    }
    auto it = std::find(checkedIds_.begin(), checkedIds_.end(), row->membership.id);
    if (it != checkedIds_.end()) checkedIds_.erase(it);
}

// Changes the role of a single member at once, without a question. The button text and the row's
// own copy change after the server has accepted the role, so a failed call leaves the old role on
// display.
void TeamspaceMemberMgr::ChangeRolecomboItem(TNotifyUI& msg) {
    TeamspaceMemberElement* row = rowOf(msg.pSender);
    auto* combo = dynamic_cast<CComboUI*>(msg.pSender);
    CControlUI* roleButton = row != nullptr ? inRow(row, L"teamspace_scale_button") : nullptr;
    if (combo == nullptr || roleButton == nullptr) return;
    const int selected = combo->GetCurSel();
    // Cleared selections send nothing: the clearing below comes back here as a selection of none.
    if (selected < 0) return;
    const std::string role = roleAt(selected);
    TeamspaceResMgr* spaces = userContext_ != nullptr ? userContext_->getTeamspaceResMgr() : nullptr;
    const int32_t result =
        spaces != nullptr ? spaces->changeTeamspaceMembersRole(own_.teamspace.id, {row->membership.id}, role)
                          : -1;
    if (result != 0) {
        log("Vessa::TeamspaceMemberMgr::ChangeRolecomboItem", __LINE__, result,
            "upDataShareUserRole failed.");
        return;
    }
    row->membership.role = role;
    const std::wstring text = roleDisplay(role);
    showButtonText(roleButton, text, text);
    // The combo is emptied after use because the button beside it shows the current role. With
    // nothing selected, picking the same role again later still counts as a new selection.
    combo->SelectItem(-1, false, false);
}

// Follows the same path as ChangeRolecomboItem, but sends the member's rank and role along with
// the new level. The selected index points into levels_, since buildRow adds the combo entries in
// that order. The clearing at the end comes back as -1 and is stopped by the range test.
void TeamspaceMemberMgr::ChangeSecuritycomboItem(TNotifyUI& msg) {
    TeamspaceMemberElement* row = rowOf(msg.pSender);
    auto* combo = dynamic_cast<CComboUI*>(msg.pSender);
    CControlUI* button = row != nullptr ? inRow(row, L"teamspace_Secret_button") : nullptr;
    if (combo == nullptr || button == nullptr) return;
    const int selected = combo->GetCurSel();
    if (selected < 0 || selected >= static_cast<int>(levels_.size())) return;
    const std::wstring name = levels_[static_cast<size_t>(selected)].name;
    SecurityItem chosen;
    chosen.id = 0;
    for (const SecurityItem& level : levels_)
        if (level.name == name) chosen = level;
    TeamspaceResMgr* spaces = userContext_ != nullptr ? userContext_->getTeamspaceResMgr() : nullptr;
    const TeamspaceMembership& m = row->membership;
    const int32_t result = spaces != nullptr ? spaces->updateTeamspaceMemberSecurity(
                                                   own_.teamspace.id, m.id, m.teamRole, m.role, chosen.id)
                                             : -1;
    if (result != 0) {
        log("Vessa::TeamspaceMemberMgr::ChangeSecuritycomboItem", __LINE__, result,
            "updateTeamspaceMemberSecurity failed.");
        return;
    }
    row->membership.secretLevelId = chosen.id;
    const std::wstring text = common(chosen.name);
    if (text.empty()) {
        const std::wstring plain = chosen.name + L"(" + chosen.level + L")";
        showButtonText(button, plain, plain);
    } else {
        showButtonText(button, text, chosen.name);
    }
    combo->SelectItem(-1, false, false);
}

// Gives the role chosen above the list to the checked members in one call. On failure the checks
// stay as they are, so the user can try again. On success the list is reloaded, which also drops
// the checks.
void TeamspaceMemberMgr::changeCheckedRoles(TNotifyUI&) {
    if (checkedIds_.empty()) {
        showMessage(kNoticeFailure, kShowModeless, L"msg_share_delete_allow");
        return;
    }
    const std::string role = roleAt(roleCombo_ != nullptr ? roleCombo_->GetCurSel() : -1);
    TeamspaceResMgr* spaces = userContext_ != nullptr ? userContext_->getTeamspaceResMgr() : nullptr;
    const int32_t result =
        spaces != nullptr ? spaces->changeTeamspaceMembersRole(own_.teamspace.id, checkedIds_, role) : -1;
    if (result != 0) {
        showMessage(kNoticeFailure, kShowModeless, L"msg_teamSpace_change_role_fail");
        return;
    }
    checkedIds_.clear();
    if (selectAll_ != nullptr) selectAll_->SetCheck(false, false);
    loadSharedUsersList(true);
}

void TeamspaceMemberMgr::deleteCheckedMembers(TNotifyUI&) {
    if (checkedIds_.empty()) {
        showMessage(kNoticeFailure, kShowModeless, L"msg_share_delete_allow");
        return;
    }
    // The question comes before the ids are copied and the job is built, so a refusal leaves both
    // the list and the checks untouched.
    if (!confirm(L"msg_delConfirm_tile", L"msg_share_delete_member")) return;
    TeamspaceResMgr* spaces = userContext_ != nullptr ? userContext_->getTeamspaceResMgr() : nullptr;
    const int64_t team = own_.teamspace.id;
    // Exactly the checked memberships, never "everyone": members past the listed ones and rows
    // unchecked after select-all stay.
    const std::vector<int64_t> ids = checkedIds_;
    // Starts as a failure and is overwritten when the job has finished its calls. Without a
    // resource manager the job returns at once and -1 remains, so the failure strip is shown.
    int32_t result = -1;
    auto removalJob = [spaces, team, ids, &result] {
        if (spaces == nullptr) return;
        int32_t outcome = 0;
        // Sends the ids in slices and stops after the first slice that fails. For 250 ids the
        // slices are 0 to 99, 100 to 199 and 200 to 249, the last one cut short by std::min. The
        // result is 0 when each call succeeded, else the code of the one that failed.
        for (size_t at = 0; at < ids.size() && outcome == 0; at += kRemovalBatch) {
            const size_t end = std::min(ids.size(), at + kRemovalBatch);
            outcome = spaces->deleteTeamspaceMembers(
                team, std::vector<int64_t>(ids.begin() + at, ids.begin() + end));
        }
        result = outcome;
    };
    // The job writes to the local result by reference and the value is read on the next line, so
    // this relies on create returning after the job has ended. Making the frame run in the
    // background would break that.
    CommonLoadingFrame::create(processLanguage().getSkinFolder(), GetHWND(), removalJob);
    if (result != 0) {
        showStrip(kNoticeFailure, L"msg_share_delete_failed");
        return;
    }
    showStrip(kNoticeSuccess, L"msg_trash_deletebatch_succeed");
    queued_.clear();
    if (selectAll_ != nullptr) selectAll_->SetCheck(false, false);
    loadSharedUsersList(true);
}

void TeamspaceMemberMgr::deleteMember(TNotifyUI& msg) {
    TeamspaceMemberElement* row = rowOf(msg.pSender);
    if (row == nullptr) return;
    // The id is taken from the row before the modal question, so the removal does not have to read
    // the row again after the dialog has run.
    const int64_t membershipId = row->membership.id;
    if (!confirm(L"msg_delConfirm_tile", L"msg_share_delete_allsharer")) return;
    TeamspaceResMgr* spaces = userContext_ != nullptr ? userContext_->getTeamspaceResMgr() : nullptr;
    const int32_t result =
        spaces != nullptr ? spaces->deleteTeamspaceMember(own_.teamspace.id, membershipId) : -1;
    if (result != 0) {
        showStrip(kNoticeFailure, L"msg_share_delete_failed");
        return;
    }
    // The reload after the message takes the removed member out of the list and brings the count
    // and the titles up to date. It also clears the checks the user had set on other rows.
    showStrip(kNoticeSuccess, L"msg_trash_deletebatch_succeed");
    queued_.clear();
    loadSharedUsersList(true);
}

}  // namespace Vessa
