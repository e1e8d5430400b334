// The share dialog's window: creation, the set-up after creation, the role list, the hit test,
// system commands and the routing of control notifications.
#include "zivra/pages/sharing/ShareFrameV3.h"

#include <functional>

#include "common/foundation/CLogAssist.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/Utility.h"
#include "common/resources/NodeControlResMgr.h"
#include "common/resources/TeamspaceResMgr.h"
#include "common/session/UserContext.h"
#include "common/session/UserInfoMgr.h"
#include "platform/messages/Messages.h"
#include "platform/messages/Window.h"
#include "zivra/controls/CaptionHitTest.h"
#include "zivra/controls/DialogBuilderCallbackImpl.h"
#include "zivra/controls/InputControls.h"
#include "zivra/controls/NoticeFrame.h"
#include "zivra/controls/NoticeMgr.h"
#include "zivra/controls/SimpleNoticeFrame.h"
#include "zivra/pages/sharing/ShareFrameCommon.h"
#include "zivra/ui_kit/LanguageHelper.h"
#include "zivra/ui_kit/UserConfig.h"

using namespace DuiLib;

namespace Vessa {

namespace {

constexpr char kModule[] = "ShareFrame";

// Gives null both when the skin has no control of that name and when the control is of another
// class, since dynamic_cast passes a null pointer through. The caller therefore needs just one
// null check for both cases.
template <typename T>
T* findAs(CPaintManagerUI& manager, const wchar_t* name) {
    return dynamic_cast<T*>(manager.FindControl(name));
}

}  // namespace

// Only stores its arguments; the window and its controls come later, in doModal. The node is
// copied into the dialog, while the context and the opener's paint manager are kept as plain
// pointers that the destructor does not delete, so both must outlive the dialog.
ShareFrameV3::ShareFrameV3(UserContext* userContext, const UIFileNode& node,
                           CPaintManagerUI* openerPaintManager)
    : userContext(userContext), fileNode(node), openerPaintManager(openerPaintManager) {}

// The notice manager is the one object the dialog deletes itself. It is still null when init never
// ran or stopped early, and deleting null does nothing. The header only forward-declares
// NoticeMgr, so this body has to stay where the full type is included.
ShareFrameV3::~ShareFrameV3() { delete notices; }

LPCTSTR ShareFrameV3::GetWindowClassName() const { return L"VessaShareFrame"; }

// The string from skinFolder is a temporary that dies at the end of this statement; CDuiString
// copies the characters before that.
CDuiString ShareFrameV3::GetSkinFolder() { return skinFolder().c_str(); }

CDuiString ShareFrameV3::GetSkinFile() { return L"shareFrameNew.xml"; }

std::wstring ShareFrameV3::skinFolder() const { return LanguageHelper().getSkinFolder(); }

// Called for class names found in the skin. The null test must come first, because building a
// std::wstring from a null pointer is undefined.
CControlUI* ShareFrameV3::CreateControl(LPCTSTR pstrClass) {
    // The tree nodes carry directory records, which the program's other controls do not.
    if (pstrClass != nullptr && std::wstring(pstrClass) == L"MemberTreeNode") return new MemberTreeNode;
    return DialogBuilderCallbackImpl::getInstance()->CreateControl(pstrClass);
}

unsigned ShareFrameV3::doModal() {
    // Creating the window sends WM_CREATE, so OnCreate and init, with their loading of roles,
    // members and tree, have finished before the dialog is centred and shown. A failed creation
    // returns 0, the same value as the system menu's close, so the caller cannot tell the two
    // apart.
    if (!sharedialog::createShareWindow(*this, openerPaintManager)) return 0;
    CenterWindow();
    return ShowModal();
}

LRESULT ShareFrameV3::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    // Starts as TRUE, so a handler that leaves the flag alone counts as having dealt with the
    // message. One that sets it to FALSE sends the message on to the base class below.
    BOOL handled = TRUE;
    LRESULT result = 0;
    switch (uMsg) {
        case WM_CREATE:
            result = OnCreate(uMsg, wParam, lParam, handled);
            break;
        case WM_NCHITTEST:
            result = OnNcHitTest(uMsg, wParam, lParam, handled);
            break;
        case WM_SYSCOMMAND:
            result = OnSysCommand(uMsg, wParam, lParam, handled);
            break;
        default:
            return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
    }
    if (handled) return result;
    return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}

LRESULT ShareFrameV3::OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    // The base class builds the controls from the skin here, so this must precede init, which
    // looks them up by name.
    WindowImplBase::OnCreate(uMsg, wParam, lParam, bHandled);
    init();
    bHandled = TRUE;
    return 0;
}

LRESULT ShareFrameV3::OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    // A command taken by the helper ends here with result 0; all others get the base class's
    // treatment.
    if (sharedialog::takeSystemCommand(*this, wParam)) {
        bHandled = TRUE;
        return 0;
    }
    return WindowImplBase::OnSysCommand(uMsg, wParam, lParam, bHandled);
}

LRESULT ShareFrameV3::OnNcHitTest(UINT, WPARAM, LPARAM lParam, BOOL& bHandled) {
    // Marking the message as handled keeps HandleMessage from passing it on, so the helper's
    // answer is final.
    bHandled = TRUE;
    return passiveCaptionHitTest(GetHWND(), m_PaintManager, lParam);
}

void ShareFrameV3::init() {
    closeButton = findAs<CButtonUI>(m_PaintManager, L"btn_close");
    cancelButton = findAs<CButtonUI>(m_PaintManager, L"btn_cancel");
    searchButton = findAs<CButtonUI>(m_PaintManager, L"shareFrame_fileSearchbtn");
    clearButton = findAs<CButtonUI>(m_PaintManager, L"shareFrame_clearbtn");
    memberTree = findAs<CTreeViewUI>(m_PaintManager, L"shareFrame_localTreeView");
    resultList = findAs<CListUI>(m_PaintManager, L"shareFrame_listUserView");
    searchText = findAs<CSearchTxtUI>(m_PaintManager, L"shareFrame_searchtxt");
    searchLayout = m_PaintManager.FindControl(L"shareFrame_fileSearchLayout");
    sharedUsersList = findAs<CListUI>(m_PaintManager, L"shareFrame_sharedUsersList");
    deleteButton = findAs<CButtonUI>(m_PaintManager, L"shareFrame_dele");
    updateButton = findAs<CButtonUI>(m_PaintManager, L"shareFrame_upadta");
    selectAllCheck = findAs<CCheckBoxUI>(m_PaintManager, L"shareFrame_treeItem_check");
    roleCombo = findAs<CComboUI>(m_PaintManager, L"shareFrame_ComboRole");
    inviteButton = findAs<CButtonUI>(m_PaintManager, L"shareFrame_invite");
    countLabel = findAs<CLabelUI>(m_PaintManager, L"shareFrame_counts");
    accountTitle = findAs<CLabelUI>(m_PaintManager, L"shareFrame_account_title");
    permissionTitle = findAs<CLabelUI>(m_PaintManager, L"shareFrame_permissiontitle");
    // Without one of these controls the set-up stops, leaving notices null and the lists unfilled
    // while the window still opens. This is why later methods test notices, searchText and
    // roleCombo before use. The two title labels are not tested, so a skin may lack them.
    if (closeButton == nullptr || cancelButton == nullptr || searchButton == nullptr ||
        clearButton == nullptr || memberTree == nullptr || resultList == nullptr || searchText == nullptr ||
        searchLayout == nullptr || sharedUsersList == nullptr || deleteButton == nullptr ||
        updateButton == nullptr || selectAllCheck == nullptr || roleCombo == nullptr ||
        inviteButton == nullptr || countLabel == nullptr)
        return;

    // Both settings default to 1 when the user's configuration has no value.
    phoneOnOff = getUserConfigValue<int>(L"SETTINGS", L"PhoneOnOff", 1);
    accountOnOff = getUserConfigValue<int>(L"SETTINGS", L"AccountOnOff", 1);

    const wchar_t* placeholderKey = nullptr;
    // The two switches pick one of four texts. With account 1 and phone 0 the key is
    // "comment_search_name_account1"; with both 0 it is "comment_search_name1_setting". Only
    // exactly 1 turns the account switch on, whereas any non-zero value does so for the phone.
    if (accountOnOff == 1)
        placeholderKey = phoneOnOff != 0 ? L"comment_search_name_account" : L"comment_search_name_account1";
    else
        placeholderKey = phoneOnOff != 0 ? L"comment_search_name_setting" : L"comment_search_name1_setting";
    searchText->placeholder = LanguageHelper().getCommonText(placeholderKey);
    if (searchText->showingPlaceholder) searchText->resetSearchText();

    selectAllCheck->SetCheck(false, false);
    // Needs the window handle, so it cannot move to the constructor.
    notices = new NoticeMgr(GetHWND(), nullptr);

    systemRoles.clear();
    NodeControlResMgr* roles = userContext != nullptr ? userContext->getNodeControlMgr() : nullptr;
    UserInfoMgr* account = userContext != nullptr ? userContext->getUserInfoMgr() : nullptr;
    if (roles != nullptr && account != nullptr)
        roles->listSystemComboRole(systemRoles, account->getEnterpriseId());
    // With no context, no manager or an empty answer, the dialog still offers one role, "viewer".
    if (systemRoles.empty()) {
        SysRoleInfo viewer;
        viewer.roleType = viewer.roleName = "viewer";
        systemRoles.push_back(viewer);
    }
    roleNames.clear();
    // Managers are left out of the names offered, so positions in roleNames and systemRoles can
    // differ: from manager, editor, viewer the names are editor, viewer, and editor moves from
    // index 1 to 0. A role without a type is known by its name instead.
    for (const SysRoleInfo& role : systemRoles) {
        if (role.roleType == "manager") continue;
        roleNames.push_back(role.roleType.empty() ? role.roleName : role.roleType);
    }
    // Reached with no names only when every listed role was "manager", because an empty list has
    // already become "viewer" above. For this node type both lists are then rebuilt together, so
    // they match index for index.
    if (fileNode.fileInfo.type == 1 && roleNames.empty()) {
        roleNames = {"viewer", "previewer"};
        systemRoles.clear();
        for (const std::string& name : roleNames) {
            SysRoleInfo role;
            role.roleType = role.roleName = name;
            systemRoles.push_back(role);
        }
    }
    // Must follow the building of roleNames, which supplies the combo's entries.
    fillItemRoles(roleCombo);
    roleCombo->SelectItem(0, false, false);

    loadEnterpriseName();

    loadTeamList(MemberTreeData::kEnterprise);
    loadTeamList(MemberTreeData::kDepartment);
    loadMemberTree(nullptr, 0, false);
    // The root is null until the loading above has made one, so a tree without a root skips this
    // second level.
    if (memberTreeRoot != nullptr) {
        loadMemberTree(memberTreeRoot, 0, false);
        // The enterprise opens on its departments.
        if (auto* root = dynamic_cast<MemberTreeNode*>(memberTreeRoot)) root->setOpen(true, true);
    }

    loadSharedUsersList(false);
}

void ShareFrameV3::loadEnterpriseName() {
    TeamMemberlist enterprise;
    TeamspaceResMgr* teams = userContext != nullptr ? userContext->getTeamspaceResMgr() : nullptr;
    // Without a manager the result is -1, which takes the same path as a failed call. The failure
    // is logged but not shown, and the set-up carries on with whatever name the record holds.
    const int32_t result = teams != nullptr ? teams->getEnterpriseName(enterprise) : -1;
    if (result != 0) {
        CLogAssist::WriteLog("Vessa::ShareFrameV3::loadEnterpriseName", __LINE__, kModule, loglevel::kError,
                             result, "loadEnterpriseName failed.");
    }
    enterpriseName = enterprise.name;
}

std::wstring ShareFrameV3::roleLabel(const std::string& role) { return sharedialog::roleText(role); }

int ShareFrameV3::fillItemRoles(CComboUI* combo) { return sharedialog::addRoleItems(combo, roleNames); }

// The strip is built on the opener's paint manager, not on the dialog's own; without an opener
// nothing is shown.
void ShareFrameV3::showStrip(int type, const std::wstring& key) {
    if (openerPaintManager == nullptr) return;
    SimpleNoticeFrame strip(openerPaintManager);
    strip.showNotice(type, key);
}

void ShareFrameV3::showMessage(int type, int showMode, const wchar_t* key) {
    if (notices != nullptr) notices->showNotice(kButtonsOk, type, showMode, false, false, false, L"", key);
}

bool ShareFrameV3::confirmRemoval() {
    // With no way to ask, the answer is no, so nothing gets removed unconfirmed.
    if (notices == nullptr) return false;
    // The answer is a static member shared by all notice boxes. Clearing it first keeps an earlier
    // "yes" from counting here, and the box must be modal because the answer is read as soon as
    // showNotice returns.
    NoticeFrame::answer_ = false;
    notices->showNotice(kButtonsOkCancel, kNoticeConfirm, kShowModal, false, false, false,
                        L"msg_delConfirm_tile", L"msg_share_delete_allsharer");
    return NoticeFrame::answer_;
}

void ShareFrameV3::Notify(TNotifyUI& msg) {
    const std::wstring type = msg.sType.GetData();
    // A notification without a sender gets an empty name, which matches none of the branches
    // below.
    const std::wstring name = msg.pSender != nullptr ? std::wstring(msg.pSender->GetName().GetData()) : L"";
    if (type == L"click") {
        // The sender is tested for null first because closeButton and cancelButton can be null too
        // after a set-up that stopped early; two null pointers would compare equal and close the
        // dialog.
        if (msg.pSender != nullptr && (msg.pSender == static_cast<CControlUI*>(closeButton) ||
                                       msg.pSender == static_cast<CControlUI*>(cancelButton))) {
            Close(1);
            return;
        }
        // The remaining clicks are told apart by control name rather than by pointer, because rows
        // and tree nodes repeat the same names. Handlers that need to know which row was meant
        // receive the whole notification.
        if (name == L"Member_treeItem_expand") {
            onTreeExpandClick(msg);
        } else if (name == L"Member_treeItem_check") {
            onTreeCheckClick(msg);
        } else if (name == L"shareFrame_fileSearchbtn") {
            searchMembers();
        } else if (name == L"shareFrame_clearbtn") {
            if (searchText != nullptr) clearSearch();
        } else if (name == L"shareFrame_upadta") {
            if (roleCombo != nullptr) upDataShareUserRole();
        } else if (name == L"shareFrame_dele") {
            deleteCheckedMembers();
        } else if (name == L"shareFrame_searchtxt") {
            updateClearButton(msg);
        } else if (name == L"shareFrame_treeItem_check") {
            loadSharedUsersList(true);
        } else if (name == L"shareFrame_item_delete") {
            deleteShareUserList(msg);
        } else if (name == L"shareFrame_Item_check") {
            onItemCheckClick(msg);
        } else if (name == L"shareFrame_invite") {
            inviteMembers();
        }
        // Ends every click here, known or not, so the branches below see only other notification
        // types.
        return;
    }
    // Type and name must both match: a click on the search box is handled above, while this branch
    // follows its text as it changes.
    if (type == L"textchanged" && name == L"shareFrame_searchtxt") {
        updateClearButton(msg);
    } else if (type == L"itemclick" && name == L"shareFrame_listUserItem") {
        onSearchItemClick(msg);
    } else if (type == L"itemdbclick" && name == L"Member_treeItem_listItem") {
        onTreeNodeDoubleClick(msg);
    } else if (type == L"itemselect" && name == L"shareFrame_item_combo") {
        ChangeRolecomboItem(msg);
    }
}

}  // namespace Vessa
